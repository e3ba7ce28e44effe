#include "cli/cli_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <optional>

#include "app/main_captions.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "cli/cli_exit.h"
#include "cli/cli_texts.h"
#include "cli/interrupt_watch.h"
#include "cli/link_texts.h"
#include "cli/read_verdict.h"
#include "control/io_panel_wiring.h"
#include "control/profile_diff.h"
#include "control/profile_session.h"
#include "link/port_holder.h"
#include "registers/device_road.h"

TCliSession::TCliSession(const TLineOptions &options, QObject *parent) : QObject(parent), m_options(options) {
    TProcessState &ps = processState();
    ps.reset();
    ps.setSerialMode(!options.network());
    m_comm.CreatLogCtrl(&m_serialLog);
    m_tcp.setLogCtrl(&m_mainConsole);
    m_road = std::make_unique<TDeviceRoad>(m_comm, m_tcp, m_map, m_grid);
    m_road->setMainLogCtrl(&m_mainConsole);
    m_road->setBaudText(QString::number(options.baud));
    m_ioWiring = std::make_unique<TIoPanelWiring>(*m_road, m_io);
    m_profiles = std::make_unique<TProfileSession>(*m_road, m_grid, m_io);
    // The network link looks its device up by the text of the found-devices
    // box: here the host given, always the address given.
    m_tcp.setLookupText([this] { return m_options.host; });
    m_tcp.setDeviceLookup([this](const QString &) { return std::optional<int>(processState().currentDevId()); });

    const auto countAnswer = [this](const TrModbusRtuRcv &) { ++m_answers; };
    connect(&m_comm, &TModbusLink::OnRcvModbus, this, countAnswer);
    connect(&m_tcp, &TModbusLink::OnRcvModbus, this, countAnswer);
    connect(&m_comm, &TCommCtrl::blockReceived, this, [this] { ++m_blocks; });
    // Every wait ends at the next look; whoever waited empties the queue
    // (not here: the road may be in the middle of its send step).
    connect(&m_comm, &TCommCtrl::portLost, this, [this] { m_portLost = true; });
    connect(m_road.get(), &TDeviceRoad::requestSettled, this, [this](bool answered) { ++(answered ? m_answered : m_refused); });
    setAddress(options.address);
}

TCliSession::~TCliSession() {
    m_road->shutDown();
    close();
    drainLogs();
}

void TCliSession::buildMap(int kind, const TAnalogOptions &analog) {
    TProcessState &ps = processState();
    ps.setProductKind(kind);
    ps.IsEletric1 = analog.IsEletric1;
    ps.IsEletric2 = analog.IsEletric2;
    ps.IsVoltage1 = analog.IsVoltage1;
    ps.IsVoltage2 = analog.IsVoltage2;
    if (kind >= TProcessState::KindTR8LW && kind <= TProcessState::KindTR4LC)
        m_io.applyLayout(kind, analog.IsEletric1, analog.IsEletric2, analog.IsVoltage1, analog.IsVoltage2);
    m_map.build(kind, analog, m_grid);
    // The captions the window's language switch gives the rows and meters.
    static const QStringList meters{QStringLiteral("Ab120Meter1"), QStringLiteral("Ab120Meter4"),
                                    QStringLiteral("Ab120Meter5"), QStringLiteral("Ab120Meter8"),
                                    QStringLiteral("AbThermometer4"), QStringLiteral("AbThermometer3")};
    for (const TCaptionEntry &e : mainCaptionEntries(kind)) {
        if (e.kind == TCaptionEntry::GridRow) {
            if (TParamGridRow *row = m_grid.row(e.control))
                for (int i = 0; i < e.resNames.size(); ++i) row->setCaption(i, resStr(e.resNames[i]));
        } else if (e.kind == TCaptionEntry::Indicator && meters.contains(e.control)) {
            m_io.setIndicatorCaption(TIoPanelState::TIndicatorId(meters.indexOf(e.control)), resStr(e.resNames.value(0)));
        }
    }
}

void TCliSession::setAddress(int address) {
    m_options.address = address;
    processState().setCurrentDevId(address);
}

int TCliSession::open() { return m_options.network() ? openNetwork() : openSerial(); }

int TCliSession::openSerial() {
    const QString &port = m_options.port;
    if (refuseHeldPort()) return ExitUnavailable;
    m_portLost = false;
    const bool ok = m_comm.Open(port, m_options.baud, m_options.parity, m_options.byteSize, m_options.stopBits);
    drainLogs();
    if (ok) {
        // Two programs that looked at the same moment both found the port
        // free; the one that sees the other after opening lets it go.
        if (!refuseHeldPort()) return ExitDone;
        m_comm.Close();
        drainLogs();
        return ExitUnavailable;
    }
    if (m_lastWarning.isEmpty()) m_lastWarning = resStr(QStringLiteral("resCliPortUnavailable")).arg(port);
    cliSay(resStr(QStringLiteral("resCliPortUnavailable")).arg(port));
    return ExitUnavailable;
}

bool TCliSession::refuseHeldPort() {
    const auto holder = serialPortHolder(m_options.port);
    if (!holder) return false;
    m_lastWarning = resStr(QStringLiteral("resCliPortBusy")).arg(m_options.port, holder->program, QString::number(holder->pid));
    cliSay(m_lastWarning);
    return true;
}

int TCliSession::openNetwork() {
    TProcessState &ps = processState();
    ps.setCurrentDevIp(m_options.host);
    ps.setTcpServerPort(m_options.tcpPort);
    m_tcp.setFraming(m_options.framing);
    if (!m_tcp.Open(m_options.host, m_options.tcpPort)) {
        drainLogs();
        return ExitUnavailable;
    }
    const bool connected = waitFor([this] { return m_tcp.state() != TTcpLink::TState::Connecting; },
                                   qMax(m_options.timeoutMs, 1000));
    drainLogs();
    if (connected && m_tcp.isConnected()) return ExitDone;
    m_tcp.Close();
    m_lastWarning = resStr(QStringLiteral("resCliHostUnavailable")).arg(m_options.where());
    cliSay(m_lastWarning);
    return ExitUnavailable;
}

void TCliSession::close() {
    if (m_comm.OpenStatus()) m_comm.Close();
    if (m_tcp.state() != TTcpLink::TState::Closed) m_tcp.Close();
}

bool TCliSession::waitFor(const std::function<bool()> &done, int ms) {
    if (done()) return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The road and the links change what `done` looks at from their own
    // events; a short tick looks again after each of them.
    QTimer look;
    look.setInterval(2);
    bool held = false;
    connect(&look, &QTimer::timeout, &loop, [&] {
        drainLogs();
        if (done()) {
            held = true;
            loop.quit();
        } else if (interrupted() || m_portLost) {
            loop.quit();
        }
    });
    deadline.start(ms);
    look.start();
    loop.exec();
    drainLogs();
    return held || done();
}

bool TCliSession::awaitBatch() {
    const int before = m_answers;
    // A refusal is an answer too: it shows the controller is there.
    if (!waitFor([&] { return m_answers > before || m_road->queue().isEmpty(); }, m_options.timeoutMs) || m_answers == before) {
        m_road->clearQueue();
        m_lastWarning = resStr(QStringLiteral("resCliNoAnswer")).arg(m_options.address).arg(m_options.where());
        cliSay(m_lastWarning);
        return false;
    }
    // The road times out what stays unanswered and gives up after a run of
    // time-outs; its own pace decides how long that takes.
    waitFor([&] { return m_road->queue().isEmpty(); }, 24 * 3600 * 1000);
    if (m_road->queue().isEmpty()) return true;
    // Ctrl+C cut the read short: that is no fault of the controller's.
    m_road->clearQueue();
    m_lastWarning = QStringLiteral("interrupted");
    return false;
}

int TCliSession::judge(const QList<const TDataBind *> &bindings) {
    const TReadVerdict verdict = readVerdict(m_road->points(), bindings);
    const QStringList said = verdict.sentences();
    for (const QString &s : said) cliSay(s);
    if (!said.isEmpty()) m_lastWarning = said.join(QLatin1Char(' '));
    return verdict.exitCode();
}

int TCliSession::fullRead(TJudged judged) {
    m_road->QueryData(m_options.address);
    if (!awaitBatch()) return ExitNoAnswer;
    QList<const TDataBind *> asked;
    for (const TParamGridRow *row : m_grid.existingRows()) asked << row->binding();
    if (judged == TJudged::Everything)
        for (const auto &[key, entry] : m_map.FDataDictionary) asked << entry.get();
    return judge(asked);
}

int TCliSession::readPoints(const QList<const TDataBind *> &bindings) {
    m_road->clearQueue();
    for (const TDataBind *b : bindings) {
        if (!b) continue;
        // A row shows only what this read brings.
        if (b->Row)
            for (int e = 0; e < b->Row->editorCount(); ++e) b->Row->clearCell(e);
        m_road->enqueueRead(*b, b->Row != nullptr);
    }
    if (m_road->queue().isEmpty()) return ExitDone;
    if (!awaitBatch()) return ExitNoAnswer;
    return judge(bindings);
}

int TCliSession::readEntries(const QList<quint16> &keys) {
    const int before = m_answers;
    QList<const TDataBind *> asked;
    for (quint16 key : keys)
        if (const TDataBind *entry = m_map.dataBind(key)) {
            m_road->enqueueRead(*entry, false);
            asked << entry;
        }
    if (asked.isEmpty()) return ExitDone;
    const bool first = waitFor([&] { return m_answers > before || m_road->queue().isEmpty(); }, m_options.timeoutMs);
    if (!first || m_answers == before) {
        m_road->clearQueue();
        m_lastWarning = resStr(QStringLiteral("resCliNoAnswer")).arg(m_options.address).arg(m_options.where());
        cliSay(m_lastWarning);
        return ExitNoAnswer;
    }
    waitFor([&] { return m_road->queue().isEmpty(); }, 24 * 3600 * 1000);
    m_road->clearQueue();
    // Ctrl+C cut the read short: that is no fault of the controller's.
    if (interrupted()) return ExitNoAnswer;
    // Frames are no measure: a refusal is a frame too. The points say what
    // this read brought, each refused or silent block named as `read` names it.
    return judge(asked);
}

bool TCliSession::answers(quint16 key, int timeoutMs) {
    const TDataBind *entry = m_map.dataBind(key);
    return entry && answers(*entry, timeoutMs);
}

bool TCliSession::answers(const TDataBind &binding, int timeoutMs) {
    m_road->clearQueue();
    // A row shows only what this read brings.
    if (binding.Row)
        for (int e = 0; e < binding.Row->editorCount(); ++e) binding.Row->clearCell(e);
    const int before = m_answers;
    m_road->enqueueRead(binding, binding.Row != nullptr);
    const bool ok = waitFor([&] { return m_answers > before; }, timeoutMs);
    m_road->clearQueue();
    return ok;
}

bool TCliSession::present(bool sure) {
    // A probe that waits long for a controller not yet plugged in delays the
    // one plugged in meanwhile; a slow controller still shows in its bytes.
    constexpr int kShortProbeMs = 150;
    const int blocks = m_blocks;
    if (!sure && m_options.timeoutMs > kShortProbeMs) {
        if (answers(TRegisterMap::KeySoftwareVersion, kShortProbeMs)) return true;
        // A late answer still shows a controller is there.
        waitFor([&] { return m_blocks != blocks || m_portLost; }, kShortProbeMs);
        if (m_blocks == blocks || m_portLost) return false;
    }
    return answers(TRegisterMap::KeySoftwareVersion, m_options.timeoutMs);
}

std::optional<QString> TCliSession::readRowText(const QString &rowName) {
    TParamGridRow *row = m_grid.row(rowName);
    if (!row || !row->exists() || !row->binding()) return std::nullopt;
    m_road->clearQueue();
    for (int e = 0; e < row->editorCount(); ++e) row->clearCell(e);
    const int answered = m_answered;
    m_road->enqueueRead(*row->binding(), true);
    waitFor([&] { return m_answered > answered || m_road->queue().isEmpty(); }, m_options.timeoutMs);
    m_road->clearQueue();
    for (int e = 0; e < row->editorCount(); ++e)
        if (!row->cellValue(e)) return std::nullopt;
    return row->cellTexts().join(QStringLiteral(" / "));
}

int TCliSession::exchange(const QByteArray &request, TrModbusRtuRcv *answer) {
    TModbusLink &link = m_road->link();
    if (link.makeReady(TModbusLink::TPurpose::Console) != TModbusLink::TReadiness::Ready) {
        drainLogs();
        return ExitUnavailable;
    }
    const auto address = quint8(request.at(0));
    const auto function = quint8(request.at(1));
    bool got = false;
    const QMetaObject::Connection c = connect(&link, &TModbusLink::OnRcvModbus, this, [&](const TrModbusRtuRcv &r) {
        if (got || r.DevId != address || (r.FunCode & 0x7F) != function) return;
        *answer = r;
        got = true;
    });
    const bool sent = link.sendRequest(request);
    if (sent) waitFor([&] { return got; }, m_options.timeoutMs);
    disconnect(c);
    drainLogs();
    if (!sent || m_portLost) return ExitUnavailable;
    if (!got) return ExitNoAnswer;
    return (answer->FunCode & 0x80) ? ExitRefused : ExitDone;
}

bool TCliSession::followAddress(int newAddress) {
    const int old = m_options.address;
    if (newAddress == old) return true;
    // Looked for with the address row itself: where it answers tells where
    // the controller is, and what it answers is read after the write, so the
    // verify read that follows takes it as it is.
    const TParamGridRow *row = m_grid.row(QStringLiteral("cxMultiEditorRowmodbusaddr"));
    const auto look = [&] {
        return row && row->exists() && row->binding() ? answers(*row->binding(), m_options.timeoutMs)
                                                      : answers(TRegisterMap::KeySoftwareVersion, m_options.timeoutMs);
    };
    setAddress(newAddress);
    if (look()) return true;
    setAddress(old);
    if (look()) {
        cliSay(resStr(QStringLiteral("resCliAddressAfterRestart")).arg(newAddress).arg(old));
        return true;
    }
    setAddress(newAddress);
    m_lastWarning = resStr(QStringLiteral("resCliNoAnswerAtEither")).arg(newAddress).arg(old).arg(m_options.where());
    cliSay(m_lastWarning);
    return false;
}

bool TCliSession::reopenWhenBack() {
    close();
    cliSay(resStr(QStringLiteral("resCliPortWaitBack")).arg(m_options.port));
    QString lastRefusal;
    while (!interrupted()) {
        if (QFileInfo::exists(m_options.port)) {
            if (refuseHeldPortQuietly(&lastRefusal)) {
                // Said once: another program took the path meanwhile.
            } else if (m_comm.Open(m_options.port, m_options.baud, m_options.parity, m_options.byteSize, m_options.stopBits)) {
                m_portLost = false;
                m_serialPrinted = m_serialLog.lineCount();
                cliSay(resStr(QStringLiteral("resCliPortBack")).arg(m_options.port));
                return true;
            }
        }
        // Open failures repeat every try: they are not news.
        m_serialPrinted = m_serialLog.lineCount();
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return false;
}

bool TCliSession::refuseHeldPortQuietly(QString *said) {
    const auto holder = serialPortHolder(m_options.port);
    if (!holder) return false;
    const QString text = resStr(QStringLiteral("resCliPortBusy")).arg(m_options.port, holder->program, QString::number(holder->pid));
    if (text != *said) cliSay(text);
    *said = text;
    return true;
}

TProfileWriteSummary TCliSession::writeRows(const QList<TProfileWriter::TItem> &items) {
    // What the grid shows of a row sent is no longer what the controller
    // holds: only a read after the write (the writer's own read-back) makes it
    // fresh again.
    for (const TProfileWriter::TItem &item : items)
        if (item.row && item.row->binding()) m_road->points().markStale(TPointStates::pointId(*item.row->binding()));
    TProfileWriteSummary result;
    bool finished = false;
    TProfileWriter &writer = m_profiles->writer();
    const QMetaObject::Connection c = connect(&writer, &TProfileWriter::finished, this,
                                              [&](const TProfileWriteSummary &s) {
                                                  result = s;
                                                  finished = true;
                                              });
    if (!writer.write(items)) {
        disconnect(c);
        result.timedOut = int(items.size());
        result.messages << resStr(QStringLiteral("resCliNotReady"));
        return result;
    }
    waitFor([&] { return finished; }, 24 * 3600 * 1000);
    disconnect(c);
    if (!finished) {
        // Ctrl+C: what is still queued is not sent.
        m_road->clearQueue();
        waitFor([&] { return finished; }, 2000);
    }
    return result;
}

QStringList TCliSession::verifyRows(const QList<TProfileWriter::TItem> &items) {
    QStringList out;
    const int before = m_answers;
    // A row the writer read back after its write is not read a second time;
    // the others (the address and line rows, a read-back that went
    // unanswered or reached the old address) are read now.
    bool asked = false;
    for (const TProfileWriter::TItem &item : items) {
        if (!item.row || !item.row->binding()) continue;
        if (m_road->points().readState(TPointStates::pointId(*item.row->binding())) == TReadState::Fresh) continue;
        for (int e = 0; e < item.row->editorCount(); ++e) item.row->clearCell(e);
        m_road->enqueueRead(*item.row->binding(), true);
        asked = true;
    }
    if (asked) {
        if (!waitFor([&] { return m_answers > before || m_road->queue().isEmpty(); }, m_options.timeoutMs) || m_answers == before)
            m_road->clearQueue();
        else waitFor([&] { return m_road->queue().isEmpty(); }, 24 * 3600 * 1000);
        m_road->clearQueue();
    }
    for (const TProfileWriter::TItem &item : items) {
        if (!item.row || !item.row->binding()) continue;
        const QString caption = profileRowCaption(item.row);
        bool read = true;
        for (int e = 0; e < item.row->editorCount(); ++e) read = read && item.row->cellValue(e).has_value();
        if (!read) {
            out << resStr(QStringLiteral("resCliRowNotWritten")).arg(caption, resStr(QStringLiteral("resCliWriteTimedOut")));
            continue;
        }
        const TEncodeResult want = encodeProfileRow(*item.row->binding(), 1, item.values);
        const TEncodeResult got = encodeProfileRow(*item.row->binding(), 1, item.row->cellTexts());
        if (!want.ok() || !got.ok() || want.Frame != got.Frame)
            out << resStr(QStringLiteral("resCliEchoDiffers"))
                       .arg(caption, item.row->cellTexts().join(QStringLiteral(" / ")), item.values.join(QStringLiteral(" / ")));
    }
    return out;
}

void TCliSession::drainLogs() {
    drain(m_serialLog, m_serialPrinted);
    drain(m_mainLog, m_mainPrinted);
}

void TCliSession::drain(TLogModel &log, int &printed) {
    for (; printed < log.lineCount(); ++printed) {
        if (log.continuesEntry(printed)) continue;
        const int kind = log.lineStyle(printed).kind;
        if (m_listener) m_listener(kind, log.entryText(printed));
        // Hints carry the reasons (why a port did not open, what to do).
        const bool connected = isConnectedNote(log.entryText(printed));
        const bool warning = (kind == ltWarn || kind == ltRxErr || kind == ltHint) && !connected;
        if (!warning && !m_options.verbose) continue;
        const QString text = terminalLinkText(log.entryText(printed));
        if (warning) m_lastWarning = text;
        cliSay(text);
    }
}
