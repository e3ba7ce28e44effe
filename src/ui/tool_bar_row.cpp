#include "ui/tool_bar_row.h"

#include <QEvent>
#include <QHBoxLayout>

#include "ui/bar_button.h"

TToolBarRow::TToolBarRow(const QString &name, QWidget *parent) : QWidget(parent), m_row(new QHBoxLayout(this)) {
    setObjectName(name);
    m_row->setContentsMargins(4, 2, 4, 2);
    m_row->setSpacing(2);
    m_row->addStretch(1);
}

void TToolBarRow::addButton(TBarButton *button) {
    m_buttons.append(button);
    // Before the closing stretch.
    m_row->insertWidget(m_row->count() - 1, button);
    refit();
}

QList<TBarButtonWidths> TToolBarRow::shownWidths() const {
    QList<TBarButtonWidths> widths;
    for (const TBarButton *b : m_buttons) {
        if (b->isHidden()) continue;
        widths.append({b->sizeHint(TCaptionStyle::OneLine).width(), b->sizeHint(TCaptionStyle::Narrow).width(),
                       b->sizeHint(TCaptionStyle::IconOnly).width()});
    }
    return widths;
}

int TToolBarRow::narrowestWidth() const {
    const QList<TBarButtonWidths> widths = shownWidths();
    const QMargins m = m_row->contentsMargins();
    int total = m.left() + m.right() + m_row->spacing() * int(std::max<qsizetype>(0, widths.size() - 1));
    for (const TBarButtonWidths &w : widths) total += w.iconOnly;
    return total;
}

void TToolBarRow::refit() {
    const QMargins m = m_row->contentsMargins();
    m_style = fitCaptionStyle(width() - m.left() - m.right(), m_row->spacing(), shownWidths());
    // A button whose style does not change asks for no new layout, so this settles.
    for (TBarButton *b : std::as_const(m_buttons)) b->setCaptionStyle(m_style);
}

bool TToolBarRow::event(QEvent *event) {
    // A caption, an action carried or a button shown or hidden asks the row for a new layout.
    if (event->type() == QEvent::LayoutRequest) refit();
    return QWidget::event(event);
}

void TToolBarRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    refit();
}
