// The cloud window on screen (offscreen platform), found by objectName and
// driven like an operator, against the cloud simulator and its broker.
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTreeWidget>
#include <QWheelEvent>

#include "app/builtin_language.h"
#include "app/cloud_settings.h"
#include "app/ini_settings.h"
#include "app/main_controller.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "cloud/cloud_session.h"
#include "cloud/cloud_texts.h"
#include "cloud/library/zeq_push_library.h"
#include "cloud_process.h"
#include "ui/cloud_frames.h"
#include "ui/frm_cloud.h"
#include "ui/log_view.h"
#include "ui/toggle_switch.h"

namespace {
// Milliseconds. The waits that use it return as soon as their condition holds, so a large bound
// costs time only when something fails.
constexpr int kWait = 60000;
// First device on page 1 of the simulator. Row names are a prefix letter, the device id, the slave
// index and the point number, so "E" + kDev1 + "12" is slave 1, point 2.
const QString kDev1 = QStringLiteral("ZEQ2026000001");

// English, or the built-in Chinese table.
void setLanguage(int locale) {
    // The table is one per process, so a language set by one test stays for the next. Resetting
    // first keeps Chinese texts from surviving a switch back to English.
    TResourceStrings &r = TResourceStrings::instance();
    r.resetAll();
    r.setActiveLocale(locale);
    // 2052 is the Windows locale id for Simplified Chinese. Any other value keeps the texts that
    // resetAll() left.
    if (locale != 2052) return;
    for (const TBuiltinTranslation &e : builtinChineseTranslations())
        r.setText(QString::fromLatin1(e.name), QString::fromUtf8(e.text));
}

// Widgets of none of the three types, such as the form itself, answer with their window title. w
// must not be null, which captions() checks before calling.
QString captionOf(QWidget *w) {
    if (auto *b = qobject_cast<QPushButton *>(w)) return b->text();
    if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
    if (auto *g = qobject_cast<QGroupBox *>(w)) return g->title();
    return w->windowTitle();
}
}  // namespace

// Drives one window, one session and one simulator through a single operator's day. Qt Test runs
// the slots in declaration order and they share this state: signInAndPage() lists the devices
// whose rows switchRow(), editRow() and changeNotSentGoesBack() use, and the paging test then
// replaces those rows. Moving or dropping a slot can therefore break the ones after it. From
// panelMouseRules() on, tests build their own session and window.
class TstFrmCloud : public QObject {
    Q_OBJECT
    TCloudProcess m_cloud;
    // Named by ZEQIO_CONFIG_DIR during the run; QTemporaryDir removes the directory when the test
    // object goes.
    QTemporaryDir m_config;
    // Declared in order of dependence: the session is given a raw pointer to the library, and the
    // window one to the session. Members are destroyed in reverse, so users go before what they
    // use.
    std::unique_ptr<TZeqPushLibrary> m_push;
    std::unique_ptr<TCloudSession> m_session;
    std::unique_ptr<TFrmCloud> m_w;

    // Searches the descendants of the shared window, not the window itself. Most callers
    // dereference the result at once, so the warning is what names a missing widget before a
    // crash.
    template <typename T>
    T *find(const QString &name) {
        T *w = m_w->findChild<T *>(name);
        if (!w) qWarning("no %s", qPrintable(name));
        return w;
    }
    // An operation that has already ended will not emit operationDone again, hence the busy()
    // check before waiting. The wait runs the event loop, and false means kWait passed without the
    // signal.
    bool finish() {
        if (!m_session->busy()) return true;
        QSignalSpy done(m_session.get(), &TCloudSession::operationDone);
        return done.wait(kWait);
    }
    // What the log view shows.
    QString logText() {
        // Rebuilt from the model on each call. The length of this text serves as a position: tests
        // note it before an action and search only what follows.
        const TLogModel *m = find<TLogView>("MemoLog")->logModel();
        QStringList lines;
        for (int i = 0; i < m->lineCount(); ++i) lines << m->lineText(i);
        return lines.join(u'\n');
    }
    // The push host is left alone, so the one set in initTestCase() stays in use for a second
    // simulator too.
    void pointAt(const TCloudProcess &cloud) {
        m_session->rest().setBase(QUrl(cloud.restBase()));
        m_session->setCaFile(cloud.caFile());
        m_session->setPushPort(cloud.pushPort());
    }
    // from is a character offset into logText() taken before the action under test; without it an
    // equal line from an earlier test would satisfy the search. The text is read again on each
    // poll while events run.
    bool logShows(const QString &part, int from) {
        return QTest::qWaitFor([&] { return logText().indexOf(part, from) >= 0; }, kWait);
    }

private Q_SLOTS:
    void initTestCase() {
        // Set before the iniOpt() call below, so that the settings are looked up with the
        // temporary directory already in place.
        qputenv("ZEQIO_CONFIG_DIR", m_config.path().toUtf8());
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorString()));
        m_push = std::make_unique<TZeqPushLibrary>();
        m_session = std::make_unique<TCloudSession>(m_push.get());
        m_session->rest().setBase(QUrl(m_cloud.restBase()));
        m_session->setCaFile(m_cloud.caFile());
        m_session->setPushHost(m_cloud.pushHost());
        m_session->setPushPort(m_cloud.pushPort());
        m_w = std::make_unique<TFrmCloud>(m_session.get());
        // Stored before the first showCloud(); windowOfItsOwn() expects to find this name in the
        // user name box.
        iniOpt().setCloudUserName(QStringLiteral("demo"));
    }
    void cleanupTestCase() {
        // Window, then session, then library: each was handed a raw pointer to the next. The
        // simulator stops last, when no client is left.
        m_w.reset();
        m_session.reset();
        m_push.reset();
        m_cloud.stop();
    }

    void captions_data() {
        QTest::addColumn<int>("locale");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        // Object name, English caption, Chinese caption. The trailing spaces in "Previous " and
        // "Next " belong to the expected text, since QCOMPARE is exact.
        const QList<std::tuple<const char *, const char *, const char *>> rows{
            {"FrmCloud", "ZEQ Cloud", "ZEQ云"},
            {"LabEdtUserNameLabel", "User Name", "用户名"},
            {"LabEdtPassWordLabel", "Password", "密码"},
            {"cxButtonEnter", "register", "登录"},
            {"cxButtonPrevious", "Previous ", "上一页"},
            {"cxButtonNext", "Next ", "下一页"},
            {"cxLabelNo", "Page", "第"},
            {"cxlabelPage", "", "页"},
            {"CloudGroup2", "Device List", "设备列表"},
            {"CloudGroup3", "Parameters", "参数"}};
        // Each entry gives two data rows, so the 10 entries make 20 runs of captions(). The prefix
        // keeps the row tags distinct.
        for (const auto &[name, en, zh] : rows) {
            QTest::addRow("en %s", name) << 0 << QString::fromLatin1(name) << QString::fromUtf8(en);
            QTest::addRow("zh %s", name) << 2052 << QString::fromLatin1(name) << QString::fromUtf8(zh);
        }
    }
    void captions() {
        QFETCH(int, locale);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        setLanguage(locale);
        // The window is still open from the previous data row; closing it makes the next call a
        // fresh show under the language just set.
        m_w->close();
        m_w->showCloud();
        // findChild() never returns the object it is called on, so the form has to be named
        // separately.
        QWidget *w = name == "FrmCloud" ? m_w.get() : find<QWidget>(name);
        QVERIFY(w);
        QCOMPARE(captionOf(w), caption);
        const QString column = locale == 2052 ? QStringLiteral("设备名称") : QStringLiteral("Device Name");
        QCOMPARE(find<QTreeWidget>("cxListViewDev")->headerItem()->text(1), column);
    }

    void windowOfItsOwn() {
        // The last row of captions() leaves Chinese active, and the table outlives that test.
        setLanguage(0);
        m_w->showCloud();
        QVERIFY(m_w->isWindow());
        QVERIFY(!m_w->isModal());
        QVERIFY(!m_w->parentWidget());
        QLineEdit *password = find<QLineEdit>("LabEdtPassWord");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The widget is passed along so that a style which answers differently for this one box is
        // asked about it.
        QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int('*'));
        QCOMPARE(find<QLineEdit>("LabEdtUserName")->text(), QStringLiteral("demo"));  // the saved name
        // Nobody has signed in yet, so there is no page to go to in either direction.
        QVERIFY(!find<QPushButton>("cxButtonPrevious")->isEnabled());
        QVERIFY(!find<QPushButton>("cxButtonNext")->isEnabled());
    }

    void signInAndPage() {
        const int from = logText().size();
        find<QLineEdit>("LabEdtPassWord")->setText(QStringLiteral("zeqio-demo"));
        QTest::mouseClick(find<QPushButton>("cxButtonEnter"), Qt::LeftButton);
        // Checked with no event loop in between: the click itself must start the operation and
        // disable the button, or a second click could start another.
        QVERIFY(m_session->busy());
        QVERIFY(!find<QPushButton>("cxButtonEnter")->isEnabled());  // one operation at a time
        QVERIFY(finish());
        QVERIFY(find<QPushButton>("cxButtonEnter")->isEnabled());
        auto *list = find<QTreeWidget>("cxListViewDev");
        // A full page holds 12 devices. With three pages and 6 devices on the last, the simulator
        // lists 12 + 12 + 6 = 30.
        QCOMPARE(list->topLevelItemCount(), 12);
        QCOMPARE(list->topLevelItem(0)->text(2), kDev1);
        QCOMPARE(list->iconSize(), QSize(32, 32));
        QVERIFY(!list->topLevelItem(0)->icon(0).isNull());
        QCOMPARE(list->topLevelItem(2)->data(0, Qt::UserRole).toInt(), 0);  // off-line device
        auto *page = find<QComboBox>("cbbPage");
        QCOMPARE(page->count(), 3);
        // The timer's slot is called directly, so the state of the page controls can be checked
        // without waiting for a tick.
        m_session->Timer1Timer();
        QVERIFY(find<QPushButton>("cxButtonNext")->isEnabled());
        QVERIFY(!find<QPushButton>("cxButtonPrevious")->isEnabled());
        QCOMPARE(page->currentText(), QStringLiteral("1"));
        // Rows by name, with their values.
        QVERIFY(m_w->rowFrame(QStringLiteral("T") + kDev1));
        // The cast gives null both for a missing row and for a row of another kind, so the QVERIFY
        // after it covers both.
        auto *edit = qobject_cast<TEditFrame *>(m_w->rowFrame(QStringLiteral("E") + kDev1 + QStringLiteral("12")));
        QVERIFY(edit);
        QCOMPARE(edit->tag(), 1);
        QCOMPARE(edit->edit()->text(), QStringLiteral("5.00"));
        auto *radio = qobject_cast<TRadioButtonFrame *>(m_w->rowFrame(QStringLiteral("R") + kDev1 + QStringLiteral("13")));
        QVERIFY(radio);
        QCOMPARE(radio->tag(), 10);
        auto *label = qobject_cast<TLabelFrame *>(m_w->rowFrame(QStringLiteral("L") + kDev1 + QStringLiteral("16")));
        QVERIFY(label);
        QCOMPARE(label->valueLabel()->text(), QStringLiteral("auto"));
        // Log lines like this one are Chinese even though English captions are active. The line is
        // polled for because it need not be there yet when the operation ends.
        QVERIFY(logShows(QStringLiteral("连接成功"), from));
        // The password never reaches the log view.
        QVERIFY(!logText().contains(QStringLiteral("zeqio-demo")));
    }

    // Releasing the mouse over a switch asks first; Cancel changes nothing,
    // OK flips it and the cloud answers the set.
    void switchRow() {
        auto *frame = qobject_cast<TSwitchFrame *>(m_w->rowFrame(QStringLiteral("S") + kDev1 + QStringLiteral("14")));
        QVERIFY(frame);
        QCOMPARE(frame->tag(), 11);
        TToggleSwitch *sw = frame->toggle();
        const bool before = sw->isOn();
        int asked = 0;
        // The hook answers in place of a dialog, which would block the test. It refers to the
        // local counter, so changeNotSentGoesBack() installs its own before it clicks a switch.
        m_w->confirmFlip = [&](QWidget *) { ++asked; return false; };
        QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
        QCOMPARE(asked, 1);
        QCOMPARE(sw->isOn(), before);
        // Taken between the refused and the accepted click, so that only the answer to the second
        // one can match.
        const int from = logText().size();
        m_w->confirmFlip = [&](QWidget *) { ++asked; return true; };
        QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
        QCOMPARE(asked, 2);
        // Compared right after the click: the switch shows the new state before the cloud has
        // answered.
        QCOMPARE(sw->isOn(), !before);
        // The value sent is the new state: a switch that was on expects "value":"0", one that was
        // off "value":"1".
        QVERIFY(logShows(QStringLiteral("\"value\":\"%1\"").arg(before ? "0" : "1"), from));
        // The keyboard does what the mouse does.
        QTest::keyClick(sw, Qt::Key_Space);
        // The accepting hook is still installed, so this third question flips the switch back to
        // where the test began.
        QCOMPARE(asked, 3);
        QCOMPARE(sw->isOn(), before);
    }

    // Cancelling the edit dialog still publishes the text as it was.
    void editRow_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("published");
        // The rows depend on their order. The first changes the value from 5.00 to 7.25, and the
        // second expects that 7.25 to be offered and published again although it cancels.
        QTest::newRow("new value") << false << "7.25";
        QTest::newRow("cancelled") << true << "7.25";
    }
    void editRow() {
        QFETCH(bool, cancel);
        QFETCH(QString, published);
        auto *frame = qobject_cast<TEditFrame *>(m_w->rowFrame(QStringLiteral("E") + kDev1 + QStringLiteral("12")));
        QVERIFY(frame);
        QString offered;
        // nullopt stands for Cancel, which keeps it apart from a text the operator entered, even
        // an empty one.
        m_w->askValue = [&](QWidget *, const QString &current) -> std::optional<QString> {
            offered = current;
            if (cancel) return std::nullopt;
            return QStringLiteral("7.25");
        };
        const int from = logText().size();
        // A press alone, with no release, must open the question. The hook answers inside this
        // call, so the text can be compared on the next line.
        QTest::mousePress(frame->edit(), Qt::LeftButton);
        QCOMPARE(frame->edit()->text(), published);
        // Only the cancelled row knows what was offered; in the first row the box still held the
        // value from before.
        if (cancel) QCOMPARE(offered, published);
        // Two checks, because the event's heading and the value it carries are separate texts in
        // the log. Both must come after the press.
        QVERIFY(logShows(QStringLiteral("【 设备数据点操作应答推送事件】"), from));
        QVERIFY(logShows(QStringLiteral("\"value\":\"%1\"").arg(published), from));
    }

    // With the push service gone, a change is not sent: the row keeps its
    // last known value and the log says why.
    void changeNotSentGoesBack() {
        QVERIFY(m_push->Init(m_cloud.pushHost(), m_cloud.pushPort(), TCloudSession::PushSecurity));  // ends the connection
        auto *sw = qobject_cast<TSwitchFrame *>(m_w->rowFrame(QStringLiteral("S") + kDev1 + QStringLiteral("14")));
        auto *edit = qobject_cast<TEditFrame *>(m_w->rowFrame(QStringLiteral("E") + kDev1 + QStringLiteral("12")));
        QVERIFY(sw && edit);
        // State and text are noted before the change, as the test has to find exactly these again
        // afterwards.
        const bool on = sw->toggle()->isOn();
        const QString text = edit->edit()->text();
        const int from = logText().size();
        m_w->confirmFlip = [](QWidget *) { return true; };
        QTest::mouseClick(sw->toggle(), Qt::LeftButton, {}, sw->toggle()->rect().center());
        // The question was answered with yes, yet the switch must already show its old state when
        // the click returns.
        QCOMPARE(sw->toggle()->isOn(), on);
        m_w->askValue = [](QWidget *, const QString &) -> std::optional<QString> { return QStringLiteral("9.5"); };
        QTest::mousePress(edit->edit(), Qt::LeftButton);
        QCOMPARE(edit->edit()->text(), text);
        // Panel row and frame share one name, which leads from the widget to the point name that
        // the log line contains.
        const TCloudRow *swRow = m_session->panel().RowByName(sw->objectName());
        const TCloudRow *editRow = m_session->panel().RowByName(edit->objectName());
        QVERIFY(logShows(CloudText::SetNotSent(swRow->pointName), from));
        QVERIFY(logShows(CloudText::SetNotSent(editRow->pointName), from));
    }

    void nextPageByButtonAndBox() {
        QTest::mouseClick(find<QPushButton>("cxButtonNext"), Qt::LeftButton);
        // The box moves on before the reply arrives; finish() then waits for the devices
        // themselves.
        QCOMPARE(find<QComboBox>("cbbPage")->currentText(), QStringLiteral("2"));  // at once
        QVERIFY(finish());
        // Page 1 held devices 1 to 12, so page 2 starts with number 13.
        QCOMPARE(find<QTreeWidget>("cxListViewDev")->topLevelItem(0)->text(2), QStringLiteral("ZEQ2026000013"));
        // Changing the page drops the rows of the old one, so frame pointers obtained before it
        // must not be kept.
        QVERIFY(!m_w->rowFrame(QStringLiteral("T") + kDev1));
        auto *page = find<QComboBox>("cbbPage");
        // QComboBox emits activated() only for a choice made by the user, not for
        // setCurrentIndex(), so the signal is sent by hand. The index counts from 0 and Aipage
        // from 1: index 2 is page 3.
        page->setCurrentIndex(2);
        Q_EMIT page->activated(2);
        QVERIFY(finish());
        QCOMPARE(m_session->Aipage, 3);
        QCOMPARE(find<QTreeWidget>("cxListViewDev")->topLevelItemCount(), 6);
        m_session->Timer1Timer();
        QCOMPARE(page->currentText(), QStringLiteral("3"));
        // Page 3 is the last one, so there is no next page.
        QVERIFY(!find<QPushButton>("cxButtonNext")->isEnabled());
    }

    // Closing the window during a sign-in still leaves every listed device
    // with its data points and its subscription.
    void closeDuringSignIn() {
        m_w->showCloud();
        const int from = logText().size();
        find<QLineEdit>("LabEdtPassWord")->setText(QStringLiteral("zeqio-demo"));
        QTest::mouseClick(find<QPushButton>("cxButtonEnter"), Qt::LeftButton);
        // Closed right after the click, while the sign-in is still running, so the replies reach a
        // session whose window is closed.
        m_w->close();
        QVERIFY(finish());
        m_w->showCloud();
        // The previous test ended on page 3 with 6 devices; 12 shows that signing in starts again
        // from the first page.
        QCOMPARE(m_session->devRows().size(), 12);
        // Cut to this sign-in, as the count of subscriptions below would otherwise include those
        // of earlier tests.
        const QString log = logText().mid(from);
        for (const TCloudSession::TDevRow &r : m_session->devRows()) {
            // A device passes only if one of its panel rows also has a frame in the window; data
            // without a widget is not enough.
            bool hasRows = false;
            for (int i = 0; i < m_session->panel().RowCount(); ++i)
                hasRows = hasRows || (m_session->panel().Row(i)->FDevId == r.id && m_w->rowFrame(m_session->panel().Row(i)->name));
            QVERIFY2(hasRows, qPrintable(r.id));
        }
        // One subscription started (or kept for the connection) per device.
        QCOMPARE(log.count(QStringLiteral("ZEQ_SubscribeDevParsed 订阅已发起")) + log.count(CloudText::SubscribeWaits()), 12);
    }

    void closingSavesTheUserName() {
        // The name stays changed for later tests, which is why pushFlood() enters "demo" again.
        find<QLineEdit>("LabEdtUserName")->setText(QStringLiteral("guest"));
        m_w->close();
        QCOMPARE(iniOpt().CloudUserName(), QStringLiteral("guest"));
        QVERIFY(!m_session->FDevList());
        // The rows stay with the closed window.
        QVERIFY(m_session->panel().RowCount() > 0);
    }

    // "ZEQ云" shows the window with the stream switch off, and on again after.
    void mainWindowCommand() {
        TMainController c;
        // Starts as true so that the check below also fails if the controller never calls the
        // shower.
        bool streamWhileShowing = true;
        // The controller is given a callable instead of the window. It runs inside
        // ActionUseCloud(), the only moment at which the switched-off stream can be observed.
        c.setCloudWindowShower([&] {
            streamWhileShowing = streamSwitch();
            m_w->showCloud();
        });
        c.ActionUseCloud();
        QVERIFY(!streamWhileShowing);
        // The window is not modal, so the switch is on again while the window is still visible.
        QVERIFY(streamSwitch());
        QVERIFY(m_w->isVisible());
        m_w->close();
    }

    // Pushes far faster than a window repaints: it stays responsive and shows
    // current values within a second after the flood.
    void pushFlood() {
        // A second simulator with its own ports, local to this test, so the flood does not reach
        // the shared one.
        TCloudProcess flood;
        QVERIFY2(flood.start({QStringLiteral("--push-rate"), QStringLiteral("5000")}), qPrintable(flood.errorString()));
        pointAt(flood);
        m_w->showCloud();
        find<QLineEdit>("LabEdtUserName")->setText(QStringLiteral("demo"));
        find<QLineEdit>("LabEdtPassWord")->setText(QStringLiteral("zeqio-demo"));
        QTest::mouseClick(find<QPushButton>("cxButtonEnter"), Qt::LeftButton);
        QVERIFY(finish());
        // The flood's rows carry the time they were sent, in ms.
        auto newest = [&] {
            // toLongLong() gives 0 for text that is not a number, so such rows never win the
            // maximum.
            qint64 t = 0;
            for (int i = 0; i < m_session->panel().RowCount(); ++i)
                t = qMax(t, m_session->panel().Row(i)->value.toLongLong());
            return t;
        };
        QElapsedTimer clock;
        clock.start();
        qint64 longestTurn = 0;
        // Ten seconds of short turns. A turn should last little more than its 20 ms; anything
        // longer is time in which event handlers kept the loop from returning.
        while (clock.elapsed() < 10000) {
            QElapsedTimer turn;
            turn.start();
            QTest::qWait(20);
            longestTurn = qMax(longestTurn, turn.elapsed());
        }
        // A bound loose enough for a loaded sanitizer build; a window that
        // queues every push stalls for tens of seconds.
        QVERIFY2(longestTurn < 5000, qPrintable(QString::number(longestTurn)));
        // Taken before the simulator is stopped. Some row must then get a value less than 5000 ms
        // older than this, within 5 more seconds: with stopped at 1000000, a newest value of
        // 995001 passes and 995000 does not. Simulator and test run on the same machine, so their
        // clocks agree.
        const qint64 stopped = QDateTime::currentMSecsSinceEpoch();
        flood.stop();
        QVERIFY2(QTest::qWaitFor([&] { return newest() > stopped - 5000; }, 5000),
                 qPrintable(QStringLiteral("newest %1 ms old, log tail: %2").arg(stopped - newest()).arg(logText().right(600))));
        // The log may exceed its cap by a quarter: a cap of 1000 would allow 1250 lines.
        QVERIFY(m_session->logLines().size() <= TCloudSession::LogCap + TCloudSession::LogCap / 4);
        // mid(1) cuts off the first character, so the line is found whatever count it carries.
        QVERIFY(logText().contains(CloudText::PushesMerged(1).mid(1)));  // said, once a second
        // The shared session would otherwise keep the address of a simulator that has ended.
        pointAt(m_cloud);
    }

    // The panel's mouse rules, on rows made through the panel's own calls:
    // hovering gives the focus, the wheel scrolls by its delta, or one line
    // over a title row.
    void panelMouseRules() {
        m_w->close();  // the window under test is the active one
        // No push library and no cloud are needed, as the rows are added directly. The session is
        // declared before the window so that it outlives it.
        TCloudSession s(nullptr);
        TFrmCloud w(&s);
        for (int d = 0; d < 12; ++d) {
            // Padded to two digits, so d = 5 gives "DEV05" and all ids have the same length.
            const QString dev = QStringLiteral("DEV%1").arg(d, 2, 10, QLatin1Char('0'));
            QVERIFY(s.panel().AddTitleFrame(dev, QStringLiteral("Device %1").arg(d)));
            // The two flags decide the kind of row: p = 1 gives false, false and a label
            // "LDEV0011"; p = 4 gives true, true and a switch "SDEV0014".
            for (int p = 1; p <= 4; ++p)
                QVERIFY(s.panel().AddPointFrame(p > 2, p % 2 == 0, p, dev, QStringLiteral("1"), QStringLiteral("slave"),
                                                QStringLiteral("point %1").arg(p), QStringLiteral("V")));
        }
        w.showCloud();
        // QApplication::focusWidget() answers only for the active window, so the focus checks
        // below mean nothing before this.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *area = w.findChild<QScrollArea *>(QStringLiteral("ScrollBoxPanel"));
        QScrollBar *bar = area->verticalScrollBar();
        // The wheel checks start at 600 and end between 360 and 960. A shorter range would clamp
        // the bar and give wrong distances.
        QVERIFY(bar->maximum() > 1000);
        QWidget *title = w.rowFrame(QStringLiteral("TDEV00"));
        QWidget *label = w.rowFrame(QStringLiteral("LDEV0011"));
        auto *sw = qobject_cast<TSwitchFrame *>(w.rowFrame(QStringLiteral("SDEV0014")));
        QVERIFY(title && label && sw);

        // Hover: the row under the mouse, or the panel between rows.
        QTest::mouseMove(label, QPoint(4, 4));
        QCOMPARE(QApplication::focusWidget(), label);
        QTest::mouseMove(sw, QPoint(4, sw->height() / 2));
        QCOMPARE(QApplication::focusWidget(), sw);
        QWidget *panel = label->parentWidget();
        // QRect::bottom() is the last pixel inside the row, so one more is the first pixel of the
        // gap below it.
        QTest::mouseMove(panel, QPoint(label->x() + 10, label->geometry().bottom() + 1));
        QCOMPARE(QApplication::focusWidget(), area);
        QTest::mouseMove(title, QPoint(4, 4));
        QCOMPARE(QApplication::focusWidget(), title);
        // A click on a title row gives the panel the focus.
        QTest::mouseClick(title->findChild<QLabel *>(QStringLiteral("DevName")), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), area);

        // The row the mouse gave the focus to takes Space and Enter.
        int asked = 0;
        // Refusing each time leaves the switch as it is; only the number of questions matters
        // here.
        w.confirmFlip = [&](QWidget *) { ++asked; return false; };
        QTest::mouseMove(sw, QPoint(4, sw->height() / 2));
        // Sent to whichever widget has the focus, not to the switch by name, so the hover is what
        // must have brought it there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(asked, 2);

        // A name being typed keeps its focus while the mouse passes by.
        auto *user = w.findChild<QLineEdit *>(QStringLiteral("LabEdtUserName"));
        // The two moves that follow are of the kinds that shifted the focus above, over a row and
        // into a gap.
        user->setFocus();
        QTest::keyClicks(user, QStringLiteral("dem"));
        QTest::mouseMove(label, QPoint(6, 6));
        QTest::mouseMove(panel, QPoint(label->x() + 10, label->geometry().bottom() + 1));
        QCOMPARE(QApplication::focusWidget(), user);

        // The wheel: over a row the panel moves by the delta, over a title row one line.
        // As from the window system: the window finds the widget under the
        // mouse, and the turn goes up from there until a widget takes it.
        auto turn = [&w](QWidget *target, QPoint point, int delta) {
            // The event needs window coordinates. They are worked out at each call because the
            // rows move with the scroll bar.
            const QPoint at = target->mapTo(&w, point);
            QWheelEvent e(at, w.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            // Events made in code do not carry the flag that window-system events do; this sets
            // it. Despite its name the helper takes any QEvent.
            QSpontaneKeyEvent::setSpontaneous(&e);
            qApp->notify(w.windowHandle(), &e);
        };
        // Delivery goes by position, so the target must be in view with the bar at 600; rows from
        // the middle of the list are used for that.
        QWidget *far = w.rowFrame(QStringLiteral("LDEV0511"));
        QWidget *farTitle = w.rowFrame(QStringLiteral("TDEV05"));
        QVERIFY(far && farTitle);
        const QPoint corner(4, 4);
        // Target, point, wheel delta, expected movement of the bar. The sign turns round: -120
        // takes the bar from 600 to 720. Over a title row the size is ignored, so a delta of 360
        // moves it back by a single step.
        const QList<std::tuple<QWidget *, QPoint, int, int>> turns{
            {far->findChild<QLabel *>(QStringLiteral("Value")), corner, -120, 120},
            {far, corner, 240, -240},
            {panel, QPoint(far->x() + 10, far->geometry().bottom() + 1), -360, 360},
            {farTitle->findChild<QLabel *>(QStringLiteral("DevId")), corner, -120, bar->singleStep()},
            {farTitle, corner, 360, -bar->singleStep()}};
        for (const auto &[target, point, delta, moved] : turns) {
            // Back to the same start each time, with room in both directions.
            bar->setValue(600);
            turn(target, point, delta);
            QCOMPARE(bar->value(), 600 + moved);
        }
    }

    // Cfg.ini naming a cloud by http: signing in says so, in the log and the
    // error report, and no request leaves.
    void plainHttpRestBaseRefused() {
        // Only listens and never accepts, so a connection made by the session would stay pending
        // and be seen below. The system picks a free port.
        QTcpServer cloud;
        QVERIFY(cloud.listen(QHostAddress::LocalHost));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(cloud.serverPort());
        QTemporaryDir dir;
        QFile cfg(dir.filePath(QStringLiteral("Cfg.ini")));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("[Cloud]\r\nRestBase=" + base.toUtf8() + "\r\n");
        // Closing flushes the text to disk before the settings are read from it.
        cfg.close();
        // Uses the real push library, so that a missing connect line in the log means the session
        // did not try.
        TCloudSession s(m_push.get());
        TCloudSettings::fromFile(cfg.fileName(), dir.path()).applyTo(s);
        TFrmCloud w(&s);
        w.showCloud();
        w.findChild<QLineEdit *>(QStringLiteral("LabEdtPassWord"))->setText(QStringLiteral("zeqio-demo"));
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cxButtonEnter")), Qt::LeftButton);
        // Checked without running events: the refusal must come from the click itself and not from
        // a failed request.
        QVERIFY(w.errorBox());
        QCOMPARE(w.errorBox()->text(), CloudText::RestBaseRefused(base));
        QVERIFY(s.logLines().join(u'\n').contains(CloudText::RestBaseRefused(base)));
        QVERIFY(!s.busy());
        // Runs the event loop for a moment, so that a request sent late would still reach the
        // server.
        QTest::qWait(300);
        QVERIFY(!cloud.hasPendingConnections());
        QVERIFY(s.logLines().filter(CloudText::ConnectStarted()).isEmpty());  // nor the push service
        w.errorBox()->close();
    }

    void failedSignInShowsAReport() {
        TCloudSession s(nullptr);
        // An https address, so the scheme is accepted and the failure comes from the network:
        // nothing is expected to listen on port 1.
        s.rest().setBase(QUrl(QStringLiteral("https://127.0.0.1:1")));
        TFrmCloud w(&s);
        w.showCloud();
        w.findChild<QLineEdit *>(QStringLiteral("LabEdtPassWord"))->setText(QStringLiteral("x"));
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cxButtonEnter")), Qt::LeftButton);
        // Polled, unlike in the refused http case, because the connection fails only after the
        // click has returned.
        QVERIFY(QTest::qWaitFor([&] { return w.errorBox() != nullptr; }, kWait));
        QVERIFY(w.errorBox()->text().contains(QStringLiteral("127.0.0.1:1")));
        QCOMPARE(w.errorBox()->windowModality(), Qt::NonModal);
        w.errorBox()->close();
    }

    // Every text the cloud sends (device name and id, slave, point, unit,
    // value) and a report naming them is shown as it came: the labels are
    // plain text, and each draws exactly what a plain label of the same text draws.
    void outsideTextsShowLiterally() {
        m_w->close();
        const QString big = QStringLiteral("<font size=7 color=red>66</font>");
        const QString link = QStringLiteral("<a href='x'>link</a><img src='y'>");
        TCloudSession s(nullptr);
        // The session is opened without its window, and the replies are then passed in as strings,
        // so no cloud is involved.
        s.FormShow();
        TFrmCloud w(&s);
        // The markup is inserted as it is. It contains no double quote or backslash, so the JSON
        // stays valid; link goes through QJsonObject, which does its own escaping.
        const QString devs = QStringLiteral(R"({"status":0,"data":{"total":1,"dev":[{"devid":"<b>D1</b>","name":"%1","onlineStatus":1}]}})").arg(big);
        s.ReadDevs(devs);
        const QJsonArray points{QJsonObject{{"name", link}, {"type", 0}, {"id", 6}, {"unit", "<i>V</i>"}, {"iotModbusDataCmd", QJsonObject{{"writeRead", 0}}}}};
        const QJsonObject slave{{"slaveName", "<h1>S</h1>"}, {"slaveIndex", "1"}, {"iotDataDescription", points}};
        const QJsonObject info{{"status", 0}, {"data", QJsonArray{QJsonObject{{"deviceId", "<b>D1</b>"}, {"slaves", QJsonArray{slave}}}}}};
        QList<CloudRest::TDevDataId> ids;
        QVERIFY(s.ReadDataPointInfo(QString::fromUtf8(QJsonDocument(info).toJson()), &ids));
        // The value finds its point by device id, slave index and point id, so these must repeat
        // the ones given above; the id is the number 6 there and the string "6" here.
        s.ReadLastValues(QStringLiteral(R"({"status":0,"data":[{"deviceId":"<b>D1</b>","slaveIndex":"1","dataPointId":"6","value":"%1"}]})").arg(big));
        w.showCloud();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Q_EMIT s.errorReport(big);

        const QStringList outside{big, QStringLiteral("<b>D1</b>"), link, QStringLiteral("<i>V</i>"), QStringLiteral("<h1>S</h1>")};
        // Collects what was really compared. Without it, a text that appears in no visible label
        // would pass unnoticed.
        QStringList seen;
        for (QLabel *l : w.findChildren<QLabel *>()) {
            if (!l->isVisible() || !l->text().contains(u'<')) continue;
            QVERIFY2(outside.contains(l->text()), qPrintable(l->text()));
            QCOMPARE(l->textFormat(), Qt::PlainText);
            // A twin beside it, plain by construction, drawn in the same place.
            QLabel plain(l->parentWidget());
            // A QLabel's default format guesses and would draw these texts as rich text. Font,
            // alignment and place are copied, so only the handling of the markup can make the
            // pictures differ.
            plain.setTextFormat(Qt::PlainText);
            plain.setText(l->text());
            plain.setFont(l->font());
            plain.setAlignment(l->alignment());
            plain.setGeometry(l->geometry());
            plain.show();
            // Both are brought to one pixel format, so that the comparison is about pixels alone.
            QCOMPARE(l->grab().toImage().convertToFormat(QImage::Format_ARGB32),
                     plain.grab().toImage().convertToFormat(QImage::Format_ARGB32));
            seen << l->text();
        }
        for (const QString &text : outside) QVERIFY2(seen.contains(text), qPrintable(text));
        auto *list = w.findChild<QTreeWidget *>(QStringLiteral("cxListViewDev"));
        // The device list draws item texts and not labels, so the loop above does not reach it;
        // column 1 is the device name.
        QCOMPARE(list->topLevelItem(0)->text(1), big);
        QVERIFY(w.errorBox());
        QCOMPARE(w.errorBox()->textFormat(), Qt::PlainText);
        w.errorBox()->close();
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include has to follow the
// class, because Q_OBJECT is used in a source file.
QTEST_MAIN(TstFrmCloud)
#include "tst_frm_cloud.moc"
