/*
 * Supplies the trend button, the model behind it and the window it opens. The constructor connects
 * the model to the controller's points at once, while the window is made on the first call of
 * trendWindow and reused after that. The model is configured for the product kind when the window
 * is asked for.
 */
#include "ui/trend_tools.h"

#include <QToolButton>

#include "app/main_controller.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/trend_model.h"
#include "registers/device_road.h"
#include "ui/trend_widget.h"

TTrendTools::TTrendTools(TMainController &controller, QWidget *window)
    : QObject(window), m_window(window), m_model(new TTrendModel(this)), m_button(new QToolButton) {
    m_model->attach(controller.road().points());
    m_model->followController(controller.road());
    m_button->setObjectName(QStringLiteral("cxButtonTrend"));
    const auto retranslate = [this] {
        m_button->setText(resStr(QStringLiteral("resCptTrend")));
        // Kinds without analog inputs have nothing to draw.
        const bool analog = processState().isAnalogKind();
        m_button->setEnabled(analog);
        m_button->setToolTip(analog ? QString() : resStr(QStringLiteral("resTrendNoAnalog")));
    };
    // With the button as context object these connections end when it is destroyed, so the lambda
    // cannot touch a deleted button.
    connect(&TResourceStrings::instance(), &TResourceStrings::changed, m_button, retranslate);
    connect(&processState(), &TProcessState::productKindChanged, m_button, retranslate);
    retranslate();
    connect(m_button, &QToolButton::clicked, this, &TTrendTools::showTrend);
}

TTrendWidget *TTrendTools::trendWindow() {
    // The product kind is known by the time the operator can open the trend.
    if (m_model->kind() != processState().productKind())
        m_model->configure(processState().productKind(), TAnalogOptions::fromProcessState());
    if (!m_widget) {
        m_widget = new TTrendWidget(m_model, m_window);
        // A widget with a parent would otherwise be embedded in it; the flag makes it a separate
        // window that the main window still owns.
        m_widget->setWindowFlag(Qt::Window);
        // Over the main window's centre, not in a corner of the screen.
        QRect r(QPoint(), m_widget->size());
        r.moveCenter(m_window->frameGeometry().center());
        m_widget->move(r.topLeft());
    }
    return m_widget;
}

void TTrendTools::showTrend() {
    TTrendWidget *w = trendWindow();
    w->show();
    w->raise();
    w->activateWindow();
}
