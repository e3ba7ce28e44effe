#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "base/log_model.h"
#include "cloud/cloud_answers.h"
#include "cloud/cloud_bodies.h"
#include "cloud/cloud_panel.h"
#include "cloud/cloud_records.h"
#include "cloud/cloud_rest.h"

class TCloudPush;

// The cloud window's logic: sign-in, the device pages, the data points with
// their last values, the push service's handlers and the operator's changes of
// writable points. The window (TFrmCloud) shows this state and forwards the
// operator's actions. REST calls do not block: while one operation (a sign-in
// or a page change with all its calls) is under way, no other is taken.
class TCloudSession : public QObject {
    Q_OBJECT
public:
    // One row of the device list (`cxListViewDev`).
    struct TDevRow {
        quint16 status = 0;
        QString name;
        QString id;
        bool operator==(const TDevRow &) const = default;
    };
    static constexpr int PushPort = 1883;
    static constexpr int PushSecurity = 2;  // TLS, the broker's certificate verified

    // `push` may be null: then nothing reaches the push service.
    explicit TCloudSession(TCloudPush *push, QObject *parent = nullptr);
    ~TCloudSession() override;

    TCloudRest &rest() { return m_rest; }
    TCloudPanel &panel() { return m_panel; }
    TCloudPush *push() const { return m_push; }
    void setPushHost(const QString &host) { m_pushHost = host; }
    QString pushHost() const { return m_pushHost; }
    // Authorities trusted besides the system's, for the REST calls and the
    // broker; read when used, so the file may appear later.
    void setCaFile(const QString &path);
    QString caFile() const { return m_caFile; }
    // 1883 unless set otherwise (a test's broker listens elsewhere).
    void setPushPort(int port) { m_pushPort = port; }
    int pushPort() const { return m_pushPort; }
    // A REST address the settings refused (empty: none): while set, sign-in
    // says so and sends nothing.
    void setRefusedRestBase(const QString &value) { m_refusedRestBase = value; }

    // Window state.
    QString AsToken;
    QStringList AJaDevIds;
    int Aipage = 1;
    int AiTotalpages = 1;
    QTimer Timer1;
    // The system's major version, read at creation (6 when it cannot be
    // read). One HTTP client serves every version here, so nothing depends on it.
    int FiOSMajorVersion = 6;
    // Null while the window is not shown.
    TCloudDevList *FDevList() const { return m_devList.get(); }

    bool busy() const { return m_step != TStep::Idle; }
    const QList<TDevRow> &devRows() const { return m_devRows; }
    // The page box's entries "1" ... AiTotalpages.
    const QStringList &pages() const { return m_pages; }
    // What Timer1 last showed.
    bool previousEnabled() const { return m_previousEnabled; }
    bool nextEnabled() const { return m_nextEnabled; }
    QString pageText() const { return m_pageText; }
    // The newest lines of the window's log (at most LogCap), in order, and
    // the model its view shows them from.
    static constexpr int LogCap = 20000;
    // And a bound on its text, since pushed values may be long.
    static constexpr qint64 LogCapBytes = qint64(16) << 20;
    const QStringList &logLines() const { return m_log; }
    TLogModel &logModel() { return m_logModel; }

    void FormShow();
    void FormClose();
    // "登录". False when another operation is under way.
    bool cxButtonEnterClick(const QString &user, const QString &password);
    // "下一页", "上一页" and a choice in the page box (its entry's position).
    bool cxButtonNextClick();
    bool cxButtonPreviousClick();
    bool cbbPageCloseUp(int index);
    void Timer1Timer();
    // Ends the operation under way; a page left without its data points is
    // cleared, so a listed device always has them.
    void Cancel();

    // The operator confirmed flipping a switch row: it flips and publishes
    // "1" or "0". Rows are named, as a row may be gone once a dialog returns.
    void SwitchConfirmed(const QString &rowName);
    // The edit dialog's result (the unchanged text when cancelled) is shown
    // and published.
    void EditDone(const QString &rowName, const QString &text);

    // The cloud window's add-line operation: "\r\n" starts a new line.
    void AddLine(const QString &text);

    // The answer readers, each for one call's answer; public for the fuzz
    // target. ReadDataPointInfo returns false when a duplicate row stopped it.
    void ReadDevs(const QString &text, const QString &path = CloudRest::DevsPath());
    bool ReadDataPointInfo(const QString &text, QList<CloudRest::TDevDataId> *lastIds);
    void ReadLastValues(const QString &text, const QString &path = CloudRest::LastDataPath());
    void DataPointPush(int msgId, const QString &devId, const QString &json);

Q_SIGNALS:
    // The application's error report: a failed call or a reading stopped.
    void errorReport(const QString &text);
    void busyChanged(bool busy);
    void devRowsChanged();
    void pagesChanged();
    void pagingChanged();
    // An operation's calls are all done (or it ended early).
    void operationDone();

private:
    // False, with the message said and the operation ended, for an answer
    // refused or of the wrong shape.
    bool usable(const CloudAnswer::TVerdict &verdict, const QString &path);
    void reportSkipped(int skipped, int entries, const QString &path);
    enum class TStep { Idle, SignIn, Devs, DataPoints, LastValues };

    void ClearPage();
    void SubscribeDev(const QString &devId);
    void UnSubscribeDevs();
    void RequestDevs();
    void RequestDataPointInfo();
    bool changePage(int page);
    void post(TStep step, const QString &path, const QByteArray &body);
    void setStep(TStep step);
    void answered(const QString &path, const QString &text);
    void failed(const QString &path, const QString &host, const QString &reason);
    void connectPush();
    // Publishes a row's new value; false, with the reason logged, when the
    // library did not send it.
    bool publish(const TCloudRow &row, const QString &value);

    TCloudPush *m_push;
    TCloudRest m_rest;
    TCloudPanel m_panel;
    std::unique_ptr<TCloudDevList> m_devList;
    QString m_pushHost;
    int m_pushPort = PushPort;
    QString m_caFile;
    QString m_refusedRestBase;
    TStep m_step = TStep::Idle;
    bool m_windowShown = false;
    QList<TDevRow> m_devRows;
    QStringList m_pages;
    QStringList m_log;
    qint64 m_logChars = 0;
    TLogModel m_logModel;
    // Pushes merged or dropped on the way from the library, logged once a second.
    int m_merged = 0;
    int m_dropped = 0;
    bool m_previousEnabled = false;
    bool m_nextEnabled = false;
    QString m_pageText;
};
