#pragma once
#include <QLabel>

// A header label that gives way: when the row is too narrow for its whole
// text it shows the text cut with "…" and the whole text as its tool tip, so
// the controls beside it keep their size. text() stays the whole text.
class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget *parent = nullptr);

    void setWholeText(const QString &text);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateToolTip();
};
