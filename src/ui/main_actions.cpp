/*
 * Creates the main window's actions and ties each one to a call on the controller or on its
 * network or road object. The actions hold no logic of their own; the only state kept here is
 * which of the two connection modes is checked.
 */
#include "ui/main_actions.h"

#include <QAction>
#include <QActionGroup>

#include "app/main_controller.h"
#include "app/network_mode.h"
#include "registers/device_road.h"

TMainActions::TMainActions(TMainController &c, QObject *parent) : QObject(parent) {
    ActionUseTcp = make("ActionUseTcp", QStringLiteral("通过网络操作"));
    ActionUseUart = make("ActionUseUart", QStringLiteral("通过串口操作"));
    ActionUartOpen = make("ActionUartOpen", QStringLiteral("打开串口"));
    ActionUartClose = make("ActionUartClose", QStringLiteral("关闭串口"));
    ActionUartSearch = make("ActionUartSearch", QStringLiteral("搜索"));
    ActionUartStop = make("ActionUartStop", QStringLiteral("停止"));
    ActionSearch = make("ActionSearch", QStringLiteral("搜索"));
    actionTab1 = make("actionTab1", QStringLiteral("切换到”IO控制“"));
    actionTab2 = make("actionTab2", QStringLiteral("切换到”参数配置“"));
    ActionShowLog = make("ActionShowLog", QStringLiteral("隐藏Log"));
    ActionHideLog = make("ActionHideLog", QStringLiteral("显示Log"));
    ActionUseCloud = make("ActionUseCloud", QStringLiteral("ZEQ云"));
    dxBarButton1 = make("dxBarButton1", QStringLiteral(" 清空搜索记录"));

    // Exactly one of the two modes is checked; choosing the checked one again
    // still runs its action.
    m_mode = new QActionGroup(this);
    m_mode->setExclusive(true);
    for (QAction *a : {ActionUseUart, ActionUseTcp}) {
        a->setCheckable(true);
        m_mode->addAction(a);
    }
    // setChecked does not emit triggered, so starting in serial mode runs no controller code.
    ActionUseUart->setChecked(true);

    // The controller is also the context object of the connections, so they end when it is
    // destroyed and the captured pointer is not used after that. network() and road() are called
    // when an action fires, not while the actions are being built.
    TMainController *ctl = &c;
    connect(ActionUseTcp, &QAction::triggered, ctl, [ctl] { ctl->network().ActionUseTcpExecute(); });
    connect(ActionUseUart, &QAction::triggered, ctl, [ctl] { ctl->ActionUseUart(); });
    connect(ActionUartOpen, &QAction::triggered, ctl, [ctl] { ctl->ActionUartOpen(); });
    connect(ActionUartClose, &QAction::triggered, ctl, [ctl] { ctl->ActionUartClose(); });
    connect(ActionUartSearch, &QAction::triggered, ctl, [ctl] { ctl->road().ActionUartSearch(); });
    connect(ActionUartStop, &QAction::triggered, ctl, [ctl] { ctl->road().ActionUartStop(); });
    connect(ActionSearch, &QAction::triggered, ctl, [ctl] { ctl->network().ActionSearchExecute(); });
    connect(actionTab1, &QAction::triggered, ctl, [ctl] { ctl->actionTab1(); });
    connect(actionTab2, &QAction::triggered, ctl, [ctl] { ctl->actionTab2(); });
    connect(ActionShowLog, &QAction::triggered, ctl, [ctl] { ctl->ActionShowLog(); });
    connect(ActionHideLog, &QAction::triggered, ctl, [ctl] { ctl->ActionHideLog(); });
    connect(ActionUseCloud, &QAction::triggered, ctl, [ctl] { ctl->ActionUseCloud(); });
    connect(dxBarButton1, &QAction::triggered, ctl, [ctl] { ctl->network().dxBarButton1Click(); });
}

// The action belongs to this object and is deleted with it. The object name is what lets other
// code find it by name, so it must stay equal to the name that code looks for.
QAction *TMainActions::make(const char *name, const QString &text) {
    auto *a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}
