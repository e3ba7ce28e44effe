#pragma once
#include <QList>
#include <QString>

// The settings files that could not be saved whole in this run. Each failure
// is said in the log when it happens; at exit the whole list goes into one
// message, since by then the log is gone with its window.
class TSettingsSaveReport {
public:
    static TSettingsSaveReport &instance();

    // Notes that `path` kept its old contents for `reason`; returns the log line.
    QString add(const QString &path, const QString &reason);
    bool isEmpty() const { return m_failures.isEmpty(); }
    void clear() { m_failures.clear(); }
    // The message at exit: the folder and, one line each, the files with their reasons.
    QString exitMessage() const;
    static QString title();

private:
    struct Failure {
        QString path;
        QString reason;
    };
    QList<Failure> m_failures;
};
