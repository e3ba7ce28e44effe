#pragma once
#include <QGroupBox>
#include <QList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TFrameLogicCmd;
class TLogicPanelModel;

// One logic-command row ("C0".."C7"), showing a TFrameLogicCmd and handing
// the operator's changes to it.
class TLogicRowWidget : public QWidget {
    Q_OBJECT
public:
    explicit TLogicRowWidget(TFrameLogicCmd *row, QWidget *parent = nullptr);
    TFrameLogicCmd *row() const { return m_row; }

private:
    void showRow();

    TFrameLogicCmd *m_row;
    bool m_showing = false;
    QCheckBox *m_enable;
    QComboBox *m_condition;
    QComboBox *m_input;
    QComboBox *m_output;
    QComboBox *m_action;
    QLineEdit *m_threshold;
    QLineEdit *m_reserved;
    QPushButton *m_set;
};

// The "条件指令" group: the header line and the eight rows in a scroll box.
class TLogicPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit TLogicPanel(TLogicPanelModel *model, QWidget *parent = nullptr);

    QList<TLogicRowWidget *> rowWidgets() const { return m_rowWidgets; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildRows();

    TLogicPanelModel *m_model;
    QScrollArea *m_scroll;
    QWidget *m_rowsHost;
    QList<TLogicRowWidget *> m_rowWidgets;
};
