/*
 * Builds the main window and keeps it in step with a TMainController, which holds the state and
 * does the work. The constructor creates the tool bar, device strip, pages and log panel, connects
 * them to the controller and only then calls FormCreate. After that the operator's input goes out
 * to the controller's parts, and state changes come back through showState, which redraws the
 * window from the whole state. The first show queues FormShow, where the product kind is asked;
 * closing calls FormClose once, and the destructor calls FormDestroy before it deletes the
 * widgets.
 */
#include "ui/frm_main.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "app/found_devices_model.h"
#include "app/localizer.h"
#include "app/main_controller.h"
#include "app/main_window_state.h"
#include "app/network_mode.h"
#include "base/resource_strings.h"
#include "base/log_model.h"
#include "control/control_writer.h"
#include "control/device_address_field.h"
#include "control/logic_panel_model.h"
#include "registers/device_road.h"
#include "registers/search_results.h"
#include "ui/bar_button.h"
#include "ui/bar_field.h"
#include "ui/caption_target.h"
#include "ui/console_strip.h"
#include "ui/frm_fw_up.h"
#include "ui/frm_select.h"
#include "ui/io_page.h"
#include "ui/language_menu.h"
#include "ui/log_view.h"
#include "ui/lookup_box.h"
#include "ui/main_actions.h"
#include "ui/param_grid_item_model.h"
#include "ui/param_grid_view.h"
#include "ui/param_page.h"
#include "ui/tcp_port_key_filter.h"
#include "ui/tool_bar_row.h"
#include "ui/log_view_tools.h"
#include "ui/profile_tools.h"
#include "ui/bus_monitor_tools.h"
#include "ui/fleet_tools.h"
#include "ui/trend_tools.h"

namespace {
using TPortAction = TMainWindowState::TPortAction;
using TPage = TMainWindowState::TPage;

// The action takes ownership of the field and the menu owns the action, so a field made without a
// parent is deleted together with its menu.
QWidgetAction *fieldAction(QMenu *menu, TBarField *field) {
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(field);
    menu->addAction(action);
    return action;
}

// Makes the button show and trigger another action. showState calls this on every refresh, so an
// action that is already carried returns at once and leaves the button untouched.
void carry(QToolButton *button, QAction *action) {
    QAction *old = button->defaultAction();
    if (old == action) return;
    QMenu *menu = button->menu();
    // A button that has carried more than one action would offer the others
    // in a menu of its own.
    if (old) button->removeAction(old);
    // The button takes its text, icon, tool tip, checked and enabled state from its default
    // action, so showState can enable or disable the action instead of the button.
    button->setDefaultAction(action);
    // A button with a drop-down keeps it whatever action it carries.
    if (menu) button->setMenu(menu);
}
}  // namespace

// Without a controller the window makes and owns one; a controller passed in stays the caller's.
// m_ctl reads m_owned, so the class must declare m_owned first, since members are initialized in
// declaration order.
TFrmMain::TFrmMain(TMainController *controller, QWidget *parent)
    : QMainWindow(parent),
      m_owned(controller ? nullptr : std::make_unique<TMainController>()),
      m_ctl(controller ? controller : m_owned.get()) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/zeqio.svg")));
    // Made before the tool bar and the device strip, because both put icons on these actions and
    // hand them to their buttons.
    m_actions = new TMainActions(*m_ctl, this);

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(createToolBar());
    auto *body = new QHBoxLayout;
    body->setContentsMargins(kBodyMargin, 0, kBodyMargin, kBodyMargin);
    auto *left = new QVBoxLayout;
    left->addWidget(createDeviceStrip());
    left->addWidget(createPages(), 1);
    body->addLayout(left, 1);
    body->addWidget(createLogPanel());
    layout->addLayout(body, 1);
    setCentralWidget(client);

    // The connections come after the create calls because they need widgets made there, such as
    // m_portMenu.
    TMainController &c = *m_ctl;
    connect(&c.state(), &TMainWindowState::changed, this, &TFrmMain::showState);
    connect(&c, &TMainController::captionsChanged, this, &TFrmMain::TranslationChanged);
    connect(&c, &TMainController::closeRequested, this, &QWidget::close);
    connect(&c, &TMainController::portDropDownCloseRequested, m_portMenu, &QMenu::hide);
    // Override cursors form a stack, so each true has to be matched by one false; an unmatched
    // true would leave the wait cursor on for the whole application.
    connect(&c, &TMainController::waitCursor, this, [](bool on) {
        if (on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else QGuiApplication::restoreOverrideCursor();
    });
    // showState also depends on lookupShown(), which it reads from the address field and not from
    // the state, so this signal needs a connection of its own.
    connect(&c.devAddr(), &TDevAddrField::lookupShownChanged, this, &TFrmMain::showState);
    connect(&c.localizer(), &TLocalizer::selectionChanged, this,
            [this] { m_lang->setToolTip(m_ctl->localizer().hint()); });

    // Called once everything is connected, so signals sent during FormCreate reach the widgets.
    // The showState that follows draws the starting state even if no change was signalled.
    c.FormCreate();
    showState();
}

// FormDestroy runs while the widgets and actions still exist, so signals it sends find their
// receivers alive.
TFrmMain::~TFrmMain() {
    m_ctl->FormDestroy();
    // The widgets show objects of the controller: they go before an owned one.
    delete m_languageMenu;
    // Left to QWidget, the children would be deleted after the members, when m_owned had already
    // freed the models they show. Taking the central widget out hands it over, and deleting it
    // removes the whole widget tree before the actions and the controller.
    delete takeCentralWidget();
    delete m_actions;
    m_owned.reset();
}

TLogModel *TFrmMain::logModel() const { return &m_ctl->logModel(); }

TRichEditCtrl *TFrmMain::logCtrl() const { return m_ctl->logCtrl(); }

// The icon is a QStyle::StandardPixmap value passed as an int.
TBarButton *TFrmMain::largeButton(const QString &name, const QString &text, int icon) {
    auto *b = new TBarButton(name, style()->standardIcon(QStyle::StandardPixmap(icon)));
    b->setText(text);
    return b;
}

QWidget *TFrmMain::createToolBar() {
    auto *row = new TToolBarRow(QStringLiteral("dxBarManager1Bar1"));
    TMainController &c = *m_ctl;
    TMainActions &a = *m_actions;

    auto *select = largeButton(QStringLiteral("dxBarLargeButton3"), QStringLiteral("选择产品类型"),
                               QStyle::SP_FileDialogDetailedView);
    connect(select, &QToolButton::clicked, &c, [&c] { c.dxBarLargeButton3Click(); });
    row->addButton(select);

    m_useUdp = largeButton(QStringLiteral("dxBarLargeButtonUseUdp"), QString(), QStyle::SP_DriveNetIcon);
    // The action gets the icon before it becomes the default action, because the button then shows
    // the action's icon in place of its own.
    a.ActionUseTcp->setIcon(m_useUdp->icon());
    m_useUdp->setDefaultAction(a.ActionUseTcp);
    m_useUart = largeButton(QStringLiteral("dxBarLargeButtonUseUart"), QString(), QStyle::SP_ComputerIcon);
    a.ActionUseUart->setIcon(m_useUart->icon());
    m_useUart->setDefaultAction(a.ActionUseUart);
    row->addButton(m_useUdp);
    row->addButton(m_useUart);

    // The serial port button and its drop-down of serial settings.
    m_portButton = largeButton(QStringLiteral("dxBarLargeButtonUart"), QString(), QStyle::SP_MediaPlay);
    a.ActionUartOpen->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    a.ActionUartClose->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    m_portMenu = new QMenu(m_portButton);
    m_portMenu->setObjectName(QStringLiteral("dxBarPopupMenuUart"));
    m_portMenu->addSection(QStringLiteral("设置串口参数"))->setObjectName(QStringLiteral("dxBarSeparatorSetUartParam"));
    // Indexed by the TField value, so the captions must stay in the order of that enum and match
    // FieldCount.
    const QString captions[TSerialFields::FieldCount] = {QStringLiteral("串口号"), QStringLiteral("波特率"),
                                                         QStringLiteral("校验位"), QStringLiteral("数据位"),
                                                         QStringLiteral("停止位"), QStringLiteral("流控")};
    for (int f = 0; f < TSerialFields::FieldCount; ++f) {
        m_serialFields[f] = new TBarField(TSerialFields::controlName(TSerialFields::TField(f)), captions[f],
                                          TBarField::Combo);
        fieldAction(m_portMenu, m_serialFields[f]);
        bindSerialField(TSerialFields::TField(f));
    }
    m_portMenu->addAction((new TBusMonitorTools(c, this))->action());
    // Tells the controller just before the port list opens. If the items change in response,
    // itemsChanged brings them into the open field through bindSerialField.
    connect(m_serialFields[TSerialFields::CommName]->combo(), &TDropDownCombo::aboutToDropDown, &c,
            [&c] { c.dxBarComboCommNameDropDown(); });
    m_portButton->setMenu(m_portMenu);
    // With this mode a click on the button itself triggers the carried action, and only the arrow
    // opens the serial settings.
    m_portButton->setPopupMode(QToolButton::MenuButtonPopup);
    // Only the starting action: showState later swaps it with ActionUartClose according to
    // portAction().
    carry(m_portButton, a.ActionUartOpen);
    row->addButton(m_portButton);

    m_query = largeButton(QStringLiteral("dxBarLargeButtonQuery"), QStringLiteral("读取参数"), QStyle::SP_BrowserReload);
    connect(m_query, &QToolButton::clicked, &c, [&c] { c.road().dxBarLargeButtonQueryClick(); });
    row->addButton(m_query);
    m_profiles = new TProfileTools(c, this);
    row->addButton(m_profiles->button());

    m_fwUp = largeButton(QStringLiteral("dxBarLargeButtonFwUp"), QStringLiteral("固件升级"), QStyle::SP_ArrowUp);
    connect(m_fwUp, &QToolButton::clicked, &c, [this, &c] {
        // The controller receives the opening of the dialog as a callback, so it decides whether
        // and when the dialog runs. exec returns only when the dialog has closed, and the dialog's
        // destructor then stops the upgrade before the callback ends. The main log is set before
        // exec so that an abandoned transfer is recorded there too.
        c.dxBarLargeButtonFwUpClick([this, &c] {
            TFrmFwUp dialog(this);
            dialog.setMainLog(c.logCtrl());
            dialog.exec();
        });
    });
    row->addButton(m_fwUp);

    m_cloud = largeButton(QStringLiteral("dxBarLargeButtonCloud"), QStringLiteral("ZEQ云"), QStyle::SP_DirLinkIcon);
    // The button triggers the action without carrying it, so it keeps its own caption and icon.
    connect(m_cloud, &QToolButton::clicked, a.ActionUseCloud, &QAction::trigger);
    row->addButton(m_cloud);

    // A click on the language button itself opens its menu.
    m_lang = largeButton(QStringLiteral("dxBarLargeButtonLang"), QStringLiteral("语言"),
                         QStyle::SP_FileDialogInfoView);
    m_langMenu = new QMenu(m_lang);
    m_langMenu->setObjectName(QStringLiteral("dxBarPopupMenuLang"));
    m_lang->setMenu(m_langMenu);
    m_lang->setPopupMode(QToolButton::InstantPopup);
    m_languageMenu = new TLanguageMenu(&c.localizer(), m_langMenu, this);
    row->addButton(m_lang);
    m_toolBar = row;
    return row;
}

// Ties one field of the serial menu to its entry in TSerialFields in both directions: edits are
// stored with setText, and changes made elsewhere come back by signal. It must run after the field
// has been put into m_serialFields.
void TFrmMain::bindSerialField(TSerialFields::TField field) {
    TSerialFields &s = m_ctl->serialFields();
    TBarField *w = m_serialFields[field];
    // The list goes in before the text, so the stored text is what stands at the end.
    w->showItems(s.items(field));
    w->showText(s.text(field));
    connect(w, &TBarField::textEdited, &s, [&s, field](const QString &text) { s.setText(field, text); });
    // One signal serves all the fields, so each widget has to drop the changes that belong to
    // another; without the test a new baud rate would appear in every field.
    connect(&s, &TSerialFields::textChanged, w, [w, field](TSerialFields::TField f, const QString &text) {
        if (f == field) w->showText(text);
    });
    connect(&s, &TSerialFields::itemsChanged, w, [w, &s, field](TSerialFields::TField f) {
        if (f == field) w->showItems(s.items(field));
    });
}

// Holds the controls of both modes side by side in one row. Nothing is chosen here: showState
// hides the set that does not belong to the present mode, and narrowestWidth measures the strip
// through m_strip.
QWidget *TFrmMain::createDeviceStrip() {
    auto *strip = new QWidget;
    m_strip = strip;
    strip->setObjectName(QStringLiteral("cxDeviceStrip"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 2, 0, 2);
    TMainController &c = *m_ctl;
    TMainActions &a = *m_actions;

    auto *label = new QLabel(QStringLiteral("设备"), strip);
    label->setObjectName(QStringLiteral("cxLabel2"));
    row->addWidget(label);

    // Serial mode: the address edit, or the serial search's results in its place.
    m_addrEdit = new QLineEdit(strip);
    m_addrEdit->setObjectName(QStringLiteral("cxTextEditUart"));
    m_addrEdit->setFixedWidth(150);
    row->addWidget(m_addrEdit);
    TDevAddrField &addr = c.devAddr();
    // textEdited is sent for typing but not for setText, so a text coming back from the address
    // field is not reported to it again.
    connect(m_addrEdit, &QLineEdit::textEdited, &addr, &TDevAddrField::cxTextEditUartPropertiesChange);
    connect(&addr, &TDevAddrField::textChanged, m_addrEdit, [this](const QString &text) {
        // Setting the text moves the cursor to the end, so an equal text is skipped; otherwise
        // typing in the middle of an address would throw the cursor out of place.
        if (m_addrEdit->text() != text) m_addrEdit->setText(text);
    });
    connect(&addr, &TDevAddrField::focusEditRequested, m_addrEdit, [this] { m_addrEdit->setFocus(); });

    m_uartLookup = new TLookupBox(strip);
    m_uartLookup->setObjectName(QStringLiteral("cxLookupUartSearch"));
    m_uartLookup->setFixedWidth(150);
    m_uartLookup->setTable(&c.serialResults(), TSearchResultsModel::ColDevID);
    m_uartLookup->setRedirectKeys(true);
    row->addWidget(m_uartLookup);
    connect(m_uartLookup, &TLookupBox::keyTyped, &addr, &TDevAddrField::cxLookupUartSearchKeyPress);
    connect(m_uartLookup, &TLookupBox::picked, &c, [&c](const QString &text) {
        // The state gets the picked text first, so whatever the address field sets off already
        // reads the new one.
        c.state().setUartLookupText(text);
        c.devAddr().cxLookupUartSearchPropertiesChange(text);
    });

    // Network mode: the found controllers.
    m_udpLookup = new TLookupBox(strip);
    m_udpLookup->setObjectName(QStringLiteral("cxLookupUDPSearch"));
    m_udpLookup->setFixedWidth(150);
    m_udpLookup->setTable(&c.foundDevices(), TFoundDevicesModel::ColDevIP);
    row->addWidget(m_udpLookup);
    connect(m_udpLookup, &TLookupBox::picked, &c,
            [&c](const QString &text) { c.network().cxLookupUDPSearchPropertiesChange(text); });
    // What is typed is the box's text too (connect on demand reads it), though
    // only a pick or Enter connects.
    connect(m_udpLookup->lineEdit(), &QLineEdit::textEdited, &c, [this](const QString &text) {
        // Noted as shown before the state hears of it. Typing "19" makes m_shownUdpText "19" too,
        // so a showState set off by the next line finds both equal and does not write over the
        // box. In the other order it would set the text in the middle of typing.
        m_shownUdpText = text;
        m_ctl->state().setUdpLookupText(text);
    });

    m_uartSearch = new QToolButton(strip);
    m_uartSearch->setObjectName(QStringLiteral("dxBarButtonUartSearch"));
    m_uartSearch->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    a.ActionUartSearch->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    a.ActionUartStop->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    carry(m_uartSearch, a.ActionUartSearch);
    // The same button starts and stops the search: it carries ActionUartStop while one runs and
    // goes back to ActionUartSearch when it ends.
    connect(&c.road(), &TDeviceRoad::searchRunningChanged, m_uartSearch, [this](bool running) {
        carry(m_uartSearch, running ? m_actions->ActionUartStop : m_actions->ActionUartSearch);
    });
    row->addWidget(m_uartSearch);

    m_udpSearch = new QToolButton(strip);
    m_udpSearch->setObjectName(QStringLiteral("cxButtonUDPSearch"));
    m_udpSearch->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    a.ActionSearch->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_searchMenu = new QMenu(m_udpSearch);
    m_searchMenu->setObjectName(QStringLiteral("dxBarPopupMenuSearch"));
    m_searchMenu->addSection(QStringLiteral("设置搜索参数"))->setObjectName(QStringLiteral("dxBarSeparatorSetUdpParam"));
    TNetworkMode &net = c.network();
    m_searchWord = new TBarField(QStringLiteral("dxBarEditSearchWord"), QStringLiteral(" 搜 索 字 "), TBarField::Edit);
    m_searchPort = new TBarField(QStringLiteral("dxBarEditSearchPort"), QStringLiteral(" 端 口 号 "), TBarField::Edit);
    m_tcpPort = new TBarField(QStringLiteral("dxBarEditTcpSPort"), QStringLiteral("TCPS端口"), TBarField::Edit);
    // The filter is a child of the field, so it is deleted together with it.
    m_tcpPort->edit()->installEventFilter(new TTcpPortKeyFilter(m_tcpPort));
    // Beside the server port: how the requests travel to it.
    m_framing = new TBarField(QStringLiteral("TComboFraming"), resStr(QStringLiteral("resCptTcpFraming")), TBarField::Combo);
    m_framing->combo()->setEditable(false);
    for (TBarField *f : {m_searchWord, m_searchPort, m_tcpPort, m_framing}) fieldAction(m_searchMenu, f);
    showFramingItems();
    // activated is sent only when the operator chooses, not when showFramingItems sets the index,
    // so filling the list never writes the framing back. Index 1 means Mbap and anything else Rtu,
    // which must match the item order in showFramingItems.
    connect(m_framing->combo(), &QComboBox::activated, &net, [this](int index) {
        m_ctl->network().setFraming(index == 1 ? TTcpFraming::Mbap : TTcpFraming::Rtu);
    });
    connect(&net, &TNetworkMode::framingChanged, this, &TFrmMain::showFramingItems);
    m_searchMenu->addAction(a.dxBarButton1);
    m_searchWord->showText(net.searchWordText());
    m_searchPort->showText(net.searchPortText());
    m_tcpPort->showText(net.tcpPortText());
    connect(m_searchWord, &TBarField::textEdited, &net, &TNetworkMode::setSearchWordText);
    connect(m_searchPort, &TBarField::textEdited, &net, &TNetworkMode::setSearchPortText);
    connect(m_tcpPort, &TBarField::textEdited, &net, &TNetworkMode::dxBarEditTcpSPortPropertiesChange);
    connect(&net, &TNetworkMode::tcpPortTextChanged, m_tcpPort, &TBarField::showText);
    connect(&net, &TNetworkMode::searchTextsChanged, this, [this] {
        m_searchWord->showText(m_ctl->network().searchWordText());
        m_searchPort->showText(m_ctl->network().searchPortText());
    });
    m_udpSearch->setMenu(m_searchMenu);
    m_udpSearch->setPopupMode(QToolButton::MenuButtonPopup);
    carry(m_udpSearch, a.ActionSearch);
    row->addWidget(m_udpSearch);
    m_fleet = new TFleetTools(c, this);
    row->addWidget(m_fleet->button());

    auto *countLabel = new QLabel(QStringLiteral("搜索到的设备数："), strip);
    countLabel->setObjectName(QStringLiteral("cxLabelSearchCount"));
    m_count = new QLabel(QStringLiteral("0"), strip);
    m_count->setObjectName(QStringLiteral("cxLabel7"));
    m_count->setMinimumWidth(30);
    row->addWidget(countLabel);
    row->addWidget(m_count);
    row->addStretch(1);

    // This button and the log button get no action here; the first showState gives them one.
    m_pageButton = new QToolButton(strip);
    m_pageButton->setObjectName(QStringLiteral("cxButtonPage"));
    row->addWidget(m_pageButton);
    m_logButton = new QToolButton(strip);
    m_logButton->setObjectName(QStringLiteral("cxButtonLog"));
    row->addWidget(m_logButton);
    return strip;
}

QWidget *TFrmMain::createPages() {
    TMainController &c = *m_ctl;
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("cxPageControl1"));
    m_ioPage = new TIoPage(&c.ioPanel(), m_pages);
    m_paramPage = new TParamPage(&c.grid(), &c.writer().commandStrip(), &c.logic(), m_pages);
    m_paramPage->gridView()->itemModel()->setPointStates(&c.road().points());
    // The order of these two calls fixes the page numbers that showState uses: 0 for the I/O page,
    // 1 for the parameter page.
    m_pages->addWidget(m_ioPage);
    m_pages->addWidget(m_paramPage);
    m_trend = new TTrendTools(c, this);
    m_ioPage->addHeaderWidget(m_trend->button());
    connect(m_ioPage, &TIoPage::switchPressRequested, &c, [&c](int n) { c.writer().AbToggleSwitch1MouseDown(n); });
    return m_pages;
}

QGroupBox *TFrmMain::createLogPanel() {
    m_logGroup = new QGroupBox(QStringLiteral("LOG"));
    m_logGroup->setObjectName(QStringLiteral("cxGroupBoxLog"));
    auto *box = new QVBoxLayout(m_logGroup);
    box->setContentsMargins(2, 2, 2, 2);
    m_logView = new TLogView(m_logGroup);
    m_logView->setObjectName(QStringLiteral("cxRichEditLog"));
    m_logView->setLogModel(&m_ctl->logModel());
    box->addWidget(m_logView, 1);
    m_logTools = new TLogViewTools(m_logView, m_logGroup);
    box->addWidget(m_logTools);
    m_console = new TConsoleStrip(&m_ctl->console(), m_logGroup);
    box->addWidget(m_console);
    m_progress = new QProgressBar(m_logGroup);
    m_progress->setObjectName(QStringLiteral("cxProgressBarRead"));
    m_progress->setRange(0, 100);
    m_progress->setVisible(false);
    box->addWidget(m_progress);
    return m_logGroup;
}

// Finds the object whose caption is translated under a control name. Apart from the two special
// names the search goes by objectName through all descendants, so renaming an object in the create
// methods would cut it off from its translation. An unknown name gives null, which
// TranslationChanged skips.
QObject *TFrmMain::captionTarget(const QString &control) const {
    // The serial search button takes its caption from the action it carries.
    if (control == QLatin1String("dxBarButtonUartSearch")) return m_actions->ActionUartSearch;
    if (control == QLatin1String("cxGroupBox5")) return m_paramPage->gridGroup();
    return findChild<QObject *>(control);
}

void TFrmMain::TranslationChanged() {
    for (const QString &name : m_ctl->captionControls())
        if (QObject *target = captionTarget(name)) applyCaption(target, m_ctl->caption(name));
    // The framing choices are list items and not captions of a control, so the loop above does not
    // reach them. The width is fitted last, since new captions change the size the buttons need.
    showFramingItems();
    fitWidth();
}

void TFrmMain::showFramingItems() {
    if (!m_framing) return;
    QComboBox *combo = m_framing->combo();
    // Clearing and refilling moves the current index, and the blocker keeps those passing changes
    // from being signalled. The selection is then taken from the network mode, so a change of
    // language does not lose it.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems({resStr(QStringLiteral("resCptTcpFramingRtu")), resStr(QStringLiteral("resCptTcpFramingMbap"))});
    combo->setCurrentIndex(m_ctl->network().framing() == TTcpFraming::Mbap ? 1 : 0);
}

void TFrmMain::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // Showing the window again after it was hidden must neither move it nor start the product
    // choice a second time.
    if (!m_firstShow) return;
    m_firstShow = false;
    // The top left corner is the screen's centre less the window's own. On a free area of 1920 by
    // 1040 from the origin, a window of 1000 by 700 goes to (959 - 499, 519 - 349), which is (460,
    // 170).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The product dialog runs its own loop: not from inside the show event.
    QTimer::singleShot(0, this, &TFrmMain::FormShow);
}

void TFrmMain::FormShow() {
    // askProductKind, when set, answers in place of the dialog, so the start can run without
    // anyone at the screen.
    const std::function<int()> ask = askProductKind ? askProductKind : [] {
        TFrmSelect dialog;
        return dialog.exec();
    };
    // If the controller returns false, the start ends here: the grid is not reloaded and formShown
    // is not sent.
    if (!m_ctl->FormShow(ask)) return;
    m_paramPage->gridView()->itemModel()->reload();
    showState();
    Q_EMIT formShown();
}

void TFrmMain::closeEvent(QCloseEvent *event) {
    // Closing can be requested more than once, also by the controller through closeRequested. The
    // flag is set before the call, so a close set off from inside FormClose does not run it again.
    if (!m_closed) {
        m_closed = true;
        m_ctl->FormClose();
    }
    event->accept();
}

// Redraws everything from the present state and keeps no record of what changed, so it may be
// called at any time and repeatedly. Only the texts of the two lookup boxes are compared with what
// was last shown.
void TFrmMain::showState() {
    const TMainWindowState &st = m_ctl->state();
    const TMainActions &a = *m_actions;
    setWindowTitle(st.caption());

    // Both marks come from one value, so exactly one of the two modes is checked.
    a.ActionUseUart->setChecked(st.serialChecked());
    a.ActionUseTcp->setChecked(!st.serialChecked());
    a.ActionUseUart->setEnabled(st.useUartEnabled());
    carry(m_portButton, st.portAction() == TPortAction::UartOpen ? a.ActionUartOpen : a.ActionUartClose);
    m_portButton->setVisible(st.portButtonVisible());
    m_fwUp->setVisible(st.fwButtonVisible());
    a.ActionUartSearch->setEnabled(st.uartSearchEnabled());
    a.ActionSearch->setEnabled(st.udpSearchEnabled());

    // In serial mode exactly one of the address edit and the result box is visible; without the
    // serial strip both are hidden.
    const bool lookup = m_ctl->devAddr().lookupShown();
    m_addrEdit->setVisible(st.serialStripVisible() && !lookup);
    m_uartLookup->setVisible(st.serialStripVisible() && lookup);
    m_uartSearch->setVisible(st.serialStripVisible());
    m_udpLookup->setVisible(st.networkStripVisible());
    m_udpSearch->setVisible(st.networkStripVisible());
    m_fleet->button()->setVisible(st.networkStripVisible());
    m_count->setText(st.countText());
    // A box's text is set only when the program changed it, so a refresh of
    // anything else never undoes what the operator is typing there.
    if (m_shownUartText != st.uartLookupText()) {
        m_shownUartText = st.uartLookupText();
        m_uartLookup->showText(m_shownUartText);
    }
    if (m_shownUdpText != st.udpLookupText()) {
        // Noted before showText, so a showState called from within it would find the texts equal
        // and stop there.
        m_shownUdpText = st.udpLookupText();
        m_udpLookup->showText(m_shownUdpText);
    }

    const bool io = st.page() == TPage::IoControl;
    m_pages->setCurrentIndex(io ? 0 : 1);
    carry(m_pageButton, io ? a.actionTab2 : a.actionTab1);

    m_logGroup->setFixedWidth(st.logPanelWidth());
    m_logGroup->setVisible(st.logShown());
    // ActionShowLog is carried while the log is visible and ActionHideLog while it is hidden, so
    // the names go with the present state of the log.
    carry(m_logButton, st.logShown() ? a.ActionShowLog : a.ActionHideLog);

    m_progress->setVisible(st.progressVisible());
    m_progress->setValue(st.progress());
    // Comes last because a layout counts only visible widgets, and the visibility set above
    // decides how much room the strip needs.
    fitWidth();
}

// Sets the smallest and the largest size alike, so the operator cannot resize the window. The
// wider of the two demands wins: a state width of 700 with 780 needed gives 780, while 1000 with
// 780 needed stays 1000.
void TFrmMain::fitWidth() {
    // With the widest log hidden not even the tool bar's icons would fit.
    setFixedSize(std::max(m_ctl->state().clientWidth(), narrowestWidth()), TMainWindowState::DesignedHeight);
}

// The body layout has a margin on each side, hence twice kBodyMargin. With the log hidden, a strip
// needing 640 and a margin of 4 ask for 648, which wins over a tool bar of 600. With the log shown
// the strip counts as 0 and the tool bar alone decides.
int TFrmMain::narrowestWidth() const {
    // With the log hidden the window narrows by its width, and the device
    // strip's buttons (network mode has the longest row) would be squeezed,
    // their captions cut: the window keeps room for them and for the bar's
    // icons. With the log shown it keeps its designed width.
    const int strip = m_ctl->state().logShown() ? 0 : m_strip->minimumSizeHint().width() + 2 * kBodyMargin;
    return std::max(m_toolBar->narrowestWidth(), strip);
}
