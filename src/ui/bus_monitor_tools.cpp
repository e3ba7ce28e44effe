/*
 * Offers a menu action that opens the monitor window, and owns that window together with the
 * session it shows. Both are created by the first monitorWindow() call and reused afterwards, so
 * closing and reopening the window keeps the same session. The session is also given a lookup that
 * checks a port against the controller's own link.
 */
#include "ui/bus_monitor_tools.h"

#include <QSerialPortInfo>
#include <QStyle>

#include "app/main_controller.h"
#include "base/resource_strings.h"
#include "link/comm_ctrl.h"
#include "monitor/monitor_session.h"
#include "ui/bus_monitor_window.h"

namespace {

// "ttyUSB0" and "/dev/ttyUSB0" name the same port.
QString portLocation(const QString &name) {
    return name.contains(QLatin1Char('/')) ? name : QSerialPortInfo(name).systemLocation();
}

}  // namespace

TBusMonitorTools::TBusMonitorTools(TMainController &controller, QWidget *window)
    : QObject(window), m_controller(controller), m_window(window), m_action(new QAction(this)) {
    m_action->setObjectName(QStringLiteral("TBusMonitorAction"));
    m_action->setIcon(window->style()->standardIcon(QStyle::SP_MediaVolume));
    const auto retranslate = [this] { m_action->setText(resStr(QStringLiteral("resMonTitle"))); };
    connect(&TResourceStrings::instance(), &TResourceStrings::changed, this, retranslate);
    // Sets the first text; the connection above only covers later language changes.
    retranslate();
    connect(m_action, &QAction::triggered, this, &TBusMonitorTools::showMonitor);
}

TBusMonitorTools::~TBusMonitorTools() {
    // The widget holds a reference to the session, so it has to go first. Both pointers are null
    // if the monitor was never opened, which delete accepts.
    delete m_widget;
    delete m_session;
}

TBusMonitorWindow *TBusMonitorTools::monitorWindow() {
    if (!m_widget) {
        m_session = new TMonitorSession;
        // The window's own link holding the port is said as such.
        m_session->port().setHolderLookup([this](const QString &port) {
            const TCommCtrl &comm = m_controller.comm();
            // Both names are turned into locations first, so a short and a full name compare
            // equal. The empty result stands for a port this link does not hold.
            if (!comm.OpenStatus() || portLocation(comm.CommName()) != portLocation(port)) return QString();
            return resStr(QStringLiteral("resMonPortHeldHere")).arg(port);
        });
        m_widget = new TBusMonitorWindow(*m_session, m_window);
    }
    return m_widget;
}

void TBusMonitorTools::showMonitor() {
    TBusMonitorWindow *w = monitorWindow();
    w->show();
    w->raise();
    w->activateWindow();
}
