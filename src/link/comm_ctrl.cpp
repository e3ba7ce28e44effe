#include "link/comm_ctrl.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <cerrno>
#include <unistd.h>

#include "base/add_crc_switch.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "link/port_holder.h"
#include "link/serial_port_setup.h"

TCommCtrl::TCommCtrl(QObject *parent) : TModbusLink(parent) {
    connect(&FPort, &QSerialPort::readyRead, this, &TCommCtrl::onReadyRead);
    connect(&FPort, &QSerialPort::errorOccurred, this, &TCommCtrl::onError);
    connect(&FAssembler, &TBlockAssembler::block, this, &TCommCtrl::onBlock);
    FAssembler.setSilenceMs(FReadInterval);
    FQuiet.setInterval(FReadInterval);
    connect(&FQuiet, &TQuietWatch::quiet, this, [this] {
        FQuiet.stop();
        takeSilence();
    });
}

TCommCtrl::~TCommCtrl() {
    // Destroying the link stops the port; nothing is logged any more.
    FPort.close();
    delete FLogCtrl.data();
}

QString TCommCtrl::portNotOpenText() { return resStr(QStringLiteral("resPortNotOpen")); }

TRichEditCtrl *TCommCtrl::CreatLogCtrl(TLogModel *view) {
    delete FLogCtrl.data();
    auto *ctrl = new TRichEditCtrl(view, QString(), this);
    ctrl->HeadFilter = headSet({htLineType, htWhois, htTime});
    ctrl->MsgFontSize = 12;
    ctrl->DataHexAscType = haHex;
    if (OpenStatus()) ctrl->Whois = FCommName;
    FLogCtrl = ctrl;
    return ctrl;
}

bool TCommCtrl::Open(const QString &psComName, quint32 pBaudRate, TParity pParity, TByteSize pByteSize,
                     TStopBits pStopBits) {
    FCommName = psComName;
    FBaudRate = pBaudRate;
    FParity = pParity;
    FByteSize = pByteSize;
    FStopBits = pStopBits;
    return openPort();
}

bool TCommCtrl::Open(const QString &psComName) {
    FCommName = psComName;
    return openPort();
}

bool TCommCtrl::Open() { return openPort(); }

bool TCommCtrl::openPort() {
    if (FPort.isOpen()) FPort.close();
    FAssembler.reset();
    // A port opened anew may have another adapter behind it.
    forgetLine();
    FBootPrompt.reset();
    FLosing = false;

    bool ok = false;
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString reason;
    const std::optional<int> interval = readIntervalMs(FBaudRate);
    if (!interval) {
        reason = resStr(QStringLiteral("resBaudBelow300")).arg(FBaudRate);
    } else if (FStopBits == TStopBits::_1_5) {
        // The driver would quietly run the line with one stop bit while the
        // log and the operator believe in one and a half.
        reason = resStr(QStringLiteral("resNoOneAndHalfStopBits"));
    } else if (const QString held = portHeldText(FCommName); !held.isEmpty()) {
        // Without a lock file the system lets a second program open the
        // port, and each would then read part of every answer.
        reason = held;
    } else {
        FPort.setPortName(FCommName);
        applyLineSettings(FPort, qint32(FBaudRate), FParity, FByteSize, FStopBits);
        FPort.clearError();
        ok = !FCommName.isEmpty() && FPort.open(QIODevice::ReadWrite);
        if (ok) {
            // DTR and RTS are held off: converters that take power or direction
            // from them must not see a request. A pseudo-terminal has neither
            // line, which is no reason to refuse it.
            FPort.setDataTerminalReady(false);
            FPort.setRequestToSend(false);
            FPort.clearError();
            FReadInterval = *interval;
            setLineBaud(FBaudRate);
            setLineWireTimed(FWireTiming == TWireTiming::On ||
                             (FWireTiming == TWireTiming::Auto && !isPseudoTerminal(FCommName)));
            FAssembler.setSilenceMs(FReadInterval);
            FQuiet.setInterval(FReadInterval);
        } else {
            error = FCommName.isEmpty() ? QSerialPort::DeviceNotFoundError : FPort.error();
            reason = FCommName.isEmpty() ? resStr(QStringLiteral("resNoPortName")) : FPort.errorString();
            // A port of our own (the bus monitor's) holds the lock: the
            // system says no permission, which sends the operator astray.
            if (error == QSerialPort::PermissionError && serialPortLockedHere(FCommName)) {
                error = QSerialPort::NoError;
                reason = resStr(QStringLiteral("resPortOpenHere")).arg(FCommName);
            }
        }
    }

    setState(ok ? TState::Open : TState::Closed);
    if (FLogCtrl) {
        FLogCtrl->Whois = ok ? FCommName : QString();
        if (!ok) {
            FLogCtrl->AddWarn(FCommName + QStringLiteral(" Open Failure "));
            FLogCtrl->AddHint(interval ? openFailureHint(error, reason) : reason);
        } else {
            FLogCtrl->AddOk(QStringLiteral("%1 (%2,%3,%4,%5,%6) Opend ")
                                .arg(FCommName, QString::number(FBaudRate), parityName(FParity),
                                     byteSizeName(FByteSize), stopBitsName(FStopBits), QString::number(FReadInterval)));
        }
    }
    return ok;
}

bool TCommCtrl::isPseudoTerminal(const QString &portName) {
    const QString node = portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
    const QString real = QFileInfo(node).canonicalFilePath();
    return real.startsWith(QLatin1String("/dev/pts/")) || real == QLatin1String("/dev/ptmx");
}

QString TCommCtrl::openFailureHint(QSerialPort::SerialPortError error, const QString &systemText) {
    switch (error) {
    case QSerialPort::PermissionError:
        return resStr(QStringLiteral("resSerialNoPermission")).arg(systemText);
    case QSerialPort::DeviceNotFoundError:
        return resStr(QStringLiteral("resNoSuchPort")).arg(systemText);
    default:
        return systemText.isEmpty() ? resStr(QStringLiteral("resPortCannotOpen")) : systemText;
    }
}

bool TCommCtrl::Close() {
    FPort.close();
    FAssembler.reset();
    dropBytes();
    FLosing = false;
    setState(TState::Closed);
    if (FLogCtrl) {
        FLogCtrl->AddOk(QStringLiteral("Serial port ") + FCommName + QStringLiteral(" closed"));
        FLogCtrl->Whois.clear();
    }
    return true;
}

void TCommCtrl::setState(TState s) {
    if (FState == s) return;
    FState = s;
    Q_EMIT openStatusChanged(s == TState::Open);
}

TModbusLink::TReadiness TCommCtrl::makeReady(TPurpose purpose) {
    if (OpenStatus() || purpose == TPurpose::Console) return TReadiness::Ready;
    if (FLogCtrl) FLogCtrl->AddWarn(portNotOpenText());
    return TReadiness::Refused;
}

bool TCommCtrl::SendPbuf(const char *pDataToWrite, quint16 dwSizeofDataToWrite) {
    const QByteArray bytes(pDataToWrite, dwSizeofDataToWrite);
    if (OpenStatus() && !bytes.isEmpty() && carriesModbus()) {
        // Modbus frames keep the line's silences: the frame goes out when the
        // line has been quiet long enough, and is logged then.
        sendWhenQuiet(bytes, false);
        return true;
    }
    // The bootloader's dialogue and the transfer have no such rule.
    const bool accepted = OpenStatus() && !bytes.isEmpty() && writeNow(bytes);
    if (!FLogCtrl) return accepted;
    if (!accepted) {
        FLogCtrl->AddWarn(QStringLiteral("Send failure !"));
        return false;
    }
    FLogCtrl->AddData(bytes, ltTx, FLogCtrl->Whois);
    return true;
}

bool TCommCtrl::writeOut(const QByteArray &bytes, bool) {
    const bool accepted = OpenStatus() && writeNow(bytes);
    if (!FLogCtrl) return accepted;
    if (!accepted) {
        FLogCtrl->AddWarn(QStringLiteral("Send failure !"));
        return false;
    }
    FLogCtrl->AddData(bytes, ltTx, FLogCtrl->Whois);
    return true;
}

bool TCommCtrl::writeNow(const QByteArray &bytes) {
    // Straight to the driver when nothing waits before it: the port's own
    // buffer would send it only at the loop's next turn, after waking the loop
    // to watch the line, and the answer cannot start before the request has gone.
    qsizetype done = 0;
    while (FPort.bytesToWrite() == 0 && done < bytes.size()) {
        const ssize_t n = ::write(int(FPort.handle()), bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) done += n;
        else if (n == 0 || errno != EINTR) break;
    }
    // What the driver did not take, and any failure, goes the port's way: it
    // keeps the order and reports a port that is gone.
    return done == bytes.size() || FPort.write(bytes.mid(done)) == bytes.size() - done;
}

bool TCommCtrl::SendStr(const QByteArray &psSendStr) {
    return SendPbuf(psSendStr.constData(), quint16(psSendStr.size()));
}

bool TCommCtrl::SendBuf(const QByteArray &pBuf) { return SendPbuf(pBuf.constData(), quint16(pBuf.size())); }

bool TCommCtrl::SendUartParam(const QByteArray &toSendBuf) { return SendBuf(appendCrc(toSendBuf)); }

bool TCommCtrl::SendReadUartParam(const QString &Command) {
    const QString digits = trimchar(Command, QStringLiteral(" "));
    std::optional<QByteArray> bytes = HexStrToBuf(digits);
    if (!bytes) return false;
    // An odd last digit is not dropped: it makes a last byte 0x00.
    bytes->resize((digits.size() + 1) / 2, '\0');
    if (addCrcSwitch()) *bytes = appendCrc(*bytes);
    return SendBuf(*bytes);
}

QStringList TCommCtrl::portNames() {
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) names << info.portName();
    return names;
}

int TCommCtrl::portNames(QStringList &list, const QString &name) {
    list = portNames();
    return name.isEmpty() ? -1 : int(list.indexOf(name));
}

void TCommCtrl::onReadyRead() {
    const QByteArray bytes = FPort.readAll();
    if (bytes.isEmpty()) return;
    if (carriesModbus()) {
        // Answers are found in the bytes as they come, every arrival is a
        // block; the quiet line only ends stray bytes when nothing is asked.
        if (FQuiet.isActive()) FQuiet.touch();
        else FQuiet.start();
        Q_EMIT blockReceived(bytes);
        takeBytes(bytes);
        return;
    }
    // The link mode decides how a block ends.
    FAssembler.setHandOver(TBlockAssembler::handOverFor(processState().linkMode()));
    FAssembler.feed(bytes);
}

bool TCommCtrl::carriesModbus() {
    const quint8 mode = processState().linkMode();
    return mode == TProcessState::LinkModbus || mode == TProcessState::LinkSearch;
}

void TCommCtrl::onBlock(const QByteArray &block) {
    Q_EMIT blockReceived(block);
    TProcessState &ps = processState();
    switch (ps.linkMode()) {
    case TProcessState::LinkBootPrompt:
    case TProcessState::LinkBootAnswered: {
        const TBootPromptStep step = FBootPrompt.feed(block);
        if (!step.reply.isEmpty()) SendStr(step.reply);
        if (step.linkMode) ps.setLinkMode(*step.linkMode);
        return;
    }
    case TProcessState::LinkXModem:
        Q_EMIT OnRcvXModem(block);
        return;
    default:
        // Bytes taken in another mode, handed over after the switch: no
        // request is in flight for them.
        takeBytes(block);
        takeSilence();
        return;
    }
}

void TCommCtrl::onError(QSerialPort::SerialPortError error) {
    if (!OpenStatus() || FLosing) return;
    // A pulled adapter gives a resource error; a pseudo-terminal whose other
    // side went away gives read errors on every turn of the loop. Either way
    // the port is gone and must be let go, or the loop would spin on it.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) return;
    FLosing = true;
    // After a read error errno no longer tells anything about the port, and a
    // port whose device is gone only leaves a stale system text behind.
    const QString node = FCommName.startsWith(QLatin1Char('/')) ? FCommName : QStringLiteral("/dev/") + FCommName;
    const bool vanished = !QFileInfo::exists(node);
    const QString reason = error == QSerialPort::ResourceError && !vanished ? FPort.errorString() : QString();
    // Closed from the event loop, not from inside the port's own notification.
    QMetaObject::invokeMethod(this, [this, reason] { dropLostPort(reason); }, Qt::QueuedConnection);
}

void TCommCtrl::dropLostPort(const QString &reason) {
    if (!FLosing) return;  // closed or opened again meanwhile
    FLosing = false;
    FPort.close();
    FAssembler.reset();
    dropBytes();
    setState(TState::Closed);
    if (FLogCtrl) {
        FLogCtrl->AddWarn(reason.isEmpty()
                              ? resStr(QStringLiteral("resSerialLost")).arg(FCommName)
                              : resStr(QStringLiteral("resSerialLostWhy")).arg(FCommName, reason));
        FLogCtrl->Whois.clear();
    }
    Q_EMIT portLost();
    Q_EMIT linkLost();
}
