#pragma once
#include <QObject>
#include <QAction>
#include <QPointer>

class QWidget;
class TBusMonitorWindow;
class TMainController;
class TMonitorSession;

// The "Bus Monitor" action of the main window's serial menu and the monitor window it
// opens, with a listening of its own beside the window's link.
class TBusMonitorTools : public QObject {
    Q_OBJECT
public:
    TBusMonitorTools(TMainController &controller, QWidget *window);
    ~TBusMonitorTools() override;

    QAction *action() const { return m_action; }
    // Made on first use.
    TBusMonitorWindow *monitorWindow();
    void showMonitor();

private:
    TMainController &m_controller;
    QWidget *m_window;
    QAction *m_action;
    TMonitorSession *m_session = nullptr;
    TBusMonitorWindow *m_widget = nullptr;
};
