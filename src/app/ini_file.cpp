#include "app/ini_file.h"

#include <QStringDecoder>

#include <functional>
#include <optional>

#include "app/locale_ids.h"
#include "base/bounded_file.h"

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName) {
    const TBoundedRead read = readBoundedFile(fileName, MaxFileBytes);
    if (read.ok()) setText(read.bytes);
    // A file that is there but cannot be read is never written over: what it
    // holds would be lost for the few keys this run knows.
    else if (read.failure != TBoundedRead::TFailure::Missing) m_unreadable = boundedReadReason(read);
}

namespace {

// The lines of a text: UTF-16 when it starts with a byte-order mark; else
// UTF-8 line by line, and a line that is not UTF-8 in the ANSI code page a
// Windows copy of the tool wrote it in. A line holding a NUL is torn (a
// half-written tail) and is left out; the lines after it still count.
QStringList decodeLines(QByteArrayView bytes, const std::function<int()> &ansiCodePage) {
    QStringList lines;
    std::optional<QStringDecoder::Encoding> utf16;
    if (bytes.startsWith("\xFF\xFE")) utf16 = QStringDecoder::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF")) utf16 = QStringDecoder::Utf16BE;
    if (utf16) {
        QStringDecoder decoder(*utf16);
        const QString text = decoder.decode(bytes.sliced(2));
        // Through UTF-8 and back, so a lone surrogate reads as it will be written.
        for (const QString &line : text.split(u'\n'))
            if (!line.contains(QChar(u'\0'))) lines << QString::fromUtf8(line.toUtf8());
        return lines;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    int codePage = -1;
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView line = end < 0 ? bytes : bytes.first(end);
        bytes = end < 0 ? QByteArrayView() : bytes.sliced(end + 1);
        if (line.contains('\0')) continue;
        if (line.isValidUtf8()) {
            lines << QString::fromUtf8(line);
            continue;
        }
        if (codePage < 0) codePage = ansiCodePage();
        lines << AnsiCodec::decode(line.toByteArray(), codePage);
    }
    return lines;
}

}  // namespace

void TIniFile::setText(const QByteArray &text) {
    // The code page is that of the language the file itself names
    // (System/Locale), else the system's; found from the lines that are UTF-8.
    const auto codePage = [&text] {
        TIniFile plain;
        plain.parseLines(decodeLines(text, [] { return 0; }));
        const int named = LocaleIds::ansiCodePage(plain.readInteger(QStringLiteral("System"), QStringLiteral("Locale"), -1));
        return named > 0 ? named : LocaleIds::ansiCodePage(LocaleIds::systemDefault());
    };
    parseLines(decodeLines(text, codePage));
}

void TIniFile::parseLines(const QStringList &lines) {
    m_sections.clear();
    m_sectionIndex.clear();
    qsizetype current = -1;
    // A carriage return alone ends a line too (as old Mac editors saved one):
    // kept inside a value it would come back as a blank at the next save.
    QStringList split;
    for (const QString &line : lines) split += line.split(u'\r');
    for (const QString &line : std::as_const(split)) {
        const QString s = line.trimmed();
        if (s.isEmpty() || s.startsWith(u';')) continue;
        if (s.startsWith(u'[')) {
            if (!s.endsWith(u']')) continue;
            const QString name = s.mid(1, s.size() - 2).trimmed();
            current = sectionIndex(name);
            if (current < 0) current = addSection(name);
            continue;
        }
        const qsizetype eq = s.indexOf(u'=');
        if (current < 0 || eq <= 0) continue;
        const QString key = s.left(eq).trimmed();
        Section &sec = m_sections[current];
        if (!key.isEmpty() && entryIndex(sec, key) < 0) addEntry(sec, key, s.mid(eq + 1).trimmed());
    }
}

QByteArray TIniFile::text() const {
    QByteArray out;
    for (const Section &sec : m_sections) {
        if (!out.isEmpty()) out += '\n';
        out += '[' + sec.name.toUtf8() + "]\n";
        for (const Entry &e : sec.entries) out += e.key.toUtf8() + '=' + e.value.toUtf8() + '\n';
    }
    return out;
}

qsizetype TIniFile::sectionIndex(const QString &name) const { return m_sectionIndex.value(name.toCaseFolded(), -1); }

qsizetype TIniFile::entryIndex(const Section &sec, const QString &key) { return sec.index.value(key.toCaseFolded(), -1); }

qsizetype TIniFile::addSection(const QString &name) {
    m_sections.append(Section{name, {}, {}});
    m_sectionIndex.insert(name.toCaseFolded(), m_sections.size() - 1);
    return m_sections.size() - 1;
}

void TIniFile::addEntry(Section &sec, const QString &key, const QString &value) {
    sec.entries.append(Entry{key, value});
    sec.index.insert(key.toCaseFolded(), sec.entries.size() - 1);
}

const TIniFile::Entry *TIniFile::findEntry(const QString &section, const QString &key) const {
    const qsizetype s = sectionIndex(section);
    if (s < 0) return nullptr;
    const qsizetype e = entryIndex(m_sections[s], key);
    return e < 0 ? nullptr : &m_sections[s].entries[e];
}

bool TIniFile::hasKey(const QString &section, const QString &key) const { return findEntry(section, key); }

QString TIniFile::readString(const QString &section, const QString &key, const QString &def) const {
    const Entry *e = findEntry(section, key);
    return e ? e->value : def;
}

int TIniFile::readInteger(const QString &section, const QString &key, int def) const {
    const Entry *e = findEntry(section, key);
    if (!e) return def;
    bool ok = false;
    const int v = e->value.toInt(&ok, 10);
    return ok ? v : def;
}

bool TIniFile::readBool(const QString &section, const QString &key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::writeString(const QString &section, const QString &key, const QString &value) {
    // A line break would end the value and turn the rest into a stray line.
    QString v = value;
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    qsizetype s = sectionIndex(section);
    if (s < 0) s = addSection(section);
    Section &sec = m_sections[s];
    const qsizetype e = entryIndex(sec, key);
    if (e >= 0)
        sec.entries[e].value = v;
    else
        addEntry(sec, key, v);
}

void TIniFile::writeInteger(const QString &section, const QString &key, int value) {
    writeString(section, key, QString::number(value));
}

void TIniFile::writeBool(const QString &section, const QString &key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TIniFile::sections() const {
    QStringList out;
    for (const Section &sec : m_sections) out << sec.name;
    return out;
}

QStringList TIniFile::keys(const QString &section) const {
    QStringList out;
    const qsizetype s = sectionIndex(section);
    if (s >= 0)
        for (const Entry &e : m_sections[s].entries) out << e.key;
    return out;
}

bool TIniFile::updateFile(QString *error) const {
    if (!m_unreadable.isEmpty()) {
        if (error) *error = m_unreadable;
        return false;
    }
    return writeWholeFile(m_fileName, text(), error);
}
