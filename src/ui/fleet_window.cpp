/*
 * Builds the fleet window and links its widgets to the session, which does the polling, writing,
 * recording and file output. The table and the tiles are two views of one filter model with one
 * selection model, so filtering and sorting apply to both. A view row is a position after
 * filtering and sorting, and fleetRow() turns it into a fleet row before the session gets it. A
 * click on a lamp passes through eventFilter(), hitAt() and pressPoint() to switchOne(), which
 * asks the session for a question, has it confirmed and then writes. Showing the window starts the
 * session and closing it stops it.
 */
#include "ui/fleet_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/fleet_session.h"
#include "base/resource_strings.h"
#include "fleet/fleet_points_geometry.h"
#include "ui/fleet_points_delegate.h"
#include "ui/fleet_row_delegate.h"
#include "ui/fleet_tile_delegate.h"
#include "fleet/fleet_tile_geometry.h"
#include "ui/plain_text.h"

namespace {
// The button is made without a text, because retranslate() sets the captions and has to be able to
// set them again. The object name is what a lookup by name finds.
QToolButton *toolButton(const char *name, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}
}  // namespace

// Works in a fixed order: widgets and models first, then the replaceable dialogs, then the
// connections, and retranslate() last because it writes to nearly all of the widgets. The session
// is held by reference and its models are shown directly, so it must outlive the window.
TFleetWindow::TFleetWindow(TFleetSession &session, QWidget *parent) : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("FrmFleet"));
    setWindowFlag(Qt::Window);
    // Closing only hides the window. The same object can be shown again, and showEvent() then
    // starts the session anew.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1180, 640);

    auto *bar = new QHBoxLayout;
    m_filterLabel = new QLabel(this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("edtFleetFilter"));
    m_filter->setClearButtonEnabled(true);
    m_state = new QComboBox(this);
    m_state->setObjectName(QStringLiteral("cbxFleetState"));
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("cbxFleetGroup"));
    m_group->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_alarmsOnly = new QCheckBox(this);
    m_alarmsOnly->setObjectName(QStringLiteral("chkFleetAlarmsOnly"));
    m_intervalLabel = new QLabel(this);
    m_interval = new QSpinBox(this);
    m_interval->setObjectName(QStringLiteral("spnFleetInterval"));
    // The range must be set before the value. A new spin box accepts 0 to 99 and clamps to that,
    // so an interval of 1000 set first would become 99.
    m_interval->setRange(TFleet::MinIntervalMs, TFleet::MaxIntervalMs);
    m_interval->setSingleStep(250);
    m_interval->setValue(session.fleet().intervalMs());
    m_add = toolButton("btnFleetAdd", this);
    m_remove = toolButton("btnFleetRemove", this);
    m_export = toolButton("btnFleetExport", this);
    m_record = toolButton("btnFleetRecord", this);
    // Checkable, so that one toggled(bool) signal carries both the start and the stop of a
    // recording.
    m_record->setCheckable(true);
    m_tilesButton = toolButton("btnFleetTiles", this);
    m_tilesButton->setCheckable(true);
    bar->addWidget(m_filterLabel);
    bar->addWidget(m_filter, 1);
    bar->addWidget(m_state);
    bar->addWidget(m_group);
    bar->addWidget(m_alarmsOnly);
    bar->addSpacing(12);
    bar->addWidget(m_intervalLabel);
    bar->addWidget(m_interval);
    bar->addSpacing(12);
    for (QToolButton *b : {m_add, m_remove, m_export, m_record, m_tilesButton}) bar->addWidget(b);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblFleet"));
    m_table->setModel(&session.filter());
    m_table->setSortingEnabled(true);
    // The view sorts by asking its model to sort. That model is the shared filter, so clicking a
    // column header in the table also reorders the tiles.
    m_table->sortByColumn(TFleetTableModel::ColIp, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->setDefaultSectionSize(22);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(false);
    // A view does not take ownership of its delegate. The parent given here is what deletes it
    // with the table.
    m_table->setItemDelegate(new TFleetRowDelegate(m_table));
    auto *points = new TFleetPointsDelegate(m_table);
    // A delegate set for a column takes precedence over the one set for the whole table, so these
    // two columns are drawn by the points delegate and the others by the row delegate.
    m_table->setItemDelegateForColumn(TFleetTableModel::ColInputs, points);
    m_table->setItemDelegateForColumn(TFleetTableModel::ColOutputs, points);
    const struct {
        int column;
        int width;
    } widths[] = {{TFleetTableModel::ColName, 150}, {TFleetTableModel::ColGroup, 90}, {TFleetTableModel::ColIp, 110}, {TFleetTableModel::ColPort, 55},
                  {TFleetTableModel::ColAddress, 55}, {TFleetTableModel::ColKind, 65}, {TFleetTableModel::ColSoftware, 70},
                  {TFleetTableModel::ColHardware, 70}, {TFleetTableModel::ColState, 70}, {TFleetTableModel::ColAge, 80},
                  {TFleetTableModel::ColInputs, 160}, {TFleetTableModel::ColOutputs, 160},
                  {TFleetTableModel::ColAnalog, 240}, {TFleetTableModel::ColTimeouts, 70}, {TFleetTableModel::ColErrors, 70}};
    // Widths can only be given once the model is set, because the header has no sections before
    // that.
    for (const auto &w : widths) m_table->setColumnWidth(w.column, w.width);

    // The same rows as cards: the plant at a glance.
    m_tiles = new QListView(this);
    m_tiles->setObjectName(QStringLiteral("lstFleetTiles"));
    m_tiles->setModel(&session.filter());
    // Must follow setModel(), which gives the view a selection model of its own and would undo
    // this. Both views have to show the same model for the sharing to work.
    m_tiles->setSelectionModel(m_table->selectionModel());
    m_tiles->setViewMode(QListView::IconMode);
    m_tiles->setResizeMode(QListView::Adjust);
    m_tiles->setMovement(QListView::Static);
    m_tiles->setUniformItemSizes(true);
    m_tiles->setSpacing(4);
    m_tiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tiles->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tiles->setItemDelegate(new TFleetTileDelegate(m_tiles));
    m_views = new QStackedWidget(this);
    // The order fixes the page numbers, table 0 and tiles 1, which the handler of the tiles button
    // relies on.
    m_views->addWidget(m_table);
    m_views->addWidget(m_tiles);

    auto *alarmPanel = new QWidget(this);
    auto *alarmLayout = new QVBoxLayout(alarmPanel);
    alarmLayout->setContentsMargins(0, 0, 0, 0);
    auto *alarmBar = new QHBoxLayout;
    m_alarmsLabel = new QLabel(alarmPanel);
    m_acknowledge = toolButton("btnFleetAcknowledge", alarmPanel);
    m_acknowledgeAll = toolButton("btnFleetAcknowledgeAll", alarmPanel);
    m_clearAcknowledged = toolButton("btnFleetClearAcknowledged", alarmPanel);
    alarmBar->addWidget(m_alarmsLabel);
    alarmBar->addStretch(1);
    for (QToolButton *b : {m_acknowledge, m_acknowledgeAll, m_clearAcknowledged}) alarmBar->addWidget(b);
    m_alarmList = new QTableView(alarmPanel);
    m_alarmList->setObjectName(QStringLiteral("tblFleetAlarms"));
    m_alarmList->setModel(&session.alarmModel());
    m_alarmList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_alarmList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_alarmList->verticalHeader()->hide();
    m_alarmList->verticalHeader()->setDefaultSectionSize(20);
    m_alarmList->horizontalHeader()->setStretchLastSection(true);
    m_alarmList->setColumnWidth(TFleetAlarmModel::ColTime, 150);
    m_alarmList->setColumnWidth(TFleetAlarmModel::ColController, 220);
    m_alarmList->setItemDelegate(new TFleetAlarmDelegate(m_alarmList));
    alarmLayout->addLayout(alarmBar);
    alarmLayout->addWidget(m_alarmList, 1);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_views);
    split->addWidget(alarmPanel);
    // The factors divide height gained or lost on resizing: of 100 extra pixels about 80 go to the
    // controllers and 20 to the alarms.
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblFleetCount"));
    m_alarmCount = new QLabel(this);
    m_alarmCount->setObjectName(QStringLiteral("lblFleetAlarms"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblFleetStatus"));
    plainLabel(m_status);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *foot = new QHBoxLayout;
    foot->addWidget(m_count);
    foot->addSpacing(20);
    foot->addWidget(m_alarmCount);
    foot->addSpacing(20);
    foot->addWidget(m_status, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);
    layout->addLayout(foot);

    // Yes is the one answer that counts as consent. No, or closing the box, gives false.
    confirm = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
    // Keeps two outcomes apart: OK with an emptied box gives an empty string, Cancel gives no
    // value at all. setGroupOfSelected() acts on the first and stops on the second.
    askText = [this](const QString &caption, const QString &text) -> std::optional<QString> {
        bool ok = false;
        const QString t = QInputDialog::getText(this, windowTitle(), caption, QLineEdit::Normal, text, &ok);
        return ok ? std::optional<QString>(t) : std::nullopt;
    };
    // A cancelled dialog gives an empty path, which the callers take as the sign to do nothing.
    askSaveFile = [this](const QString &caption) {
        return QFileDialog::getSaveFileName(this, caption, QString(), resStr(QStringLiteral("resCptTrendFileFilter")));
    };

    connect(m_filter, &QLineEdit::textChanged, &session.filter(), &TFleetFilterModel::setText);
    // The filter gets the number stored with the entry, not the entry's position or its translated
    // text, so the language has no effect on filtering.
    connect(m_state, &QComboBox::currentIndexChanged, this,
            [this] { m_session.filter().setState(m_state->currentData().toInt()); });
    // The first entry stores an empty string, so choosing it passes an empty group to the filter.
    connect(m_group, &QComboBox::currentIndexChanged, this,
            [this] { m_session.filter().setGroup(m_group->currentData().toString()); });
    connect(m_alarmsOnly, &QCheckBox::toggled, &session.filter(), &TFleetFilterModel::setAlarmsOnly);
    connect(m_tilesButton, &QToolButton::toggled, this, [this](bool tiles) { m_views->setCurrentIndex(tiles ? 1 : 0); });
    // Each alarm is named by the id its row carries, not by its position in the list.
    connect(m_acknowledge, &QToolButton::clicked, this, [this] {
        for (const QModelIndex &i : m_alarmList->selectionModel()->selectedRows())
            m_session.alarms().acknowledge(i.data(TFleetAlarmModel::IdRole).toInt());
    });
    connect(m_acknowledgeAll, &QToolButton::clicked, &session.alarms(), &TFleetAlarms::acknowledgeAll);
    connect(m_clearAcknowledged, &QToolButton::clicked, &session.alarms(), &TFleetAlarms::clearAcknowledged);
    connect(&session.alarms(), &TFleetAlarms::changed, this, &TFleetWindow::showAlarmCount);
    connect(&session.fleet(), &TFleet::settingsChanged, this, &TFleetWindow::showGroups);
    // For a view with a viewport Qt reports the position in viewport coordinates. The viewport is
    // therefore passed along, both to tell the two views apart and to map the position to the
    // screen.
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { contextMenu(m_table->viewport(), p); });
    connect(m_tiles, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { contextMenu(m_tiles->viewport(), p); });
    // The session hears of a new interval when editing ends, by Enter or loss of focus, and not
    // for each digit typed or each step of 250.
    connect(m_interval, &QSpinBox::editingFinished, this, [this] { m_session.setIntervalMs(m_interval->value()); });
    connect(m_add, &QToolButton::clicked, this, &TFleetWindow::addController);
    connect(m_remove, &QToolButton::clicked, this, &TFleetWindow::removeSelected);
    connect(m_export, &QToolButton::clicked, this, &TFleetWindow::exportCsv);
    connect(m_record, &QToolButton::toggled, this, &TFleetWindow::toggleRecording);
    // Mouse events of an item view arrive at its viewport, so the filter has to sit there. Their
    // positions are then in the same coordinates as indexAt() and visualRect().
    m_table->viewport()->installEventFilter(this);
    m_tiles->viewport()->installEventFilter(this);
    // Double clicks in the outputs column are left out, since clicks there are meant for the
    // lamps.
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.column() != TFleetTableModel::ColOutputs) m_session.openInMain(fleetRow(index.row()));
    });
    // A tile has no columns to tell the places apart, so hitAt() decides: the controller is opened
    // only when no point was found, that is when n is 0.
    connect(m_tiles, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (hitAt(m_tiles->viewport(), m_tiles->mapFromGlobal(QCursor::pos())).n == 0) m_session.openInMain(fleetRow(index.row()));
    });
    connect(&session, &TFleetSession::message, this, &TFleetWindow::say);
    // Connected to the model behind the filter, since the count covers the whole fleet and not
    // just the rows that pass the filter.
    connect(&session.model(), &QAbstractItemModel::dataChanged, this, &TFleetWindow::showCount);
    connect(&session.model(), &QAbstractItemModel::modelReset, this, &TFleetWindow::showCount);
    connect(&TResourceStrings::instance(), &TResourceStrings::changed, this, &TFleetWindow::retranslate);
    retranslate();
}

// Any column would do for the mapping, so column 0 is used. With sorting on, view row 0 may well
// be fleet row 7. A view row that does not exist gives an invalid index and so -1.
int TFleetWindow::fleetRow(int viewRow) const {
    return m_session.filter().mapToSource(m_session.filter().index(viewRow, 0)).row();
}

// Besides a change of language this also serves as a refresh after the record button changed
// state: say(), toggleRecording() and closeEvent() call it for that. It must leave the chosen
// filters as they are.
void TFleetWindow::retranslate() {
    setWindowTitle(resStr(QStringLiteral("resCptFleetWindow")));
    m_filterLabel->setText(resStr(QStringLiteral("resCptFleetFilter")));
    m_intervalLabel->setText(resStr(QStringLiteral("resCptFleetInterval")));
    m_add->setText(resStr(QStringLiteral("resCptFleetAdd")));
    m_remove->setText(resStr(QStringLiteral("resCptFleetRemove")));
    m_export->setText(resStr(QStringLiteral("resCptFleetExport")));
    // The caption follows the checked state, so callers have to set that state before they call
    // this method.
    m_record->setText(resStr(m_record->isChecked() ? QStringLiteral("resCptFleetStopRecord") : QStringLiteral("resCptFleetRecord")));
    m_tilesButton->setText(resStr(QStringLiteral("resCptFleetTiles")));
    m_alarmsOnly->setText(resStr(QStringLiteral("resCptFleetAlarmsOnly")));
    m_alarmsLabel->setText(resStr(QStringLiteral("resCptFleetAlarms")));
    m_acknowledge->setText(resStr(QStringLiteral("resCptFleetAcknowledge")));
    m_acknowledgeAll->setText(resStr(QStringLiteral("resCptFleetAcknowledgeAll")));
    m_clearAcknowledged->setText(resStr(QStringLiteral("resCptFleetClearAcknowledged")));
    m_session.alarmModel().retranslate();
    showGroups();
    showAlarmCount();
    // Read before the list is cleared. The entries always come in the same order, so the position
    // is enough to restore the choice: 2 is Offline before and after. On the first call it is -1,
    // which becomes 0, all states.
    const int state = m_state->currentIndex();
    {
        // Without the blocker clear() would report index -1. The handler would read 0 from the
        // missing data and set that as the state to filter on.
        const QSignalBlocker quiet(m_state);
        m_state->clear();
        m_state->addItem(resStr(QStringLiteral("resCptFleetAllStates")), int(TFleetFilterModel::AllStates));
        for (int s : {int(TFleetStatus::Online), int(TFleetStatus::Offline), int(TFleetStatus::Connecting)})
            m_state->addItem(TFleetTableModel::stateText(s), s);
        m_state->setCurrentIndex(std::max(0, state));
    }
    m_session.model().retranslate();
    showCount();
}

// Recounts all pollers on each change instead of keeping a running total that could drift. With 12
// controllers, 9 of them online, the label gets 12 and 9; those offline or still connecting count
// in the first number only.
void TFleetWindow::showCount() {
    const TFleet &fleet = m_session.fleet();
    int online = 0;
    for (int i = 0; i < fleet.count(); ++i) online += fleet.poller(i).status().state == TFleetStatus::Online;
    m_count->setText(resStr(QStringLiteral("resCptFleetCount")).arg(fleet.count()).arg(online));
}

// All messages for the status line come through here, the session's own and the refusals of single
// actions. It is also the point where the record button is brought in line with the session.
void TFleetWindow::say(const QString &text) {
    m_status->setText(text);
    // A recording that failed has stopped: the button says so.
    if (m_record->isChecked() != m_session.isRecording()) {
        // Setting the button must not look like a click. Unblocked, toggleRecording() would run
        // and either stop the recording or ask for a file.
        const QSignalBlocker quiet(m_record);
        m_record->setChecked(m_session.isRecording());
        retranslate();
    }
}

// Acts on the release of a plain left click. With Ctrl or Shift held the click only changes the
// selection and no output is switched.
bool TFleetWindow::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == m_table->viewport() || watched == m_tiles->viewport()) && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton && me->modifiers() == Qt::NoModifier)
            pressPoint(static_cast<QWidget *>(watched), me->position().toPoint());
    }
    // The event is passed on in every case, so selecting and double clicking keep working on the
    // lamps too.
    return QWidget::eventFilter(watched, event);
}

// The result has three levels: row -1 means no controller there, a row with n 0 means a controller
// but no lamp, and n from 1 up is a lamp, with output telling DO from DI. Rows are already fleet
// rows. Left clicks, double clicks on tiles and the context menu all rely on this one test.
TFleetWindow::TPointHit TFleetWindow::hitAt(QWidget *view, const QPoint &pos) const {
    TPointHit hit;
    if (view == m_table->viewport()) {
        const QModelIndex index = m_table->indexAt(pos);
        if (!index.isValid()) return hit;
        hit.row = fleetRow(index.row());
        if (index.column() != TFleetTableModel::ColOutputs && index.column() != TFleetTableModel::ColInputs) return hit;
        hit.output = index.column() == TFleetTableModel::ColOutputs;
        // Lamps are not widgets. Their places are computed from the rectangle of the cell and the
        // number of points, and the position is tested against them.
        const TFleetPointsGeometry g{m_table->visualRect(index), index.data(TFleetTableModel::PointsRole).toInt()};
        hit.n = g.pointAt(pos);
        return hit;
    }
    const QModelIndex index = m_tiles->indexAt(pos);
    if (!index.isValid()) return hit;
    hit.row = fleetRow(index.row());
    // The index of a tile is in the list's own column, so the number of points is fetched from the
    // inputs column of the same row. It is used for inputs and outputs alike.
    const int points = index.sibling(index.row(), TFleetTableModel::ColInputs).data(TFleetTableModel::PointsRole).toInt();
    // The lamps are laid out within the item less 2 pixels on each side: an item of 200 by 100
    // leaves 196 by 96.
    const TFleetTileGeometry g{m_tiles->visualRect(index).adjusted(2, 2, -2, -2), points};
    // Outputs are tried first. Points count from 1, so 0 can stand for a miss; when both miss, the
    // row is returned with n still 0.
    if (const int n = g.outputs().pointAt(pos)) hit = {hit.row, true, n};
    else if (const int m = g.inputs().pointAt(pos)) hit = {hit.row, false, m};
    return hit;
}

// Only an output lamp leads to a write. Input lamps and blank space are dropped here, although
// hitAt() reports them for the context menu.
void TFleetWindow::pressPoint(QWidget *view, const QPoint &pos) {
    const TPointHit hit = hitAt(view, pos);
    if (hit.row >= 0 && hit.output && hit.n > 0) switchOne(hit.row, hit.n);
}

// The session first describes the write, and the same description is handed back after the
// confirmation instead of the row and point. Polling may go on while the question is open, so the
// description is what ties the answer to the question.
void TFleetWindow::switchOne(int row, int n) {
    // What the question names is what is sent (or nothing, when the output
    // changed while it was open).
    const TFleetSession::TWriteAsk ask = m_session.askWrite(row, n);
    // No question means that the session declines, and the reason takes its place in the status
    // line.
    if (ask.question.isEmpty()) {
        say(ask.refusal);
        return;
    }
    // A confirm function that is not set counts as a no.
    if (!confirm || !confirm(ask.question)) return;
    const QString why = m_session.writeOutput(ask);
    if (!why.isEmpty()) say(why);
}

// Returns fleet rows in ascending order, whatever the order on screen: view rows 0, 1, 2 that map
// to 5, 1, 3 give 1, 3, 5. They are copied numbers, so later sorting or filtering of the view does
// not alter them.
QList<int> TFleetWindow::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex &i : m_table->selectionModel()->selectedRows()) rows << fleetRow(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Puts one question for the whole selection, not one per controller. As in switchOne(), the object
// that was confirmed is the one that is written.
void TFleetWindow::switchSelected(int n, bool on) {
    const TFleetSession::TWriteManyAsk ask = m_session.askWriteMany(selectedRows(), n, on);
    if (ask.question.isEmpty()) {
        for (const QString &why : ask.refused) say(why);
        return;
    }
    if (!confirm || !confirm(ask.question)) return;
    m_session.writeMany(ask);
}

void TFleetWindow::exportSelected() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return;
    // In the order shown.
    QList<int> shown;
    // selectedRows() is in fleet order, so the shown order is walked and the selected rows are
    // picked from it: 1, 3, 5 selected and 5, 0, 3, 1 shown give 5, 3, 1.
    for (int r : m_session.filter().shownRows())
        if (rows.contains(r)) shown << r;
    const QString path = askSaveFile ? askSaveFile(resStr(QStringLiteral("resCptFleetExportSelected"))) : QString();
    if (path.isEmpty()) return;
    const QString why = m_session.exportCsv(path, shown);
    // An empty reply means success, and the path written is shown instead of a reason.
    say(why.isEmpty() ? path : why);
}

void TFleetWindow::setGroupOfSelected() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty() || !askText) return;
    // The box starts with the group of the lowest selected fleet row, even if the others belong to
    // different groups.
    const std::optional<QString> text = askText(resStr(QStringLiteral("resCptFleetSetGroupTitle")), m_session.fleet().group(rows.first()));
    if (!text) return;
    // An empty text is passed on like any other. The rows were collected before the loop, so a row
    // that leaves the filter on its new group does not shift the ones still to be done.
    for (int r : rows) m_session.fleet().setGroup(r, *text);
}

// Settles the selection first and builds the entries afterwards, because they act on
// selectedRows() at the moment they are chosen. The alarm entry is the exception: it concerns only
// the lamp under the pointer.
void TFleetWindow::contextMenu(QWidget *view, const QPoint &pos) {
    const TPointHit hit = hitAt(view, pos);
    if (hit.row < 0) return;
    // A right click outside the selection acts on that row alone.
    if (!selectedRows().contains(hit.row)) {
        const QModelIndex at = view == m_table->viewport() ? m_table->indexAt(pos) : m_tiles->indexAt(pos);
        // The Rows flag is needed because selectedRows() counts a row only when all its columns
        // are selected, and a tile by itself stands for a single cell.
        m_table->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("mnuFleetRow"));
    TFleet &fleet = m_session.fleet();
    if (!hit.output && hit.n > 0) {
        QAction *alarm = menu.addAction(resStr(QStringLiteral("resCptFleetAlarmInput")).arg(hit.n));
        alarm->setCheckable(true);
        // Set before the connection is made, so that showing the present state is not taken for a
        // change by the operator.
        alarm->setChecked(fleet.isAlarmInput(hit.row, hit.n));
        connect(alarm, &QAction::toggled, this, [this, hit](bool on) { m_session.fleet().setAlarmInput(hit.row, hit.n, on); });
        menu.addSeparator();
    }
    int points = 0;
    // The controller with the most points sets the length of the menu. With 4 and 8 points
    // selected it offers points 1 to 8, each on and off, 16 entries in all.
    for (int r : selectedRows()) points = std::max(points, fleet.poller(r).status().points);
    for (int n = 1; n <= points; ++n)
        for (bool on : {true, false})
            menu.addAction(resStr(QStringLiteral("resCptFleetSwitchSelected"))
                               .arg(n)
                               .arg(resStr(on ? QStringLiteral("resFleetSwitchOn") : QStringLiteral("resFleetSwitchOff"))),
                           this, [this, n, on] { switchSelected(n, on); });
    menu.addSeparator();
    menu.addAction(resStr(QStringLiteral("resCptFleetSetGroup")), this, &TFleetWindow::setGroupOfSelected);
    menu.addAction(resStr(QStringLiteral("resCptFleetExportSelected")), this, &TFleetWindow::exportSelected);
    menu.addAction(resStr(QStringLiteral("resCptFleetRemoveSelected")), this, &TFleetWindow::removeSelected);
    // Blocks until the menu closes, which is why the menu can live on the stack.
    menu.exec(view->mapToGlobal(pos));
}

void TFleetWindow::showGroups() {
    // Remembered by name and not by position, because groups that come or go shift the entries.
    const QString current = m_group->currentData().toString();
    // Refilling the list would otherwise reach the filter as a choice of no group, and the rows
    // would jump on every change of settings.
    const QSignalBlocker quiet(m_group);
    m_group->clear();
    m_group->addItem(resStr(QStringLiteral("resCptFleetAllGroups")), QString());
    for (const QString &g : m_session.fleet().groupNames()) m_group->addItem(g, g);
    const int at = m_group->findData(current);
    // A name no longer in the list gives -1 and falls back to entry 0. The blocker hides this from
    // the filter, so it has to be told separately: with B filtered on and B gone, the filter's
    // group is emptied.
    m_group->setCurrentIndex(std::max(0, at));
    // The group filtered on is gone: all rows again.
    if (at < 0 && !current.isEmpty()) m_session.filter().setGroup(QString());
}

void TFleetWindow::showAlarmCount() {
    const int n = m_session.alarms().unacknowledged();
    m_alarmCount->setText(resStr(QStringLiteral("resCptFleetAlarmCount")).arg(n));
    // The empty style sheet takes the red away again once nothing is left to acknowledge.
    m_alarmCount->setStyleSheet(n > 0 ? QStringLiteral("color: #c00000; font-weight: bold;") : QString());
}

// Runs a modal dialog that lives on the stack and owns its fields. The texts are handed to the
// session as typed, and the session decides whether they are acceptable.
void TFleetWindow::addController() {
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("DlgFleetAdd"));
    dlg.setWindowTitle(resStr(QStringLiteral("resCptFleetAddTitle")));
    auto *form = new QFormLayout(&dlg);
    auto *ip = new QLineEdit(&dlg);
    ip->setObjectName(QStringLiteral("edtFleetAddIp"));
    auto *port = new QLineEdit(QStringLiteral("28899"), &dlg);
    port->setObjectName(QStringLiteral("edtFleetAddPort"));
    auto *addr = new QLineEdit(QStringLiteral("1"), &dlg);
    addr->setObjectName(QStringLiteral("edtFleetAddAddress"));
    // Our controllers' own server, or a Modbus TCP gateway in front of them.
    auto *framing = new QComboBox(&dlg);
    framing->setObjectName(QStringLiteral("cmbFleetAddFraming"));
    // The order matters: both the handler below and the OK button take index 1 for the gateway.
    framing->addItems({resStr(QStringLiteral("resCptTcpFramingRtu")), resStr(QStringLiteral("resCptTcpFramingMbap"))});
    auto *addrCaption = new QLabel(resStr(QStringLiteral("resCptFleetAddAddress")), &dlg);
    // Behind a gateway the field takes the unit ids of several controllers.
    auto *unitsHint = new QLabel(resStr(QStringLiteral("resCptFleetAddUnitsHint")), &dlg);
    unitsHint->setObjectName(QStringLiteral("lblFleetAddUnitsHint"));
    unitsHint->setWordWrap(true);
    // Matches the framing box, which starts at index 0. The handler runs only when the index
    // changes.
    unitsHint->setVisible(false);
    form->addRow(resStr(QStringLiteral("resCptFleetAddIp")), ip);
    form->addRow(resStr(QStringLiteral("resCptFleetAddPort")), port);
    form->addRow(resStr(QStringLiteral("resCptTcpFraming")), framing);
    form->addRow(addrCaption, addr);
    form->addRow(unitsHint);
    connect(framing, &QComboBox::currentIndexChanged, &dlg, [=](int index) {
        const bool gateway = index == 1;
        addrCaption->setText(resStr(gateway ? QStringLiteral("resCptFleetAddUnits") : QStringLiteral("resCptFleetAddAddress")));
        unitsHint->setVisible(gateway);
        // The port each kind of server listens on unless told otherwise.
        const QString ours = QString::number(28899), standard = QString::number(TTcpLink::StandardMbapPort);
        // The port is replaced only while it still holds the default of the other kind. Choosing
        // the gateway turns 28899 into the standard port, whereas a typed 5000 stays.
        if (port->text().trimmed() == (gateway ? ours : standard)) port->setText(gateway ? standard : ours);
    });
    auto *error = new QLabel(&dlg);
    error->setObjectName(QStringLiteral("lblFleetAddError"));
    plainLabel(error);
    error->setWordWrap(true);
    form->addRow(error);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->setObjectName(QStringLiteral("btnsFleetAdd"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // Capturing the locals by reference works because exec() runs within this function, so they
    // live for as long as the button can be pressed.
    connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
        // The dialog stays open on a refusal, with the reason, and nothing is added.
        const QString why = m_session.addManual(ip->text(), port->text(), addr->text(),
                                                framing->currentIndex() == 1 ? TTcpFraming::Mbap : TTcpFraming::Rtu);
        if (why.isEmpty()) dlg.accept();
        else error->setText(why);
    });
    // The result is not needed, since the controller was already added when OK was accepted.
    dlg.exec();
}

void TFleetWindow::removeSelected() {
    QList<int> rows = selectedRows();
    // Removes from the highest row down, so the rows still to come keep their numbers. With 2 and
    // 5 selected, removing 2 first would turn 5 into 4.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int r : rows) m_session.removeRow(r);
}

void TFleetWindow::exportCsv() {
    const QString path = askSaveFile ? askSaveFile(resStr(QStringLiteral("resCptFleetExport"))) : QString();
    if (path.isEmpty()) return;
    // Passes no list of rows, unlike exportSelected(), and so leaves the choice of rows to the
    // session.
    const QString why = m_session.exportCsv(path);
    say(why.isEmpty() ? path : why);
}

// Called when the button has already changed state. If no recording comes about, the button has to
// be put back.
void TFleetWindow::toggleRecording(bool on) {
    if (on) {
        const QString path = askSaveFile ? askSaveFile(resStr(QStringLiteral("resCptFleetRecord"))) : QString();
        // The dash marks a cancelled file dialog: it is not empty, so the button is released, but
        // it is not shown as a message.
        const QString why = path.isEmpty() ? QStringLiteral("-") : m_session.startRecording(path);
        if (!why.isEmpty()) {
            // Otherwise releasing the button would call this method again with false and stop a
            // recording that never began.
            const QSignalBlocker quiet(m_record);
            m_record->setChecked(false);
            if (why != QStringLiteral("-")) say(why);
        }
    } else {
        m_session.stopRecording();
    }
    retranslate();
}

void TFleetWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Show events can also come when a minimised window is restored, so start() may be called
    // again without a stop() between.
    m_session.start();
}

void TFleetWindow::closeEvent(QCloseEvent *event) {
    // Nothing polls and nothing is recorded while the window is closed.
    m_session.stop();
    {
        // The session is already stopped, so the button is released silently and toggleRecording()
        // does not run.
        const QSignalBlocker quiet(m_record);
        m_record->setChecked(false);
    }
    retranslate();
    QWidget::closeEvent(event);
}
