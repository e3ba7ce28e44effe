/*
 * Lays out a row of buttons, a clock label and a check box and wires them to two objects. Clicks
 * go to the strip's handlers, while the strip's signals update the clock, show or hide the web
 * button and open addresses in the desktop's browser. The check box and the logic panel model
 * follow each other; the model may be null.
 */
#include "ui/command_strip_widget.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "control/command_strip.h"
#include "control/logic_panel_model.h"

namespace {
QPushButton *button(const QString &name, const QString &caption, QWidget *parent) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}
}  // namespace

TCommandStripWidget::TCommandStripWidget(TCommandStrip *strip, TLogicPanelModel *logic, QWidget *parent)
    : QWidget(parent), m_strip(strip) {
    setObjectName(QStringLiteral("cxCommandStrip"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    m_restart = button(QStringLiteral("cxButtonRestart"), QStringLiteral("重   启"), this);
    m_restore = button(QStringLiteral("cxButtonRestore"), QStringLiteral("恢复默认设置"), this);
    m_timing = button(QStringLiteral("cxButtonTiming"), QStringLiteral("校   时"), this);
    // Starts from the strip's current text, since the signal connected below only brings later
    // changes.
    m_clock = new QLabel(strip->clockText(), this);
    m_clock->setObjectName(QStringLiteral("cxLabelClock"));
    m_clock->setMinimumWidth(150);
    m_webpage = button(QStringLiteral("cxBtnWebpage"), QStringLiteral("内置网页"), this);
    m_webpage->setVisible(strip->webpageVisible());
    m_condition = new QCheckBox(QStringLiteral("条件指令"), this);
    m_condition->setObjectName(QStringLiteral("cxCheckBoxCondition"));
    // Set before the connections are made, so the starting state does not call the model's
    // handler. Without a model the box starts unchecked.
    m_condition->setChecked(logic && logic->isVisible());

    layout->addWidget(m_restart);
    layout->addWidget(m_restore);
    layout->addWidget(m_timing);
    layout->addWidget(m_clock);
    layout->addWidget(m_webpage);
    layout->addStretch(1);
    layout->addWidget(m_condition);

    // The strip is also the context object, so the connection ends with it and the lambda does not
    // use its pointer afterwards.
    connect(m_restart, &QPushButton::clicked, strip, [strip] { strip->cxButtonRestartClick(); });
    connect(m_restore, &QPushButton::clicked, strip, [strip] { strip->cxButtonRestoreClick(); });
    connect(m_timing, &QPushButton::clicked, strip, [strip] { strip->cxButtonTimingClick(); });
    connect(m_webpage, &QPushButton::clicked, strip, [strip] { strip->cxBtnWebpageClick(); });
    connect(strip, &TCommandStrip::openUrlRequested, this,
            [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });
    connect(strip, &TCommandStrip::clockTextChanged, m_clock, &QLabel::setText);
    connect(strip, &TCommandStrip::webpageVisibleChanged, m_webpage, &QWidget::setVisible);
    if (logic) {
        connect(m_condition, &QCheckBox::toggled, logic, &TLogicPanelModel::cxCheckBoxConditionClick);
        // The two connections form a circle that stops by itself, as setChecked emits toggled only
        // when the state really changes.
        connect(logic, &TLogicPanelModel::visibleChanged, m_condition, &QCheckBox::setChecked);
    }
}
