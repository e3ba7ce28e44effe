#pragma once
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QSpinBox;
class QStackedWidget;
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
    QListView *tiles() const { return m_tiles; }
    // The fleet rows the operator has selected (in the table or the tiles).
    QList<int> selectedRows() const;
    // The row of the session's fleet shown at a view row.
    int fleetRow(int viewRow) const;

    // Asks before a DO is switched; a test answers in its place.
    std::function<bool(const QString &question)> confirm;
    // Asks for a file name to write (CSV); a test answers in its place.
    std::function<QString(const QString &caption)> askSaveFile;
    // Asks for a text (the group); a test answers in its place. Empty: cancelled.
    std::function<std::optional<QString>(const QString &caption, const QString &text)> askText;

    // The actions of the context menu, for the selected rows.
    void switchSelected(int n, bool on);
    void exportSelected();
    void setGroupOfSelected();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    // A press on a DO lamp (table or tile): the point under it is switched, once confirmed.
    void pressPoint(QWidget *view, const QPoint &pos);
    void switchOne(int row, int n);
    void contextMenu(QWidget *view, const QPoint &pos);
    // The row and, when the position is on a lamp, the DI (input) or DO point under it.
    struct TPointHit {
        int row = -1;
        bool output = false;
        int n = 0;
    };
    TPointHit hitAt(QWidget *view, const QPoint &pos) const;
    void showGroups();
    void showAlarmCount();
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
    QComboBox *m_group;
    QCheckBox *m_alarmsOnly;
    QToolButton *m_tilesButton;
    QStackedWidget *m_views;
    QTableView *m_table;
    QListView *m_tiles;
    QLabel *m_alarmsLabel;
    QTableView *m_alarmList;
    QToolButton *m_acknowledge;
    QToolButton *m_acknowledgeAll;
    QToolButton *m_clearAcknowledged;
    QLabel *m_count;
    QLabel *m_alarmCount;
    QLabel *m_status;
};
