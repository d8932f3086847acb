#include "TextDecoding.h"

#include <QStringDecoder>

#include <iconv.h>

#include <array>
#include <cerrno>

namespace kvr::text {
namespace {

// glibc's converters: "CP932" takes what Windows writes (①, ㈱, ～), which
// strict Shift_JIS refuses; "EUC-JP-MS" is EUC-JP with the same extensions.
const char* iconvName(Encoding encoding)
{
    switch (encoding) {
        case Encoding::Cp932:
            return "CP932";
        case Encoding::EucJp:
            return "EUC-JP-MS";
        case Encoding::Utf8:
            return "UTF-8";
        case Encoding::Utf16Le:
            return "UTF-16LE";
        case Encoding::Utf16Be:
            return "UTF-16BE";
    }
    return "UTF-8";
}

// Converts with iconv to UTF-16; strict stops at the first invalid sequence,
// otherwise each invalid byte becomes U+FFFD.
std::optional<QString> convert(const QByteArray& bytes, const char* from, bool strict)
{
    iconv_t converter = iconv_open("UTF-16LE", from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    QString result;
    result.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    std::array<char16_t, 4096> buffer{};
    bool failed = false;
    while (inLeft > 0) {
        char* out = reinterpret_cast<char*>(buffer.data());
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
        result.append(reinterpret_cast<const QChar*>(buffer.data()),
                      static_cast<qsizetype>((sizeof buffer - outLeft) / sizeof(char16_t)));
        if (done != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ, or EINVAL for a sequence cut off at the end.
        if (strict) {
            failed = true;
            break;
        }
        result.append(QChar::ReplacementCharacter);
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    if (failed)
        return std::nullopt;
    return result;
}

bool isBetween(char32_t c, char32_t first, char32_t last)
{
    return c >= first && c <= last;
}

int characterWeight(char32_t c)
{
    if (isBetween(c, 0x3041, 0x309F))
        return 3;  // hiragana: no other encoding's misreading yields runs of it
    if (isBetween(c, 0x30A0, 0x30FF) || isBetween(c, 0x4E00, 0x9FFF) || c == 0x3005)
        return 2;  // katakana, kanji
    if (c == '\t' || c == '\n' || c == '\r' || c == '\f' || isBetween(c, 0x20, 0x7E))
        return 1;
    if (isBetween(c, 0x3000, 0x303F) || isBetween(c, 0xFF01, 0xFF60) || isBetween(c, 0x2010, 0x2027)
        || isBetween(c, 0x2460, 0x24FF) || isBetween(c, 0x3200, 0x33FF))
        return 1;  // Japanese punctuation, full-width forms, circled numbers, ㈱ and ㎝
    if (isBetween(c, 0xA0, 0x24F))
        return 0;  // accented Latin: English and European text, or a misreading
    if (isBetween(c, 0xFF61, 0xFF9F))
        return 0;  // half-width katakana: real in old files, the usual misreading of EUC-JP as code page 932
    if (c < 0x20 || c == 0x7F || isBetween(c, 0x80, 0x9F) || c == 0xFFFD || isBetween(c, 0xE000, 0xF8FF)
        || isBetween(c, 0xD800, 0xDFFF))
        return -5;
    if (isBetween(c, 0x3400, 0x4DBF) || isBetween(c, 0x20000, 0x2FFFF))
        return -1;  // rare kanji: UTF-16 read the wrong way round lands here
    return -1;
}

bool looksLikeUtf16(const QByteArray& bytes, int highByte)
{
    // A UTF-16 text puts 0x00 (Latin), 0x30 (kana, Japanese punctuation, the
    // ideographic space) or 0xFF (full-width forms) in the high byte of most
    // of its characters. Code page 932 and EUC-JP never hold 0x00 or 0xFF and
    // hold 0x30 ("0") at either position alike, as does a binary's zero fill.
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return false;
    const auto marks = [](char b) { return b == '\0' || b == '\x30' || b == '\xFF'; };
    qsizetype high = 0;
    qsizetype low = 0;
    const qsizetype sample = std::min<qsizetype>(bytes.size(), 64 * 1024);
    for (qsizetype i = 0; i + 1 < sample; i += 2) {
        high += marks(bytes[i + highByte]);
        low += marks(bytes[i + 1 - highByte]);
    }
    return high * 4 >= sample / 2 && high > 2 * low;
}

}  // namespace

double plausibility(const QString& text)
{
    qint64 total = 0;
    qint64 count = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        total += characterWeight(c);
        ++count;
    }
    return count ? static_cast<double>(total) / static_cast<double>(count) : 0.0;
}

std::optional<QString> decodeStrictly(const QByteArray& bytes, Encoding encoding)
{
    if (encoding == Encoding::Utf8 || encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) {
        const QStringDecoder::Encoding qtEncoding = encoding == Encoding::Utf8 ? QStringDecoder::Utf8
            : encoding == Encoding::Utf16Le                                    ? QStringDecoder::Utf16LE
                                                                               : QStringDecoder::Utf16BE;
        QStringDecoder decoder(qtEncoding, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    return convert(bytes, iconvName(encoding), true);
}

std::optional<QString> decodeAs(const QByteArray& bytes, const QByteArray& charset)
{
    const QByteArray name = charset.trimmed().toLower();
    if (name.isEmpty())
        return std::nullopt;
    if (name == "utf-8" || name == "utf8")
        return QString::fromUtf8(bytes);
    const char* iconvCharset = name.constData();
    if (name == "shift_jis" || name == "shift-jis" || name == "sjis" || name == "x-sjis" || name == "windows-31j"
        || name == "cp932" || name == "ms_kanji")
        iconvCharset = "CP932";
    else if (name == "euc-jp" || name == "x-euc-jp" || name == "eucjp")
        iconvCharset = "EUC-JP-MS";
    return convert(bytes, iconvCharset, false);
}

std::optional<DecodedText> decodePlainText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return DecodedText{Encoding::Utf8, QString::fromUtf8(bytes.mid(3))};
    if (bytes.startsWith("\xFF\xFE"))
        return DecodedText{Encoding::Utf16Le, QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2))};
    if (bytes.startsWith("\xFE\xFF"))
        return DecodedText{Encoding::Utf16Be, QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2))};

    std::optional<DecodedText> best;
    double bestScore = 0;
    auto consider = [&](Encoding encoding, QString text) {
        const double score = plausibility(text);
        // Of equal scores the earlier candidate wins: UTF-8 first, since
        // other encodings' multibyte text is almost never valid UTF-8.
        if (!best || score > bestScore) {
            best = DecodedText{encoding, std::move(text)};
            bestScore = score;
        }
    };
    auto weigh = [&](Encoding encoding) {
        if (std::optional<QString> text = decodeStrictly(bytes, encoding))
            consider(encoding, std::move(*text));
    };
    // One byte order, when the high bytes show it; both when they do not
    // (ideographic spaces put 0x00 and 0x30 at both positions) but a zero
    // byte, which no other encoding of text holds, says UTF-16 or a binary:
    // plausibility then decides.
    const bool holdsZero = bytes.contains('\0');
    const bool littleEndian = looksLikeUtf16(bytes, 1);
    const bool bigEndian = looksLikeUtf16(bytes, 0);
    if (littleEndian || (holdsZero && !bigEndian))
        weigh(Encoding::Utf16Le);
    if (bigEndian || (holdsZero && !littleEndian))
        weigh(Encoding::Utf16Be);
    if (!best && holdsZero)
        return std::nullopt;
    // Read once as UTF-8, each bad byte replaced: a clean reading is the
    // strict candidate, a reading with a few bad bytes the last resort below.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString utf8Text = utf8.decode(bytes);
    const bool utf8Clean = !utf8.hasError();
    if (utf8Clean) {
        consider(Encoding::Utf8, std::move(utf8Text));
        if (best->encoding == Encoding::Utf8 && bestScore >= 1.0)
            return best;  // ASCII, or UTF-8 prose: the others cannot beat it
    }
    weigh(Encoding::Cp932);
    weigh(Encoding::EucJp);
    if (!utf8Clean) {
        // A UTF-8 text with a stray broken character (a file cut mid-character,
        // one bad byte) is still that text, as long as bad bytes are rare;
        // plausibility weighs it like the rest.
        const qsizetype badBytes = utf8Text.count(QChar::ReplacementCharacter);
        if (badBytes <= std::max<qsizetype>(3, utf8Text.size() / 1000))
            consider(Encoding::Utf8, std::move(utf8Text));
    }
    if (!best || bestScore < 0.5)
        return std::nullopt;
    return best;
}

}  // namespace kvr::text
