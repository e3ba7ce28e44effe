#include "control/profile_writer.h"

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/console_route.h"
#include "control/profile_diff.h"
#include "control/profile_row_rules.h"
#include "link/modbus_link.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"

#include <algorithm>

namespace {

// Rows that identify the controller, then its line and address, go last;
// `last` puts a row after every ordinary one.
int rankOf(const TProfileWriter::TItem &item) {
    const int rank = item.row ? ProfileRowRules::writeRank(item.row->objectName()) : 0;
    return item.last ? qMax(rank, 1) : rank;
}

}  // namespace

TProfileWriter::TProfileWriter(TDeviceRoad &road, QObject *parent) : QObject(parent), m_road(road) {
    // Connected after the road's own handlers, so an answer has been paired
    // with its request (and the request taken out) when these run.
    connect(&road.serialLink(), &TModbusLink::OnRcvModbus, this, &TProfileWriter::onAnswer);
    connect(&road.networkLink(), &TModbusLink::OnRcvModbus, this, &TProfileWriter::onAnswer);
    connect(&road.sendTimer(), &QTimer::timeout, this, &TProfileWriter::onTick);
}

bool TProfileWriter::write(const QList<TItem> &items) {
    if (m_running) return false;
    if (!m_road.CheckSendReady()) return false;
    m_summary = {};
    m_todo.clear();
    m_inFlight.reset();
    m_running = true;

    QList<TItem> ordered = items;
    std::stable_sort(ordered.begin(), ordered.end(), [](const TItem &a, const TItem &b) {
        return rankOf(a) < rankOf(b);
    });

    // The readiness check may have picked the device anew: the address is read after it.
    const auto devId = quint8(processState().currentDevId() & 0xFF);
    for (const TItem &item : ordered) {
        if (!item.row || !item.row->binding()) continue;
        QByteArray frame;
        const QString refusal =
            checkProfileRow(item.row->objectName(), *item.row->binding(), devId, item.values, &frame);
        if (!refusal.isEmpty()) {
            ++m_summary.encoderRefused;
            const QString text = resStr(QStringLiteral("resProfileRefused"))
                                     .arg(profileRowCaption(item.row), item.values.join(QStringLiteral(" / ")), refusal);
            m_summary.messages.append(text);
            warnOn(m_road, TConsoleTarget::Main, text);
            continue;
        }
        m_todo.append({item.row, frame, item.row->binding()->FunCodeW});
    }
    sendNext();
    return true;
}

void TProfileWriter::sendNext() {
    if (!m_running || m_inFlight) return;
    while (!m_todo.isEmpty()) {
        TPending next = m_todo.takeFirst();
        // A row the grid no longer binds (the tables were built anew) is not sent.
        if (!next.row || !m_road.enqueueWrite(next.row, next.frame)) {
            ++m_summary.timedOut;
            continue;
        }
        m_inFlight = next;
        return;
    }
    m_running = false;
    Q_EMIT finished(m_summary);
}

bool TProfileWriter::queued(const QByteArray &frame) const {
    for (int i = 0; i < m_road.queue().count(); ++i) {
        const TDataBind *r = m_road.queue().at(i);
        if (r->Opera == TOpera::TWrite && r->ToSendBuf == frame) return true;
    }
    return false;
}

void TProfileWriter::onAnswer(const TrModbusRtuRcv &rcv) { settle(rcv.FunCode); }

void TProfileWriter::onTick() { settle(0); }

void TProfileWriter::settle(int answeredFunCode) {
    // Still in the queue: not answered yet. Gone on an answer: that answer
    // was its own, as only one request is in flight. Gone on a tick: timed
    // out, or dropped with the whole queue.
    if (!m_inFlight || queued(m_inFlight->frame)) return;
    if (answeredFunCode == 0) ++m_summary.timedOut;
    else if (answeredFunCode == m_inFlight->funCodeW) ++m_summary.written;
    else ++m_summary.controllerRefused;
    m_inFlight.reset();
    sendNext();
}
