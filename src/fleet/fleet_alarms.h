#pragma once
#include <QList>
#include <QObject>
#include <QString>

// The alarm list of the fleet: a controller that goes off line, or a DI the
// operator marked as an alarm input that changes, raises an entry with its
// time, controller and reason. The operator acknowledges entries; an
// acknowledged one stays in the list (greyed) until the acknowledged are
// cleared.
class TFleetAlarms : public QObject {
    Q_OBJECT
public:
    struct TAlarm {
        int id = 0;
        qint64 atMs = 0;      // ms since the epoch
        QString key;          // the controller (TFleetTarget::key())
        QString controller;   // its name or address as shown when raised
        QString reason;       // in the language of the moment it was raised
        bool acknowledged = false;
    };

    using QObject::QObject;

    const QList<TAlarm> &alarms() const { return m_alarms; }
    int count() const { return int(m_alarms.size()); }
    int unacknowledged() const;
    // The controller has an entry in the list (acknowledged or not).
    bool listed(const QString &key) const;
    bool unacknowledged(const QString &key) const;

    int raise(qint64 atMs, const QString &key, const QString &controller, const QString &reason);
    // False when there is no such entry.
    bool acknowledge(int id);
    void acknowledgeAll();
    // Takes the acknowledged entries out; the others stay.
    void clearAcknowledged();

Q_SIGNALS:
    void changed();

private:
    QList<TAlarm> m_alarms;
    int m_next = 1;
};
