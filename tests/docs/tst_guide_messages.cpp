// Every text the guides quote as the tool's own is a text the tool shows in
// the guide's language: a caption or message of that language's resource
// strings, or a fixed text of the program that no language replaces. A guide
// that drifts from the program, or quotes the other language's text, fails.
//
// Quoted as the tool's own: what stands in double quotes ("…" or “…”), and,
// outside fenced code, what stands in backticks as a log line (spans holding a
// space or a non-ASCII character that are not a command, an option, a path
// or bytes, a URL or JSON). In the troubleshooting tables a column headed by a language
// holds that language's texts. "…" stands where the tool fills something in
// or the guide leaves a part out.
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include "app/builtin_language.h"
#include "base/resource_strings_en.h"

namespace {

const QString kSource = QStringLiteral(ZEQIO_SOURCE_DIR);
const QChar kEllipsis(0x2026);

enum class TLang { English, Chinese };

struct TGuide {
    const char *file;
    TLang lang;
};
const TGuide kGuides[] = {{"docs/guide.md", TLang::English}, {"docs/guide.zh.md", TLang::Chinese}};

// Quoted texts that are not one of the tool's texts as they stand, by why.
const QList<QPair<const char *, QStringList>> kNotTheTools{
    {"what the operator types into a filter or a field",
     {"DO-3 = on", "DO-3 = 开", "Device Name = 'Pump-3'", "设备名称 = 'Pump-3'", "0"}},
    {"joined by the program from a text and a name, a unit, bytes or a value in its middle",
     {"Amperemeter*2", "Voltmeter*2", "电流表*2", "电压表*2", "ttyUSB0 Open Failure ", "数据超时 01 03 10 88 00 10 ",
      "temperature (℃)", "switched on: the controller confirmed it", "已切换为开：控制器已确认"}},
    {"the other language's caption, named on purpose", {"语言"}},
    {"a button of the system's standard question box", {"Yes"}},
    {"a column of the guide's own table", {"位置"}},
};

QString readText(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The string literals of a C++ source, adjacent ones joined, comments skipped.
QStringList literals(const QString &s) {
    QStringList out;
    qsizetype lastEnd = -1;
    for (qsizetype i = 0; i < s.size();) {
        if (s.mid(i, 2) == QLatin1String("//")) {
            i = s.indexOf(u'\n', i);
            if (i < 0) break;
            continue;
        }
        if (s.mid(i, 2) == QLatin1String("/*")) {
            i = s.indexOf(QLatin1String("*/"), i);
            if (i < 0) break;
            i += 2;
            continue;
        }
        const QChar c = s[i];
        if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < s.size() && s[j] != u'\'') j += s[j] == u'\\' ? 2 : 1;
            i = j + 1;
            continue;
        }
        if (c != u'"') {
            if (!c.isSpace()) lastEnd = -1;
            ++i;
            continue;
        }
        const qsizetype start = i;
        QString text;
        qsizetype j = i + 1;
        while (j < s.size() && s[j] != u'"') {
            if (s[j] == u'\\' && j + 1 < s.size()) {
                const QChar e = s[j + 1];
                text += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
                j += 2;
            } else {
                text += s[j++];
            }
        }
        i = j + 1;
        if (lastEnd >= 0 && !out.isEmpty() && s.mid(lastEnd, start - lastEnd).trimmed().isEmpty()) out.last() += text;
        else out.append(text);
        lastEnd = i;
    }
    return out;
}

// Chinese captions space their characters out to line up (" 搜 索 字 "); the
// guide quotes them without.
QString squeezed(const QString &text) { return QString(text).remove(u' '); }

// A text with its "%1" placeholders as a pattern that any filling matches.
QRegularExpression filled(const QString &text) {
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    QString pattern;
    qsizetype at = 0;
    for (const QRegularExpressionMatch &m : placeholder.globalMatch(text)) {
        pattern += QRegularExpression::escape(text.mid(at, m.capturedStart() - at)) + QStringLiteral(".+");
        at = m.capturedEnd();
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern + QRegularExpression::escape(text.mid(at))));
}

// A text with placeholders and words of its own ("%1: %2" has none: it
// would match anything).
bool isTemplate(const QString &text) {
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    if (!text.contains(placeholder)) return false;
    const QString rest = QString(text).remove(placeholder);
    return std::count_if(rest.cbegin(), rest.cend(), [](QChar c) { return c.isLetter(); }) >= 2;
}

// What the tool shows in each language.
struct TTexts {
    QStringList english, chinese;
    // Those of them with placeholders, as patterns.
    QList<QRegularExpression> englishFilled, chineseFilled;

    TTexts() {
        QHash<QString, QString> chineseOf;
        for (const TBuiltinTranslation &t : builtinChineseTranslations())
            chineseOf.insert(QString::fromUtf8(t.name), QString::fromUtf8(t.text));
        QSet<QString> defaultCaptions;
        for (const TBuiltinResourceString &s : builtinResourceStrings()) {
            const QString name = QString::fromUtf8(s.name);
            const QString en = QString::fromUtf8(s.english);
            english.append(en);
            // Without a translation the English text shows in Chinese too.
            chinese.append(chineseOf.value(name, en));
            if (name.startsWith(QLatin1String("resCpt")) && chineseOf.contains(name) && chineseOf.value(name) != en)
                defaultCaptions.insert(chineseOf.value(name));
        }
        // The program's fixed texts: its literals, but for the Chinese captions
        // a control carries until the language switch sets its English one.
        QDirIterator it(kSource + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String("/builtin_chinese.cpp")) || path.endsWith(QLatin1String("/resource_strings_en.cpp")))
                continue;
            for (const QString &l : literals(readText(path)))
                if (l.size() >= 2 && !defaultCaptions.contains(l)) {
                    english.append(l);
                    chinese.append(l);
                }
        }
    }
    const QStringList &of(TLang lang) const { return lang == TLang::English ? english : chinese; }
    const QList<QRegularExpression> &filledOf(TLang lang) const {
        return lang == TLang::English ? englishFilled : chineseFilled;
    }
};

const TTexts &texts() {
    static const TTexts t = [] {
        TTexts t;
        for (QString &text : t.chinese) text = squeezed(text);
        for (const QString &text : t.english)
            if (isTemplate(text)) t.englishFilled.append(filled(text));
        for (const QString &text : t.chinese)
            if (isTemplate(text)) t.chineseFilled.append(filled(text));
        return t;
    }();
    return t;
}

// A quote is the tool's when it is one of its texts filled in, or when each
// piece between the "…" stands in one of them.
bool isShown(const QString &shown, TLang lang) {
    const QStringList &all = texts().of(lang);
    const QString quote = lang == TLang::Chinese ? squeezed(shown) : shown;
    for (const QRegularExpression &t : texts().filledOf(lang))
        if (t.match(quote).hasMatch()) return true;
    for (const QString &piece : quote.split(kEllipsis)) {
        const QString p = piece.trimmed();
        if (p.size() < 2) continue;
        if (std::none_of(all.cbegin(), all.cend(), [&p](const QString &t) { return t.contains(p); })) return false;
    }
    return true;
}

bool isCjk(QChar c) { return c.unicode() >= 0x2e80; }

// A backtick span that is a log line rather than a command, an option, a path or bytes.
bool isLogLine(const QString &span) {
    static const QRegularExpression spaceOrWide(QStringLiteral("[\\s\\x{80}-\\x{10ffff}]"));
    static const QRegularExpression command(QStringLiteral(
        "^(zeqio(-cli|-cloud|-sim)?|make|man|ls|sudo|profile|read|write|watch|regs|upgrade|io)( |$)"));
    static const QRegularExpression bytes(QStringLiteral("^[0-9A-F:. \\x{2026}-]+$"));
    const QString s = span.trimmed();
    if (s.isEmpty() || !spaceOrWide.match(s).hasMatch()) return false;
    if (QStringLiteral("-/~$.[\"{").contains(s[0]) || s.contains(QLatin1String("://"))) return false;
    return !command.match(s).hasMatch() && !bytes.match(s).hasMatch();
}

struct TQuote {
    QString text;
    TLang lang;
    int line;
};

// The quotes of one piece of prose or one table cell.
void quotesIn(QString unit, TLang lang, int line, bool allSpans, QList<TQuote> &out) {
    static const QRegularExpression span(QStringLiteral("`([^`]+)`"));
    for (const QRegularExpressionMatch &m : span.globalMatch(unit))
        if (allSpans || isLogLine(m.captured(1))) out.append({m.captured(1), lang, line});
    unit.replace(span, QStringLiteral(" "));
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\"|\\x{201c}([^\\x{201d}]+)\\x{201d}"));
    for (const QRegularExpressionMatch &m : quoted.globalMatch(unit))
        out.append({m.captured(1).isEmpty() ? m.captured(2) : m.captured(1), lang, line});
}

// A line break inside a quote is a space between Latin words, nothing between Chinese ones.
void joinLine(QString &unit, const QString &line) {
    const QString l = line.trimmed();
    if (!unit.isEmpty() && !l.isEmpty() && !(isCjk(unit.back()) && isCjk(l.front()))) unit += u' ';
    unit += l;
}

QList<TQuote> quotesOf(const TGuide &guide) {
    QList<TQuote> out;
    const QStringList lines = readText(kSource + u'/' + QLatin1String(guide.file)).split(u'\n');
    QString paragraph;
    int paragraphLine = 0;
    bool code = false;
    QList<std::optional<TLang>> columns;  // the languages a table's header names
    const auto endParagraph = [&] {
        quotesIn(paragraph, guide.lang, paragraphLine, false, out);
        paragraph.clear();
    };
    for (int n = 0; n < lines.size(); ++n) {
        const QString &line = lines[n];
        if (line.trimmed().startsWith(QLatin1String("```"))) {
            endParagraph();
            code = !code;
            continue;
        }
        if (code) continue;
        if (line.startsWith(u'|')) {
            endParagraph();
            const QStringList cells = line.split(u'|').mid(1);
            if (line.startsWith(QLatin1String("|---"))) continue;
            if (n + 1 < lines.size() && lines[n + 1].startsWith(QLatin1String("|---"))) {
                columns.clear();
                for (const QString &c : cells) {
                    if (c.contains(QLatin1String("English")) || c.contains(QStringLiteral("英文"))) columns.append(TLang::English);
                    else if (c.contains(QLatin1String("Chinese")) || c.contains(QStringLiteral("中文"))) columns.append(TLang::Chinese);
                    else columns.append(std::nullopt);
                }
                continue;
            }
            for (int c = 0; c < cells.size(); ++c) {
                const std::optional<TLang> lang = columns.value(c);
                quotesIn(cells[c], lang.value_or(guide.lang), n + 1, lang.has_value(), out);
            }
            continue;
        }
        columns.clear();
        // A heading, a list item or a blank line ends a piece of prose.
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u'#') || t.startsWith(QLatin1String("- ")) || t.startsWith(QLatin1String("!["))) {
            endParagraph();
            if (t.isEmpty() || t.startsWith(u'#') || t.startsWith(QLatin1String("!["))) continue;
        }
        if (paragraph.isEmpty()) paragraphLine = n + 1;
        joinLine(paragraph, t.startsWith(QLatin1String("- ")) ? t.mid(2) : t);
    }
    endParagraph();
    return out;
}

bool isException(const QString &text) {
    for (const auto &[why, list] : kNotTheTools)
        if (list.contains(text)) return true;
    return false;
}

}  // namespace

Q_DECLARE_METATYPE(TLang)

class TstGuideMessages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quotesAreTheToolsOwn_data();
    void quotesAreTheToolsOwn();
};

void TstGuideMessages::quotesAreTheToolsOwn_data() {
    QTest::addColumn<QString>("guide");
    QTest::addColumn<QString>("quote");
    QTest::addColumn<TLang>("lang");
    for (const TGuide &g : kGuides) {
        const QList<TQuote> quotes = quotesOf(g);
        QVERIFY2(quotes.size() > 100, g.file);
        QSet<QString> seen;
        for (const TQuote &q : quotes) {
            const QString key = q.text + (q.lang == TLang::English ? u'E' : u'C');
            if (seen.contains(key) || isException(q.text)) continue;
            seen.insert(key);
            QTest::addRow("%s:%d %s", g.file, q.line, qPrintable(q.text)) << QString::fromLatin1(g.file) << q.text << q.lang;
        }
    }
}

void TstGuideMessages::quotesAreTheToolsOwn() {
    QFETCH(QString, guide);
    QFETCH(QString, quote);
    QFETCH(TLang, lang);
    QVERIFY2(isShown(quote, lang),
             qPrintable(QStringLiteral("%1 quotes \"%2\", which the tool does not show in %3")
                            .arg(guide, quote, lang == TLang::English ? QStringLiteral("English") : QStringLiteral("Chinese"))));
}

QTEST_GUILESS_MAIN(TstGuideMessages)
#include "tst_guide_messages.moc"
