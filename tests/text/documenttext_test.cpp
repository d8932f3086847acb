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
