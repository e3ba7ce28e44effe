#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

#include "link/modbus_frame.h"

class TDataBind;

// Turns one (request, answer) pair into what the operator sees, by the
// request's data type. Pairing an answer with its request, and what happens
// to the queue then, is the road's work (TDeviceRoad::ReceiveDataAndShow).
// Grid cells it fills itself; everything the control layer shows (lamps,
// switches, meters, logic rows, labels) it announces by signal.
class TResponseDecoder : public QObject {
    Q_OBJECT
public:
    explicit TResponseDecoder(QObject *parent = nullptr);

    // Whether the answer belongs to the request: it comes from the address
    // the request went to (any address for a request to address 0), with the
    // request's function code, and carries what the request asked for: the
    // byte count of a read, the three echoed bytes of a write.
    static bool answers(const TDataBind &request, const TrModbusRtuRcv &answer);
    // The exception code when the answer is the exception answer to the request.
    static std::optional<quint8> exceptionTo(const TDataBind &request, const TrModbusRtuRcv &answer);
    // "Refused by the controller: the clock (exception 02, illegal data
    // address) in answer to <frame>"
    static QString exceptionText(const TDataBind &request, quint8 code);
    // A matching answer shown: a write's effects, or a read's value.
    void show(const TDataBind &request, const TrModbusRtuRcv &answer);

    // An answer to the serial address search: the device name read from the
    // answering address (empty when not UTF-8). Nothing for any other frame.
    struct TSearchAnswer {
        int devId = 0;
        QString name;
    };
    static std::optional<TSearchAnswer> searchAnswer(const TrModbusRtuRcv &answer);

    // The read progress in percent after an answer, with `expected` answers
    // to a full read and `queued` requests in the queue (the head included):
    // (expected - queued + 1) * 100 div expected. Nothing without an expected
    // count.
    static std::optional<int> progress(int expected, int queued);

    static QString dataErrorText() { return QStringLiteral("数据异常"); }

Q_SIGNALS:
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
    void showWrite(const TDataBind &head, const TrModbusRtuRcv &AData);
    void showRead(const TDataBind &head, const QByteArray &v);
    void setTcpServerPort(quint16 port);
};
