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

    // The browse button and "Start Update".
    void browseClick();
    void cxButtonFwUpClick();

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
};
