/*
 * Drives a shown TLogView through a TRichEditCtrl that logs into a TLogModel, and checks
 * scrolling, colours, row height, width, clearing, copying and multi-line entries. A logged entry
 * adds a head line and its text lines, so a one-line entry makes two rows, or one when HeadFilter
 * is 0. Row counts are awaited with QTRY_COMPARE, since rows may reach the view after the logging
 * call has returned; the checks on positions and scroll bars come after that wait.
 */
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "base/log_model.h"
#include "base/rich_edit_ctrl.h"
#include "ui/log_view.h"

namespace {

// Pixels of the row's rectangle that are near the colour, allowing for antialiasing.
int pixelsNear(const QImage &image, const QRect &rect, QColor target) {
    // Red, green and blue must each differ by less than 40: for a target of (255, 0, 0), the pixel
    // (220, 30, 30) counts and (210, 0, 0) does not. The rectangle is cut to the image first, so
    // no pixel outside it is read, and a row wholly outside gives 0.
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - target.red()) < 40 && qAbs(c.green() - target.green()) < 40 &&
                qAbs(c.blue() - target.blue()) < 40)
                ++n;
        }
    }
    return n;
}

}  // namespace

class TstLogView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void followsTheNewestLine();
    void paintsEachLineInItsColour();
    void rowsGrowWithTheLargestFont();
    void widthFollowsTheLongestLine();
    void ctrlDeleteClears();
    void copiesSelectedLines();
    void multiLineEntryReadsWhole();

private:
    TLogModel *m_model = nullptr;
    TRichEditCtrl *m_log = nullptr;
    TLogView *m_view = nullptr;
};

// Qt Test runs init before and cleanup after each test function, so each one starts with an empty
// model and a new view.
void TstLogView::init() {
    m_model = new TLogModel;
    m_log = new TRichEditCtrl(m_model, QStringLiteral("COM3"));
    // The width tests measure their text at this same size, so the two must change together.
    m_log->MsgFontSize = 12;
    m_view = new TLogView;
    m_view->setLogModel(m_model);
    m_view->resize(300, 200);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

// Reverse order of creation: the view and the log control go before the model they were given.
void TstLogView::cleanup() {
    delete m_view;
    delete m_log;
    delete m_model;
}

void TstLogView::followsTheNewestLine() {
    // 5000 entries of a head and a text line give 10000 rows, the last at index 9999.
    for (int i = 0; i < 5000; ++i) m_log->AddTx(QStringLiteral("01 03 00 B3 00 01 75 ED "));
    QTRY_COMPARE(m_view->model()->rowCount(), 10000);
    QScrollBar *bar = m_view->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->maximum() > 0);
    const QModelIndex last = m_model->index(9999, 0);
    QVERIFY(m_view->viewport()->rect().contains(m_view->visualRect(last)));
    // Row to position and position back to row must agree, even this far down the list.
    QCOMPARE(m_view->indexAt(m_view->visualRect(last).center()), last);

    // Scrolled away by the operator, new lines leave the view where it is;
    // back at the end, it follows them again.
    bar->setValue(0);
    QVERIFY(!m_view->viewport()->rect().intersects(m_view->visualRect(last)));
    m_log->AddRxOk(QStringLiteral("01 03 02 00 01 79 84 "));
    QTRY_COMPARE(m_view->model()->rowCount(), 10002);
    // The two new rows lengthen the range, but the position stays at the top.
    QCOMPARE(bar->value(), 0);
    bar->setValue(bar->maximum());
    m_log->AddRxOk(QStringLiteral("01 03 02 00 01 79 84 "));
    QTRY_COMPARE(m_view->model()->rowCount(), 10004);
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(m_view->viewport()->rect().contains(m_view->visualRect(m_model->index(10003, 0))));
}

void TstLogView::paintsEachLineInItsColour() {
    QPalette palette = m_view->palette();
    // A colour unlike the red and blue expected below, so a hint drawn in it must have taken it
    // from the palette.
    palette.setColor(QPalette::WindowText, QColor(200, 0, 200));
    palette.setColor(QPalette::Base, Qt::white);
    m_view->setPalette(palette);
    // Without head lines, rows 0, 1 and 2 are the warning, the hint and the sent line.
    m_log->HeadFilter = 0;
    m_log->MsgFontSize = 16;
    // Full blocks give large areas of one colour, with few blended pixels at the edges.
    m_log->AddWarn(QStringLiteral("██████"));
    m_log->AddHint(QStringLiteral("██████"));
    m_log->AddTx(QStringLiteral("██████"));
    QTRY_COMPARE(m_view->model()->rowCount(), 3);

    const QImage image = m_view->viewport()->grab().toImage();
    const QRect warn = m_view->visualRect(m_model->index(0, 0));
    const QRect hint = m_view->visualRect(m_model->index(1, 0));
    const QRect tx = m_view->visualRect(m_model->index(2, 0));
    QVERIFY(pixelsNear(image, warn, QColor(255, 0, 0)) > 20);
    QCOMPARE(pixelsNear(image, warn, QColor(200, 0, 200)), 0);
    QVERIFY(pixelsNear(image, hint, QColor(200, 0, 200)) > 20);  // window text
    QVERIFY(pixelsNear(image, tx, QColor(0, 0, 255)) > 20);
}

void TstLogView::rowsGrowWithTheLargestFont() {
    m_log->AddHint(QStringLiteral("small"));
    QTRY_COMPARE(m_view->model()->rowCount(), 2);
    const int small = m_view->rowHeight();
    // The new size comes with the second entry, yet the rows of the first must grow with it: the
    // one height is set by the largest font.
    m_log->MsgFontSize = 30;
    m_log->AddHint(QStringLiteral("large"));
    QTRY_COMPARE(m_view->model()->rowCount(), 4);
    QVERIFY(m_view->rowHeight() > small);
    // Every row, head lines too, has the one height.
    QCOMPARE(m_view->visualRect(m_model->index(0, 0)).height(), m_view->rowHeight());
    QCOMPARE(m_view->visualRect(m_model->index(3, 0)).height(), m_view->rowHeight());
}

void TstLogView::widthFollowsTheLongestLine() {
    m_log->AddHint(QStringLiteral("short"));
    QTRY_COMPARE(m_view->model()->rowCount(), 2);
    QCOMPARE(m_view->horizontalScrollBar()->maximum(), 0);

    // 9 characters repeated 40 times make 360, far wider than the 300 pixel view.
    const QString frame = QStringLiteral("01 03 20 ").repeated(40);
    m_log->AddRxOk(frame);
    QTRY_COMPARE(m_view->model()->rowCount(), 4);
    QFont font = m_view->font();
    font.setPointSize(12);
    const int textWidth = QFontMetrics(font).horizontalAdvance(frame);
    QScrollBar *bar = m_view->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // Scrolled fully right, the end of the frame is in view.
    QVERIFY(bar->maximum() + m_view->viewport()->width() >= textWidth);
    // Maximum plus viewport width is the width of the content. This upper limit makes sure it
    // follows the text and is not merely large.
    QVERIFY(bar->maximum() + m_view->viewport()->width() <= textWidth + 200);

    m_model->clear();
    QTRY_COMPARE(bar->maximum(), 0);
}

void TstLogView::ctrlDeleteClears() {
    m_log->AddHint(QStringLiteral("one"));
    QTRY_COMPARE(m_view->model()->rowCount(), 2);
    // Delete without Ctrl must leave the head and text line alone.
    QTest::keyClick(m_view, Qt::Key_Delete);
    QCOMPARE(m_model->lineCount(), 2);
    QTest::keyClick(m_view, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_model->lineCount(), 0);
    QCOMPARE(m_view->model()->rowCount(), 0);
    // A cleared log must still take and show new entries.
    m_log->AddHint(QStringLiteral("two"));
    QTRY_COMPARE(m_view->model()->rowCount(), 2);
}

void TstLogView::copiesSelectedLines() {
    m_log->HeadFilter = 0;
    for (const char *s : {"a", "b", "c", "d"}) m_log->AddHint(QString::fromLatin1(s));
    QTRY_COMPARE(m_view->model()->rowCount(), 4);
    m_view->selectionModel()->select(QItemSelection(m_model->index(1, 0), m_model->index(2, 0)),
                                     QItemSelectionModel::Select);
    QTest::keyClick(m_view, Qt::Key_C, Qt::ControlModifier);
    // Selected rows are joined by a line feed, with none after the last.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("b\nc"));
}

// The port-in-use warning: one row per line, and the long path can be scrolled
// fully into view.
void TstLogView::multiLineEntryReadsWhole() {
    // 5 + 12 * 19 + 6 = 239 characters, too long for the view.
    const QString path = QStringLiteral("/opt/") + QStringLiteral("a-long-folder-name/").repeated(12) + QStringLiteral("holder");
    const QString warning = QStringLiteral("Port Is Occupied\r\nPort: 48899\r\nProcess ID: 4242\r\nPath: ") + path;
    m_log->AddWarn(warning);
    QTRY_COMPARE(m_view->model()->rowCount(), 5);  // the head and four lines
    const QStringList rows{"Port Is Occupied", "Port: 48899", "Process ID: 4242", "Path: " + path};
    for (int r = 0; r < rows.size(); ++r) {
        const QModelIndex i = m_model->index(r + 1, 0);
        QCOMPARE(i.data().toString(), rows[r]);
        // Each row holds its own line, but its tool tip gives the whole entry with the line
        // breaks.
        QCOMPARE(i.data(Qt::ToolTipRole).toString(), warning);
        QCOMPARE(m_view->visualRect(i).height(), m_view->rowHeight());
    }
    QFont font = m_view->font();
    font.setPointSize(12);
    // Bold text is usually wider than plain, so a bound measured in the plain font could pass with
    // the end of the path cut off.
    font.setBold(true);
    const int pathWidth = QFontMetrics(font).horizontalAdvance(rows.last());
    QScrollBar *bar = m_view->horizontalScrollBar();
    QVERIFY(bar->maximum() + m_view->viewport()->width() >= pathWidth);
}

QTEST_MAIN(TstLogView)
#include "tst_log_view.moc"
