/*
 * Builds the IO page and keeps its lamps, switches, meters, thermometers and header in step with a
 * TIoPanelState. The constructor creates the widgets, connects the state's change signals to the
 * show methods and then runs each of those once for the first picture. A show method copies the
 * current state into its widgets, so it can be repeated at any time. Operator input goes the other
 * way: auto refresh is set in the state, and output presses leave as switchPressRequested.
 * Tooltips depend on the current time, so an event filter renews them just before they appear.
 */
#include "ui/io_page.h"

#include <QDateTime>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "base/process_state.h"
#include "ui/dial_meter.h"
#include "ui/led_lamp.h"
#include "ui/thermometer_widget.h"
#include "ui/io_page_label.h"
#include "ui/toggle_switch.h"

// Appends to the right end of the header, after the auto refresh switch. The layout makes the
// widget a child of the device group, which then deletes it.
void TIoPage::addHeaderWidget(QWidget *widget) {
    // A fixed policy holds it at its size hint, whatever the labels hold.
    widget->setSizePolicy(QSizePolicy::Fixed, widget->sizePolicy().verticalPolicy());
    m_header->addWidget(widget);
}

// The state is used at once and again by every later refresh, so it must not be null and has to
// outlive the page's use of it. The page does not own it.
TIoPage::TIoPage(TIoPanelState *state, QWidget *parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("TIoPage"));
    setWindowTitle(pageCaption());

    auto *page = new QVBoxLayout(this);

    // Header, the group "设备": device name, versions, the device ID the page
    // shows, auto refresh with its label.
    auto *device = new QGroupBox(QStringLiteral("设备"), this);
    device->setObjectName(QStringLiteral("cxGroupBox3"));
    // Kept in m_header so that addHeaderWidget can append to the row later.
    auto *header = m_header = new QHBoxLayout(device);
    m_name = new TElidedLabel(device);
    m_name->setObjectName(QStringLiteral("cxLabel3"));
    m_softwareVersion = new TElidedLabel(device);
    m_softwareVersion->setObjectName(QStringLiteral("cxLabel4"));
    m_hardwareVersion = new TElidedLabel(device);
    m_hardwareVersion->setObjectName(QStringLiteral("cxLabel5"));
    auto *devIdCaption = new QLabel(QStringLiteral("设备ID"), device);
    devIdCaption->setObjectName(QStringLiteral("cxLabel1"));
    m_devId = new QLabel(device);
    m_devId->setObjectName(QStringLiteral("cxLabelDevIdValue"));
    auto *refreshCaption = new QLabel(QStringLiteral("自动刷新"), device);
    refreshCaption->setObjectName(QStringLiteral("cxLabel6"));
    m_autoRefresh = new TToggleSwitch(device);
    m_autoRefresh->setObjectName(QStringLiteral("dxToggleSwitch1"));
    m_autoRefresh->setCaption(QStringLiteral("自动刷新"));
    // "自动刷新" stands beside it as cxLabel6.
    m_autoRefresh->setCaptionShown(false);
    m_autoRefresh->setStateTexts(QStringLiteral("开"), QStringLiteral("关"));
    // Only this switch is told to toggle on a click; the output switches below get no such call
    // and hand their presses on.
    m_autoRefresh->setClickToggles(true);
    refreshCaption->setBuddy(m_autoRefresh);
    // The texts give way to the controls: those keep their size whatever the
    // read put into the labels.
    for (QWidget *w : std::initializer_list<QWidget *>{devIdCaption, m_devId, refreshCaption, m_autoRefresh})
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The versions are what an engineer checks before and after an upgrade:
    // they keep their whole width, and a long device name gives way first.
    for (QWidget *w : std::initializer_list<QWidget *>{m_softwareVersion, m_hardwareVersion})
        w->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // The name is the only header item with a stretch factor, so spare width goes to it.
    header->addWidget(m_name, 1);
    // One above the other: side by side they do not fit in English.
    auto *versions = new QVBoxLayout;
    versions->setSpacing(0);
    versions->addWidget(m_softwareVersion);
    versions->addWidget(m_hardwareVersion);
    header->addLayout(versions);
    header->addWidget(devIdCaption);
    header->addWidget(m_devId);
    header->addSpacing(12);
    header->addWidget(refreshCaption);
    header->addWidget(m_autoRefresh);
    page->addWidget(device);

    auto *inputs = new QGroupBox(QStringLiteral("DI"), this);
    auto *inputRow = new QHBoxLayout(inputs);
    auto *outputs = new QGroupBox(QStringLiteral("DO"), this);
    auto *outputRow = new QHBoxLayout(outputs);
    // Arrays count from 0, while object names, tags and the state's points count from 1: index 0
    // is AbLED1 and AbToggleSwitch1, with tag 1.
    for (int i = 0; i < TIoPanelState::PointCount; ++i) {
        const int n = i + 1;
        m_lamps[i] = new TLedLamp(inputs);
        m_lamps[i]->setObjectName(QStringLiteral("AbLED%1").arg(n));
        inputRow->addWidget(m_lamps[i]);
        m_switches[i] = new TToggleSwitch(outputs);
        m_switches[i]->setObjectName(QStringLiteral("AbToggleSwitch%1").arg(n));
        m_switches[i]->setTag(n);
        outputRow->addWidget(m_switches[i]);
        // The press is forwarded as a request and the page does not set the switch here. Its
        // position is set in showSwitch, from what the state holds.
        connect(m_switches[i], &TToggleSwitch::pressed, this, &TIoPage::switchPressRequested);
    }
    page->addWidget(inputs);
    page->addWidget(outputs);

    auto *analog = new QHBoxLayout;
    // showIndicator uses the indicator id itself as the index into m_meters, so this order has to
    // match the enum values 0 to 3. A different order would give a meter the name of one indicator
    // and the readings of another.
    const TIoPanelState::TIndicatorId meterIds[4] = {TIoPanelState::Ab120Meter1, TIoPanelState::Ab120Meter4,
                                                     TIoPanelState::Ab120Meter5, TIoPanelState::Ab120Meter8};
    for (int i = 0; i < 4; ++i) {
        m_meters[i] = new TDialMeter(this);
        m_meters[i]->setObjectName(state->indicator(meterIds[i]).name);
        // Stretch 2 against 1 for a thermometer: the factors add up to 4 x 2 + 2 x 1 = 10, so a
        // meter gets about a fifth of the width and a thermometer a tenth, as far as their size
        // limits allow.
        analog->addWidget(m_meters[i], 2);
    }
    // AbThermometer4 comes first and so takes slot 0; showIndicator relies on the same mapping.
    const TIoPanelState::TIndicatorId thermoIds[2] = {TIoPanelState::AbThermometer4, TIoPanelState::AbThermometer3};
    for (int i = 0; i < 2; ++i) {
        m_thermometers[i] = new TThermometer(this);
        m_thermometers[i]->setObjectName(state->indicator(thermoIds[i]).name);
        analog->addWidget(m_thermometers[i], 1);
    }
    // The analog row alone has a stretch factor, so extra page height goes to the dials and not to
    // the groups above.
    page->addLayout(analog, 1);

    connect(m_autoRefresh, &TToggleSwitch::toggled, state, &TIoPanelState::setAutoRefresh);
    connect(state, &TIoPanelState::lampChanged, this, &TIoPage::showLamp);
    connect(state, &TIoPanelState::switchChanged, this, &TIoPage::showSwitch);
    connect(state, &TIoPanelState::indicatorChanged, this, &TIoPage::showIndicator);
    connect(state, &TIoPanelState::headerChanged, this, &TIoPage::showHeader);
    connect(state, &TIoPanelState::autoRefreshChanged, this, &TIoPage::showAutoRefresh);
    // The device ID comes from the process state, not from the panel state, and therefore has its
    // own connection.
    connect(&processState(), &TProcessState::currentDevIdChanged, this, &TIoPage::showDevId);

    // The signals report later changes only, so everything is shown once here. The event filter
    // lets eventFilter renew a tooltip before the widget displays it.
    for (int n = 1; n <= TIoPanelState::PointCount; ++n) {
        showLamp(n);
        showSwitch(n);
        m_lamps[n - 1]->installEventFilter(this);
        m_switches[n - 1]->installEventFilter(this);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_meters[0], m_meters[1], m_meters[2], m_meters[3],
                                                       m_thermometers[0], m_thermometers[1], m_name,
                                                       m_softwareVersion, m_hardwareVersion})
        w->installEventFilter(this);
    for (int id = 0; id < TIoPanelState::IndicatorCount; ++id) showIndicator(id);
    showHeader();
    showAutoRefresh();
    showDevId();
}

bool TIoPage::eventFilter(QObject *watched, QEvent *event) {
    // The tooltip texts are computed against the current time and would age while no new read
    // arrives. Setting them here, before the event reaches the widget, makes the tooltip open with
    // a current text.
    if (event->type() == QEvent::ToolTip) {
        for (int n = 1; n <= TIoPanelState::PointCount; ++n) {
            if (watched == m_lamps[n - 1]) showLamp(n);
            if (watched == m_switches[n - 1]) showSwitch(n);
        }
        if (watched == m_name || watched == m_softwareVersion || watched == m_hardwareVersion) showHeader();
        // The indicators are all renewed whichever widget is watched, which saves mapping a meter
        // or thermometer back to its id.
        for (int id = 0; id < TIoPanelState::IndicatorCount; ++id) showIndicator(id);
    }
    // The event must travel on, since the watched widget itself opens the tooltip.
    return QWidget::eventFilter(watched, event);
}

void TIoPage::showDevId() { m_devId->setText(QString::number(processState().currentDevId())); }

void TIoPage::showLamp(int n) {
    // Points are numbered from 1, so 0 would read index -1 of the array; numbers out of range are
    // ignored.
    if (n < 1 || n > TIoPanelState::PointCount) return;
    const TIoPanelState::TLamp &l = m_state->lamp(n);
    TLedLamp *w = m_lamps[n - 1];
    w->setCaption(l.caption);
    w->setLit(l.lit);
    w->setGreyed(l.greyed);
    w->setReadState(l.read.state);
    // A greyed lamp gets an empty text, which removes any tooltip left from before.
    w->setToolTip(l.greyed ? QString() : TIoPanelState::readStateText(l.read, QDateTime::currentMSecsSinceEpoch()));
    w->setEnabled(l.enabled);
}

void TIoPage::showSwitch(int n) {
    if (n < 1 || n > TIoPanelState::PointCount) return;
    const TIoPanelState::TSwitch &s = m_state->outputSwitch(n);
    TToggleSwitch *w = m_switches[n - 1];
    w->setCaption(s.caption);
    // Also puts the switch back to the state's value if the two differ.
    w->setOn(s.on);
    w->setGreyed(s.greyed);
    w->setReadState(s.read.state);
    w->setToolTip(s.greyed ? QString() : TIoPanelState::readStateText(s.read, QDateTime::currentMSecsSinceEpoch()));
    w->setEnabled(s.enabled);
}

void TIoPage::showIndicator(int id) {
    if (id < 0 || id >= TIoPanelState::IndicatorCount) return;
    const auto &ind = m_state->indicator(TIoPanelState::TIndicatorId(id));
    // The two kinds of widget sit in separate arrays. A meter is found by its id, while a
    // thermometer is in slot 0 for AbThermometer4 and in slot 1 otherwise, as the constructor
    // placed them. The common QWidget pointer serves the tooltip below.
    QWidget *w = ind.thermometer ? static_cast<QWidget *>(m_thermometers[id == TIoPanelState::AbThermometer4 ? 0 : 1])
                                 : static_cast<QWidget *>(m_meters[id]);
    if (ind.thermometer) m_thermometers[id == TIoPanelState::AbThermometer4 ? 0 : 1]->setIndicator(ind);
    else m_meters[id]->setIndicator(ind);
    // An inactive indicator has no read to describe, so its tooltip is cleared.
    w->setToolTip(ind.active ? TIoPanelState::readStateText(ind.read, QDateTime::currentMSecsSinceEpoch()) : QString());
}

void TIoPage::showHeader() {
    // Taken once, so that the three labels describe their reads against the same moment.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto show = [&](TElidedLabel *label, const QString &text, TIoPanelState::THeaderField field) {
        const TIoPanelState::TShownRead &read = m_state->headerRead(field);
        label->setWholeText(text);
        // Before any read the caption alone says enough.
        const bool quiet = read.state == TReadState::Fresh || read.state == TReadState::NotRead;
        // Fresh and NotRead clear the note. Stale passes the note with true, and any other state
        // passes it with false, so the label can tell an old value from other conditions.
        label->setReadNote(quiet ? QString() : TIoPanelState::readStateText(read, now), read.state == TReadState::Stale);
    };
    show(m_name, m_state->deviceNameText(), TIoPanelState::HeaderDeviceName);
    show(m_softwareVersion, m_state->softwareVersionText(), TIoPanelState::HeaderSoftwareVersion);
    show(m_hardwareVersion, m_state->hardwareVersionText(), TIoPanelState::HeaderHardwareVersion);
}

// Brings the switch into line when auto refresh is changed in the state by something other than a
// click here.
void TIoPage::showAutoRefresh() { m_autoRefresh->setOn(m_state->autoRefresh()); }
