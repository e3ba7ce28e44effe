/*
 * Turns the bytes of a language file into a TLanguageTable and back. parse() settles the encoding,
 * cuts the data into lines and feeds them to a Parser, which remembers the open section and files
 * each entry under it. serialize() writes the same structure as UTF-16, with escape() as the
 * counterpart of unescape(). read() and write() add only the disk access, with a size limit on
 * reading.
 */
#include "app/language_file.h"

#include "app/locale_ids.h"
#include "base/bounded_file.h"

#include <QStringDecoder>

#include <optional>

void TLanguage::setText(const QString &name, const QString &text) {
    // The name list keeps the order and the hash the texts; testing before the insert keeps each
    // name in the list once.
    if (!m_texts.contains(name)) m_names.append(name);
    m_texts.insert(name, text);
}

namespace LanguageFile {

QString customSectionName() { return QStringLiteral("Custom Resource Strings"); }

// Scans left to right and takes three characters at a time when they form an escape. Two
// backslashes and n give one backslash and n; a blank, a backslash and n give a line break, and
// the blank goes with it. A single backslash-n with no blank before it stays as it is.
QString unescape(const QString &text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i + 2 < n && text[i] == u'\\' && text[i + 1] == u'\\' && text[i + 2] == u'n') {
            out += QStringLiteral("\\n");
            i += 2;
        } else if (i + 2 < n && text[i] == u' ' && text[i + 1] == u'\\' && text[i + 2] == u'n') {
            out += u'\n';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The kind of line break is not kept: CR LF, CR and LF are all written alike and come back from
// unescape() as LF. Quotes need no escape, since the parser strips only the outermost characters
// of a value.
QString escape(const QString &text) {
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < n && text[i + 1] == u'n') {
            out += QStringLiteral("\\\\n");
            ++i;
        } else if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
            // CR LF is one line break.
            out += QStringLiteral(" \\n");
            ++i;
        } else if (c == u'\n' || c == u'\r') {
            out += QStringLiteral(" \\n");
        } else {
            out += c;
        }
    }
    return out;
}

namespace {
enum class SectionKind { None, Language, Custom };

// Carries the state from line to line. The open language is held as an index because appending to
// the list may move its elements.
struct Parser {
    TLanguageTable table;
    SectionKind kind = SectionKind::None;
    qsizetype languageIndex = -1;

    // Returns the code page of the section the header opens.
    int header(const QString &line) {
        const QString name = line.mid(1, line.size() - 2).trimmed();
        if (name.compare(customSectionName(), Qt::CaseInsensitive) == 0) {
            kind = SectionKind::Custom;
            return 0;
        }
        bool isNumber = false;
        const int locale = name.toInt(&isNumber, 10);
        if (!isNumber) {
            kind = SectionKind::None;
            return 0;
        }
        kind = SectionKind::Language;
        languageIndex = -1;
        // A second header with the same number reopens the earlier language, so its entries are
        // merged and a locale appears once in the table.
        for (qsizetype i = 0; i < table.languages.size(); ++i)
            if (table.languages[i].locale() == locale) languageIndex = i;
        if (languageIndex < 0) {
            table.languages.append(TLanguage(locale));
            languageIndex = table.languages.size() - 1;
        }
        return LocaleIds::ansiCodePage(locale);
    }

    void entry(const QString &line) {
        if (kind == SectionKind::None) return;
        // The first equals sign splits the line, so the text may contain more of them; a line that
        // starts with one has no name and is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) return;
        const QString name = line.left(eq).trimmed();
        if (name.isEmpty()) return;
        // The value is in double quotes; the first and last characters go.
        const QString raw = line.mid(eq + 1).trimmed();
        // The six characters "Open" with their quotes give the middle four. A value shorter than
        // two characters gives an empty text, which is still stored and blocks later lines of that
        // name.
        const QString text = unescape(raw.size() >= 2 ? raw.mid(1, raw.size() - 2) : QString());
        TLanguage &lang = kind == SectionKind::Custom ? table.custom : table.languages[languageIndex];
        // The first occurrence of a name counts.
        if (!lang.contains(name)) lang.setText(name, text);
    }

    static bool isHeader(const QString &line) { return line.startsWith(u'[') && line.endsWith(u']'); }

    void line(const QString &raw) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) return;
        if (isHeader(line))
            header(line);
        else
            entry(line);
    }
};
}  // namespace

TLanguageTable parse(const QByteArray &data) {
    Parser p;
    QByteArrayView view(data);
    std::optional<QStringDecoder::Encoding> unicode;
    if (view.startsWith("\xFF\xFE")) {
        unicode = QStringDecoder::Utf16LE;
        view = view.sliced(2);
    } else if (view.startsWith("\xFE\xFF")) {
        unicode = QStringDecoder::Utf16BE;
        view = view.sliced(2);
    } else if (view.startsWith("\xEF\xBB\xBF")) {
        unicode = QStringDecoder::Utf8;
        view = view.sliced(3);
    }
    if (unicode) {
        QStringDecoder decoder(*unicode);
        const QString text = decoder.decode(view);
        // The CR of a CR LF line end remains after the split; line() trims it off.
        for (const QString &line : text.split(u'\n')) p.line(line);
        return std::move(p.table);
    }
    // ANSI: every line is in the code page of its section. A line start is never
    // inside a multi-byte character, so a header is found by its first byte.
    int codePage = 0;
    while (!view.isEmpty()) {
        const qsizetype end = view.indexOf('\n');
        const QByteArrayView rawLine = end < 0 ? view : view.first(end);
        view = end < 0 ? QByteArrayView() : view.sliced(end + 1);
        const QByteArray trimmed = rawLine.toByteArray().trimmed();
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            // Called directly and not through line(), which discards the code page that the
            // following lines need. Digits and ASCII names read the same as Latin-1.
            codePage = p.header(QString::fromLatin1(trimmed));
            continue;
        }
        p.line(AnsiCodec::decode(rawLine.toByteArray(), codePage));
    }
    return std::move(p.table);
}

QByteArray serialize(const TLanguageTable &table) {
    QString text;
    auto section = [&text](const QString &name, const TLanguage &lang) {
        if (!text.isEmpty()) text += QStringLiteral("\r\n");
        text += u'[' + name + QStringLiteral("]\r\n");
        for (const QString &n : lang.names()) text += n + QStringLiteral("=\"") + escape(lang.text(n)) + QStringLiteral("\"\r\n");
    };
    for (const TLanguage &lang : table.languages) section(QString::number(lang.locale()), lang);
    // Written even when it has no entries.
    section(customSectionName(), table.custom);

    QByteArray out("\xFF\xFE", 2);
    out.reserve(2 + text.size() * 2);
    // The low byte goes first whatever the byte order of the machine: U+4E2D becomes 2D 4E, which
    // matches the mark above.
    for (const QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
    return out;
}

bool read(const QString &fileName, TLanguageTable *table, QString *error) {
    *table = TLanguageTable();
    const TBoundedRead read = readBoundedFile(fileName, MaxFileBytes);
    if (!read.ok()) {
        if (error) *error = boundedReadReason(read);
        return false;
    }
    *table = parse(read.bytes);
    return true;
}

bool write(const QString &fileName, const TLanguageTable &table, QString *error) {
    return writeWholeFile(fileName, serialize(table), error);
}

}  // namespace LanguageFile
