#pragma once
#include <QCache>
#include <QStaticText>
#include <QStyledItemDelegate>

// Draws one-line cells from laid-out texts kept between paints. A table that
// follows a busy line scrolls on every batch of rows, and laying out every
// visible cell's text anew each time kept the event loop busy for tens of
// milliseconds a paint; a row's text does not change while it is shown.
class TStaticTextDelegate : public QStyledItemDelegate {
public:
    explicit TStaticTextDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const QStaticText &laidOut(const QString &text, const QFont &font, int width) const;

    struct TKey {
        QString text;
        QString font;
        int width = 0;
        bool operator==(const TKey &o) const { return width == o.width && text == o.text && font == o.font; }
    };
    friend size_t qHash(const TKey &k, size_t seed) { return qHashMulti(seed, k.text, k.font, k.width); }

    mutable QCache<TKey, QStaticText> m_texts;
};
