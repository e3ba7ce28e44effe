// Copies a million log lines after "Select all", as the log view's Copy does,
// and follows the process's memory through Clear.
//
//   log_copy way=view lines=N copy_ms=N chars=N rss_mb before=N filled=N copied=N cleared=N clipboard_emptied=N
//
// `log_copy rowlist` copies the way the view did before (an index and a
// string per selected row, joined), for comparison.
//
// copy_ms is the Copy itself (the text built and handed to the clipboard);
// cleared is after the log's Clear, with the copied text still on the
// clipboard; clipboard_emptied once the clipboard lets go of it too.
// Run with QT_QPA_PLATFORM=offscreen on a release build.
#include <QApplication>
#include <QItemSelectionModel>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "base/log_model.h"
#include "base/rich_edit_ctrl.h"
#include "ui/log_view.h"

namespace {

constexpr int kFrames = 500000;  // a head and a message line each

double rssMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : -1;
}

// The former copy: every selected row as an index, every line as a string.
void copyByRowList(const TLogView &view, const TLogModel &model) {
    QModelIndexList rows = view.selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    lines.reserve(rows.size());
    for (const QModelIndex &i : rows) lines.append(model.lineText(i.row()));
    if (!lines.isEmpty()) QApplication::clipboard()->setText(lines.join(u'\n'));
}

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const bool rowList = argc > 1 && qstrcmp(argv[1], "rowlist") == 0;
    TLogModel model;
    TRichEditCtrl console(&model, QStringLiteral("ttyUSB0"));
    TLogView view;
    view.setLogModel(&model);
    view.resize(800, 600);
    view.show();
    settle();
    const double before = rssMb();

    const QByteArray frames[] = {QByteArray::fromHex("010300B3000175ED"), QByteArray::fromHex("01030200017984"),
                                 QByteArray::fromHex("010310880010410C")};
    for (int i = 0; i < kFrames; ++i) console.AddData(frames[i % 3], (i & 1) ? ltRxOk : ltTx, console.Whois);
    model.flush();
    settle();
    const double filled = rssMb();

    view.selectAll();
    QElapsedTimer timer;
    timer.start();
    if (rowList) copyByRowList(view, model);
    else view.copySelection();
    const double copyMs = double(timer.nsecsElapsed()) / 1e6;
    const qsizetype chars = QApplication::clipboard()->text().size();
    settle();
    const double copied = rssMb();

    model.clear();
    settle();
    const double cleared = rssMb();
    QApplication::clipboard()->clear();
    settle();
    const double emptied = rssMb();

    std::printf("log_copy way=%s lines=%d copy_ms=%.1f chars=%lld rss_mb before=%.0f filled=%.0f copied=%.0f cleared=%.0f "
                "clipboard_emptied=%.0f\n",
                rowList ? "rowlist" : "view", 2 * kFrames, copyMs, qlonglong(chars), before, filled, copied, cleared, emptied);
    return chars > 0 ? 0 : 1;
}
