/*
 * Checks the register tables that TRegisterMap builds for each controller kind, and the requests
 * made from them. build() takes a kind, the fitted analog options and a grid, hides and binds the
 * grid's rows, and fills the dictionaries for data blocks, logic commands and the address search.
 * makeRequest() turns one of these templates into a request with its own address and frame, which
 * the tests compare byte by byte. The map owns the bindings and the grid points to them, so the
 * last tests let either one end first and build twice.
 */
#include "link/modbus_frame.h"
#include "registers/data_bind.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"

#include <QTest>

namespace {

// "EEVV": current 1, current 2, voltage 1, voltage 2 fitted; '-' where not.
TAnalogOptions options(const QString &flags) {
    // The fields are filled by position, so "E--V" gives true, false, false, true. A letter in the
    // wrong place counts as not fitted, and the text must have at least four characters.
    return {flags.at(0) == u'E', flags.at(1) == u'E', flags.at(2) == u'V', flags.at(3) == u'V'};
}

// Rows expected for each of the kinds 11 to 14. The order in these lists is free, because
// inGridOrder() sorts the names before they are compared.
const QStringList kCommonRows = {
    "cxMultiEditorRowDevname",       "cxMultiEditorRow485Param",     "cxMultiEditorRow485mode",
    "cxMultiEditorRowOutStick",      "cxMultiEditorRowmodbusaddr",   "cxMultiEditorRowCloudRegister",
    "cxMultiEditorRowRegisterSend",  "cxMultiEditorRowRegisterUser", "cxMultiEditorRowtcpcIP",
    "cxMultiEditorRowtcpcPort",      "cxMultiEditorRowworkmodem",
};
// The WiFi and WAN/LAN rows, expected for kinds 11 and 13. Kinds 12 and 14 get the APN rows
// instead.
const QStringList kNetworkRows = {
    "cxMultiEditorRowusername", "cxMultiEditorRowpassword", "cxMultiEditorRowwifiSta",   "cxMultiEditorRowwifissid",
    "cxMultiEditorRowwifipwd",  "cxMultiEditorRowstassid",  "cxMultiEditorRowstapwd",    "cxMultiEditorRowtcpMonitor",
    "cxMultiEditorRowWanLan",   "cxMultiEditorRowWanIPMode", "cxMultiEditorRowWanIP",    "cxMultiEditorRowWanN",
    "cxMultiEditorRowWanG",     "cxMultiEditorRowLanIP",    "cxMultiEditorLannetmask",   "cxMultiEditorRowDns1",
};
const QStringList kApnRows = {"cxMultiEditorRowAPNaddr", "cxMultiEditorRowAPNuser", "cxMultiEditorRowAPNcode"};
const QString kTemp = "cxMultiEditorRowtemperatureCalibration";
const QString kV1 = "cxMultiEditorRowCalibrationV1";
const QString kV2 = "cxMultiEditorRowCalibrationV2";
const QString kA1 = "cxMultiEditorRowCalibrationA1";
const QString kA2 = "cxMultiEditorRowCalibrationA2";

// Outputs and inputs are listed apart from the other keys because an unknown kind gets no entry
// for them, while kEveryKindKeys is expected even then.
const QList<int> kIoKeys = {0, 32};
const QList<int> kEveryKindKeys = {106, 142, 146, 150, 154, 158, 162, 166, 170, 179, 180, 181, 4232};

// Works on a copy, so the caller's list keeps its order. The result is compared with the keys as
// the dictionary yields them, which requires the dictionary to iterate in ascending order.
QList<int> sorted(QList<int> keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The names in `wanted`, in the grid's order.
QStringList inGridOrder(const TParamGridModel &grid, const QStringList &wanted) {
    // The grid is walked and not the wanted list; that is what brings the names into grid order
    // and yields each row once.
    QStringList out;
    for (TParamGridRow *row : grid.rows())
        if (wanted.contains(row->objectName())) out << row->objectName();
    return out;
}

QStringList names(const QList<TParamGridRow *> &rows) {
    QStringList out;
    for (TParamGridRow *row : rows) out << row->objectName();
    return out;
}

// Builds the expected frame on its own, without makeRequest(), so the two can be checked against
// each other. A Modbus read is address, function, start and count, the last two with the high byte
// first: device 1 reading 16 registers from 0x1088 gives 01 03 10 88 00 10. The checksum is not
// part of it.
QByteArray expectedReadFrame(int devId, const TDataBind &b) {
    QByteArray f;
    f.append(char(devId));
    f.append(char(b.FunCodeR));
    f.append(char(b.StartAddr >> 8));
    f.append(char(b.StartAddr & 0xFF));
    f.append(char(b.Len >> 8));
    f.append(char(b.Len & 0xFF));
    return f;
}

}  // namespace

class TstRegisterMap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tablePerKind_data();
    void tablePerKind();
    // Qt Test finds a data function by the test's name plus _data, so this forwards to the other
    // table and runs the frame test over the same kinds and options.
    void readFramesOfEveryBinding_data() { tablePerKind_data(); }
    void readFramesOfEveryBinding();
    void rowBindings_data();
    void rowBindings();
    void bindingOrder();
    void dictionaryEntries_data();
    void dictionaryEntries();
    void searchTemplates();
    void missingKeys();
    void logicDictionary();
    void makeRequestFromTemplate();
    void gridOutlivesTheMap();
    void buildingAgainReplacesTheTables();
};

// Each entry gives the kind, the fitted options, the rows that must exist, the dictionary keys and
// the hidden categories. Options count only for kinds 13 and 14. There each fitted channel brings
// its own calibration row, but the voltage block 88 needs both voltage channels and the current
// block 96 both current channels. The temperature block 80 and its row come with these two kinds
// whatever is fitted.
void TstRegisterMap::tablePerKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("hiddenCategories");
    const QString cal = QStringLiteral("校准");

    // All four options are set on purpose: kind 11 must still have no calibration rows and none of
    // the keys 80, 88 and 96.
    QTest::newRow("11, options ignored") << 11 << "EEVV" << kCommonRows + kNetworkRows << kIoKeys + kEveryKindKeys
                                         << QStringList{"APN", cal};
    QTest::newRow("12") << 12 << "--VV" << kCommonRows + kApnRows << kIoKeys + kEveryKindKeys
                        << QStringList{"WiFi", "WAN/LAN", cal};
    QTest::newRow("13, voltmeters") << 13 << "--VV" << kCommonRows + kNetworkRows + QStringList{kTemp, kV1, kV2}
                                    << kIoKeys + kEveryKindKeys + QList<int>{80, 88} << QStringList{"APN"};
    QTest::newRow("13, only voltage 1") << 13 << "--V-" << kCommonRows + kNetworkRows + QStringList{kTemp, kV1}
                                        << kIoKeys + kEveryKindKeys + QList<int>{80} << QStringList{"APN"};
    QTest::newRow("13, no transducer") << 13 << "----" << kCommonRows + kNetworkRows + QStringList{kTemp}
                                       << kIoKeys + kEveryKindKeys + QList<int>{80} << QStringList{"APN"};
    QTest::newRow("14, both currents") << 14 << "EE--" << kCommonRows + kApnRows + QStringList{kTemp, kA1, kA2}
                                       << kIoKeys + kEveryKindKeys + QList<int>{80, 96}
                                       << QStringList{"WiFi", "WAN/LAN"};
    // One channel of each sort gives the rows kA1 and kV2, yet neither pair is complete, so 80 is
    // the only analog key.
    QTest::newRow("14, current 1 and voltage 2")
        << 14 << "E--V" << kCommonRows + kApnRows + QStringList{kTemp, kA1, kV2}
        << kIoKeys + kEveryKindKeys + QList<int>{80} << QStringList{"WiFi", "WAN/LAN"};
    QTest::newRow("14, all four") << 14 << "EEVV" << kCommonRows + kApnRows + QStringList{kTemp, kV1, kV2, kA1, kA2}
                                  << kIoKeys + kEveryKindKeys + QList<int>{80, 88, 96}
                                  << QStringList{"WiFi", "WAN/LAN"};
    // No layout for an unknown kind: its rows stay visible, but only the
    // device-independent ones are bound, and no row without a binding exists.
    QTest::newRow("kind outside 11..14")
        << 5 << "--VV"
        << QStringList{"cxMultiEditorRowCloudRegister", "cxMultiEditorRowtcpcIP",     "cxMultiEditorRowtcpcPort",
                       "cxMultiEditorRowtcpMonitor",    "cxMultiEditorRowDevname",    "cxMultiEditorRow485Param",
                       "cxMultiEditorRow485mode",       "cxMultiEditorRowOutStick",   "cxMultiEditorRowmodbusaddr",
                       "cxMultiEditorRowworkmodem"}
        << kEveryKindKeys << QStringList{};
}

void TstRegisterMap::tablePerKind() {
    QFETCH(int, kind);
    QFETCH(QString, flags);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, hiddenCategories);

    TParamGridModel grid;
    TRegisterMap map;
    map.build(kind, options(flags), grid);
    QVERIFY(map.isBuilt());

    // A row exists when it is visible and bound, so this one comparison covers the layout and the
    // bindings together.
    QCOMPARE(names(grid.existingRows()), inGridOrder(grid, rows));

    QList<int> got;
    for (const auto &[key, bind] : map.FDataDictionary) {
        got << key;
        // The key is the block's own start register: the clock is stored under 106 and starts at
        // 106. Changing one without the other would make lookups by register return the wrong
        // block.
        QCOMPARE(int(bind->StartAddr), int(key));
        // Blocks in the dictionary have no grid row. The bindings that do have one are kept in
        // FBindQueue, which is checked at the end.
        QVERIFY(!bind->Row);
        QCOMPARE(map.dataBind(key), bind.get());
    }
    QCOMPARE(got, sorted(keys));

    QStringList hidden;
    for (TParamGridCategory *cat : grid.categories()) {
        if (!cat->isVisible()) hidden << cat->caption();
        // A hidden category takes its rows with it.
        if (!cat->isVisible())
            for (TParamGridRow *row : cat->rows()) QVERIFY2(!row->isVisible(), qPrintable(row->objectName()));
    }
    QCOMPARE(hidden, hiddenCategories);

    // Kinds outside this range are skipped because their rows stay visible without all being
    // bound.
    if (kind >= 11 && kind <= 14) {
        // A read takes the binding of every visible row: none may lack one.
        for (TParamGridRow *row : grid.rows())
            if (row->isVisible()) QVERIFY2(row->binding(), qPrintable(row->objectName()));
    }
    // Each binding is owned once and refers back to its row.
    QCOMPARE(int(map.FBindQueue.size()), int(std::count_if(grid.rows().begin(), grid.rows().end(),
                                                           [](TParamGridRow *r) { return r->binding(); })));
    // There are as many bindings as bound rows, and each binding is found again through its own
    // row. Together this means that no two bindings share a row and no row points to a binding the
    // map does not own.
    for (const auto &bind : map.FBindQueue) QCOMPARE(bind->Row->binding(), bind.get());
}

void TstRegisterMap::readFramesOfEveryBinding() {
    QFETCH(int, kind);
    QFETCH(QString, flags);
    TParamGridModel grid;
    TRegisterMap map;
    map.build(kind, options(flags), grid);

    // The lowest and highest addresses of the search and one in between. 253 does not fit a signed
    // char, so it also shows that the address reaches the frame as the byte FD.
    for (int devId : {1, 0x7B, 253}) {
        QList<const TDataBind *> templates;
        // Collects both sources of templates, those bound to existing rows and those in the
        // dictionary. The pointers stay valid in the loop because the map is not built again.
        for (TParamGridRow *row : grid.existingRows()) templates << row->binding();
        for (const auto &entry : map.FDataDictionary) templates << entry.second.get();
        for (const TDataBind *t : templates) {
            const auto req = makeRequest(*t, devId, TOpera::Tread, false, true);
            QCOMPARE(req->ToSendBuf.size(), 6);
            // Compared as hex text so that a failure prints readable bytes.
            QCOMPARE(req->ToSendBuf.toHex(' '), expectedReadFrame(devId, *t).toHex(' '));
            // Requests are stored without the checksum; appendCrc() adds its two bytes, which
            // makes 6 + 2 = 8.
            QCOMPARE(appendCrc(req->ToSendBuf).size(), 8);
        }
    }
    const auto name = makeRequest(*grid.row("cxMultiEditorRowDevname")->binding(), 1, TOpera::Tread, false, true);
    QCOMPARE(name->ToSendBuf, QByteArray::fromHex("010310880010"));
}

// The last column names a kind for which the row gets a binding, since the APN rows have none
// under kind 11, for example. cxMultiEditorRowtcpMonitor is checked under kind 12, where its WiFi
// category is hidden: a binding does not depend on the row being visible.
void TstRegisterMap::rowBindings_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("len");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("kind");
    const int s = int(TDtaType::Tstring), d = int(TDtaType::Tdata), ip = int(TDtaType::Tip),
              c = int(TDtaType::Tchoice), rfc = int(TDtaType::TRFC2217), cal = int(TDtaType::TCalibration),
              port = int(TDtaType::TTCPPort);
    struct R { const char *name; int start, len, type, kind; };
    // The length counts registers of 16 bits: an IP address takes two for its four bytes, and a
    // text of 16 registers has room for 32 bytes.
    const R rows[] = {
        {"cxMultiEditorRowDevname", 0x1088, 16, s, 11},
        {"cxMultiEditorRow485Param", 0x00AE, 2, rfc, 11},
        {"cxMultiEditorRow485mode", 0x00B0, 1, c, 11},
        {"cxMultiEditorRowOutStick", 0x00B6, 1, c, 11},
        {"cxMultiEditorRowmodbusaddr", 0x00B1, 1, d, 11},
        {"cxMultiEditorRowCloudRegister", 0x1043, 1, c, 11},
        {"cxMultiEditorRowRegisterSend", 0x10CE, 1, c, 11},
        {"cxMultiEditorRowRegisterUser", 0x10BA, 20, s, 11},
        {"cxMultiEditorRowtcpcIP", 0x1055, 32, s, 11},
        {"cxMultiEditorRowtcpcPort", 0x1075, 1, d, 11},
        {"cxMultiEditorRowusername", 0x1078, 8, s, 11},
        {"cxMultiEditorRowpassword", 0x1080, 8, s, 11},
        {"cxMultiEditorRowwifiSta", 0x1021, 1, c, 11},
        {"cxMultiEditorRowwifissid", 0x1022, 16, s, 11},
        {"cxMultiEditorRowwifipwd", 0x1032, 16, s, 11},
        {"cxMultiEditorRowstassid", 0x109A, 16, s, 11},
        {"cxMultiEditorRowstapwd", 0x10AA, 16, s, 11},
        {"cxMultiEditorRowtcpMonitor", 0x1076, 1, port, 12},
        {"cxMultiEditorRowWanLan", 0x1042, 1, c, 11},
        {"cxMultiEditorRowWanIPMode", 0x104A, 1, c, 11},
        {"cxMultiEditorRowWanIP", 0x104B, 2, ip, 11},
        {"cxMultiEditorRowWanN", 0x104D, 2, ip, 11},
        {"cxMultiEditorRowWanG", 0x104F, 2, ip, 11},
        {"cxMultiEditorRowLanIP", 0x1044, 2, ip, 11},
        {"cxMultiEditorLannetmask", 0x1046, 2, ip, 11},
        {"cxMultiEditorRowDns1", 0x1051, 2, ip, 11},
        {"cxMultiEditorRowAPNaddr", 0x1000, 11, s, 12},
        {"cxMultiEditorRowAPNuser", 0x100B, 11, s, 12},
        {"cxMultiEditorRowAPNcode", 0x1016, 11, s, 12},
        {"cxMultiEditorRowtemperatureCalibration", 0x00B7, 2, cal, 13},
        {"cxMultiEditorRowCalibrationV1", 0x00C7, 2, cal, 13},
        {"cxMultiEditorRowCalibrationV2", 0x00C9, 2, cal, 14},
        {"cxMultiEditorRowCalibrationA1", 0x00D7, 2, cal, 13},
        {"cxMultiEditorRowCalibrationA2", 0x00D9, 2, cal, 14},
        {"cxMultiEditorRowworkmodem", 0x00B2, 1, c, 12},
    };
    for (const R &r : rows) QTest::newRow(r.name) << r.name << r.start << r.len << r.type << r.kind;
}

void TstRegisterMap::rowBindings() {
    QFETCH(QString, name);
    QFETCH(int, start);
    QFETCH(int, len);
    QFETCH(int, type);
    QFETCH(int, kind);
    TParamGridModel grid;
    TRegisterMap map;
    // All four options are set so that the calibration rows of kinds 13 and 14 are bound as well.
    map.build(kind, options("EEVV"), grid);
    TParamGridRow *row = grid.row(name);
    QVERIFY(row);
    TDataBind *b = row->binding();
    QVERIFY(b);
    // Grid rows share one pair of functions: 3 reads holding registers and 16 writes several
    // registers, even where the length is 1.
    QCOMPARE(int(b->FunCodeR), 3);
    QCOMPARE(int(b->FunCodeW), 16);
    QCOMPARE(int(b->StartAddr), start);
    QCOMPARE(int(b->Len), len);
    QCOMPARE(int(b->DataType), type);
    QCOMPARE(b->Row, row);
    // A row's binding is a template. It carries no device address and no frame; makeRequest() puts
    // both into the request it makes.
    QCOMPARE(int(b->DevId), 0);
    QVERIFY(!b->IsRefresh);
    QVERIFY(b->ToSendBuf.isEmpty());
}

// Pins the order in which the bindings are stored, which is not the grid's order:
// cxMultiEditorRowDevname leads the grid but comes thirteenth here. cxMultiEditorRowtcpMonitor is
// in the list although kind 14 hides its category. With "E--V" the voltage row stands before the
// current row, even though the current flag comes first in the text.
void TstRegisterMap::bindingOrder() {
    TParamGridModel grid;
    TRegisterMap map;
    map.build(14, options("E--V"), grid);
    QStringList order;
    for (const auto &b : map.FBindQueue) order << b->Row->objectName();
    QCOMPARE(order, (QStringList{"cxMultiEditorRowCloudRegister", "cxMultiEditorRowtcpcIP", "cxMultiEditorRowtcpcPort",
                                 "cxMultiEditorRowtcpMonitor", "cxMultiEditorRowAPNaddr", "cxMultiEditorRowAPNuser",
                                 "cxMultiEditorRowAPNcode", "cxMultiEditorRowRegisterSend",
                                 "cxMultiEditorRowRegisterUser", kTemp, kV2, kA1, "cxMultiEditorRowDevname",
                                 "cxMultiEditorRow485Param", "cxMultiEditorRow485mode", "cxMultiEditorRowOutStick",
                                 "cxMultiEditorRowmodbusaddr", "cxMultiEditorRowworkmodem"}));
}

// One entry describes a block under all four kinds. A length of -1 means that the key must be
// missing, and a write function of 0 marks a block with no write function. The outputs and inputs
// shrink from 8 points to 4 on kinds 13 and 14.
void TstRegisterMap::dictionaryEntries_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("funR");
    QTest::addColumn<int>("funW");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("len8");  // kinds 11 and 12
    QTest::addColumn<int>("len4");  // kinds 13 and 14
    QTest::addColumn<bool>("refresh");
    QTest::newRow("outputs") << 0 << 1 << 5 << int(TDtaType::TPanelDO) << 8 << 4 << true;
    QTest::newRow("inputs") << 32 << 2 << 0 << int(TDtaType::TPanelDI) << 8 << 4 << true;
    QTest::newRow("temperatures") << 80 << 3 << 0 << int(TDtaType::TPanelAI) << -1 << 8 << true;
    QTest::newRow("voltages") << 88 << 3 << 0 << int(TDtaType::TPanelAI) << -1 << 8 << true;
    QTest::newRow("currents") << 96 << 3 << 0 << int(TDtaType::TPanelAI) << -1 << 8 << true;
    QTest::newRow("clock") << 106 << 3 << 16 << int(TDtaType::Tbcd) << 4 << 4 << true;
    // Eight blocks of four registers follow each other without a gap: the first covers 142 to 145,
    // the second starts at 146 and the last at 170.
    for (int i = 0; i < 8; ++i)
        QTest::addRow("logic %d", i + 1) << 142 + 4 * i << 3 << 16 << int(TDtaType::Tlogic) << 4 << 4 << false;
    // This single register is written with function 6, unlike the clock and the logic blocks,
    // which use 16.
    QTest::newRow("command") << 179 << 3 << 6 << int(TDtaType::TButtons) << 1 << 1 << false;
    QTest::newRow("software version") << 180 << 3 << 0 << int(TDtaType::TRversion) << 1 << 1 << false;
    QTest::newRow("hardware version") << 181 << 3 << 0 << int(TDtaType::TYversion) << 1 << 1 << false;
    // These are the registers of the grid row cxMultiEditorRowDevname, but this entry has no write
    // function, while the row's binding writes with 16.
    QTest::newRow("device name") << 4232 << 3 << 0 << int(TDtaType::TLabel3) << 16 << 16 << false;
}

void TstRegisterMap::dictionaryEntries() {
    QFETCH(int, key);
    QFETCH(int, funR);
    QFETCH(int, funW);
    QFETCH(int, type);
    QFETCH(int, len8);
    QFETCH(int, len4);
    QFETCH(bool, refresh);
    // Each kind gets a new grid and map, so nothing from an earlier build can satisfy the checks.
    for (int kind : {11, 12, 13, 14}) {
        TParamGridModel grid;
        TRegisterMap map;
        map.build(kind, options("EEVV"), grid);
        const int len = kind <= 12 ? len8 : len4;
        TDataBind *b = map.dataBind(quint16(key));
        // A missing key is the expected result here, and there is no binding to compare, so the
        // loop goes on with the next kind.
        if (len < 0) {
            QVERIFY(!b);
            continue;
        }
        QVERIFY(b);
        QCOMPARE(int(b->FunCodeR), funR);
        QCOMPARE(int(b->FunCodeW), funW);
        QCOMPARE(int(b->DataType), type);
        QCOMPARE(int(b->Len), len);
        QCOMPARE(b->IsRefresh, refresh);
        QCOMPARE(int(b->DevId), 0);
    }
}

// The search holds one template for each address from 1 to 253, and each of them reads the device
// name block. The first and last keys together with the size show that there are no gaps.
void TstRegisterMap::searchTemplates() {
    TParamGridModel grid;
    TRegisterMap map;
    map.build(12, options("--VV"), grid);
    QCOMPARE(int(map.FSearchQueue.size()), 253);
    QCOMPARE(int(map.FSearchQueue.begin()->first), 1);
    QCOMPARE(int(map.FSearchQueue.rbegin()->first), 253);
    for (int address = 1; address <= 253; ++address) {
        TDataBind *t = map.searchTemplate(quint16(address));
        QVERIFY(t);
        QCOMPARE(int(t->DevId), address);
        QCOMPARE(int(t->FunCodeR), 3);
        QCOMPARE(int(t->StartAddr), 4232);
        QCOMPARE(int(t->Len), 16);
        // The same registers appear three times in the map with different types: Tdata here,
        // Tstring in the grid row and TLabel3 in the dictionary.
        QCOMPARE(int(t->DataType), int(TDtaType::Tdata));
        // Search templates carry their own device address, unlike the row and dictionary templates
        // with 0, so the address is taken from the template.
        const auto req = makeRequest(*t, t->DevId, TOpera::Tread, false, false);
        // The two literals join to six bytes whose first one is then replaced by the address: 253
        // gives FD 03 10 88 00 10.
        QCOMPARE(req->ToSendBuf, QByteArray::fromHex("00031088" "0010").replace(0, 1, QByteArray(1, char(address))));
    }
    // Address 0 is the Modbus broadcast, which no device answers, and 254 and 255 lie past the end
    // of the table. A lookup gives null for all three.
    for (int never : {0, 254, 255}) QVERIFY(!map.searchTemplate(quint16(never)));
}

// A lookup must match a start register exactly. 143 lies inside the first logic block and 4233
// inside the device name, yet both give null; 174 is one step past the last logic block. 80, 88
// and 96 are missing because kind 11 ignores the analog options, and 65535 is the largest key that
// fits.
void TstRegisterMap::missingKeys() {
    TParamGridModel grid;
    TRegisterMap map;
    QVERIFY(!map.dataBind(0));  // nothing before the build
    map.build(11, options("EEVV"), grid);
    for (int key : {1, 80, 88, 96, 143, 174, 4233, 65535})
        QVERIFY2(!map.dataBind(quint16(key)), qPrintable(QString::number(key)));
}

// The logic dictionary has its eight keys from the build on, but their rows are set later from
// outside. Until then logicRow() gives null for a key that is valid.
void TstRegisterMap::logicDictionary() {
    TParamGridModel grid;
    TRegisterMap map;
    map.build(13, options("--VV"), grid);
    QCOMPARE(TRegisterMap::logicKeys(), (QList<quint16>{142, 146, 150, 154, 158, 162, 166, 170}));
    QList<quint16> keys;
    for (const auto &entry : map.FLogicDictionary) keys << entry.first;
    QCOMPARE(keys, TRegisterMap::logicKeys());
    for (quint16 key : keys) QVERIFY(!map.logicRow(key));

    // A bare QObject is enough, since the map only stores and returns the pointer.
    auto *row = new QObject;
    QVERIFY(map.setLogicRow(146, row));
    QCOMPARE(map.logicRow(146), row);
    // Only the eight start registers are accepted: 143 lies within a block, and 179 is a key of
    // the data dictionary but not of this one.
    QVERIFY(!map.setLogicRow(143, row));
    QVERIFY(!map.setLogicRow(179, row));
    QVERIFY(!map.logicRow(143));
    // A row that goes away is not found any more.
    delete row;
    // The map does not own the row and has to notice its deletion by itself. With a plain stored
    // pointer it would return the address of a deleted object here.
    QVERIFY(!map.logicRow(146));
}

// After the operation, makeRequest() takes the refresh flag and then whether the request keeps the
// template's row. Each call returns a separate request, so a template can serve any number of
// them.
void TstRegisterMap::makeRequestFromTemplate() {
    TParamGridModel grid;
    TRegisterMap map;
    map.build(11, options("--VV"), grid);
    const TDataBind &t = *grid.row("cxMultiEditorRowmodbusaddr")->binding();

    const auto read = makeRequest(t, 1, TOpera::Tread, false, true);
    QCOMPARE(read->Row, t.Row);
    // A request starts as not executed and with no failures, whatever happened to earlier ones
    // made from the same template.
    QCOMPARE(int(read->Status), int(TOrderStatus::osUnExecuted));
    QCOMPARE(read->FailCount, 0);
    QCOMPARE(int(read->Opera), int(TOpera::Tread));
    QCOMPARE(read->ToSendBuf, QByteArray::fromHex("010300B10001"));

    // A write carries no frame until its producer prepares one.
    const auto write = makeRequest(t, 0x105, TOpera::TWrite, true, false);
    QVERIFY(!write->Row);
    QCOMPARE(int(write->DevId), 5);  // the low 8 bits of the address
    QCOMPARE(int(write->Opera), int(TOpera::TWrite));
    QVERIFY(write->IsRefresh);
    QVERIFY(write->ToSendBuf.isEmpty());
    QCOMPARE(int(write->FunCodeW), 16);
    // 177 is 0x00B1, the same start register as in the read frame above; the block's description
    // is copied for writes too, and only the frame is left empty.
    QCOMPARE(int(write->StartAddr), 177);
    QCOMPARE(int(write->Len), 1);
    QCOMPARE(int(write->DataType), int(TDtaType::Tdata));

    // The template is left as it was.
    QCOMPARE(int(t.DevId), 0);
    QVERIFY(t.ToSendBuf.isEmpty());

    const auto refresh = makeRequest(*map.dataBind(TRegisterMap::KeyOutputs), 9, TOpera::Tread, true, true);
    // The row was asked for, but a template from the dictionary has none to pass on.
    QVERIFY(!refresh->Row);
    // Device 9, function 1, start 0 and a count of 8, the number of outputs of kind 11.
    QCOMPARE(refresh->ToSendBuf, QByteArray::fromHex("090100000008"));
}

void TstRegisterMap::gridOutlivesTheMap() {
    TParamGridModel grid;
    {
        TRegisterMap map;
        map.build(13, options("EEVV"), grid);
        QVERIFY(!grid.existingRows().isEmpty());
    }
    // The map ended with the inner block and freed its bindings. It must clear them from the rows
    // before that, or the grid would be left with pointers to freed memory.
    for (TParamGridRow *row : grid.rows()) QVERIFY(!row->binding());
    QVERIFY(grid.existingRows().isEmpty());

    // And the other way round: a map whose grid went first frees its bindings quietly.
    TRegisterMap map;
    {
        // This grid ends at the closing brace while the map still holds bindings made for its
        // rows. When the map ends later, it must not reach for those rows to unbind them.
        TParamGridModel shortLived;
        map.build(11, options("--VV"), shortLived);
    }
}

// Building again on the same grid must replace the first tables, not add to them: the search stays
// at 253 entries and the logic dictionary at 8.
void TstRegisterMap::buildingAgainReplacesTheTables() {
    TParamGridModel grid;
    TRegisterMap map;
    map.build(11, options("--VV"), grid);
    // Keeps the names as text, so the comparison does not depend on anything the second build
    // frees.
    const auto rowsBefore = names(grid.existingRows());
    map.build(11, options("--VV"), grid);
    QCOMPARE(names(grid.existingRows()), rowsBefore);
    QCOMPARE(int(map.FSearchQueue.size()), 253);
    QCOMPARE(int(map.FLogicDictionary.size()), 8);
    // After the second build each row has to point to its new binding; one left with the old
    // binding would hold freed memory.
    for (const auto &bind : map.FBindQueue) QCOMPARE(bind->Row->binding(), bind.get());
}

QTEST_GUILESS_MAIN(TstRegisterMap)
#include "tst_register_map.moc"
