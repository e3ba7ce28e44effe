#pragma once
#include <QObject>
#include <QString>
#include <cmath>
#include <deque>
#include <functional>
#include <vector>

#include "control/analog_scale.h"
#include "registers/register_map.h"

class TDeviceRoad;
class TPointStates;

// One point of a trend: when the answer came (milliseconds since the epoch)
// and the value it showed, scaled to its unit; or a gap, when the read of
// that moment was refused or got no answer: there is no value to draw or
// to export, and the line breaks there.
struct TTrendPoint {
    qint64 ms = 0;
    double value = 0.0;

    static TTrendPoint gap(qint64 ms) { return {ms, std::nan("")}; }
    bool isGap() const { return std::isnan(value); }
};

// One analog input of the controller as a trend.
struct TTrendSeries {
    QString captionName;  // resource string of its caption
    QString unit;         // "℃", "V", "mA"
    TAnalogScale scale;
    quint16 block = 0;    // start address of the analog block it is read in
    int channel = 0;      // first (0) or second (1) register of the block
    std::deque<TTrendPoint> points;

    QString caption() const;
    // The runs of values between the gaps, oldest first: each one line of
    // its own, no line across a moment without a value.
    std::vector<std::vector<TTrendPoint>> segments() const;
};

// The live trend of the analog inputs the product kind shows: one series per
// input, fed from what is known of the analog blocks, holding the last ten
// minutes. A fresh block gives a point; a refused or unanswered one a gap; a
// stale one nothing, since no answer came.
class TTrendModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 WindowMs = 10 * 60 * 1000;

    explicit TTrendModel(QObject *parent = nullptr);

    // Follows the analog blocks' states as the road sets them.
    void attach(const TPointStates &points);

    // The inputs of a product kind: the first temperature on the analog kinds
    // (the second thermometer is never shown), each fitted voltage and
    // current input. No series for the other kinds.
    void configure(int kind, const TAnalogOptions &options);
    int kind() const { return m_kind; }

    const std::vector<TTrendSeries> &series() const { return m_series; }

    // One answered analog block: a point for each series read in it, paused
    // or not. The process state's product kind is taken on the way.
    void addBlock(quint16 startAddr, quint16 first, quint16 second);
    // An analog block whose read was refused or not answered: a gap in each
    // series read in it.
    void addGap(quint16 startAddr);

    // Paused, the view holds still while the points are still recorded (an
    // oscilloscope's hold), so an export has no hole.
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    void clear();

    // The controller the points come from, as a key that tells two apart and
    // as a text for the operator. Another controller starts the series
    // afresh: no line joins the values of two controllers.
    void setController(const QString &key, const QString &text);
    QString controllerText() const { return m_controllerText; }
    // Follows the controller requests over `road` go to.
    void followController(const TDeviceRoad &road);

    // Milliseconds since the epoch; the system clock unless a test sets one.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // The points as CSV for a spreadsheet: UTF-8 with a byte-order mark, a
    // row per sample (a round of answers), oldest first, with its time (ISO
    // 8601, milliseconds and the zone's offset) and the controller, then a
    // column per input headed by its caption and unit. An input without a
    // value in that round (a gap, or not read in it) has an empty cell.
    QByteArray toCsv() const;
    // Empty on success, else why the file could not be written.
    QString saveCsv(const QString &path) const;

Q_SIGNALS:
    void seriesChanged();
    // New points, or old ones dropped out of the window.
    void pointsChanged();
    void pausedChanged(bool paused);
    void controllerChanged(const QString &text);

private:
    qint64 now() const;
    // A point, or a gap, for each series read in the block.
    void add(quint16 startAddr, const std::function<TTrendPoint(const TTrendSeries &, qint64)> &point);
    void pointChanged(const TPointStates &points, const QString &id);

    std::vector<TTrendSeries> m_series;
    std::function<qint64()> m_clock;
    int m_kind = -1;
    bool m_paused = false;
    QString m_controllerKey;
    QString m_controllerText;
};
