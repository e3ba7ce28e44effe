#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "base/log_model.h"
#include "base/rich_edit_ctrl.h"
#include "cli/line_options.h"
#include "control/io_panel_state.h"
#include "control/profile_writer.h"
#include "link/comm_ctrl.h"
#include "link/tcp_link.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"

class TDataBind;
class TDeviceRoad;
class TIoPanelWiring;
class TProfileSession;

// One controller on one line, as the window holds it: the serial and network
// links, the register map and grid of the product kind, the device road, the
// IO page's state. Commands open it, drive the road and wait on the event
// loop until the road has done its work; what the links and the road log
// goes to stderr (warnings always, every frame with --verbose).
class TCliSession : public QObject {
    Q_OBJECT
public:
    explicit TCliSession(const TLineOptions &options, QObject *parent = nullptr);
    ~TCliSession() override;

    const TLineOptions &options() const { return m_options; }
    TDeviceRoad &road() const { return *m_road; }
    TParamGridModel &grid() { return m_grid; }
    TRegisterMap &map() { return m_map; }
    TIoPanelState &io() { return m_io; }
    TIoPanelWiring &ioWiring() const { return *m_ioWiring; }
    TProfileSession &profiles() const { return *m_profiles; }
    TCommCtrl &comm() { return m_comm; }

    // The product kind's register map, grid rows and IO layout, captions in
    // the language chosen.
    void buildMap(int kind, const TAnalogOptions &analog);

    // Opens the port (after looking at who holds it) or connects to the host.
    // An exit code: done, or unavailable with the reason said.
    int open();
    void close();
    // The controller the requests go to from now on.
    void setAddress(int address);

    // Which points a full read is judged by.
    enum class TJudged {
        Everything,  // every row and the device data
        Rows,        // the grid's rows: what a profile holds
    };
    // A full read as "读取参数" does: every row, then the device data, judged
    // by what the read said of each point: done when every one was answered;
    // no answer when the first request or any point went unanswered; refused
    // when the controller refused one and answered the rest. The points
    // refused (with their exceptions) and unanswered are named on stderr and
    // in lastWarning().
    int fullRead(TJudged judged);
    // Reads the given bindings (grid rows or dictionary entries) as one batch,
    // judged as a full read is.
    int readPoints(const QList<const TDataBind *> &bindings);
    // Reads the given dictionary entries (inputs, outputs, analog blocks,
    // versions, ...); done only when every one was answered: refused when the
    // controller refused one, no answer otherwise, the reason said.
    int readEntries(const QList<quint16> &keys);
    // Whether the controller answers one read of `key` (or of a binding,
    // a row's cells showing its answer) within the time-out.
    bool answers(quint16 key, int timeoutMs);
    bool answers(const TDataBind &binding, int timeoutMs);
    // Whether a controller answers at the session's address: first with a
    // short time-out, and with the full one when the line showed a sign of
    // life soon after (a late or broken answer), or when `sure` asks for it
    // (a controller slower than the short looks is found by those).
    bool present(bool sure);
    // Reads one grid row and gives its text (cells joined by " / "); nothing
    // when it went unanswered.
    std::optional<QString> readRowText(const QString &rowName);

    // After rows holding a new address were echoed: finds where the
    // controller answers now. At the new address at once: the session moves
    // there. Still at the old one: it takes the new address after a restart,
    // which is said, and the session stays. False when it answers at neither.
    bool followAddress(int newAddress);

    // One request of the session's controller outside the named rows (the
    // frame without its CRC) and its answer, paired by address and function.
    // Done, refused (an error answer, its code in the answer), no answer, or
    // unavailable when the link cannot send.
    int exchange(const QByteArray &request, TrModbusRtuRcv *answer);

    // The serial port vanished (a USB adapter or a jig unplugged): the link
    // has closed itself, and every wait ends early.
    bool portLost() const { return m_portLost; }
    // Waits until the port's path is there again and opens it, trying every
    // tenth of a second; false on Ctrl+C.
    bool reopenWhenBack();

    // Writes rows as a profile writes them (guarded rows last) and follows
    // each to its end. The summary's messages name every row not written.
    TProfileWriteSummary writeRows(const QList<TProfileWriter::TItem> &items);

    // Reads the rows back and compares each with what was written, by the
    // registers both encode to (the controller may show a value in another
    // form); one message per row that differs or got no answer.
    QStringList verifyRows(const QList<TProfileWriter::TItem> &items);

    // Runs the event loop until `done` holds, `ms` pass or Ctrl+C; true when it held.
    bool waitFor(const std::function<bool()> &done, int ms);
    // Answers the links passed up since the session opened.
    int answerCount() const { return m_answers; }
    // Requests the controller answered with an error, since the session opened.
    int refusedCount() const { return m_refused; }

    // What a refused open said, and the warnings logged since, for reports.
    QString lastWarning() const { return m_lastWarning; }
    // Every log entry as it is drained, whatever is printed of it.
    void setLogListener(std::function<void(int kind, const QString &text)> listener) { m_listener = std::move(listener); }
    // Prints the log lines not printed yet.
    void drainLogs();

private:
    // Waits for the first answer of what was queued, then for the queue to
    // empty; false (the reason said) when nothing answered or Ctrl+C came.
    bool awaitBatch();
    // The verdict on `bindings`, said and kept as the last warning.
    int judge(const QList<const TDataBind *> &bindings);
    int openSerial();
    // Says who holds the port and true when another program has it open.
    bool refuseHeldPort();
    // The same while waiting for the port: a holder is said once, not every try.
    bool refuseHeldPortQuietly(QString *said);
    int openNetwork();
    void drain(TLogModel &log, int &printed);

    TLineOptions m_options;
    TLogModel m_serialLog;
    TLogModel m_mainLog;
    TRichEditCtrl m_mainConsole{&m_mainLog, QString()};
    TCommCtrl m_comm;
    TTcpLink m_tcp;
    TParamGridModel m_grid;
    TRegisterMap m_map;
    TIoPanelState m_io;
    std::unique_ptr<TDeviceRoad> m_road;
    std::unique_ptr<TIoPanelWiring> m_ioWiring;
    std::unique_ptr<TProfileSession> m_profiles;
    bool m_portLost = false;
    int m_blocks = 0;  // blocks received, answers or not
    int m_serialPrinted = 0;
    int m_mainPrinted = 0;
    int m_answers = 0;
    // Requests the road settled: answered, and refused by the controller.
    int m_answered = 0;
    int m_refused = 0;
    QString m_lastWarning;
    std::function<void(int, const QString &)> m_listener;
};
