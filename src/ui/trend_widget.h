#pragma once
#include <QWidget>
#include <functional>

class QChart;
class QChartView;
class QToolButton;
class TTrendModel;

// The live trend window: one line per analog input with its unit, the last
// ten minutes, pause/resume and CSV export. It shows a TTrendModel.
class TTrendWidget : public QWidget {
    Q_OBJECT
public:
    explicit TTrendWidget(TTrendModel *model, QWidget *parent = nullptr);

    QChart *chart() const { return m_chart; }
    QToolButton *pauseButton() const { return m_pause; }
    QToolButton *exportButton() const { return m_export; }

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
};
