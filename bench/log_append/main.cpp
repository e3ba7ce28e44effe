// Appends a million data lines (a head and a message each) through a console
// into a log model, then shows the model in a log view and times the view at
// that size.
//
//   log_append lines_per_s=N bytes_per_line=N
//   log_view layout_ms=N page_ms_max=N append_ms=N
//
// lines_per_s counts data lines (console calls); bytes_per_line is the heap the
// model holds per data line beyond the bytes of its texts.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <cstdio>
#include <malloc.h>

#include "base/log_model.h"
#include "base/rich_edit_ctrl.h"
#include "ui/log_view.h"

namespace {

constexpr int kLines = 1000000;

qint64 heapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return qint64(mi.uordblks) + qint64(mi.hblkhd);
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);

    // Frames of the sizes a poll produces: a read request and answers of a few registers.
    const QByteArray frames[] = {
        QByteArray::fromHex("010300B300017 5ED"),
        QByteArray::fromHex("0103020001 79 84"),
        QByteArray::fromHex("01031088001041 0C"),
        QByteArray::fromHex("010320 5A45512D494F000000000000000000000000000000000000000000000000 A1B2"),
    };

    const qint64 heapBefore = heapInUse();
    auto *model = new TLogModel;
    TRichEditCtrl console(model, QStringLiteral("ttyUSB0"));
    console.MsgFontSize = 12;

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kLines; ++i) {
        const QByteArray &frame = frames[i % 4];
        console.AddData(frame, (i & 1) ? ltRxOk : ltTx, console.Whois);
    }
    const double appendMs = msSince(timer);
    const qint64 heapAfter = heapInUse();

    const double linesPerS = kLines / (appendMs / 1000.0);
    const double bytesPerLine = double(heapAfter - heapBefore - model->textBytes()) / kLines;
    std::printf("log_append lines_per_s=%.0f bytes_per_line=%.0f\n", linesPerS, bytesPerLine);
    std::fflush(stdout);

    TLogView view;
    view.resize(370, 620);
    view.setLogModel(model);
    view.show();

    // The million rows reach the view in one batch, with one scroll request.
    timer.restart();
    model->flush();
    view.viewport()->grab();
    const double layoutMs = msSince(timer);
    const bool atEnd = view.verticalScrollBar()->value() == view.verticalScrollBar()->maximum();

    double pageMax = 0;
    for (int page = 0; page < 5; ++page) {
        timer.restart();
        view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        view.viewport()->grab();
        pageMax = qMax(pageMax, msSince(timer));
    }

    // Live logging at that size: a few more lines, their batch, the scroll and a paint.
    timer.restart();
    for (int i = 0; i < 10; ++i) console.AddData(frames[0], ltTx, console.Whois);
    model->flush();
    view.viewport()->grab();
    const double liveMs = msSince(timer);

    std::printf("log_view layout_ms=%.0f page_ms_max=%.1f append_ms=%.1f at_end=%d rows=%d\n", layoutMs, pageMax,
                liveMs, atEnd ? 1 : 0, model->rowCount());
    view.setLogModel(nullptr);
    delete model;
    return 0;
}
