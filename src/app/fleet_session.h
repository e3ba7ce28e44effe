#pragma once
#include <QObject>
#include <QTimer>
#include <QString>
#include <memory>

#include "fleet/fleet.h"
#include "fleet/fleet_alarm_model.h"
#include "fleet/fleet_alarms.h"
#include "fleet/fleet_csv.h"
#include "fleet/fleet_table_model.h"

class TFoundDevicesModel;
class TMainController;

// What the fleet window works with: the fleet fed by the network search and
// the [Fleet] settings, its table, the CSV files, the DO writes with their
// confirmation texts, and opening a controller in the main window. The
// window shows it and forwards the operator's actions here.
class TFleetSession : public QObject {
    Q_OBJECT
public:
    // `main` may be null (the fleet alone, as the benchmark runs it).
    explicit TFleetSession(TMainController *main, QObject *parent = nullptr);
    ~TFleetSession() override;

    TFleet &fleet() { return m_fleet; }
    TFleetTableModel &model() { return *m_model; }
    TFleetFilterModel &filter() { return *m_filter; }
    TFleetAlarms &alarms() { return m_alarms; }
    TFleetAlarmModel &alarmModel() { return *m_alarmModel; }

    // Polling runs while the window is open.
    void start();
    void stop();

    // Empty when added, else why not (both languages). `addresses`: one
    // Modbus address, or with Modbus TCP the unit ids of the controllers
    // behind one gateway ("1-4", "1,3,7"), a row each on one connection.
    QString addManual(const QString &ip, const QString &port, const QString &addresses,
                      TTcpFraming framing = TTcpFraming::Rtu);
    bool removeRow(int row);
    void setIntervalMs(int ms);
    // Empty on success, else the message for the operator. The rows as the
    // view shows them (sorted and filtered), or the given ones in that order.
    QString exportCsv(const QString &path) const;
    QString exportCsv(const QString &path, const QList<int> &rows) const;
    QString startRecording(const QString &path);
    void stopRecording();
    bool isRecording() const { return m_log.isOpen(); }

    // A DO switch the operator is asked about: the state it shows and the
    // one the write will send are fixed when the question is put.
    struct TWriteAsk {
        int row = -1;
        int n = 0;
        bool seenOn = false;
        bool on = false;
        QString question;  // empty when the controller cannot be written now
        QString refusal;   // then: why not
    };
    TWriteAsk askWrite(int row, int n) const;
    // Sends exactly what was asked, or refuses when the output changed while
    // the question was open; empty when sent, else why not. The outcome
    // follows as message().
    QString writeOutput(const TWriteAsk &ask);

    // One DO of several controllers to one state: a single question that
    // names every one (and those that cannot be written now, with why), then
    // one write each; every controller's outcome follows as message().
    struct TWriteManyAsk {
        QList<int> rows;      // those that will be written
        QStringList refused;  // the others, each with why
        int n = 0;
        bool on = false;
        QString question;     // empty when none can be written
    };
    TWriteManyAsk askWriteMany(const QList<int> &rows, int n, bool on) const;
    void writeMany(const TWriteManyAsk &ask);

    // The main window picks the row's controller.
    void openInMain(int row);

    // Follows the main window's found devices: new ones are added at once,
    // those a search no longer finds go once the list has settled.
    void takeSearch();
    static constexpr int SearchSettleMs = 1500;

Q_SIGNALS:
    // A text for the window's status line (write outcomes, recording stopped).
    void message(const QString &text);

private:
    void saveSettings();
    QString label(int row) const;
    void raiseAlarm(int i, const QString &reason);
    QString writeRefusal(int row, TFleetPoller::TWriteOutcome outcome) const;
    void record(int i, TFleetEventLog::TEvent event, int n, bool on, const QString &reason = QString());
    void applySearch(bool removeGone);

    TMainController *m_main;
    TFleet m_fleet;
    std::unique_ptr<TFleetTableModel> m_model;
    std::unique_ptr<TFleetFilterModel> m_filter;
    TFleetEventLog m_log;
    TFleetAlarms m_alarms;
    std::unique_ptr<TFleetAlarmModel> m_alarmModel;
    bool m_loading = false;
    QTimer m_searchSettle;
};
