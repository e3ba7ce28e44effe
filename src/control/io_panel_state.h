#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <functional>

#include "control/analog_scale.h"
#include "control/console_target.h"
#include "registers/point_states.h"

// The state of the "数据操控" page: lamps, output switches, meters,
// thermometers, the header labels and the auto-refresh switch. The decoder and
// the send queue write it, the operator's presses go through it, and the page's
// widgets only show it.
class TIoPanelState : public QObject {
    Q_OBJECT
public:
    static constexpr int PointCount = 8;

    // What the read said of a lamp, switch, meter or header text: its value
    // is drawn as fresh only when `state` is Fresh, greyed with its age when
    // Stale, and not at all otherwise.
    struct TShownRead {
        TReadState state = TReadState::NotRead;
        qint64 answeredAtMs = 0;
        quint8 exception = 0;
        bool hasValue() const { return state == TReadState::Fresh || state == TReadState::Stale; }
        bool operator==(const TShownRead &) const = default;
    };
    // The text a view shows beside (or over) a point in this state: empty for
    // a fresh value, else what the operator should know ("Not read yet", the
    // refusal with its exception, "Not renewed: read 12 s ago", ...).
    static QString readStateText(const TShownRead &read, qint64 nowMs);

    struct TLamp {
        QString caption;  // "DI-1" ...
        bool lit = false;
        bool enabled = true;
        bool greyed = false;
        TShownRead read;
    };
    struct TSwitch {
        QString caption;  // "DO-1" ...
        bool on = false;
        bool enabled = true;
        bool greyed = false;
        // Off while the decoder puts polled states in, so showing never writes.
        bool handlerAttached = true;
        TShownRead read;
    };
    enum TIndicatorId { Ab120Meter1, Ab120Meter4, Ab120Meter5, Ab120Meter8, AbThermometer4, AbThermometer3 };
    static constexpr int IndicatorCount = 6;
    struct TIndicator {
        QString name;     // the control's objectName
        bool thermometer = false;
        quint16 raw = 0;
        bool active = true;  // false: greyed
        QString caption;
        QString unit;
        QString format;
        // The second caption line: "0" until the first value, then the
        // indicator's own text of the scaled value.
        QString valueText = QStringLiteral("0");
        TAnalogScale scale;
        TShownRead read;
        double value() const { return scale.value(raw); }
    };

    explicit TIoPanelState(QObject *parent = nullptr);

    static QString noDeviceText() { return QStringLiteral("Please select device ID first."); }

    // n = 1..8; out-of-range numbers give a default entry.
    const TLamp &lamp(int n) const;
    const TSwitch &outputSwitch(int n) const;
    const TIndicator &indicator(TIndicatorId id) const { return m_indicators[id]; }

    enum THeaderField { HeaderDeviceName, HeaderSoftwareVersion, HeaderHardwareVersion };
    const TShownRead &headerRead(THeaderField field) const { return m_headerReads[field]; }

    // A point's state changed: the lamps, switches, meters or header text
    // it feeds take it. A header text that has no value any more goes back to
    // its caption alone, so no previous read's name or version stays.
    void showPointState(const QString &pointId, const TPointState &state);
    // The points the page shows: "inputs", "outputs", the analog blocks, the header's three.
    static const QStringList &pointIds();

    QString deviceNameText() const { return m_deviceName; }
    QString softwareVersionText() const { return m_softwareVersion; }
    QString hardwareVersionText() const { return m_hardwareVersion; }
    void setDeviceNameText(const QString &text);
    void setSoftwareVersionText(const QString &text);
    void setHardwareVersionText(const QString &text);
    void setIndicatorCaption(TIndicatorId id, const QString &caption);

    // dxToggleSwitch1: the refresh timer runs exactly while this is on.
    bool autoRefresh() const { return m_autoRefresh; }
    void setAutoRefresh(bool on);

    // Layout by product kind and analog options; applied once, at start.
    // False (and nothing changes) when it was applied already.
    bool applyLayout(int kind, bool isEletric1, bool isEletric2, bool isVoltage1, bool isVoltage2);
    bool layoutApplied() const { return m_layoutApplied; }

    // The send-readiness check run before a press builds its write; none set
    // counts as ready.
    void setReadinessCheck(std::function<bool()> check) { m_ready = std::move(check); }

    enum TPressOutcome { PressIgnored, PressNotReady, PressNoDevice, PressQueued };
    // The operator pressed output switch n: the write asks for the opposite of
    // what the switch shows, and the switch keeps showing its state until the
    // echo or the time-out settles it. The switch is disabled while the press
    // is handled and enabled again on every path.
    TPressOutcome AbToggleSwitch1MouseDown(int n, int devId);
    // The address is read after the readiness check: in network mode that
    // check may look the device up and change it.
    TPressOutcome AbToggleSwitch1MouseDown(int n, const std::function<int()> &currentDevId);
    // Write-single-coil for switch n: addr 05 00 n-1 FF|00 00.
    static QByteArray switchFrame(quint8 devId, int n, bool showsOn);

    // Input states: lamp i+1 lit exactly when bit i is set (all eight lamps).
    void showInputBits(quint8 bits);
    // Output states for switches 1..count: an enabled switch takes its bit,
    // all of them end enabled; a switch whose own press is being handled
    // (disabled) keeps its state. Never writes.
    void showOutputBits(quint8 bits, int count);
    // An analog block read at `startAddr` (80, 88 or 96): its first two registers.
    bool showAnalogBlock(quint16 startAddr, quint16 first, quint16 second);
    void setIndicatorRaw(TIndicatorId id, quint16 raw);

    // The controller echoed a coil write: the switch named by byte 3 is set
    // off when byte 4 is 0 and the answer's function code is 5, on otherwise.
    bool settleSwitchOnEcho(const QByteArray &toSendBuf, quint8 responseFunCode);
    // A coil write was dropped at its time-out: the switch shows the opposite
    // of the written value, which is what it showed before the press.
    bool settleSwitchOnTimeout(const QByteArray &toSendBuf);

    void setSwitchOn(int n, bool on);
    void setLampLit(int n, bool lit);

Q_SIGNALS:
    void lampChanged(int n);
    void switchChanged(int n);
    void indicatorChanged(int id);
    void headerChanged();
    void autoRefreshChanged(bool on);
    void layoutChanged();
    // A coil write for the send queue (the readiness check has passed).
    void writeRequested(const QByteArray &frame);
    void warning(const QString &text, TConsoleTarget target);

private:
    void setSwitchEnabled(int n, bool enabled);
    void greyLamp(int n);
    void greySwitch(int n);
    void setIndicatorActive(TIndicatorId id, bool active);
    void setLampRead(int n, const TShownRead &read);
    void setSwitchRead(int n, const TShownRead &read);
    void setIndicatorRead(TIndicatorId id, const TShownRead &read);

    std::array<TLamp, PointCount> m_lamps;
    std::array<TSwitch, PointCount> m_switches;
    std::array<TIndicator, IndicatorCount> m_indicators;
    std::array<TShownRead, 3> m_headerReads;
    QString m_deviceName = QStringLiteral("设备名称: ");
    QString m_softwareVersion = QStringLiteral("MCU软件版本 :");
    QString m_hardwareVersion = QStringLiteral("MCU硬件版本 :");
    bool m_autoRefresh = false;
    bool m_layoutApplied = false;
    std::function<bool()> m_ready;
};
