#pragma once
#include <QDialog>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class TFwUpgrade;
class TLogView;
class TRichEditCtrl;

// The firmware upgrade window: port, image file, "Start Update", the log with
// the upgrade steps, the status pane and the progress. The upgrade itself
// (link, queue, timers) is its TFwUpgrade; closing the window ends it.
class TFrmFwUp : public QDialog {
    Q_OBJECT
public:
    explicit TFrmFwUp(QWidget *parent = nullptr);
    ~TFrmFwUp() override;

    TFwUpgrade &upgrade() const { return *m_upgrade; }

    // Asks for the image file; an empty answer means cancelled. The open-file dialog by default.
    std::function<QString(QWidget *parent, const QString &current)> chooseFile;
    // The serial ports present; the system's list by default.
    std::function<QStringList()> portLister;
    // Whether the operator really leaves a running upgrade; a question box by default.
    std::function<bool(QWidget *parent)> confirmAbandon;

    // The browse button and "Start Update".
    void browseClick();
    void cxButtonFwUpClick();

    // Where a running upgrade left behind is recorded besides the window's own log.
    void setMainLog(TRichEditCtrl *log) { m_mainLog = log; }

    // Closing during the transfer asks first; a refusal keeps the window open.
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refillPorts();
    void showBusy(bool busy);

    TFwUpgrade *m_upgrade;
    QLabel *m_portLabel;
    QComboBox *m_port;
    QLabel *m_fileLabel;
    QLineEdit *m_file;
    QToolButton *m_browse;
    QPushButton *m_start;
    TLogView *m_log;
    QLabel *m_status;
    QProgressBar *m_progress;
    TRichEditCtrl *m_mainLog = nullptr;
};
