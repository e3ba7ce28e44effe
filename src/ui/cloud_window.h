#pragma once
#include <memory>

class TCloudSession;
class TFrmCloud;
class TZeqPushLibrary;
struct TCloudSettings;

// The one cloud window of the run with what it owns: the push library's
// binding and the session, pointed at the cloud the settings name.
class TCloudWindow {
public:
    explicit TCloudWindow(const TCloudSettings &settings);
    ~TCloudWindow();
    TFrmCloud &window() const { return *m_window; }
    TCloudSession &session() const { return *m_session; }

private:
    // Made in this order and destroyed in reverse: the window goes first.
    std::unique_ptr<TZeqPushLibrary> m_push;
    std::unique_ptr<TCloudSession> m_session;
    std::unique_ptr<TFrmCloud> m_window;
};
