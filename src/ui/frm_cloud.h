#pragma once
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class QPushButton;
class QScrollArea;
class QSplitter;
class QTreeWidget;
class QVBoxLayout;
class TCloudSession;
class TLogView;
class TPointFrame;
struct TCloudRow;

// The cloud window: a top-level window of its own, shown without making it
// modal. It shows the session's state and forwards the operator's actions;
// the session (TCloudSession) decides everything.
class TFrmCloud : public QWidget {
    Q_OBJECT
public:
    explicit TFrmCloud(TCloudSession *session, QWidget *parent = nullptr);
    ~TFrmCloud() override;

    TCloudSession &session() const { return *m_session; }

    // The confirmation before a switch flips (OK: true) and the edit row's
    // input dialog (the text; none when cancelled). Message and input boxes
    // by default; tests put their own answers here.
    std::function<bool(QWidget *parent)> confirmFlip;
    std::function<std::optional<QString>(QWidget *parent, const QString &current)> askValue;

    // "ZEQ云": shows the window, or raises it when it is shown.
    void showCloud();
    // The frame of a panel row, by the row's name.
    QWidget *rowFrame(const QString &name) const;
    // The last error report, while it is open.
    QMessageBox *errorBox() const { return m_errorBox; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The panel's mouse rules: hover gives the focus, the wheel scrolls.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setCaptions();
    void fillDevices();
    void fillPages();
    void showPaging();
    void addRow(TCloudRow *row);
    void rowChanged(TCloudRow *row);
    void clearRows();
    void flipRequested(const QString &rowName);
    void editRequested(const QString &rowName);
    void reportError(const QString &text);
    // The panel's row that holds `o` (itself a row or inside one), if any.
    QWidget *rowOf(QObject *o) const;
    void hoverFocus(QWidget *target);

    TCloudSession *m_session;
    QLabel *m_labUser;
    QLabel *m_labPassword;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QPushButton *m_enter;
    QPushButton *m_cancel;
    QGroupBox *m_devGroup;
    QGroupBox *m_panelGroup;
    QTreeWidget *m_devList;
    QPushButton *m_previous;
    QPushButton *m_next;
    QLabel *m_labelNo;
    QLabel *m_labelPage;
    QComboBox *m_page;
    QScrollArea *m_scroll;
    QWidget *m_panel;
    QVBoxLayout *m_rows;
    QSplitter *m_splitter;
    TLogView *m_log;
    QHash<const TCloudRow *, QWidget *> m_frames;
    QPointer<QMessageBox> m_errorBox;
    bool m_fillingPages = false;
};
