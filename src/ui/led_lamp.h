#pragma once
#include <QString>
#include <QWidget>

#include "registers/point_states.h"

// An input lamp: a round light with its caption below.
class TLedLamp : public QWidget {
    Q_OBJECT
public:
    explicit TLedLamp(QWidget *parent = nullptr);

    bool isLit() const { return m_lit; }
    void setLit(bool lit);
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    bool isGreyed() const { return m_greyed; }
    void setGreyed(bool greyed);
    // What the read said of the input: only a value drawn as lit or off is one.
    TReadState readState() const { return m_read; }
    void setReadState(TReadState state);
    bool showsValue() const { return m_read == TReadState::Fresh || m_read == TReadState::Stale; }

    // The colour the light is painted in now.
    QColor faceColor() const;
    // Where the light is drawn inside the widget.
    QRectF lightRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_lit = false;
    bool m_greyed = false;
    TReadState m_read = TReadState::NotRead;
    QString m_caption;
};
