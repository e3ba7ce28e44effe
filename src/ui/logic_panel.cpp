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
#include <QWheelEvent>

#include "control/frame_logic_cmd.h"
#include "control/logic_panel_model.h"
#include "ui/wheel_to_area.h"

namespace {
// Column widths shared by the header line and the rows.
constexpr int widths[] = {40, 300, 110, 90, 100, 110, 70, 60};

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

    for (QComboBox *box : {m_condition, m_input, m_output, m_action}) passWheelToArea(box);

    const QList<QWidget *> columns{m_enable, m_condition, m_input, m_output, m_action, m_threshold, m_reserved, m_set};
    for (int i = 0; i < columns.size(); ++i) {
        columns[i]->setFixedWidth(widths[i]);
        line->addWidget(columns[i]);
    }
    line->addStretch(1);

    connect(m_enable, &QCheckBox::clicked, this, [this](bool checked) {
        if (!m_showing) m_row->setEnableChecked(checked);
    });
    connect(m_condition, &QComboBox::activated, this, [this](int i) { m_row->setConditionIndex(i); });
    connect(m_input, &QComboBox::activated, this, [this](int i) { m_row->setInputIndex(i); });
    connect(m_output, &QComboBox::activated, this, [this](int i) { m_row->setOutputIndex(i); });
    connect(m_action, &QComboBox::activated, this, [this](int i) { m_row->setActionIndex(i); });
    connect(m_threshold, &QLineEdit::textEdited, m_row, &TFrameLogicCmd::setThresholdText);
    connect(m_set, &QPushButton::clicked, m_row, [this] { m_row->cxButtonLogicClick(); });
    connect(m_row, &TFrameLogicCmd::changed, this, &TLogicRowWidget::showRow);
    showRow();
}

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

    auto *header = new QHBoxLayout;
    const QStringList names{"cxLabelNo",          "cxLabelCondition", "cxLabelInput",   "cxLabelOutput",
                            "cxLabelOutputAction", "cxLabelThreshold", "cxLabelReserved"};
    const QStringList captions{"启用", "条件", "输入寄存器", "输出寄存器", "输出动作", "阈值(V/mA/℃)", "预留"};
    for (int i = 0; i < names.size(); ++i) {
        auto *label = new QLabel(captions[i], this);
        label->setObjectName(names[i]);
        label->setFixedWidth(widths[i]);
        header->addWidget(label);
    }
    header->addStretch(1);
    layout->addLayout(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("cxScrollBox1"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_rowsHost = new QWidget(m_scroll);
    auto *rows = new QVBoxLayout(m_rowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // The header's columns line up with the rows' inside the box's frame.
    header->setContentsMargins(2 + m_scroll->frameWidth(), 0, 2, 0);
    m_scroll->setWidget(m_rowsHost);
    m_scroll->viewport()->installEventFilter(this);
    m_rowsHost->setMouseTracking(true);
    m_rowsHost->installEventFilter(this);
    layout->addWidget(m_scroll, 1);

    setVisible(model->isVisible());
    connect(model, &TLogicPanelModel::visibleChanged, this, &QWidget::setVisible);
    connect(model, &TLogicPanelModel::built, this, &TLogicPanel::buildRows);
    buildRows();
}

void TLogicPanel::buildRows() {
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
}

bool TLogicPanel::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseMove && watched != m_scroll->viewport()) {
        // Moving the mouse over the rows gives the scroll box the focus, so the
        // wheel scrolls the rows; an edit being typed in keeps its focus.
        QWidget *focus = QApplication::focusWidget();
        if (!m_scroll->hasFocus() && !(focus && m_rowsHost->isAncestorOf(focus))) m_scroll->setFocus();
    } else if (event->type() == QEvent::Wheel && watched == m_scroll->viewport()) {
        // The wheel scrolls by its delta in pixels.
        auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = m_scroll->verticalScrollBar();
        bar->setValue(bar->value() - wheel->angleDelta().y());
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}
