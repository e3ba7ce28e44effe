#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

class TDeviceRoad;
class TManualConsole;

// Sends what the manual frame console built straight to the active link,
// outside the send queue: the serial link's hex-text send, or the TCP
// connection (connected on demand) with a transmitted line in the window's
// console.
class TConsoleSender : public QObject {
    Q_OBJECT
public:
    // How long the console waits, events still dispatched, before it sends on TCP.
    static constexpr int SettleWaitMs = 300;

    TConsoleSender(TDeviceRoad &road, TManualConsole &console, QObject *parent = nullptr);

    // `hexText` is the cleaned box text, `bytes` the frame it stands for (CRC
    // included when the add-CRC switch is on). False when nothing went out.
    bool SendConsoleFrame(const QString &hexText, const QByteArray &bytes);

private:
    TDeviceRoad &FRoad;
};
