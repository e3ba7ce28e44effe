/*
 * Lets the operator listen on a serial line, or replay a saved capture, and inspect the decoded
 * exchanges in a table. The session owns the exchange model, a filter sits between that model and
 * the table, and the window turns its input boxes into line settings, decoding kinds and filter
 * values. Row numbers taken from the table are therefore filter rows, and must pass through
 * sourceRows() before they are used on the model. Session signals drive the button states and
 * failure messages, and a timer refreshes the statistics. Results and refusals end up in the
 * status line through say().
 */
#include "ui/bus_monitor_window.h"
#include "ui/static_text_delegate.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "monitor/exchange_csv.h"
#include "monitor/exchange_filter.h"
#include "monitor/monitor_session.h"

namespace {

QString res(const char *name) { return resStr(QString::fromLatin1(name)); }

QComboBox *combo(const char *name, QWidget *parent, bool editable = false) {
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    return c;
}

QPushButton *button(const char *name, QWidget *parent) {
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLineEdit *edit(const char *name, QWidget *parent) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Parallel to the entries of the flag list: the index chosen there is looked up here, so index 2
// filters by FlagCrcError. Index 0 is the entry for all flags. retranslate() fills the list from
// this same table, which keeps the two in step.
const QList<quint32> kFlags{0, TBusExchange::FlagException, TBusExchange::FlagCrcError, TBusExchange::FlagNoAnswer,
                            TBusExchange::FlagShortGap, TBusExchange::FlagForeign, TBusExchange::FlagOverlap,
                            TBusExchange::FlagNoRequest, TBusExchange::FlagNoise};
// Function codes by list index, used the same way: index 7 gives 15. The -1 in front is the entry
// for all functions.
const QList<int> kFunctions{-1, 1, 2, 3, 4, 5, 6, 15, 16};

}  // namespace

TBusMonitorWindow::TBusMonitorWindow(TMonitorSession &session, QWidget *parent)
    : QWidget(parent, Qt::Window), m_session(session) {
    setObjectName(QStringLiteral("TBusMonitorWindow"));
    resize(1100, 650);
    m_filter = new TExchangeFilter(&session.model(), this);

    auto *lineRow = new QHBoxLayout;
    m_port = combo("TMonitorPort", this, true);
    // The ports are listed once, when the window is built. The box is editable, so a port that
    // appears later can still be typed in.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) m_port->addItem(info.portName());
    m_port->setMinimumWidth(160);
    m_baud = combo("TMonitorBaud", this, true);
    for (int b : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) m_baud->addItem(QString::number(b));
    m_baud->setCurrentText(QStringLiteral("9600"));
    m_parity = combo("TMonitorParity", this);
    m_parity->addItems(parityNames());
    m_stopBits = combo("TMonitorStopBits", this);
    m_stopBits->addItems({QStringLiteral("1"), QStringLiteral("2")});
    m_kindLabel = new QLabel(this);
    m_kind = combo("TMonitorKind", this);
    m_kinds = edit("TMonitorKinds", this);
    m_kinds->setPlaceholderText(QStringLiteral("1=11,7=13"));
    m_start = button("TMonitorStart", this);
    m_stop = button("TMonitorStop", this);
    for (QWidget *w : std::initializer_list<QWidget *>{m_port, m_baud, m_parity, m_stopBits, m_kindLabel, m_kind, m_kinds,
                                                      m_start, m_stop})
        lineRow->addWidget(w);
    lineRow->addStretch(1);

    auto *filterRow = new QHBoxLayout;
    m_filterLabel = new QLabel(this);
    m_addressFilter = edit("TMonitorFilterAddress", this);
    m_addressFilter->setPlaceholderText(QStringLiteral("1-247"));
    m_addressFilter->setMaximumWidth(70);
    m_functionFilter = combo("TMonitorFilterFunction", this);
    m_flagFilter = combo("TMonitorFilterFlag", this);
    m_rowFilter = edit("TMonitorFilterRow", this);
    m_findEdit = edit("TMonitorFindText", this);
    m_find = button("TMonitorFind", this);
    m_copy = button("TMonitorCopy", this);
    m_saveCsv = button("TMonitorSaveCsv", this);
    m_saveRaw = button("TMonitorSaveRaw", this);
    m_loadRaw = button("TMonitorLoadRaw", this);
    m_clear = button("TMonitorClear", this);
    for (QWidget *w : std::initializer_list<QWidget *>{m_filterLabel, m_addressFilter, m_functionFilter, m_flagFilter,
                                                      m_rowFilter, m_findEdit, m_find, m_copy, m_saveCsv, m_saveRaw,
                                                      m_loadRaw, m_clear})
        filterRow->addWidget(w);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("TMonitorTable"));
    m_table->setModel(m_filter);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_table->verticalHeader()->hide();
    // With a fixed height the rows are not measured by their contents.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setWordWrap(false);
    m_table->setItemDelegate(new TStaticTextDelegate(m_table));
    m_stats = new QLabel(this);
    m_stats->setObjectName(QStringLiteral("TMonitorStats"));
    m_stats->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("TMonitorStatus"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lineRow);
    layout->addLayout(filterRow);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_stats);
    layout->addWidget(m_status);

    connect(m_start, &QPushButton::clicked, this, &TBusMonitorWindow::startListening);
    connect(m_stop, &QPushButton::clicked, this, &TBusMonitorWindow::stopListening);
    connect(m_find, &QPushButton::clicked, this, &TBusMonitorWindow::find);
    connect(m_findEdit, &QLineEdit::returnPressed, this, &TBusMonitorWindow::find);
    connect(m_copy, &QPushButton::clicked, this, &TBusMonitorWindow::copySelection);
    // The statistics are redrawn at once instead of at the next timer tick.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_session.clear(); showStats(); });
    connect(m_saveCsv, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, res("resMonSaveCsv"), QString(), QStringLiteral("CSV (*.csv)"));
        if (!path.isEmpty()) saveCsv(path);
    });
    connect(m_saveRaw, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, res("resMonSaveRaw"), QString(), QStringLiteral("Text (*.txt)"));
        if (!path.isEmpty()) saveRaw(path);
    });
    connect(m_loadRaw, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, res("resMonLoadRaw"), QString(), QStringLiteral("Text (*.txt)"));
        if (!path.isEmpty()) loadRaw(path);
    });
    connect(m_addressFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        bool ok = false;
        const int a = text.trimmed().toInt(&ok);
        // Text that is not one whole number, an empty box included, sets -1; "17" sets 17.
        m_filter->setAddress(ok ? a : -1);
    });
    connect(m_functionFilter, &QComboBox::currentIndexChanged, this,
            [this](int i) { m_filter->setFunction(kFunctions.value(i, -1)); });
    connect(m_flagFilter, &QComboBox::currentIndexChanged, this, [this](int i) { m_filter->setFlag(kFlags.value(i, 0)); });
    connect(m_rowFilter, &QLineEdit::textChanged, m_filter, &TExchangeFilter::setRowText);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &TBusMonitorWindow::applyKinds);
    connect(m_kinds, &QLineEdit::editingFinished, this, &TBusMonitorWindow::applyKinds);
    connect(&m_session, &TMonitorSession::stateChanged, this, &TBusMonitorWindow::showState);
    connect(&m_session, &TMonitorSession::failed, this, [this](const QString &why) {
        say(res("resMonPortFailed").arg(m_port->currentText(), why));
    });
    // Follow the newest row while the view stands at the bottom.
    connect(&m_session.model(), &TExchangeModel::rowsShown, this, [this] {
        // Being within two scroll steps of the end counts as the bottom. With a maximum of 100, a
        // value of 98 follows the new rows, while at 97 the operator is reading further up and the
        // view stays put.
        if (m_table->verticalScrollBar()->value() >= m_table->verticalScrollBar()->maximum() - 2) m_table->scrollToBottom();
    });
    m_statsTimer = new QTimer(this);
    m_statsTimer->setInterval(1000);
    connect(m_statsTimer, &QTimer::timeout, this, &TBusMonitorWindow::showStats);
    // Runs for the life of the window, whether or not the session is listening.
    m_statsTimer->start();
    connect(&TResourceStrings::instance(), &TResourceStrings::changed, this, &TBusMonitorWindow::retranslate);
    // This first call also fills the kind, function and flag lists, which are empty until then.
    retranslate();
    showState();
}

// Sets every translated text again and rebuilds the three lists whose entries are translated. A
// list has to be emptied for that, so its index is saved first and restored afterwards; this works
// because the entries always come in the same order.
void TBusMonitorWindow::retranslate() {
    setWindowTitle(res("resMonTitle"));
    m_start->setText(res("resMonStart"));
    m_stop->setText(res("resMonStop"));
    m_find->setText(res("resMonFind"));
    m_copy->setText(res("resMonCopy"));
    m_saveCsv->setText(res("resMonSaveCsv"));
    m_saveRaw->setText(res("resMonSaveRaw"));
    m_loadRaw->setText(res("resMonLoadRaw"));
    m_clear->setText(res("resMonClear"));
    m_kindLabel->setText(res("resMonKindLabel"));
    m_filterLabel->setText(res("resMonFilter"));
    // Without the blockers, clearing and refilling would run applyKinds() and change the filters
    // on each intermediate index.
    const QSignalBlocker kindBlock(m_kind), fnBlock(m_functionFilter), flagBlock(m_flagFilter);
    const int kind = m_kind->currentIndex(), fn = m_functionFilter->currentIndex(), flag = m_flagFilter->currentIndex();
    m_kind->clear();
    // The item data carries the kind number that applyKinds() reads back, with 0 for the guess
    // entry. The list index is not used as the kind.
    m_kind->addItem(res("resMonGuess"), 0);
    for (int k = TProcessState::KindTR8LW; k <= TProcessState::KindTR4LC; ++k) m_kind->addItem(TProcessState::kindName(k), k);
    // On the first call the lists were empty and the saved index is -1, so qMax() selects the
    // first entry.
    m_kind->setCurrentIndex(qMax(0, kind));
    m_functionFilter->clear();
    for (int f : kFunctions) m_functionFilter->addItem(f < 0 ? res("resMonAllFunctions") : TExchangeDescriber::functionName(f));
    m_functionFilter->setCurrentIndex(qMax(0, fn));
    m_flagFilter->clear();
    for (quint32 f : kFlags) {
        // An exchange with a single flag set yields that flag's name from the same describer that
        // words exchange flags.
        TBusExchange probe;
        probe.flags = f;
        m_flagFilter->addItem(f == 0 ? res("resMonAllFlags") : TExchangeDescriber::flagsText(probe));
    }
    m_flagFilter->setCurrentIndex(qMax(0, flag));
    m_rowFilter->setPlaceholderText(res("resMonColRows"));
    m_findEdit->setPlaceholderText(res("resMonFind"));
    showStats();
}

// The line settings are read only when listening starts, so they are locked while it runs, as is
// loading a capture. The kinds and the filters stay usable.
void TBusMonitorWindow::showState() {
    const bool listening = m_session.state() == TMonitorSession::TState::Listening;
    m_start->setEnabled(!listening);
    m_stop->setEnabled(listening);
    for (QWidget *w : std::initializer_list<QWidget *>{m_port, m_baud, m_parity, m_stopBits, m_loadRaw})
        w->setEnabled(!listening);
}

void TBusMonitorWindow::showStats() {
    QStringList lines;
    // A negative time is shown as "-"; others get one decimal, so 12.34 becomes "12.3".
    const auto ms = [](double v) { return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', 1); };
    for (const TBusStats::TAddress &a : m_session.stats().addresses())
        lines << res("resMonStatsLine").arg(a.address).arg(a.requests).arg(a.answers).arg(a.exceptions).arg(a.timeouts)
                     .arg(ms(a.medianMs), ms(a.p99Ms));
    m_stats->setText(lines.join(QLatin1Char('\n')));
}

// Reads the per-address list and the default kind into the session. A list that does not parse
// leaves the session's earlier kinds untouched and puts the parser's message in the status line.
bool TBusMonitorWindow::applyKinds() {
    QString error;
    auto kinds = TBusKinds::fromList(m_kinds->text(), &error);
    if (!kinds) {
        say(res("resMonKindsBad").arg(error));
        return false;
    }
    // Set on the parsed copy, so the assignment below replaces list and default together.
    kinds->setDefaultKind(m_kind->currentData().toInt());
    m_session.kinds() = *kinds;
    TExchangeModel &model = m_session.model();
    if (model.rowCount() > 0)
        Q_EMIT model.dataChanged(model.index(0, TExchangeModel::ColRows), model.index(model.rowCount() - 1, TExchangeModel::ColRows));
    return true;
}

void TBusMonitorWindow::say(const QString &text) { m_status->setText(text); }
QString TBusMonitorWindow::statusText() const { return m_status->text(); }

void TBusMonitorWindow::startListening() {
    // A bad list of kinds stops here, before the port is touched, and applyKinds() has already
    // said why.
    if (!applyKinds()) return;
    TrOpenCom line;
    line.sComName = m_port->currentText().trimmed().toLocal8Bit();
    line.BaudRate = baudFromText(m_baud->currentText());
    // A parity name that is not recognised falls back to None.
    line.Parity = parityFromName(m_parity->currentText()).value_or(TParity::None);
    // The list holds "1" and "2", so index 1 means two stop bits and every other index means one.
    line.StopBits = m_stopBits->currentIndex() == 1 ? TStopBits::_2 : TStopBits::_1;
    if (!m_session.start(line)) {
        say(m_session.errorText());
        return;
    }
    say(res("resMonListening").arg(m_port->currentText()).arg(line.BaudRate));
}

void TBusMonitorWindow::stopListening() {
    m_session.stop();
    // Shows the final counts without waiting for the timer.
    showStats();
    say(res("resMonStopped"));
}

void TBusMonitorWindow::find() {
    // The search starts from the current row, or from -1 if there is none. The hit becomes the
    // current row, so pressing Find again goes on from there. Without a hit the selection and the
    // view stay as they are.
    const int from = m_table->currentIndex().isValid() ? m_table->currentIndex().row() : -1;
    const int row = m_filter->findNext(m_findEdit->text(), from);
    if (row < 0) return;
    m_table->setCurrentIndex(m_filter->index(row, 0));
    m_table->scrollTo(m_filter->index(row, 0));
}

void TBusMonitorWindow::copySelection() {
    QList<int> shown;
    for (const QModelIndex &i : m_table->selectionModel()->selectedRows()) shown << i.row();
    // selectedRows() promises no particular order; sorting puts the copied lines in table order,
    // so rows picked as 7 and then 3 are copied as 3, 7.
    std::sort(shown.begin(), shown.end());
    QApplication::clipboard()->setText(exchangesTabText(m_session.model(), m_filter->sourceRows(shown)));
}

namespace {

// QSaveFile writes to a temporary file and replaces the target only in commit(). If opening,
// writing or committing fails, or fewer bytes than given are written, an existing file at the path
// keeps its old contents. The error text is set only on failure.
bool writeWhole(const QString &path, const QByteArray &bytes, QString *error) {
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit()) return true;
    *error = resStr(QStringLiteral("resCliFileUnwritable")).arg(path, f.errorString());
    return false;
}

}  // namespace

// Exports only the rows that pass the current filters, in table order.
bool TBusMonitorWindow::saveCsv(const QString &path) {
    QList<int> shown;
    for (int r = 0; r < m_filter->rowCount(); ++r) shown << r;
    QString error;
    const bool ok = writeWhole(path, exchangesCsv(m_session.model(), m_filter->sourceRows(shown)), &error);
    say(ok ? res("resMonSaved").arg(path) : error);
    return ok;
}

// Writes the session's whole capture; unlike the CSV export it ignores the filters. loadRaw()
// reads this text back.
bool TBusMonitorWindow::saveRaw(const QString &path) {
    QString error;
    const bool ok = writeWhole(path, m_session.capture().toText().toUtf8(), &error);
    say(ok ? res("resMonSaved").arg(path) : error);
    return ok;
}

bool TBusMonitorWindow::loadRaw(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        say(resStr(QStringLiteral("resCliFileUnreadable")).arg(path, f.errorString()));
        return false;
    }
    // Parsed into a local object first, so an unreadable or malformed file leaves the session as
    // it was.
    TBusCapture capture;
    QString error;
    if (!TBusCapture::fromText(QString::fromUtf8(f.readAll()), &capture, &error, path)) {
        say(error);
        return false;
    }
    // Must come before the replay, so that the exchanges are decoded with the kinds now in the
    // boxes. If the list is refused, the replay still runs with the earlier kinds.
    applyKinds();
    m_session.replay(capture);
    showStats();
    say(QString());
    return true;
}
