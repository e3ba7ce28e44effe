#pragma once
#include <QObject>

class QToolButton;
class QWidget;
class TMainController;
class TTrendModel;
class TTrendWidget;

// The IO page's trend button and the trend window it opens. The trend model
// collects from the start, whether the window is open or not.
class TTrendTools : public QObject {
    Q_OBJECT
public:
    TTrendTools(TMainController &controller, QWidget *window);

    QToolButton *button() const { return m_button; }
    TTrendModel *model() const { return m_model; }
    // Made on first use; a window of its own beside the main window.
    TTrendWidget *trendWindow();
    void showTrend();

private:
    QWidget *m_window;
    TTrendModel *m_model;
    QToolButton *m_button;
    TTrendWidget *m_widget = nullptr;
};
