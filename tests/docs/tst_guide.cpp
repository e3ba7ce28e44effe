// The guide in both languages checked against the tool itself.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

#include "app/builtin_language.h"
#include "base/resource_strings_en.h"

namespace {

// Checks both guides against the built programs and the text tables: picture links against what
// the screenshot tool renders, zeqio-cli lines against the program's --help, and the
// troubleshooting tables against the resource strings in both directions. The helpers at the top
// cut a guide into code lines, sections and quoted texts; the _data slots turn these into test
// rows, and the slot of the same name judges one row at a time. The gathered source text and the
// single screenshot run are shared between rows, so initTestCase() has to fill the former before
// any text is looked up.
const QString kSource = QStringLiteral(ZEQIO_SOURCE_DIR);
// Relative to kSource, which guideText() puts in front; the same strings appear in row names and
// failure messages.
const QStringList kGuides{QStringLiteral("docs/guide.md"), QStringLiteral("docs/guide.zh.md")};
// Where the guide shows its pictures from: the folder `make screenshots` fills.
const QString kShotPrefix = QStringLiteral("../build/screenshots/");

QString readText(const QString &path) {
    QFile f(path);
    // A file that cannot be opened reads like an empty one, so a missing guide surfaces at the
    // isEmpty() check in initTestCase().
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

QString guideText(const QString &guide) { return readText(kSource + u'/' + guide); }

// The lines inside fenced code blocks.
QStringList codeLines(const QString &text) {
    QStringList lines;
    bool inside = false;
    for (const QString &line : text.split(u'\n')) {
        // Opening and closing fences flip the same flag, whatever language tag follows the
        // backticks. Trimming first lets a fence indented under a list item count too.
        if (line.trimmed().startsWith(QLatin1String("```"))) {
            inside = !inside;
            continue;
        }
        if (inside) lines.append(line.trimmed());
    }
    return lines;
}

// The section of the troubleshooting tables: from its heading to the next one of that level.
QString troubleshooting(const QString &text) {
    // Found by its number, since the title differs between the languages: renumbering the section
    // in a guide means changing this pattern. MultilineOption makes ^ and $ match at each line.
    static const QRegularExpression heading(QStringLiteral("^## 10\\. .*$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = heading.match(text);
    if (!m.hasMatch()) return {};
    // The space in "\n## " keeps "### " subsections inside the section. When no heading follows,
    // end is -1 and mid() takes the rest of the text.
    const qsizetype end = text.indexOf(QLatin1String("\n## "), m.capturedEnd());
    return text.mid(m.capturedEnd(), end < 0 ? -1 : end - m.capturedEnd());
}

// The texts quoted in the first two cells of the troubleshooting tables' rows:
// the message as each language shows it.
QSet<QString> quotedMessages(const QString &guide) {
    QSet<QString> texts;
    static const QRegularExpression quoted(QStringLiteral("`([^`]+)`"));
    for (const QString &row : troubleshooting(guideText(guide)).split(u'\n')) {
        if (!row.startsWith(u'|') || row.startsWith(QLatin1String("|---"))) continue;
        // A row starts with a bar, so cells[0] is the empty text before it: "| `a` | `b` | c |"
        // splits into "", " `a` ", " `b` ", " c " and "". Columns 1 and 2 are therefore the first
        // two cells, and the size check covers shorter rows.
        const QStringList cells = row.split(u'|');
        for (int c = 1; c <= 2 && c < cells.size(); ++c)
            for (const QRegularExpressionMatch &m : quoted.globalMatch(cells[c])) texts.insert(m.captured(1));
    }
    return texts;
}

// Resource strings an operator meets as messages, by the start of their keys.
const QStringList kMessageFamilies{
    "resFw",     "resCommError", "restimerHint",   "resProfile", "resLog",     "resTrend",    "resCloud",
    "resFleet",  "resCli",       "resAnswer",      "resException", "resCrc",   "resAdapter",  "resQueue",
    "resRequests", "resTcp",     "resRows",        "resRefresh", "resAutoRefresh", "resSerial", "resPort",
    "resNo",     "resBaud",      "resBad",         "resNot",
};

// Keys of those families that are no problem to look up, by why not.
const QList<QPair<QString, QStringList>> kNotProblems{
    {"says it worked", {"resProfileSaved", "resFleetWritten", "resCliWritten", "resCliUpgradeDone"}},
    {"progress", {"resProfileWriting", "resCliPowerUp", "resCliWaitController", "resCliControllerFound", "resCliReadyNext", "resCliWaitUnplug",
                  "resCliLineDone", "resCliLineSummary"}},
    {"a title, label, button, count or state of a window",
     {"resProfileWhere", "resProfileCalibrationCells", "resProfileDiffWhat", "resLogMatches", "resLogNoMatch",
      "resCloudConfirmTitle", "resCloudEditTitle", "resCloudEditPrompt", "resCloudCancel", "resFleetOnline",
      "resFleetConnecting", "resFleetNotRead", "resFleetUnanswered", "resFleetRefused", "resFleetStale", "resFleetFresh"}},
    {"the question before an action asked for",
     {"resCloudConfirmChange", "resFleetConfirmWrite", "resFleetSwitchOn", "resFleetSwitchOff", "resFleetConfirmWriteMany",
      "resFleetNotWrittenMany"}},
    {"shown by no part of this build", {"resCloudUnavailable", "resCliNoIdentityRow"}},
};

// The family is matched by prefix, the exclusion by whole key. A new key that starts like a family
// thus needs a row in both guides until it is listed in kNotProblems.
bool isProblem(const QString &key) {
    const auto family = [&key](const QString &f) { return key.startsWith(f); };
    if (std::none_of(kMessageFamilies.cbegin(), kMessageFamilies.cend(), family)) return false;
    for (const auto &[why, keys] : kNotProblems)
        if (keys.contains(key)) return false;
    return true;
}

// "…" stands where the tool fills something in.
QString asQuoted(const QString &text) {
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    // Works on a copy, as replace() changes the string in place: " Port %1: %2 " gives "Port …:
    // …". The ends are trimmed because messagesQuoted() compares whole texts, and padding would
    // otherwise have to stand in the guide as well.
    return QString(text).replace(placeholder, QString(QChar(0x2026))).trimmed();
}

}  // namespace

// Qt Test runs all rows on one object, so the members carry over from row to row; the temporary
// folder goes away with the object.
class TstGuide : public QObject {
    Q_OBJECT

    QTemporaryDir m_shots;
    bool m_rendered = false;
    // Kept beyond the run so that a later row whose picture is missing can still show what the
    // tool wrote.
    QString m_renderOutput;
    QString m_sources;  // every source file of the tool, one after the other

private Q_SLOTS:
    void initTestCase() {
        for (const QString &g : kGuides) QVERIFY2(!guideText(g).isEmpty(), qPrintable(g + QStringLiteral(" is missing")));
        QDirIterator it(kSource + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) m_sources += readText(it.next());
        // Has to come before the built-in texts are appended, or it would pass with no source file
        // found.
        QVERIFY(!m_sources.isEmpty());
        // A text the table spreads over several literals counts whole.
        for (const TBuiltinResourceString &s : builtinResourceStrings()) m_sources += u'\n' + QString::fromUtf8(s.english);
        // The line break keeps neighbouring texts apart, so a quote cannot match across the end of
        // one and the start of the next.
        for (const TBuiltinTranslation &t : builtinChineseTranslations()) m_sources += u'\n' + QString::fromUtf8(t.text);
    }

    void images_data() {
        QTest::addColumn<QString>("guide");
        QTest::addColumn<QString>("link");
        // Captures the link alone: "![Main](../build/screenshots/main.png)" gives
        // "../build/screenshots/main.png".
        static const QRegularExpression image(QStringLiteral("!\\[[^\\]]*\\]\\(([^)\\s]+)\\)"));
        for (const QString &g : kGuides) {
            int count = 0;
            for (const QRegularExpressionMatch &m : image.globalMatch(guideText(g))) {
                QTest::addRow("%s %s", qPrintable(g), qPrintable(m.captured(1))) << g << m.captured(1);
                ++count;
            }
            // A guide without pictures still gets a row, with an empty link, so that images()
            // fails for it instead of passing over it.
            if (count == 0) QTest::addRow("%s names no picture", qPrintable(g)) << g << QString();
        }
    }

    void images() {
        QFETCH(QString, guide);
        QFETCH(QString, link);
        QVERIFY2(!link.isEmpty(), "the guide shows none of the tool's windows");
        QVERIFY2(link.startsWith(kShotPrefix) && link.endsWith(QLatin1String(".png")),
                 qPrintable(link + QStringLiteral(" is not a picture that make screenshots renders")));
        if (!m_rendered) {
            // The program `make screenshots` runs, into a folder of our own.
            const QString tool = qEnvironmentVariable("ZEQIO_SCREENSHOTS");
            // An unset variable gives an empty path, which is not executable, so it fails here
            // too.
            QVERIFY2(QFileInfo(tool).isExecutable(), "zeqio-screenshots is not built");
            QProcess p;
            // Puts both output streams into the one that readAll() returns below.
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(tool, {m_shots.path()});
            QVERIFY(p.waitForFinished(200000));
            m_renderOutput = QString::fromLocal8Bit(p.readAll());
            // Set before the exit is judged: after a failed run this row reports it, and later
            // rows only look for their own picture. A timeout returns earlier and leaves the flag
            // false, so the next row starts the tool again.
            m_rendered = true;
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(m_renderOutput));
        }
        // The prefix was checked above, so cutting its length leaves the path inside the folder:
        // "../build/screenshots/main.png" becomes "main.png" in m_shots.
        const QFileInfo shot(m_shots.filePath(link.mid(kShotPrefix.size())));
        QVERIFY2(shot.isFile() && shot.size() > 0,
                 qPrintable(link + QStringLiteral(" is not rendered; the tool wrote:\n") + m_renderOutput));
    }

    void commandLines_data() {
        QTest::addColumn<QString>("line");
        // Shared by both guides, so a command that stands in each is run once.
        QSet<QString> seen;
        for (const QString &g : kGuides)
            for (const QString &line : codeLines(guideText(g)))
                if (line.startsWith(QLatin1String("zeqio-cli")) && !seen.contains(line)) {
                    seen.insert(line);
                    QTest::addRow("%s", qPrintable(line)) << line;
                }
        QVERIFY2(!seen.isEmpty(), "the guide shows no zeqio-cli line");
    }

    // `zeqio-cli <command> --help` succeeds, and names every option the line uses.
    void commandLines() {
        QFETCH(QString, line);
        const QString cli = qEnvironmentVariable("ZEQIO_CLI");
        // Skips where images() fails: the rest of the guide can be checked without the command
        // line program.
        if (cli.isEmpty() || !QFileInfo(cli).isExecutable()) QSKIP("zeqio-cli is not built");
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        QVERIFY2(words.size() >= 2, "no command");
        static const QRegularExpression subcommand(QStringLiteral("^[a-z]+$"));
        QList<QStringList> helpCalls{{words[1], QStringLiteral("--help")}};
        // A third word of lower-case letters alone is taken for a subcommand; options, numbers and
        // paths do not match. "zeqio-cli foo bar --x=1" asks for "foo --help" and then "foo bar
        // --help".
        if (words.size() > 2 && subcommand.match(words[2]).hasMatch())
            helpCalls.append({words[1], words[2], QStringLiteral("--help")});
        QString help;
        for (const QStringList &args : helpCalls) {
            QProcess p;
            p.start(cli, args);
            QVERIFY(p.waitForFinished(20000));
            const QString text = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                     qPrintable(QStringLiteral("zeqio-cli %1 failed:\n%2").arg(args.join(u' '), text)));
            // The help of both levels is joined, so an option may be described at either one.
            help += text;
        }
        for (const QString &w : words) {
            if (!w.startsWith(QLatin1String("--"))) continue;
            // Drops a value attached to the option: "--x=1" is looked up as "--x".
            const QString option = w.section(u'=', 0, 0);
            QVERIFY2(help.contains(option), qPrintable(option + QStringLiteral(" is not an option of zeqio-cli ") + words[1]));
        }
    }

    void troubleshootingTexts_data() {
        QTest::addColumn<QString>("text");
        QSet<QString> seen;
        for (const QString &g : kGuides) {
            QVERIFY2(!troubleshooting(guideText(g)).isEmpty(), qPrintable(g + QStringLiteral(" has no troubleshooting section")));
            for (const QString &text : quotedMessages(g))
                if (!seen.contains(text)) {
                    seen.insert(text);
                    QTest::addRow("%s", qPrintable(text)) << text;
                }
        }
        // Guards against a change in the table layout that leaves quotedMessages() finding next to
        // nothing, when the few rows left could all pass.
        QVERIFY2(seen.size() > 20, "the troubleshooting tables quote almost nothing");
    }

    // "…" stands for what the tool fills in; every other piece is its own text.
    void troubleshootingTexts() {
        QFETCH(QString, text);
        // "Port … is busy" is looked up as "Port" and "is busy", each on its own; a text without
        // "…" is a single piece.
        for (const QString &piece : text.split(QChar(0x2026))) {
            const QString t = piece.trimmed();
            // A leading or trailing "…" leaves an empty piece, and a lone character would be found
            // almost anywhere, so neither is looked up.
            if (t.size() < 2) continue;
            QVERIFY2(m_sources.contains(t), qPrintable(QStringLiteral("\"%1\" is not a text of the tool").arg(t)));
        }
    }

    void messagesQuoted_data() {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QHash<QString, QString> chinese;
        for (const TBuiltinTranslation &t : builtinChineseTranslations())
            chinese.insert(QString::fromUtf8(t.name), QString::fromUtf8(t.text));
        for (const TBuiltinResourceString &s : builtinResourceStrings()) {
            const QString key = QString::fromUtf8(s.name);
            // A key without a translation gets an empty Chinese text here, and its row then fails
            // in messagesQuoted().
            if (isProblem(key))
                QTest::addRow("%s", s.name) << asQuoted(QString::fromUtf8(s.english)) << asQuoted(chinese.value(key));
        }
    }

    // Every message has its row, in both languages, in both guides.
    void messagesQuoted() {
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        QVERIFY2(!chinese.isEmpty(), "no Chinese text");
        for (const QString &g : kGuides) {
            // Set lookup compares whole quotes, unlike the piecewise search in
            // troubleshootingTexts(): "Port %1 open" has to stand in the table as exactly "Port …
            // open".
            const QSet<QString> quoted = quotedMessages(g);
            for (const QString &text : {english, chinese})
                QVERIFY2(quoted.contains(text), qPrintable(QStringLiteral("%1 quotes no \"%2\"").arg(g, text)));
        }
    }
};

// Needs no display, as the windows are drawn by the screenshot tool in a process of its own.
QTEST_GUILESS_MAIN(TstGuide)
#include "tst_guide.moc"
