/*
 * Checks how encodeGridWrite turns the cell texts of one grid row into a register-write frame. The
 * table-driven cases name a target, the texts and the edited cell, and expect either Ok with
 * certain register data or another outcome with an empty frame. Separate tests pin the header
 * bytes, the cutting of long UTF-8 names and the warning text that goes with an outcome. The
 * expected values record the encoder's exact behaviour, including input it accepts without a range
 * check, so a change there shows up as a failing row.
 */
#include <QTest>

#include "control/write_encoder.h"

// Both types serve as column types in encodes_data, so Qt's meta-type system has to know them.
Q_DECLARE_METATYPE(TDtaType)
Q_DECLARE_METATYPE(TEncodeResult::Outcome)

namespace {
// "~" stands for a cell that was never filled.
TCellValues cellsOf(const QStringList &texts) {
    TCellValues cells;
    // An emptied cell and a never filled one must stay distinct: for a number the first ends in
    // ConversionFailure, the second in Silent.
    for (const QString &t : texts) cells.append(t == QLatin1String("~") ? std::nullopt : std::optional<QString>(t));
    return cells;
}
}  // namespace

class TstWriteEncoder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds the rows by the _data suffix and runs encodes once per row, so the two names
    // must change together.
    void encodes_data();
    void encodes();
    void headerAndLength();
    void stringsCutOnWholeCharacters_data();
    void stringsCutOnWholeCharacters();
    void warningsTexts();
};

void TstWriteEncoder::encodes_data() {
    QTest::addColumn<TDtaType>("type");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("len");
    QTest::addColumn<QStringList>("cells");
    // Zero-based index into cells. It matters where a row has several cells, since some checks
    // apply to the edited cell alone.
    QTest::addColumn<int>("edited");
    QTest::addColumn<TEncodeResult::Outcome>("outcome");
    QTest::addColumn<QByteArray>("data");  // hex of the register data when Ok

    using T = TDtaType;
    using R = TEncodeResult;
    // Placeholder for rows without a frame; encodes compares the data column just for Ok.
    const QByteArray none;
    // Modbus address row and the other one-register numbers.
    QTest::newRow("address 5") << T::Tdata << 177 << 1 << QStringList{"5"} << 0 << R::Ok << QByteArray("0005");
    QTest::newRow("address 300, no 1-253 check") << T::Tdata << 177 << 1 << QStringList{"300"} << 0 << R::Ok
                                                 << QByteArray("012C");
    // A number that converts but exceeds 65535 is dropped as Silent, without a warning, while text
    // that is no number gives ConversionFailure.
    QTest::newRow("70000 above 65535") << T::Tdata << 177 << 1 << QStringList{"70000"} << 0 << R::Silent << none;
    QTest::newRow("65535 fits") << T::Tdata << 4213 << 1 << QStringList{"65535"} << 0 << R::Ok << QByteArray("FFFF");
    QTest::newRow("65536") << T::Tdata << 4213 << 1 << QStringList{"65536"} << 0 << R::Silent << none;
    // The expected bytes fit a high byte taken by division that truncates toward zero: -1 / 256 is
    // 0, and the low byte of -1 is FF.
    QTest::newRow("-1 no lower bound") << T::Tdata << 177 << 1 << QStringList{"-1"} << 0 << R::Ok << QByteArray("00FF");
    // By the same arithmetic -300 / 256 is -1, giving FF, and the low byte of -300 is D4. A plain
    // 16-bit two's complement would read FED4.
    QTest::newRow("-300") << T::Tdata << 177 << 1 << QStringList{"-300"} << 0 << R::Ok << QByteArray("FFD4");
    QTest::newRow("blanks around") << T::Tdata << 177 << 1 << QStringList{" 7 "} << 0 << R::Ok << QByteArray("0007");
    QTest::newRow("fraction refused") << T::Tdata << 177 << 1 << QStringList{"12.5"} << 0 << R::ConversionFailure
                                      << none;
    QTest::newRow("letters") << T::Tdata << 177 << 1 << QStringList{"1a"} << 0 << R::ConversionFailure << none;
    QTest::newRow("emptied cell") << T::Tdata << 177 << 1 << QStringList{""} << 0 << R::ConversionFailure << none;
    QTest::newRow("never filled") << T::Tdata << 177 << 1 << QStringList{"~"} << 0 << R::Silent << none;
    // The conversion itself fails here, before a range check can apply, so the outcome differs
    // from that of 70000.
    QTest::newRow("beyond 64 bits") << T::Tdata << 177 << 1 << QStringList{"99999999999999999999"} << 0
                                    << R::ConversionFailure << none;
    QTest::newRow("tcp port") << T::TTCPPort << 4214 << 1 << QStringList{"28899"} << 0 << R::Ok << QByteArray("70E3");
    QTest::newRow("tcp port 70000") << T::TTCPPort << 4214 << 1 << QStringList{"70000"} << 0 << R::Silent << none;
    QTest::newRow("choice 2") << T::Tchoice << 176 << 1 << QStringList{"2"} << 0 << R::Ok << QByteArray("0002");
    QTest::newRow("choice 9, caption not enforced") << T::Tchoice << 176 << 1 << QStringList{"9"} << 0 << R::Ok
                                                   << QByteArray("0009");
    // 70000 is 0x11170; the register keeps the low 16 bits, 0x1170. The same text in a Tdata cell
    // is Silent.
    QTest::newRow("choice 70000, no 65535 check") << T::Tchoice << 176 << 1 << QStringList{"70000"} << 0 << R::Ok
                                                 << QByteArray("1170");
    QTest::newRow("choice never filled") << T::Tchoice << 176 << 1 << QStringList{"~"} << 0 << R::Silent << none;

    // Addresses.
    QTest::newRow("ip") << T::Tip << 4171 << 2 << QStringList{"192.168.1.20"} << 0 << R::Ok << QByteArray("C0A80114");
    // Too few fields is a format matter, whereas a field that is present but not a number is a
    // conversion failure. "10.0.0." below has its fourth field, though empty, and so falls in the
    // second group.
    QTest::newRow("ip three fields") << T::Tip << 4171 << 2 << QStringList{"192.168.1"} << 0 << R::FormatWarning
                                     << none;
    // Fields have no upper limit: 300 is 0x12C, of which the byte 2C remains.
    QTest::newRow("ip 300 low byte") << T::Tip << 4171 << 2 << QStringList{"192.168.1.300"} << 0 << R::Ok
                                     << QByteArray("C0A8012C");
    QTest::newRow("ip letter") << T::Tip << 4171 << 2 << QStringList{"192.168.1.x"} << 0 << R::ConversionFailure
                               << none;
    // Four fields are enough; what follows the fourth is ignored.
    QTest::newRow("ip five fields") << T::Tip << 4177 << 2 << QStringList{"8.8.4.4.9"} << 0 << R::Ok
                                    << QByteArray("08080404");
    QTest::newRow("ip blanks end fields") << T::Tip << 4164 << 2 << QStringList{"10 0 0 7"} << 0 << R::Ok
                                          << QByteArray("0A000007");
    QTest::newRow("ip trailing dot") << T::Tip << 4164 << 2 << QStringList{"10.0.0."} << 0 << R::ConversionFailure
                                     << none;
    QTest::newRow("ip zeros kept, decimal") << T::Tip << 4171 << 2 << QStringList{"192.168.001.010"} << 0 << R::Ok
                                            << QByteArray("C0A8010A");
    // A leading zero doesn't switch to octal, where 08 and 09 would be invalid: 019 becomes 19, or
    // 0x13.
    QTest::newRow("ip 08 and 09 are decimal") << T::Tip << 4171 << 2 << QStringList{"10.08.09.019"} << 0 << R::Ok
                                              << QByteArray("0A080913");
    QTest::newRow("ip empty text") << T::Tip << 4164 << 2 << QStringList{""} << 0 << R::FormatWarning << none;
    QTest::newRow("ip never filled") << T::Tip << 4164 << 2 << QStringList{"~"} << 0 << R::Silent << none;

    // Serial settings: baud / parity / data bits / stop bits.
    QTest::newRow("115200 EVEN 8 1") << T::TRFC2217 << 174 << 2 << QStringList{"115200", "EVEN", "8", "1"} << 1
                                     << R::Ok << QByteArray("01C2001B");
    // Three bytes carry the baud rate and the fourth the line settings: 9600 is 0x002580, and 8
    // data bits without parity give 03.
    QTest::newRow("9600 NONE 8 1") << T::TRFC2217 << 174 << 2 << QStringList{"9600", "NONE", "8", "1"} << 0 << R::Ok
                                   << QByteArray("00258003");
    // 0x0E is 2 for seven data bits, plus 4 for two stop bits, plus 8 for odd parity, as in a
    // UART's line control register.
    QTest::newRow("9600 ODD 7 2") << T::TRFC2217 << 174 << 2 << QStringList{"9600", "ODD", "7", "2"} << 3 << R::Ok
                                  << QByteArray("0025800E");
    // Mark parity adds 0x28 to the 3 for eight data bits, giving 2B; SPACE in the next row adds
    // 0x38, giving 3B.
    QTest::newRow("MARK typed") << T::TRFC2217 << 174 << 2 << QStringList{"9600", "MARK", "8", "1"} << 1 << R::Ok
                                << QByteArray("0025802B");
    QTest::newRow("SPACE typed") << T::TRFC2217 << 174 << 2 << QStringList{"9600", "SPACE", "8", "1"} << 1 << R::Ok
                                 << QByteArray("0025803B");
    // Lower-case "even" matches no parity name and sets no parity bits. Five data bits are coded
    // as 0, so the whole settings byte is 00.
    QTest::newRow("parity compared exactly") << T::TRFC2217 << 174 << 2 << QStringList{"9600", "even", "5", "1"} << 1
                                             << R::Ok << QByteArray("00258000");
    QTest::newRow("6 data bits leave 00") << T::TRFC2217 << 174 << 2 << QStringList{"9600", "NONE", "6", "1"} << 2
                                          << R::Ok << QByteArray("00258000");
    // An unfilled edited cell stops the write silently, even though the other three cells hold
    // valid texts.
    QTest::newRow("edited cell never filled") << T::TRFC2217 << 174 << 2 << QStringList{"9600", "NONE", "~", "1"}
                                              << 2 << R::Silent << none;
    // Unfilled cells beside the edited one don't stop a serial write; they contribute zero bits to
    // the settings byte.
    QTest::newRow("other cells never filled") << T::TRFC2217 << 174 << 2 << QStringList{"9600", "~", "~", "~"} << 0
                                              << R::Ok << QByteArray("00258000");
    // The edited cell is the parity, yet all of the row's settings go out together, so a bad baud
    // text fails the write.
    QTest::newRow("baud not a number") << T::TRFC2217 << 174 << 2 << QStringList{"fast", "NONE", "8", "1"} << 1
                                       << R::ConversionFailure << none;
    QTest::newRow("stop bits not a number") << T::TRFC2217 << 174 << 2 << QStringList{"9600", "NONE", "8", "x"} << 1
                                            << R::ConversionFailure << none;

    // Calibration: slope / offset.
    QTest::newRow("calibration") << T::TCalibration << 183 << 2 << QStringList{"1000", "20"} << 0 << R::Ok
                                 << QByteArray("03E80014");
    QTest::newRow("edited slope above 65535") << T::TCalibration << 199 << 2 << QStringList{"70000", "20"} << 0
                                              << R::Silent << none;
    // The edited offset passes its check, and the slope beside it is cut to 16 bits: 70000 becomes
    // 0x1170.
    QTest::newRow("only the edited cell is held to 65535")
        << T::TCalibration << 199 << 2 << QStringList{"70000", "20"} << 1 << R::Ok << QByteArray("11700014");
    // Unlike the serial settings, calibration needs its neighbour: both registers are written at
    // once, and an unfilled one can't be converted.
    QTest::newRow("other cell never filled") << T::TCalibration << 215 << 2 << QStringList{"1000", "~"} << 0
                                             << R::ConversionFailure << none;
    QTest::newRow("edited never filled") << T::TCalibration << 215 << 2 << QStringList{"1000", "~"} << 1 << R::Silent
                                         << none;

    // Types the grid does not write.
    QTest::newRow("command register") << T::TButtons << 179 << 1 << QStringList{"1"} << 0 << R::NoEncoder << none;
    // These types are turned away for their type, although the cell text "1" would convert.
    QTest::newRow("logic") << T::Tlogic << 142 << 4 << QStringList{"1"} << 0 << R::NoEncoder << none;
    QTest::newRow("clock") << T::Tbcd << 106 << 4 << QStringList{"1"} << 0 << R::NoEncoder << none;
}

void TstWriteEncoder::encodes() {
    QFETCH(TDtaType, type);
    QFETCH(int, start);
    QFETCH(int, len);
    QFETCH(QStringList, cells);
    QFETCH(int, edited);
    QFETCH(TEncodeResult::Outcome, outcome);
    QFETCH(QByteArray, data);

    const TWriteTarget target{1, 16, quint16(start), quint16(len), type};
    const TEncodeResult r = encodeGridWrite(target, cellsOf(cells), edited);
    QCOMPARE(r.outcome, outcome);
    if (outcome == TEncodeResult::Ok) {
        // Seven header bytes and two bytes per register; the frame carries no checksum at this
        // stage.
        QCOMPARE(r.Frame.size(), 2 * len + 7);
        QCOMPARE(r.Frame.mid(7).toHex().toUpper(), data);
    } else {
        // A caller must never find a partly built frame behind an outcome other than Ok.
        QVERIFY(r.Frame.isEmpty());
    }
}

void TstWriteEncoder::headerAndLength() {
    const TWriteTarget target{1, 16, 177, 1, TDtaType::Tdata};
    const TEncodeResult r = encodeGridWrite(target, cellsOf({"5"}), 0);
    // Device 01, function 10 (16), start 00B1 (177), count 0001, byte count 02, then the value
    // 0005; the 16-bit fields go high byte first.
    QCOMPARE(r.Frame.toHex(' ').toUpper(), QByteArray("01 10 00 B1 00 01 02 00 05"));

    // A 32-register string: byte count 64; a device address above 255 is cut to its low byte by the caller.
    const TWriteTarget ip{0xFE, 16, 4181, 32, TDtaType::Tstring};
    const TEncodeResult s = encodeGridWrite(ip, cellsOf({"a"}), 0);
    QCOMPARE(s.Frame.size(), 71);
    QCOMPARE(s.Frame.left(7).toHex(' ').toUpper(), QByteArray("FE 10 10 55 00 20 40"));
}

// The target has 16 registers, hence 32 bytes, and the limit counts UTF-8 bytes rather than
// characters.
void TstWriteEncoder::stringsCutOnWholeCharacters_data() {
    QTest::addColumn<QString>("text");  // "~": never filled
    QTest::addColumn<QByteArray>("written");

    const QString forty = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
    const QString thirty = forty.left(30);
    QTest::newRow("short name") << QStringLiteral("ZeqIO") << QByteArray("ZeqIO");
    QTest::newRow("40 characters keep 32") << forty << forty.left(32).toUtf8();
    // 30 + 3 is 33 bytes, one too many, so the whole character goes and 30 bytes remain. With 29
    // letters in the next row the sum is exactly 32 and it stays.
    QTest::newRow("30 + three-byte character") << thirty + QStringLiteral("中") << thirty.toUtf8();
    QTest::newRow("29 + three-byte character fits") << thirty.left(29) + QStringLiteral("中")
                                                    << (thirty.left(29) + QStringLiteral("中")).toUtf8();
    QTest::newRow("31 + two-byte character") << forty.left(31) + QStringLiteral("é") << forty.left(31).toUtf8();
    // This character is a surrogate pair in the QString and four bytes in UTF-8; neither half may
    // survive the cut.
    QTest::newRow("four-byte character cut") << thirty + QStringLiteral("😀") << thirty.toUtf8();
    QTest::newRow("Chinese name") << QStringLiteral("一号仓库") << QStringLiteral("一号仓库").toUtf8();
    QTest::newRow("cleared cell") << QString() << QByteArray();
    // A string cell that was never filled is written as an empty string with outcome Ok, whereas
    // number and address cells end in Silent.
    QTest::newRow("never filled") << QStringLiteral("~") << QByteArray();
}

void TstWriteEncoder::stringsCutOnWholeCharacters() {
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    const TWriteTarget target{1, 16, 4232, 16, TDtaType::Tstring};
    TCellValues cells;
    cells.append(text == QLatin1String("~") ? std::nullopt : std::optional<QString>(text));
    const TEncodeResult r = encodeGridWrite(target, cells, 0);
    QCOMPARE(r.outcome, TEncodeResult::Ok);
    QCOMPARE(r.Frame.size(), 39);
    const QByteArray data = r.Frame.mid(7);
    QCOMPARE(data.left(written.size()), written);
    // The rest of the field is filled with zeros, so a shorter name overwrites every byte of a
    // longer one stored before.
    QCOMPARE(data.mid(written.size()), QByteArray(32 - written.size(), '\0'));
    // What was written always decodes to whole characters.
    QCOMPARE(QString::fromUtf8(data.left(written.size())).toUtf8(), written);
}

void TstWriteEncoder::warningsTexts() {
    const TWriteTarget ip{1, 16, 4171, 2, TDtaType::Tip};
    // FormatWarning and ConversionFailure have different texts; Silent and Ok both give an empty
    // one, so an empty warning doesn't prove that a frame exists.
    QCOMPARE(encodeGridWrite(ip, cellsOf({"192.168.1"}), 0).warning(), QStringLiteral("数据格式错误，请重新输入！"));
    QCOMPARE(encodeGridWrite(ip, cellsOf({"192.168.1.x"}), 0).warning(), QStringLiteral("输入的字符不合理！"));
    QVERIFY(encodeGridWrite(ip, cellsOf({"~"}), 0).warning().isEmpty());
    QVERIFY(encodeGridWrite(ip, cellsOf({"1.2.3.4"}), 0).warning().isEmpty());
}

QTEST_GUILESS_MAIN(TstWriteEncoder)
#include "tst_write_encoder.moc"
