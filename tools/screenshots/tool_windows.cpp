/*
 * Takes pictures of the profile comparison and of the trend window, filled with made-up data. The
 * window's own profile goes to a temporary file, some rows are overwritten there, and the dialog
 * compares the window with that file. The trend model then gets samples under a substitute clock.
 * An error while preparing the profile ends the run before any picture; a picture that fails to
 * save only turns the result false.
 */
#include "tool_windows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <cmath>

#include "app/main_controller.h"
#include "control/profile_file.h"
#include "control/profile_session.h"
#include "control/trend_model.h"
#include "ui/frm_main.h"
#include "ui/profile_dialogs.h"
#include "ui/profile_tools.h"
#include "ui/trend_tools.h"
#include "ui/trend_widget.h"

namespace {

// Runs events for the whole of ms, even when none are pending, so that shown windows get laid out
// and painted. The sleep keeps the loop from spinning, as processEvents returns at once on an
// empty queue.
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

}  // namespace

bool shootToolWindows(TFrmMain &window, const QString &dir, const QString &base, QTextStream &out) {
    bool ok = true;
    // The controller as read, saved as a profile; the profile then edited as
    // if it came from another controller, and compared with this one.
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("a.json"));
    window.profiles()->session().save(path, false);
    QFile file(path);
    std::optional<TParamProfile> profile;
    if (file.open(QIODevice::ReadOnly)) profile = profileFromJson(file.readAll()).profile;
    file.close();
    if (!profile) {
        out << "FAILED to read back the profile " << path << Qt::endl;
        return false;
    }
    const QHash<QString, QStringList> other{
        {QStringLiteral("cxMultiEditorRowDevname"), {QStringLiteral("Pump-A")}},
        {QStringLiteral("cxMultiEditorRow485Param"), {"115200", "EVEN", "8", "1"}},
        {QStringLiteral("cxMultiEditorRowtcpcPort"), {QStringLiteral("502")}},
        {QStringLiteral("cxMultiEditorRowWanIP"), {QStringLiteral("10.0.7.20")}},
        {QStringLiteral("cxMultiEditorRowtemperatureCalibration"), {"1005", "7"}},
    };
    int edited = 0;
    for (TProfileRow &row : profile->rows)
        if (other.contains(row.rowName)) {
            row.values = other.value(row.rowName);
            ++edited;
        }
    // Without a matching row the two profiles would not differ, so that counts as a failure too.
    // It is tested first, which leaves the file untouched in that case.
    if (edited == 0 || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(profileToJson(*profile)) < 0) {
        out << "FAILED to write the edited profile " << path << Qt::endl;
        return false;
    }
    // Closed before the dialog gets the path, so that buffered bytes have reached the file.
    file.close();
    TProfileDiffDialog *dialog = window.profiles()->showDiff(path);
    settle();
    ok &= grabTo(dialog, dir, base + QStringLiteral("-profile-diff"), out);
    dialog->close();

    // Five minutes of answers, one every two seconds.
    TTrendModel *trend = window.trend()->model();
    TTrendWidget *w = window.trend()->trendWindow();
    // 150 steps of 2000 ms make 300000 ms, so the last sample lies 2 seconds before the present.
    qint64 t = QDateTime::currentMSecsSinceEpoch() - 300000;
    // The lambda refers to the local t, which the loop advances, so it must be out of the model
    // before this function returns.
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
