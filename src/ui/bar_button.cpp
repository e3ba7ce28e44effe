/*
 * A tool button whose caption can be drawn on one line, on two lines or not at all. shownText() is
 * the common source: painting takes it through initStyleOption(), sizeHint() measures it and the
 * tool tip compares it with the full caption. text() itself is never altered, so switching the
 * style back loses nothing.
 */
#include "ui/bar_button.h"

#include <QHelpEvent>
#include <QStyleOptionToolButton>
#include <QToolTip>

namespace {
// As designed, buttons stand at least this wide, so a short caption does not
// make a narrow button.
constexpr int kCaptionedWidth = 76;
}  // namespace

TBarButton::TBarButton(const QString &name, const QIcon &icon, QWidget *parent) : QToolButton(parent) {
    setObjectName(name);
    setIcon(icon);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
}

void TBarButton::setCaptionStyle(TCaptionStyle style) {
    if (m_style == style) return;
    m_style = style;
    // The style changes the size as well as the picture, so the layout must ask for the hint again
    // before the repaint is enough.
    updateGeometry();
    update();
}

QString TBarButton::shownText(TCaptionStyle style) const {
    switch (style) {
    case TCaptionStyle::OneLine: return text();
    case TCaptionStyle::Narrow: {
        const QFontMetrics fm = fontMetrics();
        return captionOnTwoLines(text(), [&fm](const QString &line) { return fm.horizontalAdvance(line); });
    }
    case TCaptionStyle::IconOnly: return QString();
    }
    return text();
}

QString TBarButton::shownToolTip() const {
    // The button's own tip wins. Otherwise the full caption serves as the tip, but only when the
    // drawn text differs from it.
    if (!toolTip().isEmpty() || shownText() == text()) return toolTip();
    return text();
}

void TBarButton::initStyleOption(QStyleOptionToolButton *option) const {
    QToolButton::initStyleOption(option);
    option->text = shownText();
    if (m_style == TCaptionStyle::IconOnly) option->toolButtonStyle = Qt::ToolButtonIconOnly;
}

// The size QToolButton gives its text under its icon, for the text the style draws.
QSize TBarButton::sizeHint(TCaptionStyle captionStyle) const {
    ensurePolished();
    QStyleOptionToolButton opt;
    // The base version is called on purpose: the override would mix in the current style, while
    // this measures the style passed in.
    QToolButton::initStyleOption(&opt);
    const bool iconOnly = captionStyle == TCaptionStyle::IconOnly;
    opt.text = shownText(captionStyle);
    if (iconOnly) opt.toolButtonStyle = Qt::ToolButtonIconOnly;
    int w = opt.iconSize.width();
    int h = opt.iconSize.height();
    if (!iconOnly) {
        const QFontMetrics fm = fontMetrics();
        // TextShowMnemonic leaves the & of a shortcut out of the width, as it is not drawn.
        QSize text = fm.size(Qt::TextShowMnemonic, opt.text);
        text.rwidth() += fm.horizontalAdvance(u' ') * 2;
        h += 4 + text.height();
        w = std::max(w, text.width());
    }
    opt.rect.setSize(QSize(w, h));
    if (popupMode() == MenuButtonPopup) w += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, this);
    QSize size = style()->sizeFromContents(QStyle::CT_ToolButton, &opt, QSize(w, h), this);
    // The minimum applies to the one-line style only, so the other two can become narrower.
    if (captionStyle == TCaptionStyle::OneLine) size.setWidth(std::max(size.width(), kCaptionedWidth));
    return size;
}

bool TBarButton::event(QEvent *event) {
    // Only a button without a tip of its own is handled here; QToolButton shows the others.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString tip = shownToolTip();
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this);
        return true;
    }
    return QToolButton::event(event);
}
