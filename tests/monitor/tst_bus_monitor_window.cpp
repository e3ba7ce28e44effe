/*
 * Drives the monitor window through its child widgets, found by object name, with ptys as the bus
 * line. One test goes the whole way from typed settings through listening, filtering and finding
 * to saved files and loading them back. Others hold the port in the main window's link, in another
 * process or in the monitor itself, and check the exact message and that a further try succeeds
 * once the port is free. Language changes go through the TResourceStrings singleton, which
 * outlives each test, so the tests that switch it call resetAll() afterwards.
 */
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "app/builtin_language.h"
#include "app/main_controller.h"
#include "base/log_model.h"
#include "base/resource_strings.h"
#include "link/comm_ctrl.h"
#include "link/log_text.h"
#include "monitor/exchange_filter.h"
#include "monitor/frames.h"
#include "monitor/monitor_session.h"
#include "support/held_port.h"
#include "support/pty_pair.h"
#include "ui/bus_monitor_tools.h"
#include "ui/bus_monitor_window.h"

namespace {

// A wrong name or type aborts with the name, instead of handing a null pointer to the caller.
template <typename T>
T *child(QWidget *w, const char *name) {
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c) qFatal("no %s", name);
    return c;
}

// 0x20 is the byte count, 32 for 16 registers; the name is padded with zeros to fill it, which
// makes 37 bytes with the CRC.
const QByteArray pumpAnswer = appendCrc(QByteArray::fromHex("070320") + QByteArray("Pump-3").leftJustified(32, '\0'));

}  // namespace

// The monitor window over a real listening on a pseudo-terminal.
class TstBusMonitorWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listensFiltersFindsAndSaves();
    void portOfTheMainWindowIsRefused();
    void portOfAnotherProgramIsRefused();
    void mainWindowIsToldTheMonitorHoldsItsPort();
    void titleInBothLanguages();
};

void TstBusMonitorWindow::listensFiltersFindsAndSaves() {
    PtyPair bus;
    TMonitorSession session;
    TBusMonitorWindow w(session);
    w.show();
    child<QComboBox>(&w, "TMonitorPort")->setCurrentText(bus.slavePath());
    child<QComboBox>(&w, "TMonitorBaud")->setCurrentText(QStringLiteral("115200"));
    child<QComboBox>(&w, "TMonitorKind")->setCurrentIndex(1);  // TR8-LW
    // Kinds per address that are no list keep it from starting.
    child<QLineEdit>(&w, "TMonitorKinds")->setText(QStringLiteral("7=99"));
    // The refusal leaves the session idle, so the second click below starts with only this field
    // changed.
    QTest::mouseClick(child<QPushButton>(&w, "TMonitorStart"), Qt::LeftButton);
    QCOMPARE(w.statusText(), QStringLiteral("\"7=99\" is no ADDRESS=KIND (1-247 = 11..14)."));
    QCOMPARE(session.state(), TMonitorSession::TState::Idle);
    child<QLineEdit>(&w, "TMonitorKinds")->clear();
    QTest::mouseClick(child<QPushButton>(&w, "TMonitorStart"), Qt::LeftButton);
    QVERIFY2(w.statusText().contains(QStringLiteral("Listening on")), qPrintable(w.statusText()));
    QVERIFY(!child<QPushButton>(&w, "TMonitorStart")->isEnabled());
    QVERIFY(child<QPushButton>(&w, "TMonitorStop")->isEnabled());

    // Request and answer follow with no pause and still make one exchange. The count 00 10 asks
    // for the 16 registers that pumpAnswer carries.
    bus.write(withCrc("07 03 10 88 00 10"));
    bus.write(pumpAnswer);
    QTest::qWait(80);  // a real pause on the line between two exchanges
    bus.write(withCrc("07 03 0B B8 00 01"));
    // Function 03 with its top bit set and code 2, which the flags column must show as "illegal
    // data address".
    bus.write(withCrc("07 83 02"));
    QTest::qWait(80);
    // Two bytes that make no frame become the third row.
    bus.write(QByteArray::fromHex("FFFF"));
    auto *table = child<QTableView>(&w, "TMonitorTable");
    // The bytes are read while the event loop turns, so the count is awaited and not read just
    // once.
    QTRY_COMPARE(table->model()->rowCount(), 3);
    QTest::mouseClick(child<QPushButton>(&w, "TMonitorStop"), Qt::LeftButton);
    QVERIFY(child<QPushButton>(&w, "TMonitorStart")->isEnabled());

    const int rows = TExchangeModel::ColRows;
    QCOMPARE(table->model()->index(0, rows).data().toString(), QStringLiteral("Device Name = 'Pump-3'"));
    // Filters: a flag, an address, a row's caption.
    child<QComboBox>(&w, "TMonitorFilterFlag")->setCurrentIndex(1);  // exception
    QCOMPARE(table->model()->rowCount(), 1);
    QVERIFY(table->model()->index(0, TExchangeModel::ColFlags).data().toString().contains(QStringLiteral("illegal data address")));
    // The filters act as soon as they are set and work together, so the flag goes back to index 0,
    // which hides nothing, before the address is tried.
    child<QComboBox>(&w, "TMonitorFilterFlag")->setCurrentIndex(0);
    child<QLineEdit>(&w, "TMonitorFilterAddress")->setText(QStringLiteral("7"));
    // The noise row belongs to no address, so two of the three rows remain.
    QCOMPARE(table->model()->rowCount(), 2);
    // Narrows the address filter further, and finds "Device Name" regardless of case.
    child<QLineEdit>(&w, "TMonitorFilterRow")->setText(QStringLiteral("device name"));
    QCOMPARE(table->model()->rowCount(), 1);
    child<QLineEdit>(&w, "TMonitorFilterRow")->clear();
    child<QLineEdit>(&w, "TMonitorFilterAddress")->clear();
    QCOMPARE(table->model()->rowCount(), 3);
    // Find goes to the next row holding the text.
    child<QLineEdit>(&w, "TMonitorFindText")->setText(QStringLiteral("FF FF"));
    QTest::mouseClick(child<QPushButton>(&w, "TMonitorFind"), Qt::LeftButton);
    // The text stands in the noise row, the last one, at index 2.
    QCOMPARE(table->currentIndex().row(), 2);

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("bus.csv")), raw = dir.filePath(QStringLiteral("bus.txt"));
    QVERIFY(w.saveCsv(csv));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The file opens with the UTF-8 byte order mark. Its four line ends are one more than the
    // three rows, so a line break inside a cell would upset the count.
    QVERIFY(text.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(text.count('\n'), 4);
    QVERIFY(w.saveRaw(raw));
    TMonitorSession later;
    TBusMonitorWindow again(later);
    // Same kind as in the first window, so that the tables differ only if the file lost something.
    child<QComboBox>(&again, "TMonitorKind")->setCurrentIndex(1);
    QVERIFY(again.loadRaw(raw));
    auto *table2 = child<QTableView>(&again, "TMonitorTable");
    QCOMPARE(table2->model()->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < TExchangeModel::ColumnCount; ++c)
            QCOMPARE(table2->model()->index(r, c).data().toString(), table->model()->index(r, c).data().toString());
    // A file that is no capture is refused with the line that is wrong.
    QFile bad(dir.filePath(QStringLiteral("bad.txt")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a capture\n");
    // Closed first, so that the text has left QFile's buffer when loadRaw() reads the file.
    bad.close();
    QVERIFY(!again.loadRaw(bad.fileName()));
    QVERIFY(again.statusText().contains(QStringLiteral("Line 1")));
    // A refused file leaves the table loaded before it as it was.
    QCOMPARE(table2->model()->rowCount(), 3);
}

void TstBusMonitorWindow::portOfTheMainWindowIsRefused() {
    PtyPair bus;
    TMainController c;
    QVERIFY(c.comm().Open(bus.slavePath(), 9600, TParity::None, TByteSize::_8, TStopBits::_1));
    QWidget main;
    // The tools get the controller whose link holds the port, which is how the refusal can name
    // the main window; the window built from a session alone has no such tie.
    TBusMonitorTools tools(c, &main);
    tools.showMonitor();
    TBusMonitorWindow *w = tools.monitorWindow();
    child<QComboBox>(w, "TMonitorPort")->setCurrentText(bus.slavePath());
    QTest::mouseClick(child<QPushButton>(w, "TMonitorStart"), Qt::LeftButton);
    QCOMPARE(w->statusText(), QStringLiteral("%1 is open in the main window: close it there first.").arg(bus.slavePath()));
    // Start stays enabled after a refusal, so the operator can try again once the port is free.
    QVERIFY(child<QPushButton>(w, "TMonitorStart")->isEnabled());
    // Closed there, the port can be listened to.
    c.comm().Close();
    QTest::mouseClick(child<QPushButton>(w, "TMonitorStart"), Qt::LeftButton);
    QVERIFY(child<QPushButton>(w, "TMonitorStop")->isEnabled());
}

// A program without a lock file on the device, the monitor asked for a link
// to it: the refusal names the program and its pid, in either language.
void TstBusMonitorWindow::portOfAnotherProgramIsRefused() {
    PtyPair bus;
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("bus485"));
    // The device is held under its real path but asked for by a link, so the holder has to be
    // found by the link's target. The message keeps the name the operator typed.
    QVERIFY(QFile::link(bus.slavePath(), link));
    THeldPort holder(bus.slavePath());
    QVERIFY(holder.isRunning());
    TMonitorSession session;
    TBusMonitorWindow w(session);
    w.show();
    child<QComboBox>(&w, "TMonitorPort")->setCurrentText(link);
    auto *start = child<QPushButton>(&w, "TMonitorStart");
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(w.statusText(), QStringLiteral("%1 is held by sleep (pid %2): close it there first.").arg(link).arg(holder.pid()));
    QCOMPARE(session.state(), TMonitorSession::TState::Idle);
    QVERIFY(start->isEnabled());
    TResourceStrings &rs = TResourceStrings::instance();
    // Loads the Chinese texts before switching to locale 2052; the next click then builds the
    // refusal anew in that language.
    for (const TBuiltinTranslation &t : builtinChineseTranslations())
        rs.setText(QString::fromLatin1(t.name), QString::fromUtf8(t.text));
    rs.setActiveLocale(2052);
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(w.statusText(), QStringLiteral("%1 正被 sleep（pid %2）占用：请先在那里关闭。").arg(link).arg(holder.pid()));
    // The texts are shared by the whole process, and the tests after this one compare English
    // ones.
    rs.resetAll();
    // The holder gone, the same port is listened to.
    holder.release();
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(session.state(), TMonitorSession::TState::Listening);
}

// The other way round: the monitor listens, and the main window's link asks
// for the same port. The system refuses it as no permission (the lock is
// this program's own); the operator is told where the port is open instead.
void TstBusMonitorWindow::mainWindowIsToldTheMonitorHoldsItsPort() {
    PtyPair bus;
    TMainController c;
    TLogModel log;
    c.comm().CreatLogCtrl(&log);
    QWidget main;
    TBusMonitorTools tools(c, &main);
    // The window is there without showMonitor(), and its buttons work before it is shown.
    TBusMonitorWindow *w = tools.monitorWindow();
    child<QComboBox>(w, "TMonitorPort")->setCurrentText(bus.slavePath());
    QTest::mouseClick(child<QPushButton>(w, "TMonitorStart"), Qt::LeftButton);
    QVERIFY(child<QPushButton>(w, "TMonitorStop")->isEnabled());
    QVERIFY(!c.comm().Open(bus.slavePath(), 9600, TParity::None, TByteSize::_8, TStopBits::_1));
    // The whole list is compared, so the failed open must log this one hint and no other.
    QCOMPARE(messages(log, ltHint),
             QStringList{QStringLiteral("%1 is open in another window of this program: close it there first.").arg(bus.slavePath())});
    // Stopped there, the main window opens it.
    QTest::mouseClick(child<QPushButton>(w, "TMonitorStop"), Qt::LeftButton);
    QVERIFY(c.comm().Open(bus.slavePath(), 9600, TParity::None, TByteSize::_8, TStopBits::_1));
}

void TstBusMonitorWindow::titleInBothLanguages() {
    TMonitorSession session;
    TBusMonitorWindow w(session);
    QCOMPARE(w.windowTitle(), QStringLiteral("Bus Monitor"));
    TResourceStrings &rs = TResourceStrings::instance();
    for (const TBuiltinTranslation &t : builtinChineseTranslations())
        rs.setText(QString::fromLatin1(t.name), QString::fromUtf8(t.text));
    // No event loop turns between the switch and the checks, so the existing window has to take
    // the new texts within this call.
    rs.setActiveLocale(2052);
    QCOMPARE(w.windowTitle(), QStringLiteral("总线监听"));
    QCOMPARE(child<QPushButton>(&w, "TMonitorStart")->text(), QStringLiteral("开始"));
    // The way back counts as well: the same window must return to its English title.
    rs.resetAll();
    QCOMPARE(w.windowTitle(), QStringLiteral("Bus Monitor"));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TstBusMonitorWindow)
#include "tst_bus_monitor_window.moc"
