// Finds a line among a million log lines (a head and a message for each of
// half a million frames) and steps through the matches, as the log view's
// find bar does.
//
//   log_find first_search_ms=N next_ms=N after_append_ms=N matches=N
//
// first_search_ms searches the whole log for a text new to it; next_ms is one
// step to the next match once the log has been searched; after_append_ms is a
// step after another 10,000 lines came in.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "base/log_model.h"
#include "base/log_search.h"
#include "base/rich_edit_ctrl.h"

namespace {

constexpr int kFrames = 500000;

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void fill(TRichEditCtrl &console, int from, int count) {
    const QByteArray frames[] = {
        QByteArray::fromHex("010300B3000175ED"),
        QByteArray::fromHex("010302000179 84"),
        QByteArray::fromHex("010310880010410C"),
    };
    for (int i = from; i < from + count; ++i) {
        // One answer in the log carries the bytes looked for.
        const QByteArray frame = i == kFrames * 3 / 4 ? QByteArray::fromHex("0103025A4D1E2F") : frames[i % 3];
        console.AddData(frame, (i & 1) ? ltRxOk : ltTx, console.Whois);
    }
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    TLogModel model;
    TRichEditCtrl console(&model, QStringLiteral("ttyUSB0"));
    fill(console, 0, kFrames);

    TLogSearch search(&model);
    search.setText(QStringLiteral("5a 4d 1e"));
    QElapsedTimer timer;
    timer.start();
    const int found = search.next(-1);
    const double firstMs = msSince(timer);

    timer.restart();
    const int again = search.next(found);
    const double nextMs = msSince(timer);

    fill(console, kFrames, 10000);
    timer.restart();
    search.next(again);
    const double appendMs = msSince(timer);

    std::printf("log_find lines=%d first_search_ms=%.1f next_ms=%.3f after_append_ms=%.2f matches=%d found_row=%d\n",
                model.lineCount(), firstMs, nextMs, appendMs, search.matchCount(), found);
    return found >= 0 ? 0 : 1;
}
