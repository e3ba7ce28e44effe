#pragma once
#include <QMainWindow>
#include <functional>
#include <memory>

#include "app/serial_fields.h"

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class TBarButton;
class TBarField;
class TConsoleStrip;
class TFleetTools;
class TIoPage;
class TLanguageMenu;
class TLogModel;
class TLogView;
class TLogViewTools;
class TLookupBox;
class TMainActions;
class TMainController;
class TParamPage;
class TProfileTools;
class TToolBarRow;
class TTrendTools;
class TRichEditCtrl;

// The main window: tool bar, device strip, the two pages and the "LOG" panel.
// It shows the state of its TMainController and forwards the operator's
// actions to it; it decides nothing itself.
class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Without a controller the window makes and owns one.
    explicit TFrmMain(TMainController *controller = nullptr, QWidget *parent = nullptr);
    ~TFrmMain() override;

    TMainController &controller() const { return *m_ctl; }
    TLogModel *logModel() const;
    TRichEditCtrl *logCtrl() const;
    TLogView *logView() const { return m_logView; }
    QGroupBox *logGroup() const { return m_logGroup; }
    TMainActions *actions() const { return m_actions; }
    TIoPage *ioPage() const { return m_ioPage; }
    TParamPage *paramPage() const { return m_paramPage; }
    QStackedWidget *pages() const { return m_pages; }
    QMenu *portMenu() const { return m_portMenu; }
    QMenu *searchMenu() const { return m_searchMenu; }
    QMenu *languageMenu() const { return m_langMenu; }
    TProfileTools *profiles() const { return m_profiles; }
    TLogViewTools *logTools() const { return m_logTools; }
    TTrendTools *trend() const { return m_trend; }
    TFleetTools *fleet() const { return m_fleet; }
    TToolBarRow *toolBar() const { return m_toolBar; }
    // The least width that shows every caption of the bar and the device strip whole.
    int narrowestWidth() const;

    // The object whose caption the language switch sets for a control name.
    QObject *captionTarget(const QString &control) const;

    // Asks for the product kind at the first showing; the selection dialog,
    // shown modally, by default.
    std::function<int()> askProductKind;

Q_SIGNALS:
    // The first showing is done: product kind known, window laid out for it.
    void formShown();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *createToolBar();
    QWidget *createDeviceStrip();
    QWidget *createPages();
    QGroupBox *createLogPanel();
    void fitWidth();
    TBarButton *largeButton(const QString &name, const QString &text, int icon);
    void bindSerialField(TSerialFields::TField field);
    void FormShow();
    // The framing list in the active language, at the link's framing.
    void showFramingItems();
    void TranslationChanged();
    void showState();

    std::unique_ptr<TMainController> m_owned;
    TMainController *m_ctl;
    TMainActions *m_actions = nullptr;
    TLanguageMenu *m_languageMenu = nullptr;

    TToolBarRow *m_toolBar = nullptr;
    QWidget *m_strip = nullptr;
    static constexpr int kBodyMargin = 4;
    TBarButton *m_useUdp = nullptr;
    TBarButton *m_useUart = nullptr;
    TBarButton *m_portButton = nullptr;
    QMenu *m_portMenu = nullptr;
    TBarField *m_serialFields[TSerialFields::FieldCount] = {};
    TBarButton *m_query = nullptr;
    TBarButton *m_fwUp = nullptr;
    TBarButton *m_cloud = nullptr;
    TBarButton *m_lang = nullptr;
    QMenu *m_langMenu = nullptr;

    QLineEdit *m_addrEdit = nullptr;
    TLookupBox *m_uartLookup = nullptr;
    TLookupBox *m_udpLookup = nullptr;
    QToolButton *m_uartSearch = nullptr;
    QToolButton *m_udpSearch = nullptr;
    QMenu *m_searchMenu = nullptr;
    TBarField *m_searchWord = nullptr;
    TBarField *m_searchPort = nullptr;
    TBarField *m_tcpPort = nullptr;
    TBarField *m_framing = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_pageButton = nullptr;
    QToolButton *m_logButton = nullptr;

    QStackedWidget *m_pages = nullptr;
    TIoPage *m_ioPage = nullptr;
    TParamPage *m_paramPage = nullptr;
    QGroupBox *m_logGroup = nullptr;
    TLogView *m_logView = nullptr;
    TConsoleStrip *m_console = nullptr;
    QProgressBar *m_progress = nullptr;
    TProfileTools *m_profiles = nullptr;
    TLogViewTools *m_logTools = nullptr;
    TTrendTools *m_trend = nullptr;
    TFleetTools *m_fleet = nullptr;

    QString m_shownUartText;
    QString m_shownUdpText;
    bool m_firstShow = true;
    bool m_closed = false;
};
