#pragma once
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "control/analog_scale.h"
#include "registers/register_map.h"

class TDeviceRoad;
class TResponseDecoder;

// One point of a trend: when the answer came (milliseconds since the epoch)
// and the value it showed, scaled to its unit.
struct TTrendPoint {
    qint64 ms = 0;
    double value = 0.0;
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
};

// The live trend of the analog inputs the product kind shows: one series per
// input, fed by the decoded answers to the analog blocks, holding the last
// ten minutes.
class TTrendModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 WindowMs = 10 * 60 * 1000;

    explicit TTrendModel(QObject *parent = nullptr);

    // Takes the analog answers the decoder reads.
    void attach(const TResponseDecoder &decoder);

    // The inputs of a product kind: the first temperature on the analog kinds
    // (the second thermometer is never shown), each fitted voltage and
    // current input. No series for the other kinds.
    void configure(int kind, const TAnalogOptions &options);
    int kind() const { return m_kind; }

    const std::vector<TTrendSeries> &series() const { return m_series; }

    // One decoded analog block: a point for each series read in it, paused
    // or not. The process state's product kind is taken on the way.
    void addBlock(quint16 startAddr, quint16 first, quint16 second);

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
    // column per input headed by its caption and unit.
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

    std::vector<TTrendSeries> m_series;
    std::function<qint64()> m_clock;
    int m_kind = -1;
    bool m_paused = false;
    QString m_controllerKey;
    QString m_controllerText;
};
