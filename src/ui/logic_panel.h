#pragma once
#include <QGroupBox>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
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

    static constexpr int ColumnCount = 8;
    // The controls of the columns, left to right.
    QList<QWidget *> columns() const;
    // What column `c` needs to show its whole text or its longest entry.
    int neededWidth(int c) const;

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
    // The width of each column: what its header and its controls need in the
    // language shown, at least the designed width.
    QList<int> columnWidths() const { return m_widths; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildRows();
    // Sizes the columns to their contents; the rows scroll sideways when
    // they are wider than the box, the header with them.
    void fitColumns();
    void scheduleFit();

    TLogicPanelModel *m_model;
    QScrollArea *m_scroll;
    QScrollArea *m_headerScroll;
    QWidget *m_rowsHost;
    QList<QLabel *> m_headers;
    QList<TLogicRowWidget *> m_rowWidgets;
    QList<int> m_widths;
    bool m_fitPending = false;
};
