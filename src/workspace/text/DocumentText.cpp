/*
 * Turns a document's bytes into plain text, choosing a reader by leading bytes and by the name's
 * suffix. extractText is the way in; a reader that succeeds hands its text to textOf, which
 * applies the length limit, and one that refuses returns failure with a reason. Readers stop
 * collecting only once the text is longer than the limit, so that textOf can tell a cut text from
 * one that just fits. Most formats are parsed in this process, while old Office files go to
 * converter programs run as children with a time limit. Bytes that no reader takes give a default
 * Extraction instead of a failure.
 */
#include "DocumentText.h"

#include "TextDecoding.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvr::text {
namespace {

using Outcome = Extraction::Outcome;

Extraction textOf(QString text, const ExtractionLimits& limits)
{
    Extraction result;
    result.outcome = Outcome::Text;
    if (text.size() > limits.maxTextLength) {
        // The limit counts UTF-16 units, so it can fall inside a surrogate pair: with a limit of 5
        // and a high surrogate at index 4, the text is cut to 4 units and does not end in half a
        // character.
        qsizetype end = limits.maxTextLength;
        if (end > 0 && text.at(end - 1).isHighSurrogate())
            --end;
        text.truncate(end);
        result.cut = true;
    }
    result.text = std::move(text);
    return result;
}

Extraction failure(const QString& reason)
{
    Extraction result;
    result.outcome = Outcome::Failed;
    result.reason = reason;
    return result;
}

// The dot must come after the last slash: "a.b/readme" has its dot at 1 and its slash at 3 and
// gives no suffix, while "x.tar.GZ" gives "gz". Callers compare with lower-case suffixes and rely
// on the folding here.
QString suffixOf(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? name.mid(dot + 1).toLower() : QString();
}

// --- HTML ---------------------------------------------------------------

// The charset a document declares in its first bytes: a meta tag's
// charset, or an XML declaration's encoding.
QByteArray declaredCharset(const QByteArray& bytes)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:charset\s*=\s*["']?|<\?xml[^>]*encoding\s*=\s*["'])([A-Za-z0-9_.:\-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so the search works before the encoding is known. A
    // declaration beyond the first 4096 bytes is not seen.
    const QString head = QString::fromLatin1(bytes.left(4096));
    const QRegularExpressionMatch match = pattern.match(head);
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

// The document decoded as it declares, else as plain text is.
std::optional<QString> decodeMarkup(const QByteArray& bytes)
{
    // A byte order mark outranks the declaration. A declared charset that decodeAs can't use is no
    // error: the bytes go on to decodePlainText.
    if (!bytes.startsWith("\xEF\xBB\xBF") && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
        if (const QByteArray charset = declaredCharset(bytes); !charset.isEmpty())
            if (std::optional<QString> text = decodeAs(bytes, charset))
                return text;
    if (std::optional<DecodedText> decoded = decodePlainText(bytes))
        return std::move(decoded->text);
    return std::nullopt;
}

bool isBlockElement(const xmlChar* name)
{
    // The elements after which collectHtmlText ends a line. Without one here, its text would run
    // into what follows, and two words would become one.
    static const char* const blocks[] = {"p",  "div", "br", "li", "tr", "td",  "th",    "h1",    "h2",     "h3",
                                         "h4", "h5",  "h6", "dt", "dd", "pre", "table", "title", "section"};
    for (const char* block : blocks)
        if (xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(block)) == 0)
            return true;
    return false;
}

// Recurses into children and loops over siblings, so a null node (an empty element or document)
// adds nothing. A block's line end comes after its children: "<p>a</p><p>b</p>" gives "a\nb\n".
// The size is checked between nodes, so one long text node may overshoot, which textOf then cuts.
void collectHtmlText(xmlNode* node, QString& out, const ExtractionLimits& limits)
{
    for (xmlNode* at = node; at && out.size() <= limits.maxTextLength; at = at->next) {
        if (at->type == XML_TEXT_NODE || at->type == XML_CDATA_SECTION_NODE) {
            out += QString::fromUtf8(reinterpret_cast<const char*>(at->content));
        } else if (at->type == XML_ELEMENT_NODE) {
            if (xmlStrcasecmp(at->name, reinterpret_cast<const xmlChar*>("script")) == 0
                || xmlStrcasecmp(at->name, reinterpret_cast<const xmlChar*>("style")) == 0)
                continue;
            collectHtmlText(at->children, out, limits);
            if (isBlockElement(at->name))
                out += QLatin1Char('\n');
        }
    }
}

Extraction htmlText(const QByteArray& bytes, const ExtractionLimits& limits)
{
    const std::optional<QString> decoded = decodeMarkup(bytes);
    if (!decoded)
        return failure(QStringLiteral("文字コードが分かりません"));
    // libxml2 gets the text as UTF-8 and is told so; the meta tag's charset
    // no longer applies and is taken out, so it cannot switch the parser.
    QString source = *decoded;
    static const QRegularExpression meta(QStringLiteral(R"(charset\s*=)"), QRegularExpression::CaseInsensitiveOption);
    source.replace(meta, QStringLiteral("x-charset="));
    const QByteArray utf8 = source.toUtf8();
    // RECOVER builds a tree from broken markup too, and NONET keeps the parser from fetching
    // anything over the network.
    htmlDocPtr document = htmlReadMemory(
        utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NOIMPLIED);
    if (!document)
        return failure(QStringLiteral("HTMLとして読めません"));
    QString text;
    // With NOIMPLIED a fragment gets no html or body around it, so the root element may have
    // siblings; collectHtmlText reaches them through next. The text is copied into the QString, so
    // the tree can be freed right after.
    collectHtmlText(xmlDocGetRootElement(document), text, limits);
    xmlFreeDoc(document);
    return textOf(std::move(text), limits);
}

// --- XML ----------------------------------------------------------------

// Character data of an XML document. `wanted` says whether the text inside
// an element counts; `breaks` which elements end a line (a paragraph, a
// cell). Both see the qualified name ("w:t").
struct XmlTextRules {
    // When null, all character data counts.
    std::function<bool(QStringView element)> wanted;
    // Asked at the end tag, so the line ends after the element's text. An empty element such as
    // w:br has an end tag event as well and gives its line end there. May be null.
    std::function<bool(QStringView element)> breaks;
    // Asked at the start tag, so the tab comes before the element's text. May be null.
    std::function<bool(QStringView element)> tab;
};

// Appends to out and returns false only for a real syntax error; what was read before it stays in
// out. Stopping at the length limit counts as success.
bool collectXmlText(QXmlStreamReader& reader, const XmlTextRules& rules, QString& out, const ExtractionLimits& limits)
{
    // Text counts while at least one open element is wanted, however deep it lies. For Word, w:p
    // leaves the depth at 0, w:t inside it raises it to 1 and its text is taken, and its end tag
    // brings it back to 0.
    int wantedDepth = 0;  // open elements whose text counts
    std::vector<bool> opened;
    while (!reader.atEnd() && out.size() <= limits.maxTextLength) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                const bool counts = !rules.wanted || rules.wanted(reader.qualifiedName());
                // The answer is kept for each open element so that its end tag takes away exactly
                // what its start tag added.
                opened.push_back(counts);
                wantedDepth += counts;
                if (rules.tab && rules.tab(reader.qualifiedName()))
                    out += QLatin1Char('\t');
                break;
            }
            case QXmlStreamReader::EndElement:
                if (!opened.empty()) {
                    wantedDepth -= opened.back();
                    opened.pop_back();
                }
                if (rules.breaks && rules.breaks(reader.qualifiedName()))
                    out += QLatin1Char('\n');
                break;
            case QXmlStreamReader::Characters:
                if (wantedDepth > 0 || !rules.wanted)
                    out += reader.text();
                break;
            default:
                break;
        }
    }
    // A document that breaks off early still gives the text up to that point.
    return !reader.hasError() || reader.error() == QXmlStreamReader::PrematureEndOfDocumentError;
}

Extraction xmlText(const QByteArray& bytes, const ExtractionLimits& limits)
{
    const std::optional<QString> decoded = decodeMarkup(bytes);
    if (!decoded)
        return failure(QStringLiteral("文字コードが分かりません"));
    // The reader gets characters already decoded by the same rules as HTML. With no rules set, the
    // text of neighbouring elements is joined as it stands: "<a>x</a><b>y</b>" gives "xy".
    QXmlStreamReader reader(*decoded);
    QString text;
    if (!collectXmlText(reader, {nullptr, nullptr, nullptr}, text, limits))
        return failure(QStringLiteral("XMLとして読めません: %1").arg(reader.errorString()));
    return textOf(std::move(text), limits);
}

// --- Office Open XML and OpenDocument -------------------------------------

enum class ZipDocument { Word, Excel, PowerPoint, OpenDocument };

// Which parts of the package hold the text.
bool isTextPart(ZipDocument kind, const QString& part)
{
    // The patterns are anchored at both ends and match the whole path inside the package:
    // "word/header1.xml" holds text, "word/styles.xml" does not, and neither does a relationship
    // file in a subfolder.
    static const QRegularExpression word(
        QStringLiteral(R"(^word/(document|footnotes|endnotes|comments|header\d*|footer\d*)\.xml$)"));
    static const QRegularExpression excel(
        QStringLiteral(R"(^xl/(sharedStrings|worksheets/sheet\d+|comments\d*)\.xml$)"));
    static const QRegularExpression powerPoint(
        QStringLiteral(R"(^ppt/(slides/slide|notesSlides/notesSlide)\d+\.xml$)"));
    switch (kind) {
        case ZipDocument::Word:
            return word.match(part).hasMatch();
        case ZipDocument::Excel:
            return excel.match(part).hasMatch();
        case ZipDocument::PowerPoint:
            return powerPoint.match(part).hasMatch();
        case ZipDocument::OpenDocument:
            return part == QLatin1String("content.xml");
    }
    return false;
}

XmlTextRules partRules(ZipDocument kind)
{
    switch (kind) {
        case ZipDocument::Word:
            return {[](QStringView e) { return e == u"w:t"; },
                    [](QStringView e) { return e == u"w:p" || e == u"w:br" || e == u"w:cr"; },
                    [](QStringView e) { return e == u"w:tab"; }};
        // A cell opens with a tab and a row ends the line, so a row of the numbers 3 and 4 reads
        // "\t3\t4\n".
        case ZipDocument::Excel:
            // Shared strings and inline strings in <t>, numbers and formulas' values in <v>.
            return {[](QStringView e) { return e == u"t" || e == u"v"; },
                    [](QStringView e) { return e == u"si" || e == u"row"; }, [](QStringView e) { return e == u"c"; }};
        case ZipDocument::PowerPoint:
            return {[](QStringView e) { return e == u"a:t"; }, [](QStringView e) { return e == u"a:p"; }, nullptr};
        case ZipDocument::OpenDocument:
            // Any text: or table: element opens the count, and the depth in collectXmlText keeps
            // it open for elements of other prefixes nested inside.
            return {[](QStringView e) { return e.startsWith(u"text:") || e.startsWith(u"table:"); },
                    [](QStringView e) { return e == u"text:p" || e == u"text:h" || e == u"table:table-row"; },
                    [](QStringView e) { return e == u"text:tab" || e == u"table:table-cell"; }};
    }
    return {};
}

// Goes by the suffix alone, already lower-case from suffixOf. A file that merely bears such a
// suffix is refused later, when zipDocumentText can't open it or finds no text part.
std::optional<ZipDocument> zipDocumentKind(const QString& suffix)
{
    if (suffix == QLatin1String("docx") || suffix == QLatin1String("docm"))
        return ZipDocument::Word;
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm"))
        return ZipDocument::Excel;
    if (suffix == QLatin1String("pptx") || suffix == QLatin1String("pptm"))
        return ZipDocument::PowerPoint;
    if (suffix == QLatin1String("odt") || suffix == QLatin1String("ods") || suffix == QLatin1String("odp"))
        return ZipDocument::OpenDocument;
    return std::nullopt;
}

// Lets the unique_ptr free the archive on each of the early returns in zipDocumentText.
struct ArchiveCloser {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

// Joins the text parts in the order the archive stores them. One damaged text part refuses the
// whole document.
Extraction zipDocumentText(ZipDocument kind, const QByteArray& bytes, const ExtractionLimits& limits)
{
    std::unique_ptr<struct archive, ArchiveCloser> zip(archive_read_new());
    archive_read_support_format_zip(zip.get());
    if (archive_read_open_memory(zip.get(), bytes.constData(), static_cast<size_t>(bytes.size())) != ARCHIVE_OK)
        return failure(QStringLiteral("文書のzipが壊れています"));
    QString text;
    // Summed over all the text parts, not counted anew for each, so many middling parts reach the
    // limit as one huge part does. Entries that isTextPart turns down are not counted.
    qint64 unpacked = 0;
    bool anyPart = false;
    struct archive_entry* entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(zip.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        // After a warning libarchive's entry is still usable, so only the other results end the
        // reading.
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN)
            return failure(
                QStringLiteral("文書のzipが壊れています: %1").arg(QString::fromUtf8(archive_error_string(zip.get()))));
        const char* path = archive_entry_pathname(entry);
        if (!path || !isTextPart(kind, QString::fromUtf8(path)))
            continue;
        anyPart = true;
        QByteArray part;
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t got = archive_read_data(zip.get(), buffer, sizeof buffer);
            if (got == 0)
                break;
            if (got < 0)
                return failure(QStringLiteral("文書のzipが壊れています: %1")
                                   .arg(QString::fromUtf8(archive_error_string(zip.get()))));
            // Counted before the append, so the part in memory never grows past the limit. The
            // message shows whole MB: 67108864 >> 20 is 64.
            unpacked += got;
            // A package whose parts unpack beyond the limit is refused as a
            // whole: cutting it would index part of a bomb.
            if (unpacked > limits.maxUnpackedBytes)
                return failure(QStringLiteral("展開すると %1 MB を超えます").arg(limits.maxUnpackedBytes >> 20));
            part.append(buffer, got);
        }
        QXmlStreamReader reader(part);
        // Once text is over its length limit this returns at once, yet later parts are still
        // unpacked and counted, so the unpacking limit holds for them too.
        if (!collectXmlText(reader, partRules(kind), text, limits))
            return failure(QStringLiteral("文書のXMLが壊れています: %1").arg(reader.errorString()));
        // Keeps the last word of one part apart from the first of the next.
        text += QLatin1Char('\n');
    }
    // Tells a package without a body from an empty document, which succeeds with hardly any text.
    if (!anyPart)
        return failure(QStringLiteral("文書の本文がありません"));
    return textOf(std::move(text), limits);
}

// --- PDF ----------------------------------------------------------------

void quietPoppler(const std::string&, void*) {}

Extraction pdfText(const QByteArray& bytes, const ExtractionLimits& limits)
{
    // The handler is set for the whole process; this one drops Poppler's messages about damaged
    // files.
    poppler::set_debug_error_function(quietPoppler, nullptr);
    // Poppler reads from the given buffer without copying it, so bytes must outlive the document.
    // It does, as the document is local to this call.
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.constData(), static_cast<int>(bytes.size())));
    if (!document)
        return failure(QStringLiteral("PDFとして読めません"));
    if (document->is_locked())
        return failure(QStringLiteral("PDFにパスワードが掛かっています"));
    QString text;
    const int pages = document->pages();
    for (int i = 0; i < pages && text.size() <= limits.maxTextLength; ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        // A page that can't be built is passed over and the others are still read.
        if (!page)
            continue;
        // An empty rectangle stands for the whole page. The ustring holds UTF-16 units, which is
        // why its data can be handed to fromUtf16 as it is.
        const poppler::ustring pageText = page->text(poppler::rectf(), poppler::page::physical_layout);
        text += QString::fromUtf16(reinterpret_cast<const char16_t*>(pageText.data()),
                                   static_cast<qsizetype>(pageText.size()));
        text += QLatin1Char('\n');
    }
    return textOf(std::move(text), limits);
}

// --- RTF ----------------------------------------------------------------

// RTF's text: control words set the code page and mark the groups that hold
// no text (font tables, pictures, "\*" destinations); \'hh bytes are in the
// document's code page, \uN is a character with N replacement bytes after it.
Extraction rtfText(const QByteArray& bytes, const ExtractionLimits& limits)
{
    // What an RTF group inherits and gives back: '{' pushes a copy of the current state and '}'
    // drops it, so a skip set inside a group covers the groups nested in it and ends with it.
    struct Group {
        bool skip = false;
        int unicodeSkip = 1;
    };
    // The bottom entry is never popped, so groups.back() is valid even when the text has more '}'
    // than '{'.
    std::vector<Group> groups{Group{}};
    QByteArray codepage = "CP1252";
    QByteArray pendingBytes;  // \'hh bytes not decoded yet: a two-byte character comes as two of them
    QString text;
    int skipBytes = 0;
    // Must run before other text is added, before a group opens or closes and before the code page
    // changes, or the waiting bytes would land in the wrong place or be decoded wrongly. Bytes
    // that can't be decoded are dropped.
    auto flush = [&] {
        if (pendingBytes.isEmpty())
            return;
        text += decodeAs(pendingBytes, codepage).value_or(QString());
        pendingBytes.clear();
    };
    auto put = [&](QChar c) {
        flush();
        if (!groups.back().skip)
            text += c;
    };
    const qsizetype size = bytes.size();
    // The loop has no step of its own: each branch has to move i forward.
    for (qsizetype i = 0; i < size && text.size() <= limits.maxTextLength;) {
        const char c = bytes[i];
        if (c == '{') {
            flush();
            if (groups.size() > 4096)
                return failure(QStringLiteral("RTFの入れ子が深すぎます"));
            groups.push_back(groups.back());
            ++i;
        } else if (c == '}') {
            flush();
            if (groups.size() > 1)
                groups.pop_back();
            ++i;
        } else if (c == '\\') {
            ++i;
            if (i >= size)
                break;
            const char next = bytes[i];
            if (next == '\'') {
                // i is at the quote, and both digits must lie inside the data; an escape broken
                // off at the end stops the reading and keeps the text so far. Digits that aren't
                // hexadecimal are passed over without adding a byte.
                if (i + 2 < size) {
                    bool ok = false;
                    const int value = bytes.mid(i + 1, 2).toInt(&ok, 16);
                    i += 3;
                    if (skipBytes > 0) {
                        --skipBytes;
                        continue;
                    }
                    if (ok && !groups.back().skip)
                        pendingBytes.append(static_cast<char>(value));
                } else {
                    break;
                }
                continue;
            }
            // A backslash before a non-letter is a control symbol of just that one character.
            // Those not listed here add nothing.
            if (!std::isalpha(static_cast<unsigned char>(next))) {
                ++i;
                if (next == '*')
                    groups.back().skip = true;
                else if (next == '~')
                    put(QChar(0xA0));
                else if (next == '\\' || next == '{' || next == '}')
                    put(QLatin1Char(next));
                else if (next == '\n' || next == '\r')
                    put(QLatin1Char('\n'));
                continue;
            }
            qsizetype start = i;
            while (i < size && std::isalpha(static_cast<unsigned char>(bytes[i])))
                ++i;
            const QByteArray word = bytes.mid(start, i - start);
            start = i;
            // The number may be absent, a lone "-" or too large for an int; hasNumber is then
            // false and the words that need a number are ignored.
            if (i < size && (bytes[i] == '-' || std::isdigit(static_cast<unsigned char>(bytes[i])))) {
                ++i;
                while (i < size && std::isdigit(static_cast<unsigned char>(bytes[i])) && i - start < 12)
                    ++i;
            }
            bool hasNumber = false;
            const int number = bytes.mid(start, i - start).toInt(&hasNumber);
            // One space after a control word ends it and is not text; a second one is.
            if (i < size && bytes[i] == ' ')
                ++i;
            static const QList<QByteArray> skipped = {"fonttbl",
                                                      "colortbl",
                                                      "stylesheet",
                                                      "info",
                                                      "pict",
                                                      "object",
                                                      "header",
                                                      "footer",
                                                      "themedata",
                                                      "datastore",
                                                      "xmlnstbl",
                                                      "listtable",
                                                      "listoverridetable",
                                                      "rsidtbl",
                                                      "generator",
                                                      "latentstyles"};
            if (skipped.contains(word)) {
                groups.back().skip = true;
            } else if (word == "ansicpg" && hasNumber) {
                // Bytes gathered so far belong to the previous code page.
                flush();
                codepage = number == 932 ? QByteArray("CP932") : "CP" + QByteArray::number(number);
            } else if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") {
                put(QLatin1Char('\n'));
            } else if (word == "tab" || word == "cell") {
                put(QLatin1Char('\t'));
            } else if (word == "uc" && hasNumber) {
                groups.back().unicodeSkip = std::max(0, number);
            } else if (word == "u" && hasNumber) {
                put(QChar(static_cast<char16_t>(number < 0 ? number + 65536 : number)));
                skipBytes = groups.back().unicodeSkip;
            }
        } else if (c == '\r' || c == '\n') {
            ++i;
        } else {
            ++i;
            if (skipBytes > 0) {
                --skipBytes;
                continue;
            }
            // Plain characters wait in the same buffer as \'hh bytes because the second byte of a
            // two-byte character may be a plain letter: in CP932 "\'83A" is 0x83 0x41, one
            // katakana.
            if (!groups.back().skip)
                pendingBytes.append(c);
        }
    }
    flush();
    return textOf(std::move(text), limits);
}

// --- Old Word and Excel through antiword and catdoc ------------------------

// Runs a converter over the document, handed over in a memory file, and
// reads what it prints (UTF-8). Nothing when the program is not installed.
std::optional<Extraction> helperText(const char* program, std::vector<std::string> arguments, const QByteArray& bytes,
                                     const ExtractionLimits& limits)
{
    // Made without close-on-exec, so the descriptor survives the exec and the converter can open
    // it as /dev/fd/N.
    const int memory = memfd_create("kavrun-document", 0);
    if (memory < 0)
        return failure(QStringLiteral("文書を渡せません"));
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(memory, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n <= 0) {
            ::close(memory);
            return failure(QStringLiteral("文書を渡せません"));
        }
        written += n;
    }
    int output[2];
    // Both ends close on exec, but the copy that dup2 puts on the child's stdout does not carry
    // that flag and stays open.
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(memory);
        return failure(QStringLiteral("文書を渡せません"));
    }
    arguments.push_back("/dev/fd/" + std::to_string(memory));
    // The pointers lead into programName and arguments, so neither may change from here on.
    // Building the list before the fork leaves the child nothing to allocate.
    std::vector<char*> argv;
    std::string programName = program;
    argv.push_back(programName.data());
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    // The child dies with its parent, has its error output dropped, and finds the memory file
    // rewound, as the writes left its offset at the end. Status 127 reports that the program could
    // not be started; _exit skips the exit handlers inherited from the parent.
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(output[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::lseek(memory, 0, SEEK_SET);
        ::execvp(program, argv.data());
        ::_exit(127);
    }
    ::close(output[1]);
    QByteArray printed;
    // One deadline for the whole run, on a clock that changes of the system time don't move. A
    // poll that times out or is interrupted just goes round and measures the time left again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.helperSeconds);
    bool timedOut = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd wait{output[0], POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[64 * 1024];
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        // Output beyond this is still read but dropped, so the converter never blocks on a full
        // pipe and can end by itself. A UTF-16 unit takes at most three bytes of UTF-8, so three
        // times the limit is enough for textOf.
        if (printed.size() < limits.maxTextLength * 3)
            printed.append(buffer, got);
    }
    // The check on child matters after a failed fork: kill with -1 would signal every process it
    // may reach, and waitpid with -1 would wait for any child.
    if (timedOut && child > 0)
        ::kill(child, SIGKILL);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    ::close(output[0]);
    ::close(memory);
    // Reported only here so that a failed fork also closes the descriptors. Its loop above ends at
    // once, since nobody holds the pipe's write end any more.
    if (child < 0)
        return failure(QStringLiteral("%1 を起動できません").arg(QString::fromLatin1(program)));
    // Nothing, as opposed to a failure, tells oleText that the program is missing.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return std::nullopt;
    if (timedOut)
        return failure(QStringLiteral("%1 が時間内に終わりません").arg(QString::fromLatin1(program)));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return failure(QStringLiteral("%1 が読めませんでした").arg(QString::fromLatin1(program)));
    return textOf(QString::fromUtf8(printed), limits);
}

Extraction oleText(const QString& suffix, const QByteArray& bytes, const ExtractionLimits& limits)
{
    std::optional<Extraction> result;
    if (suffix == QLatin1String("doc")) {
        result = helperText("antiword", {"-m", "UTF-8.txt"}, bytes, limits);
        // catdoc gets its turn when antiword is missing or failed. If catdoc is missing as well,
        // antiword's own failure, if there was one, stays the answer.
        if (!result || result->outcome == Outcome::Failed)
            if (std::optional<Extraction> second = helperText("catdoc", {"-d", "utf-8"}, bytes, limits))
                result = second;
    } else if (suffix == QLatin1String("xls")) {
        result = helperText("xls2csv", {"-d", "utf-8"}, bytes, limits);
    } else if (suffix == QLatin1String("ppt")) {
        result = helperText("catppt", {"-d", "utf-8"}, bytes, limits);
    } else {
        return {};
    }
    if (!result)
        return failure(QStringLiteral("antiword と catdoc がないので読めません"));
    return *result;
}

}  // namespace

Extraction extractText(const QString& name, const QByteArray& bytes, const ExtractionLimits& limits)
{
    const QString suffix = suffixOf(name);
    if (bytes.startsWith("%PDF-") || suffix == QLatin1String("pdf"))
        return pdfText(bytes, limits);
    // Has to come before the test for zip bytes, since these documents are zips themselves. Other
    // zips then end at that test and are not tried as plain text.
    if (const std::optional<ZipDocument> kind = zipDocumentKind(suffix))
        return zipDocumentText(*kind, bytes, limits);
    if (bytes.startsWith("PK\x03\x04"))
        return {};
    // Tested by content, not suffix, so a ".doc" that really holds RTF passes on to rtfText.
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return oleText(suffix, bytes, limits);
    if (bytes.startsWith("{\\rtf") || suffix == QLatin1String("rtf"))
        return rtfText(bytes, limits);
    // For names that don't tell the format: blanks before the first tag and its letter case don't
    // matter. HTML is tried before XML, so an ".xhtml" file that starts with "<?xml" is read as
    // HTML.
    const QByteArray head = bytes.left(512).trimmed().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm") || suffix == QLatin1String("xhtml")
        || head.startsWith("<!doctype html") || head.startsWith("<html"))
        return htmlText(bytes, limits);
    if (suffix == QLatin1String("xml") || suffix == QLatin1String("svg") || head.startsWith("<?xml"))
        return xmlText(bytes, limits);
    std::optional<DecodedText> decoded = decodePlainText(bytes);
    if (!decoded)
        return {};
    return textOf(std::move(decoded->text), limits);
}

}  // namespace kvr::text
