#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// A plain INI file held in memory: sections in brackets, "key=value" lines,
// both kept in the order they were first seen. Names compare without regard to
// case, as on the platform the format comes from. Writing an existing key
// changes it in place; a new key goes to the end of its section, a new section
// to the end of the file. Nothing reaches the disk before updateFile().
class TIniFile {
public:
    TIniFile() = default;
    // A settings file is a few kilobytes; one far larger is not ours.
    static constexpr qint64 MaxFileBytes = 16 << 20;
    // Reads `fileName` when it exists; a missing or unreadable file is empty.
    explicit TIniFile(const QString &fileName);
    // Why the file that is there could not be read (not a regular file, too
    // large, no access); empty when it was read or is missing.
    QString unreadable() const { return m_unreadable; }

    QString fileName() const { return m_fileName; }

    // Takes the INI text: UTF-16 when it starts with a byte-order mark, else
    // UTF-8, where a line that is not UTF-8 is read in the ANSI code page of
    // the file's System/Locale (the system's when it names none), as a Windows
    // copy of the tool writes it. A line holding a NUL is torn and skipped, as
    // are lines that are neither a section nor a key=value pair.
    void setText(const QByteArray &text);
    QByteArray text() const;

    bool hasKey(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    // Decimal; a missing key or a text that is not a 32-bit number gives `def`.
    int readInteger(const QString &section, const QString &key, int def) const;
    // True for any integer other than 0; a missing or non-numeric value gives `def`.
    bool readBool(const QString &section, const QString &key, bool def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Writes the whole text to the file, or nothing at all (the old file stays);
    // never over a file that was there but could not be read.
    bool updateFile(QString *error = nullptr) const;

private:
    void parseLines(const QStringList &lines);

    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
        // Case-folded key -> position: a file of many keys reads in linear time.
        QHash<QString, qsizetype> index;
    };
    qsizetype sectionIndex(const QString &name) const;
    static qsizetype entryIndex(const Section &sec, const QString &key);
    qsizetype addSection(const QString &name);
    static void addEntry(Section &sec, const QString &key, const QString &value);
    const Entry *findEntry(const QString &section, const QString &key) const;

    QString m_fileName;
    QString m_unreadable;
    QList<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex;  // case-folded name -> position
};
