#pragma once
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class TExchangeFilter;
class TMonitorSession;

// "总线监听" / "Bus Monitor": the port and line of the bus, the kinds to
// decode with, Start/Stop, the table of exchanges with its filters, find,
// copy and save, and the statistics per address. Shows the session's state
// and forwards what the operator does.
class TBusMonitorWindow : public QWidget {
    Q_OBJECT
public:
    explicit TBusMonitorWindow(TMonitorSession &session, QWidget *parent = nullptr);

    TExchangeFilter *filter() const { return m_filter; }
    // What the status line says: the last refusal, or that it listens.
    QString statusText() const;

    // The actions behind the buttons, for the buttons and the tests.
    void startListening();
    void stopListening();
    void find();
    void copySelection();
    bool saveCsv(const QString &path);
    bool saveRaw(const QString &path);
    bool loadRaw(const QString &path);

private:
    void retranslate();
    void showState();
    void showStats();
    // False (and said) when the per-address kinds are no list.
    bool applyKinds();
    void say(const QString &text);

    TMonitorSession &m_session;
    TExchangeFilter *m_filter;
    QComboBox *m_port, *m_baud, *m_parity, *m_stopBits, *m_kind;
    QLineEdit *m_kinds, *m_addressFilter, *m_rowFilter, *m_findEdit;
    QComboBox *m_functionFilter, *m_flagFilter;
    QPushButton *m_start, *m_stop, *m_find, *m_copy, *m_saveCsv, *m_saveRaw, *m_loadRaw, *m_clear;
    QLabel *m_kindLabel, *m_filterLabel, *m_stats, *m_status;
    QTableView *m_table;
    QTimer *m_statsTimer;
};
