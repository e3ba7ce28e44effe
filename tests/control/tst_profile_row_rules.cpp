// What a profile may write to each row: the range of every row kind, and the
// rows that identify a controller, which start unticked and go last.
#include <QTest>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/profile_row_rules.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"

using ProfileRowRules::TRole;

// Checks ProfileRowRules directly, without a profile file: rangeRefusal() for values, and role(),
// untickedReason() and writeRank() for the rows themselves. The grid is built once and shared,
// since the values under test are passed in and not put into its cells.
class TstProfileRowRules : public QObject {
    Q_OBJECT

private:
    TParamGridModel grid;
    TRegisterMap map;

private Q_SLOTS:
    // Qt Test runs this before the data functions, which matters because roles_data() walks the
    // grid built here to make its cases.
    void initTestCase() {
        TResourceStrings::instance().resetAll();
        // The network kind with analog inputs binds every row kind.
        processState().reset();
        map.build(13, TAnalogOptions{}, grid);
    }

    void ranges_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("refusal");  // empty: accepted

        const QString ip = QStringLiteral("cxMultiEditorRowWanIP");
        const QString ipText = QStringLiteral("not an IPv4 address of four numbers 0–255");
        QTest::newRow("ip") << ip << QStringList{"10.0.7.44"} << QString();
        QTest::newRow("ip octet 255") << ip << QStringList{"255.255.255.0"} << QString();
        QTest::newRow("ip octet 300") << ip << QStringList{"10.0.7.300"} << ipText;
        QTest::newRow("ip negative") << ip << QStringList{"10.0.-1.4"} << ipText;
        QTest::newRow("ip three fields") << ip << QStringList{"10.0.7"} << ipText;
        QTest::newRow("ip five fields") << ip << QStringList{"10.0.7.4.5"} << ipText;
        QTest::newRow("ip letters") << ip << QStringList{"10.0.7.x"} << ipText;

        const QString mode = QStringLiteral("cxMultiEditorRow485mode");
        QTest::newRow("choice in list") << mode << QStringList{"2"} << QString();
        // A value outside the list gets the same text whether it is a number or a word. The
        // choices start at 1, so 0 is refused as well.
        QTest::newRow("choice 7") << mode << QStringList{"7"} << "not one of 1, 2";
        QTest::newRow("choice 0") << mode << QStringList{"0"} << "not one of 1, 2";
        QTest::newRow("choice text") << mode << QStringList{"master"} << "not one of 1, 2";
        QTest::newRow("hold 3") << "cxMultiEditorRowOutStick" << QStringList{"3"} << QString();
        QTest::newRow("hold 9") << "cxMultiEditorRowOutStick" << QStringList{"9"} << "not one of 1, 2, 3";
        QTest::newRow("register packet 4") << "cxMultiEditorRowCloudRegister" << QStringList{"4"} << QString();
        QTest::newRow("register packet 5")
            << "cxMultiEditorRowCloudRegister" << QStringList{"5"} << "not one of 1, 2, 3, 4";

        const QString listen = QStringLiteral("cxMultiEditorRowtcpMonitor");
        const QString portText = QStringLiteral("not a whole number from 1 to 65535");
        QTest::newRow("listen port 502") << listen << QStringList{"502"} << QString();
        QTest::newRow("listen port 65535") << listen << QStringList{"65535"} << QString();
        QTest::newRow("listen port 0") << listen << QStringList{"0"} << portText;
        QTest::newRow("listen port -1") << listen << QStringList{"-1"} << portText;
        QTest::newRow("listen port 65536") << listen << QStringList{"65536"} << portText;
        QTest::newRow("remote port 0") << "cxMultiEditorRowtcpcPort" << QStringList{"0"} << portText;
        // Refused, not rounded to 8 or 9.
        QTest::newRow("remote port 8.5") << "cxMultiEditorRowtcpcPort" << QStringList{"8.5"} << portText;

        const QString address = QStringLiteral("cxMultiEditorRowmodbusaddr");
        QTest::newRow("address 1") << address << QStringList{"1"} << QString();
        QTest::newRow("address 253") << address << QStringList{"253"} << QString();
        QTest::newRow("address 0") << address << QStringList{"0"} << "not a whole number from 1 to 253";
        QTest::newRow("address 254") << address << QStringList{"254"} << "not a whole number from 1 to 253";

        // Two bytes to a register give 32 bytes, and a text of exactly 32 is accepted. Length is
        // counted in UTF-8 bytes, not characters: the character used below takes three, so ten
        // would fit with 30 and eleven do not. Too long a text is refused, not shortened.
        const QString name = QStringLiteral("cxMultiEditorRowDevname");  // 16 registers
        QTest::newRow("name 32 bytes") << name << QStringList{QString(32, u'n')} << QString();
        QTest::newRow("name 44 bytes") << name << QStringList{QString(44, u'n')} << "44 bytes, the field holds 32";
        // Eleven Chinese characters are 33 bytes.
        QTest::newRow("name of 11 Chinese characters")
            << name << QStringList{QString(11, QChar(0x6C34))} << "33 bytes, the field holds 32";
        // One empty cell is not the same as no cell: the count still matches the row.
        QTest::newRow("name empty") << name << QStringList{""} << QString();

        // Cell order is baud rate, parity, data bits, stop bits. A reason about one cell starts
        // with that cell's label.
        const QString line = QStringLiteral("cxMultiEditorRow485Param");
        QTest::newRow("line") << line << QStringList{"115200", "EVEN", "8", "1"} << QString();
        QTest::newRow("line mark 7 2") << line << QStringList{"9600", "MARK", "7", "2"} << QString();
        // The baud rate has to meet two conditions. The range ends at 16777215, the largest 24-bit
        // number, so 0 and 16777216 are refused by it. The list is the second: 96000 is within the
        // range but not among the rates.
        QTest::newRow("line baud 0")
            << line << QStringList{"0", "NONE", "8", "1"} << "RS485波特率: not a whole number from 300 to 16777215";
        QTest::newRow("line baud above 24 bits")
            << line << QStringList{"16777216", "NONE", "8", "1"}
            << "RS485波特率: not a whole number from 300 to 16777215";
        QTest::newRow("line baud off the list")
            << line << QStringList{"96000", "EVEN", "8", "1"}
            << "RS485波特率: not one of 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 43000, 56000, 57600, 115200, 230400";
        // Matching is case-sensitive: none is refused where NONE is accepted.
        QTest::newRow("line parity")
            << line << QStringList{"9600", "none", "8", "1"} << "校验位: not one of NONE, ODD, EVEN, MARK, SPACE";
        QTest::newRow("line data bits 6")
            << line << QStringList{"9600", "NONE", "6", "1"} << "数据位: not one of 7, 8";
        QTest::newRow("line stop bits 3")
            << line << QStringList{"9600", "NONE", "8", "3"} << "停止位: not one of 1, 2";
        // A wrong count concerns the whole row, so no cell label precedes the text.
        QTest::newRow("line cells missing") << line << QStringList{"9600", "NONE"} << "2 values where the row has 4";

        const QString calibration = QStringLiteral("cxMultiEditorRowCalibrationV1");
        QTest::newRow("calibration") << calibration << QStringList{"1000", "65535"} << QString();
        // The slope 1000 passes, so the reason names the second cell. In the next case the first
        // cell fails, and its label includes the caption of the row.
        QTest::newRow("calibration offset 70000")
            << calibration << QStringList{"1000", "70000"} << "偏移: not a whole number from 0 to 65535";
        QTest::newRow("calibration slope -1")
            << calibration << QStringList{"-1", "0"} << "电压1自校准  斜率: not a whole number from 0 to 65535";
        QTest::newRow("one cell where two") << calibration << QStringList{"1000"} << "1 values where the row has 2";
    }

    void ranges() {
        QFETCH(QString, row);
        QFETCH(QStringList, values);
        QFETCH(QString, refusal);
        const TParamGridRow *r = grid.row(row);
        // The binding is dereferenced on the next line; QVERIFY returns from the function when the
        // row or its binding is absent.
        QVERIFY(r && r->binding());
        QCOMPARE(ProfileRowRules::rangeRefusal(row, *r->binding(), values), refusal);
    }

    // Every row of the grid: its role, and its rank among the writes.
    void roles_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("role");
        // Names in neither list are expected to be Ordinary. A row added to the grid thus gets a
        // case by itself, and fails it if the rules give it a special role not entered here.
        const QStringList identity{"cxMultiEditorRowDevname",  "cxMultiEditorRowRegisterUser",
                                   "cxMultiEditorRowwifissid", "cxMultiEditorRowtcpMonitor",
                                   "cxMultiEditorRowWanIPMode", "cxMultiEditorRowWanIP",
                                   "cxMultiEditorRowLanIP"};
        const QStringList reach{"cxMultiEditorRowmodbusaddr", "cxMultiEditorRow485Param",
                                "cxMultiEditorRowworkmodem"};
        for (const TParamGridRow *r : grid.rows()) {
            const QString n = r->objectName();
            const TRole role = identity.contains(n) ? TRole::Identity
                               : reach.contains(n)  ? TRole::Reach
                                                    : TRole::Ordinary;
            QTest::newRow(qPrintable(n)) << n << int(role);
        }
    }

    void roles() {
        QFETCH(QString, row);
        QFETCH(int, role);
        QCOMPARE(int(ProfileRowRules::role(row)), role);
        // A reason must be present for identity and reach rows alike, and absent for ordinary
        // ones.
        QCOMPARE(ProfileRowRules::untickedReason(row).isEmpty(), role == int(TRole::Ordinary));
        const int rank = ProfileRowRules::writeRank(row);
        // Ordinary rows rank 0, identity rows 1 and reach rows from 2 up, the higher ranks being
        // written later. The identity rows share one rank, so no order among them is promised
        // here.
        if (role == int(TRole::Ordinary)) QCOMPARE(rank, 0);
        if (role == int(TRole::Identity)) QCOMPARE(rank, 1);
        if (role == int(TRole::Reach)) QVERIFY(rank > 1);
    }

    // Once the address is written the controller answers there only: it is
    // the very last write, the line settings just before it.
    void addressIsLast() {
        int highest = 0;
        // Starting from 0 is enough because no rank is negative, as roles() checks.
        for (const TParamGridRow *r : grid.rows()) highest = qMax(highest, ProfileRowRules::writeRank(r->objectName()));
        QCOMPARE(ProfileRowRules::writeRank(QStringLiteral("cxMultiEditorRowmodbusaddr")), highest);
        // Since roles() requires more than 1 for this row too, the address ends up at 3 or higher.
        QCOMPARE(ProfileRowRules::writeRank(QStringLiteral("cxMultiEditorRow485Param")), highest - 1);
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstProfileRowRules)
#include "tst_profile_row_rules.moc"
