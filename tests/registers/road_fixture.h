#pragma once
#include <QStringList>
#include <memory>

#include "base/log_model.h"
#include "base/process_state.h"
#include "base/rich_edit_ctrl.h"
#include "link/comm_ctrl.h"
#include "link/tcp_link.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "registers/response_decoder.h"
#include "support/fake_link.h"

// A device road as the main window holds it, for one product kind: both
// links, the grid and register map, the serial link's console and the
// window's own console (each on its own log). With Links::Fake the road rides
// on two fake links that keep what is sent and hand answers in.
struct RoadFixture {
    enum class Links { Real, Fake };
    TLogModel serialLog;
    TLogModel mainLog;
    TRichEditCtrl mainConsole{&mainLog, QString()};
    TCommCtrl comm;
    TTcpLink tcp;
    TFakeLink fakeSerial;
    TFakeLink fakeNetwork;
    TParamGridModel grid;
    TRegisterMap map;
    std::unique_ptr<TDeviceRoad> road;
    // What the decoder announced and the grid cells it filled, as text.
    QStringList events;

    explicit RoadFixture(int kind, bool currentInputs = false, Links links = Links::Real) {
        processState().reset();
        processState().setProductKind(kind);
        if (currentInputs) {
            processState().IsEletric1 = processState().IsEletric2 = true;
            processState().IsVoltage1 = processState().IsVoltage2 = false;
        }
        map.build(kind, TAnalogOptions::fromProcessState(), grid);
        comm.CreatLogCtrl(&serialLog);
        mainConsole.MsgFontSize = 12;
        tcp.setLogCtrl(&mainConsole);
        fakeSerial.setLogCtrl(comm.LogCtrl());
        fakeNetwork.setLogCtrl(&mainConsole);
        if (links == Links::Fake) road = std::make_unique<TDeviceRoad>(fakeSerial, fakeNetwork, map, grid);
        else road = std::make_unique<TDeviceRoad>(comm, tcp, map, grid);
        road->setMainLogCtrl(&mainConsole);
        record();
    }

    TResponseDecoder &decoder() { return road->decoder(); }
    const TSendQueue &queue() const { return road->queue(); }

    static QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex().toUpper()); }

    void record() {
        TResponseDecoder &d = road->decoder();
        QObject::connect(&d, &TResponseDecoder::inputsRead, &d,
                         [this](quint8 bits) { events << "inputs " + hex(QByteArray(1, char(bits))); });
        QObject::connect(&d, &TResponseDecoder::outputsRead, &d, [this](quint8 bits, int count) {
            events << QStringLiteral("outputs %1 %2").arg(hex(QByteArray(1, char(bits)))).arg(count);
        });
        QObject::connect(&d, &TResponseDecoder::analogBlockRead, &d, [this](quint16 start, quint16 a, quint16 b) {
            events << QStringLiteral("analog %1 %2 %3").arg(start).arg(a).arg(b);
        });
        QObject::connect(&d, &TResponseDecoder::logicCommandRead, &d, [this](quint16 start, const QByteArray &bytes) {
            events << QStringLiteral("logic %1 %2").arg(start).arg(hex(bytes));
        });
        QObject::connect(&d, &TResponseDecoder::switchEchoed, &d, [this](const QByteArray &frame, quint8 fc) {
            events << QStringLiteral("echo %1 %2").arg(hex(frame)).arg(fc);
        });
        QObject::connect(&d, &TResponseDecoder::deviceNameRead, &d, [this](const QString &t) { events << "name " + t; });
        QObject::connect(&d, &TResponseDecoder::softwareVersionRead, &d, [this](const QString &t) { events << "sw " + t; });
        QObject::connect(&d, &TResponseDecoder::hardwareVersionRead, &d, [this](const QString &t) { events << "hw " + t; });
        QObject::connect(&d, &TResponseDecoder::clockRead, &d, [this](const QString &t) { events << "clock " + t; });
        QObject::connect(&d, &TResponseDecoder::tcpServerPortShown, &d,
                         [this](quint16 port) { events << QStringLiteral("port %1").arg(port); });
        QObject::connect(&grid, &TParamGridModel::cellChanged, &grid,
                         [this](TParamGridRow *row, int editor, const QString &text) {
                             events << QStringLiteral("cell %1 %2 %3").arg(row->objectName()).arg(editor).arg(text);
                         });
    }

    // Events of one kind ("analog", "cell", ...).
    QStringList eventsOf(const QString &kind) const {
        QStringList out;
        for (const QString &e : events)
            if (e.startsWith(kind + ' ')) out << e;
        return out;
    }

    // A request made from `binding` for device 1, queued by the road: sent at
    // once when the queue was empty, else waiting behind the others.
    const TDataBind *queued(const TDataBind &binding, TOpera opera = TOpera::Tread, const QByteArray &frame = {},
                            bool copyRow = true) {
        processState().setCurrentDevId(1);
        if (opera == TOpera::TWrite) road->enqueueWrite(binding, frame, copyRow);
        else road->enqueueRead(binding, copyRow);
        return queue().at(queue().count() - 1);
    }
    // An answer arrives on the link of the present mode.
    void answerIn(const TrModbusRtuRcv &rcv) { Q_EMIT road->link().OnRcvModbus(rcv); }

    static TrModbusRtuRcv answer(quint8 funCode, const QByteArray &value, quint8 devId = 1) {
        TrModbusRtuRcv r;
        r.DevId = devId;
        r.FunCode = funCode;
        r.Len = quint8(value.size());
        r.Value = value;
        return r;
    }

    QStringList serialMessages(int kind) const { return messagesOf(serialLog, kind); }
    QStringList mainMessages(int kind) const { return messagesOf(mainLog, kind); }
    static QStringList messagesOf(const TLogModel &log, int kind) {
        QStringList out;
        for (int i = 0; i < log.lineCount(); ++i)
            if (log.lineStyle(i).kind == kind && !log.continuesEntry(i)) out << log.entryText(i);
        return out;
    }
};
