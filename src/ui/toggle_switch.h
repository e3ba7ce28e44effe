#pragma once
#include <QString>
#include <QWidget>

#include "control/indicator_geometry.h"
#include "registers/point_states.h"

// A toggle switch with its caption below. An output switch only reports the
// press (the controller's echo decides what it shows); the auto-refresh switch
// flips on a click and shows its state text ("开" / "关").
class TToggleSwitch : public QWidget {
    Q_OBJECT
public:
    explicit TToggleSwitch(QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // A switch with a label of its own beside it keeps its caption without drawing it.
    void setCaptionShown(bool shown);
    bool isGreyed() const { return m_greyed; }
    void setGreyed(bool greyed);
    // What the read said of the output: only a value drawn on or off is one.
    // The auto-refresh switch shows no read and keeps Fresh.
    TReadState readState() const { return m_read; }
    void setReadState(TReadState state);
    bool showsValue() const { return m_read == TReadState::Fresh || m_read == TReadState::Stale; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Texts shown beside the track for on and off; none by default.
    void setStateTexts(const QString &onText, const QString &offText);
    QString stateText() const { return m_on ? m_onText : m_offText; }

    // Whether a click flips the shown state itself.
    void setClickToggles(bool toggles) { m_clickToggles = toggles; }

    QRectF switchArea() const;
    QRectF trackRect() const { return m_geometry.track(switchArea()); }
    QRectF knobRect() const { return m_geometry.knob(switchArea(), m_on); }

    QSize sizeHint() const override;

Q_SIGNALS:
    // Mouse down (or Space) on the track.
    void pressed(int tag);
    // The shown state flipped by a click (switches that toggle themselves).
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void press();
    // The caption as drawn: empty when it is not shown.
    QString drawnCaption() const { return m_captionShown ? m_caption : QString(); }

    TSwitchGeometry m_geometry;
    bool m_on = false;
    bool m_greyed = false;
    TReadState m_read = TReadState::Fresh;
    bool m_clickToggles = false;
    bool m_captionShown = true;
    int m_tag = 0;
    QString m_caption;
    QString m_onText;
    QString m_offText;
};
