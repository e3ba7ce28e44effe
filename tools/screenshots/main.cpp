// Renders every window of the tool, for each product kind and in both
// languages, to PNG files: zeqio-screenshots DIR
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include "app/ini_settings.h"
#include "app/main_controller.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "control/io_panel_state.h"
#include "control/logic_panel_model.h"
#include "app/network_mode.h"
#include "ui/frm_main.h"
#include "ui/frm_select.h"
#include "tool_windows.h"
#include "ui/frm_fw_up.h"
#include "firmware_screens.h"
// cloud window
#include "cloud_screens.h"
#include "fleet_screens.h"
#include "simulated_read.h"

#include <QComboBox>
#include <QMenu>

namespace {

struct Language {
    const char *tag;
    int locale;  // System/Locale: 2052 Chinese, 0 English
};

void freshStart(const QString &configDir, const QByteArray &cfg) {
    qputenv("ZEQIO_CONFIG_DIR", configDir.toUtf8());
    processState().reset();
    iniOpt() = TIniOpt();
    iniSys() = TIniSys();
    TResourceStrings::instance().resetAll();
    TResourceStrings::instance().setActiveLocale(0);
    setStreamSwitch(true);
    QFile f(QDir(configDir).filePath(QStringLiteral("Cfg.ini")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(cfg);
    f.close();
    loadStartupSettings();
}

// Lets queued work (the window's first showing, layouts) run.
void settle(int ms = 150) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool save(QWidget *w, const QString &dir, const QString &name, QTextStream &out) {
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    const bool ok = w->grab().save(path);
    out << (ok ? "wrote " : "FAILED ") << path << Qt::endl;
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // The simulator built beside this program, unless another is named.
    if (qEnvironmentVariableIsEmpty("ZEQIO_SIM")) qputenv("ZEQIO_SIM", ZEQIO_SIM_BUILT);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        out << "usage: zeqio-screenshots DIR" << Qt::endl;
        return 2;
    }
    const QString dir = args.at(1);
    QDir().mkpath(dir);
    bool ok = true;

    const Language languages[] = {{"zh", 2052}, {"en", 0}};
    for (const Language &lang : languages) {
        const QString tag = QString::fromLatin1(lang.tag);
        for (int kind = 11; kind <= 14; ++kind) {
            QTemporaryDir config;
            // The four-channel models show one with voltage and one with current inputs.
            const QByteArray analog = kind == 14 ? "IsEletric1=1\r\nIsEletric2=1\r\nIsVoltage1=0\r\nIsVoltage2=0\r\n"
                                                 : "IsVoltage1=1\r\nIsVoltage2=1\r\n";
            freshStart(config.path(), QStringLiteral("[Select]\r\nSelectType=%1\r\n[System]\r\nLocale=%2\r\n[Device]\r\nDevId=1\r\n")
                                              .arg(kind)
                                              .arg(lang.locale)
                                              .toUtf8() +
                                          analog);
            // Outlives the window, whose port it serves.
            TSimulatedRead read;
            TMainController controller;
            controller.setInstanceCounter([] { return 2; });  // writes no shared files
            TFrmMain window(&controller);
            window.askProductKind = [] { return 0; };
            window.show();
            settle();
            // The pages as the guide describes them: after a read, with the controller's values.
            ok &= read.run(controller, kind, out);
            settle();
            const QString base = QStringLiteral("main-%1-%2").arg(kind).arg(tag);
            ok &= save(&window, dir, base + QStringLiteral("-io"), out);
            controller.actionTab2();
            controller.logic().cxCheckBoxConditionClick(true);
            settle();
            ok &= save(&window, dir, base + QStringLiteral("-params"), out);
            // parameter profiles and the live trend
            if (kind == 13 || kind == 14) ok &= shootToolWindows(window, dir, base, out);
            if (kind == 11) {
                controller.actionTab1();
                controller.network().ActionUseTcpExecute();
                controller.ActionShowLog();
                settle();
                ok &= save(&window, dir, base + QStringLiteral("-network-nolog"), out);
                ok &= shootFleetWindow(window, dir, tag, out);
                // The drop-downs of the port button and of the network search button.
                for (QMenu *menu : {window.portMenu(), window.searchMenu(), window.languageMenu()}) {
                    menu->popup(window.mapToGlobal(QPoint(40, 60)));
                    settle();
                    ok &= save(menu, dir, QStringLiteral("menu-%1-%2").arg(menu->objectName(), tag), out);
                    menu->hide();
                }
            }
            window.close();
        }

        // The selection dialog, as first shown and with a four-channel model chosen.
        QTemporaryDir config;
        freshStart(config.path(), QStringLiteral("[System]\r\nLocale=%1\r\n").arg(lang.locale).toUtf8());
        {
            TMainController controller;
            controller.setInstanceCounter([] { return 2; });
            controller.FormCreate();
            TFrmSelect dialog;
            dialog.show();
            settle();
            ok &= save(&dialog, dir, QStringLiteral("select-%1").arg(tag), out);
            if (auto *models = dialog.findChild<QComboBox *>(QStringLiteral("cbbProductType"))) models->setCurrentIndex(2);
            settle();
            ok &= save(&dialog, dir, QStringLiteral("select-%1-tr4").arg(tag), out);
            dialog.done(0);
        }
        // firmware upgrade: the window as it opens
        {
            TMainController controller;
            controller.setInstanceCounter([] { return 2; });
            controller.FormCreate();
            TFrmFwUp dialog;
            dialog.show();
            settle();
            ok &= save(&dialog, dir, QStringLiteral("fwup-%1").arg(tag), out);
            dialog.done(0);
            ok &= saveFirmwarePrompting(dir, tag, out);
        }

        // cloud window
        ok &= saveCloudWindow(dir, tag, out);
    }
    return ok ? 0 : 1;
}
