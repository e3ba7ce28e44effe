/*
 * Exercises the parameter grid model without any window: its fixed categories and rows, the
 * captions and text cells of each row, and the signals sent when these change. The tests act on a
 * row or category found through the grid and listen on the grid itself, so a change made below
 * must come out as a signal of the model. Values reach a cell by two paths, setCellText for shown
 * values and editCell for an operator's commit, and the tests keep them apart. Bindings then
 * decide, together with visibility, which rows count as existing.
 */
#include "registers/data_bind.h"
#include "registers/param_grid.h"

#include <QSignalSpy>
#include <QTest>

class TstParamGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void categoriesAsDesigned();
    void rowsInGridOrder();
    void multiEditorRows_data();
    void multiEditorRows();
    void cellsStartUnfilled();
    void shownValueDoesNotCountAsAnEdit();
    void operatorEditIsReported();
    void editorsOutsideTheRowAreRefused();
    void captionsAreReplacedPerEditor();
    void rowExistsWhenBoundAndVisible();
    void clearValuesAndBindings();
};

// The captions are gathered into one ordered list, so a category that is added, dropped or moved
// fails here just as a renamed one does.
void TstParamGrid::categoriesAsDesigned() {
    TParamGridModel grid;
    QStringList captions;
    for (TParamGridCategory *cat : grid.categories()) {
        captions << cat->caption();
        QVERIFY(cat->isVisible());
        // Only the advanced settings start folded away.
        QCOMPARE(cat->isExpanded(), cat->caption() != QStringLiteral("高级"));
    }
    QCOMPARE(captions, (QStringList{"MCU", "Socket", "WiFi", "WAN/LAN", "APN", QStringLiteral("校准"),
                                    QStringLiteral("高级")}));
    // Object names are checked apart from the captions because a caption can be replaced at run
    // time, while code that looks a category up by name needs a fixed text.
    QCOMPARE(grid.category(TParamGridCategory::CatCalibration)->objectName(),
             QStringLiteral("cxVerticalGridPCatRowCalibration"));
    QCOMPARE(grid.category(TParamGridCategory::CatMore)->objectName(), QStringLiteral("cxVerticalGridPCatRowMore"));
}

// Pins the names, order and category of all 35 rows in a single comparison. The names are matched
// letter for letter, cxMultiEditorLannetmask included, so a row renamed in the model has to be
// renamed here and wherever it is looked up.
void TstParamGrid::rowsInGridOrder() {
    TParamGridModel grid;
    const QList<QPair<QString, QString>> expected = {
        {"cxMultiEditorRowDevname", "MCU"},
        {"cxMultiEditorRow485Param", "MCU"},
        {"cxMultiEditorRow485mode", "MCU"},
        {"cxMultiEditorRowOutStick", "MCU"},
        {"cxMultiEditorRowmodbusaddr", "MCU"},
        {"cxMultiEditorRowCloudRegister", "Socket"},
        {"cxMultiEditorRowRegisterSend", "Socket"},
        {"cxMultiEditorRowRegisterUser", "Socket"},
        {"cxMultiEditorRowtcpcIP", "Socket"},
        {"cxMultiEditorRowtcpcPort", "Socket"},
        {"cxMultiEditorRowusername", "WiFi"},
        {"cxMultiEditorRowpassword", "WiFi"},
        {"cxMultiEditorRowwifiSta", "WiFi"},
        {"cxMultiEditorRowwifissid", "WiFi"},
        {"cxMultiEditorRowwifipwd", "WiFi"},
        {"cxMultiEditorRowstassid", "WiFi"},
        {"cxMultiEditorRowstapwd", "WiFi"},
        {"cxMultiEditorRowtcpMonitor", "WiFi"},
        {"cxMultiEditorRowWanLan", "WAN/LAN"},
        {"cxMultiEditorRowWanIPMode", "WAN/LAN"},
        {"cxMultiEditorRowWanIP", "WAN/LAN"},
        {"cxMultiEditorRowWanN", "WAN/LAN"},
        {"cxMultiEditorRowWanG", "WAN/LAN"},
        {"cxMultiEditorRowLanIP", "WAN/LAN"},
        {"cxMultiEditorLannetmask", "WAN/LAN"},
        {"cxMultiEditorRowDns1", "WAN/LAN"},
        {"cxMultiEditorRowAPNaddr", "APN"},
        {"cxMultiEditorRowAPNuser", "APN"},
        {"cxMultiEditorRowAPNcode", "APN"},
        {"cxMultiEditorRowtemperatureCalibration", QStringLiteral("校准")},
        {"cxMultiEditorRowCalibrationV1", QStringLiteral("校准")},
        {"cxMultiEditorRowCalibrationV2", QStringLiteral("校准")},
        {"cxMultiEditorRowCalibrationA1", QStringLiteral("校准")},
        {"cxMultiEditorRowCalibrationA2", QStringLiteral("校准")},
        {"cxMultiEditorRowworkmodem", QStringLiteral("高级")},
    };
    QList<QPair<QString, QString>> got;
    for (TParamGridRow *row : grid.rows()) {
        got.append({row->objectName(), row->category()->caption()});
        // A new grid shows each row but binds none. Since a row needs both to exist for a read,
        // nothing can be read until bindings are set.
        QVERIFY(row->isVisible());
        QVERIFY(!row->binding());
        QVERIFY(row->category()->rows().contains(row));
        // Widgets and scripts find the rows by name.
        QCOMPARE(grid.findChild<TParamGridRow *>(row->objectName()), row);
        QCOMPARE(grid.row(row->objectName()), row);
    }
    QCOMPARE(got, expected);
    // An unknown name gives a null pointer, so a caller has to test the result before using it.
    QVERIFY(!grid.row(QStringLiteral("cxMultiEditorRowNoSuchRow")));
}

void TstParamGrid::multiEditorRows_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("serial settings") << "cxMultiEditorRow485Param"
                                     << QStringList{QStringLiteral("RS485波特率"), QStringLiteral("校验位"),
                                                    QStringLiteral("数据位"), QStringLiteral("停止位")};
    QTest::newRow("temperature") << "cxMultiEditorRowtemperatureCalibration"
                                 << QStringList{QStringLiteral("温度自校准  斜率"), QStringLiteral("偏移")};
    QTest::newRow("current 2") << "cxMultiEditorRowCalibrationA2"
                               << QStringList{QStringLiteral("电流2自校准  斜率"), QStringLiteral("偏移")};
    QTest::newRow("registration packet")
        << "cxMultiEditorRowCloudRegister" << QStringList{QStringLiteral("注册包（1.ZEQ云 2.MAC 3.自定义 4.关闭）")};
    QTest::newRow("output hold")
        << "cxMultiEditorRowOutStick"
        << QStringList{QStringLiteral("输出保持状态(1.一直保持 2.重启保持，断电不保持 3.一直不保持)")};
    QTest::newRow("WAN ip mode") << "cxMultiEditorRowWanIPMode" << QStringList{"WAN-ipmode(1. DHCP 2.STATIC)"};
}

void TstParamGrid::multiEditorRows() {
    QFETCH(QString, name);
    QFETCH(QStringList, captions);
    TParamGridModel grid;
    TParamGridRow *row = grid.row(name);
    QVERIFY(row);
    // The caption list doubles as the expected number of editors. Four captions for
    // cxMultiEditorRow485Param mean editors 0 to 3, and cellTexts() must return four entries even
    // though no cell has been filled yet.
    QCOMPARE(row->editorCount(), captions.size());
    QCOMPARE(row->captions(), captions);
    QCOMPARE(row->cellTexts().size(), captions.size());
}

void TstParamGrid::cellsStartUnfilled() {
    TParamGridModel grid;
    TParamGridRow *row = grid.row(QStringLiteral("cxMultiEditorRow485Param"));
    for (int e = 0; e < 4; ++e) {
        // cellValue() is an optional, while cellText() turns a missing value into an empty string.
        // Only cellValue() can therefore tell a cell that was never filled from one that holds an
        // empty text.
        QVERIFY(!row->cellValue(e).has_value());
        QCOMPARE(row->cellText(e), QString());
    }
    // An empty text is a value; never filled is not.
    row->setCellText(2, QString(""));
    QVERIFY(row->cellValue(2).has_value());
    // Reading through the optional is allowed here only because the QVERIFY above leaves the test
    // when there is no value.
    QCOMPARE(*row->cellValue(2), QString());
    row->clearCell(2);
    QVERIFY(!row->cellValue(2).has_value());
}

// Covers the path for values that are displayed. The result of setCellText says that the editor
// exists, not that the text changed: the second call with "EVEN" still returns true but sends no
// further signal.
void TstParamGrid::shownValueDoesNotCountAsAnEdit() {
    TParamGridModel grid;
    TParamGridRow *row = grid.row(QStringLiteral("cxMultiEditorRow485Param"));
    QSignalSpy changed(&grid, &TParamGridModel::cellChanged);
    QSignalSpy edited(&grid, &TParamGridModel::cellEdited);

    QVERIFY(row->setCellText(1, QStringLiteral("EVEN")));
    QCOMPARE(changed.size(), 1);
    // The spy keeps the arguments of each emission in order: the row, the editor's index within
    // that row, and the new text.
    QCOMPARE(changed.at(0).at(0).value<TParamGridRow *>(), row);
    QCOMPARE(changed.at(0).at(1).toInt(), 1);
    QCOMPARE(changed.at(0).at(2).toString(), QStringLiteral("EVEN"));
    QCOMPARE(row->cellText(1), QStringLiteral("EVEN"));

    // The same value again changes nothing.
    QVERIFY(row->setCellText(1, QStringLiteral("EVEN")));
    QCOMPARE(changed.size(), 1);
    // Neither call was an edit, so a listener on cellEdited never takes a displayed value for
    // something the operator entered.
    QCOMPARE(edited.size(), 0);
}

// Covers the operator's path, which feeds both signals: cellChanged when the text differs,
// cellEdited on each accepted commit. Committing "12" twice therefore gives one change and two
// edits.
void TstParamGrid::operatorEditIsReported() {
    TParamGridModel grid;
    TParamGridRow *row = grid.row(QStringLiteral("cxMultiEditorRowCalibrationV1"));
    QSignalSpy changed(&grid, &TParamGridModel::cellChanged);
    QSignalSpy edited(&grid, &TParamGridModel::cellEdited);

    QVERIFY(row->editCell(1, QStringLiteral("12")));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(edited.size(), 1);
    QCOMPARE(edited.at(0).at(0).value<TParamGridRow *>(), row);
    QCOMPARE(edited.at(0).at(1).toInt(), 1);
    QCOMPARE(edited.at(0).at(2).toString(), QStringLiteral("12"));
    // The value is in place when the edit is reported.
    QCOMPARE(row->cellText(1), QStringLiteral("12"));
    // The row has two editors, and filling the second leaves the first unfilled rather than giving
    // it an empty text.
    QVERIFY(!row->cellValue(0).has_value());

    // Committing the value the cell already holds is still the operator's commit.
    QVERIFY(row->editCell(1, QStringLiteral("12")));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(edited.size(), 2);
}

void TstParamGrid::editorsOutsideTheRowAreRefused() {
    TParamGridModel grid;
    TParamGridRow *row = grid.row(QStringLiteral("cxMultiEditorRowDevname"));
    QSignalSpy changed(&grid, &TParamGridModel::cellChanged);
    QSignalSpy edited(&grid, &TParamGridModel::cellEdited);
    QSignalSpy rowChanged(&grid, &TParamGridModel::rowChanged);
    // Valid indexes run from 0 to editorCount() - 1. This row has one editor, so 1 is the first
    // index past the end, 4 lies past even the row with four editors, and -1 covers the lower
    // side.
    for (int editor : {-1, 1, 4}) {
        QVERIFY(!row->setCellText(editor, QStringLiteral("x")));
        QVERIFY(!row->editCell(editor, QStringLiteral("x")));
        // The results of clearCell and setCaption are not looked at, so their refusal shows only
        // in the unchanged contents and the silent spies checked below.
        row->clearCell(editor);
        row->setCaption(editor, QStringLiteral("x"));
        QVERIFY(!row->cellValue(editor).has_value());
        QCOMPARE(row->caption(editor), QString());
    }
    QCOMPARE(changed.size(), 0);
    QCOMPARE(edited.size(), 0);
    QCOMPARE(rowChanged.size(), 0);
    // One empty entry remains: the refused writes neither lengthened the list nor reached editor
    // 0.
    QCOMPARE(row->cellTexts(), QStringList{QString()});
}

// Replacing a caption changes only what is shown. The designed caption stays available beside it,
// so the first wording can still be found after a replacement.
void TstParamGrid::captionsAreReplacedPerEditor() {
    TParamGridModel grid;
    TParamGridRow *row = grid.row(QStringLiteral("cxMultiEditorRow485Param"));
    QSignalSpy rowChanged(&grid, &TParamGridModel::rowChanged);
    row->setCaption(1, QStringLiteral("Parity"));
    QCOMPARE(rowChanged.size(), 1);
    QCOMPARE(row->captions(), (QStringList{QStringLiteral("RS485波特率"), QStringLiteral("Parity"),
                                           QStringLiteral("数据位"), QStringLiteral("停止位")}));
    QCOMPARE(row->designedCaption(1), QStringLiteral("校验位"));

    TParamGridCategory *more = grid.category(TParamGridCategory::CatMore);
    QSignalSpy catChanged(&grid, &TParamGridModel::categoryChanged);
    more->setCaption(QStringLiteral("More "));
    more->setExpanded(true);
    more->setExpanded(true);
    // Three calls give two signals: one for the caption, one for the first setExpanded(true),
    // which opens a category that starts folded. The repeated call changes nothing and stays
    // silent.
    QCOMPARE(catChanged.size(), 2);
    // The trailing space has to survive, since captions are kept as given and not trimmed.
    QCOMPARE(more->caption(), QStringLiteral("More "));
    QCOMPARE(more->designedCaption(), QStringLiteral("高级"));
}

void TstParamGrid::rowExistsWhenBoundAndVisible() {
    TParamGridModel grid;
    TDataBind bind;
    TParamGridRow *work = grid.row(QStringLiteral("cxMultiEditorRowworkmodem"));
    TParamGridRow *name = grid.row(QStringLiteral("cxMultiEditorRowDevname"));
    QVERIFY(grid.existingRows().isEmpty());

    // The binding is a local object shared by two rows, so a row may only point to it. A row that
    // took ownership would try to free stack memory.
    work->setBinding(&bind);
    name->setBinding(&bind);
    // The result follows the grid and not the order of binding: work was bound first, yet name
    // comes first because its category stands higher.
    QCOMPARE(grid.existingRows(), (QList<TParamGridRow *>{name, work}));

    // A collapsed category does not hide its rows from a read.
    QVERIFY(!work->category()->isExpanded());
    QVERIFY(work->exists());

    QSignalSpy rowChanged(&grid, &TParamGridModel::rowChanged);
    // Hiding takes the row out of a read while its binding stays set, which is why the two
    // conditions are tested separately.
    name->setVisible(false);
    QCOMPARE(rowChanged.size(), 1);
    QCOMPARE(grid.existingRows(), QList<TParamGridRow *>{work});
}

void TstParamGrid::clearValuesAndBindings() {
    TParamGridModel grid;
    TDataBind bind;
    TParamGridRow *row = grid.row(QStringLiteral("cxMultiEditorRowWanIP"));
    row->setBinding(&bind);
    row->setCellText(0, QStringLiteral("192.168.1.20"));
    grid.clearValuesAndBindings();
    // Value and binding go in one call. The model only lets go of the binding; the object itself
    // still belongs to this test.
    QVERIFY(!row->binding());
    QVERIFY(!row->cellValue(0).has_value());
}

// A core application is enough, so the test runs without a display. The .moc include below is
// needed because a class with Q_OBJECT is defined in a .cpp file; without it the meta-object code
// would be missing at link time.
QTEST_GUILESS_MAIN(TstParamGrid)
#include "tst_param_grid.moc"
