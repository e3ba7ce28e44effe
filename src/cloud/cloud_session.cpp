/*
 * Runs the cloud window's work: sign-in, paging through devices, and showing and setting their
 * values. One operation is a chain of requests, SignIn, Devs, DataPoints, LastValues, and m_step
 * tells answered() how to read the next answer and what to ask for after it. A page change enters
 * the chain at Devs, and a refusal, failure or cancel returns it to Idle. Pushes come in beside
 * the chain, in whatever step, and go to the same panel rows by key. ClearPage must run before a
 * new page is read, since it needs the old device rows to unsubscribe.
 */
#include "cloud/cloud_session.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOperatingSystemVersion>
#include <utility>

#include "base/resource_strings.h"
#include "cloud/cloud_answers.h"
#include "cloud/cloud_push.h"
#include "cloud/cloud_texts.h"
#include "cloud/cloud_values.h"

TCloudSession::TCloudSession(TCloudPush *push, QObject *parent) : QObject(parent), m_push(push) {
    const int major = QOperatingSystemVersion::current().majorVersion();
    if (major > 0) FiOSMajorVersion = major;
    connect(&m_rest, &TCloudRest::answered, this, &TCloudSession::answered);
    connect(&m_rest, &TCloudRest::failed, this, &TCloudSession::failed);
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TCloudSession::Timer1Timer);
    Timer1.start();
    // Called once by hand so that the button states and the page text are right before the first
    // tick.
    Timer1Timer();
    // The push service is optional: without it, sign-in and paging still work through the REST
    // calls.
    if (!m_push) return;
    connect(m_push, &TCloudPush::connAck, this,
            [this](int code, const QString &d) { AddLine(CloudText::ConnAck(code, d)); });
    connect(m_push, &TCloudPush::subscribeAck, this,
            [this](int id, const QString &f, const QString &w, const QString &r) {
                AddLine(CloudText::SubscribeAck(id, f, w, r));
            });
    connect(m_push, &TCloudPush::unSubscribeAck, this,
            [this](int id, const QString &f, const QString &w) { AddLine(CloudText::UnSubscribeAck(id, f, w)); });
    connect(m_push, &TCloudPush::pubAck, this, [this](int id) { AddLine(CloudText::PubAck(id)); });
    connect(m_push, &TCloudPush::operationResponse, this, [this](int id, const QString &dev, const QString &json) {
        AddLine(CloudText::OperationResponse(id, dev, json));
    });
    connect(m_push, &TCloudPush::devStatusPush, this, [this](int id, const QString &dev, const QString &json) {
        AddLine(CloudText::DevStatusPush(id, dev, json));
    });
    connect(m_push, &TCloudPush::dataPointPush, this, &TCloudSession::DataPointPush);
    connect(m_push, &TCloudPush::handoffLoss, this, [this](int merged, int dropped) {
        // Losses are only added up here; Timer1Timer writes them as one line per tick, so a flood
        // of pushes does not flood the log too.
        m_merged += merged;
        m_dropped += dropped;
    });
}

TCloudSession::~TCloudSession() {
    // abort() disconnects the reply and emits nothing, so no answer reaches a session that is
    // being destroyed.
    m_rest.abort();
}

// Writes a text to the log, one entry per CRLF-separated line. m_log and m_logModel must hold the
// same lines, and m_logChars must be the sum of the sizes in m_log, because the trimming below
// relies on it.
void TCloudSession::AddLine(const QString &text) {
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        const QString kept = TLogModel::cutEntry(line);
        m_log.append(kept);
        m_logChars += kept.size();
        m_logModel.appendLine(kept, TLogModel::TLineStyle());
    }
    // Trimmed a quarter at a time, so the model is built again only that often.
    constexpr qint64 capChars = LogCapBytes / qint64(sizeof(char16_t));
    if (m_log.size() > LogCap + LogCap / 4 || m_logChars > capChars) {
        // Two limits apply. Were LogCap 1000, trimming by count would start at 1251 lines and drop
        // 251. When only the characters are over their cap, drop starts at 0 and the oldest lines
        // go until three quarters of the cap are left.
        qsizetype drop = qMax<qsizetype>(0, m_log.size() - LogCap);
        qint64 chars = m_logChars;
        for (qsizetype i = 0; i < drop; ++i) chars -= m_log[i].size();
        while (drop < m_log.size() && chars > capChars - capChars / 4) chars -= m_log[drop++].size();
        m_log.remove(0, drop);
        m_logChars = chars;
        m_logModel.clear();
        for (const QString &line : std::as_const(m_log)) m_logModel.appendLine(line, TLogModel::TLineStyle());
    }
    m_logModel.requestScrollToEnd();
}

void TCloudSession::FormShow() {
    m_windowShown = true;
    // A list kept by an operation that outlived the window is used again, not replaced.
    if (!m_devList) m_devList = std::make_unique<TCloudDevList>();
}

// An operation under way keeps the device list until it ends, so the page it
// builds has every device's data points and subscription.
void TCloudSession::FormClose() {
    m_windowShown = false;
    if (!busy()) m_devList.reset();
}

// Writes the collected push losses to the log and brings the paging controls up to date. It also
// runs outside the tick, from changePage and setStep, so it must give the same result however
// often it is called.
void TCloudSession::Timer1Timer() {
    // std::exchange sets the count to zero as it is read, so each loss is reported once.
    if (m_merged > 0) AddLine(CloudText::PushesMerged(std::exchange(m_merged, 0)));
    if (m_dropped > 0) AddLine(CloudText::PushesDropped(std::exchange(m_dropped, 0)));
    const bool previous = Aipage != 1;
    const bool next = Aipage != AiTotalpages;
    const QString page = QString::number(Aipage);
    // pagingChanged is emitted only when a button state or the page text differs from what was
    // last announced.
    if (previous == m_previousEnabled && next == m_nextEnabled && page == m_pageText) return;
    m_previousEnabled = previous;
    m_nextEnabled = next;
    m_pageText = page;
    Q_EMIT pagingChanged();
}

// Every change of step goes through here. busy() is compared before and after, so the signals mark
// a whole operation: DataPoints to LastValues emits nothing, while LastValues to Idle emits
// busyChanged and then operationDone.
void TCloudSession::setStep(TStep step) {
    const bool was = busy();
    m_step = step;
    // The buttons follow the new page at once, not only at the next tick,
    // so a stale "下一页" cannot lead past the last page.
    if (was && !busy()) Timer1Timer();
    // Finishes what FormClose put off when the window was closed during an operation.
    if (was && !busy() && !m_windowShown) m_devList.reset();
    if (was != busy()) Q_EMIT busyChanged(busy());
    if (was && !busy()) Q_EMIT operationDone();
}

// The step is set before the request goes out, since answered() and failed() go by m_step. This
// may be called from within answered(): TCloudRest lets go of the finished reply before it emits,
// so the next request is accepted.
void TCloudSession::post(TStep step, const QString &path, const QByteArray &body) {
    setStep(step);
    m_rest.PostJson(path, body);
}

void TCloudSession::setCaFile(const QString &path) {
    m_caFile = path;
    m_rest.setCaFile(path);
}

void TCloudSession::connectPush() {
    if (!m_push) return;
    // The path is passed on only when the file exists now; otherwise the push service gets an
    // empty one.
    m_push->SetCaFile(QFileInfo::exists(m_caFile) ? m_caFile : QString());
    // Handlers may be registered only after Init has succeeded.
    if (m_push->Init(m_pushHost, m_pushPort, PushSecurity)) {
        AddLine(CloudText::InitOk());
        m_push->RegisterHandlers();
    }
}

// Starts a sign-in and the push connection side by side; the REST chain does not wait for the push
// side or depend on it. False means only that an operation is under way: a refused base address is
// reported here and returns true.
bool TCloudSession::cxButtonEnterClick(const QString &user, const QString &password) {
    if (busy()) return false;
    if (!m_refusedRestBase.isEmpty()) {
        const QString report = CloudText::RestBaseRefused(m_refusedRestBase);
        AddLine(report);
        Q_EMIT errorReport(report);
        return true;
    }
    // A page whose devices had no rows is cleared as well, or its devices
    // would be listed twice.
    if (m_panel.RowCount() > 0 || !m_devRows.isEmpty()) ClearPage();
    // Comes after ClearPage, so the old page's devices are unsubscribed before the push service is
    // initialised again.
    connectPush();
    if (m_push && m_push->Connect(user, password)) AddLine(CloudText::ConnectStarted());
    post(TStep::SignIn, CloudRest::LoginPath(), CloudRest::LoginBody(user, password));
    return true;
}

// Drops the shown page and requests another one. The page number is not checked here; the buttons
// are held to the range by the states that Timer1Timer computes.
bool TCloudSession::changePage(int page) {
    if (busy()) return false;
    ClearPage();
    Aipage = page;
    // The page box shows the chosen page at once, not at the next tick.
    Timer1Timer();
    RequestDevs();
    return true;
}

bool TCloudSession::cxButtonNextClick() { return changePage(Aipage + 1); }

bool TCloudSession::cxButtonPreviousClick() { return changePage(Aipage - 1); }

bool TCloudSession::cbbPageCloseUp(int index) {
    // The box counts from 0 and pages from 1, so index 2 is page 3. No selection (-1) or the page
    // already shown starts nothing.
    if (index < 0 || index + 1 == Aipage) return false;
    return changePage(index + 1);
}

void TCloudSession::Cancel() {
    if (!busy()) return;
    // Aborting first means that neither answered() nor failed() follows for the dropped request.
    m_rest.abort();
    // Only in this step are devices listed without their points. In LastValues the rows are
    // complete except for their values, so they stay.
    if (m_step == TStep::DataPoints) ClearPage();
    AddLine(CloudText::Cancelled());
    setStep(TStep::Idle);
}

void TCloudSession::RequestDevs() { post(TStep::Devs, CloudRest::DevsPath(), CloudRest::DevsBody(AsToken, Aipage)); }

// Asks about the devices that ReadDevs has just put into AJaDevIds, so it must follow that call.
void TCloudSession::RequestDataPointInfo() {
    post(TStep::DataPoints, CloudRest::DataPointInfoPath(), CloudRest::DataPointInfoBody(AJaDevIds, AsToken));
}

// When this returns false, the operation has already been ended and reported, and the caller only
// has to return. The step is tested before setStep overwrites it.
bool TCloudSession::usable(const CloudAnswer::TVerdict &verdict, const QString &path) {
    if (verdict.kind == CloudAnswer::TVerdict::TKind::Usable) return true;
    // Devices listed without their data points would stay so: they go.
    if (m_step == TStep::DataPoints) ClearPage();
    setStep(TStep::Idle);
    const QString report = CloudAnswer::VerdictText(verdict, path);
    AddLine(report);
    Q_EMIT errorReport(report);
    return false;
}

void TCloudSession::reportSkipped(int skipped, int entries, const QString &path) {
    if (skipped > 0)
        AddLine(resStr(QStringLiteral("resCloudAnswerSkipped"))
                    .arg(QString::number(skipped), QString::number(entries), path));
}

void TCloudSession::answered(const QString &path, const QString &text) {
    switch (m_step) {
    // Nothing was asked for, so the text is dropped.
    case TStep::Idle: return;
    case TStep::SignIn: {
        const CloudAnswer::TLogin login = CloudAnswer::ReadLogin(text);
        if (!login.accepted) {
            AddLine(CloudText::SignInRefused());
            setStep(TStep::Idle);
            return;
        }
        // An accepted answer without a token leaves AsToken as it was.
        if (login.token) AsToken = *login.token;
        Aipage = 1;
        RequestDevs();
        return;
    }
    case TStep::Devs:
        if (!usable(CloudAnswer::JudgeDevs(text), path)) return;
        ReadDevs(text, path);
        // A page without devices has nothing to ask about: no empty list goes to the cloud.
        if (AJaDevIds.isEmpty()) {
            setStep(TStep::Idle);
            return;
        }
        RequestDataPointInfo();
        return;
    case TStep::DataPoints: {
        if (!usable(CloudAnswer::JudgeList(text), path)) return;
        QList<CloudRest::TDevDataId> ids;
        // A duplicate row has already been reported by ReadDataPointInfo; with no ids there is
        // nothing to ask for. Either way the operation ends and the rows made so far stay.
        if (!ReadDataPointInfo(text, &ids) || ids.isEmpty()) {
            setStep(TStep::Idle);
            return;
        }
        post(TStep::LastValues, CloudRest::LastDataPath(), CloudRest::LastDataBody(ids, AsToken));
        return;
    }
    case TStep::LastValues:
        if (!usable(CloudAnswer::JudgeList(text), path)) return;
        ReadLastValues(text, path);
        setStep(TStep::Idle);
        return;
    }
}

void TCloudSession::failed(const QString &, const QString &host, const QString &reason) {
    // Devices listed without their data points would stay so: they go.
    if (m_step == TStep::DataPoints) ClearPage();
    // Set to Idle before the report goes out, so a slot on errorReport finds the session ready for
    // a new operation.
    setStep(TStep::Idle);
    const QString report = CloudText::RequestFailed(host, reason);
    AddLine(report);
    Q_EMIT errorReport(report);
}

// Takes in one device page. Each usable device goes to three places: AJaDevIds for the next
// request, m_devList for its slaves and points, and m_devRows for the display and for
// unsubscribing later.
void TCloudSession::ReadDevs(const QString &text, const QString &path) {
    AJaDevIds = QStringList();
    const CloudAnswer::TDevPage page = CloudAnswer::ReadDevs(text);
    reportSkipped(page.entries - int(page.devs.size()), page.entries, path);
    // Without a total the earlier page list is kept. A total of 30 gives PageCount 3 and the
    // entries "1", "2" and "3".
    if (page.total) {
        AiTotalpages = CloudRest::PageCount(*page.total);
        m_pages.clear();
        for (int i = 1; i <= AiTotalpages; ++i) m_pages.append(QString::number(i));
        Q_EMIT pagesChanged();
    }
    for (const CloudAnswer::TDevEntry &d : page.devs) {
        AJaDevIds.append(d.devid);
        if (m_devList) m_devList->Add(d.devid, d.name, quint8(d.onlineStatus));
        m_devRows.append({d.onlineStatus, d.name, d.devid});
    }
    if (!page.devs.isEmpty()) Q_EMIT devRowsChanged();
}

// Walks devices, slaves and points, subscribes each known device, and builds records and panel
// rows. Entries of the wrong shape are skipped one by one; only a duplicate row stops the walk and
// returns false. The ids collected in lastIds become the next request.
bool TCloudSession::ReadDataPointInfo(const QString &text, QList<CloudRest::TDevDataId> *lastIds) {
    using CloudAnswer::Integer;
    const auto answer = CloudAnswer::Accepted(text);
    const QJsonArray data = answer ? answer->value(QStringLiteral("data")).toArray() : QJsonArray();
    for (const QJsonValue &e : data) {
        const QJsonObject element = e.toObject();
        const QJsonValue devIdValue = element.value(QStringLiteral("deviceId"));
        if (!devIdValue.isString()) continue;
        const QString devId = devIdValue.toString();
        TCloudDev *dev = m_devList ? m_devList->FindDev(devId) : nullptr;
        // A device that is not in the list is neither subscribed nor shown.
        if (!dev) continue;
        // Subscribed before its slaves are read, so a device without usable slaves is subscribed
        // as well.
        SubscribeDev(devId);
        const QJsonArray slaves = element.value(QStringLiteral("slaves")).toArray();
        for (qsizetype i = 0; i < slaves.size(); ++i) {
            const QJsonObject s = slaves[i].toObject();
            const QJsonValue slaveName = s.value(QStringLiteral("slaveName"));
            const QJsonValue slaveIndex = s.value(QStringLiteral("slaveIndex"));
            const QJsonValue descriptions = s.value(QStringLiteral("iotDataDescription"));
            if (!slaveName.isString() || !slaveIndex.isString() || !descriptions.isArray()) continue;
            TSlave *slave = dev->AddSlave(slaveIndex.toString(), slaveName.toString());
            const QJsonArray points = descriptions.toArray();
            for (qsizetype j = 0; j < points.size(); ++j) {
                const QJsonObject p = points[j].toObject();
                const QJsonValue name = p.value(QStringLiteral("name"));
                const auto type = Integer(p.value(QStringLiteral("type")), INT32_MIN, INT32_MAX);
                const auto id = Integer(p.value(QStringLiteral("id")), INT32_MIN, INT32_MAX);
                const QJsonValue cmd = p.value(QStringLiteral("iotModbusDataCmd"));
                if (!name.isString() || !type || !id || !cmd.isObject()) continue;
                const QString unit = p.value(QStringLiteral("unit")).toString();
                const auto writeRead = Integer(cmd.toObject().value(QStringLiteral("writeRead")), INT32_MIN, INT32_MAX);
                // A point without a usable writeRead gets no record and no row, but its id is
                // still added below.
                if (writeRead) {
                    slave->AddPoint(name.toString(), unit, qint32(*id), quint8(*type), quint8(*writeRead));
                    QString refused;
                    // The title is added before the point's row, so it stands above it. For device
                    // "A1" the first point makes "TA1" and then, say, "SA115"; later points make
                    // only their own row. The || stops at the first refusal, so refused names the
                    // row that caused it.
                    if ((i == 0 && j == 0 && !m_panel.AddTitleFrame(devId, dev->DevName, &refused)) ||
                        !m_panel.AddPointFrame(*type, *writeRead, qint32(*id), devId, slave->SlaveIndex,
                                               slave->SlaveName, name.toString(), unit, &refused)) {
                        // The rows made so far stay; the last values are not asked for.
                        const QString report = CloudText::DuplicateRow(refused);
                        AddLine(report);
                        Q_EMIT errorReport(report);
                        return false;
                    }
                }
                if (lastIds) lastIds->append({devId, slave->SlaveIndex, QString::number(*id)});
            }
        }
    }
    return true;
}

void TCloudSession::ReadLastValues(const QString &text, const QString &path) {
    int entries = 0;
    const QList<CloudAnswer::TLastValue> values = CloudAnswer::ReadLastValues(text, &entries);
    reportSkipped(entries - int(values.size()), entries, path);
    // Values whose key has no row are ignored, because SetValue just returns false for them. The
    // lambda gives LastValueOn the optional result that SetValue expects.
    for (const CloudAnswer::TLastValue &v : values)
        m_panel.SetValue(CloudValue::RowKey(v.deviceId, v.slaveIndex, v.dataPointId), v.value,
                         [](const QString &t) { return std::optional<bool>(CloudValue::LastValueOn(t)); });
}

void TCloudSession::DataPointPush(int msgId, const QString &devId, const QString &json) {
    // The raw text is logged before it is parsed, so a push that cannot be read still shows in the
    // log.
    AddLine(CloudText::DataPointPush(msgId, devId, json));
    const auto points = CloudValue::ReadPush(json);
    if (!points) return;
    for (const CloudValue::TPushPoint &p : *points) {
        // An incomplete point is not logged as parsed, but its value is still offered to the
        // panel.
        if (p.complete) AddLine(CloudText::DataPointParsed(p.slaveIndex, p.pointId, p.value));
        m_panel.SetValue(CloudValue::RowKey(devId, p.slaveIndex, p.pointId), p.value, &CloudValue::PushValueOn);
    }
}

void TCloudSession::SubscribeDev(const QString &devId) {
    if (!m_push) return;
    const int id = m_push->SubscribeDev(devId);
    // Ids from 0 up are message ids. NotConnected (-1) means that the subscription is kept for
    // later; other negative numbers are failures.
    if (id >= 0) AddLine(CloudText::SubscribeStarted(id));
    else AddLine(id == TCloudPush::NotConnected ? CloudText::SubscribeWaits() : CloudText::SubscribeFailed());
}

void TCloudSession::UnSubscribeDevs() {
    if (!m_push) return;
    for (const TDevRow &r : m_devRows) {
        const int id = m_push->UnSubscribeDev(r.id);
        AddLine(id < 0 ? CloudText::UnSubscribeFailed() : CloudText::UnSubscribeStarted(id));
    }
}

// Unsubscribing comes first because it walks m_devRows, which is emptied next. Calling this on an
// empty page does nothing and emits nothing.
void TCloudSession::ClearPage() {
    UnSubscribeDevs();
    if (!m_devRows.isEmpty()) {
        m_devRows.clear();
        Q_EMIT devRowsChanged();
    }
    m_panel.Clear();
}

// Shows the new state at once and then sends it: a row that is on turns off and publishes "0". If
// publish fails, the old state is put back, which emits rowChanged a second time.
void TCloudSession::SwitchConfirmed(const QString &rowName) {
    TCloudRow *row = m_panel.RowByName(rowName);
    if (!row || row->kind != TCloudRow::Switch) return;
    const bool was = row->on;
    m_panel.SetOn(row, !was);
    // A change the library did not send must not stay on screen as done.
    if (!publish(*row, was ? QStringLiteral("0") : QStringLiteral("1"))) m_panel.SetOn(row, was);
}

void TCloudSession::EditDone(const QString &rowName, const QString &text) {
    TCloudRow *row = m_panel.RowByName(rowName);
    if (!row || row->kind != TCloudRow::Edit) return;
    // A copy, since SetText overwrites the row's value and a failed publish needs the old text
    // back.
    const QString was = row->value;
    m_panel.SetText(row, text);
    if (!publish(*row, text)) m_panel.SetText(row, was);
}

// True keeps the change on the screen. Without a push service nothing is sent and the change
// stays; otherwise a message id from 0 up counts as sent, and a negative result is logged with the
// point's name.
bool TCloudSession::publish(const TCloudRow &row, const QString &value) {
    if (!m_push) return true;
    if (m_push->PublishSetSlaveDataPoint(row.FDevId, row.FSlaveIndex, row.FPointId, value) >= 0) return true;
    AddLine(CloudText::SetNotSent(row.pointName));
    return false;
}
