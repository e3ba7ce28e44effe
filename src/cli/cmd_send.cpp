/*
 * Sends one raw frame typed as hex and shows what came back. The words are joined and turned into
 * bytes before any port is opened, so a malformed frame costs nothing on the line. After that two
 * collectors run side by side: the log listener gathers answers as the console logs them, and the
 * blockReceived connection gathers raw bytes. The logged answers are preferred for the output, and
 * the raw blocks are used only when no answer was logged.
 */
#include <QCommandLineParser>

#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "cli/cli_command.h"
#include "cli/cli_exit.h"
#include "cli/cli_session.h"
#include "cli/cli_texts.h"
#include "control/console_sender.h"
#include "control/manual_console.h"

int runSend(const QStringList &args) {
    QCommandLineParser p;
    // No --address option, because the address is one of the bytes in the frame itself.
    addLineOptions(p, false);
    p.addPositionalArgument(QStringLiteral("HEX"), QStringLiteral("The frame's bytes in hex (blanks allowed: \"01 03 00 B4 00 01\")."));
    p.addOption(QCommandLineOption(QStringLiteral("crc"), QStringLiteral("Append the CRC, as \"校验并发送\" does.")));
    p.addOption(QCommandLineOption(QStringLiteral("wait"), QStringLiteral("Milliseconds the answer is waited for (default 1000)."), QStringLiteral("MS"), QStringLiteral("1000")));
    int exit = ExitDone;
    if (!parseCommand(p, QStringLiteral("send"),
                      QStringLiteral("Sends one raw frame as the manual console does and prints what came back,\n"
                                     "as the console logs it, on stdout."),
                      args, &exit, AnyWords))
        return exit;
    TLineOptions o;
    QString error;
    long long wait = 0;
    if (!readLineOptions(p, o, &error, false) || !readNumber(p, QStringLiteral("wait"), 10, 600000, &wait, &error))
        return usageError(QStringLiteral("send"), error);
    // Joining with blanks makes a quoted "01 03 00" and three separate words the same text.
    const QString text = p.positionalArguments().join(QLatin1Char(' '));
    if (text.trimmed().isEmpty()) return usageError(QStringLiteral("send"), QStringLiteral("no frame given"));
    const TConsoleFrame frame = buildConsoleFrame(text, p.isSet(QStringLiteral("crc")));
    if (frame.outcome != TConsoleFrame::Frame) {
        cliSay(TManualConsole::refusedText());
        return ExitRefused;
    }

    TCliSession session(o);
    session.buildMap(o.kind, o.analog);
    QStringList answers;
    QString sent;
    // Registered before open(), so nothing logged from then on is missed. Receive errors count as
    // answers too: exit code done means that something came back, not that it was a good frame.
    session.setLogListener([&](int kind, const QString &entry) {
        if (kind == ltRxOk || kind == ltRxErr || kind == ltRxOther) answers << entry;
        else if (kind == ltTx) sent = entry;
    });
    // What came back at all: an answer the request's pairing does not take
    // is still shown, as a raw console shows it.
    QList<QByteArray> blocks;
    QObject::connect(&session.comm(), &TCommCtrl::blockReceived, &session, [&blocks](const QByteArray &b) { blocks << b; });
    if (const int rc = session.open(); rc != ExitDone) return rc;
    TManualConsole console;
    TConsoleSender sender(session.road(), console);
    if (!sender.SendConsoleFrame(frame.hexText, frame.bytes)) {
        // Lets the session hand out the entries logged so far before the command gives up.
        session.drainLogs();
        return ExitUnavailable;
    }
    // Draining runs the listener, which fills sent; without it the sent frame might not be there
    // yet to be said below.
    session.drainLogs();
    if (!sent.isEmpty()) cliSay(sent);
    // The first block back, and whatever follows it closely.
    if (session.waitFor([&] { return !answers.isEmpty() || !blocks.isEmpty(); }, int(wait))) session.waitFor([] { return false; }, 50);
    // Bytes came, but none was logged as an answer. They are printed as spaced upper-case hex with
    // a note, and the exit code still says no answer.
    if (answers.isEmpty() && !blocks.isEmpty()) {
        for (const QByteArray &b : blocks)
            cliOut() << QString::fromLatin1(b.toHex(' ').toUpper()) << ' ' << resStr(QStringLiteral("resCliAnswerNotFitting")) << '\n';
        cliOut().flush();
        return ExitNoAnswer;
    }
    if (answers.isEmpty()) {
        cliSay(resStr(QStringLiteral("resCliNoFrameAnswer")));
        return ExitNoAnswer;
    }
    for (const QString &a : answers) cliOut() << a << '\n';
    cliOut().flush();
    return ExitDone;
}
