#pragma once
#include "app/language_file.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class TIniSys;
class TQtTranslations;

// One entry of the language menu: "English" (index -1) first, then one per
// language of the file. The window shows `flagName` ("_2052") from its flag
// pictures, when it has one, and the current entry in bold.
struct TLanguageMenuEntry {
    int index = -1;
    int locale = 0;
    QString caption;
    QString flagName;
    bool current = false;
};

// The localizer: the languages of Language.ini, the active one (-1: none, the
// built-in English texts) and the switching between them. Applying a language
// sets the texts of the resource-string registry, whose changed() then tells
// every listener once; Qt's own texts follow it.
class TLocalizer : public QObject {
    Q_OBJECT
public:
    explicit TLocalizer(TIniSys *sys = nullptr, QObject *parent = nullptr);

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // Writes the built-in table to the file when the file does not exist yet.
    bool prepareFile(QString *error = nullptr);
    // Reads the file, dropping what is held in memory; nothing is applied. A
    // file that cannot be read changes nothing.
    bool loadFile(QString *error = nullptr);
    // prepareFile() then loadFile(): what building the language menu needs.
    void buildMenu();

    const QList<TLanguage> &languages() const { return m_languages; }
    int activeIndex() const { return m_active; }
    // Locale number of the active language, 0 for none.
    int activeLocale() const;

    // Selects the language of `locale`; -1 stands for the system's default
    // language. A locale no language has selects none (English).
    void selectByLocale(int locale);
    // Selects by menu index: reloads the file, clamps the index to -1..last,
    // completes the language with the names it lacks, applies it and stores its
    // locale (0 for none) in the system record.
    void selectByIndex(int index);

    // The language button's hint.
    QString hint() const;
    QList<TLanguageMenuEntry> menuEntries() const;

    // Writes the languages held in memory, and the registry's names with their
    // English texts, to the file (the whole file or nothing).
    bool saveFile(QString *error = nullptr) const;

    // The system's default locale number; tests replace the platform's.
    void setSystemDefault(std::function<int()> provider) { m_systemDefault = std::move(provider); }

    // Qt's own texts, following the active language.
    TQtTranslations &qtTranslations() const { return *m_qt; }

    static QString englishCaption() { return QStringLiteral("English"); }
    static QString englishHint() { return QStringLiteral("English (Original translation)"); }

Q_SIGNALS:
    // After a selection: the active entry and the hint may have changed.
    void selectionChanged();

private:
    void completeActive();
    void applyActive();

    TIniSys *m_sys;
    QString m_fileName;
    QList<TLanguage> m_languages;
    int m_active = -1;
    std::function<int()> m_systemDefault;
    TQtTranslations *m_qt;
};
