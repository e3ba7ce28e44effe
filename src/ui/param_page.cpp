/*
 * Stacks the framed grid, the command strip and the logic panel over the models passed in; strip
 * and panel share one logic model.
 */
#include "ui/param_page.h"

#include <QGroupBox>
#include <QVBoxLayout>

#include "ui/command_strip_widget.h"
#include "ui/logic_panel.h"
#include "ui/param_grid_view.h"

TParamPage::TParamPage(TParamGridModel *grid, TCommandStrip *strip, TLogicPanelModel *logic, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("TParamPage"));
    setWindowTitle(pageCaption());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_group = new QGroupBox(QStringLiteral("读写参数区"), this);
    m_group->setObjectName(QStringLiteral("cxGroupBoxParams"));
    auto *groupLayout = new QVBoxLayout(m_group);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    m_grid = new TParamGridView(grid, m_group);
    groupLayout->addWidget(m_grid);
    // Grid and logic panel divide the height about 3 to 2, say 300 and 200 of 500 pixels, while
    // the strip has no stretch factor.
    layout->addWidget(m_group, 3);

    m_strip = new TCommandStripWidget(strip, logic, this);
    layout->addWidget(m_strip);

    m_logic = new TLogicPanel(logic, this);
    layout->addWidget(m_logic, 2);
}
