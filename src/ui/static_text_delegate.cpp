/*
 * Paints table cells with text layouts that are cached rather than rebuilt at each paint. paint
 * lets the style draw the cell without its text, then fetches the layout from laidOut and draws it
 * on top, choosing colour and alignment itself. Cells with an icon, a check box or a line break go
 * to the base class.
 */
#include "ui/static_text_delegate.h"

#include <QApplication>
#include <QPainter>

namespace {
// A few screens of cells: what is visible now and what was visible a moment ago.
constexpr int kKeptTexts = 4096;
}  // namespace

TStaticTextDelegate::TStaticTextDelegate(QObject *parent) : QStyledItemDelegate(parent), m_texts(kKeptTexts) {}

// Text, font and width together form the key, since the elided result depends on all three. The
// cache owns the layouts and a later insert may evict one, so use the reference before calling
// this again.
const QStaticText &TStaticTextDelegate::laidOut(const QString &text, const QFont &font, int width) const {
    TKey key{text, font.key(), width};
    if (QStaticText *kept = m_texts.object(key)) return *kept;
    auto *made = new QStaticText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
    // Without this, text that looks like HTML would be rendered as rich text.
    made->setTextFormat(Qt::PlainText);
    made->prepare(QTransform(), font);
    m_texts.insert(key, made);
    return *m_texts.object(key);
}

void TStaticTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Anything but plain one-line text is drawn the usual way.
    if (!opt.icon.isNull() || (opt.features & QStyleOptionViewItem::HasCheckIndicator) ||
        opt.text.contains(QLatin1Char('\n'))) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const QString text = opt.text;
    opt.text.clear();
    // Background, selection and focus as the style draws them, without the text.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect box = opt.rect.adjusted(margin, 0, -margin, 0);
    if (text.isEmpty() || box.width() <= 0) return;
    const QStaticText &laid = laidOut(text, opt.font, box.width());
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                  : QPalette::Text));
    const QSizeF size = laid.size();
    // QRect::right() is left + width - 1, hence the + 1: with left 3 and width 94 it gives 96, and
    // the text must end at 97.
    const qreal x = (opt.displayAlignment & Qt::AlignRight) ? box.right() + 1 - size.width() : box.left();
    painter->setClipRect(opt.rect);
    painter->drawStaticText(QPointF(x, box.top() + (box.height() - size.height()) / 2.0), laid);
    painter->restore();
}
