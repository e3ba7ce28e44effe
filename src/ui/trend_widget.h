#pragma once
#include <QWidget>
#include <functional>
#include <utility>

class QChart;
class QChartView;
class QToolButton;
class TTrendModel;

// The live trend window: one line per analog input with its unit, the last
// ten minutes, pause/resume (a hold of the view), clear and CSV export; its
// title names the controller. It shows a TTrendModel.
class TTrendWidget : public QWidget {
    Q_OBJECT
public:
    explicit TTrendWidget(TTrendModel *model, QWidget *parent = nullptr);

    QChart *chart() const { return m_chart; }
    QToolButton *pauseButton() const { return m_pause; }
    QToolButton *exportButton() const { return m_export; }
    QToolButton *clearButton() const { return m_clear; }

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

    TTrendModel *m_model;
    QChart *m_chart;
    QChartView *m_view;
    QToolButton *m_pause;
    QToolButton *m_export;
    QToolButton *m_clear;
};
