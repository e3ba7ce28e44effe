#include "link/modbus_link.h"

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"

namespace {

QString hexOf(const QByteArray &bytes) { return BufToHexStr(bytes, QStringLiteral(" ")); }

}  // namespace

QString TModbusLink::noiseText(const TAnswerAssembler::TEvent &event, const TExpectedAnswer *expected) {
    using TWhy = TAnswerAssembler::TWhy;
    const QString bytes = hexOf(event.bytes);
    const auto byteAt = [&event](int i) { return event.bytes.size() > i ? int(quint8(event.bytes[i])) : 0; };
    switch (event.why) {
    case TWhy::OtherAddress:
        return resStr(QStringLiteral("resAnswerOtherAddress"))
            .arg(bytes)
            .arg(byteAt(0))
            .arg(expected ? int(expected->devId) : 0);
    case TWhy::OtherFunction:
        return resStr(QStringLiteral("resAnswerOtherFunction"))
            .arg(bytes)
            .arg(byteAt(1))
            .arg(expected ? int(expected->funCode) : 0);
    case TWhy::WrongLength: return resStr(QStringLiteral("resAnswerWrongLength")).arg(bytes);
    case TWhy::NoRequest: return resStr(QStringLiteral("resAnswerNoRequest")).arg(bytes);
    case TWhy::Superseded: return resStr(QStringLiteral("resAnswerSuperseded")).arg(bytes);
    case TWhy::Unfinished: return resStr(QStringLiteral("resAnswerUnfinished")).arg(bytes);
    case TWhy::NotAFrame:
    case TWhy::None: break;
    }
    return resStr(QStringLiteral("resAnswerStray")).arg(bytes);
}

QString TModbusLink::wireText(const QByteArray &rtuFrame) const { return hexOf(rtuFrame); }

void TModbusLink::expectAnswerTo(const QByteArray &sent) {
    m_inFlight = TExpectedAnswer::forRequest(sent);
    if (!m_inFlight) {
        // The console may send anything: nothing is asked then, and whatever
        // comes back is logged as it is.
        m_answers.expectNothing();
        return;
    }
    // The search asks one address after the other without waiting: any
    // address answers, and an answer still arriving is not cut off.
    const bool searching = processState().linkMode() == TProcessState::LinkSearch;
    m_inFlight->anyAddress = m_inFlight->anyAddress || searching;
    handle(m_answers.expect(*m_inFlight, !searching));
}

void TModbusLink::takeBytes(const QByteArray &bytes) { handle(m_answers.feed(bytes)); }

void TModbusLink::takeSilence() { handle(m_answers.lineSilent()); }

void TModbusLink::dropBytes() {
    if (m_answers.hasPending()) {
        // Whatever was pending is logged before it goes.
        m_answers.expectNothing();
        handle(m_answers.lineSilent());
    }
    m_answers.reset();
}

void TModbusLink::handle(const TAnswerAssembler::TEvents &events) {
    using TKind = TAnswerAssembler::TKind;
    TRichEditCtrl *log = LogCtrl();
    for (const TAnswerAssembler::TEvent &e : events) {
        switch (e.kind) {
        case TKind::Answer:
        case TKind::Exception:
            if (log) log->AddRxOk(wireText(e.bytes), haUnknow);
            if (const std::optional<TrModbusRtuRcv> rcv = parseRtuResponse(e.bytes)) Q_EMIT OnRcvModbus(*rcv);
            break;
        case TKind::Echo:
            if (!log) break;
            if (e.firstEcho) log->AddHint(resStr(QStringLiteral("resAdapterEchoes")));
            log->AddRxOther(hexOf(e.bytes), haUnknow);
            break;
        case TKind::CrcError:
            if (log) log->AddWarn(resStr(QStringLiteral("resCrcError")).arg(hexOf(e.bytes)));
            break;
        case TKind::Noise:
            if (!log) break;
            // Stray bytes are the line's; a whole frame that fits nothing is worth a warning.
            if (e.why == TAnswerAssembler::TWhy::NotAFrame || e.why == TAnswerAssembler::TWhy::Unfinished)
                log->AddHint(noiseText(e, m_inFlight ? &*m_inFlight : nullptr));
            else
                log->AddWarn(noiseText(e, m_inFlight ? &*m_inFlight : nullptr));
            break;
        }
    }
}
