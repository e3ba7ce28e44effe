#pragma once
#include <QString>
#include <optional>

#include "app/main_controller.h"
#include "app/network_mode.h"
#include "discovery/netns_lab.h"
#include "shell_fixture.h"

// The tool as an operator starts it on a LAN, inside one namespace of the
// lab: a fresh configuration with a TR4 picked, the main window shown, TCP
// chosen and a search sent. The tool is gone before the namespace is left.
struct NetworkToolFixture {
    ShellFixture shell;
    NetnsLab &lab;
    // Whether the tool runs inside the namespace; the lab says why not.
    const bool entered;
    std::optional<TMainController> main;
    bool shown = false;

    NetworkToolFixture(NetnsLab &lab, const QString &host) : lab(lab), entered(enter(host)) {
        if (!entered) return;
        main.emplace();
        main->FormCreate();
        shown = main->FormShow({});
        main->network().ActionUseTcpExecute();
        main->network().ActionSearchExecute();
    }
    ~NetworkToolFixture() {
        main.reset();
        lab.leave();
    }

private:
    bool enter(const QString &host) {
        if (!shell.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=13\r\n")) return false;
        loadStartupSettings();
        return lab.enter(host);
    }
};
