#pragma once
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class TCommandStrip;
class TLogicPanelModel;

// The command strip below the parameter grid: "重   启", "恢复默认设置",
// "校   时" with the clock label, "内置网页" and the check box "条件指令"
// that shows the logic panel. Buttons call the strip's handlers; the web
// page the strip decides on is opened here.
class TCommandStripWidget : public QWidget {
    Q_OBJECT
public:
    TCommandStripWidget(TCommandStrip *strip, TLogicPanelModel *logic, QWidget *parent = nullptr);

    QLabel *clockLabel() const { return m_clock; }

private:
    TCommandStrip *m_strip;
    QPushButton *m_restart;
    QPushButton *m_restore;
    QPushButton *m_timing;
    QLabel *m_clock;
    QPushButton *m_webpage;
    QCheckBox *m_condition;
};
