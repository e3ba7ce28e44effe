#pragma once
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableView;
class QToolButton;
class TFleetSession;

// The fleet window: every watched controller in one table, live. It shows
// the session's state and forwards the operator's actions to it.
class TFleetWindow : public QWidget {
    Q_OBJECT
public:
    explicit TFleetWindow(TFleetSession &session, QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }
    // The row of the session's fleet shown at a view row.
    int fleetRow(int viewRow) const;

    // Asks before a DO is switched; a test answers in its place.
    std::function<bool(const QString &question)> confirm;
    // Asks for a file name to write (CSV); a test answers in its place.
    std::function<QString(const QString &caption)> askSaveFile;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    // A press on the DO column: the point under it is switched, once confirmed.
    void pressPoint(const QPoint &pos);
    void addController();
    void removeSelected();
    void exportCsv();
    void toggleRecording(bool on);
    void showCount();
    void say(const QString &text);

    TFleetSession &m_session;
    QLineEdit *m_filter;
    QComboBox *m_state;
    QLabel *m_filterLabel;
    QLabel *m_intervalLabel;
    QSpinBox *m_interval;
    QToolButton *m_add;
    QToolButton *m_remove;
    QToolButton *m_export;
    QToolButton *m_record;
    QTableView *m_table;
    QLabel *m_count;
    QLabel *m_status;
};
