#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

#include "control/device_commands.h"

class TDeviceRoad;

// The command strip below the parameter grid: restart, restore defaults, set
// the clock, the built-in web page, and the clock label beside "校   时".
// The strip's widgets show this state and call its handlers.
class TCommandStrip : public QObject {
    Q_OBJECT
public:
    explicit TCommandStrip(TDeviceRoad &road, QObject *parent = nullptr);

    // The clock label: "0" until the controller's clock has been read.
    QString clockText() const { return FClockText; }
    void setClockText(const QString &text);

    // "内置网页" is hidden until a network device has been picked.
    bool webpageVisible() const { return FWebpageVisible; }
    void setWebpageVisible(bool visible);

    // Where the clock setting takes the PC's local time from (tests fix it).
    void setClock(std::function<QDateTime()> now) { FNow = std::move(now); }

    // "重   启" and "恢复默认设置": a write of the command code to the command
    // register. False when nothing was queued.
    bool cxButtonRestartClick();
    bool cxButtonRestoreClick();
    // "校   时": the PC's local date and time written to the clock registers.
    bool cxButtonTimingClick();
    // "内置网页": the page of the current device IP. Nothing is sent to the
    // controller; the window opens the address (openUrlRequested), or the
    // refusal is logged on the window's console.
    DeviceCommands::TWebPageTarget cxBtnWebpageClick();

Q_SIGNALS:
    void clockTextChanged(const QString &text);
    void webpageVisibleChanged(bool visible);
    void openUrlRequested(const QString &url);

private:
    bool writeCommand(DeviceCommands::TCommandCode code);

    TDeviceRoad &FRoad;
    QString FClockText = QStringLiteral("0");
    bool FWebpageVisible = false;
    std::function<QDateTime()> FNow = [] { return QDateTime::currentDateTime(); };
};
