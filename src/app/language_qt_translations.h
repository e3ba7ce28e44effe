#pragma once
#include <QObject>
#include <QString>
#include <memory>

class QTranslator;

// Qt's own texts (the file dialogs, the standard buttons "OK" and "Cancel")
// in the active language, from the translations Debian ships with Qt
// (qt6-translations-l10n). Follows the resource strings' active language.
class TQtTranslations : public QObject {
    Q_OBJECT
public:
    explicit TQtTranslations(QObject *parent = nullptr);
    ~TQtTranslations() override;

    // Installs Qt's catalogue for a locale number (2052: zh_CN) in place of
    // the one installed before; none for English or a language Qt has no
    // catalogue of. False when nothing is installed.
    bool apply(int locale);
    // The file installed now; empty for none.
    QString installedFile() const { return m_file; }

    // Where the catalogues are looked for (Qt's own translations folder).
    void setDirectory(const QString &dir) { m_dir = dir; }
    QString directory() const { return m_dir; }

private:
    void remove();

    QString m_dir;
    QString m_file;
    std::unique_ptr<QTranslator> m_translator;
};
