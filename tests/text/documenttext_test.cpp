// Text out of every format the worker reads, from small documents made here:
// plain text in each encoding Japanese offices write, HTML with a declared
// charset, XML, RTF, PDF with Japanese text, Office Open XML and OpenDocument
// packages, a damaged package and a zip bomb inside one.

#include "DocumentText.h"
#include "TextDecoding.h"
#include "ZipPackage.h"

#include <QFontDatabase>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kvr::text;
using kvr::test::zipPackage;

namespace {

using Parts = QList<QPair<QString, QByteArray>>;

QByteArray wordDocument(const QString& body)
{
    return zipPackage(
        {{QStringLiteral("[Content_Types].xml"), QByteArray("<?xml version=\"1.0\"?><Types/>")},
         {QStringLiteral("word/document.xml"),
          QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                         "<w:body><w:p><w:r><w:t>%1</w:t></w:r><w:r><w:tab/><w:t>第二</w:t></w:r></w:p>"
                         "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>次の段落</w:t></w:r></w:p></w:body></w:document>")
              .arg(body)
              .toUtf8()}});
}

QByteArray japanesePdf()
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    QFont font(QStringLiteral("IPAGothic"));
    font.setPointSize(14);
    painter.setFont(font);
    painter.drawText(QPointF(200, 400), QStringLiteral("契約書の設定 Contract terms"));
    writer.newPage();
    painter.drawText(QPointF(200, 400), QStringLiteral("二頁目の議事録"));
    painter.end();
    return pdf;
}

// Whitespace aside, as layouts differ in the blanks they put between words.
QString compact(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s+")));
    return text;
}

// Little-endian numbers written into a buffer at an offset.
void put16(QByteArray& bytes, qsizetype at, quint16 value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    put16(bytes, at, static_cast<quint16>(value & 0xFFFF));
    put16(bytes, at + 2, static_cast<quint16>(value >> 16));
}

// A Word 97 document of one text, as small as antiword reads: an OLE2
// compound file of 512-byte sectors (header, WordDocument, 1Table, the
// directory, one FAT sector) whose streams are 4096 bytes at least, so no
// mini stream. WordDocument is the FIB, then the text in UTF-16 at 0x800;
// 1Table holds the piece table (one piece, not compressed) and an empty
// style sheet, which antiword reads whatever its size says. Paragraphs end
// with CR, as Word writes them.
QByteArray word97Document(const QString& text)
{
    constexpr int kSector = 512;
    constexpr quint32 kEnd = 0xFFFFFFFE;  // end of a sector chain
    constexpr quint32 kNone = 0xFFFFFFFF;
    constexpr quint32 kTextAt = 0x800;
    auto padded = [](QByteArray bytes, qsizetype size) {
        bytes.append(QByteArray(size - bytes.size(), '\0'));
        return bytes;
    };
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);

    // 1Table: the CLX (0x02, its size, the character positions 0 and the
    // end, one piece: flags, where its text begins, no property), then the
    // style sheet (its header's size, 18, and a header of no styles).
    QByteArray table = QByteArray("\x02", 1) + QByteArray(4 + 8 + 8, '\0');
    put32(table, 1, 16);
    put32(table, 9, static_cast<quint32>(text.size()));
    put32(table, 15, kTextAt);
    const auto clxSize = static_cast<quint32>(table.size());
    QByteArray styles(20, '\0');
    put16(styles, 0, 18);
    put16(styles, 4, 10);  // the size of a style's base
    table = padded(table + styles, 4096);

    QByteArray word(kTextAt, '\0');
    put16(word, 0x00, 0xA5EC);                                        // wIdent
    put16(word, 0x02, 0x00C1);                                        // nFib: Word 97
    put16(word, 0x06, 0x0411);                                        // lid: Japanese
    put16(word, 0x0A, 0x0200);                                        // fWhichTblStm: 1Table
    put16(word, 0x0C, 0x00BF);                                        // nFibBack
    put32(word, 0x18, kTextAt);                                       // fcMin
    put32(word, 0x1C, kTextAt + static_cast<quint32>(utf16.size()));  // fcMac
    put16(word, 0x20, 14);                                            // csw
    put16(word, 0x3E, 22);                                            // cslw
    put32(word, 0x40, kTextAt + static_cast<quint32>(utf16.size()));  // cbMac
    put32(word, 0x4C, static_cast<quint32>(text.size()));             // ccpText
    put16(word, 0x98, 0x5D);                                          // cbRgFcLcb
    put32(word, 0xA2, clxSize);                                       // fcStshf
    put32(word, 0xA6, static_cast<quint32>(styles.size()));           // lcbStshf
    put32(word, 0x1A2, 0);                                            // fcClx
    put32(word, 0x1A6, clxSize);                                      // lcbClx
    word += utf16;
    word = padded(word, std::max<qsizetype>(4096, (word.size() + kSector - 1) / kSector * kSector));

    const auto wordSectors = static_cast<quint32>(word.size() / kSector);
    const auto tableSectors = static_cast<quint32>(table.size() / kSector);
    const quint32 directorySector = wordSectors + tableSectors;
    const quint32 fatSector = directorySector + 1;
    QByteArray fat(kSector, '\xFF');
    for (quint32 i = 0; i < wordSectors; ++i)
        put32(fat, 4 * i, i + 1 < wordSectors ? i + 1 : kEnd);
    for (quint32 i = 0; i < tableSectors; ++i)
        put32(fat, 4 * (wordSectors + i), i + 1 < tableSectors ? wordSectors + i + 1 : kEnd);
    put32(fat, 4 * directorySector, kEnd);
    put32(fat, 4 * fatSector, 0xFFFFFFFD);  // a FAT sector

    // Directory entries: name (UTF-16, with its NUL), its size in bytes,
    // type (5 root, 2 stream), colour (1 black), left, right, child, then
    // the first sector and the size. WordDocument is the root's child, with
    // 1Table (a shorter name sorts first) on its left.
    auto entry = [&](const QString& name, char type, quint32 left, quint32 right, quint32 child, quint32 start,
                     quint32 size) {
        QByteArray bytes(128, '\0');
        const QByteArray utf16Name(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
        bytes.replace(0, utf16Name.size(), utf16Name);
        put16(bytes, 64, static_cast<quint16>(utf16Name.size() + 2));
        bytes[66] = type;
        bytes[67] = 1;
        put32(bytes, 68, left);
        put32(bytes, 72, right);
        put32(bytes, 76, child);
        put32(bytes, 116, start);
        put32(bytes, 120, size);
        return bytes;
    };
    const QByteArray directory = padded(
        entry(QStringLiteral("Root Entry"), 5, kNone, kNone, 1, kEnd, 0)
            + entry(QStringLiteral("WordDocument"), 2, 2, kNone, kNone, 0, static_cast<quint32>(word.size()))
            + entry(QStringLiteral("1Table"), 2, kNone, kNone, kNone, wordSectors, static_cast<quint32>(table.size())),
        kSector);

    QByteArray header(kSector, '\0');
    header.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    put16(header, 0x18, 0x3E);    // minor version
    put16(header, 0x1A, 3);       // major version: 512-byte sectors
    put16(header, 0x1C, 0xFFFE);  // little endian
    put16(header, 0x1E, 9);       // sectors of 2^9 bytes
    put16(header, 0x20, 6);       // mini sectors of 2^6
    put32(header, 0x2C, 1);       // FAT sectors
    put32(header, 0x30, directorySector);
    put32(header, 0x38, 4096);  // streams below this size live in the mini stream
    put32(header, 0x3C, kEnd);  // no mini FAT
    put32(header, 0x44, kEnd);  // no more FAT sectors than the header names
    for (int i = 0; i < 109; ++i)
        put32(header, 0x4C + 4 * i, i == 0 ? fatSector : kNone);
    return header + word + table + directory + fat;
}

}  // namespace

class DocumentTextTest : public QObject {
    Q_OBJECT
private slots:
    void plainTextEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("text");
        const QString minutes = QStringLiteral("議事録の設定について。");
        QTest::newRow("UTF-8") << minutes.toUtf8() << int(Encoding::Utf8) << minutes;
        QTest::newRow("code page 932") << QByteArray(
            "\x8b\x63\x8e\x96\x98\x5e\x82\xcc\x90\xdd\x92\xe8\x82\xc9\x82\xc2\x82\xa2\x82\xc4\x81\x42")
                                       << int(Encoding::Cp932) << minutes;
        QTest::newRow("EUC-JP") << QByteArray(
            "\xb5\xc4\xbb\xf6\xcf\xbf\xa4\xce\xc0\xdf\xc4\xea\xa4\xcb\xa4\xc4\xa4\xa4\xa4\xc6\xa1\xa3")
                                << int(Encoding::EucJp) << minutes;
        // Three kanji: six bytes that code page 932 reads as half-width katakana plus a cut-off lead byte.
        QTest::newRow("short EUC-JP") << QByteArray("\xb8\xab\xc0\xd1\xbd\xf1") << int(Encoding::EucJp)
                                      << QStringLiteral("見積書");
        // Half-width katakana and kanji: EUC-JP takes the first four bytes as two kanji, then fails.
        QTest::newRow("short code page 932 with half-width kana")
            << QByteArray("\xb6\xc0\xb6\xc5\x8c\x5f\x96\xf1") << int(Encoding::Cp932) << QStringLiteral("ｶﾀｶﾅ契約");
        QTest::newRow("code page 932, Windows characters") << QByteArray("\x87\x40\x87\x8a\x81\x60\x8c\xa9\x90\xcf")
                                                           << int(Encoding::Cp932) << QStringLiteral("①㈱～見積");
        QTest::newRow("CRLF lines") << QByteArray("\x8c\xa9\x90\xcf\r\n\x8c\x5f\x96\xf1\r\n") << int(Encoding::Cp932)
                                    << QStringLiteral("見積\r\n契約\r\n");
        const QString mixed = QStringLiteral("Hello 設定 world");
        QByteArray le(reinterpret_cast<const char*>(mixed.utf16()), mixed.size() * 2);
        QTest::newRow("UTF-16LE without BOM") << le << int(Encoding::Utf16Le) << mixed;
        QTest::newRow("UTF-16LE with BOM") << QByteArray("\xFF\xFE") + le << int(Encoding::Utf16Le) << mixed;
        QByteArray be;
        for (const QChar c : mixed)
            be.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode() & 0xFF));
        QTest::newRow("UTF-16BE without BOM") << be << int(Encoding::Utf16Be) << mixed;
        // Japanese alone: few zero bytes, the high bytes of kana and of the ideographic space instead.
        const auto utf16 = [](const QString& text, bool bigEndian) {
            QByteArray bytes;
            for (const QChar c : text) {
                const char high = static_cast<char>(c.unicode() >> 8);
                const char low = static_cast<char>(c.unicode() & 0xFF);
                bigEndian ? bytes.append(high).append(low) : bytes.append(low).append(high);
            }
            return bytes;
        };
        QTest::newRow("Japanese UTF-16LE without BOM") << utf16(minutes, false) << int(Encoding::Utf16Le) << minutes;
        QTest::newRow("Japanese UTF-16BE without BOM") << utf16(minutes, true) << int(Encoding::Utf16Be) << minutes;
        const QString padded = QStringLiteral("在庫一覧表　　　第３期　　　１頁\n見積書　　　　　　１２０\n");
        QTest::newRow("UTF-16LE padded with ideographic spaces")
            << utf16(padded, false) << int(Encoding::Utf16Le) << padded;
        // Digits put 0x30 at both positions: not taken for UTF-16.
        QTest::newRow("code page 932 CSV of numbers")
            << QByteArray("00100,2000,\x8c\xa9\x90\xcf\x8f\x91,300000\r\n") << int(Encoding::Cp932)
            << QStringLiteral("00100,2000,見積書,300000\r\n");
        // A file cut in the middle of a character, or one bad byte: the rest stays
        // searchable, each byte of the broken character replaced.
        const QString longer = minutes.repeated(20);
        QTest::newRow("UTF-8 with one broken character") << longer.toUtf8() + QByteArray("\xE8\xAD")
                + minutes.toUtf8() << int(Encoding::Utf8) << longer + QString(2, QChar::ReplacementCharacter) + minutes;
        QTest::newRow("UTF-8 cut in the middle of its last character")
            << longer.toUtf8() + QByteArray("\xE8") << int(Encoding::Utf8) << longer + QChar::ReplacementCharacter;
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + minutes.toUtf8() << int(Encoding::Utf8)
                                        << minutes;
    }
    void plainTextEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(QString, text);
        const std::optional<DecodedText> decoded = decodePlainText(bytes);
        QVERIFY(decoded);
        QCOMPARE(int(decoded->encoding), encoding);
        QCOMPARE(decoded->text, text);
        const Extraction extraction = extractText(QStringLiteral("memo.txt"), bytes);
        QCOMPARE(extraction.outcome, Extraction::Outcome::Text);
        QCOMPARE(extraction.text, text);
    }

    void binaryIsNotText()
    {
        QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20);
        QCOMPARE(extractText(QStringLiteral("logo.png"), png).outcome, Extraction::Outcome::NotText);
        QByteArray noise;
        for (int i = 0; i < 4096; ++i)
            noise.append(static_cast<char>((i * 7919) % 251));
        QCOMPARE(extractText(QStringLiteral("data.bin"), noise).outcome, Extraction::Outcome::NotText);
    }

    void markup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("HTML in Shift_JIS")
            << QStringLiteral("page.html")
            << QByteArray(
                   "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
                   "<title>\x8c\xa9\x90\xcf</title><style>p{}</style></head><body><p>\x87\x40\x8c\x5f\x96\xf1"
                   " &amp; co</p><script>var x;</script></body></html>")
            << QStringLiteral("見積\n①契約 & co\n");
        QTest::newRow("HTML in EUC-JP without a charset")
            << QStringLiteral("page.htm") << QByteArray("<p>\xb8\xab\xc0\xd1\xbd\xf1</p>")
            << QStringLiteral("見積書\n");
        QTest::newRow("XML in Shift_JIS")
            << QStringLiteral("data.xml")
            << QByteArray(
                   "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><root a=\"x\"><item>\x8c\xa9\x90\xcf</item>"
                   "<item>&lt;b&gt;</item></root>")
            << QStringLiteral("見積<b>");
        QTest::newRow("RTF with a code page and \\u")
            << QStringLiteral("letter.rtf")
            << QByteArray(
                   "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0 MS Mincho;}}{\\*\\generator Word;}\\f0 "
                   "\\u35373?\\u23450? \\'8c\\'5f\\'96\\'f1\\par Line\\tab two}")
            << QStringLiteral("設定 契約\nLine\ttwo");
    }
    void markup()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const Extraction extraction = extractText(name, bytes);
        QCOMPARE(extraction.outcome, Extraction::Outcome::Text);
        QCOMPARE(extraction.text, text);
    }

    void pdfWithJapaneseText()
    {
        if (!QFontDatabase::families().contains(QStringLiteral("IPAGothic")))
            QSKIP("the IPA Gothic font (fonts-ipafont-gothic) is not installed");
        const Extraction extraction = extractText(QStringLiteral("契約.pdf"), japanesePdf());
        QCOMPARE(extraction.outcome, Extraction::Outcome::Text);
        QVERIFY2(compact(extraction.text).contains(QStringLiteral("契約書の設定Contractterms")),
                 qPrintable(extraction.text));
        QVERIFY(compact(extraction.text).contains(QStringLiteral("二頁目の議事録")));
        QCOMPARE(extractText(QStringLiteral("broken.pdf"), QByteArray("%PDF-1.4\n1 0 obj <<")).outcome,
                 Extraction::Outcome::Failed);
    }

    void officePackages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("docx") << QStringLiteral("見積.docx") << wordDocument(QStringLiteral("見積書 &amp; 契約"))
                              << QStringLiteral("見積書 & 契約\t第二\n次の段落\n\n");
        QTest::newRow("xlsx")
            << QStringLiteral("表.xlsx")
            << zipPackage({{QStringLiteral("xl/sharedStrings.xml"),
                            QStringLiteral("<sst><si><t>品名</t></si><si><r><t>単価</t></r></si></sst>").toUtf8()},
                           {QStringLiteral("xl/worksheets/sheet1.xml"),
                            QByteArray("<worksheet><sheetData><row><c t=\"s\"><v>0</v></c><c><v>1200</v>"
                                       "</c></row></sheetData></worksheet>")},
                           {QStringLiteral("xl/styles.xml"), QByteArray("<styleSheet><t>no</t></styleSheet>")}})
            << QStringLiteral("品名\n単価\n\n\t0\t1200\n\n");
        QTest::newRow("pptx")
            << QStringLiteral("説明.pptx")
            << zipPackage(
                   {{QStringLiteral("ppt/slides/slide1.xml"),
                     QStringLiteral(
                         "<p:sld xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><a:p><a:r><a:t>議題</a:t></a:r></a:p></p:sld>")
                         .toUtf8()}})
            << QStringLiteral("議題\n\n");
        QTest::newRow("odt")
            << QStringLiteral("議事録.odt")
            << zipPackage({{QStringLiteral("mimetype"), QByteArray("application/vnd.oasis.opendocument.text")},
                           {QStringLiteral("content.xml"),
                            QStringLiteral("<office:document-content xmlns:office=\"urn:o\" "
                                           "xmlns:text=\"urn:t\"><office:body><office:text>"
                                           "<text:h>議事録</text:h><text:p>出席<text:span>者</text:span></text:p>"
                                           "</office:text></office:body></office:document-content>")
                                .toUtf8()}})
            << QStringLiteral("議事録\n出席者\n\n");
    }
    void officePackages()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const Extraction extraction = extractText(name, bytes);
        QCOMPARE(extraction.outcome, Extraction::Outcome::Text);
        QCOMPARE(extraction.text, text);
    }

    void damagedDocxFails()
    {
        const QByteArray whole = wordDocument(QStringLiteral("契約"));
        for (const QByteArray& damaged : {whole.left(whole.size() / 2), QByteArray("PK\x03\x04garbage")}) {
            const Extraction extraction = extractText(QStringLiteral("契約.docx"), damaged);
            QCOMPARE(extraction.outcome, Extraction::Outcome::Failed);
            QVERIFY(!extraction.reason.isEmpty());
        }
        // Well-formed zip, XML cut in the middle of a tag.
        const Extraction badXml = extractText(
            QStringLiteral("x.docx"),
            zipPackage({{QStringLiteral("word/document.xml"), QByteArray("<w:document><w:body><w:p><w:t>a</w:")}}));
        QCOMPARE(badXml.outcome, Extraction::Outcome::Failed);
    }

    void zipBombInsideDocxIsRefused()
    {
        // 16 MiB of one repeated paragraph deflate to a few kilobytes.
        QByteArray xml("<w:document><w:body>");
        const QByteArray paragraph("<w:p><w:r><w:t>bomb</w:t></w:r></w:p>");
        while (xml.size() < 16 * 1024 * 1024)
            xml += paragraph;
        xml += "</w:body></w:document>";
        const QByteArray bomb = zipPackage({{QStringLiteral("word/document.xml"), xml}});
        QVERIFY(bomb.size() < 200 * 1024);
        ExtractionLimits limits;
        limits.maxUnpackedBytes = 4 * 1024 * 1024;
        const Extraction extraction = extractText(QStringLiteral("bomb.docx"), bomb, limits);
        QCOMPARE(extraction.outcome, Extraction::Outcome::Failed);
        QVERIFY2(extraction.reason.contains(QStringLiteral("4 MB")), qPrintable(extraction.reason));
    }

    // A real Excel 97 workbook, written here by Debian's python3-xlwt, read through catdoc's xls2csv.
    void oldExcelWorkbook()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xls2csv")).isEmpty())
            QSKIP("catdoc is not installed (scripts/install-deps.sh test)");
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("book.xls"));
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, xlwt\n"
                                     "book = xlwt.Workbook(encoding='utf-8')\n"
                                     "sheet = book.add_sheet('見積')\n"
                                     "sheet.write(0, 0, '見積書')\n"
                                     "sheet.write(0, 1, '契約 Contract')\n"
                                     "sheet.write(1, 0, 1234)\n"
                                     "book.save(sys.argv[1])\n"),
                      path});
        QVERIFY(python.waitForFinished(30000));
        if (python.exitCode() != 0)
            QSKIP("python3-xlwt is not installed (scripts/install-deps.sh test)");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Extraction extraction = extractText(QStringLiteral("見積.xls"), file.readAll());
        QCOMPARE(extraction.outcome, Extraction::Outcome::Text);
        QVERIFY2(extraction.text.contains(QStringLiteral("見積書")), qPrintable(extraction.text));
        QVERIFY2(extraction.text.contains(QStringLiteral("契約 Contract")), qPrintable(extraction.text));
        QVERIFY2(extraction.text.contains(QStringLiteral("1234")), qPrintable(extraction.text));
    }

    // An old Word document, made here (word97Document), read through antiword.
    void oldWordDocument()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("antiword")).isEmpty())
            QSKIP("antiword is not installed (scripts/install-deps.sh test)");
        const Extraction extraction = extractText(
            QStringLiteral("見積.doc"), word97Document(QStringLiteral("御見積書\r株式会社 Kavrun 契約の設定\r")));
        QCOMPARE(extraction.outcome, Extraction::Outcome::Text);
        QVERIFY2(extraction.text.contains(QStringLiteral("御見積書")), qPrintable(extraction.text));
        QVERIFY2(extraction.text.contains(QStringLiteral("株式会社 Kavrun 契約の設定")), qPrintable(extraction.text));
    }

    void longTextIsCut()
    {
        ExtractionLimits limits;
        limits.maxTextLength = 10;
        const Extraction extraction = extractText(QStringLiteral("a.txt"), QByteArray(100, 'a'), limits);
        QCOMPARE(extraction.text, QString(10, QLatin1Char('a')));
        QVERIFY(extraction.cut);
    }
};

QTEST_MAIN(DocumentTextTest)
#include "documenttext_test.moc"
