#include "tool_windows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <cmath>

#include "app/main_controller.h"
#include "control/profile_session.h"
#include "control/trend_model.h"
#include "registers/param_grid.h"
#include "ui/frm_main.h"
#include "ui/profile_dialogs.h"
#include "ui/profile_tools.h"
#include "ui/trend_tools.h"
#include "ui/trend_widget.h"

namespace {

void settle(int ms = 200) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool grabTo(QWidget *w, const QString &dir, const QString &name, QTextStream &out) {
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    const bool ok = w->grab().save(path);
    out << (ok ? "wrote " : "FAILED ") << path << Qt::endl;
    return ok;
}

void show(TParamGridModel &grid, const char *row, const QStringList &cells) {
    if (TParamGridRow *r = grid.row(QString::fromLatin1(row)))
        for (int e = 0; e < cells.size(); ++e) r->setCellText(e, cells[e]);
}

}  // namespace

bool shootToolWindows(TFrmMain &window, const QString &dir, const QString &base, QTextStream &out) {
    bool ok = true;
    TParamGridModel &grid = window.controller().grid();
    // Controller A as read, saved; then controller B as read.
    show(grid, "cxMultiEditorRowDevname", {"Pump-A"});
    show(grid, "cxMultiEditorRowmodbusaddr", {"7"});
    show(grid, "cxMultiEditorRow485Param", {"115200", "EVEN", "8", "1"});
    show(grid, "cxMultiEditorRowtcpcPort", {"502"});
    show(grid, "cxMultiEditorRowWanIP", {"10.0.7.20"});
    show(grid, "cxMultiEditorRowtemperatureCalibration", {"1005", "7"});
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("a.json"));
    window.profiles()->session().save(path, false);
    show(grid, "cxMultiEditorRowDevname", {"Pump-B"});
    show(grid, "cxMultiEditorRowmodbusaddr", {"1"});
    show(grid, "cxMultiEditorRow485Param", {"9600", "NONE", "8", "1"});
    show(grid, "cxMultiEditorRowtcpcPort", {"8234"});
    show(grid, "cxMultiEditorRowWanIP", {"192.168.1.50"});
    show(grid, "cxMultiEditorRowtemperatureCalibration", {"1000", "0"});
    TProfileDiffDialog *dialog = window.profiles()->showDiff(path);
    settle();
    ok &= grabTo(dialog, dir, base + QStringLiteral("-profile-diff"), out);
    dialog->close();

    // Five minutes of answers, one every two seconds.
    TTrendModel *trend = window.trend()->model();
    TTrendWidget *w = window.trend()->trendWindow();
    qint64 t = QDateTime::currentMSecsSinceEpoch() - 300000;
    trend->setClock([&t] { return t; });
    for (int i = 0; i < 150; ++i, t += 2000) {
        const double x = i / 15.0;
        trend->addBlock(80, quint16(12000 + 150 * std::sin(x)), 10000);
        trend->addBlock(88, quint16(3300 + 400 * std::sin(x / 2)), quint16(7200 + 250 * std::cos(x)));
        trend->addBlock(96, quint16(8000 + 2000 * std::sin(x / 3)), quint16(12000 + 1000 * std::cos(x / 2)));
    }
    trend->setClock({});
    w->show();
    settle(400);
    ok &= grabTo(w, dir, base + QStringLiteral("-trend"), out);
    w->hide();
    return ok;
}
