#include <QApplication>
#include <QImageWriter>
#include <QTimer>

#include "app/app_paths.h"
#include "app/cloud_settings.h"
#include "app/ini_settings.h"
#include "app/main_controller.h"
#include "app/quit_signals.h"
#include "app/restart.h"
#include "app/settings_save_report.h"
#include "app/stale_save_files.h"
#include "base/resource_strings.h"
#include "ui/cloud_window.h"
#include "ui/frm_cloud.h"
#include "ui/frm_main.h"
#include "ui/plain_text.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    // Answered before anything else, so it works without a display and beside a running tool.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zeqio %s\n", ZEQIO_VERSION);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: zeqio [--help] [--version] [--grab FILE]\n"
                    "Configures and controls TR8-LW, TR8-LC, TR4-LW and TR4-LC I/O controllers over a\n"
                    "serial port, the LAN or the cloud; opens its window.\n"
                    "  --grab FILE  once the window has opened, save a PNG picture of it to FILE\n"
                    "               (nowhere else) and end, as if the window were closed\n"
                    "Settings: ~/.config/ZeqIO (or ZEQIO_CONFIG_DIR). See zeqio(1) and zeqio-cli(1).\n");
        return 0;
    }

    // For a look at the window without a screen (the package test grabs it offscreen).
    const char *grabPath = argc == 3 && std::strcmp(argv[1], "--grab") == 0 ? argv[2] : nullptr;

    // Started by a new product selection: the previous run must be gone first.
    waitForPreviousInstance();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZeqIO"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEQIO_VERSION));

    // The settings come before any window, then the resource strings.
    removeStaleSaveFiles(TAppPaths::configDir());
    loadStartupSettings();
    TResourceStrings::instance();

    int rc = 0;
    bool restart = false;
    {
        TQuitSignals quitSignals;
        TMainController controller;
        TFrmMain frmMain(&controller);
        // The cloud window comes next; it is a window of its own, not the main window's.
        TCloudWindow cloud(TCloudSettings::load());
        controller.setCloudWindowShower([&cloud] { cloud.window().showCloud(); });
        // Ends every running loop, a modal dialog's too; the window is closed below.
        QObject::connect(&quitSignals, &TQuitSignals::quitRequested, &app, [] { QCoreApplication::exit(0); });
        bool grabbed = false;
        if (grabPath) {
            QObject::connect(&frmMain, &TFrmMain::formShown, &app, [&frmMain, &grabbed, grabPath] {
                // Once the layouts the first showing asked for are done.
                QTimer::singleShot(0, &frmMain, [&frmMain, &grabbed, grabPath] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    const QString path = QString::fromLocal8Bit(grabPath);
                    QImageWriter writer(path, "png");
                    grabbed = writer.write(frmMain.grab().toImage());
                    if (!grabbed)
                        std::fprintf(stderr, "%s\n",
                                     qPrintable(resStr(QStringLiteral("resGrabNotSaved")).arg(path, writer.errorString())));
                    QCoreApplication::exit(grabbed ? 0 : 1);
                });
            });
        }
        frmMain.show();
        rc = app.exec();
        if (grabPath && !grabbed && rc == 0) {
            std::fprintf(stderr, "%s\n", qPrintable(resStr(QStringLiteral("resGrabNotShown"))));
            rc = 1;
        }
        // The loop may also end without the window being closed (the product
        // dialog's "关闭"): the only instance still writes its files.
        frmMain.close();
        cloud.window().close();
        restart = controller.restartRequested();
    }
    QString error;
    if (!saveExitSettings(&error)) {
        const QString line = TSettingsSaveReport::instance().add(TAppPaths::cfgIniPath(), error);
        qWarning("ZeqIO: %s", qPrintable(line));
    }
    // The window and its log are gone: what was not saved is said once more here.
    if (!TSettingsSaveReport::instance().isEmpty())
        showPlainMessage(nullptr, QMessageBox::Warning, TSettingsSaveReport::title(),
                         TSettingsSaveReport::instance().exitMessage());

    // A new selection of the product type starts the tool again, only now that
    // the settings with kind 0 are on disk.
    if (restart && !launchRestart()) qWarning("ZeqIO: could not start again");
    return rc;
}
