#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "cli/cli_command.h"
#include "cli/cli_exit.h"
#include "cli/cli_session.h"
#include "cli/cli_texts.h"
#include "cli/firmware_run.h"
#include "cli/interrupt_watch.h"
#include "cli/line_report.h"
#include "cli/profile_apply.h"
#include "control/command_strip.h"
#include "control/profile_diff.h"
#include "control/profile_session.h"
#include "firmware/firmware_image.h"
#include "registers/device_road.h"

namespace {

struct TLineJob {
    QString profile;
    QString firmware;
    QString firmwareVersion;  // the image's version; empty with --force-upgrade and no version known
    bool forceUpgrade = false;
    int firstAddress = 0;
    int factoryAddress = 1;
    QString report;
    TApplyRules rules;
    int pollMs = 300;
    int powerUpMs = 15000;
};

const QString kAddressRow = QStringLiteral("cxMultiEditorRowmodbusaddr");
const QString kIdentityRow = QStringLiteral("cxMultiEditorRowCloudRegister");

// A version named in the image's file name ("io-V1.07.bin" -> "V1.07").
QString versionInName(const QString &path) {
    static const QRegularExpression re(QStringLiteral("[Vv](\\d+(?:\\.\\d+)+)"));
    const QRegularExpressionMatch m = re.match(QFileInfo(path).completeBaseName());
    return m.hasMatch() ? QStringLiteral("V") + m.captured(1) : QString();
}

QString cellOf(TCliSession &s, const QString &rowName) {
    const TParamGridRow *row = s.grid().row(rowName);
    return row && row->exists() ? row->cellText(0) : QString();
}

// The versions and names of the controller the session has read.
void takeIdentity(TCliSession &s, TLineRecord &rec) {
    rec.deviceName = cellOf(s, QStringLiteral("cxMultiEditorRowDevname"));
    rec.identity = cellOf(s, kIdentityRow);
    rec.softwareVersion = versionOfLabel(s.io().softwareVersionText());
    rec.hardwareVersion = versionOfLabel(s.io().hardwareVersionText());
}

// Restarts the controller into its bootloader's window and upgrades it; the
// session's port is handed to the upgrade and taken back after.
bool upgrade(TCliSession &s, const TLineJob &job, TLineRecord &rec) {
    TCommandStrip strip(s.road());
    if (strip.cxButtonRestartClick())
        s.waitFor([&s] { return s.road().queue().isEmpty(); }, qMax(2000, s.options().timeoutMs));
    s.close();
    TFirmwareRun run;
    run.port = s.options().port;
    run.image = job.firmware;
    run.powerUpMs = job.powerUpMs;
    run.verbose = s.options().verbose;
    QString reason;
    const int rc = runFirmware(run, &reason);
    if (s.open() != ExitDone) {
        rec.reason = s.lastWarning();
        return false;
    }
    if (rc != ExitDone) {
        rec.reason = reason;
        return false;
    }
    // The new firmware starts: it answers once it is up.
    s.setAddress(job.factoryAddress);
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + 30000;
    while (!s.answers(TRegisterMap::KeySoftwareVersion, s.options().timeoutMs))
        if (interrupted() || QDateTime::currentMSecsSinceEpoch() > until) {
            rec.reason = resStr(QStringLiteral("resCliNoAnswer")).arg(job.factoryAddress).arg(s.options().port);
            return false;
        }
    return true;
}

// One controller from its factory address to its own; false with the
// reason in `rec`. It is given its address only after everything else held.
bool handleController(TCliSession &s, const TLineJob &job, int address, TLineRecord &rec, bool *addressWritten) {
    s.setAddress(job.factoryAddress);
    if (s.fullRead() != ExitDone) {
        rec.reason = s.lastWarning();
        return false;
    }
    takeIdentity(s, rec);
    if (!job.firmware.isEmpty() && (job.forceUpgrade || rec.softwareVersion != job.firmwareVersion)) {
        if (!upgrade(s, job, rec)) return false;
        if (s.fullRead() != ExitDone) {
            rec.reason = s.lastWarning();
            return false;
        }
        takeIdentity(s, rec);
    }
    if (interrupted()) {
        rec.reason = QStringLiteral("interrupted");
        return false;
    }
    const TProfileDiff diff = s.profiles().load(job.profile);
    if (!diff.refusal.isEmpty()) {
        rec.reason = diff.refusal;
        return false;
    }
    for (const TProfileDiffEntry &e : diff.entries)
        if (e.refused) {
            rec.reason = diff.messages.value(0);
            return false;
        }
    const QList<TProfileWriter::TItem> items = itemsToWrite(diff, job.rules);
    if (!items.isEmpty()) {
        const TProfileWriteSummary sum = s.writeRows(items);
        for (const QString &m : sum.messages) cliSay(m);
        if (sum.written != items.size()) {
            rec.reason = sum.controllerRefused > 0 ? resStr(QStringLiteral("resCliControllerRefused"))
                                                   : resStr(QStringLiteral("resCliWriteTimedOut"));
            return false;
        }
        const QStringList differ = s.verifyRows(items);
        if (!differ.isEmpty()) {
            rec.reason = differ.first();
            return false;
        }
    }
    if (interrupted()) {
        rec.reason = QStringLiteral("interrupted");
        return false;
    }
    TParamGridRow *addressRow = s.grid().row(kAddressRow);
    const QList<TProfileWriter::TItem> give{{addressRow, {QString::number(address)}, true}};
    const TProfileWriteSummary sum = s.writeRows(give);
    *addressWritten = sum.written == 1;
    if (sum.written != 1) {
        rec.reason = sum.controllerRefused > 0 ? resStr(QStringLiteral("resCliControllerRefused"))
                                               : resStr(QStringLiteral("resCliWriteTimedOut"));
        return false;
    }
    s.setAddress(address);
    const QStringList differ = s.verifyRows(give);
    if (!differ.isEmpty()) {
        rec.reason = differ.first();
        return false;
    }
    rec.address = address;
    return true;
}

// Waits, polling, until the controller at the session's address answers
// (`present`) or stops answering; false on Ctrl+C.
bool waitPresence(TCliSession &s, bool present, int pollMs) {
    while (!interrupted()) {
        if (s.answers(TRegisterMap::KeySoftwareVersion, s.options().timeoutMs) == present) return true;
        s.waitFor([] { return false; }, pollMs);
    }
    return false;
}

}  // namespace

int runLine(const QStringList &args) {
    QCommandLineParser p;
    addLineOptions(p, false);
    const auto opt = [&p](const QString &name, const QString &text, const QString &value = {}, const QString &def = {}) {
        p.addOption(QCommandLineOption(name, text, value, def));
    };
    opt(QStringLiteral("profile"), QStringLiteral("The profile every controller gets."), QStringLiteral("FILE"));
    opt(QStringLiteral("firmware"), QStringLiteral("A firmware image controllers of another version get."), QStringLiteral("IMAGE"));
    opt(QStringLiteral("firmware-version"), QStringLiteral("The image's version as controllers report it (V1.07); default: a version in the image's file name."), QStringLiteral("V"));
    opt(QStringLiteral("force-upgrade"), QStringLiteral("Upgrade every controller, whatever its version."));
    opt(QStringLiteral("first-address"), QStringLiteral("The address the first controller gets; the next ones count up."), QStringLiteral("N"));
    opt(QStringLiteral("factory-address"), QStringLiteral("The address new controllers answer at (default 1)."), QStringLiteral("N"), QStringLiteral("1"));
    opt(QStringLiteral("report"), QStringLiteral("CSV report: one row appended per controller."), QStringLiteral("FILE"));
    opt(QStringLiteral("include-identity"), QStringLiteral("Write the profile's identity rows too."));
    opt(QStringLiteral("poll-ms"), QStringLiteral("Pause between looks for a controller plugged or unplugged (default 300)."), QStringLiteral("MS"), QStringLiteral("300"));
    opt(QStringLiteral("power-up-ms"), QStringLiteral("How long the bootloader is prompted after the restart (default 15000)."), QStringLiteral("MS"), QStringLiteral("15000"));
    int exit = ExitDone;
    if (!parseCommand(p, QStringLiteral("line"),
                      QStringLiteral("The production line: waits for a controller at its factory address, upgrades\n"
                                     "it when its version differs from the image's, applies the profile, gives it\n"
                                     "the next address, reads it back and verifies every written row, appends a\n"
                                     "report row, says \"ready for the next controller\" and waits until it is\n"
                                     "unplugged. A controller that fails is never given an address. Ctrl+C ends\n"
                                     "after the current step with a summary."),
                      args, &exit))
        return exit;
    const QString cmd = QStringLiteral("line");
    TLineOptions o;
    QString error;
    if (!readLineOptions(p, o, &error, false)) return usageError(cmd, error);
    if (o.network()) return usageError(cmd, QStringLiteral("the line runs on a serial --port"));
    TLineJob job;
    job.profile = p.value(QStringLiteral("profile"));
    if (job.profile.isEmpty()) return usageError(cmd, QStringLiteral("--profile is needed"));
    long long n = 0;
    if (!p.isSet(QStringLiteral("first-address"))) return usageError(cmd, QStringLiteral("--first-address is needed"));
    if (!readNumber(p, QStringLiteral("first-address"), 1, 253, &n, &error)) return usageError(cmd, error);
    job.firstAddress = int(n);
    if (!readNumber(p, QStringLiteral("factory-address"), 1, 253, &n, &error)) return usageError(cmd, error);
    job.factoryAddress = int(n);
    if (!readNumber(p, QStringLiteral("poll-ms"), 10, 60000, &n, &error)) return usageError(cmd, error);
    job.pollMs = int(n);
    if (!readNumber(p, QStringLiteral("power-up-ms"), 100, 600000, &n, &error)) return usageError(cmd, error);
    job.powerUpMs = int(n);
    job.report = p.value(QStringLiteral("report"));
    job.rules.includeIdentity = p.isSet(QStringLiteral("include-identity"));
    job.firmware = p.value(QStringLiteral("firmware"));
    job.forceUpgrade = p.isSet(QStringLiteral("force-upgrade"));
    if (!job.firmware.isEmpty()) {
        const TFirmwareImage image = readFirmwareImage(job.firmware);
        if (!image.bytes) {
            cliSay(resStr(QStringLiteral("resCliFileUnreadable")).arg(job.firmware, image.error));
            return ExitFirmware;
        }
        job.firmwareVersion = p.isSet(QStringLiteral("firmware-version")) ? p.value(QStringLiteral("firmware-version"))
                                                                        : versionInName(job.firmware);
        if (job.firmwareVersion.isEmpty() && !job.forceUpgrade)
            return usageError(cmd, QStringLiteral("the image's version is not known: give --firmware-version or --force-upgrade"));
    }
    const int fileKind = profileFileKind(job.profile, &error);
    if (fileKind <= 0) {
        cliSay(error);
        return ExitRefused;
    }
    if (o.kind == 0) o.kind = fileKind;
    o.address = job.factoryAddress;

    TCliSession session(o);
    session.buildMap(o.kind, o.analog);
    if (const int rc = session.open(); rc != ExitDone) return rc;

    cliOut() << TLineReport::header() << '\n';
    cliOut().flush();
    int next = job.firstAddress;
    int done = 0;
    int failed = 0;
    int reportFailures = 0;
    QMap<QString, int> reasons;
    while (!interrupted() && next <= 253) {
        cliSay(resStr(QStringLiteral("resCliWaitController")).arg(job.factoryAddress).arg(o.port));
        session.setAddress(job.factoryAddress);
        if (!waitPresence(session, true, job.pollMs)) break;
        cliSay(resStr(QStringLiteral("resCliControllerFound")).arg(job.factoryAddress));
        TLineRecord rec;
        rec.time = QDateTime::currentDateTime().toString(Qt::ISODate);
        rec.port = o.port;
        rec.kind = TProcessState::kindName(o.kind);
        bool addressWritten = false;
        rec.done = handleController(session, job, next, rec, &addressWritten);
        if (rec.done) {
            ++done;
            ++next;
            cliSay(resStr(QStringLiteral("resCliLineDone")).arg(rec.address));
        } else {
            ++failed;
            ++reasons[rec.reason];
            cliSay(resStr(QStringLiteral("resCliLineFailed")).arg(rec.reason));
        }
        cliOut() << TLineReport::row(rec) << '\n';
        cliOut().flush();
        if (!job.report.isEmpty() && !TLineReport::append(job.report, rec, &error)) {
            ++reportFailures;
            cliSay(resStr(QStringLiteral("resCliFileUnwritable")).arg(job.report, error));
        }
        if (interrupted()) break;
        cliSay(resStr(QStringLiteral("resCliReadyNext")));
        cliSay(resStr(QStringLiteral("resCliWaitUnplug")));
        // It is looked for where it answers now.
        session.setAddress(rec.done || addressWritten ? (rec.done ? rec.address : next) : job.factoryAddress);
        if (!waitPresence(session, false, job.pollMs)) break;
    }
    cliSay(resStr(QStringLiteral("resCliLineSummary")).arg(done).arg(failed));
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it) cliSay(QStringLiteral("  %1 x %2").arg(it.value()).arg(it.key()));
    if (reportFailures > 0) return ExitUnavailable;
    return failed > 0 ? ExitRefused : ExitDone;
}
