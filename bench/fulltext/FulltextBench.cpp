// Content search over a corpus of documents checked into archives.
//
//   bench_fulltext documents DIR [--other-kinds]
//                                    writes PDF, .docx, .xlsx and .odt files made from
//                                    the text files under DIR/text into DIR/office;
//                                    with --other-kinds .pptx, .odp, .ods (from CSV),
//                                    RTF in code page 932 and UTF-16 text instead
//   bench_fulltext run CORPUS WORK [--short]
//                                    checks CORPUS/files into archives of 50 members
//                                    under WORK, builds the content index through the
//                                    text worker, runs queries of 1, 2, 3 and 4+
//                                    characters, Japanese and Latin, and compares
//                                    their hits with grep -F over the extracted text
//                                    after the same folding, and with recollindex and
//                                    recollq over the same documents as plain files.
//   bench_fulltext table WORK WORK   the goal table of two runs side by side.
//
// Prints the goal table of content search. Both sides run on the cores the
// caller gives (run.sh: one). --short (CI) runs the same steps on a small
// corpus and checks no goal.

#include "ContentIndex.h"
#include "ContentIndexer.h"
#include "ZipPackage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QThread>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace kvr;
using kvr::test::zipPackage;

namespace {

// Ends the process through std::exit, so destructors of objects on the callers' stacks do not run
// and files under the work folder stay as they were. Callers rely on [[noreturn]] and go on
// without an else branch.
[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_fulltext: %s\n", qPrintable(what));
    std::exit(1);
}

// run() takes kavrun-lha and kavrun-text-worker from here, so both have to be installed beside
// this executable. applicationDirPath() needs the application object, which main() builds before
// it looks at a command.
QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

// Creates the missing parent folders first. Their result is not looked at, since a folder that
// could not be made shows up as a failed open. A short write counts as a failure too.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one give the same empty array. table() builds on that: a work
// folder without goals.tsv yields no rows, and the row check there reports it.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// --- documents made from text -------------------------------------------

QString xmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Blank lines vanish here, so no builder writes an empty paragraph, row or PDF line. A line
// holding just spaces is not an empty string and stays.
QStringList paragraphs(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

QByteArray docx(const QString& text)
{
    QString body;
    for (const QString& line : paragraphs(text))
        body += QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">%1</w:t></w:r></w:p>").arg(xmlEscaped(line));
    return zipPackage(
        {{QStringLiteral("[Content_Types].xml"), QByteArray("<?xml version=\"1.0\"?><Types/>")},
         {QStringLiteral("word/document.xml"),
          (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                          "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>")
           + body + QStringLiteral("</w:body></w:document>"))
              .toUtf8()}});
}

QByteArray xlsx(const QString& csv)
{
    QString strings;
    QString rows;
    int index = 0;
    for (const QString& line : paragraphs(csv)) {
        rows += QStringLiteral("<row>");
        for (const QString& cell : line.split(QLatin1Char(','))) {
            strings += QStringLiteral("<si><t>%1</t></si>").arg(xmlEscaped(cell));
            rows += QStringLiteral("<c t=\"s\"><v>%1</v></c>").arg(index++);
        }
        rows += QStringLiteral("</row>");
    }
    return zipPackage(
        {{QStringLiteral("xl/sharedStrings.xml"),
          (QStringLiteral("<sst>") + strings + QStringLiteral("</sst>")).toUtf8()},
         {QStringLiteral("xl/worksheets/sheet1.xml"),
          (QStringLiteral("<worksheet><sheetData>") + rows + QStringLiteral("</sheetData></worksheet>")).toUtf8()}});
}

// The mimetype entry heads the list because OpenDocument packages are recognised by their first
// entry.
QByteArray odt(const QString& text)
{
    QString body;
    for (const QString& line : paragraphs(text))
        body += QStringLiteral("<text:p>%1</text:p>").arg(xmlEscaped(line));
    return zipPackage(
        {{QStringLiteral("mimetype"), QByteArray("application/vnd.oasis.opendocument.text")},
         {QStringLiteral("content.xml"),
          (QStringLiteral("<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>")
           + body + QStringLiteral("</office:text></office:body></office:document-content>"))
              .toUtf8()}});
}

// Draws the text line by line, so the file holds real text operators that an extractor can read
// back. Needs a running QGuiApplication, since fonts and their metrics come from it.
QByteArray pdf(const QString& text)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Set before the painter starts, because the font metrics and the page height below are both
    // measured in pixels of this resolution.
    writer.setResolution(150);
    QPainter painter(&writer);
    QFont font(QStringLiteral("IPAGothic"));
    font.setPointSize(9);
    painter.setFont(font);
    const int lineHeight = painter.fontMetrics().height();
    const int pageHeight = writer.height();
    // drawText() takes the baseline, not the top edge, so the first line starts one line height
    // down; at 0 its glyphs would lie above the page.
    int y = lineHeight;
    for (const QString& line : paragraphs(text)) {
        if (y + lineHeight > pageHeight) {
            writer.newPage();
            y = lineHeight;
        }
        // A longer line loses its tail instead of wrapping. The comparison does not suffer: run()
        // takes its queries and its expected hits from the text extracted from the document, not
        // from the source text.
        painter.drawText(QPointF(0, y), line.left(90));
        y += lineHeight;
    }
    // Finishing the painter makes the writer put out the end of the PDF. Without it the bytes
    // would be returned while the document is still open.
    painter.end();
    return bytes;
}

QByteArray pptx(const QString& text)
{
    // A slide of at most 40 paragraphs each, as a deck made from a report.
    const QStringList lines = paragraphs(text);
    QList<QPair<QString, QByteArray>> parts{
        {QStringLiteral("[Content_Types].xml"), QByteArray("<?xml version=\"1.0\"?><Types/>")}};
    // The two counters advance together: 85 paragraphs give slide1.xml and slide2.xml with 40 each
    // and slide3.xml with 5. Slide numbers start at 1, and a text without paragraphs gives a
    // package with no slide.
    for (qsizetype first = 0, slide = 1; first < lines.size(); first += 40, ++slide) {
        QString body;
        for (const QString& line : lines.mid(first, 40))
            body += QStringLiteral("<a:p><a:r><a:t>%1</a:t></a:r></a:p>").arg(xmlEscaped(line));
        parts.append({QStringLiteral("ppt/slides/slide%1.xml").arg(slide),
                      (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:sld "
                                      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                                      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
                                      "<p:cSld><p:spTree><p:sp><p:txBody>")
                       + body + QStringLiteral("</p:txBody></p:sp></p:spTree></p:cSld></p:sld>"))
                          .toUtf8()});
    }
    return zipPackage(parts);
}

// The frame shared by ods() and odp(). The body has to bring its own element for the document
// kind, such as office:spreadsheet, and may use just the prefixes declared here: office, text,
// table and draw.
QByteArray openDocument(const char* mimeType, const QString& body)
{
    return zipPackage(
        {{QStringLiteral("mimetype"), QByteArray(mimeType)},
         {QStringLiteral("content.xml"),
          (QStringLiteral("<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                          "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"><office:body>")
           + body + QStringLiteral("</office:body></office:document-content>"))
              .toUtf8()}});
}

QByteArray ods(const QString& csv)
{
    QString rows;
    for (const QString& line : paragraphs(csv)) {
        rows += QStringLiteral("<table:table-row>");
        for (const QString& cell : line.split(QLatin1Char(',')))
            rows += QStringLiteral("<table:table-cell><text:p>%1</text:p></table:table-cell>").arg(xmlEscaped(cell));
        rows += QStringLiteral("</table:table-row>");
    }
    return openDocument("application/vnd.oasis.opendocument.spreadsheet",
                        QStringLiteral("<office:spreadsheet><table:table>") + rows
                            + QStringLiteral("</table:table></office:spreadsheet>"));
}

// Cuts the text into pages as pptx() does into slides, 40 paragraphs at a time, but puts them all
// into the single content.xml.
QByteArray odp(const QString& text)
{
    const QStringList lines = paragraphs(text);
    QString pages;
    for (qsizetype first = 0; first < lines.size(); first += 40) {
        pages += QStringLiteral("<draw:page><draw:frame><draw:text-box>");
        for (const QString& line : lines.mid(first, 40))
            pages += QStringLiteral("<text:p>%1</text:p>").arg(xmlEscaped(line));
        pages += QStringLiteral("</draw:text-box></draw:frame></draw:page>");
    }
    return openDocument("application/vnd.oasis.opendocument.presentation",
                        QStringLiteral("<office:presentation>") + pages + QStringLiteral("</office:presentation>"));
}

// RTF as Japanese word processors write it: code page 932 bytes as \'hh, with
// \uN for what code page 932 lacks.
QByteArray rtf(const QString& text)
{
    QByteArray out(
        "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 "
        "\\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}}\\uc1\\f0\\fs21 ");
    QStringEncoder cp932("Shift_JIS");
    for (const QString& line : paragraphs(text)) {
        for (const QChar c : line) {
            const char16_t u = c.unicode();
            // These three characters are RTF syntax, so they get a backslash; a bare brace from
            // the text would open or close a group and upset the rest of the file.
            if (u == u'\\' || u == u'{' || u == u'}') {
                out += '\\';
                out += static_cast<char>(u);
            } else if (u >= 0x20 && u < 0x80) {
                out += static_cast<char>(u);
            } else if (u < 0x20) {
                out += ' ';
            } else {
                // One UTF-16 unit is encoded at a time, so that a character the code page lacks
                // can be told apart and written another way. An error, an empty result and a lone
                // "?" all count as lacking; a real question mark was already written by the ASCII
                // branch.
                QByteArray bytes = cp932.encode(QString(c));
                if (cp932.hasError() || bytes.isEmpty() || bytes == "?") {
                    // A fresh encoder drops the error flag and any pending state, which would
                    // otherwise make the characters after this one look unencodable too.
                    cp932 = QStringEncoder("Shift_JIS");
                    out += "\\u" + QByteArray::number(static_cast<qint16>(u)) + '?';
                    continue;
                }
                // Hex for both bytes, because the second byte of a Shift_JIS pair can be an ASCII
                // character: U+8868 is 95 5C, whose 5C would read as a backslash. The cast keeps
                // bytes above 7F from widening to negative numbers.
                for (const char b : bytes)
                    out += "\\'" + QByteArray::number(static_cast<unsigned char>(b), 16).rightJustified(2, '0');
            }
        }
        out += "\\par\n";
    }
    out += "}";
    return out;
}

// The code units are copied in the machine's own byte order while the mark is the little-endian
// one, so the two agree on little-endian machines. The length is in units, hence twice as many
// bytes.
QByteArray utf16(const QString& text, bool withBom)
{
    QByteArray out = withBom ? QByteArray("\xff\xfe") : QByteArray();
    out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return out;
}

// One document made from the i-th text of DIR/text: its name's suffix and bytes.
QPair<QString, QByteArray> documentOf(const QString& text, bool isCsv, qsizetype i, bool otherKinds)
{
    // The kind follows from the position among all sorted sources, CSV files included, so adding
    // or removing a text shifts the kinds of those after it. In the first corpus, texts at 0, 1
    // and 2 become PDF, .docx and .odt.
    if (!otherKinds) {
        if (isCsv)
            return {QStringLiteral(".xlsx"), xlsx(text)};
        if (i % 3 == 0)
            return {QStringLiteral(".pdf"), pdf(text.left(20000))};
        if (i % 3 == 1)
            return {QStringLiteral(".docx"), docx(text)};
        return {QStringLiteral(".odt"), odt(text)};
    }
    // The kinds the first corpus lacks.
    if (isCsv)
        return {QStringLiteral(".ods"), ods(text)};
    if (i % 4 == 0)
        return {QStringLiteral(".pptx"), pptx(text)};
    if (i % 4 == 1)
        return {QStringLiteral(".odp"), odp(text)};
    if (i % 4 == 2)
        return {QStringLiteral(".rtf"), rtf(text)};
    // This branch sees positions 3, 7, 11, 15 and so on; the test on 8 gives the byte order mark
    // to 3 and 11 but not to 7 and 15, so both forms of UTF-16 are in the corpus.
    return {QStringLiteral("-utf16.txt"), utf16(text, i % 8 == 3)};
}

int makeDocuments(const QString& directory, bool otherKinds)
{
    QStringList sources;
    QDirIterator it(directory + QStringLiteral("/text"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        sources.append(it.next());
    // The directory iterator promises no order. Sorting makes the position, and with it the kind
    // and folder of each document, the same on every run over the same texts.
    std::sort(sources.begin(), sources.end());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString text = QString::fromUtf8(readFile(sources[i]));
        const QString stem = QFileInfo(sources[i]).completeBaseName();
        // The first corpus is spread over 97 folders by position, so source 100 goes to office/3/.
        // The other kinds land in one flat folder, where two texts of the same base name and kind
        // would overwrite each other; their names need to differ.
        const QString out = directory + QStringLiteral("/office/")
            + (otherKinds ? QString() : QString::number(i % 97) + QLatin1Char('/')) + stem;
        const auto [suffix, bytes] = documentOf(text, sources[i].endsWith(QLatin1String(".csv")), i, otherKinds);
        if (!writeFile(out + suffix, bytes))
            fail(QStringLiteral("cannot write %1").arg(out + suffix));
    }
    std::printf("%lld documents made\n", static_cast<long long>(sources.size()));
    return 0;
}

// --- the run ---------------------------------------------------------------

QString fold(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

struct Member {
    qint64 id = 0;
    QString key;
    QString name;  // the stored name: the file's path below CORPUS/files
};

// The kind does more than label a line: run() groups its figures by it and tests it for the prefix
// "latin" and for "two words". A renamed kind has to be changed there as well.
struct Query {
    QString kind;  // "ja 1", "ja 2", "ja 3", "ja 4+", "latin word", "latin prefix", "two words"
    QString text;  // as typed, folded
};

// Sorts its own copy, so the caller's order stays. It picks the nearest measured value and does
// not interpolate: for 30 values at 0.95, 0.95 * 29 + 0.5 is 28.05, so index 28, the second
// largest. No values give 0.
double percentile(QVector<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<qsizetype>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Runs a program; its standard output, or a failure.
QByteArray runProgram(const QString& program, const QStringList& arguments, const QString& directory = {},
                      int timeoutMs = 30 * 60 * 1000)
{
    // A failed start or a timeout ends the bench, while the exit status is not examined. grep
    // leaves with status 1 when nothing matches, and that has to arrive here as empty output, not
    // as a failure.
    QProcess process;
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        fail(QStringLiteral("cannot start %1").arg(program));
    QByteArray out;
    // Waits in slices of a second and empties both channels after each, so output does not pile up
    // during a long run; standard error is read and dropped. Each slice takes 1000 off the limit,
    // so the default lasts 1800 slices, and a limit of 0 waits without end.
    while (!process.waitForFinished(1000)) {
        out += process.readAllStandardOutput();
        process.readAllStandardError();
        if (timeoutMs > 0 && process.state() == QProcess::Running && (timeoutMs -= 1000) <= 0) {
            process.kill();
            fail(QStringLiteral("%1 did not finish").arg(program));
        }
    }
    out += process.readAllStandardOutput();
    return out;
}

// Which folded texts hold a word (grep -F -l, or a word-start pattern for Latin).
QSet<qint64> grepIds(const QString& foldedDirectory, const QString& word, bool wordStart)
{
    // run() names each folded text after its member id, so "./17.txt" in grep's list of matching
    // files turns back into id 17. Any other file in that folder would become id 0.
    QStringList arguments{QStringLiteral("-r"), QStringLiteral("-l")};
    if (wordStart)
        arguments << QStringLiteral("-P")
                  << QStringLiteral("(?<![\\p{Latin}\\p{Greek}\\p{Cyrillic}\\p{Nd}])\\Q%1\\E").arg(word);
    else
        arguments << QStringLiteral("-F") << QStringLiteral("--") << word;
    arguments << QStringLiteral(".");
    const QByteArray out = runProgram(QStringLiteral("grep"), arguments, foldedDirectory);
    QSet<qint64> ids;
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty())
            ids.insert(QFileInfo(QString::fromUtf8(line)).completeBaseName().toLongLong());
    return ids;
}

bool isCjk(QChar c)
{
    const char16_t u = c.unicode();
    // Hiragana, katakana with the long vowel mark, and the common kanji block. The middle dot
    // U+30FB lies within the range but separates words, so it is left out.
    return (u >= 0x3041 && u <= 0x30FF && u != 0x30FB) || (u >= 0x4E00 && u <= 0x9FFF);
}

bool isLatinLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// Queries taken from the texts themselves, so each has hits; a fixed seed.
QVector<Query> makeQueries(const QVector<QString>& texts, int perKind)
{
    // With the fixed seed, the same texts in the same order give the same queries, which keeps two
    // runs comparable. Each call to the generator moves it on, so adding a draw anywhere changes
    // the queries after it.
    QRandomGenerator random(20270104);
    QVector<Query> queries;
    QSet<QString> seen;
    // Reports whether the query was new, and the loops below add that to their count, so
    // duplicates and empty strings use up a try without counting as made. The kind is part of the
    // key: one text may serve under two kinds.
    auto add = [&](const QString& kind, const QString& text) {
        if (text.isEmpty() || seen.contains(kind + text))
            return false;
        seen.insert(kind + text);
        queries.append({kind, text});
        return true;
    };
    const struct {
        const char* kind;
        int length;
    } japanese[] = {{"ja 1", 1}, {"ja 2", 2}, {"ja 3", 3}, {"ja 4+", 4}};
    for (const auto& shape : japanese) {
        // The limit on tries ends the loop when the corpus holds little Japanese; the kind then
        // has fewer queries than asked for, possibly none.
        for (int made = 0, tries = 0; made < perKind && tries < perKind * 1000; ++tries) {
            const QString& text = texts[random.bounded(static_cast<int>(texts.size()))];
            if (text.size() < 10)
                continue;
            // "ja 4+" draws 4, 5 or 6 characters. Texts under 10 characters were skipped above, so
            // the bound in the next line is at least 4 and the piece lies inside the text.
            const int length = shape.length == 4 ? 4 + random.bounded(3) : shape.length;
            const auto at = random.bounded(static_cast<int>(text.size()) - length);
            const QString piece = text.mid(at, length);
            if (!std::all_of(piece.begin(), piece.end(), isCjk))
                continue;
            made += add(QString::fromLatin1(shape.kind), piece);
        }
    }
    static const QRegularExpression word(QStringLiteral("[a-z][a-z0-9]{3,11}"));
    auto randomWord = [&]() -> QString {
        for (int tries = 0; tries < 1000; ++tries) {
            const QString& text = texts[random.bounded(static_cast<int>(texts.size()))];
            if (text.size() < 100)
                continue;
            const auto at = random.bounded(static_cast<int>(text.size()) - 50);
            // An offset inside a word is refused. From the "p" of "report" the pattern would take
            // "port", which is not at a word start there, and the query might then have no
            // expected hit at all.
            if (at > 0 && (isLatinLetter(text[at - 1]) || text[at - 1].isDigit()))
                continue;
            // Anchored, so the word has to begin exactly at the offset just checked. A free search
            // would run on to a later match whose preceding character nobody has looked at.
            const QRegularExpressionMatch match =
                word.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (match.hasMatch())
                return match.captured(0);
        }
        return {};
    };
    for (int made = 0, tries = 0; made < perKind && tries < perKind * 100; ++tries)
        made += add(QStringLiteral("latin word"), randomWord());
    // A word has at least 4 characters, so its first 3 are a true prefix of it. When no word was
    // found, the empty string is refused by add().
    for (int made = 0, tries = 0; made < perKind && tries < perKind * 100; ++tries)
        made += add(QStringLiteral("latin prefix"), randomWord().left(3));
    for (int made = 0, tries = 0; made < perKind && tries < perKind * 100; ++tries) {
        // Two words of one document, so that some documents hold both.
        const QString& text = texts[random.bounded(static_cast<int>(texts.size()))];
        QStringList cjk;
        // Samples character pairs 97 apart, at most 64 of them, so the Japanese half can come from
        // far into a long text without walking through all of it.
        for (qsizetype i = 0; i + 2 < text.size() && cjk.size() < 64; i += 97)
            if (isCjk(text[i]) && isCjk(text[i + 1]))
                cjk.append(text.mid(i, 2));
        QString latin;
        for (auto match = word.globalMatch(text, random.bounded(static_cast<int>(std::max<qsizetype>(1, text.size()))));
             match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            const qsizetype at = found.capturedStart();
            // The search may start inside a word, and the pattern stops after 12 characters, so a
            // match can be the rest of a word. "internationalization" yields "internationa" and
            // then "lization"; the second follows a letter and is passed over.
            if (at == 0 || !(isLatinLetter(text[at - 1]) || text[at - 1].isDigit())) {
                latin = found.captured(0);
                break;
            }
        }
        if (cjk.isEmpty() || latin.isEmpty())
            continue;
        made += add(QStringLiteral("two words"),
                    cjk[random.bounded(static_cast<int>(cjk.size()))] + QLatin1Char(' ') + latin);
    }
    return queries;
}

// Sums over many queries, so a query with many hits weighs more than one with few. For expected
// {1,2,3,4} and got {2,3,9}, truth is 4, hits 3, found 2 and falseHits 1: recall 50%, false rate
// 33.3%.
struct Counts {
    qint64 truth = 0;
    qint64 found = 0;  // of the truth
    qint64 hits = 0;
    qint64 falseHits = 0;
    void add(const QSet<qint64>& got, const QSet<qint64>& expected)
    {
        truth += expected.size();
        hits += got.size();
        for (const qint64 id : got)
            expected.contains(id) ? ++found : ++falseHits;
    }
    // Nothing expected counts as full recall, and below, no hits as no false ones, so a kind
    // without data neither divides by zero nor looks like a miss.
    double recall() const { return truth ? 100.0 * static_cast<double>(found) / static_cast<double>(truth) : 100.0; }
    double falseRate() const { return hits ? 100.0 * static_cast<double>(falseHits) / static_cast<double>(hits) : 0.0; }
};

qint64 directoryBytes(const QString& path)
{
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark that does not fall again; for
// RUSAGE_CHILDREN it is that of the largest child waited for, not a sum.
long maxRssKb(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The goal is just text for the table; met is worked out separately where run() appends the row. A
// changed limit has to be changed in both.
struct Row {
    QString figure;
    QString goal;
    QString measured;
    bool met;
};

int run(const QString& corpus, const QString& work, bool isShort)
{
    const QString files = corpus + QStringLiteral("/files");
    // Empties the whole work folder, so archives, index and folded texts of an earlier run cannot
    // mix with this one. Nothing worth keeping, the corpus least of all, may lie under it.
    QDir(work).removeRecursively();
    QDir().mkpath(work + QStringLiteral("/kanri"));

    // Check-in: 50 documents an archive, as a store's folders hold them.
    QStringList names;
    QDirIterator it(files, QDir::Files, QDirIterator::Subdirectories);
    // Names relative to CORPUS/files, which is also the directory the archiver runs in below. The
    // same names come back from the index and from recoll's URLs, and idByName joins the two
    // through them.
    while (it.hasNext())
        names.append(QDir(files).relativeFilePath(it.next()));
    std::sort(names.begin(), names.end());
    if (names.isEmpty())
        fail(QStringLiteral("no documents under %1").arg(files));
    QVector<ArchiveSource> sources;
    const qint64 documentBytes = directoryBytes(files);
    // With 120 documents this makes #0000001 and #0000002 with 50 members and #0000003 with 20.
    // The key doubles as the archive's file name and as the member key in the index.
    for (qsizetype first = 0, number = 1; first < names.size(); first += 50, ++number) {
        const QString key = QStringLiteral("#%1").arg(number, 7, 10, QLatin1Char('0'));
        const QString archive = work + QStringLiteral("/kanri/") + key + QStringLiteral(".LZH");
        QStringList arguments{QStringLiteral("a"), QStringLiteral("-x1"), archive};
        arguments += names.mid(first, 50);
        runProgram(binDir() + QStringLiteral("/kavrun-lha"), arguments, files);
        sources.append({key, archive});
    }
    std::printf("corpus: %lld documents, %.1f MB, in %lld archives\n", static_cast<long long>(names.size()),
                static_cast<double>(documentBytes) / 1e6, static_cast<long long>(sources.size()));

    // The build, as Kavrun runs it: the indexer's thread and the text worker.
    const QString database = work + QStringLiteral("/KVRFind.db");
    const QString worker = binDir() + QStringLiteral("/kavrun-text-worker");
    // Taken after the check-in, so the processor time of the archiver runs, which are children as
    // well, is subtracted from the build's figure.
    const double cpuBefore = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    auto indexer = std::make_unique<ContentIndexer>(database, worker);
    indexer->update(sources);
    if (!indexer->waitUntilIdle(4 * 3600 * 1000))
        fail(QStringLiteral("the build did not end"));
    const double indexSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    const double indexCpu = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    // Read here, before the bench loads the extracted texts and hits into this same process: the
    // mark does not go down again and would then show the bench's memory instead of the indexer's.
    // The children's mark also covers the archiver runs above.
    const long programRssKb = maxRssKb(RUSAGE_SELF);
    const long workerRssKb = maxRssKb(RUSAGE_CHILDREN);

    // A check-in while the window is open: from the update to the first hit.
    const QString marker = QStringLiteral("新規登録確認用語");
    {
        const QString fresh = work + QStringLiteral("/fresh");
        writeFile(fresh + QStringLiteral("/new.txt"), (marker + QStringLiteral(" fresh check-in")).toUtf8());
        const QString key = QStringLiteral("#9999999");
        const QString archive = work + QStringLiteral("/kanri/#9999999.LZH");
        runProgram(binDir() + QStringLiteral("/kavrun-lha"), {QStringLiteral("a"), archive, QStringLiteral("new.txt")},
                   fresh);
        sources.append({key, archive});
    }
    ContentIndex reader(database);
    // Restarted once the archive is packed, so the figure covers the update up to the first hit.
    // The loop looks about every 5 ms, which is also how coarse the figure is, and gives up after
    // a minute.
    clock.restart();
    indexer->update(sources);
    while (reader.find(marker, 1).isEmpty()) {
        if (clock.elapsed() > 60000)
            fail(QStringLiteral("the new check-in was never found"));
        QThread::msleep(5);
    }
    const double checkInSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    // Forgotten again: grep never sees its text.
    sources.removeLast();
    indexer->update(sources);
    indexer->waitUntilIdle(60000);
    // Ends the indexer before the database is opened for writing below, so it no longer works on
    // the file while that is checkpointed and measured.
    indexer.reset();

    // The extracted texts, folded, one file each, for grep; and their size.
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Moves the write-ahead log into the database file and cuts the log to zero length, so that
    // indexBytes reflects the index and not leftover log. The -wal file is still added to the
    // size, in case some of it remains.
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    const QString folded = work + QStringLiteral("/folded");
    QDir().mkpath(folded);
    QVector<QString> texts;
    QHash<QString, qint64> idByName;
    QHash<qint64, qsizetype> textLength;  // characters, by member
    qint64 textBytes = 0;
    int readDocuments = 0;
    int unreadDocuments = 0;
    {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, key, name, state FROM content_members WHERE key != '#9999999'", -1, &select,
                           nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(select, 0);
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, 2)));
            // Filled before the state is checked, so documents without text have an id too. A
            // recoll hit on one of them is then a false hit under its own id, not an unknown name.
            idByName.insert(name, id);
            const int state = sqlite3_column_int(select, 3);
            if (state == static_cast<int>(text::MemberText::State::Failed))
                ++unreadDocuments;
            if (state != static_cast<int>(text::MemberText::State::Text))
                continue;
            ++readDocuments;
            const QByteArray utf8 = reader.text(id);
            // Counts the extracted text as stored, before folding; this is the size that the goals
            // for index size and index time are measured against.
            textBytes += utf8.size();
            const QString foldedText = fold(QString::fromUtf8(utf8));
            writeFile(folded + QLatin1Char('/') + QString::number(id) + QStringLiteral(".txt"), foldedText.toUtf8());
            textLength.insert(id, foldedText.size());
            texts.append(foldedText);
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    const qint64 indexBytes = QFileInfo(database).size() + QFileInfo(database + QStringLiteral("-wal")).size();
    std::printf("index: %.1f s (%.1f s of CPU), %d documents read, %d could not be read, %.1f MB of text\n",
                indexSeconds, indexCpu, readDocuments, unreadDocuments, static_cast<double>(textBytes) / 1e6);

    // Queries.
    const QVector<Query> queries = makeQueries(texts, isShort ? 5 : 30);
    std::map<QString, Counts> byKind;
    Counts all;        // CJK against grep -F, Latin against grep at word starts
    Counts falseHits;  // against grep -F
    Counts latinWordStart;
    QVector<double> topTimes;
    std::map<QString, QVector<double>> topTimesByKind;
    struct Slow {
        double ms;
        QString query;
        qsizetype hits;
        qsizetype longestText;  // of the top 20, whose snippets were cut
    };
    QVector<Slow> slowest;
    QHash<QString, QSet<qint64>> truths;
    for (const Query& query : queries) {
        // Top 20 with snippets, as the window asks; the second of two runs.
        reader.find(query.text, 20);
        QElapsedTimer timer;
        timer.start();
        const QVector<ContentHit> top = reader.find(query.text, 20);
        const double topMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        topTimes.append(topMs);
        topTimesByKind[query.kind].append(topMs);
        if (top.isEmpty())
            std::printf("no hit for %s\n", qPrintable(query.text));
        QSet<qint64> got;
        // The limit is far above any corpus size here, so the comparison sees the full hit set,
        // whereas the timed call above stops at 20.
        for (const ContentHit& hit : reader.find(query.text, 10000000, 0, 0))
            got.insert(hit.id);
        qsizetype longest = 0;
        for (const ContentHit& hit : top)
            longest = std::max(longest, textLength.value(hit.id));
        slowest.append({topMs, query.text, got.size(), longest});
        QSet<qint64> truth;
        QSet<qint64> wordStartTruth;
        bool firstWord = true;
        for (const QString& word : query.text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QSet<qint64> ids = grepIds(folded, word, false);
            const bool latin = isLatinLetter(word[0]);
            const QSet<qint64> starts = latin ? grepIds(folded, word, true) : ids;
            // Every word has to be in the document, so the sets are intersected. The first word
            // sets them instead, because intersecting with the empty start value would leave them
            // empty.
            truth = firstWord ? ids : truth & ids;
            wordStartTruth = firstWord ? starts : wordStartTruth & starts;
            firstWord = false;
        }
        // A Latin word matches from the start of a word of the text; grep -F
        // also finds it inside words, which the figure per kind shows.
        truths.insert(query.text, wordStartTruth);
        byKind[query.kind].add(got, truth);
        int shown = 0;
        for (const qint64 id : got)
            if (!truth.contains(id) && shown++ < 3)
                std::printf("false hit: %s in %s\n", qPrintable(query.text), qPrintable(idByName.key(id)));
        all.add(got, wordStartTruth);
        falseHits.add(got, truth);
        if (query.kind.startsWith(QLatin1String("latin")) || query.kind == QLatin1String("two words"))
            latinWordStart.add(got, wordStartTruth);
    }

    // The peer: recollindex and recollq over the same documents as plain files.
    bool recollRan = false;
    double recollIndexSeconds = 0;
    qint64 recollBytes = 0;
    Counts recoll;
    std::map<QString, Counts> recollByKind;
    QVector<double> recollTimes;
    if (!QStandardPaths::findExecutable(QStringLiteral("recollindex")).isEmpty()) {
        const QString configuration = work + QStringLiteral("/recoll");
        // The topdirs line and the URL prefix below are both built from CORPUS as it was given. It
        // should be an absolute path, since recollq prints absolute file URLs.
        writeFile(
            configuration + QStringLiteral("/recoll.conf"),
            QStringLiteral("topdirs = %1\nidxabsmlen = 0\nloglevel = 1\nthrTCounts = 1 1 1\n").arg(files).toUtf8());
        clock.restart();
        runProgram(QStringLiteral("recollindex"), {QStringLiteral("-c"), configuration, QStringLiteral("-z")});
        recollIndexSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
        recollBytes = directoryBytes(configuration + QStringLiteral("/xapiandb"));
        for (const Query& query : queries) {
            QStringList phrase;
            // Each word is quoted by itself, so recoll treats it as a phrase but does not require
            // two words to stand side by side, which matches how the expected hits are
            // intersected.
            for (const QString& word : query.text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                phrase.append(QLatin1Char('"') + word + QLatin1Char('"'));
            // This time includes starting a process, unlike the in-process calls timed for Kavrun,
            // so it is printed for information and no goal is set on it.
            QElapsedTimer timer;
            timer.start();
            const QByteArray out = runProgram(QStringLiteral("recollq"),
                                              {QStringLiteral("-c"), configuration, QStringLiteral("-b"),
                                               QStringLiteral("-n"), QStringLiteral("0"), phrase.join(' ')});
            recollTimes.append(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            QSet<qint64> got;
            const QString prefix = QStringLiteral("file://") + files + QLatin1Char('/');
            for (const QByteArray& line : out.split('\n')) {
                const QString url = QString::fromUtf8(line).trimmed();
                // Lines that are not URLs under the corpus are ignored. Unknown names all become
                // -1, which the set keeps once, so together they cost one false hit per query.
                if (url.startsWith(prefix))
                    got.insert(idByName.value(url.mid(prefix.size()), -1));
            }
            recoll.add(got, truths.value(query.text));
            recollByKind[query.kind].add(got, truths.value(query.text));
        }
        recollRan = true;
    }

    std::printf("\nqueries: %lld (per kind against grep -F: recall / false hits, Kavrun",
                static_cast<long long>(queries.size()));
    std::printf(recollRan ? " | recoll)\n" : ")\n");
    for (const auto& [kind, counts] : byKind) {
        std::printf("  %-12s recall %6.2f%%  false %5.2f%%", qPrintable(kind), counts.recall(), counts.falseRate());
        if (recollRan)
            std::printf("   | recall %6.2f%%  false %5.2f%%", recollByKind[kind].recall(),
                        recollByKind[kind].falseRate());
        std::printf("\n");
    }
    std::printf("  Latin queries against word starts: recall %.2f%%, false hits %.2f%%\n", latinWordStart.recall(),
                latinWordStart.falseRate());
    std::printf("top 20 with snippets: median %.2f ms, p95 %.2f ms", percentile(topTimes, 0.5),
                percentile(topTimes, 0.95));
    if (recollRan)
        std::printf("; recollq (a process per query): median %.0f ms, p95 %.0f ms", percentile(recollTimes, 0.5),
                    percentile(recollTimes, 0.95));
    std::printf("\n");
    for (const auto& [kind, times] : topTimesByKind)
        std::printf("  %-12s median %7.2f ms  p95 %7.2f ms\n", qPrintable(kind), percentile(times, 0.5),
                    percentile(times, 0.95));
    std::sort(slowest.begin(), slowest.end(), [](const Slow& a, const Slow& b) { return a.ms > b.ms; });
    std::printf("slowest top 20s (query: time, hits, longest text among the 20 in characters):\n");
    for (const Slow& slow : slowest.mid(0, 8))
        std::printf("  %s: %.1f ms, %lld hits, %lld\n", qPrintable(slow.query), slow.ms,
                    static_cast<long long>(slow.hits), static_cast<long long>(slow.longestText));

    QVector<Row> rows;
    const double textMb = static_cast<double>(textBytes) / 1e6;
    // A single missed document fails this goal even where rounding hides it: 99,999 found of
    // 100,000 is printed as 100.00% but marked as not met.
    rows.append(
        {QStringLiteral("recall against exact substring (1-, 2-, 3+-character queries; Latin from a word start)"),
         QStringLiteral("100%"), QStringLiteral("%1%").arg(all.recall(), 0, 'f', 2), all.recall() >= 100.0});
    rows.append({QStringLiteral("false hits (against grep -F)"), QStringLiteral("<= 1%"),
                 QStringLiteral("%1%").arg(falseHits.falseRate(), 0, 'f', 2), falseHits.falseRate() <= 1.0});
    rows.append({QStringLiteral("top 20 results with snippets, p95"), QStringLiteral("<= 50 ms"),
                 QStringLiteral("%1 ms").arg(percentile(topTimes, 0.95), 0, 'f', 2),
                 percentile(topTimes, 0.95) <= 50.0});
    rows.append({QStringLiteral("index size / extracted text"), QStringLiteral("<= 1.0"),
                 QStringLiteral("%1 (%2 MB / %3 MB)")
                     .arg(static_cast<double>(indexBytes) / static_cast<double>(textBytes), 0, 'f', 2)
                     .arg(static_cast<double>(indexBytes) / 1e6, 0, 'f', 1)
                     .arg(textMb, 0, 'f', 1),
                 indexBytes <= textBytes});
    // Scales the elapsed time to 100 MB, with a megabyte as 10^6 bytes: 12 s for 80 MB is 15.0 s,
    // which just meets the goal. The floor of 0.001 avoids dividing by zero when no text was read.
    const double per100 = indexSeconds * 100.0 / std::max(textMb, 0.001);
    rows.append({QStringLiteral("index time per 100 MB of text"), QStringLiteral("<= 15 s"),
                 QStringLiteral("%1 s").arg(per100, 0, 'f', 1), per100 <= 15.0});
    if (recollRan)
        rows.append({QStringLiteral("index time against recollindex"), QStringLiteral("< 1.0"),
                     QStringLiteral("%1 (%2 s / %3 s)")
                         .arg(indexSeconds / recollIndexSeconds, 0, 'f', 2)
                         .arg(indexSeconds, 0, 'f', 1)
                         .arg(recollIndexSeconds, 0, 'f', 1),
                     indexSeconds < recollIndexSeconds});
    rows.append({QStringLiteral("a new check-in searchable"), QStringLiteral("<= 2 s"),
                 QStringLiteral("%1 s").arg(checkInSeconds, 0, 'f', 2), checkInSeconds <= 2.0});
    // The larger of the two processes, not their sum. The check is made in kilobytes while the
    // table divides with the remainder dropped, so 204,799 KB shows as 199 MB and passes.
    const long peakKb = std::max(programRssKb, workerRssKb);
    rows.append({QStringLiteral("peak memory while indexing"), QStringLiteral("< 200 MB"),
                 QStringLiteral("%1 MB (program %2, worker %3)")
                     .arg(peakKb / 1024)
                     .arg(programRssKb / 1024)
                     .arg(workerRssKb / 1024),
                 peakKb < 200 * 1024});
    if (recollRan)
        std::printf("recoll: index %.1f s, %.1f MB; recall %.2f%%, false hits %.2f%%\n", recollIndexSeconds,
                    static_cast<double>(recollBytes) / 1e6, recoll.recall(), recoll.falseRate());

    std::printf("\n| figure | goal | measured | met |\n|---|---|---|---|\n");
    for (const Row& row : rows)
        std::printf("| %s | %s | %s | %s |\n", qPrintable(row.figure), qPrintable(row.goal), qPrintable(row.measured),
                    isShort       ? "-"
                        : row.met ? "yes"
                                  : "no");
    if (isShort)
        std::printf("goals not checked (--short)\n");
    // For the table of both corpora (bench_fulltext table).
    QByteArray saved;
    // Four fields split by tabs, one row a line, in the order table() reads them by index. No
    // figure, goal or measured text may contain a tab or a line break.
    for (const Row& row : rows)
        saved += (row.figure + QLatin1Char('\t') + row.goal + QLatin1Char('\t') + row.measured + QLatin1Char('\t')
                  + (isShort       ? QStringLiteral("-")
                         : row.met ? QStringLiteral("yes")
                                   : QStringLiteral("no"))
                  + QLatin1Char('\n'))
                     .toUtf8();
    if (!writeFile(work + QStringLiteral("/goals.tsv"), saved))
        fail(QStringLiteral("cannot write %1/goals.tsv").arg(work));
    // A missed goal does not change the exit status; it shows just as "no" in the table and in
    // goals.tsv.
    return 0;
}

// The goal table of both corpora, from the goals.tsv each run left in its work folder.
int table(const QString& first, const QString& second)
{
    auto rowsOf = [](const QString& work) {
        QList<QStringList> rows;
        for (const QString& line : QString::fromUtf8(readFile(work + QStringLiteral("/goals.tsv"))).split('\n'))
            if (!line.isEmpty())
                rows.append(line.split(QLatin1Char('\t')));
        return rows;
    };
    const QList<QStringList> one = rowsOf(first);
    const QList<QStringList> two = rowsOf(second);
    // Both runs need the same rows. The row against recollindex exists just where recoll was
    // installed, so a run with it and one without it differ in length and are refused.
    if (one.isEmpty() || one.size() != two.size())
        fail(QStringLiteral("no goal table in %1 or %2").arg(first, second));
    std::printf("| figure | goal | first corpus | met | second corpus | met |\n|---|---|---|---|---|---|\n");
    for (qsizetype i = 0; i < one.size(); ++i) {
        // Rows are paired by position, so the figure names have to agree before two measurements
        // are put on one line. The goal column is then taken from the first run.
        if (one[i].size() != 4 || two[i].size() != 4 || one[i][0] != two[i][0])
            fail(QStringLiteral("the goal tables of %1 and %2 differ").arg(first, second));
        std::printf("| %s | %s | %s | %s | %s | %s |\n", qPrintable(one[i][0]), qPrintable(one[i][1]),
                    qPrintable(one[i][2]), qPrintable(one[i][3]), qPrintable(two[i][2]), qPrintable(two[i][3]));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Line by line even into a pipe or a log file, so progress shows during a long run and lines
    // printed before fail() stand before its message. It has to come before the first output.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A GUI application and not just a core one, because pdf() needs fonts. Where there is no
    // display, the caller has to choose a platform plugin such as offscreen.
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() >= 3 && arguments[1] == QLatin1String("documents"))
        return makeDocuments(arguments[2], arguments.contains(QStringLiteral("--other-kinds")));
    if (arguments.size() >= 4 && arguments[1] == QLatin1String("run"))
        return run(arguments[2], arguments[3], arguments.contains(QStringLiteral("--short")));
    if (arguments.size() >= 4 && arguments[1] == QLatin1String("table"))
        return table(arguments[2], arguments[3]);
    std::fprintf(stderr,
                 "usage: bench_fulltext documents DIR [--other-kinds] | run CORPUS WORK [--short] | table WORK WORK\n");
    // Status 2 marks a wrong command line, apart from the 1 that fail() gives.
    return 2;
}
