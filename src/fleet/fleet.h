#pragma once
#include <QList>
#include <QObject>
#include <memory>
#include <vector>

#include "fleet/fleet_marks.h"
#include "fleet/fleet_poller.h"
#include "fleet/fleet_target.h"

// Every controller the fleet window watches: those of the last network search
// and those added by hand, each polled by a TFleetPoller of its own at the
// fleet's interval, on its own timing and on a connection of its own, so
// nobody waits for a slow or silent one. The unit ids behind one Modbus TCP
// gateway share the gateway's connection, taking turns on it.
class TFleet : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 1000;
    static constexpr int MinIntervalMs = 250;
    static constexpr int MaxIntervalMs = 3600000;
    static constexpr int DefaultTimeoutMs = 1000;

    explicit TFleet(QObject *parent = nullptr);
    ~TFleet() override;

    int intervalMs() const { return m_intervalMs; }
    // Kept within MinIntervalMs..MaxIntervalMs; the new interval applies at once.
    void setIntervalMs(int ms);
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms);

    // The controllers of the last search replace the found ones; manual ones
    // stay. A controller watched already keeps its poller and figures.
    void setFound(const QList<TFleetTarget> &found);
    enum TAddOutcome { Added, Duplicate };
    TAddOutcome addManual(TFleetTarget target);
    // The controller is watched already (same place and address).
    bool watches(const TFleetTarget &target) const;
    // Takes controller i out of the watch (a found one until the next search).
    bool remove(int i);
    QList<TFleetTarget> manualTargets() const;

    int count() const { return int(m_pollers.size()); }
    TFleetPoller &poller(int i) const { return *m_pollers.at(std::size_t(i)); }
    int indexOf(const TFleetPoller *p) const;

    // Connects every controller and starts the rounds; stop() closes them all.
    void start();
    void stop();
    bool isRunning() const { return m_running; }

    // Switches DO-n of controller i to `on` (see TFleetPoller::writeOutput).
    TFleetPoller::TWriteOutcome writeOutput(int i, int n, bool on, std::optional<bool> seenOn = std::nullopt);

    // The operator's notes per controller, kept by its key.
    const TFleetMarks &marks() const { return m_marks; }
    void setMarks(const TFleetMarks &marks);
    QString group(int i) const;
    void setGroup(int i, const QString &text);
    bool isAlarmInput(int i, int n) const;
    void setAlarmInput(int i, int n, bool alarm);
    // Every group that some watched controller has, sorted.
    QStringList groupNames() const;

Q_SIGNALS:
    // Controllers i..j are about to be added at i, or taken out; the others
    // keep their pollers, connections and figures.
    void aboutToInsert(int first, int last);
    void inserted();
    void aboutToRemove(int i);
    void removed();
    void controllerChanged(int i);
    void pointChanged(int i, bool output, int n, bool on);
    void outputWritten(int i, int n, bool on, int result, const QString &reason);
    void onlineChanged(int i, bool online, const QString &reason);
    // The manual list, the interval or the marks changed: what the settings keep.
    void settingsChanged();

private:
    TFleetPoller *makePoller(const TFleetTarget &target);
    // The standing connection a new controller shares, or none: one of its own.
    std::shared_ptr<TFleetConnection> connectionFor(const TFleetTarget &target) const;
    void append(TFleetPoller *p);

    std::vector<std::unique_ptr<TFleetPoller>> m_pollers;
    int m_intervalMs = DefaultIntervalMs;
    int m_timeoutMs = DefaultTimeoutMs;
    bool m_running = false;
    TFleetMarks m_marks;
};
