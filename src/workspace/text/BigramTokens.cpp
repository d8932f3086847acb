#include "BigramTokens.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace kvr {
namespace {

enum class CharClass { Separator, Word, Cjk, Mark };

bool isBetween(char32_t c, char32_t first, char32_t last)
{
    return c >= first && c <= last;
}

CharClass classOf(char32_t c)
{
    if (c < 0x80) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return CharClass::Word;
        return CharClass::Separator;
    }
    // Voiced sound marks, combining and half-width: they belong to the kana before them.
    if (c == 0x3099 || c == 0x309A || c == 0xFF9E || c == 0xFF9F)
        return CharClass::Mark;
    if (isBetween(c, 0x3041, 0x30FF) || isBetween(c, 0x3400, 0x4DBF) || isBetween(c, 0x4E00, 0x9FFF)
        || isBetween(c, 0xF900, 0xFAFF) || isBetween(c, 0x20000, 0x3FFFF) || isBetween(c, 0xAC00, 0xD7AF)
        || isBetween(c, 0x1100, 0x11FF) || isBetween(c, 0x3130, 0x318F) || isBetween(c, 0x31F0, 0x31FF)
        || isBetween(c, 0x3300, 0x33FF) || isBetween(c, 0xFF66, 0xFF9D) || c == 0x3005 || c == 0x3006 || c == 0x3007
        || c == 0x303B)
        return c == 0x30FB ? CharClass::Separator : CharClass::Cjk;  // ・ separates
    // Full-width letters and digits read as their ASCII forms after NFKC.
    if (isBetween(c, 0xFF10, 0xFF19) || isBetween(c, 0xFF21, 0xFF3A) || isBetween(c, 0xFF41, 0xFF5A))
        return CharClass::Word;
    if (QChar::isLetterOrNumber(c))
        return CharClass::Word;
    if (QChar::isMark(c))
        return CharClass::Mark;
    return CharClass::Separator;
}

// The next code point of UTF-8 text, or U+FFFD for a byte that starts none
// (the index's text is our own UTF-8, but the function is not picky).
char32_t nextCodePoint(const unsigned char* text, int size, int& at)
{
    const unsigned char lead = text[at];
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > size) {
        ++at;
        return 0xFFFD;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((text[at + i] & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        c = (c << 6) | (text[at + i] & 0x3F);
    }
    at += length;
    return c;
}

// Characters that NFKC and case folding leave as they are: the bulk of
// Japanese text takes no QString round trip.
bool foldsToItself(char32_t c)
{
    return isBetween(c, 0x3041, 0x3096) || isBetween(c, 0x30A1, 0x30FA) || c == 0x30FC || c == 0x30FD || c == 0x30FE
        || isBetween(c, 0x4E00, 0x9FFF) || isBetween(c, 0x3400, 0x4DBF) || c == 0x3005 || c == 0x3006 || c == 0x3007
        || isBetween(c, 0xAC00, 0xD7A3);
}

void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out.append(static_cast<char>(c));
    } else if (c < 0x800) {
        out.append(static_cast<char>(0xC0 | (c >> 6))).append(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(static_cast<char>(0xE0 | (c >> 12)))
            .append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)))
            .append(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (c >> 18)))
            .append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)))
            .append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)))
            .append(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

QString foldSlowly(const char* utf8, int size)
{
    return QString::fromUtf8(utf8, size).normalized(QString::NormalizationForm_KC).toCaseFolded();
}

// One character of a CJK run after folding, with the bytes it came from (a
// unit of the text can fold to several: ㍻ to 平成, ｶﾞ to ガ).
struct FoldedChar {
    QByteArray utf8;
    int start = 0;
    int end = 0;
};

// Cuts text into runs and hands each token to sink; returns false when sink did.
bool tokenize(const char* text, int size, const TokenSink& sink, QVector<QueryToken>* query, bool unigrams = false)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    QVector<FoldedChar> run;  // the CJK run being cut
    auto flushRun = [&](bool last) {
        if (unigrams) {
            for (const FoldedChar& one : run)
                if (!sink(one.utf8, one.start, one.end))
                    return false;
            run.clear();
            return true;
        }
        for (qsizetype i = 0; i + 1 < run.size(); ++i) {
            if (query) {
                query->append({run[i].utf8 + run[i + 1].utf8, false});
            } else if (!sink(run[i].utf8 + run[i + 1].utf8, run[i].start, run[i + 1].end)) {
                return false;
            }
        }
        if (!run.isEmpty()) {
            // A query's run that ends its word may go on in the text: its
            // last character is a prefix (and a run of one is only that).
            if (query) {
                if (run.size() == 1 || !last)
                    query->append({run.back().utf8, last});
            } else if (!sink(run.back().utf8, run.back().start, run.back().end)) {
                return false;
            }
        }
        run.clear();
        return true;
    };
    int at = 0;
    while (at < size) {
        const int start = at;
        const char32_t c = nextCodePoint(bytes, size, at);
        const CharClass kind = classOf(c);
        if (kind == CharClass::Cjk) {
            // The unit: the character and the marks after it.
            int end = at;
            bool plain = foldsToItself(c);
            while (end < size) {
                int probe = end;
                if (classOf(nextCodePoint(bytes, size, probe)) != CharClass::Mark)
                    break;
                end = probe;
                plain = false;
            }
            at = end;
            if (plain) {
                run.append({QByteArray(text + start, end - start), start, end});
            } else {
                const QString folded = foldSlowly(text + start, end - start);
                for (const char32_t f : folded.toUcs4()) {
                    if (classOf(f) == CharClass::Separator || classOf(f) == CharClass::Mark)
                        continue;
                    QByteArray one;
                    appendUtf8(one, f);
                    run.append({one, start, end});
                }
            }
            continue;
        }
        if (!flushRun(false))
            return false;
        if (kind != CharClass::Word)
            continue;
        // A word: letters, digits and their marks.
        bool ascii = c < 0x80;
        int end = at;
        while (end < size) {
            int probe = end;
            const char32_t next = nextCodePoint(bytes, size, probe);
            const CharClass nextKind = classOf(next);
            if (nextKind != CharClass::Word && nextKind != CharClass::Mark)
                break;
            ascii = ascii && next < 0x80;
            end = probe;
        }
        at = end;
        QByteArray word;
        if (ascii) {
            word = QByteArray(text + start, end - start).toLower();
        } else {
            word = foldSlowly(text + start, end - start).toUtf8();
        }
        if (query) {
            query->append({word, false});
        } else if (!unigrams && !sink(word, start, end)) {
            return false;
        }
    }
    return flushRun(true);
}

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

void tokenizeText(const char* utf8, int size, const TokenSink& sink)
{
    tokenize(utf8, size, sink, nullptr);
}

void tokenizeCharacters(const char* utf8, int size, const TokenSink& sink)
{
    tokenize(utf8, size, sink, nullptr, true);
}

QVector<NameGram> nameGrams(const QString& folded)
{
    const QList<uint> characters = folded.toUcs4();
    QVector<NameGram> grams;
    grams.reserve(characters.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        QString gram =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(&characters[i]), i + 1 < characters.size() ? 2 : 1);
        grams.append({std::move(gram), static_cast<int>(i + 1)});
    }
    return grams;
}

QVector<QueryToken> nameQueryGrams(const QString& foldedWord)
{
    const QList<uint> characters = foldedWord.toUcs4();
    QVector<QueryToken> tokens;
    if (characters.size() == 1)
        return {{foldedWord.toUtf8(), true}};
    for (qsizetype i = 0; i + 1 < characters.size(); ++i)
        tokens.append({QString::fromUcs4(reinterpret_cast<const char32_t*>(&characters[i]), 2).toUtf8(), false});
    return tokens;
}

QVector<QueryToken> queryPhrase(const QString& word)
{
    const QByteArray utf8 = word.toUtf8();
    QVector<QueryToken> tokens;
    tokenize(utf8.constData(), static_cast<int>(utf8.size()), {}, &tokens);
    // The word's last token may go on in the text (a longer word, a run that
    // goes on); every token before it ends where the text's does.
    if (!tokens.isEmpty())
        tokens.back().prefix = true;
    return tokens;
}

std::optional<QByteArray> singleCjkCharacter(const QString& word)
{
    const QVector<QueryToken> tokens = queryPhrase(word);
    if (tokens.size() != 1 || !tokens[0].prefix)
        return std::nullopt;
    const QByteArray& token = tokens[0].token;
    int at = 0;
    const char32_t c =
        nextCodePoint(reinterpret_cast<const unsigned char*>(token.constData()), static_cast<int>(token.size()), at);
    if (at != token.size() || classOf(c) != CharClass::Cjk)
        return std::nullopt;
    return token;
}

// True when every character of the word is CJK and folds to itself: where
// the text holds it, it holds the same bytes.
bool searchableAsBytes(const QString& word)
{
    const QByteArray utf8 = word.toUtf8();
    int at = 0;
    while (at < utf8.size()) {
        const char32_t c =
            nextCodePoint(reinterpret_cast<const unsigned char*>(utf8.constData()), static_cast<int>(utf8.size()), at);
        if (classOf(c) != CharClass::Cjk || !foldsToItself(c))
            return false;
    }
    return !utf8.isEmpty();
}

QVector<ByteRange> matchRanges(const QByteArray& utf8, const QString& query, int maxRanges)
{
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{3000}]+"));
    QVector<QVector<QueryToken>> phrases;
    QVector<ByteRange> ranges;
    qsizetype longest = 0;
    for (const QString& word : query.split(blanks, Qt::SkipEmptyParts)) {
        // Most Japanese queries: the bytes themselves, without cutting the
        // text into tokens; a text that holds the word only in another form
        // (half-width, decomposed) goes the long way.
        if (searchableAsBytes(word)) {
            const QByteArray bytes = word.toUtf8();
            const qsizetype before = ranges.size();
            for (qsizetype at = utf8.indexOf(bytes); at >= 0 && ranges.size() < maxRanges;
                 at = utf8.indexOf(bytes, at + bytes.size()))
                ranges.append({static_cast<int>(at), static_cast<int>(at + bytes.size())});
            if (ranges.size() > before)
                continue;
        }
        QVector<QueryToken> phrase = queryPhrase(word);
        if (phrase.isEmpty())
            continue;
        longest = std::max(longest, phrase.size());
        phrases.append(std::move(phrase));
    }
    struct Token {
        QByteArray token;
        int start;
        int end;
    };
    // The last tokens of the text, as many as the longest phrase has; one
    // pass, which stops at the match it was asked for last.
    QVector<Token> recent;
    if (!phrases.isEmpty())
        tokenizeText(utf8.constData(), static_cast<int>(utf8.size()), [&](const QByteArray& token, int start, int end) {
            if (recent.size() == longest)
                recent.removeFirst();
            recent.append({token, start, end});
            for (const QVector<QueryToken>& phrase : phrases) {
                if (phrase.size() > recent.size())
                    continue;
                const qsizetype first = recent.size() - phrase.size();
                bool matches = true;
                for (qsizetype k = 0; k < phrase.size() && matches; ++k) {
                    const QByteArray& found = recent[first + k].token;
                    matches = phrase[k].prefix ? found.startsWith(phrase[k].token) : found == phrase[k].token;
                }
                if (!matches)
                    continue;
                const Token& last = recent.back();
                int matchEnd = last.end;
                // A prefix ends inside its token: the mark covers what the query
                // gave (the source bytes stand in for the folded ones).
                if (phrase.back().prefix && last.token.size() > phrase.back().token.size())
                    matchEnd = std::min(last.end, last.start + static_cast<int>(phrase.back().token.size()));
                ranges.append({recent[first].start, matchEnd});
            }
            return ranges.size() < maxRanges;
        });
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
    // Overlapping matches (two words, overlapping phrases) mark once.
    QVector<ByteRange> merged;
    for (const ByteRange& range : ranges) {
        if (!merged.isEmpty() && range.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.append(range);
    }
    return merged;
}

bool isCleanCut(const QByteArray& utf8, int at)
{
    if (at <= 0 || at >= utf8.size())
        return true;
    if (isContinuation(utf8[at]))
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.constData());
    int before = at - 1;
    while (before > 0 && at - before < 4 && isContinuation(utf8[before]))
        --before;
    int probe = at;
    const CharClass next = classOf(nextCodePoint(bytes, static_cast<int>(utf8.size()), probe));
    const CharClass previous = classOf(nextCodePoint(bytes, at, before));
    return previous == CharClass::Separator || next == CharClass::Cjk || next == CharClass::Separator
        || (next == CharClass::Word && previous == CharClass::Cjk);
}

QVector<int> pieceStarts(const QByteArray& utf8, int pieceBytes)
{
    QVector<int> starts{0};
    const auto size = static_cast<int>(utf8.size());
    int start = 0;
    while (size - start > pieceBytes) {
        const int limit = start + pieceBytes;
        const int earliest = start + pieceBytes - pieceBytes / 4;
        int cut = earliest
            + static_cast<int>(QByteArrayView(utf8.constData() + earliest, limit - earliest).lastIndexOf('\n')) + 1;
        if (cut <= earliest) {
            cut = limit;
            while (cut > earliest && !isCleanCut(utf8, cut))
                --cut;
        }
        if (cut <= earliest) {
            cut = limit;
            while (cut > start + 1 && isContinuation(utf8[cut]))
                --cut;
        }
        starts.append(cut);
        start = cut;
    }
    return starts;
}

}  // namespace kvr
