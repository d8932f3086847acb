/*
 * Turns tokens and grams into the text forms PostgreSQL reads as tsvector, tsquery and text[]
 * values. Queries are built in layers: each lexeme is quoted, quoted lexemes are chained into
 * phrases, and phrases are joined so that all must hold. On the storing side, names become a
 * single vector or none, while content is split into pieces that overlap. Both sides of the
 * content index share the same lexeme cutting and the same overlap length, so a change to either
 * must be made for stored pieces and queries together.
 */
#include "PgTextSearch.h"

#include "Text.h"

#include <QHash>

namespace kvr {

QString quotedLexeme(const QString& lexeme)
{
    // Backslash and quote are both special inside a quoted lexeme, so each is doubled: a\b becomes
    // 'a\\b'.
    QString quoted = lexeme;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<QString> tsvectorInput(const QVector<PositionedLexeme>& lexemes)
{
    QHash<QString, int> places;
    QString input;
    for (const PositionedLexeme& one : lexemes) {
        // The count is raised last, only for a lexeme that passed the other tests; the 256th place
        // of one lexeme gives up the whole vector rather than storing part of it.
        if (one.position < 1 || one.position > kLastTsvectorPosition || one.lexeme.isEmpty()
            || one.lexeme.toUtf8().size() > kLongestLexeme || ++places[one.lexeme] > kMostPlacesOfALexeme)
            return std::nullopt;
        if (!input.isEmpty())
            input += QLatin1Char(' ');
        input += quotedLexeme(one.lexeme) + QLatin1Char(':') + QString::number(one.position);
    }
    return input;
}

QString phraseQuery(const QVector<QueryToken>& tokens)
{
    QStringList parts;
    for (const QueryToken& token : tokens)
        parts.append(quotedLexeme(QString::fromUtf8(token.token)) + (token.prefix ? QStringLiteral(":*") : QString()));
    return parts.join(QLatin1String(" <-> "));
}

QString allOf(const QStringList& queries)
{
    QStringList parts;
    // An empty query is skipped, since "()" is not valid tsquery syntax; a word without grams thus
    // adds no condition.
    for (const QString& query : queries)
        if (!query.isEmpty())
            parts.append(QLatin1Char('(') + query + QLatin1Char(')'));
    return parts.join(QLatin1String(" & "));
}

QString nameQuery(const QStringList& foldedWords)
{
    QStringList phrases;
    for (const QString& word : foldedWords)
        phrases.append(phraseQuery(nameQueryGrams(word)));
    return allOf(phrases);
}

std::optional<QString> nameVector(const QString& folded)
{
    QVector<PositionedLexeme> lexemes;
    for (NameGram& gram : nameGrams(folded))
        lexemes.append({std::move(gram.gram), gram.position});
    return tsvectorInput(lexemes);
}

QString textArray(const QStringList& values)
{
    QStringList quoted;
    for (QString value : values) {
        // Backslashes go first: the next step adds its own before each quote, and these must not
        // be doubled. Quoting every element keeps commas, braces, empty strings and the word NULL
        // literal.
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        value.replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted.append(QLatin1Char('"') + value + QLatin1Char('"'));
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

namespace {

// A lexeme longer than a tsvector takes keeps its first bytes (a query's
// token is cut the same way and matched as a prefix).
QByteArray fitted(const QByteArray& token, bool* cut = nullptr)
{
    if (cut)
        *cut = token.size() > kLongestLexeme;
    if (token.size() <= kLongestLexeme)
        return token;
    int end = kLongestLexeme;
    // token[end] is the first byte left out. While it is a UTF-8 continuation byte the cut would
    // split a character, so it moves back: a three-byte character starting at byte 2045 is dropped
    // whole, leaving 2045 bytes.
    while (end > 0 && (static_cast<unsigned char>(token[end]) & 0xC0) == 0x80)
        --end;
    return token.left(end);
}

// A piece is cut before it could not take its overlap as well; its input
// form stays well below a tsvector's 1 MB.
constexpr int kOwnPositions = kLastTsvectorPosition - kPieceOverlap;
// 255 - 63 = 192 own places, so even an overlap that repeats one lexeme 63 times ends at exactly
// 255.
constexpr int kOwnPlaces = kMostPlacesOfALexeme - kPieceOverlap;
constexpr qsizetype kOwnBytes = 512 * 1024;

struct PieceBuilder {
    int ownStart = 0;  // byte offsets into the member's text
    int ownEnd = 0;
    int tailEnd = 0;
    int positions = 0;
    int overlap = 0;  // tokens of the next piece taken in
    qsizetype bytes = 0;
    QHash<QByteArray, int> places;
    QString tokens;

    // Positions run on from the piece's own tokens into its overlap, which keeps a phrase across
    // the boundary adjacent.
    void add(const QByteArray& lexeme)
    {
        ++positions;
        ++places[lexeme];
        if (!tokens.isEmpty())
            tokens += QLatin1Char(' ');
        tokens += quotedLexeme(QString::fromUtf8(lexeme)) + QLatin1Char(':') + QString::number(positions);
        bytes += lexeme.size() + 8;
    }
    // Asked only for a piece's own tokens, before adding them. An empty piece takes any token, so
    // every piece has at least one of its own.
    bool takes(const QByteArray& lexeme) const
    {
        return positions < kOwnPositions && places.value(lexeme) < kOwnPlaces && bytes < kOwnBytes;
    }
};

}  // namespace

QVector<ContentPiece> contentPieces(const QByteArray& utf8)
{
    QVector<ContentPiece> pieces;
    const auto finish = [&](const PieceBuilder& piece) {
        pieces.append({QString::fromUtf8(utf8.constData() + piece.ownStart, piece.ownEnd - piece.ownStart),
                       QString::fromUtf8(utf8.constData() + piece.ownEnd, std::max(0, piece.tailEnd - piece.ownEnd)),
                       piece.tokens});
    };
    PieceBuilder current;
    std::optional<PieceBuilder> pending;  // cut, taking in its overlap
    bool any = false;
    // Each token goes first to the pending piece as overlap, then to the current one as its own.
    // With 16320 own tokens in a piece, token 16321 makes the cut: it gets position 16321 there
    // and position 1 in the next piece, and the overlap ends at position 16383.
    tokenizeText(utf8.constData(), static_cast<int>(utf8.size()), [&](const QByteArray& token, int start, int end) {
        const QByteArray lexeme = fitted(token);
        any = true;
        if (pending) {
            pending->add(lexeme);
            pending->tailEnd = end;
            if (++pending->overlap == kPieceOverlap) {
                finish(*pending);
                pending.reset();
            }
        }
        if (!current.takes(lexeme)) {
            // The cut: the piece's text ends where this token starts.
            current.ownEnd = start;
            current.tailEnd = start;
            // Finishing the older piece before replacing it keeps the pieces in text order, which
            // their numbering relies on.
            if (pending)
                finish(*pending);  // a piece shorter than its overlap: its own overlap is cut short
            pending = std::move(current);
            current = PieceBuilder{};
            current.ownStart = start;
            pending->add(lexeme);
            pending->tailEnd = end;
            pending->overlap = 1;
        }
        current.add(lexeme);
        return true;
    });
    // Text without a single token yields no pieces, so its body is not kept either.
    if (!any)
        return {};
    // The last body runs to the end of the text, so whatever follows the last token is kept.
    current.ownEnd = static_cast<int>(utf8.size());
    current.tailEnd = current.ownEnd;
    if (pending) {
        pending->ownEnd = current.ownStart;
        finish(*pending);
    }
    finish(current);
    return pieces;
}

ContentQuery contentQuery(const QString& query)
{
    ContentQuery asked;
    for (const QString& word : queryWords(query)) {
        QVector<QueryToken> tokens = queryPhrase(word);
        if (tokens.isEmpty())
            continue;
        for (QueryToken& token : tokens) {
            bool cut = false;
            token.token = fitted(token.token, &cut);
            token.prefix = token.prefix || cut;
        }
        QStringList parts;
        // Parts hold at most 64 tokens, the longest phrase sure to lie within one piece: its first
        // token plus 63 of overlap. A word of 65 tokens becomes phrases of 64 and 1, which may
        // match in unrelated places, hence needsCheck.
        for (qsizetype from = 0; from < tokens.size(); from += kPieceOverlap + 1)
            parts.append(phraseQuery(tokens.mid(from, kPieceOverlap + 1)));
        asked.needsCheck = asked.needsCheck || parts.size() > 1;
        asked.words.append(allOf(parts));
    }
    return asked;
}

}  // namespace kvr
