#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include "base/rich_edit_ctrl.h"
#include "link/block_assembler.h"
#include "link/boot_prompt.h"
#include "link/modbus_frame.h"
#include "link/modbus_link.h"
#include "link/serial_settings.h"

// The serial link: one serial port, opened with the operator's settings, over
// which RTU frames go out and received blocks come back. What a received block
// means depends on the link mode: Modbus answers (modes 0 and 1), the
// bootloader's dialogue (2 and 4) or the XModem transfer (3).
class TCommCtrl : public TModbusLink {
    Q_OBJECT
public:
    enum class TState { Closed, Open };
    // Whether the times of what arrives are a wire's, so that an echoing
    // adapter is told by the time of a write's copy: Auto says yes for a real
    // port and no for a pseudo-terminal, which carries bytes at no speed.
    enum class TWireTiming { Auto, On, Off };

    explicit TCommCtrl(QObject *parent = nullptr);
    ~TCommCtrl() override;

    bool OpenStatus() const { return FState == TState::Open; }
    TState state() const { return FState; }

    // The link's console; none until CreatLogCtrl. A new one replaces (and
    // frees) the previous one. The console writes into `view`.
    TRichEditCtrl *CreatLogCtrl(TLogModel *view);
    TRichEditCtrl *LogCtrl() const override { return FLogCtrl; }

    // Ready when the port is open; otherwise "串口未打开" (in the active language). The console needs
    // no check: a send on a closed port says "Send failure !" itself.
    TReadiness makeReady(TPurpose purpose) override;
    bool sendRequest(const QByteArray &frame) override { return SendUartParam(frame); }
    bool sendFrame(const QByteArray &bytes) override { return SendBuf(bytes); }
    static QString portNotOpenText();

    // The present settings; they take effect at the next open.
    QString CommName() const { return FCommName; }
    void setCommName(const QString &name) { FCommName = name; }
    quint32 BaudRate() const { return FBaudRate; }
    void setBaudRate(quint32 baud) { FBaudRate = baud; }
    TParity Parity() const { return FParity; }
    void setParity(TParity p) { FParity = p; }
    TByteSize ByteSize() const { return FByteSize; }
    void setByteSize(TByteSize b) { FByteSize = b; }
    TStopBits StopBits() const { return FStopBits; }
    void setStopBits(TStopBits s) { FStopBits = s; }
    // Takes effect at the next open.
    void setWireTiming(TWireTiming timing) { FWireTiming = timing; }
    TWireTiming wireTiming() const { return FWireTiming; }
    static bool isPseudoTerminal(const QString &portName);

    // The read interval of the last successful open (20 ms before any).
    int ReadIntervalTimeout() const { return FReadInterval; }

    bool Open(const QString &psComName, quint32 pBaudRate, TParity pParity, TByteSize pByteSize,
              TStopBits pStopBits);
    bool Open(const QString &psComName);
    bool Open();
    bool Close();

    // All sends end here. False when the port refused the bytes (not open, or
    // nothing to send); the bytes are only handed over, not yet on the line.
    bool SendPbuf(const char *pDataToWrite, quint16 dwSizeofDataToWrite);
    bool SendStr(const QByteArray &psSendStr);
    bool SendBuf(const QByteArray &pBuf);
    // A queued request's frame (without CRC) goes out with its CRC.
    bool SendUartParam(const QByteArray &toSendBuf);
    // Hex text typed in the manual console: an odd last digit gives a last byte
    // 0x00; the CRC is appended when the add-CRC switch is on. False (nothing
    // sent) for text that is not hexadecimal.
    bool SendReadUartParam(const QString &Command);

    // The frame helpers, as the link offers them to its users.
    static quint16 CRCCheck(const QByteArray &value, int len) { return ::CRCCheck(value, len); }
    static QString trimchar(const QString &S, const QString &ch) { return ::trimchar(S, ch); }

    // The serial ports of the system (ttyS0, ttyUSB0, ...).
    static QStringList portNames();
    // Fills `list` with them; the position of `name` in it, -1 when `name` is
    // empty or absent.
    static int portNames(QStringList &list, const QString &name);

    // The serial port itself (tests look at its line settings).
    const QSerialPort &port() const { return FPort; }

    // The hint logged after " Open Failure ": the system's reason, and for a
    // permission error what the user needs.
    static QString openFailureHint(QSerialPort::SerialPortError error, const QString &systemText);

Q_SIGNALS:
    void OnRcvXModem(const QByteArray &bytes);
    // Every block as the line handed it over, before the link mode decides
    // what it is.
    void blockReceived(const QByteArray &block);
    void openStatusChanged(bool open);
    // The port vanished while open (a USB adapter pulled, the peer of a
    // pseudo-terminal gone). The link has closed itself; whatever waits for an
    // answer on it waits in vain.
    void portLost();

private:
    bool openPort();
    bool writeOut(const QByteArray &bytes, bool request) override;
    // Modbus answers (and the search's) are what the line carries now.
    static bool carriesModbus();
    void setState(TState s);
    bool writeNow(const QByteArray &bytes);
    void onReadyRead();
    void onBlock(const QByteArray &block);
    void onError(QSerialPort::SerialPortError error);
    void dropLostPort(const QString &reason);

    QSerialPort FPort;
    TBlockAssembler FAssembler;
    // The read interval's silence while Modbus answers are looked for.
    TQuietWatch FQuiet;
    TBootPrompt FBootPrompt;
    QPointer<TRichEditCtrl> FLogCtrl;
    TState FState = TState::Closed;
    QString FCommName;
    quint32 FBaudRate = 9600;
    TParity FParity = TParity::None;
    TByteSize FByteSize = TByteSize::_8;
    TStopBits FStopBits = TStopBits::_1;
    int FReadInterval = 20;
    TWireTiming FWireTiming = TWireTiming::Auto;
    bool FLosing = false;
};
