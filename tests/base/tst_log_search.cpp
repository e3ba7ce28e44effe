// Find over the log's lines and saving the log as text.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "base/log_model.h"
#include "base/log_search.h"
#include "base/log_text_file.h"

namespace {

// Every line gets a default style, since the checks below look at texts, rows and counts, not at
// looks.
void fill(TLogModel &model, const QStringList &lines) {
    for (const QString &l : lines) model.appendLine(l, TLogModel::TLineStyle{});
}

// The index in this list is the row number expected in steps_data, so inserting a line shifts
// those rows. Rows 3 and 6 hold the same bytes in different letter case and count as two matches
// for one text.
const QStringList kLines{
    ">[Tx ->][ttyUSB0][10:00:00:001]",  // 0
    "01 03 00 B3 00 01 ",               // 1
    ">[Rx <-][ttyUSB0][10:00:00:020]",  // 2
    "01 03 02 5A 4D ",                  // 3
    ">[Warn][10:00:02:000]",            // 4
    "数据超时 01 03 00 B4 00 01",       // 5
    "01 03 02 5a 4d ",                  // 6
};

}  // namespace

class TstLogSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // from is the row to step from, with -1 for no starting row; an expected row of -1 means
    // nothing was found.
    void steps_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("matches");
        QTest::newRow("from the top") << "5A 4D" << -1 << true << 3 << 2;
        QTest::newRow("case ignored") << "5a 4d" << 3 << true << 6 << 2;
        // The starting row itself is not the answer: from 6 forward, the next match lies past the
        // end, so the search goes round to row 3.
        QTest::newRow("wraps to the top") << "5A 4D" << 6 << true << 3 << 2;
        QTest::newRow("backward from the bottom") << "5A 4D" << -1 << false << 6 << 2;
        QTest::newRow("backward wraps") << "5A 4D" << 3 << false << 6 << 2;
        QTest::newRow("backward from a line between") << "ttyUSB0" << 2 << false << 0 << 2;
        QTest::newRow("head lines are lines too") << "[Warn]" << -1 << true << 4 << 1;
        QTest::newRow("chinese text") << "超时" << 0 << true << 5 << 1;
        QTest::newRow("no match") << "FF FF" << -1 << true << -1 << 0;
        QTest::newRow("empty text finds nothing") << "" << -1 << true << -1 << 0;
    }
    void steps() {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(bool, forward);
        QFETCH(int, row);
        QFETCH(int, matches);
        TLogModel model;
        fill(model, kLines);
        TLogSearch search(&model);
        search.setText(text);
        // Only one step is taken per data row, but matchCount still counts the matches of the
        // whole log.
        QCOMPARE(forward ? search.next(from) : search.previous(from), row);
        QCOMPARE(search.matchCount(), matches);
        if (row >= 0) QVERIFY(search.ordinal(row) >= 1);
    }

    // Lines that come in after a search are found; a cleared log forgets
    // its old matches.
    void followsTheLog() {
        TLogModel model;
        fill(model, kLines);
        TLogSearch search(&model);
        search.setText(QStringLiteral("5A 4D"));
        QCOMPARE(search.matchCount(), 2);
        fill(model, {QStringLiteral("01 03 02 5A 4D ")});
        // The new line is row 7, the third match after rows 3 and 6, found without setting the
        // text again.
        QCOMPARE(search.next(6), 7);
        QCOMPARE(search.ordinal(7), 3);
        model.clear();
        QCOMPARE(search.matchCount(), 0);
        fill(model, {QStringLiteral("x"), QStringLiteral("5A 4D")});
        // Rows and ordinals start again after the clear, while the search text stays in force.
        QCOMPARE(search.next(-1), 1);
        QCOMPARE(search.ordinal(1), 1);
    }

    // The file holds exactly the model's lines, heads included, in UTF-8,
    // also those not yet shown by a view.
    void savesEveryLine() {
        TLogModel model;
        fill(model, kLines);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        // An empty string means success; otherwise the string is the reason for the failure.
        QCOMPARE(saveLogText(model, path), QString());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // join puts breaks only between lines, so the last one is added by hand.
        QCOMPARE(f.readAll(), (kLines.join(u'\n') + u'\n').toUtf8());

        model.clear();
        // Saving an empty log over the earlier file must leave nothing of its old content.
        QCOMPARE(saveLogText(model, path), QString());
        QCOMPARE(QFile(path).size(), 0);
        // A folder that does not exist: the reason, and no file.
        QVERIFY(!saveLogText(model, dir.filePath(QStringLiteral("none/log.txt"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstLogSearch)
#include "tst_log_search.moc"
