// Code page 932 as Kavrun for Windows wrote it: the characters Windows users
// type, bytes that survive a read/write cycle, and cuts at a byte width.

#include "Cp932.h"

#include <QtTest>

namespace {

// The size goes along with the pointer, so a NUL inside the string would not end the copy early.
QByteArray bytesOf(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Borrows the bytes without copying: the view holds only while the QByteArray lives unchanged, so
// the slots pass a fetched local and not a temporary.
std::string_view viewOf(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

// Qt Test runs a slot once for each row of its _data twin. Column names and types are matched at
// run time, so a QFETCH that differs from its addColumn compiles and then fails in the test.
class Cp932Test : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ASCII with backslash and tilde") << QStringLiteral("D:\\a~b") << QByteArray("D:\\a~b");
        // Mixes both widths: 90 56 and 8B 4B are two-byte kanji, CC to B0 are six single-byte
        // katakana, so ten bytes stand for eight characters.
        QTest::newRow("kanji and half-width katakana")
            << QStringLiteral("新規ﾌｫﾙﾀﾞｰ") << QByteArray::fromHex("90568B4BCCABD9C0DEB0");
        QTest::newRow("Windows additions") << QStringLiteral("①㈱～") << QByteArray::fromHex("8740878A8160");
        // 表 is 95 5C and 十 is 8F 5C. A scan byte by byte would find two backslashes here.
        QTest::newRow("0x5C as a trail byte") << QStringLiteral("表十") << QByteArray::fromHex("955C8F5C");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const std::optional<std::string> encoded = kvr::cp932::fromUtf16(text.toStdU16String());
        QVERIFY(encoded);
        QCOMPARE(bytesOf(*encoded), bytes);
        QCOMPARE(QString::fromStdU16String(kvr::cp932::toUtf16(viewOf(bytes))), text);
        QCOMPARE(bytesOf(kvr::cp932::fromUtf8(text.toStdString()).value_or("<none>")), bytes);
        QCOMPARE(QString::fromStdString(kvr::cp932::toUtf8(viewOf(bytes))), text);
    }

    // Bytes that are no code page 932 character decode to something and
    // encode back to themselves.
    void foreignBytesSurvive_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0x80, 0xA0, 0xFD-0xFF") << QByteArray("a\x80\xA0\xFD\xFE\xFFz");
        QTest::newRow("lead byte at the end") << QByteArray("ab\x81");
        // A blank cannot be a trail byte, so 0x81 stands alone, and 88 EA after it is a whole
        // kanji again.
        QTest::newRow("lead byte before a blank") << QByteArray("\x81 \x88\xEA");
        QTest::newRow("only foreign bytes") << QByteArray("\xFF\xFF");
    }
    void foreignBytesSurvive()
    {
        QFETCH(QByteArray, bytes);
        const std::u16string decoded = kvr::cp932::toUtf16(viewOf(bytes));
        const std::optional<std::string> encoded = kvr::cp932::fromUtf16(decoded);
        QVERIFY(encoded);
        QCOMPARE(bytesOf(*encoded).toHex(' '), bytes.toHex(' '));
        // U+FFFD cannot tell which byte it replaced, so the way back is tested from UTF-16 and the
        // UTF-8 form just has to show the mark.
        QVERIFY(QString::fromStdString(kvr::cp932::toUtf8(viewOf(bytes))).contains(QChar(0xFFFD)));
    }

    // NEC-selected IBM kanji (rows ED/EE) encode back as their IBM twins
    // (FA-FC): the bytes change, but a rewritten file must read as the same
    // text, also when a foreign byte stands right before such a kanji.
    void textSurvivesRewrite_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("NEC-selected kanji") << QByteArray::fromHex("EDED");
        QTest::newRow("unassigned pair before it") << QByteArray::fromHex("EEEDEDED");
        QTest::newRow("unassigned pair, then a lone lead byte") << QByteArray::fromHex("EEEDED");
        QTest::newRow("lone lead byte before a katakana") << QByteArray::fromHex("EEB1EDED");
    }
    void textSurvivesRewrite()
    {
        QFETCH(QByteArray, bytes);
        const std::u16string first = kvr::cp932::toUtf16(viewOf(bytes));
        const std::optional<std::string> rewritten = kvr::cp932::fromUtf16(first);
        QVERIFY(rewritten);
        // The second reading is compared, not the bytes. A rewritten kanji begins with FA to FC,
        // which can also be trail bytes, so a foreign lead byte before it could swallow its first
        // half and shift the pairs.
        QCOMPARE(QString::fromStdU16String(kvr::cp932::toUtf16(*rewritten)), QString::fromStdU16String(first));
    }

    void charactersWithoutAFormAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("accented Latin") << QStringLiteral("josé");
        QTest::newRow("emoji") << QStringLiteral("a😀");
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800));
        // The low half of 0xDC41 is 0x41, a plain "A". It must be refused and not written as that
        // byte.
        QTest::newRow("low surrogate below the escapes") << QString(QChar(0xDC41));
    }
    // One character without a form refuses the whole text: "jos" could be encoded, but nothing is
    // dropped or replaced to save it.
    void charactersWithoutAFormAreRefused()
    {
        QFETCH(QString, text);
        QVERIFY(!kvr::cp932::fromUtf16(text.toStdU16String()));
    }

    void cutToBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("cut");
        QTest::newRow("fits") << QByteArray("abc") << 3 << QByteArray("abc");
        QTest::newRow("single bytes") << QByteArray("abcd") << 3 << QByteArray("abc");
        QTest::newRow("ends on a whole kanji") << QByteArray::fromHex("88EA93F1") << 2 << QByteArray::fromHex("88EA");
        // Four bytes would end after 93, the first half of the second kanji, so 61 88 EA remains,
        // one byte short of the width.
        QTest::newRow("drops a split kanji") << QByteArray::fromHex("6188EA93F1") << 4 << QByteArray::fromHex("6188EA");
        QTest::newRow("katakana are single") << QByteArray::fromHex("CCABD9") << 2 << QByteArray::fromHex("CCAB");
        // The third byte is the lead of the second 8F 5C. The 5C behind the cut belongs to it, so
        // the result falls back to two bytes.
        QTest::newRow("trail byte 0x5C is no single byte")
            << QByteArray::fromHex("8F5C8F5C") << 3 << QByteArray::fromHex("8F5C");
    }
    void cutToBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(QByteArray, cut);
        const std::string_view result = kvr::cp932::cutToBytes(viewOf(bytes), static_cast<std::size_t>(width));
        QCOMPARE(QByteArray(result.data(), static_cast<qsizetype>(result.size())), cut);
    }
};

QTEST_GUILESS_MAIN(Cp932Test)
#include "cp932_test.moc"
