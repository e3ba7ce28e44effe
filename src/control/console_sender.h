#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

class TDeviceRoad;
class TManualConsole;

// Sends what the manual frame console built straight to the active link,
// outside the send queue; the link gets ready for the console (on the network
// it connects on demand and lets the connection settle) and logs the frame.
class TConsoleSender : public QObject {
    Q_OBJECT
public:
    TConsoleSender(TDeviceRoad &road, TManualConsole &console, QObject *parent = nullptr);

    // `hexText` is the cleaned box text, `bytes` the frame it stands for (CRC
    // included when the add-CRC switch is on). False when nothing went out.
    bool SendConsoleFrame(const QString &hexText, const QByteArray &bytes);

private:
    TDeviceRoad &FRoad;
};
