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
    // What the read said of the text when it is not fresh: shown as the tool
    // tip; a stale text is drawn greyed, a text without a value (the caption
    // alone) with a dash where the value would be.
    void setReadNote(const QString &note, bool stale);
    QString readNote() const { return m_note; }
    // The text as painted, before it is cut to the width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateToolTip();

    QString m_note;
    bool m_stale = false;
};
