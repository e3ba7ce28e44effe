#pragma once
#include <QWidget>

#include "control/indicator_geometry.h"
#include "control/io_panel_state.h"

// A thermometer: a bar on a vertical scale, caption above, value below.
class TThermometer : public QWidget {
    Q_OBJECT
public:
    explicit TThermometer(QWidget *parent = nullptr);

    void setIndicator(const TIoPanelState::TIndicator &indicator);
    const TIoPanelState::TIndicator &indicator() const { return m_indicator; }

    QString caption() const { return m_indicator.caption; }
    QString valueText() const { return m_indicator.valueText; }
    // The number drawn under the tube: none without a value.
    QString shownText() const { return m_indicator.read.hasValue() ? m_indicator.valueText : QStringLiteral("—"); }
    bool isActive() const { return m_indicator.active; }
    const TThermometerGeometry &geometry() const { return m_geometry; }
    // The inside of the tube; the bar fills it from the bottom.
    QRectF trackRect() const;
    double barHeight() const { return m_geometry.barHeight(m_indicator.value(), trackRect().height()); }

    QSize sizeHint() const override { return QSize(qMax(110, minimumSizeHint().width()), 220); }
    // Wide enough for the caption and for every scale label, the two ends
    // (the longest numbers) included.
    QSize minimumSizeHint() const override;
    // The rectangle a scale label is drawn in, for the value at height y.
    QRectF labelRect(double y) const;
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TIoPanelState::TIndicator m_indicator;
    TThermometerGeometry m_geometry;
};
