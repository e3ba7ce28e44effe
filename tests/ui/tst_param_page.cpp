/*
 * Tests the parameter page from the cells of its grid to its buttons. The tests take a
 * ControlBench for a device kind, put an item model, a grid view or a whole page over it, then act
 * on one side and check the other. Changes in the grid model must show in the item model and the
 * view; edits in the view must come back as cellEdited signals and cell texts. The item model
 * between them maps categories, rows and cells to indexes. The bench is declared first, so it
 * outlives the widgets that point into it.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QAbstractItemModelTester>
#include <QTest>
#include <QTimer>

#include "control/control_bench.h"
#include "control/grid_cell_rules.h"
#include "ui/logic_panel.h"
#include "registers/point_states.h"
#include "ui/param_grid_item_model.h"
#include "ui/param_grid_view.h"
#include "ui/param_page.h"

// Lets a TReadState travel in a QVariant, which addColumn and QFETCH in the rowStatesShow pair
// need. It has to stand before their first use.
Q_DECLARE_METATYPE(TReadState)

namespace {

// Every line of the grid widget, depth first, as "caption|value" with the
// category lines as "[caption]".
QStringList shownLines(const QAbstractItemModel *m, const QModelIndex &parent = {}) {
    QStringList out;
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex caption = m->index(r, 0, parent);
        const QString value = m->index(r, 1, parent).data().toString();
        out << (caption.data(TParamGridItemModel::CategoryRole).toBool() ? '[' + caption.data().toString() + ']'
                                                                          : caption.data().toString() + '|' + value);
        // Children hang under the index of column 0, so the caption index is the parent to go down
        // with. A line without children adds nothing and ends the recursion.
        out << shownLines(m, caption);
    }
    return out;
}

// Object names of the grid rows in the order shown, without the categories. Entries whose
// EditorRole is above 0 are skipped; an unset role converts to 0 and passes. A multi-cell row thus
// gives its name once, however many lines it takes.
QStringList shownRowNames(const QAbstractItemModel *m, const QModelIndex &parent = {}) {
    QStringList out;
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        if (!i.data(TParamGridItemModel::CategoryRole).toBool() &&
            i.data(TParamGridItemModel::EditorRole).toInt() <= 0 && !out.contains(i.data(TParamGridItemModel::RowNameRole).toString()))
            out << i.data(TParamGridItemModel::RowNameRole).toString();
        out << shownRowNames(m, i);
    }
    // The contains test above guards the names added at this level, but not the lists appended
    // from the recursion. Removing duplicates keeps the first of each name, so the order stays
    // that of the grid.
    out.removeDuplicates();
    return out;
}

// Enter in an editor commits at the next turn of the event loop.
void commit(QWidget *editor) {
    // The key click alone leaves the commit pending, so a check made right after it would still
    // see the old cell. The call below lets it happen.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

// Opens the editor of a cell and returns it.
template <typename T>
T *openEditor(TParamGridView &view, const QModelIndex &index) {
    // The result is null when no editor was opened or when it is not a T, so callers must check it
    // before use. This also makes the call a test of the editor's type: a QComboBox for the parity
    // cell, a QLineEdit for a text cell.
    view.setCurrentIndex(index);
    view.edit(index);
    return qobject_cast<T *>(view.indexWidget(index));
}

}  // namespace

// A slot ending in _data fills a table for the slot of the same name, which Qt Test then runs once
// for each line of the table. Columns are fetched by name, so a name in addColumn and its QFETCH
// variable must match.
class TstParamPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gridShowsTheRowsOfTheKind_data();
    void gridShowsTheRowsOfTheKind();
    void visibilityChangesFollow();
    void categoriesExpandAndCollapse();
    void multiCellRowsEditEachCell();
    void parityCellOffersItsChoices();
    void committedEditReachesTheModel();
    void decodedValuesShow();
    void rowStatesShow_data();
    void rowStatesShow();
    void secretsMaskedUntilRevealed();
    void pageHoldsEveryControl();
    void commandStripFollowsItsState();
    void wheelOverAClosedListScrolls_data();
    void wheelOverAClosedListScrolls();
    void nameColumnWidensByDragging();
};

// The categories are compared as a complete, ordered list, while present and absent are samples of
// row names that must and must not be shown.
void TstParamPage::gridShowsTheRowsOfTheKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("currentInputs");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("TR8-LW") << 11 << false
                            << QStringList{"[MCU]", "[Socket]", "[WiFi]", "[WAN/LAN]", "[高级]"}
                            << QStringList{"cxMultiEditorRowwifissid", "cxMultiEditorRowtcpMonitor",
                                           "cxMultiEditorRowDns1", "cxMultiEditorRow485Param"}
                            << QStringList{"cxMultiEditorRowAPNaddr", "cxMultiEditorRowtemperatureCalibration",
                                           "cxMultiEditorRowCalibrationV1"};
    // With currentInputs set, the A calibration rows are expected and the V rows must be missing,
    // so the flag is tested along with the kind.
    QTest::newRow("TR4-LC current") << 14 << true
                                    << QStringList{"[MCU]", "[Socket]", "[APN]", "[校准]", "[高级]"}
                                    << QStringList{"cxMultiEditorRowAPNcode", "cxMultiEditorRowtemperatureCalibration",
                                                   "cxMultiEditorRowCalibrationA1", "cxMultiEditorRowCalibrationA2"}
                                    << QStringList{"cxMultiEditorRowwifissid", "cxMultiEditorRowtcpMonitor",
                                                   "cxMultiEditorRowWanIP", "cxMultiEditorRowCalibrationV1",
                                                   "cxMultiEditorRowCalibrationV2"};
}

void TstParamPage::gridShowsTheRowsOfTheKind() {
    QFETCH(int, kind);
    QFETCH(bool, currentInputs);
    QFETCH(QStringList, categories);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    ControlBench bench(kind, currentInputs);
    TParamGridView view(&bench.grid);
    const QAbstractItemModel *m = view.model();
    // Checks the model's index, parent and signal rules for as long as it lives. In this mode a
    // breach counts as a test failure, so several tests here keep a tester that they never call.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    QStringList cats;
    // The top level holds the categories alone, so no role test is needed.
    for (int r = 0; r < m->rowCount(); ++r) cats << '[' + m->index(r, 0).data().toString() + ']';
    QCOMPARE(cats, categories);

    // Exactly the rows that exist for the kind, in grid order.
    QStringList existing;
    for (TParamGridRow *row : bench.grid.existingRows()) existing << row->objectName();
    QCOMPARE(shownRowNames(m), existing);
    const QStringList shown = shownRowNames(m);
    // The two lists compared above come from the same grid and would agree even if it chose the
    // wrong rows for the kind. The fixed names do not depend on it.
    for (const QString &name : present) QVERIFY2(shown.contains(name), qPrintable(name));
    for (const QString &name : absent) QVERIFY2(!shown.contains(name), qPrintable(name));
}

void TstParamPage::visibilityChangesFollow() {
    ControlBench bench(11);
    TParamGridView view(&bench.grid);
    const QAbstractItemModel *m = view.model();
    // The model resets itself whenever the shape changes: every reset keeps the model's rules.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString name = QStringLiteral("cxMultiEditorRowDevname");
    // The row must be there at first, or its absence later would prove nothing.
    QVERIFY(shownRowNames(m).contains(name));
    // Visibility is set while the register map binds rows; the grid follows
    // once the event loop turns.
    bench.row("cxMultiEditorRowDevname")->setVisible(false);
    QTRY_VERIFY(!shownRowNames(m).contains(name));
    // Hiding a category takes its rows along, though the flag of the WAN-IP row itself is not
    // touched.
    bench.grid.category(TParamGridCategory::CatWanLan)->setVisible(false);
    QTRY_VERIFY(!shownRowNames(m).contains(QStringLiteral("cxMultiEditorRowWanIP")));
    // Showing the row again must bring it back, so hiding may not drop it for good.
    bench.row("cxMultiEditorRowDevname")->setVisible(true);
    QTRY_VERIFY(shownRowNames(m).contains(name));
}

void TstParamPage::categoriesExpandAndCollapse() {
    ControlBench bench(13);
    TParamGridView view(&bench.grid);
    view.show();
    TParamGridItemModel *m = view.itemModel();
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    TParamGridCategory *more = bench.grid.category(TParamGridCategory::CatMore);
    TParamGridCategory *mcu = bench.grid.category(TParamGridCategory::CatMCU);
    // The starting state: CatMore closed and CatMCU open. A row in a closed category has no place
    // in the view, so its visualRect is invalid; this is how the test tells hidden rows from laid
    // out ones.
    QVERIFY(!view.isExpanded(m->categoryIndex(more)));
    QVERIFY(view.isExpanded(m->categoryIndex(mcu)));
    QVERIFY(!view.visualRect(m->rowIndex(bench.row("cxMultiEditorRowworkmodem"))).isValid());

    // The operator's collapse is remembered in the grid model, and the model's flag shows.
    view.collapse(m->categoryIndex(mcu));
    QVERIFY(!mcu->isExpanded());
    // The other direction: the flag is set in the grid model and the view opens the branch at
    // once, without a turn of the event loop.
    more->setExpanded(true);
    QVERIFY(view.isExpanded(m->categoryIndex(more)));
    QVERIFY(view.visualRect(m->rowIndex(bench.row("cxMultiEditorRowworkmodem"))).isValid());

    // A rebuild keeps each category as the model has it.
    m->reload();
    QVERIFY(view.isExpanded(m->categoryIndex(more)));
    QVERIFY(!view.isExpanded(m->categoryIndex(mcu)));
}

void TstParamPage::multiCellRowsEditEachCell() {
    ControlBench bench(13);
    TParamGridView view(&bench.grid);
    view.show();
    TParamGridItemModel *m = view.itemModel();
    TParamGridRow *serial = bench.row("cxMultiEditorRow485Param");
    const QModelIndex line = m->rowIndex(serial);
    QCOMPARE(line.data().toString(), QStringLiteral("RS485波特率 / 校验位 / 数据位 / 停止位"));
    // The row is one line with a child line for each of its four cells; the line's own caption
    // names all four, parted by " / ".
    QCOMPARE(m->rowCount(line), 4);
    for (int e = 0; e < 4; ++e) {
        QCOMPARE(m->index(e, 0, line).data().toString(), serial->caption(e));
        QVERIFY(m->flags(m->index(e, 1, line)) & Qt::ItemIsEditable);
    }
    // The value column of the parent line is a summary of the cells, so it takes no editor; an
    // edit has to go through a child line.
    QVERIFY(!(m->flags(m->index(line.row(), 1, line.parent())) & Qt::ItemIsEditable));
    QVERIFY(view.isExpanded(line));

    // The signal carries the row, the cell number and the new text as arguments 0, 1 and 2. The
    // tests below read them by these positions.
    QSignalSpy edited(&bench.grid, &TParamGridModel::cellEdited);
    auto *edit = openEditor<QLineEdit>(view, m->cellIndex(serial, 2));
    QVERIFY(edit);
    edit->setText(QStringLiteral("7"));
    commit(edit);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(1).toInt(), 2);
    // The text lands in the third cell alone, as cells count from 0. The cells not set read as
    // empty strings.
    QCOMPARE(serial->cellTexts(), (QStringList{"", "", "7", ""}));

    TParamGridRow *calibration = bench.row("cxMultiEditorRowtemperatureCalibration");
    QCOMPARE(m->rowIndex(calibration).data().toString(), QStringLiteral("温度自校准  斜率 / 偏移"));
    // The last argument picks the column: 0 is the caption of the cell. Calls that leave it out
    // get the value.
    QCOMPARE(m->cellIndex(calibration, 1, 0).data().toString(), QStringLiteral("偏移"));
}

void TstParamPage::parityCellOffersItsChoices() {
    ControlBench bench(11);
    TParamGridView view(&bench.grid);
    view.show();
    TParamGridRow *serial = bench.row("cxMultiEditorRow485Param");
    QSignalSpy edited(&bench.grid, &TParamGridModel::cellEdited);

    auto *combo = openEditor<QComboBox>(view, view.itemModel()->cellIndex(serial, 1));
    QVERIFY(combo);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    QCOMPARE(items, (QStringList{"NONE", "ODD", "EVEN"}));
    QVERIFY(combo->isEditable());
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user. The signal is therefore emitted by hand, and it commits the cell without Enter: the
    // count below is 1 right away.
    combo->setCurrentIndex(2);
    Q_EMIT combo->activated(2);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(serial->cellText(1), QStringLiteral("EVEN"));

    // The controller also takes MARK and SPACE; typed, they are kept as typed.
    combo = openEditor<QComboBox>(view, view.itemModel()->cellIndex(serial, 1));
    QVERIFY(combo);
    // The cell already holds "EVEN"; selecting it makes the typed keys replace that text instead
    // of adding to it.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("MARK"));
    commit(combo->lineEdit());
    QCOMPARE(edited.count(), 2);
    QCOMPARE(serial->cellText(1), QStringLiteral("MARK"));
    // The typed word becomes the text of the cell but does not join the list, which keeps its
    // three choices.
    QCOMPARE(combo->count(), 3);

    // Other cells are plain text.
    QVERIFY(GridCellRules::cellChoices(serial->objectName(), 0).isEmpty());
}

void TstParamPage::committedEditReachesTheModel() {
    ControlBench bench(11);
    TParamGridView view(&bench.grid);
    view.show();
    TParamGridRow *name = bench.row("cxMultiEditorRowDevname");
    QSignalSpy edited(&bench.grid, &TParamGridModel::cellEdited);

    auto *edit = openEditor<QLineEdit>(view, view.itemModel()->cellIndex(name, 0));
    QVERIFY(edit);
    // The Chinese text has no keys to click, so it is inserted directly; the rest is typed. Both
    // parts must arrive as one text in one signal.
    edit->insert(QStringLiteral("泵站"));
    QTest::keyClicks(edit, QStringLiteral("-7"));
    commit(edit);
    QCOMPARE(edited.count(), 1);
    // The row travels as a pointer, so a receiver gets the very object that was edited.
    QCOMPARE(edited.at(0).at(0).value<TParamGridRow *>(), name);
    QCOMPARE(edited.at(0).at(2).toString(), QStringLiteral("泵站-7"));

    // Committing the value the cell already holds, or an untouched empty
    // cell, is no change and starts no write.
    edit = openEditor<QLineEdit>(view, view.itemModel()->cellIndex(name, 0));
    QVERIFY(edit);
    commit(edit);
    edit = openEditor<QLineEdit>(view, view.itemModel()->cellIndex(bench.row("cxMultiEditorRowtcpcIP"), 0));
    QVERIFY(edit);
    commit(edit);
    QCOMPARE(edited.count(), 1);

    // Escape abandons the edit.
    edit = openEditor<QLineEdit>(view, view.itemModel()->cellIndex(name, 0));
    QVERIFY(edit);
    // The letter makes the text differ from the cell, so an edit committed by mistake would raise
    // the count to 2.
    QTest::keyClicks(edit, QStringLiteral("x"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(name->cellText(0), QStringLiteral("泵站-7"));
}

void TstParamPage::decodedValuesShow() {
    ControlBench bench(13);
    TParamGridView view(&bench.grid);
    TParamGridItemModel *m = view.itemModel();
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    // setCellText changes cells from the model's side, with no editor involved; the views must
    // follow through dataChanged.
    bench.row("cxMultiEditorRowWanIP")->setCellText(0, QStringLiteral("192.168.1.50"));
    TParamGridRow *serial = bench.row("cxMultiEditorRow485Param");
    const QStringList settings{"9600", "EVEN", "8", "1"};
    for (int e = 0; e < 4; ++e) serial->setCellText(e, settings[e]);
    // One WAN-IP cell and four serial cells make at least five changes. More signals are allowed,
    // since a cell in a multi-cell row also changes the joined text on its parent line.
    QVERIFY(changed.count() >= 5);
    QVERIFY(shownLines(m).contains(QStringLiteral("WAN-IP|192.168.1.50")));
    // Column 1 of the row line joins the cells in order with " / ", while cellIndex gives cell 1
    // alone, which is "EVEN".
    QCOMPARE(m->rowIndex(serial, 1).data().toString(), QStringLiteral("9600 / EVEN / 8 / 1"));
    QCOMPARE(m->cellIndex(serial, 1).data().toString(), QStringLiteral("EVEN"));

    // Captions come from the grid model (the language changes them).
    bench.row("cxMultiEditorRowDevname")->setCaption(0, QStringLiteral("Device Name"));
    QCOMPARE(m->rowIndex(bench.row("cxMultiEditorRowDevname")).data().toString(), QStringLiteral("Device Name"));
    bench.grid.category(TParamGridCategory::CatMore)->setCaption(QStringLiteral("More "));
    QCOMPARE(m->categoryIndex(bench.grid.category(TParamGridCategory::CatMore)).data().toString(),
             QStringLiteral("More "));
}

void TstParamPage::rowStatesShow_data() {
    QTest::addColumn<TReadState>("readState");
    QTest::addColumn<QString>("cell");      // the row's cell text when the state is set
    QTest::addColumn<QString>("shown");     // what the value column shows
    QTest::addColumn<bool>("greyed");
    QTest::addColumn<QString>("tip");
    QTest::newRow("fresh") << TReadState::Fresh << "7" << "7" << false << "7";
    // The 12 s come from the test's own clock, which is moved on by 12000 ms after the read.
    QTest::newRow("stale") << TReadState::Stale << "7" << "7" << true << "Not renewed: read 12 s ago";
    // The cell is empty here, so the note takes the place of the value and is repeated in the tool
    // tip. Exception 02 is the code 2 handed to setRefused.
    QTest::newRow("refused") << TReadState::Refused << "" << "Refused by the controller: exception 02 (illegal data address)"
                             << true << "Refused by the controller: exception 02 (illegal data address)";
    QTest::newRow("unanswered") << TReadState::Unanswered << "" << "No answer in the last read" << true
                                << "No answer in the last read";
    // A row that was not read yet is no failure: it stays blank, with no note, no grey and no tool
    // tip.
    QTest::newRow("not read yet") << TReadState::NotRead << "" << "" << false << "";
}

// A grid row shows its value as this read's only when it is: a stale value is
// greyed and says its age, a refused or unanswered row says so where its
// value would stand.
void TstParamPage::rowStatesShow() {
    QFETCH(TReadState, readState);
    QFETCH(QString, cell);
    QFETCH(QString, shown);
    QFETCH(bool, greyed);
    QFETCH(QString, tip);
    ControlBench bench(11);
    // There is no view in this test, so the item model is filled by calling reload directly.
    TParamGridItemModel items(&bench.grid);
    items.reload();
    TPointStates points;
    qint64 now = 100000;
    // The clock returns a variable that the test moves by hand, so ages are exact and nothing has
    // to wait. The lambda holds a reference to now, so the later addition is seen.
    points.setClock([&now] { return now; });
    items.setPointStates(&points);
    TParamGridRow *row = bench.grid.row(QStringLiteral("cxMultiEditorRowmodbusaddr"));
    QVERIFY(row);
    if (!cell.isEmpty()) row->setCellText(0, cell);
    const QString id = row->objectName();
    // All cases start from a good read at time 100000. One of the calls below then turns it into
    // the wanted state; for Fresh none applies and the read stands.
    points.setFresh(id, QByteArray::fromHex("0007"), QByteArray::fromHex("010300B10001"));
    if (readState == TReadState::Stale) points.markStale(id);
    if (readState == TReadState::Refused) points.setRefused(id, 2);
    if (readState == TReadState::Unanswered) points.setUnanswered(id);
    if (readState == TReadState::NotRead) points.forgetAll();
    // The read is now 12000 ms old in all cases. The fresh row must still show plain, so it is the
    // state and not the age that greys a value.
    now += 12000;
    const QModelIndex value = items.rowIndex(row, TParamGridItemModel::ValueColumn);
    QCOMPARE(value.data(Qt::DisplayRole).toString(), shown);
    // An invalid variant leaves the view's normal text colour, so a valid one is what greyed means
    // here.
    QCOMPARE(value.data(Qt::ForegroundRole).isValid(), greyed);
    QCOMPARE(value.data(Qt::ToolTipRole).toString(), tip);
    // Editing starts from the cell's own text, never from the note.
    QCOMPARE(value.data(Qt::EditRole).toString(), cell);
}

void TstParamPage::secretsMaskedUntilRevealed() {
    ControlBench bench(13);
    TParamGridView view(&bench.grid);
    view.show();
    TParamGridItemModel *m = view.itemModel();
    TParamGridRow *password = bench.row("cxMultiEditorRowpassword");
    TParamGridRow *apPwd = bench.row("cxMultiEditorRowwifipwd");
    password->setCellText(0, QStringLiteral("hunter2"));
    apPwd->setCellText(0, QStringLiteral("12345678"));
    // The network name is no secret. It must stay readable, which shows that the mask is chosen by
    // row.
    bench.row("cxMultiEditorRowwifissid")->setCellText(0, QStringLiteral("ZEQ-AP"));

    const QString lines = shownLines(m).join('\n');
    QVERIFY(!lines.contains(QStringLiteral("hunter2")));
    QVERIFY(!lines.contains(QStringLiteral("12345678")));
    QVERIFY(lines.contains(QStringLiteral("ZEQ-AP")));
    // This index is used again to the end of the test. It is a plain QModelIndex, so it stays good
    // just as long as nothing in between resets the model.
    const QModelIndex cell = m->cellIndex(password, 0);
    // Six bullets stand for the 7 characters of this secret, and the same six for the 8 characters
    // of the other one.
    QCOMPARE(cell.data().toString(), QString(6, QChar(0x2022)));
    // The tool tip is a second way to the text, so it has to be masked as well.
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), QString(6, QChar(0x2022)));
    // The mask does not tell the length.
    QCOMPARE(m->cellIndex(apPwd, 0).data().toString(), cell.data().toString());
    // The grid model holds the clear text, which is what is written.
    QCOMPARE(password->cellText(0), QStringLiteral("hunter2"));

    // Typing into a masked cell is masked too.
    auto *edit = openEditor<QLineEdit>(view, cell);
    QVERIFY(edit);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    // Escape closes the editor without a commit, so the cell keeps its text for the checks that
    // follow.
    QTest::keyClick(edit, Qt::Key_Escape);

    // "显示密码" from the row's context menu shows this row only.
    const QRect rect = view.visualRect(cell);
    QVERIFY(rect.isValid());
    bool triggered = false;
    // Set up before the event is sent: a menu run with exec blocks sendEvent, and the timer then
    // fires inside the menu's own event loop. Closing the menu at the end lets such a call return,
    // even when the action was not found.
    QTimer::singleShot(0, &view, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *reveal = menu ? menu->findChild<QAction *>(QStringLiteral("actionRevealSecret")) : nullptr;
        if (reveal) {
            triggered = reveal->text() == TParamGridView::revealText();
            reveal->trigger();
        }
        if (menu) menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(), view.viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(view.viewport(), &event);
    // Still false if no menu came up, the action was missing, or its text was not the expected
    // one.
    QVERIFY(triggered);
    QCOMPARE(cell.data().toString(), QStringLiteral("hunter2"));
    QCOMPARE(m->cellIndex(apPwd, 0).data().toString(), QString(6, QChar(0x2022)));
    // The reveal holds for editing too: a newly opened editor now shows its text instead of hiding
    // it.
    edit = openEditor<QLineEdit>(view, cell);
    QVERIFY(edit);
    QCOMPARE(edit->echoMode(), QLineEdit::Normal);
    QTest::keyClick(edit, Qt::Key_Escape);

    // Hiding it again must bring back the same mask.
    view.setRevealed(password, false);
    QCOMPARE(cell.data().toString(), QString(6, QChar(0x2022)));
    // Only secret rows take a reveal.
    view.setRevealed(bench.row("cxMultiEditorRowwifissid"), true);
    // The request is ignored rather than stored, so isRevealed stays false for a row with nothing
    // to hide.
    QVERIFY(!view.isRevealed(bench.row("cxMultiEditorRowwifissid")));
    // An empty secret shows as empty, not as dots.
    QCOMPARE(m->cellIndex(bench.row("cxMultiEditorRowstapwd"), 0).data().toString(), QString());
}

void TstParamPage::pageHoldsEveryControl() {
    ControlBench bench(13);
    TParamPage page(&bench.grid, &bench.writer->commandStrip(), &bench.logic);
    QCOMPARE(page.windowTitle(), QStringLiteral("参数配置"));
    // Controls are found by object name, so the names are part of what is tested: renaming a
    // widget breaks these lookups even when the page looks the same.
    auto *group = page.findChild<QGroupBox *>(QStringLiteral("cxGroupBoxParams"));
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("读写参数区"));
    // Searched from the group and not from the page, which also proves that the grid sits inside
    // the group.
    QVERIFY(group->findChild<TParamGridView *>(QStringLiteral("cxVerticalGridParams")));
    // Captions are compared exactly, with the spaces inside them.
    const QList<std::pair<QString, QString>> buttons{{"cxButtonRestart", "重   启"},
                                                     {"cxButtonRestore", "恢复默认设置"},
                                                     {"cxButtonTiming", "校   时"},
                                                     {"cxBtnWebpage", "内置网页"}};
    for (const auto &[name, caption] : buttons) {
        auto *b = page.findChild<QPushButton *>(name);
        QVERIFY2(b, qPrintable(name));
        QCOMPARE(b->text(), caption);
    }
    auto *clock = page.findChild<QLabel *>(QStringLiteral("cxLabelClock"));
    QVERIFY(clock);
    QCOMPARE(clock->text(), QStringLiteral("0"));
    auto *condition = page.findChild<QCheckBox *>(QStringLiteral("cxCheckBoxCondition"));
    QVERIFY(condition);
    QCOMPARE(condition->text(), QStringLiteral("条件指令"));
    auto *panel = page.findChild<TLogicPanel *>(QStringLiteral("cxGroupBoxCondition"));
    QVERIFY(panel);

    // isVisible needs the parents to be shown as well. On a page not yet shown, the checks for
    // hidden controls would pass for any widget.
    page.show();
    QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("cxBtnWebpage"))->isVisible());
    QVERIFY(!panel->isVisible());
    QVERIFY(!condition->isChecked());
    // Clicks near the left edge, where the box itself is drawn. A check box can be wider than its
    // text and need not react in the empty part, where the centre of the widget may lie.
    QTest::mouseClick(condition, Qt::LeftButton, {}, QPoint(5, condition->height() / 2));
    QVERIFY(condition->isChecked());
    // The click must reach the logic object as well as the panel, so both are checked.
    QVERIFY(bench.logic.isVisible());
    QVERIFY(panel->isVisible());
    QTest::mouseClick(condition, Qt::LeftButton, {}, QPoint(5, condition->height() / 2));
    QVERIFY(!panel->isVisible());
}

void TstParamPage::commandStripFollowsItsState() {
    ControlBench bench(11);
    TParamPage page(&bench.grid, &bench.writer->commandStrip(), &bench.logic);
    page.show();
    // The same strip the page was built on, so a change made here must show in the page's widgets.
    TCommandStrip &strip = bench.writer->commandStrip();
    auto *clock = page.findChild<QLabel *>(QStringLiteral("cxLabelClock"));
    auto *webpage = page.findChild<QPushButton *>(QStringLiteral("cxBtnWebpage"));

    // The decoder's clock reading shows beside the clock button.
    strip.setClockText(QStringLiteral("2024-05-17 09:30:00 5"));
    QCOMPARE(clock->text(), QStringLiteral("2024-05-17 09:30:00 5"));

    // A device looked up on the network offers its web page.
    Q_EMIT bench.tcp.deviceLookedUp(QStringLiteral("192.168.1.50"));
    QVERIFY(webpage->isVisible());

    // The buttons reach the handlers: with no port open each logs the
    // readiness warning and queues nothing.
    for (const char *name : {"cxButtonRestart", "cxButtonRestore", "cxButtonTiming"})
        QTest::mouseClick(page.findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
    // Three clicks give three equal warnings; a repeat is not swallowed.
    QCOMPARE(bench.serialWarnings(), (QStringList{"The serial port is not open", "The serial port is not open", "The serial port is not open"}));
    QVERIFY(bench.road->queue().isEmpty());

    // The web page of a device IP is handed to the window to open; nothing is
    // sent. (A strip of its own, so that no browser is started.)
    TCommandStrip unshown(*bench.road);
    QSignalSpy open(&unshown, &TCommandStrip::openUrlRequested);
    // No device address is set yet, so this click asks for no page and leaves one warning in the
    // main log. It has to come before the address is set below.
    unshown.cxBtnWebpageClick();
    QCOMPARE(open.count(), 0);
    QCOMPARE(bench.mainWarnings().size(), 1);
    processState().setCurrentDevIp(QStringLiteral("192.168.1.50"));
    unshown.cxBtnWebpageClick();
    QCOMPARE(open.count(), 1);
    QCOMPARE(open.at(0).at(0).toString(), QStringLiteral("http://192.168.1.50"));
    QVERIFY(bench.road->queue().isEmpty());
}

void TstParamPage::wheelOverAClosedListScrolls_data() {
    QTest::addColumn<QString>("list");  // a list of logic row C0, or "grid" for the parity cell's editor
    QTest::newRow("condition") << "cxComboBoxCondition";
    QTest::newRow("input") << "cxComboBoxInput";
    QTest::newRow("output") << "cxComboBoxOutput";
    QTest::newRow("action") << "cxComboBoxOutputAction";
    QTest::newRow("grid cell") << "grid";
}

// A turn of the wheel over a drop-down in a scrolling area scrolls the area and
// leaves the list's value, so the next write holds only what the operator chose.
void TstParamPage::wheelOverAClosedListScrolls() {
    QFETCH(QString, list);
    ControlBench bench(13);
    TParamPage page(&bench.grid, &bench.writer->commandStrip(), &bench.logic);
    // Low enough for both scrolling areas to be taller than their room; the wait for a scroll
    // range below relies on it.
    page.resize(900, 420);
    // The condition panel starts hidden, so it is opened first; its lists could not be scrolled
    // otherwise.
    bench.logic.cxCheckBoxConditionClick(true);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    QComboBox *box = nullptr;
    QAbstractScrollArea *area = nullptr;
    if (list == QLatin1String("grid")) {
        auto *view = page.findChild<TParamGridView *>();
        TParamGridRow *serial = bench.row("cxMultiEditorRow485Param");
        box = openEditor<QComboBox>(*view, view->itemModel()->cellIndex(serial, 1));
        area = view;
    } else {
        // A ticked row read from the controller: every list enabled and set.
        QVERIFY(bench.logic.decode(142, QByteArray::fromHex("5001020331060007")));
        auto *panel = page.findChild<TLogicPanel *>(QStringLiteral("cxGroupBoxCondition"));
        box = panel->rowWidgets()[0]->findChild<QComboBox *>(list);
        area = panel->findChild<QScrollArea *>(QStringLiteral("cxScrollBox1"));
    }
    // One check covers a null editor, a null area and a disabled list, before any of them is used.
    QVERIFY(box && area && box->isEnabled());
    // The range is set once the layout has settled, so it is awaited. Without a range the wheel
    // could not move the area.
    QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
    // Both are kept, since the text of an editable list can change while its index stays the same.
    const int index = box->currentIndex();
    const QString text = box->currentText();
    QSignalSpy activated(box, &QComboBox::activated);

    // One notch down, up and down again, which ends below the top and leaves the scroll bar above
    // 0. Both directions are needed: a list at its first or last entry cannot move one way, and a
    // single direction would prove nothing there.
    for (int delta : {-120, 120, -120}) {
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Sent to the list and not to the area, so the area scrolls just if the event is passed on
        // from the list.
        QApplication::sendEvent(box, &wheel);
    }
    QCOMPARE(box->currentIndex(), index);
    QCOMPARE(box->currentText(), text);
    QCOMPARE(activated.count(), 0);
    QVERIFY(area->verticalScrollBar()->value() > 0);
}

// The names column has no header to drag: the boundary in the grid itself is
// dragged, and a name cut short shows whole as its tool tip.
void TstParamPage::nameColumnWidensByDragging() {
    ControlBench bench(11);
    TParamGridView view(&bench.grid);
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget *vp = view.viewport();
    const int before = view.columnWidth(TParamGridItemModel::CaptionColumn);
    // Builds mouse events by Qt's rules: a move names no button of its own but lists the held
    // ones, and a release no longer lists the button that was let go.
    const auto send = [vp](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        const QPointF at(x, 10);
        QMouseEvent e(type, at, vp->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    const int x = view.nameBoundary();
    // Two pixels beside the boundary still grabs it. The width follows the distance moved, 122 - 2
    // = 120, and not the pointer's position, so the column does not jump at the press.
    send(QEvent::MouseButtonPress, x + 2, Qt::LeftButton);
    send(QEvent::MouseMove, x + 122, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, x + 122, Qt::NoButton);
    QCOMPARE(view.columnWidth(TParamGridItemModel::CaptionColumn), before + 120);
    // Not narrower than a readable column, not past the values.
    send(QEvent::MouseButtonPress, view.nameBoundary(), Qt::LeftButton);
    // Position 5 would leave the column almost no width, so it stops at MinColumnWidth. The
    // boundary was asked for again before this press because the first drag had moved it.
    send(QEvent::MouseMove, 5, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 5, Qt::NoButton);
    QCOMPARE(view.columnWidth(TParamGridItemModel::CaptionColumn), int(TParamGridView::MinColumnWidth));

    TParamGridRow *send485 = bench.row("cxMultiEditorRowRegisterSend");
    const QModelIndex name = view.itemModel()->rowIndex(send485);
    QCOMPARE(name.data(Qt::ToolTipRole).toString(), name.data(Qt::DisplayRole).toString());
    // Two empty texts would be equal too, so the check above needs this one to mean anything.
    QVERIFY(!name.data(Qt::ToolTipRole).toString().isEmpty());
}

// Creates the QApplication that widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class stands in a source file and not in a header.
QTEST_MAIN(TstParamPage)
#include "tst_param_page.moc"
