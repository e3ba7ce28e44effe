// The library's UTF-16 <-> UTF-8 conversion at its border: what a broken
// text turns into decides what a handler shows and what goes on the wire.
#include <QtTest>

#include <string>

#include "text_codec.h"

class TstZeqcloudText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each malformed sequence becomes a single U+FFFD, however many bytes it has: "a" followed by
    // two bytes of a three-byte character gives "a" and one mark, not two. The text after it must
    // survive, which the "b" and "c" rows check.
    void fromWire_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QString>("expected");
        const QString r(QChar(0xFFFD));
        QTest::newRow("ascii") << QByteArray("{\"value\":\"1\"}") << "{\"value\":\"1\"}";
        QTest::newRow("chinese") << QByteArray("\xe6\xb8\xa9\xe5\xba\xa6") << QString::fromUtf8("\u6e29\u5ea6");
        QTest::newRow("outside the BMP") << QByteArray("\xf0\x9f\x98\x80") << QString::fromUcs4(U"\U0001F600");
        QTest::newRow("truncated at the end") << QByteArray("a\xe6\xb8") << "a" + r;
        // The literal is split because a hex escape takes in every hex digit that follows;
        // unsplit, the "b" would become part of the escape. The same goes for the "c" below.
        QTest::newRow("truncated mid-text") << QByteArray("\xe6\xb8" "b") << r + "b";
        QTest::newRow("stray continuation") << QByteArray("\x80" "c") << r + "c";
        // C0 AF is a two-byte spelling of "/", which UTF-8 forbids. Decoding it would produce a
        // slash that was not visible as such in the bytes.
        QTest::newRow("over-long slash") << QByteArray("\xc0\xaf") << r;
        // ED A0 80 would be U+D800, half of a surrogate pair; F4 90 80 80 in the next row would be
        // U+110000, one past the last code point.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << r;
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << r;
        QTest::newRow("invalid lead byte") << QByteArray("\xff") << r;
        // The length is given because the constructor would otherwise stop at the NUL. The NUL has
        // to be replaced, or a handler reading null-terminated text would lose the "b".
        QTest::newRow("NUL inside") << QByteArray("a\0b", 3) << "a" + r + "b";
    }
    void fromWire() {
        QFETCH(QByteArray, utf8);
        QFETCH(QString, expected);
        const std::u16string got = zeqcloud::Utf8ToUtf16(std::string_view(utf8.constData(), size_t(utf8.size())));
        QCOMPARE(QString::fromStdU16String(got), expected);
    }

    void toWire_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("ascii") << "DEV1" << QByteArray("DEV1");
        QTest::newRow("chinese") << QString::fromUtf8("\u4ed3\u5e93") << QByteArray("\xe4\xbb\x93\xe5\xba\x93");
        QTest::newRow("surrogate pair") << QString::fromUcs4(U"\U0001F600") << QByteArray("\xf0\x9f\x98\x80");
        // EF BF BD is U+FFFD in UTF-8: half a pair is replaced, and the "x" behind it is kept.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + "x" << QByteArray("\xef\xbf\xbdx");
        QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) << QByteArray("\xef\xbf\xbd");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void toWire() {
        QFETCH(QString, text);
        QFETCH(QByteArray, utf8);
        // The converter gets a bare pointer, so the terminating NUL marks the end. An empty text
        // is thus a valid pointer to a NUL, which is a different case from nullText.
        const std::u16string u = text.toStdU16String();
        QCOMPARE(QByteArray::fromStdString(zeqcloud::Utf16ToUtf8(u.c_str())), utf8);
    }

    void nullText() { QVERIFY(zeqcloud::Utf16ToUtf8(nullptr).empty()); }
};

QTEST_GUILESS_MAIN(TstZeqcloudText)
#include "tst_zeqcloud_text.moc"
