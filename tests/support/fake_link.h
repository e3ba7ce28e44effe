#pragma once
#include <QByteArray>
#include <QList>

#include "base/rich_edit_ctrl.h"
#include "link/modbus_frame.h"
#include "link/modbus_link.h"

// A link without a line, for unit tests of what rides on a link: it keeps
// the exact bytes each send put out and hands answers in as a real link
// does (whole frames, CRC tested), without a pseudo-terminal or a socket.
class TFakeLink : public TModbusLink {
public:
    TRichEditCtrl *LogCtrl() const override { return m_log; }
    void setLogCtrl(TRichEditCtrl *log) { m_log = log; }

    // What makeReady answers, for every purpose; the purposes asked for.
    TReadiness readiness = TReadiness::Ready;
    QList<TPurpose> readied;
    TReadiness makeReady(TPurpose purpose) override {
        readied << purpose;
        return readiness;
    }

    // Every frame as it went on the line, CRC included.
    QList<QByteArray> sent;
    bool sendRequest(const QByteArray &frame) override {
        sent << appendCrc(frame);
        return true;
    }
    bool sendFrame(const QByteArray &bytes) override {
        sent << bytes;
        return true;
    }

    // Bytes arrive as one block: handed up when they make a frame.
    bool receive(const QByteArray &block) {
        const std::optional<TrModbusRtuRcv> rcv = parseRtuResponse(block);
        if (rcv) Q_EMIT OnRcvModbus(*rcv);
        return rcv.has_value();
    }
    // An answer as the link hands it up.
    void hand(const TrModbusRtuRcv &rcv) { Q_EMIT OnRcvModbus(rcv); }
    void lose() { Q_EMIT linkLost(); }

private:
    TRichEditCtrl *m_log = nullptr;
};
