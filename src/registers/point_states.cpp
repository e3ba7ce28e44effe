/*
 * Records, per point id, how the last read of that point ended, and words the outcome for display.
 * Calls for one point emit changed with its id; the two bulk calls alter the hash and emit
 * allChanged once. pointId and blockId derive the id from a binding, so code that stores and code
 * that looks up must agree on them to meet at the same record. The free functions turn bindings,
 * exception codes and states into localized text.
 */
#include "registers/point_states.h"

#include <QDateTime>

#include "base/resource_strings.h"
#include "registers/data_bind.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"

TPointStates::TPointStates(QObject *parent) : QObject(parent) {}

qint64 TPointStates::nowMs() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }

// An unknown id yields a shared default record and is not inserted, so asking leaves ids()
// unchanged. The reference may point into the hash: copy it before the hash changes.
const TPointState &TPointStates::state(const QString &id) const {
    static const TPointState none;
    const auto it = m_points.constFind(id);
    return it == m_points.constEnd() ? none : *it;
}

void TPointStates::put(const QString &id, const TPointState &s) {
    if (id.isEmpty()) return;
    m_points.insert(id, s);
    Q_EMIT changed(id);
}

TPointState TPointState::fresh(const QByteArray &value, const QByteArray &request, qint64 atMs) {
    TPointState s;
    s.state = TReadState::Fresh;
    s.value = value;
    s.request = request;
    s.answeredAtMs = atMs;
    return s;
}

TPointState TPointState::refused(quint8 exception) {
    TPointState s;
    s.state = TReadState::Refused;
    s.exception = exception;
    return s;
}

void TPointStates::setFresh(const QString &id, const QByteArray &value, const QByteArray &request) {
    put(id, TPointState::fresh(value, request, nowMs()));
}

void TPointStates::setRefused(const QString &id, quint8 exception) { put(id, TPointState::refused(exception)); }

void TPointStates::setUnanswered(const QString &id) {
    // The last answer stays in the record (for a tool tip that says what it
    // was), but it is no value to show any more.
    TPointState s = state(id);
    // Starting from a copy keeps value, request and answeredAtMs, while hasValue() turns false. An
    // unknown id gets a default record here and then appears in ids().
    s.state = TReadState::Unanswered;
    s.exception = 0;
    put(id, s);
}

void TPointStates::markStale(const QString &id) {
    const auto it = m_points.find(id);
    // Refused, Unanswered and already Stale points stay as they are. answeredAtMs is untouched, so
    // the age still counts from the real answer.
    if (it == m_points.end() || it->state != TReadState::Fresh) return;
    it->state = TReadState::Stale;
    Q_EMIT changed(id);
}

void TPointStates::markAllStale() {
    bool any = false;
    for (TPointState &s : m_points)
        if (s.state == TReadState::Fresh) {
            s.state = TReadState::Stale;
            any = true;
        }
    if (any) Q_EMIT allChanged();
}

void TPointStates::forgetAll() {
    if (m_points.isEmpty()) return;
    m_points.clear();
    Q_EMIT allChanged();
}

QString TPointStates::blockId(quint16 startAddr) {
    switch (startAddr) {
    case TRegisterMap::KeyOutputs: return QStringLiteral("outputs");
    case TRegisterMap::KeyInputs: return QStringLiteral("inputs");
    case TRegisterMap::KeyTemperatures: return QStringLiteral("temperatures");
    case TRegisterMap::KeyVoltages: return QStringLiteral("voltages");
    case TRegisterMap::KeyCurrents: return QStringLiteral("currents");
    case TRegisterMap::KeyClock: return QStringLiteral("clock");
    case TRegisterMap::KeyCommand: return QStringLiteral("command");
    case TRegisterMap::KeySoftwareVersion: return QStringLiteral("softwareVersion");
    case TRegisterMap::KeyHardwareVersion: return QStringLiteral("hardwareVersion");
    case TRegisterMap::KeyDeviceName: return QStringLiteral("deviceName");
    default: break;
    }
    // The subtraction is signed, so an address below the first logic key goes negative and fails
    // the test. KeyLogicFirst + 12 gives 12 / 4 + 1, hence logic4; KeyLogicFirst + 13 is off the
    // four-register step and becomes a register id.
    const int logic = int(startAddr) - TRegisterMap::KeyLogicFirst;
    if (logic >= 0 && logic % 4 == 0 && logic / 4 < TRegisterMap::kLogicCount)
        return QStringLiteral("logic%1").arg(logic / 4 + 1);
    return QStringLiteral("register%1").arg(startAddr);
}

QString TPointStates::pointId(const TDataBind &binding) {
    if (binding.Row) return binding.Row->objectName();
    return blockId(binding.StartAddr);
}

QString blockName(const TDataBind &binding) {
    if (binding.Row) {
        const QString caption = binding.Row->caption(0).trimmed();
        return caption.isEmpty() ? binding.Row->objectName() : caption;
    }
    const QString id = TPointStates::blockId(binding.StartAddr);
    if (id.startsWith(QLatin1String("logic")))
        return resStr(QStringLiteral("resBlockLogic")).arg(id.mid(5));
    if (id.startsWith(QLatin1String("register")))
        return resStr(QStringLiteral("resBlockRegister")).arg(binding.StartAddr);
    // The resource key is the id with its first letter raised: softwareVersion looks up
    // resBlockSoftwareVersion. A new id in blockId therefore needs a string of the matching name.
    QString name = resStr(QStringLiteral("resBlock") + id.left(1).toUpper() + id.mid(1));
    // The inputs and outputs name their points: DI-1…4 on the four-channel kinds.
    if (id == QLatin1String("inputs") || id == QLatin1String("outputs")) name = name.arg(qMax<int>(1, binding.Len));
    return name;
}

QString exceptionName(quint8 code) {
    return code >= 1 && code <= 6 ? resStr(QStringLiteral("resExceptionCode%1").arg(code))
                                  : resStr(QStringLiteral("resExceptionCodeOther"));
}

QString readStateNote(TReadState state, quint8 exception, qint64 answeredAtMs, qint64 nowMs) {
    switch (state) {
    case TReadState::Fresh: return {};
    case TReadState::NotRead: return resStr(QStringLiteral("resPointNotRead"));
    case TReadState::Unanswered: return resStr(QStringLiteral("resPointUnanswered"));
    case TReadState::Refused:
        // Two-digit upper-case hex, so exception 11 shows as 0B.
        return resStr(QStringLiteral("resPointRefused"))
            .arg(QStringLiteral("%1").arg(exception, 2, 16, QLatin1Char('0')).toUpper(), exceptionName(exception));
    // Whole seconds, rounded down: 12900 ms reads as 12. A clock set back since the answer gives
    // 0, not a negative age.
    case TReadState::Stale: return resStr(QStringLiteral("resPointStale")).arg(qMax<qint64>(0, nowMs - answeredAtMs) / 1000);
    }
    return {};
}
