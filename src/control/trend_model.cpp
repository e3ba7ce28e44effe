/*
 * Turns the read states of three analog register blocks into time series of scaled values and
 * exports them as CSV. A change signalled by the attached point states goes through pointChanged
 * to addBlock or addGap, and both end in add, which rebuilds the series when the product kind has
 * changed, stamps the point and trims the window. Gaps sit in the same deques as values, marked by
 * NaN, so code that reads the points has to test for them. A new controller key empties the deques
 * but keeps the series.
 */
#include "control/trend_model.h"

#include <QDateTime>
#include <QSaveFile>
#include <algorithm>
#include <optional>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/profile_origin.h"
#include "registers/point_states.h"

QString TTrendSeries::caption() const { return resStr(captionName); }

// A run is opened only by a value that follows the start or a gap, so leading, trailing and
// repeated gaps leave no empty run: 1, 2, gap, gap, 3 gives {1, 2} and {3}.
std::vector<std::vector<TTrendPoint>> TTrendSeries::segments() const {
    std::vector<std::vector<TTrendPoint>> out;
    bool broken = true;
    for (const TTrendPoint &p : points) {
        if (p.isGap()) {
            broken = true;
            continue;
        }
        if (broken) out.emplace_back();
        broken = false;
        out.back().push_back(p);
    }
    return out;
}

TTrendModel::TTrendModel(QObject *parent) : QObject(parent) {}

// Call once per source: a second call connects again, and each change would then be recorded
// twice. The captured reference is to the sender itself, whose destruction also ends the
// connection.
void TTrendModel::attach(const TPointStates &points) {
    connect(&points, &TPointStates::changed, this, [this, &points](const QString &id) { pointChanged(points, id); });
}

void TTrendModel::pointChanged(const TPointStates &points, const QString &id) {
    for (quint16 block : {TRegisterMap::KeyTemperatures, TRegisterMap::KeyVoltages, TRegisterMap::KeyCurrents}) {
        if (id != TPointStates::blockId(block)) continue;
        const TPointState &s = points.state(id);
        switch (s.state) {
        // Registers arrive high byte first, so bytes 01 2C are 300. A value shorter than four
        // bytes adds neither a point nor a gap.
        case TReadState::Fresh:
            // The block's first two registers are its two inputs.
            if (s.value.size() >= 4)
                addBlock(block, quint16(quint8(s.value[0]) << 8 | quint8(s.value[1])),
                         quint16(quint8(s.value[2]) << 8 | quint8(s.value[3])));
            break;
        case TReadState::Refused:
        case TReadState::Unanswered: addGap(block); break;
        // A value not renewed is no new sample, and no gap either: its read
        // has not ended yet, or its controller's end was a time-out already
        // drawn as one.
        case TReadState::Stale:
        case TReadState::NotRead: break;
        }
        return;
    }
}

// Rebuilding drops all recorded points. The kind is stored even when it gets no series, otherwise
// add would configure again on each call. Since add compares the kind alone, changed options under
// the same kind need a call from outside. The order of the add calls below is also the column
// order of the CSV.
void TTrendModel::configure(int kind, const TAnalogOptions &options) {
    m_kind = kind;
    m_series.clear();
    if (TProcessState::isAnalogKind(kind)) {
        const auto add = [this](const char *caption, const QString &unit, const TAnalogScale &scale, quint16 block,
                                int channel) {
            TTrendSeries s;
            s.captionName = QString::fromLatin1(caption);
            s.unit = unit;
            s.scale = scale;
            s.block = block;
            s.channel = channel;
            m_series.push_back(std::move(s));
        };
        add("resFrameInputItems0", QStringLiteral("℃"), TAnalogScale::temperature(), TRegisterMap::KeyTemperatures, 0);
        if (options.IsVoltage1)
            add("resFrameInputItems1", QStringLiteral("V"), TAnalogScale::voltage(), TRegisterMap::KeyVoltages, 0);
        if (options.IsVoltage2)
            add("resFrameInputItems2", QStringLiteral("V"), TAnalogScale::voltage(), TRegisterMap::KeyVoltages, 1);
        if (options.IsEletric1)
            add("resFrameInputItems3", QStringLiteral("mA"), TAnalogScale::current(), TRegisterMap::KeyCurrents, 0);
        if (options.IsEletric2)
            add("resFrameInputItems4", QStringLiteral("mA"), TAnalogScale::current(), TRegisterMap::KeyCurrents, 1);
    }
    Q_EMIT seriesChanged();
}

qint64 TTrendModel::now() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }

void TTrendModel::addBlock(quint16 startAddr, quint16 first, quint16 second) {
    add(startAddr, [first, second](const TTrendSeries &s, qint64 t) {
        return TTrendPoint{t, s.scale.value(s.channel == 0 ? first : second)};
    });
}

void TTrendModel::addGap(quint16 startAddr) {
    add(startAddr, [](const TTrendSeries &, qint64 t) { return TTrendPoint::gap(t); });
}

// Any rebuild has to come before the loop, as it replaces m_series. The time is taken once, so
// both channels of a block carry the same stamp.
void TTrendModel::add(quint16 startAddr, const std::function<TTrendPoint(const TTrendSeries &, qint64)> &point) {
    const TProcessState &ps = processState();
    if (ps.productKind() != m_kind) configure(ps.productKind(), TAnalogOptions::fromProcessState());
    const qint64 t = now();
    bool changed = false;
    for (TTrendSeries &s : m_series) {
        if (s.block != startAddr) continue;
        // The new point goes in first, then older ones leave from the front, which relies on time
        // order. With t = 700000 the limit is 100000: a point at 99999 goes, one at 100000 stays.
        // A series is trimmed only when its own block adds something.
        s.points.push_back(point(s, t));
        while (!s.points.empty() && s.points.front().ms < t - WindowMs) s.points.pop_front();
        changed = true;
    }
    if (changed) Q_EMIT pointsChanged();
}

void TTrendModel::setPaused(bool paused) {
    if (m_paused == paused) return;
    m_paused = paused;
    Q_EMIT pausedChanged(paused);
}

void TTrendModel::clear() {
    for (TTrendSeries &s : m_series) s.points.clear();
    Q_EMIT pointsChanged();
}

// The first follow() takes the present controller without waiting for a change. The handler keeps
// a reference to the road, which must therefore outlive its use.
void TTrendModel::followController(const TDeviceRoad &road) {
    const auto follow = [this, &road] { setController(TGridOrigin::keyOf(road), TGridOrigin::textOf(road)); };
    TGridOrigin::watch(road, this, follow);
    follow();
}

// Key and text are compared apart: a new text under the same key relabels the points without
// dropping them, and a new key with the same text drops them without controllerChanged. Clearing
// comes first, so listeners to controllerChanged already find the old points gone.
void TTrendModel::setController(const QString &key, const QString &text) {
    if (key != m_controllerKey) {
        m_controllerKey = key;
        clear();
    }
    if (text == m_controllerText) return;
    m_controllerText = text;
    Q_EMIT controllerChanged(text);
}

namespace {

QByteArray csvField(const QString &text) {
    QByteArray f = text.toUtf8();
    if (!f.contains(',') && !f.contains('"') && !f.contains('\n') && !f.contains('\r')) return f;
    // Inner quotes are doubled before the outer ones are added, which must stay single.
    f.replace('"', "\"\"");
    return '"' + f + '"';
}

// ISO 8601 with milliseconds and the local zone's offset ("+08:00").
QByteArray isoTime(qint64 ms) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    // Qt prints no offset for a plain local time, hence the conversion. The offset is that of the
    // given moment, so daylight saving is respected.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8();
}

}  // namespace

QByteArray TTrendModel::toCsv() const {
    struct Point {
        qint64 ms;
        size_t series;
        double value;
    };
    std::vector<Point> points;
    for (size_t i = 0; i < m_series.size(); ++i)
        for (const TTrendPoint &p : m_series[i].points) points.push_back({p.ms, i, p.value});
    // Stable, so points of one series with equal times keep the order they were recorded in.
    std::stable_sort(points.begin(), points.end(), [](const Point &a, const Point &b) { return a.ms < b.ms; });

    // The byte-order mark tells spreadsheets the file is UTF-8 ("℃", Chinese captions).
    QByteArray out = "\xEF\xBB\xBFtime," + csvField(resStr(QStringLiteral("resCptTrendController")));
    for (const TTrendSeries &s : m_series) out += ',' + csvField(QStringLiteral("%1 (%2)").arg(s.caption(), s.unit));
    out += "\r\n";
    const QByteArray controller = csvField(m_controllerText);
    // A sample is one round of answers: it ends where an input would get a
    // second value.
    std::vector<std::optional<double>> row(m_series.size());
    qint64 rowMs = 0;
    const auto flush = [&] {
        out += isoTime(rowMs) + ',' + controller;
        for (size_t i = 0; i < row.size(); ++i) {
            out += ',';
            // A gap is a round without a value: never the last one, never 0.
            if (row[i] && !std::isnan(*row[i])) out += m_series[i].scale.text(*row[i]).toUtf8();
            // An emptied slot marks the input as not yet seen in the next row.
            row[i].reset();
        }
        out += "\r\n";
    };
    bool open = false;
    for (const Point &p : points) {
        // Temperature at 1000, voltage at 1040 and temperature at 2000 give two rows: 1000 with
        // both values, 2000 with the temperature alone. A gap fills its slot too, as NaN, so a
        // value after a gap starts a new row.
        if (open && row[p.series]) {
            flush();
            open = false;
        }
        // The row carries the time of its first point.
        if (!open) rowMs = p.ms;
        open = true;
        row[p.series] = p.value;
    }
    // No later point closes the last row. Without any points only the header is written.
    if (open) flush();
    return out;
}

QString TTrendModel::saveCsv(const QString &path) const {
    // QSaveFile replaces the target only on commit, so a failed open or write leaves an existing
    // file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(toCsv()) < 0 || !file.commit()) return file.errorString();
    return {};
}
