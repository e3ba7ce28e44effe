#pragma once
#include <QList>
#include <QWidget>

#include "app/tool_bar_fit.h"

class QHBoxLayout;
class TBarButton;

// The main tool bar: a row of large buttons that keeps every caption whole in
// the width it is given. Whenever its width, a caption or a button's
// visibility changes it chooses one caption style for all its buttons.
class TToolBarRow : public QWidget {
    Q_OBJECT
public:
    explicit TToolBarRow(const QString &name, QWidget *parent = nullptr);

    void addButton(TBarButton *button);
    TCaptionStyle captionStyle() const { return m_style; }
    QList<TBarButton *> buttons() const { return m_buttons; }
    // Chooses the style again; the row runs it itself on every change.
    void refit();
    // The width its shown buttons take with icons only: the window is never
    // narrower, so that no button falls outside it.
    int narrowestWidth() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<TBarButtonWidths> shownWidths() const;

    QHBoxLayout *m_row;
    QList<TBarButton *> m_buttons;
    TCaptionStyle m_style = TCaptionStyle::OneLine;
};
