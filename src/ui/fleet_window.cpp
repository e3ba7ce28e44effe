#include "ui/fleet_window.h"

#include <QComboBox>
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
#include "ui/plain_text.h"

namespace {
QToolButton *toolButton(const char *name, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}
}  // namespace

TFleetWindow::TFleetWindow(TFleetSession &session, QWidget *parent) : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("FrmFleet"));
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1180, 640);

    auto *bar = new QHBoxLayout;
    m_filterLabel = new QLabel(this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("edtFleetFilter"));
    m_filter->setClearButtonEnabled(true);
    m_state = new QComboBox(this);
    m_state->setObjectName(QStringLiteral("cbxFleetState"));
    m_intervalLabel = new QLabel(this);
    m_interval = new QSpinBox(this);
    m_interval->setObjectName(QStringLiteral("spnFleetInterval"));
    m_interval->setRange(TFleet::MinIntervalMs, TFleet::MaxIntervalMs);
    m_interval->setSingleStep(250);
    m_interval->setValue(session.fleet().intervalMs());
    m_add = toolButton("btnFleetAdd", this);
    m_remove = toolButton("btnFleetRemove", this);
    m_export = toolButton("btnFleetExport", this);
    m_record = toolButton("btnFleetRecord", this);
    m_record->setCheckable(true);
    bar->addWidget(m_filterLabel);
    bar->addWidget(m_filter, 1);
    bar->addWidget(m_state);
    bar->addSpacing(12);
    bar->addWidget(m_intervalLabel);
    bar->addWidget(m_interval);
    bar->addSpacing(12);
    for (QToolButton *b : {m_add, m_remove, m_export, m_record}) bar->addWidget(b);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblFleet"));
    m_table->setModel(&session.filter());
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(TFleetTableModel::ColIp, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->setDefaultSectionSize(22);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(false);
    auto *points = new TFleetPointsDelegate(m_table);
    m_table->setItemDelegateForColumn(TFleetTableModel::ColInputs, points);
    m_table->setItemDelegateForColumn(TFleetTableModel::ColOutputs, points);
    const struct {
        int column;
        int width;
    } widths[] = {{TFleetTableModel::ColName, 150}, {TFleetTableModel::ColIp, 110}, {TFleetTableModel::ColPort, 55},
                  {TFleetTableModel::ColAddress, 55}, {TFleetTableModel::ColKind, 65}, {TFleetTableModel::ColSoftware, 70},
                  {TFleetTableModel::ColHardware, 70}, {TFleetTableModel::ColState, 70}, {TFleetTableModel::ColAge, 80},
                  {TFleetTableModel::ColInputs, 160}, {TFleetTableModel::ColOutputs, 160},
                  {TFleetTableModel::ColAnalog, 240}, {TFleetTableModel::ColTimeouts, 70}, {TFleetTableModel::ColErrors, 70}};
    for (const auto &w : widths) m_table->setColumnWidth(w.column, w.width);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblFleetCount"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblFleetStatus"));
    plainLabel(m_status);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *foot = new QHBoxLayout;
    foot->addWidget(m_count);
    foot->addSpacing(20);
    foot->addWidget(m_status, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_table, 1);
    layout->addLayout(foot);

    confirm = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
    askSaveFile = [this](const QString &caption) {
        return QFileDialog::getSaveFileName(this, caption, QString(), resStr(QStringLiteral("resCptTrendFileFilter")));
    };

    connect(m_filter, &QLineEdit::textChanged, &session.filter(), &TFleetFilterModel::setText);
    connect(m_state, &QComboBox::currentIndexChanged, this,
            [this] { m_session.filter().setState(m_state->currentData().toInt()); });
    connect(m_interval, &QSpinBox::editingFinished, this, [this] { m_session.setIntervalMs(m_interval->value()); });
    connect(m_add, &QToolButton::clicked, this, &TFleetWindow::addController);
    connect(m_remove, &QToolButton::clicked, this, &TFleetWindow::removeSelected);
    connect(m_export, &QToolButton::clicked, this, &TFleetWindow::exportCsv);
    connect(m_record, &QToolButton::toggled, this, &TFleetWindow::toggleRecording);
    m_table->viewport()->installEventFilter(this);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.column() != TFleetTableModel::ColOutputs) m_session.openInMain(fleetRow(index.row()));
    });
    connect(&session, &TFleetSession::message, this, &TFleetWindow::say);
    connect(&session.model(), &QAbstractItemModel::dataChanged, this, &TFleetWindow::showCount);
    connect(&session.model(), &QAbstractItemModel::modelReset, this, &TFleetWindow::showCount);
    connect(&TResourceStrings::instance(), &TResourceStrings::changed, this, &TFleetWindow::retranslate);
    retranslate();
}

int TFleetWindow::fleetRow(int viewRow) const {
    return m_session.filter().mapToSource(m_session.filter().index(viewRow, 0)).row();
}

void TFleetWindow::retranslate() {
    setWindowTitle(resStr(QStringLiteral("resCptFleetWindow")));
    m_filterLabel->setText(resStr(QStringLiteral("resCptFleetFilter")));
    m_intervalLabel->setText(resStr(QStringLiteral("resCptFleetInterval")));
    m_add->setText(resStr(QStringLiteral("resCptFleetAdd")));
    m_remove->setText(resStr(QStringLiteral("resCptFleetRemove")));
    m_export->setText(resStr(QStringLiteral("resCptFleetExport")));
    m_record->setText(resStr(m_record->isChecked() ? QStringLiteral("resCptFleetStopRecord") : QStringLiteral("resCptFleetRecord")));
    const int state = m_state->currentIndex();
    {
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

void TFleetWindow::showCount() {
    const TFleet &fleet = m_session.fleet();
    int online = 0;
    for (int i = 0; i < fleet.count(); ++i) online += fleet.poller(i).status().state == TFleetStatus::Online;
    m_count->setText(resStr(QStringLiteral("resCptFleetCount")).arg(fleet.count()).arg(online));
}

void TFleetWindow::say(const QString &text) {
    m_status->setText(text);
    // A recording that failed has stopped: the button says so.
    if (m_record->isChecked() != m_session.isRecording()) {
        const QSignalBlocker quiet(m_record);
        m_record->setChecked(m_session.isRecording());
        retranslate();
    }
}

bool TFleetWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) pressPoint(me->position().toPoint());
    }
    return QWidget::eventFilter(watched, event);
}

void TFleetWindow::pressPoint(const QPoint &pos) {
    const QModelIndex index = m_table->indexAt(pos);
    if (!index.isValid() || index.column() != TFleetTableModel::ColOutputs) return;
    const TFleetPointsGeometry g{m_table->visualRect(index), index.data(TFleetTableModel::PointsRole).toInt()};
    const int n = g.pointAt(pos);
    if (n == 0) return;
    const int row = fleetRow(index.row());
    QString refusal;
    const QString question = m_session.writeQuestion(row, n, &refusal);
    if (question.isEmpty()) {
        say(refusal);
        return;
    }
    if (!confirm || !confirm(question)) return;
    const QString why = m_session.writeOutput(row, n);
    if (!why.isEmpty()) say(why);
}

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
    form->addRow(resStr(QStringLiteral("resCptFleetAddIp")), ip);
    form->addRow(resStr(QStringLiteral("resCptFleetAddPort")), port);
    form->addRow(resStr(QStringLiteral("resCptFleetAddAddress")), addr);
    auto *error = new QLabel(&dlg);
    error->setObjectName(QStringLiteral("lblFleetAddError"));
    plainLabel(error);
    error->setWordWrap(true);
    form->addRow(error);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->setObjectName(QStringLiteral("btnsFleetAdd"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
        // The dialog stays open on a refusal, with the reason, and nothing is added.
        const QString why = m_session.addManual(ip->text(), port->text(), addr->text());
        if (why.isEmpty()) dlg.accept();
        else error->setText(why);
    });
    dlg.exec();
}

void TFleetWindow::removeSelected() {
    QList<int> rows;
    for (const QModelIndex &i : m_table->selectionModel()->selectedRows()) rows << fleetRow(i.row());
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int r : rows) m_session.removeRow(r);
}

void TFleetWindow::exportCsv() {
    const QString path = askSaveFile ? askSaveFile(resStr(QStringLiteral("resCptFleetExport"))) : QString();
    if (path.isEmpty()) return;
    const QString why = m_session.exportCsv(path);
    say(why.isEmpty() ? path : why);
}

void TFleetWindow::toggleRecording(bool on) {
    if (on) {
        const QString path = askSaveFile ? askSaveFile(resStr(QStringLiteral("resCptFleetRecord"))) : QString();
        const QString why = path.isEmpty() ? QStringLiteral("-") : m_session.startRecording(path);
        if (!why.isEmpty()) {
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
    m_session.start();
}

void TFleetWindow::closeEvent(QCloseEvent *event) {
    // Nothing polls and nothing is recorded while the window is closed.
    m_session.stop();
    {
        const QSignalBlocker quiet(m_record);
        m_record->setChecked(false);
    }
    retranslate();
    QWidget::closeEvent(event);
}
