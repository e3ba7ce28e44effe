/*
 * Draws the inputs of a trend model as lines over a shared time axis, with one value axis per
 * unit. The buttons act on the model, and its signals come back to redraw the view, so the model
 * holds the state. A changed series list goes through rebuild, which recreates axes and lines; new
 * points go through showPoints, which lets fitLines match the lines to the runs of values and then
 * fits the axes with roundRange. The code relies on m_lines following the order of the model's
 * series, and on the time axis being attached to a line before its value axis.
 */
#include "ui/trend_widget.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/resource_strings.h"
#include "control/trend_model.h"
#include "ui/plain_text.h"

// Needs at least 2 ticks, since the step is the span divided by ticks - 1. Readings of 21 to 24
// with 6 ticks give a span of 3.6, a raw step of 0.72, a step of 1 and the range 20 to 25.
std::pair<double, double> TTrendWidget::roundRange(double low, double high, int ticks) {
    // Written as a negation so that a NaN at either end is caught along with reversed ends; both
    // become the range 0 to 0.
    if (!(low <= high)) low = high = 0;
    // The floor of 1.0 keeps a flat line from giving a span of zero, whose logarithm has no finite
    // value. The factor adds a fifth as room around the values.
    const double span = std::max(high - low, 1.0) * 1.2;
    // A step of 1, 2 or 5 times a power of ten that covers the span in ticks - 1 steps.
    const double raw = span / (ticks - 1);
    // The power of ten at or below the raw step: 0.72 gives 0.1, so the candidates are 0.1, 0.2,
    // 0.5 and 1.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // Same value as the last candidate, so a step is set even if rounding in pow and log10 makes
    // the loop miss.
    double step = magnitude * 10;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    // Centred on the values, on a multiple of the step; widened when the values straddle it.
    double first = std::floor(((low + high) / 2 - step * (ticks - 1) / 2) / step) * step;
    while (first + step * (ticks - 1) < high) first += step;
    while (first > low) first -= step;
    return {first, first + step * (ticks - 1)};
}

// The model is kept by pointer, not owned, and must not be null because rebuild reads it here. The
// chart view takes ownership of the chart, and m_chart has to stay declared before m_view, which
// is built from it.
TTrendWidget::TTrendWidget(TTrendModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_chart(new QChart), m_view(new QChartView(m_chart, this)) {
    setObjectName(QStringLiteral("FrmTrend"));
    resize(760, 420);
    auto *box = new QVBoxLayout(this);
    // Has no parent yet; addLayout below hands it to the outer layout.
    auto *bar = new QHBoxLayout;
    m_pause = new QToolButton(this);
    m_pause->setObjectName(QStringLiteral("btnTrendPause"));
    m_pause->setCheckable(true);
    m_export = new QToolButton(this);
    m_export->setObjectName(QStringLiteral("btnTrendExport"));
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("btnTrendClear"));
    bar->addWidget(m_pause);
    bar->addWidget(m_clear);
    bar->addWidget(m_export);
    bar->addStretch(1);
    box->addLayout(bar);
    m_view->setObjectName(QStringLiteral("chvTrend"));
    m_view->setRenderHint(QPainter::Antialiasing);
    box->addWidget(m_view, 1);

    connect(m_pause, &QToolButton::toggled, model, &TTrendModel::setPaused);
    connect(m_export, &QToolButton::clicked, this, &TTrendWidget::exportCsv);
    connect(m_clear, &QToolButton::clicked, model, &TTrendModel::clear);
    connect(model, &TTrendModel::controllerChanged, this, &TTrendWidget::retranslate);
    connect(model, &TTrendModel::seriesChanged, this, &TTrendWidget::rebuild);
    connect(model, &TTrendModel::pointsChanged, this, &TTrendWidget::showPoints);
    connect(model, &TTrendModel::pausedChanged, this, &TTrendWidget::showPaused);
    // The string table is shared by the process; naming this widget as receiver ends the
    // connection when the widget goes.
    connect(&TResourceStrings::instance(), &TResourceStrings::changed, this, &TTrendWidget::retranslate);
    // Comes after the buttons exist, because rebuild reaches retranslate, which sets their texts.
    rebuild();
    showPaused();
}

void TTrendWidget::retranslate() {
    const QString controller = m_model->controllerText();
    setWindowTitle(controller.isEmpty() ? resStr(QStringLiteral("resCptTrend"))
                                        : resStr(QStringLiteral("resCptTrendTitle")).arg(controller));
    m_export->setText(resStr(QStringLiteral("resCptTrendExport")));
    m_clear->setText(resStr(QStringLiteral("resCptTrendClear")));
    showPaused();
    // Bounded by both sizes, since a language or controller change can arrive while m_lines still
    // follows an earlier series list.
    for (size_t i = 0; i < m_lines.size() && i < m_model->series().size(); ++i) {
        const TTrendSeries &s = m_model->series()[i];
        // Only the first line of an input has a visible legend entry, so the others need no name.
        // Both texts go in with one arg call, so a percent sign in the caption is not taken for a
        // placeholder.
        m_lines[i].front()->setName(QStringLiteral("%1 (%2)").arg(s.caption(), s.unit));
    }
    for (QAbstractAxis *axis : m_chart->axes(Qt::Horizontal)) axis->setTitleText(resStr(QStringLiteral("resCptTrendTime")));
}

void TTrendWidget::showPaused() {
    // A change here emits toggled, which calls setPaused with the state the model already has. The
    // button emits nothing when its state stays the same, so the exchange ends there.
    m_pause->setChecked(m_model->isPaused());
    m_pause->setText(resStr(m_model->isPaused() ? QStringLiteral("resCptTrendResume") : QStringLiteral("resCptTrendPause")));
    // Held while paused; on resume the view catches up with what was recorded.
    if (!m_model->isPaused()) showPoints();
}

void TTrendWidget::rebuild() {
    // Deletes the series as well, so the pointers in m_lines are dead from here until they are
    // cleared.
    m_chart->removeAllSeries();
    m_lines.clear();
    for (QAbstractAxis *axis : m_chart->axes()) {
        // removeAxis gives the axis back to the caller, hence the delete. The loop runs over a
        // copy of the list, so removing does not disturb it.
        m_chart->removeAxis(axis);
        delete axis;
    }
    auto *time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("HH:mm:ss"));
    time->setTickCount(6);
    m_chart->addAxis(time, Qt::AlignBottom);
    // One value axis per unit: temperatures and voltages do not share a scale.
    QHash<QString, QValueAxis *> axes;
    for (const TTrendSeries &s : m_model->series()) {
        auto *line = new QLineSeries;
        m_chart->addSeries(line);
        // A reference into the hash: an unknown unit is inserted as null, and filling it in below
        // makes later inputs of that unit share the axis.
        QValueAxis *&axis = axes[s.unit];
        if (!axis) {
            axis = new QValueAxis;
            axis->setTitleText(s.unit);
            axis->setLabelFormat(QStringLiteral("%.1f"));
            // Round ticks before the first value too: an axis still without
            // points keeps to the other's grid lines.
            const auto [low, high] = roundRange(0, 0, kValueTicks);
            axis->setTickCount(kValueTicks);
            axis->setRange(low, high);
            // The hash already counts the new entry: the first unit makes its size 1 and goes
            // left, the second makes it 2 and goes right.
            m_chart->addAxis(axis, axes.size() % 2 ? Qt::AlignLeft : Qt::AlignRight);
        }
        // Time first, value second: showPoints takes the attached axis at index 1 as the value
        // axis.
        line->attachAxis(time);
        line->attachAxis(axis);
        m_lines.push_back({line});
    }
    retranslate();
    showPoints();
}

// With one line and three runs, two lines are added; with three lines and no runs, two are removed
// and the first is left for showPoints to empty.
void TTrendWidget::fitLines(size_t series, size_t count) {
    std::vector<QLineSeries *> &lines = m_lines[series];
    QLineSeries *named = lines.front();
    // The first line carries the name, pen and axes that the others copy, so it must survive an
    // input without values.
    count = std::max<size_t>(count, 1);
    while (lines.size() > count) {
        // removeSeries returns ownership, so the line is deleted here. Taking from the back spares
        // the first one.
        m_chart->removeSeries(lines.back());
        delete lines.back();
        lines.pop_back();
    }
    while (lines.size() < count) {
        auto *line = new QLineSeries;
        // Has to precede the rest: axes attach only to a series in the chart, the legend marker
        // exists only from then on, and the chart's theme sets a pen that the copied one must
        // replace.
        m_chart->addSeries(line);
        for (QAbstractAxis *axis : named->attachedAxes()) line->attachAxis(axis);
        // The same input: its colour, and no second entry in the legend.
        line->setPen(named->pen());
        for (QLegendMarker *marker : m_chart->legend()->markers(line)) marker->setVisible(false);
        lines.push_back(line);
    }
}

void TTrendWidget::showPoints() {
    // Checked here too because pointsChanged calls this directly.
    if (m_model->isPaused()) return;
    // Start crossed over, so first > last later means that no input had a point.
    qint64 first = std::numeric_limits<qint64>::max(), last = std::numeric_limits<qint64>::min();
    // Keyed by axis, so inputs with the same unit widen one common range.
    QHash<QAbstractAxis *, std::pair<double, double>> ranges;
    for (size_t i = 0; i < m_lines.size() && i < m_model->series().size(); ++i) {
        const TTrendSeries &s = m_model->series()[i];
        // A gap at either end still tells how far the time reaches.
        if (!s.points.empty()) {
            first = std::min(first, s.points.front().ms);
            last = std::max(last, s.points.back().ms);
        }
        const std::vector<std::vector<TTrendPoint>> runs = s.segments();
        fitLines(i, runs.size());
        QAbstractAxis *axis =
            m_lines[i].front()->attachedAxes().size() > 1 ? m_lines[i].front()->attachedAxes()[1] : nullptr;
        // Runs over the lines, not the runs: an input without values still has one line, which
        // must be emptied.
        for (size_t r = 0; r < m_lines[i].size(); ++r) {
            QLineSeries *line = m_lines[i][r];
            QList<QPointF> points;
            if (r < runs.size()) {
                points.reserve(qsizetype(runs[r].size()));
                for (const TTrendPoint &p : runs[r]) {
                    points.append(QPointF(double(p.ms), p.value));
                    auto it = ranges.find(axis);
                    // The first value seeds both ends, so zero is not drawn into the range.
                    if (it == ranges.end()) ranges.insert(axis, {p.value, p.value});
                    else it->first = std::min(it->first, p.value), it->second = std::max(it->second, p.value);
                }
            }
            // A value alone between two gaps has no line to lie on: it shows as a dot.
            line->setPointsVisible(points.size() == 1);
            line->replace(points);
        }
    }
    const auto horizontal = m_chart->axes(Qt::Horizontal);
    if (!horizontal.isEmpty()) {
        // Without points the axis shows the minute up to now. A single point at 100000 ms gives
        // 40000 to 100000.
        if (first > last) first = last = QDateTime::currentMSecsSinceEpoch();
        // At least a minute wide, so the first points do not fill the whole width.
        horizontal.first()->setRange(QDateTime::fromMSecsSinceEpoch(std::min(first, last - 60000)),
                                     QDateTime::fromMSecsSinceEpoch(last));
    }
    // Every value axis gets the same number of round ticks, so the right
    // axis' ticks lie on the left axis' grid lines.
    for (auto it = ranges.begin(); it != ranges.end(); ++it) {
        // An axis without values is not in ranges and keeps its previous scale. A null key fails
        // the cast and is skipped.
        auto *axis = qobject_cast<QValueAxis *>(it.key());
        if (!axis) continue;
        const auto [low, high] = roundRange(it->first, it->second, kValueTicks);
        axis->setTickCount(kValueTicks);
        axis->setRange(low, high);
    }
}

void TTrendWidget::exportCsv() {
    // A function set by the caller replaces the dialog entirely; its empty result counts as a
    // cancel as well.
    const QString path = askExportPath ? askExportPath()
                                       : QFileDialog::getSaveFileName(this, m_export->text(), QString(),
                                                                      resStr(QStringLiteral("resCptTrendFileFilter")));
    if (path.isEmpty()) return;
    const QString error = m_model->saveCsv(path);
    // An empty text from saveCsv means success, which is not announced.
    if (!error.isEmpty())
        showPlainMessage(this, QMessageBox::Warning, m_export->text(), resStr(QStringLiteral("resTrendExportFailed")).arg(path, error));
}
