#pragma once
// How the content index cuts text into tokens (an FTS5 tokenizer of our own,
// "kavrun_bigram"). Runs of CJK characters (kana, kanji, hangul) become
// overlapping bigrams, and the last character of a run a token of its own, so
// that every character starts a token: a one-character query finds every
// document holding it (as the prefix of a token) and a longer one is a phrase
// of bigrams, which holds exactly where the text holds the query. Other runs
// of letters and digits are words. Both are folded as names are: NFKC, then
// case folding. Everything else separates tokens.
//
// A query is cut by the same rules (queryPhrase); FTS5 gets each token in a
// string of its own, which the tokenizer in query mode takes as it stands.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <climits>
#include <functional>
#include <optional>

struct sqlite3;

namespace kvr {

inline constexpr char kBigramTokenizerName[] = "kavrun_bigram";
// Each CJK character of a text once more, as a token of its own: a table of
// documents by the characters they hold (FTS5 with detail=none), which
// answers a one-character query without merging every bigram it begins.
inline constexpr char kUnigramTokenizerName[] = "kavrun_unigram";

// Registers both tokenizers with a connection; false when FTS5 is missing.
bool registerBigramTokenizer(sqlite3* db);

// The tokens of a text (UTF-8), each with the byte range of the text it
// stands for.
using TokenSink = std::function<bool(const QByteArray& token, int start, int end)>;
void tokenizeText(const char* utf8, int size, const TokenSink& sink);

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

}  // namespace kvr
