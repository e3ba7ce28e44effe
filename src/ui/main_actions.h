#pragma once
#include <QObject>

class QAction;
class QActionGroup;
class TMainController;

// The actions of the main window, named as the buttons that carry them
// expect, each forwarding to the window's logic.
class TMainActions : public QObject {
    Q_OBJECT
public:
    TMainActions(TMainController &controller, QObject *parent);

    QAction *ActionUseTcp;
    QAction *ActionUseUart;
    QAction *ActionUartOpen;
    QAction *ActionUartClose;
    QAction *ActionUartSearch;
    QAction *ActionUartStop;
    QAction *ActionSearch;
    QAction *actionTab1;
    QAction *actionTab2;
    QAction *ActionShowLog;
    QAction *ActionHideLog;
    QAction *ActionUseCloud;
    // " 清空搜索记录" of the search menu.
    QAction *dxBarButton1;

private:
    QAction *make(const char *name, const QString &text);
    QActionGroup *m_mode;
};
