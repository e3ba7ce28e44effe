/*
 * Supplies a button that opens the fleet window. The session and the window are made together on
 * the first request and reused afterwards, so a run that does not ask for them does not create
 * them.
 */
#include "ui/fleet_tools.h"

#include <QStyle>
#include <QToolButton>

#include "app/fleet_session.h"
#include "base/resource_strings.h"
#include "ui/fleet_window.h"

TFleetTools::TFleetTools(TMainController &controller, QWidget *window)
    : QObject(window), m_controller(controller), m_window(window), m_button(new QToolButton) {
    m_button->setObjectName(QStringLiteral("cxButtonFleet"));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setIcon(window->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    const auto retranslate = [this] { m_button->setText(resStr(QStringLiteral("resCptFleet"))); };
    connect(&TResourceStrings::instance(), &TResourceStrings::changed, m_button, retranslate);
    // Sets the first caption, since the signal only reports later changes.
    retranslate();
    connect(m_button, &QToolButton::clicked, this, &TFleetTools::showFleet);
}

// The window goes first because it was built on the session. Both pointers are null if it was
// never opened, and deleting null does nothing.
TFleetTools::~TFleetTools() {
    delete m_widget;
    delete m_session;
}

TFleetWindow *TFleetTools::fleetWindow() {
    if (!m_widget) {
        m_session = new TFleetSession(&m_controller);
        m_widget = new TFleetWindow(*m_session, m_window);
    }
    return m_widget;
}

void TFleetTools::showFleet() {
    TFleetWindow *w = fleetWindow();
    w->show();
    // show alone would not bring an already open window to the front.
    w->raise();
    w->activateWindow();
}
