#pragma once
// How Kavrun cuts text into the tokens its indexes keep: one helper for the
// personal content index (FTS5, BigramTokenizer.h) and the shared store's
// content and name indexes (PostgreSQL tsvectors), so a query finds the same
// documents in each. Runs of CJK characters (kana, kanji, hangul) become
// overlapping bigrams, and the last character of a run a token of its own, so
// that every character starts a token: a one-character query finds every
// document holding it (as the prefix of a token) and a longer one is a phrase
// of bigrams, which holds exactly where the text holds the query. Other runs
// of letters and digits are words. Both are folded as names are: NFKC, then
// case folding. Everything else separates tokens.
//
// A query is cut by the same rules (queryPhrase).
//
// Names are cut otherwise (nameGrams): a hit on a name is any substring of
// it, inside a Latin word too, so every character of the folded name starts
// a two-character gram.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <climits>
#include <functional>
#include <optional>

namespace kvr {

// The tokens of a text (UTF-8), each with the byte range of the text it
// stands for.
using TokenSink = std::function<bool(const QByteArray& token, int start, int end)>;
void tokenizeText(const char* utf8, int size, const TokenSink& sink);
// Each CJK character of a text alone, once (the character table's tokens).
void tokenizeCharacters(const char* utf8, int size, const TokenSink& sink);

struct QueryToken {
    QByteArray token;     // folded UTF-8
    bool prefix = false;  // matches every token it begins
};

// The tokens a document must hold, one after another, where it holds the
// word (no blank in it). Empty when the word has nothing to index (only
// punctuation). The last token of a word may end inside a longer word or a
// CJK run, so it matches as a prefix; a Latin word matches from the start of
// a word of the text.
QVector<QueryToken> queryPhrase(const QString& word);

// The single CJK character a word folds to, or nothing (a one-character
// query, which the character table answers).
std::optional<QByteArray> singleCjkCharacter(const QString& word);

// Where a text (UTF-8) holds any of the query's words: byte ranges, in
// order, overlapping ones merged; the text is read up to the maxRanges-th.
struct ByteRange {
    int start = 0;
    int end = 0;
};
QVector<ByteRange> matchRanges(const QByteArray& utf8, const QString& query, int maxRanges = INT_MAX);

// Whether a text (UTF-8) may be cut at a byte so that every token that begins
// after the cut is the token the whole text gives there: true at either end,
// after a separator, before a CJK character or a separator, and where a CJK
// run meets a word; false inside a word, between a character and its marks,
// and inside a UTF-8 sequence.
bool isCleanCut(const QByteArray& utf8, int at);

// Where the pieces of a text begin (the first at 0), each piece at most
// pieceBytes long: cut after a line end in the last quarter of a piece, else
// at the last clean cut there, else at the last character boundary.
QVector<int> pieceStarts(const QByteArray& utf8, int pieceBytes);

// The grams of a folded name (MemberIndex::fold): each character with the
// one after it, the last alone, at positions 1, 2, ... A folded query word
// of n >= 2 characters is the phrase of its n - 1 grams (nameQueryGrams) and
// of one character the prefix of a gram: a name holds the phrase exactly
// where it holds the word.
struct NameGram {
    QString gram;
    int position = 0;
};
QVector<NameGram> nameGrams(const QString& folded);
QVector<QueryToken> nameQueryGrams(const QString& foldedWord);

}  // namespace kvr
