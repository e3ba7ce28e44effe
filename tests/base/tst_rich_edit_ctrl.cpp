/*
 * Checks how messages become lines in a log model: an optional head line built from HeadFilter,
 * then the message in the look of its type. The Add methods write through TRichEditCtrl into a
 * TLogModel, and the tests read the lines and styles back from the model. The stream switch and
 * the two clear thresholds are shared by the whole process, so cleanup restores them after every
 * test. With a head, a message takes two rows, head first, which is why the tests expect messages
 * at odd indexes.
 */
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "base/log_model.h"
#include "base/rich_edit_ctrl.h"

namespace {

// The colours are written as alpha, red, green, blue. They are compared as whole numbers, so the
// FF for full opacity has to match too.
constexpr quint32 kBlue = 0xFF0000FFu;
constexpr quint32 kGreen = 0xFF008000u;
constexpr quint32 kRed = 0xFFFF0000u;

// Copies the lines in row order, so that one comparison checks both their number and their texts.
QStringList texts(const TLogModel &model) {
    QStringList out;
    for (int i = 0; i < model.lineCount(); ++i) out.append(model.lineText(i));
    return out;
}

// The groups capture numbers for headStampsAreNow. Milliseconds follow a colon, not a dot, as in
// [10:00:00:001].
const QString kTime = QStringLiteral(R"(\[(\d\d):(\d\d):(\d\d):(\d\d\d)\])");
const QString kDate = QStringLiteral(R"(\[(\d\d\d\d)-(\d\d)-(\d\d)\])");

}  // namespace

class TstRichEditCtrl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void headLine_data();
    void headLine();
    void headStampsAreNow();
    void streamSwitchHoldsBackDataLinesOnly();
    void messageLook_data();
    void messageLook();
    void writerNameAndPrefix();
    void clearsAnOverfullView();
    void clearsAViewOfTooMuchText();
    void addDataRenderings_data();
    void addDataRenderings();
    void saveToFile();
    void appendAfterTheViewIsGone();

private:
    // The log works on this model through a plain pointer given at construction. Being declared
    // first, the model is also destroyed last.
    std::unique_ptr<TLogModel> m_model;
    std::unique_ptr<TRichEditCtrl> m_log;
};

// Each test and each data row starts with an empty model, a fresh log and the stream switch on.
void TstRichEditCtrl::init() {
    m_model = std::make_unique<TLogModel>();
    m_log = std::make_unique<TRichEditCtrl>(m_model.get(), QString());
    m_log->MsgFontSize = 12;
    setStreamSwitch(true);
}

// The log goes before the model it writes to. The thresholds are static, so a limit of 10 lines
// left behind would clear the view in later tests.
void TstRichEditCtrl::cleanup() {
    m_log.reset();
    m_model.reset();
    setStreamSwitch(true);
    TRichEditCtrl::setClearThreshold(TRichEditCtrl::MaxViewLines);
    TRichEditCtrl::setClearThresholdBytes(TRichEditCtrl::MaxViewTextBytes);
}

// filter is the head set as a bit mask and hat the tag for the kind of data. A part with nothing
// to show is left out, and when no part remains there is no head line at all, not a lone ">".
void TstRichEditCtrl::headLine_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("whois");
    QTest::addColumn<int>("hat");
    QTest::addColumn<QString>("head");  // a pattern; empty: no head line

    const int lineType = headSet({htLineType});
    QTest::newRow("default filter, serial link") << int(headSet({htLineType, htWhois, htTime})) << int(ltTx)
                                                 << "COM3" << int(haHex) << (R"(>\[Tx ->\]\[COM3\])" + kTime);
    // Expects the same head as the row above, which ties the bare number to the set of line type,
    // writer and time.
    QTest::newRow("default filter is 42") << 42 << int(ltTx) << "COM3" << int(haHex)
                                          << (R"(>\[Tx ->\]\[COM3\])" + kTime);
    QTest::newRow("empty writer adds nothing") << 42 << int(ltTx) << "" << int(haHex) << (R"(>\[Tx ->\])" + kTime);
    // The three receive types share one tag; only the look of the message line tells them apart.
    QTest::newRow("ltRxOk") << lineType << int(ltRxOk) << "w" << int(haHex) << R"(>\[Rx <-\])";
    QTest::newRow("ltRxErr") << lineType << int(ltRxErr) << "w" << int(haHex) << R"(>\[Rx <-\])";
    QTest::newRow("ltRxOther") << lineType << int(ltRxOther) << "w" << int(haHex) << R"(>\[Rx <-\])";
    QTest::newRow("ltHint") << lineType << int(ltHint) << "w" << int(haUnknow) << R"(>\[Hint\])";
    QTest::newRow("ltWarn") << lineType << int(ltWarn) << "w" << int(haUnknow) << R"(>\[Warn\])";
    QTest::newRow("ltOk") << lineType << int(ltOk) << "w" << int(haUnknow) << R"(>\[Success\])";
    QTest::newRow("ltCustom") << lineType << int(ltCustom) << "w" << int(haUnknow) << R"(>\[Custom\])";
    QTest::newRow("writer only") << int(headSet({htWhois})) << int(ltHint) << "dev" << int(haUnknow) << R"(>\[dev\])";
    QTest::newRow("writer only, empty: no head") << int(headSet({htWhois})) << int(ltHint) << "" << int(haUnknow)
                                                 << "";
    QTest::newRow("date only") << int(headSet({htDate})) << int(ltOk) << "w" << int(haUnknow) << (">" + kDate);
    QTest::newRow("time only") << int(headSet({htTime})) << int(ltOk) << "w" << int(haUnknow) << (">" + kTime);
    QTest::newRow("tag hex") << int(headSet({htHexAscType})) << int(ltRxOk) << "w" << int(haHex) << R"(>\[Hex\])";
    QTest::newRow("tag asc") << int(headSet({htHexAscType})) << int(ltRxOk) << "w" << int(haAsc) << R"(>\[Asc\])";
    QTest::newRow("tag unknow: no head") << int(headSet({htHexAscType})) << int(ltHint) << "w" << int(haUnknow) << "";
    // 46 is 42 plus 4, and the added bit brings the tag for the kind of data. With haUnknow there
    // is no such tag, so this head ends with the time.
    QTest::newRow("udp server hint has no tag")
        << 46 << int(ltHint) << "192.168.1.5:48899" << int(haUnknow)
        << (R"(>\[Hint\]\[192\.168\.1\.5:48899\])" + kTime);
    QTest::newRow("udp server data ends with its tag")
        << 46 << int(ltRxOk) << "192.168.1.5:48899" << int(haAsc)
        << (R"(>\[Rx <-\]\[192\.168\.1\.5:48899\])" + kTime + R"(\[Asc\])");
    // The set is given in mixed order, yet the head keeps its own: line type, writer, date, time,
    // tag.
    QTest::newRow("every member, in order")
        << int(headSet({htTime, htDate, htWhois, htHexAscType, htLineType})) << int(ltWarn) << "w" << int(haHex)
        << (R"(>\[Warn\]\[w\])" + kDate + kTime + R"(\[Hex\])");
    // htNull wins over the other members: the rest of this set would give a full head.
    QTest::newRow("htNull: no head") << int(headSet({htNull, htLineType, htWhois, htTime})) << int(ltWarn) << "w"
                                     << int(haHex) << "";
    QTest::newRow("empty filter: no head") << 0 << int(ltWarn) << "w" << int(haHex) << "";
}

void TstRichEditCtrl::headLine() {
    QFETCH(int, filter);
    QFETCH(int, type);
    QFETCH(QString, whois);
    QFETCH(int, hat);
    QFETCH(QString, head);

    m_log->HeadFilter = TsetHeadType(filter);
    // Differs from the 8 that messageLook finds on an untouched log, so the check below shows that
    // the setting is used.
    m_log->HeadFontSize = 9;
    m_log->AddLine(QStringLiteral("msg"), TeLineType(type), whois, THexAscType(hat));

    // Comparing the whole list also proves that no empty line was written in place of the head.
    if (head.isEmpty()) {
        QCOMPARE(texts(*m_model), QStringList{QStringLiteral("msg")});
        return;
    }
    QCOMPARE(m_model->lineCount(), 2);
    const QString text = m_model->lineText(0);
    // The anchored pattern has to cover the whole line. A plain search would accept a head with an
    // extra tag at its end.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(head)).match(text).hasMatch(), qPrintable(text));
    const TLogModel::TLineStyle style = m_model->lineStyle(0);
    QCOMPARE(style.kind, TLogModel::HeadKind);
    QCOMPARE(style.pointSize, 9);
    QCOMPARE(style.bold, false);
    QVERIFY(!style.rgb);  // window text
    QCOMPARE(m_model->lineText(1), QStringLiteral("msg"));
}

// Takes the time before and after the call and expects the stamp in between. Both date and time
// must be in the head to rebuild a full moment.
void TstRichEditCtrl::headStampsAreNow() {
    m_log->HeadFilter = headSet({htDate, htTime});
    const QDateTime before = QDateTime::currentDateTime();
    m_log->AddOk(QStringLiteral("x"));
    const QDateTime after = QDateTime::currentDateTime();

    const auto m = QRegularExpression(QRegularExpression::anchoredPattern(">" + kDate + kTime))
                       .match(m_model->lineText(0));
    QVERIFY(m.hasMatch());
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Groups 1 to 3 come from the date and 4 to 7 from the time, because the date stands first in
    // the head.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
    const QDateTime stamp(date, time);
    // The bounds are inclusive: stamps count whole milliseconds, and all three may fall in the
    // same one.
    QVERIFY2(stamp >= before && stamp <= after,
             qPrintable(stamp.toString(Qt::ISODateWithMs)));
}

// The switch acts on the line type, not on the method called: AddLine with ltTx and AddData are
// held back just like AddTx.
void TstRichEditCtrl::streamSwitchHoldsBackDataLinesOnly() {
    setStreamSwitch(false);
    QVERIFY(!streamSwitch());
    m_log->AddTx(QStringLiteral("01 03 "));
    m_log->AddRxOk(QStringLiteral("01 03 "));
    m_log->AddRxErr(QStringLiteral("01 83 "));
    m_log->AddRxOther(QStringLiteral("?? "));
    m_log->AddLine(QStringLiteral("raw"), ltTx, QStringLiteral("w"), haHex);
    m_log->AddData(QByteArray::fromHex("0103"), ltRxOk, QStringLiteral("w"));
    QCOMPARE(m_model->lineCount(), 0);  // not even a head

    m_log->AddWarn(QStringLiteral("warned"));
    m_log->AddHint(QStringLiteral("hinted"));
    m_log->AddOk(QStringLiteral("done"));
    m_log->AddLine(QStringLiteral("custom"), ltCustom, QString(), haUnknow);
    const QStringList lines = texts(*m_model);
    // Four messages with a head each give 8 lines, the messages at 1, 3, 5 and 7. A ninth would
    // mean that a held-back line was kept and written later.
    QCOMPARE(lines.size(), 8);
    QVERIFY(lines.at(0).startsWith(QStringLiteral(">[Warn]")));
    QCOMPARE(lines.at(1), QStringLiteral("warned"));
    QCOMPARE(lines.at(3), QStringLiteral("hinted"));
    QCOMPARE(lines.at(5), QStringLiteral("done"));
    QCOMPARE(lines.at(7), QStringLiteral("custom"));

    setStreamSwitch(true);
    m_log->AddTx(QStringLiteral("01 03 "));
    // Only the new line and its head are added to the 8; what was held back is lost, not delayed.
    QCOMPARE(m_model->lineCount(), 10);
}

// 0 can stand for "no colour" because the real colours have FF as alpha and are never 0. It is
// written 0u since QTest wants the value's type to match the quint32 column.
void TstRichEditCtrl::messageLook_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("rgb");  // 0: window text
    QTest::addColumn<bool>("bold");
    QTest::newRow("ltTx") << int(ltTx) << kBlue << false;
    QTest::newRow("ltRxOk") << int(ltRxOk) << kGreen << false;
    QTest::newRow("ltRxErr") << int(ltRxErr) << kRed << true;
    QTest::newRow("ltRxOther") << int(ltRxOther) << 0u << true;
    QTest::newRow("ltHint") << int(ltHint) << 0u << true;
    QTest::newRow("ltWarn") << int(ltWarn) << kRed << true;
    QTest::newRow("ltOk") << int(ltOk) << kGreen << true;
    QTest::newRow("ltCustom") << int(ltCustom) << 0u << true;
}

void TstRichEditCtrl::messageLook() {
    QFETCH(int, type);
    QFETCH(quint32, rgb);
    QFETCH(bool, bold);
    // Not the 12 from init, so the size found in the style must come from this setting at the time
    // of the call.
    m_log->MsgFontSize = 13;
    m_log->AddLine(QStringLiteral("m"), TeLineType(type), QStringLiteral("w"), haUnknow);
    QCOMPARE(m_model->lineCount(), 2);
    const TLogModel::TLineStyle style = m_model->lineStyle(1);
    QCOMPARE(style.kind, type);
    QCOMPARE(style.pointSize, 13);
    QCOMPARE(style.bold, bold);
    // Window text is an unset colour, not black, so the presence of a value is checked before the
    // value is read.
    QCOMPARE(style.rgb.has_value(), rgb != 0);
    if (rgb) QCOMPARE(*style.rgb, rgb);
    // The head line keeps its own look whatever the type.
    QCOMPARE(m_model->lineStyle(0).pointSize, 8);
    QVERIFY(!m_model->lineStyle(0).bold);
    QVERIFY(!m_model->lineStyle(0).rgb);
}

// A call without a writer uses Whois, and so does one with an empty writer, as the last call
// shows. A writer given in the call holds for that message alone: "other" does not replace COM3.
// The prefix is joined directly to the message, with no blank.
void TstRichEditCtrl::writerNameAndPrefix() {
    m_log->HeadFilter = headSet({htWhois});
    m_log->Whois = QStringLiteral("COM3");
    m_log->AddTx(QStringLiteral("01 "));
    m_log->AddWarn(QStringLiteral("w1"));
    m_log->AddWarn(QStringLiteral("w2"), QStringLiteral("other"));
    m_log->AddHint(QStringLiteral("msg"), QString(), QStringLiteral("md:"));
    const QStringList expected{">[COM3]", "01 ", ">[COM3]", "w1", ">[other]", "w2", ">[COM3]", "md:msg"};
    QCOMPARE(texts(*m_model), expected);
}

// The limit is tested before a message is written, so the view can pass it by one message. With a
// limit of 10, the sixth hint finds 10 lines and makes 12; the warning finds 12, clears, and
// leaves only its own two.
void TstRichEditCtrl::clearsAnOverfullView() {
    TRichEditCtrl::setClearThreshold(10);
    for (int i = 0; i < 5; ++i) m_log->AddHint(QString::number(i));
    QCOMPARE(m_model->lineCount(), 10);
    m_log->AddHint(QStringLiteral("at the limit"));  // 10 lines is not more than 10
    QCOMPARE(m_model->lineCount(), 12);

    // A held-back data line neither writes nor clears.
    setStreamSwitch(false);
    m_log->AddTx(QStringLiteral("01 "));
    QCOMPARE(m_model->lineCount(), 12);
    setStreamSwitch(true);

    m_log->AddWarn(QStringLiteral("newest"));
    QCOMPARE(m_model->lineCount(), 2);
    QVERIFY(m_model->lineText(0).startsWith(QStringLiteral(">[Warn]")));
    QCOMPARE(m_model->lineText(1), QStringLiteral("newest"));
}

// Few lines, but long ones: the text alone bounds the view too.
void TstRichEditCtrl::clearsAViewOfTooMuchText() {
    const QString line(1000, u'F');
    // Text counts two bytes a character, so a line of 1000 takes 2000 and ten lines exactly reach
    // the limit. The eleventh is still added, since 20,000 is not more than 20,000; the next
    // message finds 22,000 and clears.
    TRichEditCtrl::setClearThresholdBytes(10 * 2000);
    // Without heads each message is one line and the byte sums stay exact.
    m_log->HeadFilter = headSet({htNull});
    for (int i = 0; i < 11; ++i) m_log->AddRxOther(line);
    QCOMPARE(m_model->lineCount(), 11);  // 22,000 bytes, over the limit only now
    m_log->AddRxOther(QStringLiteral("newest"));
    QCOMPARE(m_model->lineCount(), 1);
    QCOMPARE(m_model->lineText(0), QStringLiteral("newest"));
    // The limit the tool runs with.
    TRichEditCtrl::setClearThresholdBytes(TRichEditCtrl::MaxViewTextBytes);
    const QString longLine(TLogModel::MaxEntryChars, u'E');
    // The number of longest entries that fit in the limit. The text of "newest", still in the
    // view, then tips the sum over it.
    const int lines = int(TRichEditCtrl::MaxViewTextBytes / (longLine.size() * 2));
    for (int i = 0; i < lines; ++i) m_log->AddRxOther(longLine);
    // "newest" and the long lines: just over 64 MB, still all there.
    QCOMPARE(m_model->lineCount(), lines + 1);
    QVERIFY(m_model->textBytes() > TRichEditCtrl::MaxViewTextBytes);
    m_log->AddRxOther(QStringLiteral("after"));
    QCOMPARE(m_model->lineCount(), 1);
}

// Hex puts a blank after every byte, the last included. Asc turns each byte into the character
// with the same code, so C5 becomes U+00C5 and 01 stays a control character.
void TstRichEditCtrl::addDataRenderings_data() {
    QTest::addColumn<int>("hat");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    const QByteArray frame = QByteArray::fromHex("0103000AC5");
    QTest::newRow("hex") << int(haHex) << frame << QStringList{">[Rx <-][w][Hex]", "01 03 00 0A C5 "};
    QTest::newRow("asc") << int(haAsc) << QByteArray("NET-IO\x01\xC5", 8)
                         << QStringList{">[Rx <-][w][Asc]", QStringLiteral("NET-IO\u0001\u00C5")};
    // haUnknow writes the bytes twice, hex first and then asc, each with its own head and tag.
    QTest::newRow("both") << int(haUnknow) << QByteArray("AB")
                          << QStringList{">[Rx <-][w][Hex]", "41 42 ", ">[Rx <-][w][Asc]", "AB"};
    // Empty data is still logged: a head and an empty message line.
    QTest::newRow("no bytes") << int(haHex) << QByteArray() << QStringList{">[Rx <-][w][Hex]", ""};
}

void TstRichEditCtrl::addDataRenderings() {
    QFETCH(int, hat);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    m_log->HeadFilter = headSet({htLineType, htWhois, htHexAscType});
    m_log->DataHexAscType = THexAscType(hat);
    m_log->AddData(bytes, ltRxOk, QStringLiteral("w"));
    QCOMPARE(texts(*m_model), lines);
    // The messages sit at the odd indexes, so in the "both" row each rendering must carry the type
    // passed to AddData.
    for (int i = 1; i < lines.size(); i += 2) QCOMPARE(m_model->lineStyle(i).kind, int(ltRxOk));
}

void TstRichEditCtrl::saveToFile() {
    // An empty head set leaves only the messages, so the file's content does not depend on the
    // time of the run.
    m_log->HeadFilter = 0;
    m_log->AddHint(QStringLiteral("端口被占用"));
    m_log->AddWarn(QStringLiteral("second"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QVERIFY(m_log->Save2File(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("端口被占用\nsecond\n"));

    // Save2File does not create a missing folder; it returns false.
    QVERIFY(!m_log->Save2File(dir.filePath(QStringLiteral("missing/log.txt"))));
}

// The model may be destroyed before the log. view() then gives null instead of a dangling pointer,
// adding does nothing, and saving reports failure.
void TstRichEditCtrl::appendAfterTheViewIsGone() {
    m_model.reset();
    QVERIFY(!m_log->view());
    m_log->AddWarn(QStringLiteral("lost"));  // nothing to write to; nothing happens
    QVERIFY(!m_log->Save2File(QStringLiteral("/tmp/never-written")));
}

QTEST_GUILESS_MAIN(TstRichEditCtrl)
#include "tst_rich_edit_ctrl.moc"
