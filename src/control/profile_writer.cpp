#include "control/profile_writer.h"

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/console_route.h"
#include "control/profile_diff.h"
#include "link/comm_ctrl.h"
#include "link/tcp_link.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"

TProfileWriter::TProfileWriter(TDeviceRoad &road, QObject *parent) : QObject(parent), m_road(road) {
    // Connected after the road's own handlers, so an answer has been paired
    // with its request (and the request taken out) when these run.
    connect(&road.comm(), &TCommCtrl::OnRcvModbus, this, &TProfileWriter::onAnswer);
    connect(&road.tcp(), &TTcpLink::OnRcvModbus, this, &TProfileWriter::onAnswer);
    connect(&road.TimerSend, &QTimer::timeout, this, &TProfileWriter::onTick);
}

bool TProfileWriter::write(const QList<TItem> &items) {
    if (m_running) return false;
    if (!m_road.CheckSendReady()) return false;
    m_summary = {};
    m_pending.clear();
    m_running = true;

    QList<TItem> ordered;
    for (const TItem &i : items)
        if (!i.last) ordered.append(i);
    for (const TItem &i : items)
        if (i.last) ordered.append(i);

    // The readiness check may have picked the device anew: the address is read after it.
    const auto devId = quint8(processState().currentDevId() & 0xFF);
    for (const TItem &item : ordered) {
        if (!item.row || !item.row->binding()) continue;
        const TEncodeResult encoded = encodeProfileRow(*item.row->binding(), devId, item.values);
        if (!encoded.ok()) {
            ++m_summary.encoderRefused;
            const QString text = resStr(QStringLiteral("resProfileRefused"))
                                     .arg(profileRowCaption(item.row), item.values.join(QStringLiteral(" / ")),
                                          profileRefusalReason(encoded));
            m_summary.messages.append(text);
            warnOn(m_road, TConsoleTarget::Main, text);
            continue;
        }
        m_pending.append({encoded.Frame, item.row->binding()->FunCodeW});
        m_road.enqueueWrite(item.row, encoded.Frame);
    }
    finishIfDone();
    return true;
}

bool TProfileWriter::queued(const QByteArray &frame) const {
    for (int i = 0; i < m_road.FQueue.count(); ++i) {
        const TDataBind *r = m_road.FQueue.at(i);
        if (r->Opera == TOpera::TWrite && r->ToSendBuf == frame) return true;
    }
    return false;
}

void TProfileWriter::onAnswer(const TrModbusRtuRcv &rcv) { settle(rcv.FunCode); }

void TProfileWriter::onTick() { settle(0); }

void TProfileWriter::settle(int answeredFunCode) {
    if (!m_running) return;
    // One request is in flight at a time, so at most one of ours left the
    // queue by this answer: the first one gone. Any other that is gone too was
    // dropped with the queue and never answered.
    bool answerUsed = answeredFunCode == 0;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (queued(it->frame)) {
            ++it;
            continue;
        }
        if (!answerUsed) {
            answerUsed = true;
            if (answeredFunCode == it->funCodeW) ++m_summary.written;
            else ++m_summary.controllerRefused;
        } else {
            ++m_summary.timedOut;
        }
        it = m_pending.erase(it);
    }
    finishIfDone();
}

void TProfileWriter::finishIfDone() {
    if (!m_running || !m_pending.isEmpty()) return;
    m_running = false;
    Q_EMIT finished(m_summary);
}
