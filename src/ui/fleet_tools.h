#pragma once
#include <QObject>

class QToolButton;
class QWidget;
class TFleetSession;
class TFleetWindow;
class TMainController;

// The "Fleet" button beside the network search and the fleet window it opens.
class TFleetTools : public QObject {
    Q_OBJECT
public:
    TFleetTools(TMainController &controller, QWidget *window);
    ~TFleetTools() override;

    QToolButton *button() const { return m_button; }
    // Made on first use.
    TFleetWindow *fleetWindow();
    // The fleet behind the window; none before the window is made.
    TFleetSession *session() const { return m_session; }
    void showFleet();

private:
    TMainController &m_controller;
    QWidget *m_window;
    QToolButton *m_button;
    TFleetSession *m_session = nullptr;
    TFleetWindow *m_widget = nullptr;
};
