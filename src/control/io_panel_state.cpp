/*
 * Keeps what the panel shows and signals changes to it, while writes leave only as writeRequested.
 * A press does not alter the shown state: it emits a coil frame, and settleSwitchOnEcho,
 * settleSwitchOnTimeout or a later showOutputBits brings the switch to its state. Values and their
 * read states travel separately, the first through the show and set methods, the second mainly
 * through showPointState. The enabled and handlerAttached flags of a switch keep presses and
 * polled updates from disturbing each other.
 */
#include "control/io_panel_state.h"

#include <QDateTime>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "link/modbus_frame.h"
#include "registers/register_map.h"

namespace {
// Points are numbered from 1 while the arrays start at 0. The private helpers index with n - 1
// unchecked, so their callers must have tested n or taken it from a bounded loop.
bool validPoint(int n) { return n >= 1 && n <= TIoPanelState::PointCount; }
}  // namespace

TIoPanelState::TIoPanelState(QObject *parent) : QObject(parent) {
    for (int i = 0; i < PointCount; ++i) {
        m_lamps[i].caption = QStringLiteral("DI-%1").arg(i + 1);
        m_switches[i].caption = QStringLiteral("DO-%1").arg(i + 1);
    }
    // Copies the format out of the scale so that the two agree; raw, valueText and the read state
    // keep their defaults until a block is shown.
    const auto meter = [](const char *name, const QString &caption, const QString &unit, const TAnalogScale &scale) {
        TIndicator m;
        m.name = QString::fromLatin1(name);
        m.caption = caption;
        m.unit = unit;
        m.scale = scale;
        m.format = scale.format;
        return m;
    };
    const QString voltage = QStringLiteral("电压（V）");
    const QString current = QStringLiteral("电流（mA）");
    const QString temperature = QStringLiteral("温度(℃)");
    m_indicators[Ab120Meter1] = meter("Ab120Meter1", voltage, QStringLiteral("V"), TAnalogScale::voltage());
    m_indicators[Ab120Meter4] = meter("Ab120Meter4", voltage, QStringLiteral("V"), TAnalogScale::voltage());
    m_indicators[Ab120Meter5] = meter("Ab120Meter5", current, QStringLiteral("mA"), TAnalogScale::current());
    m_indicators[Ab120Meter8] = meter("Ab120Meter8", current, QStringLiteral("mA"), TAnalogScale::current());
    m_indicators[AbThermometer4] =
        meter("AbThermometer4", temperature, QStringLiteral("℃"), TAnalogScale::temperature());
    m_indicators[AbThermometer3] =
        meter("AbThermometer3", temperature, QStringLiteral("℃"), TAnalogScale::temperature());
    m_indicators[AbThermometer4].thermometer = true;
    m_indicators[AbThermometer3].thermometer = true;
}

const TIoPanelState::TLamp &TIoPanelState::lamp(int n) const {
    // A static default entry gives the returned reference something lasting to refer to when n is
    // out of range.
    static const TLamp none;
    return validPoint(n) ? m_lamps[n - 1] : none;
}

const TIoPanelState::TSwitch &TIoPanelState::outputSwitch(int n) const {
    static const TSwitch none;
    return validPoint(n) ? m_switches[n - 1] : none;
}

void TIoPanelState::setDeviceNameText(const QString &text) {
    if (m_deviceName == text) return;
    m_deviceName = text;
    Q_EMIT headerChanged();
}

void TIoPanelState::setSoftwareVersionText(const QString &text) {
    if (m_softwareVersion == text) return;
    m_softwareVersion = text;
    Q_EMIT headerChanged();
}

void TIoPanelState::setHardwareVersionText(const QString &text) {
    if (m_hardwareVersion == text) return;
    m_hardwareVersion = text;
    Q_EMIT headerChanged();
}

void TIoPanelState::setIndicatorCaption(TIndicatorId id, const QString &caption) {
    // The id is used directly as an array index, so it must be one of the enumerators.
    if (m_indicators[id].caption == caption) return;
    m_indicators[id].caption = caption;
    Q_EMIT indicatorChanged(id);
}

void TIoPanelState::setAutoRefresh(bool on) {
    if (m_autoRefresh == on) return;
    m_autoRefresh = on;
    Q_EMIT autoRefreshChanged(on);
}

bool TIoPanelState::applyLayout(int kind, bool isEletric1, bool isEletric2, bool isVoltage1, bool isVoltage2) {
    if (m_layoutApplied) return false;
    // Set before any signal goes out, so a slot that calls applyLayout again gets false instead of
    // a second run.
    m_layoutApplied = true;
    if (TProcessState::isAnalogKind(kind)) {
        // Analog kinds keep points 1 to 4 and grey 5 to 8; the other kinds keep all eight points
        // but have their meters turned off below.
        for (int n = 5; n <= PointCount; ++n) {
            greyLamp(n);
            greySwitch(n);
        }
        setIndicatorActive(Ab120Meter5, isEletric1);
        setIndicatorActive(Ab120Meter8, isEletric2);
        setIndicatorActive(Ab120Meter1, isVoltage1);
        setIndicatorActive(Ab120Meter4, isVoltage2);
        setIndicatorActive(AbThermometer4, true);
    } else {
        for (TIndicatorId id : {Ab120Meter1, Ab120Meter4, Ab120Meter5, Ab120Meter8, AbThermometer4})
            setIndicatorActive(id, false);
    }
    // The second temperature input is not fitted on any product.
    setIndicatorActive(AbThermometer3, false);
    Q_EMIT layoutChanged();
    return true;
}

void TIoPanelState::greyLamp(int n) {
    TLamp &l = m_lamps[n - 1];
    l.enabled = false;
    l.greyed = true;
    Q_EMIT lampChanged(n);
}

// The greyed flag is needed besides enabled, because showOutputBits enables every switch up to its
// count. A press tests both, so a greyed switch stays closed to the operator even after such a
// poll.
void TIoPanelState::greySwitch(int n) {
    TSwitch &s = m_switches[n - 1];
    s.enabled = false;
    s.greyed = true;
    Q_EMIT switchChanged(n);
}

void TIoPanelState::setIndicatorActive(TIndicatorId id, bool active) {
    // Signals even when the flag does not change, unlike the setters that compare first.
    m_indicators[id].active = active;
    Q_EMIT indicatorChanged(id);
}

void TIoPanelState::setSwitchEnabled(int n, bool enabled) {
    TSwitch &s = m_switches[n - 1];
    if (s.enabled == enabled) return;
    s.enabled = enabled;
    Q_EMIT switchChanged(n);
}

QByteArray TIoPanelState::switchFrame(quint8 devId, int n, bool showsOn) {
    // The coil address is zero-based and the value is inverted: switch 3 showing off asks for coil
    // 2 on.
    return writeCoilFrame(devId, quint16(n - 1), !showsOn);
}

TIoPanelState::TPressOutcome TIoPanelState::AbToggleSwitch1MouseDown(int n, int devId) {
    // Wraps a fixed address for callers that need no lookup after the readiness check.
    return AbToggleSwitch1MouseDown(n, [devId] { return devId; });
}

TIoPanelState::TPressOutcome TIoPanelState::AbToggleSwitch1MouseDown(int n, const std::function<int()> &currentDevId) {
    if (!validPoint(n)) return PressIgnored;
    const TSwitch &s = m_switches[n - 1];
    // A greyed switch, one already being handled, or one the decoder is
    // filling takes no press.
    if (s.greyed || !s.enabled || !s.handlerAttached) return PressIgnored;

    // Disabled before the readiness check runs, so a second press arriving during that call is
    // ignored. The guard object below enables the switch again on each return that follows.
    setSwitchEnabled(n, false);
    struct Reenable {
        TIoPanelState *self;
        int n;
        ~Reenable() { self->setSwitchEnabled(n, true); }
    } reenable{this, n};

    // Returns without a warning signal of its own, unlike the missing device below.
    if (m_ready && !m_ready()) return PressNotReady;
    const int devId = currentDevId();
    if (devId == 0) {
        Q_EMIT warning(noDeviceText(), TConsoleTarget::Serial);
        return PressNoDevice;
    }
    // Emitted while the guard is still alive, so directly connected slots run with the switch
    // still disabled. s is a reference, so the state inverted here is the one held now, not a copy
    // from before the check.
    Q_EMIT writeRequested(switchFrame(quint8(devId & 0xFF), n, s.on));
    return PressQueued;
}

void TIoPanelState::setSwitchOn(int n, bool on) {
    // Only the range is tested here: enabled, greyed and handlerAttached do not hold back a state
    // that an echo or a time-out brings.
    if (!validPoint(n)) return;
    TSwitch &s = m_switches[n - 1];
    if (s.on == on) return;
    s.on = on;
    Q_EMIT switchChanged(n);
}

void TIoPanelState::setLampLit(int n, bool lit) {
    if (!validPoint(n)) return;
    TLamp &l = m_lamps[n - 1];
    if (l.lit == lit) return;
    l.lit = lit;
    Q_EMIT lampChanged(n);
}

void TIoPanelState::showInputBits(quint8 bits) {
    // Bits 0x05 light lamps 1 and 3 and put out the other six.
    for (int i = 0; i < PointCount; ++i) setLampLit(i + 1, (bits >> i) & 1);
}

void TIoPanelState::showOutputBits(quint8 bits, int count) {
    // Keeps the loops inside the array and turns a negative count into no work.
    count = qBound(0, count, PointCount);
    // All switches are detached before the first one changes, since setSwitchOn emits
    // switchChanged and a slot may answer with a press. They are attached again only after the
    // last change, in a loop of their own.
    for (int n = 1; n <= count; ++n) m_switches[n - 1].handlerAttached = false;
    for (int n = 1; n <= count; ++n) {
        // With bits 0x06, count 4 and switch 2 disabled, switch 3 goes on, 1 and 4 go off and 2
        // keeps its state. The test must come before the enabling line, or the kept state would be
        // overwritten.
        if (m_switches[n - 1].enabled) setSwitchOn(n, (bits >> (n - 1)) & 1);
        setSwitchEnabled(n, true);
    }
    for (int n = 1; n <= count; ++n) m_switches[n - 1].handlerAttached = true;
}

void TIoPanelState::setIndicatorRaw(TIndicatorId id, quint16 raw) {
    TIndicator &ind = m_indicators[id];
    // The text is derived from raw here, so both must be set together. The signal goes out even
    // for an unchanged value.
    ind.raw = raw;
    ind.valueText = ind.scale.textOfRaw(raw);
    Q_EMIT indicatorChanged(id);
}

bool TIoPanelState::showAnalogBlock(quint16 startAddr, quint16 first, quint16 second) {
    switch (startAddr) {
    case TRegisterMap::KeyTemperatures:
        setIndicatorRaw(AbThermometer4, first);
        // Stored although applyLayout leaves this thermometer inactive.
        setIndicatorRaw(AbThermometer3, second);
        return true;
    case TRegisterMap::KeyVoltages:
        setIndicatorRaw(Ab120Meter1, first);
        setIndicatorRaw(Ab120Meter4, second);
        return true;
    case TRegisterMap::KeyCurrents:
        setIndicatorRaw(Ab120Meter5, first);
        setIndicatorRaw(Ab120Meter8, second);
        return true;
    default:
        // Another start address leaves the indicators as they are, and the caller learns that the
        // block was not taken.
        return false;
    }
}

bool TIoPanelState::settleSwitchOnEcho(const QByteArray &toSendBuf, quint8 responseFunCode) {
    const std::optional<TCoilSwitch> sw = coilSwitchOfFrame(toSendBuf);
    if (!sw || !validPoint(sw->output)) return false;
    // An off write answered with code 5 shows off; with another code the switch shows on, as it
    // did before the press.
    setSwitchOn(sw->output, sw->on || responseFunCode != FcWriteSingleCoil);
    // The controller's own answer confirms the state: fresh from now.
    setSwitchRead(sw->output, TShownRead{TReadState::Fresh, QDateTime::currentMSecsSinceEpoch(), 0});
    return true;
}

bool TIoPanelState::settleSwitchOnTimeout(const QByteArray &toSendBuf) {
    const std::optional<TCoilSwitch> sw = coilSwitchOfFrame(toSendBuf);
    if (!sw || !validPoint(sw->output)) return false;
    // Back to what the switch showed before the press.
    setSwitchOn(sw->output, !sw->on);
    // The read state is left alone, since no answer came to renew it.
    return true;
}

QString TIoPanelState::readStateText(const TShownRead &read, qint64 nowMs) {
    return readStateNote(read.state, read.exception, read.answeredAtMs, nowMs);
}

void TIoPanelState::setLampRead(int n, const TShownRead &read) {
    TLamp &l = m_lamps[n - 1];
    // The comparison covers the answer time too, so a newer answer signals a change even when the
    // state stays Fresh.
    if (l.read == read) return;
    l.read = read;
    Q_EMIT lampChanged(n);
}

void TIoPanelState::setSwitchRead(int n, const TShownRead &read) {
    TSwitch &sw = m_switches[n - 1];
    if (sw.read == read) return;
    sw.read = read;
    Q_EMIT switchChanged(n);
}

void TIoPanelState::setIndicatorRead(TIndicatorId id, const TShownRead &read) {
    TIndicator &ind = m_indicators[id];
    if (ind.read == read) return;
    ind.read = read;
    Q_EMIT indicatorChanged(id);
}

const QStringList &TIoPanelState::pointIds() {
    // These ids must match the strings compared in showPointState, which ignores an id it does not
    // know.
    static const QStringList ids{QStringLiteral("inputs"),       QStringLiteral("outputs"),
                                 QStringLiteral("temperatures"), QStringLiteral("voltages"),
                                 QStringLiteral("currents"),     QStringLiteral("deviceName"),
                                 QStringLiteral("softwareVersion"), QStringLiteral("hardwareVersion")};
    return ids;
}

void TIoPanelState::showPointState(const QString &pointId, const TPointState &state) {
    // Filled by position, so the order must follow the members of TShownRead: state, answer time,
    // exception.
    const TShownRead read{state.state, state.answeredAtMs, state.exception};
    // Stores the read state first, so slots already see it when the text setter signals. That
    // setter is silent if the caption is already shown, so headerChanged is emitted here as well
    // to report the new read state.
    const auto header = [&](THeaderField field, const char *captionRes, void (TIoPanelState::*set)(const QString &)) {
        m_headerReads[field] = read;
        if (!read.hasValue()) (this->*set)(resStr(QString::fromLatin1(captionRes)));
        Q_EMIT headerChanged();
    };
    if (pointId == QLatin1String("inputs")) {
        // One read brings all eight inputs, so they share a single state and age; the outputs
        // below do the same.
        for (int n = 1; n <= PointCount; ++n) setLampRead(n, read);
    } else if (pointId == QLatin1String("outputs")) {
        for (int n = 1; n <= PointCount; ++n) setSwitchRead(n, read);
    } else if (pointId == QLatin1String("temperatures")) {
        // The pairs here and below match those of showAnalogBlock, so a value and its read state
        // reach the same indicator.
        setIndicatorRead(AbThermometer4, read);
        setIndicatorRead(AbThermometer3, read);
    } else if (pointId == QLatin1String("voltages")) {
        setIndicatorRead(Ab120Meter1, read);
        setIndicatorRead(Ab120Meter4, read);
    } else if (pointId == QLatin1String("currents")) {
        setIndicatorRead(Ab120Meter5, read);
        setIndicatorRead(Ab120Meter8, read);
    } else if (pointId == QLatin1String("deviceName")) {
        header(HeaderDeviceName, "resCptcxLabelDevName", &TIoPanelState::setDeviceNameText);
    } else if (pointId == QLatin1String("softwareVersion")) {
        header(HeaderSoftwareVersion, "resCptcxLabelMCUVerS", &TIoPanelState::setSoftwareVersionText);
    } else if (pointId == QLatin1String("hardwareVersion")) {
        header(HeaderHardwareVersion, "resCptcxLabelMCUVerH", &TIoPanelState::setHardwareVersionText);
    }
}
