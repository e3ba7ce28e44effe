/*
 * Feeds lines to TLogModel and checks the texts, styles, rows and signals that come out. An
 * appended line counts in lineCount() and can be read with lineText() at once, but it becomes a
 * model row only when the event loop turns or flush() is called. Tests that look at rows therefore
 * wait for a signal or flush first. The later tests cover how an entry is split at line breaks,
 * cut at MaxEntryChars and escaped for its tool tip.
 */
#include <QSignalSpy>
#include <QAbstractItemModelTester>
#include <QTest>

#include "base/log_model.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"

namespace {
// Opaque red in the 0xAARRGGBB order of QRgb.
constexpr quint32 kRed = 0xFFFF0000u;
}

class TstLogModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void burstReachesViewsAsOneBatch();
    void scrollRequestsCoalesce();
    void textsSurviveChunkBoundaries();
    void rolesCarryTheStyle();
    void clearEmptiesEverything();
    void lineBreaksGiveOneRowPerLine_data();
    void lineBreaksGiveOneRowPerLine();
    void overlongEntriesAreCut_data();
    void overlongEntriesAreCut();
    void markupInTipsShowsLiterally();
};

void TstLogModel::burstReachesViewsAsOneBatch() {
    TLogModel model;
    // The tester checks the model's signals and indexes while rows come and go, and reports a
    // breach as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 1000; ++i) model.appendLine(QString::number(i), 0, 12, false, std::nullopt);
    // Counted at once, announced to views at the next turn of the event loop.
    QCOMPARE(model.lineCount(), 1000);
    // No event loop has run yet, so views must not see any of the 1000 lines.
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(inserted.wait());
    QCOMPARE(inserted.count(), 1);
    // rowsInserted carries parent, first and last, so argument 1 is the first row and argument 2
    // the last.
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 999);
    QCOMPARE(model.rowCount(), 1000);

    model.appendLine(QStringLiteral("next"), 0, 12, false, std::nullopt);
    // flush() announces the pending line before it returns, so no wait is needed.
    model.flush();
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 1000);
    QCOMPARE(model.rowCount(), 1001);
    QCOMPARE(model.lineText(1000), QStringLiteral("next"));
    QCOMPARE(model.data(model.index(1000, 0)).toString(), QStringLiteral("next"));
}

void TstLogModel::scrollRequestsCoalesce() {
    TLogModel model;
    QSignalSpy scroll(&model, &TLogModel::scrollToEndRequested);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 5000; ++i) {
        model.appendLine(QStringLiteral("line"), 0, 12, false, std::nullopt);
        model.requestScrollToEnd();
    }
    QVERIFY(scroll.wait());
    // 5000 requests made before the loop turns end in a single signal.
    QCOMPARE(scroll.count(), 1);
    // The views know the rows before they are asked to scroll to them.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(), 5000);
    // A later request gives exactly one more signal: nothing was left queued.
    model.requestScrollToEnd();
    QVERIFY(scroll.wait());
    QCOMPARE(scroll.count(), 2);
    // Nothing was appended since, so a scroll request alone must not announce rows again.
    QCOMPARE(inserted.count(), 1);
}

void TstLogModel::textsSurviveChunkBoundaries() {
    TLogModel model;
    QStringList expected;
    // Lengths that leave odd remainders in a chunk, an empty line, and lines
    // longer than a whole chunk between short ones.
    for (int i = 0; i < 400; ++i) {
        // Spreads the lengths over 0 to 1499: i = 1 gives 419 and i = 2 gives 838.
        int len = (i * 7919) % 1500;
        if (i % 97 == 13) len = 70000 + i;
        // At i = 207 this condition and the one above both hold; the empty line wins because it is
        // assigned last.
        if (i % 50 == 7) len = 0;
        QString s(len, Qt::Uninitialized);
        // Each character depends on both line and position, so text read from a wrong offset
        // doesn't match.
        for (int k = 0; k < len; ++k) s[k] = QChar(char16_t(0x4E00 + (i + k) % 500));
        expected.append(s);
        model.appendLine(s, i % 8, 12, false, std::nullopt);
    }
    QCOMPARE(model.lineCount(), expected.size());
    qint64 units = 0;
    qsizetype longest = 0;
    for (int i = 0; i < expected.size(); ++i) {
        // Read without a flush, since lineText() doesn't depend on rows having been announced.
        QCOMPARE(model.lineText(i), expected.at(i));
        units += expected.at(i).size();
        longest = qMax(longest, expected.at(i).size());
    }
    // Text is counted as UTF-16, two bytes a unit. A line of 419 characters adds 838 bytes.
    QCOMPARE(model.textBytes(), units * 2);
    QCOMPARE(model.maxTextLength(), int(longest));
    // An index before the first or past the last line gives an empty text.
    QVERIFY(model.lineText(-1).isEmpty());
    QVERIFY(model.lineText(expected.size()).isEmpty());
}

void TstLogModel::rolesCarryTheStyle() {
    TLogModel model;
    model.appendLine(QStringLiteral(">[Warn]"), TLogModel::HeadKind, 8, false, std::nullopt);
    model.appendLine(QStringLiteral("fault"), 5, 12, true, kRed);
    model.flush();

    const QModelIndex head = model.index(0, 0);
    QCOMPARE(head.data(TLogModel::LineKindRole).toInt(), TLogModel::HeadKind);
    QCOMPARE(head.data(TLogModel::PointSizeRole).toInt(), 8);
    QCOMPARE(head.data(TLogModel::BoldRole).toBool(), false);
    QVERIFY(!head.data(TLogModel::ColorRole).isValid());  // window text

    const QModelIndex msg = model.index(1, 0);
    QCOMPARE(msg.data().toString(), QStringLiteral("fault"));
    QCOMPARE(msg.data(TLogModel::LineKindRole).toInt(), 5);
    QCOMPARE(msg.data(TLogModel::PointSizeRole).toInt(), 12);
    QCOMPARE(msg.data(TLogModel::BoldRole).toBool(), true);
    QCOMPARE(msg.data(TLogModel::ColorRole).toUInt(), kRed);
    // The larger of the two sizes appended, 8 and 12.
    QCOMPARE(model.maxPointSize(), 12);

    const TLogModel::TLineStyle style = model.lineStyle(1);
    QCOMPARE(style.kind, 5);
    // rgb is optional; the fallback 0 differs from kRed, so a missing colour fails here.
    QCOMPARE(style.rgb.value_or(0), kRed);
}

void TstLogModel::clearEmptiesEverything() {
    TLogModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int i = 0; i < 100; ++i) model.appendLine(QStringLiteral("x").repeated(i), 0, 14, false, std::nullopt);
    model.flush();
    // Left unflushed on purpose, so that clear() meets both announced rows and a waiting one.
    model.appendLine(QStringLiteral("pending"), 0, 12, false, std::nullopt);
    // The spies start after the first flush, so they count only what clear() and the later append
    // cause.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.lineCount(), 0);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.textBytes(), 0);
    QCOMPARE(model.maxPointSize(), 0);
    QCOMPARE(model.maxTextLength(), 0);

    // A line that was pending when the model was cleared is gone for good.
    model.appendLine(QStringLiteral("after"), 0, 12, false, std::nullopt);
    QVERIFY(inserted.wait());
    QCOMPARE(inserted.count(), 1);
    // First and last are both 0: the batch holds "after" alone, without the earlier pending line.
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 0);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.lineText(0), QStringLiteral("after"));
}

void TstLogModel::lineBreaksGiveOneRowPerLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("one line") << "plain" << QStringList{"plain"};
    // CR LF is one break, not two, so no empty row appears between the lines.
    QTest::newRow("CR LF") << "Local IP:\r\n192.168.1.5\r\n10.0.0.2" << QStringList{"Local IP:", "192.168.1.5", "10.0.0.2"};
    QTest::newRow("LF and CR") << "a\nb\rc" << QStringList{"a", "b", "c"};
    // Each break at the end opens a row of its own, so two of them give two empty rows.
    QTest::newRow("breaks at the end") << "Local IP:\r\n127.0.0.1\r\n\r\n"
                                       << QStringList{"Local IP:", "127.0.0.1", "", ""};
    QTest::newRow("port in use") << "Port Is Occupied\r\nPort: 48899\r\nProcess ID: 7\r\nPath: /usr/bin/socat"
                                 << QStringList{"Port Is Occupied", "Port: 48899", "Process ID: 7", "Path: /usr/bin/socat"};
    // An empty entry still takes one row.
    QTest::newRow("empty") << "" << QStringList{""};
}

void TstLogModel::lineBreaksGiveOneRowPerLine() {
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    TLogModel model;
    model.appendLine(QStringLiteral("before"), TLogModel::HeadKind, 8, false, std::nullopt);
    model.appendLine(text, ltWarn, 12, true, 0xFFFF0000u);
    model.appendLine(QStringLiteral("after"), TLogModel::HeadKind, 8, false, std::nullopt);
    model.flush();
    QCOMPARE(model.lineCount(), int(rows.size()) + 2);
    QCOMPARE(model.rowCount(), model.lineCount());
    for (int r = 0; r < rows.size(); ++r) {
        // Row 0 is "before", so the rows of the entry start at 1.
        const int i = r + 1;
        QCOMPARE(model.lineText(i), rows[r]);
        // Only the rows after an entry's first one are marked as continuing it.
        QCOMPARE(model.continuesEntry(i), r > 0);
        QCOMPARE(model.lineStyle(i).kind, int(ltWarn));
        // Each row gives the whole entry back, as its tool tip too.
        QCOMPARE(model.entryText(i), text);
        QCOMPARE(model.index(i, 0).data(Qt::ToolTipRole).toString(), text);
    }
    QCOMPARE(model.entryText(0), QStringLiteral("before"));
    QCOMPARE(model.entryText(model.lineCount() - 1), QStringLiteral("after"));
    // The entry that follows a split one starts afresh and is not taken for its continuation.
    QVERIFY(!model.continuesEntry(model.lineCount() - 1));
}

void TstLogModel::overlongEntriesAreCut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");
    const qsizetype max = TLogModel::MaxEntryChars;
    QTest::newRow("at the limit") << QString(max, u'a') << false;
    QTest::newRow("one past") << QString(max + 1, u'a') << true;
    // 350000 times three characters is 1050000.
    QTest::newRow("a megabyte of hex") << QStringLiteral("AB ").repeated(350000) << true;
    // The cut never splits a surrogate pair.
    QTest::newRow("emoji across the cut") << QString(max - 65, u'a') + QStringLiteral("\U0001F600").repeated(64) << true;
}

void TstLogModel::overlongEntriesAreCut() {
    QFETCH(QString, text);
    QFETCH(bool, cut);
    // As a console writes it.
    TLogModel model;
    TRichEditCtrl console(&model, QString());
    // With this filter the console writes no head line, so the message is the only line and has
    // index 0.
    console.HeadFilter = headSet({htNull});
    console.AddRxOther(text);
    QCOMPARE(model.lineCount(), 1);
    const QString kept = model.lineText(0);
    QCOMPARE(kept, TLogModel::cutEntry(text));
    // The limit covers the note as well, so the text gives up room for it.
    QVERIFY(kept.size() <= TLogModel::MaxEntryChars);
    QCOMPARE(kept == text, !cut);
    if (!cut) return;
    // The note states the length of the whole received text, not that of the part kept.
    const QString note = resStr(QStringLiteral("resLogLineCut")).arg(text.size());
    QVERIFY2(kept.endsWith(note), qPrintable(kept.right(80)));
    // What stands before the note must be an unchanged beginning of the text.
    QVERIFY(text.startsWith(kept.chopped(note.size())));
    // In the emoji row 64 surrogate pairs follow max - 65 single units, so a cut in that stretch
    // could fall between two halves. A high surrogate left at the end would show it.
    QVERIFY(!kept.chopped(note.size()).back().isHighSurrogate());
}

// A received text that looks like markup: its tip shows it as it came.
void TstLogModel::markupInTipsShowsLiterally() {
    TLogModel model;
    const QString text = QStringLiteral("<font size=7 color=red>66</font> & <img src=x>");
    model.appendLine(text, ltRxOther, 12, true, std::nullopt);
    model.flush();
    const QString tip = model.index(0, 0).data(Qt::ToolTipRole).toString();
    QVERIFY(!tip.contains(QStringLiteral("<font")) && !tip.contains(QStringLiteral("<img")));
    // The escaped form has to be there too, so a tip that merely dropped the tags would fail.
    QVERIFY(tip.contains(text.toHtmlEscaped()));
    QVERIFY(tip.startsWith(u'<'));  // so the tip takes it as rich text and shows the escapes as characters
}

QTEST_GUILESS_MAIN(TstLogModel)
#include "tst_log_model.moc"
