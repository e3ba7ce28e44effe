#pragma once
#include <QObject>
#include <QString>

// What the main window shows beyond its pages: which action each switching
// button carries, which parts of the tool bar and the device strip are
// visible and enabled, the device count, the lookup boxes' texts, the window
// width and caption. The window binds to it; the controller changes it.
class TMainWindowState : public QObject {
    Q_OBJECT
public:
    // The action the serial port button carries.
    enum class TPortAction { UartOpen, UartClose };
    // The page shown; the page button carries the action to the other one.
    enum class TPage { IoControl = 0, Params = 1 };
    // The client area as designed.
    static constexpr int DesignedWidth = 1080;
    static constexpr int DesignedHeight = 679;
    static constexpr int DesignedLogWidth = 370;

    explicit TMainWindowState(QObject *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &v) { set(m_caption, v); }

    // "通过串口操作" is checked in serial mode, "通过网络操作" in network mode.
    bool serialChecked() const { return m_serialChecked; }
    void setSerialChecked(bool v) { set(m_serialChecked, v); }
    bool useUartEnabled() const { return m_useUartEnabled; }
    void setUseUartEnabled(bool v) { set(m_useUartEnabled, v); }

    TPortAction portAction() const { return m_portAction; }
    void setPortAction(TPortAction v) { set(m_portAction, v); }
    bool portButtonVisible() const { return m_portButtonVisible; }
    void setPortButtonVisible(bool v) { set(m_portButtonVisible, v); }
    bool fwButtonVisible() const { return m_fwButtonVisible; }
    void setFwButtonVisible(bool v) { set(m_fwButtonVisible, v); }

    // ActionUartSearch (serial address search) and ActionSearch (network search).
    bool uartSearchEnabled() const { return m_uartSearchEnabled; }
    void setUartSearchEnabled(bool v) { set(m_uartSearchEnabled, v); }
    bool udpSearchEnabled() const { return m_udpSearchEnabled; }
    void setUdpSearchEnabled(bool v) { set(m_udpSearchEnabled, v); }

    // The device strip. In serial mode the address edit or the address list
    // (cxTextEditUart / cxLookupUartSearch, as the address field decides) and
    // the serial search button; in network mode cxLookupUDPSearch and
    // cxButtonUDPSearch.
    bool serialStripVisible() const { return m_serialStrip; }
    void setSerialStripVisible(bool v) { set(m_serialStrip, v); }
    bool networkStripVisible() const { return m_networkStrip; }
    void setNetworkStripVisible(bool v) { set(m_networkStrip, v); }
    // The number beside "搜索到的设备数：".
    QString countText() const { return m_countText; }
    void setCountText(const QString &v) { set(m_countText, v); }
    QString uartLookupText() const { return m_uartLookupText; }
    void setUartLookupText(const QString &v) { set(m_uartLookupText, v); }
    QString udpLookupText() const { return m_udpLookupText; }
    void setUdpLookupText(const QString &v) { set(m_udpLookupText, v); }

    // Serial mode or network mode: which strip, which search and which
    // serial-only buttons are there. The network search stays disabled while
    // `networkSearchBusy`. Leaving serial mode leaves the port closed, so the
    // port button offers opening again.
    void showSerialMode(bool serial, bool networkSearchBusy = false);

    TPage page() const { return m_page; }
    void setPage(TPage v) { set(m_page, v); }

    // The "LOG" panel: shown or hidden, its width, and the client width.
    bool logShown() const { return m_logShown; }
    void setLogShown(bool v) { set(m_logShown, v); }
    int logPanelWidth() const { return m_logPanelWidth; }
    void setLogPanelWidth(int v) { set(m_logPanelWidth, v); }
    int clientWidth() const { return m_clientWidth; }
    void setClientWidth(int v) { set(m_clientWidth, v); }

    bool progressVisible() const { return m_progressVisible; }
    void setProgressVisible(bool v) { set(m_progressVisible, v); }
    int progress() const { return m_progress; }
    void setProgress(int v) { set(m_progress, v); }

Q_SIGNALS:
    // Any of the values changed; the window shows them all again.
    void changed();

private:
    template <typename T>
    void set(T &field, const T &value) {
        if (field == value) return;
        field = value;
        Q_EMIT changed();
    }

    QString m_caption;
    bool m_serialChecked = true;
    bool m_useUartEnabled = true;
    TPortAction m_portAction = TPortAction::UartOpen;
    bool m_portButtonVisible = true;
    bool m_fwButtonVisible = true;
    bool m_uartSearchEnabled = true;
    bool m_udpSearchEnabled = false;
    bool m_serialStrip = true;
    bool m_networkStrip = false;
    QString m_countText = QStringLiteral("0");
    QString m_uartLookupText;
    QString m_udpLookupText;
    TPage m_page = TPage::IoControl;
    bool m_logShown = true;
    int m_logPanelWidth = DesignedLogWidth;
    int m_clientWidth = DesignedWidth;
    bool m_progressVisible = false;
    int m_progress = 0;
};
