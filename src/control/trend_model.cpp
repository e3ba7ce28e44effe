#include "control/trend_model.h"

#include <QDateTime>
#include <QSaveFile>
#include <algorithm>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "registers/response_decoder.h"

QString TTrendSeries::caption() const { return resStr(captionName); }

TTrendModel::TTrendModel(QObject *parent) : QObject(parent) {}

void TTrendModel::attach(const TResponseDecoder &decoder) {
    connect(&decoder, &TResponseDecoder::analogBlockRead, this, &TTrendModel::addBlock);
}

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
    if (m_paused) return;
    const TProcessState &ps = processState();
    if (ps.productKind() != m_kind) configure(ps.productKind(), TAnalogOptions::fromProcessState());
    const qint64 t = now();
    bool changed = false;
    for (TTrendSeries &s : m_series) {
        if (s.block != startAddr) continue;
        s.points.push_back({t, s.scale.value(s.channel == 0 ? first : second)});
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

QByteArray TTrendModel::toCsv() const {
    struct Row {
        qint64 ms;
        size_t series;
        double value;
    };
    std::vector<Row> rows;
    for (size_t i = 0; i < m_series.size(); ++i)
        for (const TTrendPoint &p : m_series[i].points) rows.push_back({p.ms, i, p.value});
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.ms < b.ms; });

    QByteArray out = "time,input,unit,value\n";
    for (const Row &r : rows) {
        const TTrendSeries &s = m_series[r.series];
        out += QDateTime::fromMSecsSinceEpoch(r.ms).toString(Qt::ISODateWithMs).toUtf8();
        out += ',' + s.caption().toUtf8() + ',' + s.unit.toUtf8() + ',' + s.scale.text(r.value).toUtf8() + '\n';
    }
    return out;
}

QString TTrendModel::saveCsv(const QString &path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(toCsv()) < 0 || !file.commit()) return file.errorString();
    return {};
}
