// Received blocks, fed to the frame parser and from there to the response
// decoder, paired with a request. The first input byte picks the request's
// data type (and whether it is a write, whether the block is taken as a
// serial search answer, the label language and the product kind); the rest is
// the block. The block is also sent with a correct CRC appended, so the CRC
// gate does not hide the decoder, and every record is decoded once more with
// the function code the request expects, so every data type's display path
// sees data of any length. Nothing may crash or read out of bounds.
//
// The same bytes then reach the road as a line hands them over: a link of the
// harness's own (its line is the input) under the send queue of a full read,
// the queue's timer ticking between pieces, so the link's logging of noise
// and answers, the matching of the request in flight, its time-outs and the
// emptying of the queue after too many of them all see the input.
#include <QCoreApplication>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/log_model.h"
#include "base/rich_edit_ctrl.h"
#include "link/answer_assembler.h"
#include "link/modbus_link.h"
#include "registers/device_road.h"
#include "link/modbus_frame.h"
#include "registers/data_bind.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "registers/response_decoder.h"

#include "fuzz_app.h"
#include "fuzz_check.h"

namespace {

constexpr int kTypeCount = 20;  // TDtaType::Tstring .. TDtaType::TTCPPort

// The grid and register map of one product kind with a decoder, and the
// bindings of the map sorted by data type.
struct Road {
    TParamGridModel grid;
    TRegisterMap map;
    TResponseDecoder decoder;
    const int kind;
    std::array<std::vector<const TDataBind *>, kTypeCount> byType;
    // Types no binding of the map has still reach the decoder.
    std::vector<std::unique_ptr<TDataBind>> extra;

    explicit Road(int k) : kind(k) {
        processState().reset();
        processState().setProductKind(kind);
        map.build(kind, TAnalogOptions::fromProcessState(), grid);
        for (const auto &b : map.FBindQueue) byType[int(b->DataType)].push_back(b.get());
        for (const auto &[key, b] : map.FDataDictionary) byType[int(b->DataType)].push_back(b.get());
        for (int t = 0; t < kTypeCount; ++t) {
            if (!byType[t].empty()) continue;
            auto b = std::make_unique<TDataBind>();
            b->FunCodeR = FcReadHoldingRegisters;
            b->FunCodeW = FcWriteMultipleRegisters;
            b->Len = 2;
            b->DataType = TDtaType(t);
            byType[t].push_back(b.get());
            extra.push_back(std::move(b));
        }
    }
};

// A link whose line is the fuzz input: what the road sends is taken as the
// request in flight, and the input's pieces arrive as the line's bytes.
class TInputLink : public TModbusLink {
public:
    explicit TInputLink(TLogModel *log) : m_console(log, QStringLiteral("fuzz")) {
        m_console.HeadFilter = headSet({htLineType, htWhois, htTime});
    }
    TRichEditCtrl *LogCtrl() const override { return const_cast<TRichEditCtrl *>(&m_console); }
    TReadiness makeReady(TPurpose) override { return TReadiness::Ready; }
    bool sendRequest(const QByteArray &frame) override {
        sendWhenQuiet(appendCrc(frame), true);
        return true;
    }
    bool sendFrame(const QByteArray &bytes) override {
        sendWhenQuiet(bytes, false);
        return true;
    }
    // The line keeps its silences as any link's does; what goes out is logged.
    bool writeOut(const QByteArray &bytes, bool) override {
        m_console.AddData(bytes, ltTx, QString());
        return true;
    }
    void arrive(const QByteArray &bytes) { takeBytes(bytes); }
    void silence() { takeSilence(); }
    void drop() { dropBytes(); }

private:
    TRichEditCtrl m_console;
};

struct RoadLine {
    TLogModel log;
    TInputLink serial{&log};
    TInputLink network{&log};
    TParamGridModel grid;
    TRegisterMap map;
    std::unique_ptr<TDeviceRoad> road;
    explicit RoadLine(int kind) {
        map.build(kind, TAnalogOptions::fromProcessState(), grid);
        road = std::make_unique<TDeviceRoad>(serial, network, map, grid);
    }
};

// Pieces of the input: a length byte, then that many bytes; a length of 0 is
// a tick of the send timer with nothing arriving (the time-out path), one
// with its top bit set also lets the line fall silent after the piece.
void overTheRoad(RoadLine &r, const QByteArray &input, bool write) {
    processState().setSerialMode(true);
    processState().setLinkMode(TProcessState::LinkModbus);
    processState().setCurrentDevId(1);
    r.road->clearQueue();
    r.serial.drop();
    if (write) r.road->enqueueWrite(*r.map.FBindQueue.front(), QByteArray::fromHex("01100010000102ABCD"), false);
    r.road->QueryData(1);
    qsizetype at = 0;
    int ticks = 0;
    while (at < input.size() && ticks < 4096) {
        const int n = quint8(input[at++]);
        const int len = n & 0x7F;
        r.road->TimerSendTimer();
        ++ticks;
        if (len == 0) continue;
        r.serial.arrive(input.mid(at, len));
        at += len;
        if (n & 0x80) r.serial.silence();
    }
    // The rest of the queue runs out by its time-outs.
    for (int i = 0; i < 64 && r.road->queue().count() > 0; ++i) r.road->TimerSendTimer();
    FUZZ_CHECK(r.log.lineCount() >= 0);
    r.road->clearQueue();
    if (r.log.textBytes() > (8 << 20)) r.log.clear();
}

struct Harness {
    TFuzzApp<> app;
    std::unique_ptr<Road> analog;
    std::unique_ptr<Road> eight;
    std::unique_ptr<RoadLine> line;

    Harness() {
        analog = std::make_unique<Road>(TProcessState::KindTR4LW);
        eight = std::make_unique<Road>(TProcessState::KindTR8LW);
        line = std::make_unique<RoadLine>(TProcessState::KindTR4LW);
    }
};

void checkRecord(const std::optional<TrModbusRtuRcv> &rcv, const QByteArray &block) {
    const qsizetype n = block.size();
    FUZZ_CHECK(n >= 5);
    FUZZ_CHECK(rcv->DevId == quint8(block[0]));
    FUZZ_CHECK(rcv->FunCode == quint8(block[1]));
    FUZZ_CHECK(rcv->Len == int(n - 5));
    FUZZ_CHECK(rcv->Value == block.mid(3, n - 5));
    const quint16 crc = CRCCheck(block, int(n - 2));
    FUZZ_CHECK(quint8(block[n - 2]) == (crc & 0xFF) && quint8(block[n - 1]) == (crc >> 8));
}

// One answer to a request made from `binding`, or to the serial search.
void decode(Road &r, const TDataBind &binding, bool write, bool search, const QByteArray &frame, TrModbusRtuRcv rcv,
            bool matchFunCode) {
    if (search) {
        if (const auto answer = TResponseDecoder::searchAnswer(rcv)) {
            FUZZ_CHECK(answer->devId == rcv.DevId);
            FUZZ_CHECK(rcv.Value.size() == 32);
        }
        return;
    }
    auto req = makeRequest(binding, 1, write ? TOpera::TWrite : TOpera::Tread, false, true);
    if (write) req->ToSendBuf = frame;
    if (matchFunCode) rcv.FunCode = write && binding.FunCodeW ? binding.FunCodeW : binding.FunCodeR;
    if (TResponseDecoder::answers(*req, rcv)) r.decoder.show(*req, rcv);
}

// The block as a line hands it over, in pieces of `piece` bytes, to the
// assembler waiting for the answer to a request made from `binding`: every
// byte is accounted for once, and what it takes as the answer is one the
// decoder agrees answers the request.
void assemble(Road &r, const TDataBind &binding, const QByteArray &block, int piece) {
    auto req = makeRequest(binding, 1, TOpera::Tread, false, true);
    const std::optional<TExpectedAnswer> expected = TExpectedAnswer::forRequest(appendCrc(req->ToSendBuf));
    if (!expected) return;  // a binding that is never read
    TAnswerAssembler a;
    TAnswerAssembler::TEvents events = a.expect(*expected);
    for (qsizetype at = 0; at < block.size(); at += piece) events += a.feed(block.mid(at, piece));
    a.expectNothing();
    events += a.lineSilent();
    qsizetype total = 0;
    for (const TAnswerAssembler::TEvent &e : events) {
        total += e.bytes.size();
        if (e.kind != TAnswerAssembler::TKind::Answer && e.kind != TAnswerAssembler::TKind::Exception) continue;
        const std::optional<TrModbusRtuRcv> rcv = parseRtuResponse(e.bytes);
        FUZZ_CHECK(rcv.has_value());
        if (e.kind == TAnswerAssembler::TKind::Exception) {
            FUZZ_CHECK(TResponseDecoder::exceptionTo(*req, *rcv).has_value());
            continue;
        }
        FUZZ_CHECK(e.bytes.size() == expected->length);
        FUZZ_CHECK(TResponseDecoder::answers(*req, *rcv));
        r.decoder.show(*req, *rcv);
    }
    FUZZ_CHECK(total == block.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Harness h;
    if (size == 0) return 0;
    const int type = data[0] % kTypeCount;
    const int flags = data[0] / kTypeCount;
    const bool write = flags & 1;
    const bool search = flags & 2;
    const bool chinese = flags & 4;
    Road &r = (flags & 8) ? *h.eight : *h.analog;
    const QByteArray block(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    TResourceStrings::instance().setActiveLocale(chinese ? 2052 : 0);
    processState().setProductKind(r.kind);

    std::vector<TrModbusRtuRcv> records;
    if (const auto rcv = parseRtuResponse(block)) {
        checkRecord(rcv, block);
        records.push_back(*rcv);
    }
    const QByteArray framed = appendCrc(block);
    const auto rcv = parseRtuResponse(framed);
    FUZZ_CHECK(rcv.has_value() == (framed.size() >= 5));
    if (rcv) {
        checkRecord(rcv, framed);
        records.push_back(*rcv);
    }

    if (!search && !write && !r.byType[type].empty())
        for (const QByteArray &bytes : {block, framed}) assemble(r, *r.byType[type].front(), bytes, 1 + flags % 7);

    for (const TrModbusRtuRcv &record : records) {
        for (const TDataBind *binding : r.byType[type]) {
            for (const bool match : {false, true}) decode(r, *binding, write, search, block, record, match);
        }
    }
    // Every other input also goes over the road (it costs a full read's queue).
    if (flags % 2 == 0) {
        processState().setProductKind(TProcessState::KindTR4LW);
        overTheRoad(*h.line, block, write);
    }
    return 0;
}
