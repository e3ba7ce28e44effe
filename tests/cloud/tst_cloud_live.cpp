// The cloud window's logic against the cloud simulator zeqio-cloud and its
// mosquitto broker: sign-in over HTTPS, three pages of devices, rows filled
// with last values, live pushes, a switch set through the broker, a refused
// sign-in and a broker and cloud whose certificates come from another CA.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "base/resource_strings.h"
#include "cloud/cloud_session.h"
#include "cloud/library/zeq_push_library.h"
#include "cloud/test_ca.h"
#include "cloud_process.h"

namespace {
// Milliseconds, the upper limit for the waits below. Each wait returns as soon as its condition
// holds, so only a failing run takes this long.
constexpr int kWait = 60000;
const QString kDev1 = QStringLiteral("ZEQ2026000001");
}  // namespace

// The slots run in the order declared and share one signed-in session. Page one, filled by the
// sign-in, supplies the rows for the push and switch tests. The paging test leaves page 3 showing,
// which the refused sign-in then expects, so a slot moved or run alone fails.
class TstCloudLive : public QObject {
    Q_OBJECT
    TCloudProcess m_cloud;
    // Declared before m_s, which keeps a raw pointer to it, so that member destruction also ends
    // the session first.
    std::unique_ptr<TZeqPushLibrary> m_push;
    std::unique_ptr<TCloudSession> m_s;

    // Both callers run this before FormShow and sign-in. The CA file is a parameter so that
    // otherCaRefused can keep the same servers and change only what the client trusts.
    void point(TCloudSession &s, const QString &caFile) {
        s.rest().setBase(QUrl(m_cloud.restBase()));
        s.setCaFile(caFile);
        s.setPushHost(m_cloud.pushHost());
        s.setPushPort(m_cloud.pushPort());
    }
    // An operation that has already ended returns true at once, because its signal would not come
    // again. No event loop runs between the check and the spy, so an end delivered through this
    // thread's loop is not missed.
    bool finish(TCloudSession &s) {
        if (!s.busy()) return true;
        QSignalSpy done(&s, &TCloudSession::operationDone);
        return done.wait(kWait);
    }
    // Waits for a log line holding `part`, from line `from` on.
    bool waitLine(TCloudSession &s, const QString &part, qsizetype from = 0) {
        // qWaitFor keeps the event loop turning, so new lines can arrive between two polls. Lines
        // already logged count too, so a test that needs a fresh line passes the log size it took
        // before acting.
        return QTest::qWaitFor([&] {
            for (qsizetype i = from; i < s.logLines().size(); ++i)
                if (s.logLines()[i].contains(part)) return true;
            return false;
        }, kWait);
    }

private Q_SLOTS:
    void initTestCase() {
        // Fixed first, because refusedSignIn compares a log line with its English text.
        TResourceStrings::instance().setActiveLocale(0);
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorString()));
        m_push = std::make_unique<TZeqPushLibrary>();
        m_s = std::make_unique<TCloudSession>(m_push.get());
        point(*m_s, m_cloud.caFile());
        m_s->FormShow();
    }
    void cleanupTestCase() {
        // The session goes before the library it points to, and the simulator stops only when no
        // client is left.
        m_s.reset();
        m_push.reset();
        m_cloud.stop();
    }

    void signInShowsPageOne() {
        TCloudSession &s = *m_s;
        QVERIFY(s.cxButtonEnterClick(QStringLiteral("demo"), QStringLiteral("zeqio-demo")));
        QVERIFY(finish(s));
        QVERIFY(s.logLines().contains(QStringLiteral("初始化成功")));
        QVERIFY(s.logLines().contains(QStringLiteral("连接已发起")));
        // 30 devices at 12 a page: 12, 12 and the 6 that nextPageAndPageBox finds on page 3.
        QCOMPARE(s.AiTotalpages, 3);
        QCOMPARE(s.pages(), (QStringList{"1", "2", "3"}));
        QCOMPARE(s.devRows().size(), 12);
        QCOMPARE(s.devRows().first().id, kDev1);
        QCOMPARE(s.devRows().at(2).status, quint16(0));
        // Rows of every kind, filled with the last values.
        QVERIFY(s.panel().RowByName(QStringLiteral("T") + kDev1));
        // A key is device id, slave index and point id run together, so "12" here is slave 1,
        // point 2.
        QCOMPARE(s.panel().RowByKey(kDev1 + QStringLiteral("12"))->kind, TCloudRow::Edit);
        QCOMPARE(s.panel().RowByKey(kDev1 + QStringLiteral("12"))->value, QStringLiteral("5.00"));
        QCOMPARE(s.panel().RowByKey(kDev1 + QStringLiteral("13"))->kind, TCloudRow::RadioButton);
        QCOMPARE(s.panel().RowByKey(kDev1 + QStringLiteral("14"))->kind, TCloudRow::Switch);
        QVERIFY(s.panel().ContainsKey(kDev1 + QStringLiteral("15")));  // access 2: no row
        QVERIFY(!s.panel().RowByKey(kDev1 + QStringLiteral("15")));
        QCOMPARE(s.panel().RowByKey(kDev1 + QStringLiteral("16"))->value, QStringLiteral("auto"));
        QCOMPARE(s.panel().RowByKey(kDev1 + QStringLiteral("16"))->unit, QString());
        // The broker connection is not part of the operation that finish() waits for, so its
        // result is awaited in the log.
        QVERIFY(waitLine(s, QStringLiteral("连接成功")));
    }

    void pushedValueReachesItsRow() {
        TCloudSession &s = *m_s;
        // Subscribed on the page; the simulator changes this value every second.
        QVERIFY(waitLine(s, QStringLiteral("设备ID(或用户名):") + kDev1));
        TCloudRow *temperature = s.panel().RowByKey(kDev1 + QStringLiteral("11"));
        QVERIFY(temperature);
        QSignalSpy changed(&s.panel(), &TCloudPanel::rowChanged);
        // Other rows change as well, so every recorded signal is searched for this row.
        QVERIFY(QTest::qWaitFor([&] {
            for (const auto &args : changed)
                if (args.at(0).value<TCloudRow *>() == temperature) return true;
            return false;
        }, kWait));
        QVERIFY(waitLine(s, QStringLiteral("【设备数据点推送事件:数据解析】从机序号:1, 数据点:1,值:") + temperature->value));
    }

    void pushForADeviceOffThePage() {
        TCloudSession &s = *m_s;
        // Device 29 is on page 3; its pushes are logged and change no row.
        const QString off = QStringLiteral("ZEQ2026000029");
        // Subscribed through the library and not the session, so the page knows nothing of this
        // device.
        QVERIFY(m_push->SubscribeDev(off) > 0);
        const qsizetype from = s.logLines().size();
        QSignalSpy changed(&s.panel(), &TCloudPanel::rowChanged);
        QVERIFY(waitLine(s, QStringLiteral("设备ID:") + off, from));
        // Page one is still subscribed and its rows may change meanwhile, so the device id is
        // checked, not the number of signals.
        for (const auto &args : changed) QVERIFY(args.at(0).value<TCloudRow *>()->FDevId != off);
        QVERIFY(m_push->UnSubscribeDev(off) > 0);
    }

    void switchSetThroughTheBroker_data() {
        QTest::addColumn<QString>("sent");
        // The order matters: the switch starts off, "1" turns it on, and "0" turns it off again,
        // as it was found.
        QTest::newRow("on") << "1";
        QTest::newRow("off again") << "0";
    }
    void switchSetThroughTheBroker() {
        QFETCH(QString, sent);
        TCloudSession &s = *m_s;
        const QString name = QStringLiteral("S") + kDev1 + QStringLiteral("14");
        TCloudRow *row = s.panel().RowByName(name);
        QVERIFY(row);
        QCOMPARE(row->on, sent != "1");
        const qsizetype from = s.logLines().size();
        s.SwitchConfirmed(name);
        // The row changes at once, before the event loop runs and so before the broker's answer
        // can come.
        QCOMPARE(row->on, sent == "1");
        QVERIFY(waitLine(s, QStringLiteral("【推送事件】"), from));
        // The simulator applies the set and answers it.
        QVERIFY(waitLine(s, QStringLiteral("【 设备数据点操作应答推送事件】"), from));
        // Searching from the saved position keeps the second data row from matching the answer to
        // the first.
        QVERIFY(waitLine(s, QStringLiteral("\"value\":\"%1\"").arg(sent), from));
    }

    void nextPageAndPageBox() {
        TCloudSession &s = *m_s;
        const qsizetype from = s.logLines().size();
        QVERIFY(s.cxButtonNextClick());
        QVERIFY(finish(s));
        QCOMPARE(s.Aipage, 2);
        QCOMPARE(s.devRows().first().id, QStringLiteral("ZEQ2026000013"));
        QVERIFY(!s.panel().RowByName(QStringLiteral("T") + kDev1));
        QVERIFY(s.panel().RowByName(QStringLiteral("TZEQ2026000013")));
        QVERIFY(waitLine(s, QStringLiteral("ZEQ_UnSubscribeDevParsed 取消订阅已发起 MsgId:"), from));
        // The box index counts from 0, so 2 asks for page 3.
        QVERIFY(s.cbbPageCloseUp(2));
        QVERIFY(finish(s));
        QCOMPARE(s.Aipage, 3);
        QCOMPARE(s.devRows().size(), 6);
        // Called directly, so the button states are worked out now instead of at the timer's next
        // tick.
        s.Timer1Timer();
        QVERIFY(s.previousEnabled());
        QVERIFY(!s.nextEnabled());
    }

    void refusedSignIn() {
        TCloudSession &s = *m_s;
        const QString token = s.AsToken;
        const qsizetype from = s.logLines().size();
        QVERIFY(s.cxButtonEnterClick(QStringLiteral("demo"), QStringLiteral("not-the-password")));
        QVERIFY(finish(s));
        QCOMPARE(s.logLines().last(), QStringLiteral("Sign-in refused"));
        QVERIFY(waitLine(s, QStringLiteral("连接失败"), from));
        for (const QString &line : s.logLines()) QVERIFY(!line.contains(QStringLiteral("not-the-password")));
        // The page is cleared before every sign-in; the refusal changes nothing more.
        QVERIFY(s.devRows().isEmpty());
        QCOMPARE(s.panel().RowCount(), 0);
        // Still the page that nextPageAndPageBox left.
        QCOMPARE(s.Aipage, 3);
        QCOMPARE(s.AsToken, token);
    }

    // A cloud whose certificates come from another CA: the REST call ends
    // with a report naming the host, and the broker is refused.
    void otherCaRefused() {
        QTemporaryDir dir;
        TTestCa other;
        QVERIFY2(other.make(dir.path(), QStringLiteral("foreign")), qPrintable(other.error));
        TCloudSession s(m_push.get());
        // The servers stay the same; this client is given the foreign CA, so it can verify neither
        // of them.
        point(s, other.caPem);
        s.FormShow();
        QSignalSpy errors(&s, &TCloudSession::errorReport);
        QVERIFY(s.cxButtonEnterClick(QStringLiteral("demo"), QStringLiteral("zeqio-demo")));
        QVERIFY(finish(s));
        // Only the REST failure makes a report; the broker's refusal shows up in the log.
        QCOMPARE(errors.size(), 1);
        const QString report = errors.at(0).at(0).toString();
        QVERIFY2(report.contains(QUrl(m_cloud.restBase()).host()), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("certificate"), Qt::CaseInsensitive), qPrintable(report));
        QVERIFY(s.devRows().isEmpty());
        // No start position is needed, because this session is new and its log holds this one
        // attempt.
        QVERIFY(waitLine(s, QStringLiteral(" ReturnCode:-2 ;")));
        QVERIFY(!s.logLines().contains(QStringLiteral("连接成功")));
    }
};

QTEST_GUILESS_MAIN(TstCloudLive)
#include "tst_cloud_live.moc"
