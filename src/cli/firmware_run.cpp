/*
 * Runs one firmware upgrade from the port check to the exit code. TFwUpgrade does the protocol
 * work, while runFirmware starts it, sits in a local event loop and decides when to give up. The
 * loop ends on a final state, on the power-up limit, on a silent transfer or on an interrupt. What
 * comes after tells these apart from the state as it was when the loop ended, the stalled flag and
 * the interrupt flag. Once start() has been called, every way out sets the process-wide link mode
 * to Modbus.
 */
#include "cli/firmware_run.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "cli/cli_exit.h"
#include "cli/cli_texts.h"
#include "cli/interrupt_watch.h"
#include "firmware/fw_upgrade.h"
#include "link/comm_ctrl.h"
#include "link/port_holder.h"

namespace {

// Progress on stderr: a bar redrawn in place on a terminal, a line per tenth otherwise.
class TProgressShow {
public:
    TProgressShow() : m_tty(::isatty(STDERR_FILENO) == 1) {}
    // Ends an open bar on every return, so that the shell prompt does not land on the same line.
    ~TProgressShow() { end(); }
    void show(int percent) {
        if (m_tty) {
            // The bar is 40 characters wide and rounds down: 50 % fills 20, 99 % fills 39, and
            // only 100 % fills all 40.
            const int filled = percent * 40 / 100;
            cliErr() << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(40 - filled, QLatin1Char('.')) << "] "
                     << percent << '%';
            cliErr().flush();
            m_open = true;
        } else if (percent / 10 != m_lastTenth) {
            m_lastTenth = percent / 10;
            cliSay(QStringLiteral("progress %1%").arg(percent));
        }
    }
    // Moves off the bar's line if one is open; a second call does nothing. Other text calls this
    // first so that it is not appended to the bar.
    void end() {
        if (!m_open) return;
        cliErr() << '\n';
        cliErr().flush();
        m_open = false;
    }

private:
    bool m_tty;
    bool m_open = false;
    int m_lastTenth = -1;
};

}  // namespace

int runFirmware(const TFirmwareRun &run, QString *reason) {
    // A port held by this same process is no conflict, hence the comparison of process ids.
    if (const auto holder = serialPortHolder(run.port); holder && holder->pid != QCoreApplication::applicationPid()) {
        *reason = resStr(QStringLiteral("resCliPortBusy")).arg(run.port, holder->program, QString::number(holder->pid));
        cliSay(*reason);
        return ExitUnavailable;
    }
    TFwUpgrade up;
    TProgressShow progress;
    int printed = 0;
    QString lastWarning;
    // Says new log entries, warnings and receive errors in any case and the rest only when
    // verbose. The last warning is remembered because it becomes the reason if the run fails.
    const auto drain = [&] {
        TLogModel &log = up.logModel();
        for (; printed < log.lineCount(); ++printed) {
            if (log.continuesEntry(printed)) continue;
            const int kind = log.lineStyle(printed).kind;
            const bool warning = kind == ltWarn || kind == ltRxErr;
            if (warning) lastWarning = log.entryText(printed);
            if (!warning && !run.verbose) continue;
            progress.end();
            cliSay(log.entryText(printed));
        }
    };
    QObject::connect(&up, &TFwUpgrade::progressChanged, &up, [&](int percent) { progress.show(percent); });
    QObject::connect(&up, &TFwUpgrade::statusChanged, &up, [&](const QString &text) {
        if (run.verbose) cliSay(text);
    });
    up.setStallMs(run.stallMs);
    // A lost acknowledgement costs this long before the block goes again;
    // a block takes the bootloader milliseconds.
    up.setResendMs(run.resendMs);

    const bool started = up.start(run.port, run.image);
    // Comes before the test of started, since the entry that explains a failed start may only now
    // be read into lastWarning.
    drain();
    if (!started) {
        *reason = lastWarning.isEmpty() ? up.statusText() : lastWarning;
        // An image that cannot be read is the firmware's fault; a port that cannot be opened is the line's.
        const bool portFault = up.state() == TFwUpgrade::TState::Failed;
        processState().setLinkMode(TProcessState::LinkModbus);
        return portFault ? ExitUnavailable : ExitFirmware;
    }
    cliSay(resStr(QStringLiteral("resCliPowerUp")));
    // The first prompt at once: a bootloader opens its window for a few seconds only.
    up.TimerPromptTimer();

    QEventLoop loop;
    QTimer look;
    QTimer powerUp;
    powerUp.setSingleShot(true);
    qint64 quietSince = -1;
    bool stalled = false;
    QObject::connect(&up, &TFwUpgrade::stateChanged, &loop, [&](TFwUpgrade::TState s) {
        // The power-up limit covers the prompting only; left running, it would cut off a transfer
        // in progress.
        if (s != TFwUpgrade::TState::Prompting) powerUp.stop();
        if (s == TFwUpgrade::TState::Done || s == TFwUpgrade::TState::Failed || s == TFwUpgrade::TState::Idle) loop.quit();
    });
    // Any received block restarts the silence clock; the next look sets it to the current time.
    QObject::connect(&up.comm(), &TCommCtrl::blockReceived, &loop, [&] { quietSince = -1; });
    QObject::connect(&powerUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        drain();
        if (interrupted()) loop.quit();
        // The window waits for the operator on a silent transfer; a script has none.
        if (up.state() == TFwUpgrade::TState::Transferring) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (quietSince < 0) quietSince = now;
            else if (now - quietSince > run.stallMs) {
                stalled = true;
                loop.quit();
            }
        }
    });
    powerUp.start(run.powerUpMs);
    look.start(20);
    // The first prompt was sent before stateChanged was connected. If the run is already over, no
    // further change would end the loop, so it is not entered.
    if (up.isBusy()) loop.exec();
    drain();
    progress.end();
    // Read before stop() or abandon(), which may change the state; the decisions below need the
    // state in which the loop ended.
    const TFwUpgrade::TState end = up.state();
    const bool prompting = end == TFwUpgrade::TState::Prompting;
    if (interrupted() && up.isBusy()) {
        // Ctrl+C: the bootloader is told to stop, not left waiting for a block.
        up.abandon();
        drain();
        processState().setLinkMode(TProcessState::LinkModbus);
        *reason = resStr(QStringLiteral("resCliUpgradeCancelled"));
        cliSay(*reason);
        return ExitFirmware;
    }
    up.stop();
    processState().setLinkMode(TProcessState::LinkModbus);
    if (end == TFwUpgrade::TState::Done) {
        cliSay(resStr(QStringLiteral("resCliUpgradeDone")));
        return ExitDone;
    }
    // Still prompting without an interrupt means the power-up time ran out with no transfer begun.
    if (prompting && !interrupted()) {
        *reason = resStr(QStringLiteral("resCliNoFrameAnswer"));
        cliSay(resStr(QStringLiteral("resCliUpgradeFailed")).arg(*reason));
        return ExitNoAnswer;
    }
    *reason = stalled ? resStr(QStringLiteral("resFwNoAnswer")).arg((run.stallMs + 999) / 1000)
                      : (lastWarning.isEmpty() ? up.statusText() : lastWarning);
    cliSay(resStr(QStringLiteral("resCliUpgradeFailed")).arg(*reason));
    return ExitFirmware;
}
