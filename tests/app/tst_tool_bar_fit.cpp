// Where a tool-bar caption breaks, and which caption style a bar takes in the
// room it has. Widths by characters stand in for drawn widths.
#include <QTest>

#include "app/tool_bar_fit.h"

// QtTest keeps data columns as QVariant, so the enum must be a known metatype for addColumn() and
// QFETCH.
Q_DECLARE_METATYPE(TCaptionStyle)

class TstToolBarFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoLinesBreakBetweenWords_data();
    void twoLinesBreakBetweenWords();
    void barTakesTheFirstStyleThatFits_data();
    void barTakesTheFirstStyleThatFits();
};

void TstToolBarFit::twoLinesBreakBetweenWords_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("twoLines");
    QTest::newRow("three words: the narrowest wider line") << "Select Product Type" << "Select\nProduct Type";
    QTest::newRow("two words") << "FW Update" << "FW\nUpdate";
    QTest::newRow("one word") << "Profiles" << "Profiles";
    QTest::newRow("a trailing space is no break") << "Restart " << "Restart ";
    // The leading space is dropped. "Clear Search" is 12 wide, against 14 for "Search Records".
    QTest::newRow("a leading space is no break") << " Clear Search Records" << "Clear Search\nRecords";
    QTest::newRow("Chinese: words not separated") << QStringLiteral("选择产品类型") << QStringLiteral("选择产品类型");
    QTest::newRow("Chinese with a Latin word") << QStringLiteral("ZEQ云") << QStringLiteral("ZEQ云");
}

void TstToolBarFit::twoLinesBreakBetweenWords() {
    QFETCH(QString, caption);
    QFETCH(QString, twoLines);
    // The caller supplies the measure; counting characters keeps the result independent of fonts.
    QCOMPARE(captionOnTwoLines(caption, [](const QString &line) { return int(line.size()); }), twoLines);
}

void TstToolBarFit::barTakesTheFirstStyleThatFits_data() {
    QTest::addColumn<int>("room");
    QTest::addColumn<TCaptionStyle>("style");
    // Three buttons of 100/60/40 px a style, 2 px apart: 304, 184 and 124 px.
    QTest::newRow("room to spare") << 1000 << TCaptionStyle::OneLine;
    // 3 * 100 for the buttons plus 2 * 2 for the gaps between them is 304, and an exact fit still
    // counts.
    QTest::newRow("one line exactly") << 304 << TCaptionStyle::OneLine;
    QTest::newRow("a pixel short of one line") << 303 << TCaptionStyle::Narrow;
    QTest::newRow("two lines exactly") << 184 << TCaptionStyle::Narrow;
    QTest::newRow("a pixel short of two lines") << 183 << TCaptionStyle::IconOnly;
    // Icons would need 124 px, but there is no smaller style to fall back to.
    QTest::newRow("not even icons fit") << 50 << TCaptionStyle::IconOnly;
}

void TstToolBarFit::barTakesTheFirstStyleThatFits() {
    QFETCH(int, room);
    QFETCH(TCaptionStyle, style);
    const QList<TBarButtonWidths> buttons(3, TBarButtonWidths{100, 60, 40});
    QCOMPARE(fitCaptionStyle(room, 2, buttons), style);
    // A bar without buttons takes OneLine whatever the room, even at 50 px.
    QCOMPARE(fitCaptionStyle(room, 2, {}), TCaptionStyle::OneLine);
}

QTEST_GUILESS_MAIN(TstToolBarFit)
#include "tst_tool_bar_fit.moc"
