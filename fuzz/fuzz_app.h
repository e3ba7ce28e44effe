#pragma once
#include <QCoreApplication>
#include <memory>
#include <type_traits>

// The Qt application a fuzz target's code runs in. libFuzzer has no main of
// ours, so a target's harness makes it with its first input, unless the
// process has one already. Made first and gone last among the harness's
// members: declare it before them.
//
// A widget application runs offscreen unless told otherwise, and is kept to
// the end of the process: torn down among the other statics, the toolkit's
// font caches would be left behind unreachable.
template <typename TApp = QCoreApplication>
class TFuzzApp {
public:
    TFuzzApp() {
        if (QCoreApplication::instance()) return;
        if constexpr (kWidgets)
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        m_app = std::make_unique<TApp>(m_argc, m_argv);
    }
    ~TFuzzApp() {
        if constexpr (kWidgets) static_cast<void>(m_app.release());
    }
    TFuzzApp(const TFuzzApp &) = delete;
    TFuzzApp &operator=(const TFuzzApp &) = delete;

private:
    static constexpr bool kWidgets = !std::is_same_v<TApp, QCoreApplication>;
    // The application keeps referring to them: they live as long as it does.
    int m_argc = 1;
    char m_name[16] = "fuzz";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<TApp> m_app;
};
