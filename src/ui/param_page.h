#pragma once
#include <QWidget>

class QGroupBox;
class TCommandStrip;
class TCommandStripWidget;
class TLogicPanel;
class TLogicPanelModel;
class TParamGridModel;
class TParamGridView;

// The "参数配置" page: the parameter grid in its group "读写参数区", the
// command strip below it and the logic-command panel "条件指令" below that.
class TParamPage : public QWidget {
    Q_OBJECT
public:
    TParamPage(TParamGridModel *grid, TCommandStrip *strip, TLogicPanelModel *logic, QWidget *parent = nullptr);

    static QString pageCaption() { return QStringLiteral("参数配置"); }

    QGroupBox *gridGroup() const { return m_group; }
    TParamGridView *gridView() const { return m_grid; }
    TCommandStripWidget *commandStrip() const { return m_strip; }
    TLogicPanel *logicPanel() const { return m_logic; }

private:
    QGroupBox *m_group;
    TParamGridView *m_grid;
    TCommandStripWidget *m_strip;
    TLogicPanel *m_logic;
};
