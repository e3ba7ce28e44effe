#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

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
#include "control/profile_file.h"
#include "firmware/firmware_image.h"
#include "registers/device_road.h"
#include "registers/point_states.h"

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
    int maxUnits = 0;  // 0: no limit
    bool stopOnFail = false;
    QString summary;   // a file the run's summary is appended to, one JSON object a run
    QString operatorName;
    QString station;
};

const QString kAddressRow = QStringLiteral("cxMultiEditorRowmodbusaddr");
const QString kNameRow = QStringLiteral("cxMultiEditorRowDevname");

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
// The controller's MAC or IMEI is in none of its registers (only its
// network search answer carries it), so the serial line leaves it blank.
void takeIdentity(TCliSession &s, TLineRecord &rec) {
    rec.deviceName = cellOf(s, kNameRow);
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

// What a controller's work needs read, and no more: at 9600 baud every
// request counts. The rows the profile covers (the compare), the name and
// the versions (the report, the firmware's check). The software version is
// left out when the look that found the controller has just read it.
QList<const TDataBind *> unitReads(TCliSession &s, const TLineJob &job, bool versionRead) {
    QList<const TDataBind *> reads;
    QSet<quint16> covered;
    if (const TProfileFileBytes file = readProfileFile(job.profile); file.bytes)
        if (const TProfileReadResult read = profileFromJson(*file.bytes); read.profile)
            for (const TProfileRow &row : read.profile->rows) covered.insert(row.address);
    for (const TParamGridRow *row : s.grid().existingRows())
        if (covered.contains(row->binding()->StartAddr) || row->objectName() == kNameRow) reads << row->binding();
    reads << s.map().dataBind(TRegisterMap::KeyHardwareVersion);
    if (!versionRead) reads << s.map().dataBind(TRegisterMap::KeySoftwareVersion);
    return reads;
}

// One controller from its factory address to its own; false with the
// reason in `rec`. It is given its address only after everything else held.
// `versionRead`: the look that found it read its software version.
bool handleController(TCliSession &s, const TLineJob &job, int address, TLineRecord &rec, bool *addressWritten,
                      bool versionRead) {
    s.setAddress(job.factoryAddress);
    versionRead = versionRead && s.road().points().readState(TPointStates::blockId(TRegisterMap::KeySoftwareVersion)) ==
                                     TReadState::Fresh;
    // A refusal fails the controller as a refusal, with the block and the
    // exception named; silence as no answer.
    if (s.readPoints(unitReads(s, job, versionRead)) != ExitDone) {
        rec.reason = s.lastWarning();
        return false;
    }
    takeIdentity(s, rec);
    if (!job.firmware.isEmpty() && (job.forceUpgrade || rec.softwareVersion != job.firmwareVersion)) {
        if (!upgrade(s, job, rec)) return false;
        if (s.readPoints(unitReads(s, job, false)) != ExitDone) {
            rec.reason = s.lastWarning();
            return false;
        }
        takeIdentity(s, rec);
    }
    if (interrupted()) {
        rec.reason = QStringLiteral("interrupted");
        return false;
    }
    // Compared with what this controller's read just brought: every row the
    // file holds was read, or the controller failed above.
    const TProfileDiff diff = loadProfileDiff(job.profile, s.grid(), s.options().kind);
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
    // It answers at the new address at once, or only after a restart.
    if (!s.followAddress(address)) {
        rec.reason = s.lastWarning();
        return false;
    }
    const QStringList differ = s.verifyRows(give);
    if (!differ.isEmpty()) {
        rec.reason = differ.first();
        return false;
    }
    rec.address = address;
    return true;
}

// How the wait for a controller ended.
enum class TWaitEnd { Held, Interrupted, PortGone, Swapped };

// A pause between looks; the port's loss or Ctrl+C end it early.
void pause(TCliSession &s, int ms) { s.waitFor([] { return false; }, ms); }

// Gets the port back after it went away; PortGone when Ctrl+C came first.
TWaitEnd regain(TCliSession &s) { return s.reopenWhenBack() ? TWaitEnd::Held : TWaitEnd::PortGone; }

// Waits, polling, until a controller answers at the session's address.
TWaitEnd waitPlugged(TCliSession &s, int pollMs) {
    int looks = 0;
    while (!interrupted()) {
        if (s.portLost()) {
            if (regain(s) == TWaitEnd::PortGone) return TWaitEnd::PortGone;
            continue;
        }
        // Short looks find a controller soon after it is plugged in; every
        // eighth waits the full time-out, for one that answers slowly.
        if (s.present(++looks % 8 == 0)) return TWaitEnd::Held;
        if (!s.portLost()) pause(s, pollMs);
    }
    return TWaitEnd::Interrupted;
}

// Waits until the controller stops answering at the session's address.
// Where the next one answers at the same address (a failed controller, one
// that keeps its address until a restart), a name other than `name` is a
// new controller swapped in between two looks.
TWaitEnd waitUnplugged(TCliSession &s, int pollMs, const std::optional<QString> &name) {
    while (!interrupted()) {
        // The port went away with the controller on it: whatever comes back is another one.
        if (s.portLost()) return regain(s);
        if (name) {
            const std::optional<QString> now = s.readRowText(kNameRow);
            if (!now) {
                if (!s.portLost() && !s.present(true)) return TWaitEnd::Held;
                continue;
            }
            if (*now != *name) {
                cliSay(resStr(QStringLiteral("resCliLineSwapped")).arg(s.options().address).arg(*now, *name));
                return TWaitEnd::Swapped;
            }
        } else if (!s.present(false)) {
            // Silence on the line, not even a late answer: it is gone.
            if (!s.portLost()) return TWaitEnd::Held;
            continue;
        }
        pause(s, pollMs);
    }
    return TWaitEnd::Interrupted;
}

QString sha256Of(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return QString::fromLatin1(h.result().toHex());
}

// What a run did, for the station's records.
struct TRunTally {
    QString started;
    int done = 0;
    int failed = 0;
    qint64 unitMs = 0;  // all units together
    QMap<QString, int> reasons;
    bool portGone = false;
};

// The summary: said on stderr, and appended to --summary as one JSON object.
bool writeSummary(const TLineJob &job, const TLineOptions &o, const TRunTally &t, QString *error) {
    const int units = t.done + t.failed;
    const qint64 perUnit = units > 0 ? t.unitMs / units : 0;
    const QString sha = sha256Of(job.profile);
    cliSay(resStr(QStringLiteral("resCliLineSummary")).arg(t.done).arg(t.failed));
    for (auto it = t.reasons.cbegin(); it != t.reasons.cend(); ++it) cliSay(QStringLiteral("  %1 x %2").arg(it.value()).arg(it.key()));
    cliSay(QStringLiteral("  %1 ms per controller; profile %2 (SHA-256 %3)%4%5%6")
               .arg(perUnit)
               .arg(job.profile, sha)
               .arg(job.firmware.isEmpty() ? QString() : QStringLiteral("; firmware %1 %2").arg(job.firmware, job.firmwareVersion),
                    job.operatorName.isEmpty() ? QString() : QStringLiteral("; operator %1").arg(job.operatorName),
                    job.station.isEmpty() ? QString() : QStringLiteral("; station %1").arg(job.station)));
    if (job.summary.isEmpty()) return true;
    QJsonObject reasons;
    for (auto it = t.reasons.cbegin(); it != t.reasons.cend(); ++it) reasons.insert(it.key(), it.value());
    const QJsonObject run{
        {QStringLiteral("started"), t.started},
        {QStringLiteral("ended"), QDateTime::currentDateTime().toString(Qt::ISODate)},
        {QStringLiteral("port"), o.port},
        {QStringLiteral("kind"), TProcessState::kindName(o.kind)},
        {QStringLiteral("units"), units},
        {QStringLiteral("passed"), t.done},
        {QStringLiteral("failed"), t.failed},
        {QStringLiteral("failedByReason"), reasons},
        {QStringLiteral("msPerUnit"), double(perUnit)},
        {QStringLiteral("firmware"), job.firmware},
        {QStringLiteral("firmwareVersion"), job.firmwareVersion},
        {QStringLiteral("profile"), QFileInfo(job.profile).absoluteFilePath()},
        {QStringLiteral("profileSha256"), sha},
        {QStringLiteral("operator"), job.operatorName},
        {QStringLiteral("station"), job.station},
        {QStringLiteral("portLost"), t.portGone},
    };
    QFile f(job.summary);
    const QByteArray line = QJsonDocument(run).toJson(QJsonDocument::Compact) + '\n';
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(line) != line.size() || !f.flush()) {
        *error = f.errorString();
        return false;
    }
    return true;
}

}  // namespace

int runLine(const QStringList &args) {
    QCommandLineParser p;
    addLineOptions(p, false, false);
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
    opt(QStringLiteral("max-units"), QStringLiteral("End the run after this many controllers (default: no limit)."), QStringLiteral("N"), QStringLiteral("0"));
    opt(QStringLiteral("stop-on-fail"), QStringLiteral("End the run at the first controller that fails."));
    opt(QStringLiteral("summary"), QStringLiteral("Append the run's summary to FILE, one JSON object a run."), QStringLiteral("FILE"));
    opt(QStringLiteral("operator"), QStringLiteral("The operator's name, for the summary."), QStringLiteral("NAME"));
    opt(QStringLiteral("station"), QStringLiteral("The station's name, for the summary."), QStringLiteral("NAME"));
    int exit = ExitDone;
    if (!parseCommand(p, QStringLiteral("line"),
                      QStringLiteral("The production line: waits for a controller at its factory address, upgrades\n"
                                     "it when its version differs from the image's, applies the profile, gives it\n"
                                     "the next address, reads it back and verifies every written row, appends a\n"
                                     "report row, says \"ready for the next controller\" and waits until it is\n"
                                     "unplugged. A controller that fails is never given an address. A port that\n"
                                     "goes away (an adapter or jig unplugged) is opened again when it is back.\n"
                                     "Ctrl+C ends the run once the controller in hand is finished, with a summary;\n"
                                     "a second Ctrl+C ends at once."),
                      args, &exit))
        return exit;
    const QString cmd = QStringLiteral("line");
    TLineOptions o;
    QString error;
    if (!readLineOptions(p, o, &error, false, false)) return usageError(cmd, error);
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
    if (!readNumber(p, QStringLiteral("max-units"), 0, 253, &n, &error)) return usageError(cmd, error);
    job.maxUnits = int(n);
    job.stopOnFail = p.isSet(QStringLiteral("stop-on-fail"));
    job.summary = p.value(QStringLiteral("summary"));
    job.operatorName = p.value(QStringLiteral("operator"));
    job.station = p.value(QStringLiteral("station"));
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
    int reportFailures = 0;
    TRunTally tally;
    tally.started = QDateTime::currentDateTime().toString(Qt::ISODate);
    bool swappedIn = false;  // a controller already answers: no wait for it
    while (!interrupted() && next <= 253) {
        session.setAddress(job.factoryAddress);
        if (!swappedIn) {
            cliSay(resStr(QStringLiteral("resCliWaitController")).arg(job.factoryAddress).arg(o.port));
            const TWaitEnd end = waitPlugged(session, job.pollMs);
            if (end == TWaitEnd::PortGone) tally.portGone = true;
            if (end != TWaitEnd::Held) break;
        }
        const bool swappedInNow = swappedIn;
        swappedIn = false;
        cliSay(resStr(QStringLiteral("resCliControllerFound")).arg(job.factoryAddress));
        QElapsedTimer unitTime;
        unitTime.start();
        TLineRecord rec;
        rec.time = QDateTime::currentDateTime().toString(Qt::ISODate);
        rec.port = o.port;
        rec.kind = TProcessState::kindName(o.kind);
        bool addressWritten = false;
        // Ctrl+C now ends the run after this controller: one left half
        // written would be worse than a late stop.
        deferInterrupts(true);
        rec.done = handleController(session, job, next, rec, &addressWritten, !swappedInNow);
        deferInterrupts(false);
        if (session.portLost()) {
            rec.done = false;
            rec.reason = resStr(QStringLiteral("resCliLinePortLostUnit"));
        }
        tally.unitMs += unitTime.elapsed();
        if (rec.done) {
            ++tally.done;
            ++next;
            cliSay(resStr(QStringLiteral("resCliLineDone")).arg(rec.address));
        } else {
            ++tally.failed;
            ++tally.reasons[rec.reason];
            cliSay(resStr(QStringLiteral("resCliLineFailed")).arg(rec.reason));
        }
        cliOut() << TLineReport::row(rec) << '\n';
        cliOut().flush();
        if (!job.report.isEmpty() && !TLineReport::append(job.report, rec, &error)) {
            ++reportFailures;
            cliSay(resStr(QStringLiteral("resCliFileUnwritable")).arg(job.report, error));
        }
        if (interrupted()) break;
        if (!rec.done && job.stopOnFail) {
            cliSay(resStr(QStringLiteral("resCliLineStopOnFail")));
            break;
        }
        if (job.maxUnits > 0 && tally.done + tally.failed >= job.maxUnits) {
            cliSay(resStr(QStringLiteral("resCliLineMaxUnits")).arg(job.maxUnits));
            break;
        }
        // It is looked for where it answers now; at the factory address the
        // next controller answers too, and only its name tells it apart. The
        // name is taken before the operator hears "ready": a unit swapped at
        // once must not lend its name to the one it replaces.
        if (!session.portLost() && !rec.done && addressWritten) session.setAddress(next);
        std::optional<QString> name;
        if (!session.portLost() && session.options().address == job.factoryAddress) {
            name = session.readRowText(kNameRow);
            if (!name) name = rec.deviceName;
        }
        cliSay(resStr(QStringLiteral("resCliReadyNext")));
        cliSay(resStr(QStringLiteral("resCliWaitUnplug")));
        const TWaitEnd end = waitUnplugged(session, job.pollMs, name);
        if (end == TWaitEnd::PortGone) tally.portGone = true;
        if (end == TWaitEnd::Interrupted || end == TWaitEnd::PortGone) break;
        swappedIn = end == TWaitEnd::Swapped;
    }
    if (tally.portGone) cliSay(resStr(QStringLiteral("resCliPortLostEnd")).arg(o.port));
    if (!writeSummary(job, o, tally, &error)) {
        ++reportFailures;
        cliSay(resStr(QStringLiteral("resCliFileUnwritable")).arg(job.summary, error));
    }
    if (reportFailures > 0 || tally.portGone) return ExitUnavailable;
    return tally.failed > 0 ? ExitRefused : ExitDone;
}
