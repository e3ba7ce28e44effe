#pragma once
#include <QToolButton>

#include "app/tool_bar_fit.h"

// A large button of the main tool bar: icon above caption. Its text() is
// always the whole caption (the language switch and its action set it); how
// the caption is drawn, whole, on two lines or not at all, is its caption
// style, which the bar it sits in chooses.
class TBarButton : public QToolButton {
    Q_OBJECT
public:
    TBarButton(const QString &name, const QIcon &icon, QWidget *parent = nullptr);

    TCaptionStyle captionStyle() const { return m_style; }
    void setCaptionStyle(TCaptionStyle style);
    // The text drawn under the icon; empty with icons only.
    QString shownText() const { return shownText(m_style); }
    QString shownText(TCaptionStyle style) const;
    // The tool tip it gives: its own, or else the caption wherever the
    // caption is not drawn whole on one line.
    QString shownToolTip() const;

    QSize sizeHint(TCaptionStyle captionStyle) const;
    QSize sizeHint() const override { return sizeHint(m_style); }
    // The layout may not squeeze it: a squeezed caption would be elided.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void initStyleOption(QStyleOptionToolButton *option) const override;
    bool event(QEvent *event) override;

private:
    TCaptionStyle m_style = TCaptionStyle::OneLine;
};
