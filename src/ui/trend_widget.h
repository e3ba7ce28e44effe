#pragma once
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QChart;
class QChartView;
class QLineSeries;
class QToolButton;
class TTrendModel;

// The live trend window: one line per analog input with its unit, the last
// ten minutes, pause/resume (a hold of the view), clear and CSV export; its
// title names the controller. It shows a TTrendModel. A line breaks where its
// input had no value (refused, no answer): each run between the gaps is a
// line of its own in the input's colour, the first one named in the legend.
class TTrendWidget : public QWidget {
    Q_OBJECT
public:
    explicit TTrendWidget(TTrendModel *model, QWidget *parent = nullptr);

    QChart *chart() const { return m_chart; }
    QToolButton *pauseButton() const { return m_pause; }
    QToolButton *exportButton() const { return m_export; }
    QToolButton *clearButton() const { return m_clear; }
    // The lines drawn for an input, one per run of values; the first stays,
    // empty, while the input has none.
    const std::vector<QLineSeries *> &linesOf(size_t series) const { return m_lines.at(series); }

    static constexpr int kValueTicks = 6;
    // A range of `ticks` round ticks (steps of 1, 2 or 5 times a power of
    // ten) that holds low..high with some room.
    static std::pair<double, double> roundRange(double low, double high, int ticks);

    // Asks where to export; a file dialog by default. Empty: cancelled.
    std::function<QString()> askExportPath;

private:
    void rebuild();
    void showPoints();
    void showPaused();
    void retranslate();
    void exportCsv();
    // As many lines for an input as it has runs of values, at least one.
    void fitLines(size_t series, size_t count);

    TTrendModel *m_model;
    QChart *m_chart;
    QChartView *m_view;
    QToolButton *m_pause;
    QToolButton *m_export;
    QToolButton *m_clear;
    // Per input of the model, its lines; the first of each is the chart's
    // series of that input's index.
    std::vector<std::vector<QLineSeries *>> m_lines;
};
