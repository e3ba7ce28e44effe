#pragma once
#include <QWidget>

#include "control/indicator_geometry.h"
#include "control/io_panel_state.h"

// A 120° dial meter: scale, pointer, caption, unit and the value as the
// second caption line.
class TDialMeter : public QWidget {
    Q_OBJECT
public:
    explicit TDialMeter(QWidget *parent = nullptr);

    void setIndicator(const TIoPanelState::TIndicator &indicator);
    const TIoPanelState::TIndicator &indicator() const { return m_indicator; }

    QString caption() const { return m_indicator.caption; }
    QString valueText() const { return m_indicator.valueText; }
    // The number drawn under the dial: none without a value.
    QString shownText() const { return m_indicator.read.hasValue() ? m_indicator.valueText : QStringLiteral("—"); }
    bool isActive() const { return m_indicator.active; }
    const TDialGeometry &geometry() const { return m_geometry; }
    double pointerAngle() const { return m_geometry.angleFor(m_indicator.value()); }
    QRectF dialRect() const;

    QSize sizeHint() const override { return QSize(200, 170); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TIoPanelState::TIndicator m_indicator;
    TDialGeometry m_geometry;
};
