/*
 * Links one byte stream to the shared bus. Bytes fed in go to the assembler, whose frame signal
 * brings a complete request to onFrame; the bus answers it, the fault injector shapes the answer
 * into timed chunks, and the pacer writes them out.
 */
#include "modbus_channel.h"

#include "controller_bus.h"
#include "fault_injector.h"
#include "sim_log.h"

#include <algorithm>
#include <cmath>

namespace {

// A controller knows a request has ended after 3.5 character times of silence (10 bits a
// character); at an unknown rate the silence that ends a frame is this long.
constexpr int DefaultSilenceMs = 20;

// At 9600 baud 35e6 / 9600 rounds up to 3646 us, which frameGapMs makes 4 ms; an unknown rate
// gives no gap.
std::chrono::microseconds frameGap(int baud) {
    return std::chrono::microseconds(baud > 0 ? qint64(std::ceil(35.0e6 / baud)) : 0);
}

int frameGapMs(int baud) { return int(std::chrono::ceil<std::chrono::milliseconds>(frameGap(baud)).count()); }

}  // namespace

ModbusChannel::ModbusChannel(const QString &name, ControllerBus &bus, FaultInjector &faults,
                             OutputPacer::Writer writer, int baud, QObject *parent)
    : QObject(parent),
      m_name(name),
      m_bus(bus),
      m_faults(faults),
      m_turnaround(frameGap(baud)),
      m_assembler(std::max(DefaultSilenceMs, frameGapMs(baud))),
      m_output(std::move(writer)) {
    m_output.setBaud(baud);
    connect(&m_assembler, &RtuAssembler::frame, this, &ModbusChannel::onFrame);
    connect(&m_assembler, &RtuAssembler::dropped, this,
            [this](const QByteArray &bytes) { simlog::traffic(m_name, "<- (no frame)", bytes); });
}

void ModbusChannel::feed(const QByteArray &bytes) { m_assembler.feed(bytes); }

void ModbusChannel::onFrame(const QByteArray &frame) {
    simlog::traffic(m_name, "<-", frame);
    const auto answer = m_bus.handle(frame);
    if (!answer) return;
    const auto chunks = m_faults.shape(*answer, m_turnaround);
    // The bus has already handled the request, so a write takes effect even when its answer is
    // withheld.
    if (chunks.empty()) {
        simlog::traffic(m_name, "-> (withheld)", *answer);
        return;
    }
    for (const auto &c : chunks) simlog::traffic(m_name, "->", c.bytes);
    m_output.send(chunks);
    // Tells that the answer was handed to the pacer; its last bytes may still be waiting there.
    Q_EMIT answered();
}
