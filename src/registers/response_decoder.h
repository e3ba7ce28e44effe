#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

#include "link/modbus_frame.h"

class TDataBind;
class TDeviceRoad;

// ReceiveDataAndShow: the one entry through which answers from either link
// reach the window. It pairs an answer with the request waiting at the head
// of the queue, shows its value by the request's data type, takes the request
// out and runs the send step. Grid cells it fills itself; everything the
// control layer shows (lamps, switches, meters, logic rows, labels) it
// announces by signal.
class TResponseDecoder : public QObject {
    Q_OBJECT
public:
    explicit TResponseDecoder(TDeviceRoad &road, QObject *parent = nullptr);

    // Sender is not used.
    void ReceiveDataAndShow(QObject *Sender, const TrModbusRtuRcv &AData);

    // The read progress in percent after an answer, with `expected` answers
    // to a full read and `queued` requests in the queue (the head included):
    // (expected - queued + 1) * 100 div expected. Nothing without an expected
    // count (no product kind).
    static std::optional<int> progress(int expected, int queued);

    static QString dataErrorText() { return QStringLiteral("数据异常"); }

Q_SIGNALS:
    void progressChanged(int percent);
    // Input lamps 1..8: lamp i+1 lit exactly when bit i is set.
    void inputsRead(quint8 bits);
    // Output switches 1..count take bit i-1 (showing never writes).
    void outputsRead(quint8 bits, int count);
    // An analog block at startAddr (80, 88, 96): its first two registers.
    void analogBlockRead(quint16 startAddr, quint16 first, quint16 second);
    // A logic command at startAddr (142 + 4 i): its eight bytes.
    void logicCommandRead(quint16 startAddr, const QByteArray &bytes);
    // The controller echoed an output switching: the switch named by byte 3 of
    // the frame settles (off when byte 4 is 0 and the echo's function code is
    // 5, on otherwise).
    void switchEchoed(const QByteArray &toSendBuf, quint8 funCode);
    // Label texts, complete with their captions.
    void deviceNameRead(const QString &text);
    void softwareVersionRead(const QString &text);
    void hardwareVersionRead(const QString &text);
    void clockRead(const QString &text);
    // The controller's TCP server port was read or written: it is now the TCP
    // server port (already set in the process state) and "TCPS端口" shows it.
    void tcpServerPortShown(quint16 port);

private:
    void searchAnswer(const TrModbusRtuRcv &AData);
    void showWrite(const TDataBind &head, const TrModbusRtuRcv &AData);
    void showRead(const TDataBind &head, const QByteArray &v);
    void setTcpServerPort(quint16 port);

    TDeviceRoad &FRoad;
};
