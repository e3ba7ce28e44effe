/*
 * Builds the push library, the session on it and the window on that, with the settings applied
 * before the window sees the session.
 */
#include "ui/cloud_window.h"

#include "app/cloud_settings.h"
#include "cloud/cloud_session.h"
#include "cloud/library/zeq_push_library.h"
#include "ui/frm_cloud.h"

TCloudWindow::TCloudWindow(const TCloudSettings &settings)
    : m_push(std::make_unique<TZeqPushLibrary>()), m_session(std::make_unique<TCloudSession>(m_push.get())) {
    settings.applyTo(*m_session);
    // Library lines (connection progress, refused certificates) go to the window's log.
    QObject::connect(m_push.get(), &TZeqPushLibrary::libraryLog, m_session.get(),
                     [s = m_session.get()](int, const QString &text) { s->AddLine(text); });
    m_window = std::make_unique<TFrmCloud>(m_session.get());
}

// Defaulted here because unique_ptr needs complete types to delete, and the header only declares
// them.
TCloudWindow::~TCloudWindow() = default;
