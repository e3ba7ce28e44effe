/*
 * Draws a switch and turns clicks and Space into signals. Mouse and keyboard input meet in press,
 * which reports the press and flips the state only if the switch toggles itself; otherwise the
 * picture waits for setOn. switchArea divides the widget between track, state text and caption,
 * and both painting and hit testing rely on it. The setters repaint, and those that alter the room
 * needed also call updateGeometry.
 */
#include "ui/toggle_switch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/indicator_colors.h"

TToggleSwitch::TToggleSwitch(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Emits no signal, so a caller can show a state it was told of without this looking like a click.
void TToggleSwitch::setOn(bool on) {
    if (m_on == on) return;
    m_on = on;
    update();
}

void TToggleSwitch::setCaption(const QString &caption) {
    if (m_caption == caption) return;
    m_caption = caption;
    updateGeometry();
    update();
}

void TToggleSwitch::setCaptionShown(bool shown) {
    if (m_captionShown == shown) return;
    m_captionShown = shown;
    updateGeometry();
    update();
}

void TToggleSwitch::setGreyed(bool greyed) {
    if (m_greyed == greyed) return;
    m_greyed = greyed;
    update();
}

void TToggleSwitch::setReadState(TReadState state) {
    if (m_read == state) return;
    m_read = state;
    update();
}

void TToggleSwitch::setStateTexts(const QString &onText, const QString &offText) {
    m_onText = onText;
    m_offText = offText;
    updateGeometry();
    update();
}

QRectF TToggleSwitch::switchArea() const {
    const int captionHeight = drawnCaption().isEmpty() ? 0 : fontMetrics().height() + 4;
    // The wider of the two texts is reserved, so the track keeps its size when the switch flips.
    const int stateWidth = qMax(fontMetrics().horizontalAdvance(m_onText), fontMetrics().horizontalAdvance(m_offText));
    const int textWidth = stateWidth > 0 ? stateWidth + 6 : 0;
    return QRectF(2, 2, qMax(0, width() - 4 - textWidth), qMax(0, height() - captionHeight - 4));
}

QSize TToggleSwitch::sizeHint() const {
    const int stateWidth = qMax(fontMetrics().horizontalAdvance(m_onText), fontMetrics().horizontalAdvance(m_offText));
    const int captionWidth = fontMetrics().horizontalAdvance(drawnCaption()) + 8;
    const int captionHeight = drawnCaption().isEmpty() ? 0 : fontMetrics().height() + 4;
    // Mirrors switchArea. With a state text 14 wide the width is 60 + 20 = 80, and switchArea
    // takes off 4 and 20 again, leaving 56. The 32 in the height is what remains for the area
    // after the caption and the 4 of margins.
    return QSize(qMax(60 + (stateWidth ? stateWidth + 6 : 0), captionWidth), 32 + captionHeight + 4);
}

void TToggleSwitch::press() {
    // Goes out before any flip, so a directly connected slot still sees the old state in isOn.
    Q_EMIT pressed(m_tag);
    if (m_clickToggles) {
        setOn(!m_on);
        Q_EMIT toggled(m_on);
    }
}

void TToggleSwitch::mousePressEvent(QMouseEvent *event) {
    // A click outside the track, on the caption for example, goes to the base class and does not
    // count as a press.
    if (event->button() == Qt::LeftButton && m_geometry.hit(switchArea(), event->position())) {
        press();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TToggleSwitch::keyPressEvent(QKeyEvent *event) {
    // Holding Space down sends repeats; without this check the switch would keep flipping.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TToggleSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const double radius = track.height() / 2;
    QColor face = m_on ? IndicatorColors::switchOn() : IndicatorColors::switchOff();
    if (m_read == TReadState::Stale) face = IndicatorColors::stale(face);
    const bool unknown = !m_greyed && !showsValue();
    if (unknown) face = IndicatorColors::unknownFace();
    // The order of these choices sets their rank: stale tints the on or off colour, unknown
    // replaces it, and greyed overrides both.
    if (m_greyed) face = IndicatorColors::scrollBar();
    p.setPen(unknown ? QPen(IndicatorColors::unknownOutline(), 1, Qt::DashLine) : QPen(QColor(90, 90, 90), 1));
    p.setBrush(face);
    p.drawRoundedRect(track, radius, radius);
    p.setBrush(m_greyed ? IndicatorColors::scrollBar().lighter(115) : QColor(Qt::white));
    if (unknown) {
        // An output nobody has read stands at neither end: the knob in the
        // middle, a question mark on it.
        const QRectF knob = knobRect();
        // Only the horizontal position moves, so the knob keeps the size and height it has at
        // either end.
        const QRectF middle = knob.translated(track.center().x() - knob.center().x(), 0);
        p.drawEllipse(middle);
        p.setPen(IndicatorColors::unknownOutline());
        p.drawText(middle, Qt::AlignCenter, m_read == TReadState::Refused ? QStringLiteral("×") : QStringLiteral("?"));
    } else {
        p.drawEllipse(knobRect());
    }

    const QColor text = m_greyed ? IndicatorColors::greyedCaption() : palette().color(QPalette::WindowText);
    p.setPen(text);
    if (!stateText().isEmpty())
        p.drawText(QRectF(track.right() + 6, track.top(), width() - track.right() - 6, track.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, stateText());
    if (!drawnCaption().isEmpty())
        p.drawText(QRectF(0, switchArea().bottom() + 2, width(), height() - switchArea().bottom() - 2),
                   Qt::AlignHCenter | Qt::AlignTop, drawnCaption());
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
}
