#pragma once
#include <QWidget>
#include <array>

#include "control/io_panel_state.h"

class QLabel;
class TDialMeter;
class TElidedLabel;
class TLedLamp;
class TThermometer;
class TToggleSwitch;

// The "数据操控" page: header labels, the auto-refresh switch, the input lamps,
// the output switches, the meters and the thermometers, all showing an
// TIoPanelState. Presses are forwarded; the page decides nothing.
class TIoPage : public QWidget {
    Q_OBJECT
public:
    explicit TIoPage(TIoPanelState *state, QWidget *parent = nullptr);

    static QString pageCaption() { return QStringLiteral("数据操控"); }
    TIoPanelState *state() const { return m_state; }
    // A control of the window's own beside the auto-refresh switch.
    void addHeaderWidget(QWidget *widget);

Q_SIGNALS:
    // The operator pressed output switch n (1..8); the wiring builds the write.
    void switchPressRequested(int n);

protected:
    // A tool tip is about to show: a stale value's age is said as of now.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showLamp(int n);
    void showSwitch(int n);
    void showIndicator(int id);
    void showHeader();
    void showAutoRefresh();
    void showDevId();

    TIoPanelState *m_state;
    class QHBoxLayout *m_header = nullptr;
    TElidedLabel *m_name = nullptr;
    TElidedLabel *m_softwareVersion = nullptr;
    TElidedLabel *m_hardwareVersion = nullptr;
    QLabel *m_devId = nullptr;
    TToggleSwitch *m_autoRefresh = nullptr;
    std::array<TLedLamp *, TIoPanelState::PointCount> m_lamps{};
    std::array<TToggleSwitch *, TIoPanelState::PointCount> m_switches{};
    std::array<TDialMeter *, 4> m_meters{};
    std::array<TThermometer *, 2> m_thermometers{};
};
