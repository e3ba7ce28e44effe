/*
 * Shows a table of logic commands, one line of controls per TFrameLogicCmd, under a header line
 * that scrolls sideways with it. The operator's changes go from the controls to the row object,
 * and its changed signal makes the line show the row's state anew, so the row object and not the
 * widgets holds the values. The panel builds the lines once from its model and then keeps header
 * and lines at common column widths. Layout, font, language and show events ask for a new fit,
 * which runs later from the event loop, once for a burst of requests.
 */
#include "ui/logic_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTimer>
#include <QWheelEvent>

#include "control/frame_logic_cmd.h"
#include "control/logic_panel_model.h"
#include "ui/wheel_to_area.h"

namespace {
// Designed column widths shared by the header line and the rows; a column
// grows when its header or its longest entry needs more.
constexpr int widths[] = {40, 300, 110, 90, 100, 110, 70, 60};

// Leaves a list with the same entries alone, since showRow runs on every change of the row and a
// refill would drop the selection for nothing. After a refill the caller must set the current
// index again, as showRow does.
void setItemsIfChanged(QComboBox *box, const QStringList &items) {
    QStringList current;
    for (int i = 0; i < box->count(); ++i) current << box->itemText(i);
    if (current == items) return;
    box->clear();
    box->addItems(items);
}
}  // namespace

TLogicRowWidget::TLogicRowWidget(TFrameLogicCmd *row, QWidget *parent) : QWidget(parent), m_row(row) {
    setObjectName(row->objectName());
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(2, 1, 2, 1);

    m_enable = new QCheckBox(this);
    m_enable->setObjectName(QStringLiteral("cxCheckBoxEnable"));
    m_condition = new QComboBox(this);
    m_condition->setObjectName(QStringLiteral("cxComboBoxCondition"));
    m_input = new QComboBox(this);
    m_input->setObjectName(QStringLiteral("cxComboBoxInput"));
    m_output = new QComboBox(this);
    m_output->setObjectName(QStringLiteral("cxComboBoxOutput"));
    m_action = new QComboBox(this);
    m_action->setObjectName(QStringLiteral("cxComboBoxOutputAction"));
    m_threshold = new QLineEdit(this);
    m_threshold->setObjectName(QStringLiteral("cxTextEditThreshold"));
    m_reserved = new QLineEdit(this);
    m_reserved->setObjectName(QStringLiteral("cxTextEditReserved"));
    m_set = new QPushButton(this);
    m_set->setObjectName(QStringLiteral("cxButtonLogic"));

    for (QComboBox *box : {m_condition, m_input, m_output, m_action}) {
        passWheelToArea(box);
        // neededWidth relies on this policy: the size hint then follows the entries of the list.
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }

    const QList<QWidget *> columns{m_enable, m_condition, m_input, m_output, m_action, m_threshold, m_reserved, m_set};
    for (int i = 0; i < columns.size(); ++i) {
        columns[i]->setFixedWidth(widths[i]);
        line->addWidget(columns[i]);
    }
    line->addStretch(1);

    connect(m_enable, &QCheckBox::clicked, this, [this](bool checked) {
        if (!m_showing) m_row->setEnableChecked(checked);
    });
    // activated comes from the operator's choice and not from setCurrentIndex, so showRow can set
    // an index without writing it back to the row. textEdited of the threshold edit differs from
    // textChanged in the same way.
    connect(m_condition, &QComboBox::activated, this, [this](int i) { m_row->setConditionIndex(i); });
    connect(m_input, &QComboBox::activated, this, [this](int i) { m_row->setInputIndex(i); });
    connect(m_output, &QComboBox::activated, this, [this](int i) { m_row->setOutputIndex(i); });
    connect(m_action, &QComboBox::activated, this, [this](int i) { m_row->setActionIndex(i); });
    connect(m_threshold, &QLineEdit::textEdited, m_row, &TFrameLogicCmd::setThresholdText);
    connect(m_set, &QPushButton::clicked, m_row, [this] { m_row->cxButtonLogicClick(); });
    connect(m_row, &TFrameLogicCmd::changed, this, &TLogicRowWidget::showRow);
    showRow();
}

// The order must match `widths` and the header captions, because columns are paired by position:
// index 5 is the threshold edit, its caption and the designed width 110.
QList<QWidget *> TLogicRowWidget::columns() const {
    return {m_enable, m_condition, m_input, m_output, m_action, m_threshold, m_reserved, m_set};
}

// An index out of range gives a null pointer from value() and so 0, which leaves the designed
// width in force in fitColumns.
int TLogicRowWidget::neededWidth(int c) const {
    QWidget *w = columns().value(c);
    if (!w) return 0;
    // Edits show numbers; their designed width is enough.
    if (qobject_cast<QLineEdit *>(w)) return 0;
    return w->sizeHint().width();
}

// Copies the row's whole state into the controls. Each list is filled before its index is set,
// because a refill resets the index.
void TLogicRowWidget::showRow() {
    m_showing = true;
    m_enable->setChecked(m_row->enableChecked());

    setItemsIfChanged(m_condition, m_row->conditionItems());
    m_condition->setCurrentIndex(m_row->conditionIndex());
    setItemsIfChanged(m_input, m_row->inputItems());
    m_input->setCurrentIndex(m_row->inputIndex());
    // A text that is none of the items (the "0" after a condition change)
    // shows in place of a selection.
    m_input->setPlaceholderText(m_row->inputIndex() < 0 ? m_row->inputText() : QString());
    setItemsIfChanged(m_output, m_row->outputItems());
    m_output->setCurrentIndex(m_row->outputIndex());
    setItemsIfChanged(m_action, m_row->actionItems());
    m_action->setCurrentIndex(m_row->actionIndex());
    // Setting the same text again would move the cursor to the end while the operator types in the
    // middle of the number.
    if (m_threshold->text() != m_row->thresholdText()) m_threshold->setText(m_row->thresholdText());
    m_reserved->setText(m_row->reservedText());
    m_set->setText(m_row->buttonCaption());

    m_condition->setEnabled(m_row->conditionEnabled());
    m_input->setEnabled(m_row->inputEnabled());
    m_output->setEnabled(m_row->outputEnabled());
    m_action->setEnabled(m_row->actionEnabled());
    m_threshold->setEnabled(m_row->thresholdEnabled());
    m_reserved->setEnabled(m_row->reservedEnabled());
    m_showing = false;
}

TLogicPanel::TLogicPanel(TLogicPanelModel *model, QWidget *parent)
    : QGroupBox(QStringLiteral("条件指令"), parent), m_model(model) {
    setObjectName(QStringLiteral("cxGroupBoxCondition"));
    auto *layout = new QVBoxLayout(this);

    // The header line sits in a scroll area of its own that follows the rows sideways.
    m_headerScroll = new QScrollArea(this);
    m_headerScroll->setObjectName(QStringLiteral("cxScrollBoxHeader"));
    m_headerScroll->setFrameShape(QFrame::NoFrame);
    m_headerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_headerScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_headerScroll->setWidgetResizable(true);
    m_headerScroll->setFocusPolicy(Qt::NoFocus);
    auto *headerHost = new QWidget(m_headerScroll);
    auto *header = new QHBoxLayout(headerHost);
    const QStringList names{"cxLabelNo",          "cxLabelCondition", "cxLabelInput",   "cxLabelOutput",
                            "cxLabelOutputAction", "cxLabelThreshold", "cxLabelReserved"};
    const QStringList captions{"启用", "条件", "输入寄存器", "输出寄存器", "输出动作", "阈值(V/mA/℃)", "预留"};
    for (int i = 0; i < names.size(); ++i) {
        auto *label = new QLabel(captions[i], headerHost);
        label->setObjectName(names[i]);
        label->setFixedWidth(widths[i]);
        header->addWidget(label);
        m_headers << label;
    }
    header->addStretch(1);
    headerHost->installEventFilter(this);
    m_headerScroll->setWidget(headerHost);
    layout->addWidget(m_headerScroll);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("cxScrollBox1"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_rowsHost = new QWidget(m_scroll);
    auto *rows = new QVBoxLayout(m_rowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // The header's columns line up with the rows' inside the box's frame.
    header->setContentsMargins(2 + m_scroll->frameWidth(), 0, 2 + m_scroll->frameWidth(), 0);
    // Taken after the margins are set, since they are part of the size hint. With both bars off, a
    // lower height would cut the captions.
    m_headerScroll->setFixedHeight(headerHost->sizeHint().height());
    m_scroll->setWidget(m_rowsHost);
    // The header's bar is hidden but still has a range and a value, so setting it moves the header
    // along with the rows.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, m_headerScroll->horizontalScrollBar(),
            &QScrollBar::setValue);
    m_scroll->viewport()->installEventFilter(this);
    // Without tracking, mouse moves arrive only while a button is held, and eventFilter would miss
    // plain hovering.
    m_rowsHost->setMouseTracking(true);
    m_rowsHost->installEventFilter(this);
    layout->addWidget(m_scroll, 1);

    // The signal reports later changes only, so the state at the start is read here.
    setVisible(model->isVisible());
    connect(model, &TLogicPanelModel::visibleChanged, this, &QWidget::setVisible);
    connect(model, &TLogicPanelModel::built, this, &TLogicPanel::buildRows);
    buildRows();
}

void TLogicPanel::buildRows() {
    // The constructor and the model's built signal both lead here; once there are rows, another
    // call must not add them a second time.
    if (!m_rowWidgets.isEmpty()) return;
    auto *rows = static_cast<QVBoxLayout *>(m_rowsHost->layout());
    for (TFrameLogicCmd *row : m_model->rows()) {
        auto *w = new TLogicRowWidget(row, m_rowsHost);
        w->setMouseTracking(true);
        w->installEventFilter(this);
        rows->addWidget(w);
        m_rowWidgets.append(w);
    }
    rows->addStretch(1);
    fitColumns();
}

// Puts the fit off until control is back in the event loop, so that a language switch that changes
// many texts costs one pass. The flag is cleared before the fit, so requests the fit itself causes
// are not lost.
void TLogicPanel::scheduleFit() {
    if (m_fitPending) return;
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_fitPending = false;
        fitColumns();
    });
}

// Starts from the designed widths each time, so a column can also shrink back after a switch to
// shorter texts. With a designed width of 110, a header needing 130 and a list needing 150, the
// column gets 150. The last column has no header, so only its buttons can widen it.
void TLogicPanel::fitColumns() {
    QList<int> need(widths, widths + TLogicRowWidget::ColumnCount);
    for (int c = 0; c < m_headers.size(); ++c) need[c] = qMax(need[c], m_headers[c]->sizeHint().width());
    for (const TLogicRowWidget *row : std::as_const(m_rowWidgets))
        for (int c = 0; c < TLogicRowWidget::ColumnCount; ++c) need[c] = qMax(need[c], row->neededWidth(c));
    // This ends the cycle: setting widths causes layout requests, which schedule another fit, and
    // that one finds the same widths and stops here. On the first run m_widths is empty, so the
    // widths are applied.
    if (need == m_widths) return;
    m_widths = need;
    for (int c = 0; c < m_headers.size(); ++c) m_headers[c]->setFixedWidth(need[c]);
    for (TLogicRowWidget *row : std::as_const(m_rowWidgets)) {
        const QList<QWidget *> columns = row->columns();
        for (int c = 0; c < columns.size(); ++c) columns[c]->setFixedWidth(need[c]);
    }
}

bool TLogicPanel::event(QEvent *event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::Show) scheduleFit();
    return QGroupBox::event(event);
}

bool TLogicPanel::eventFilter(QObject *watched, QEvent *event) {
    // A header or a list that got other texts (a language switch, a refilled
    // list) asks for a new layout: the columns follow.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange) scheduleFit();
    if (event->type() == QEvent::MouseMove && watched != m_scroll->viewport()) {
        // Moving the mouse over the rows gives the scroll box the focus, so the
        // wheel scrolls the rows; an edit being typed in keeps its focus.
        QWidget *focus = QApplication::focusWidget();
        // Focus is taken from controls outside the rows, but a control inside them keeps it.
        if (!m_scroll->hasFocus() && !(focus && m_rowsHost->isAncestorOf(focus))) m_scroll->setFocus();
    } else if (event->type() == QEvent::Wheel && watched == m_scroll->viewport()) {
        scrollByWheel(m_scroll, static_cast<QWheelEvent *>(event));
        // The event stops here, or the scroll area would handle the same wheel turn as well.
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}
