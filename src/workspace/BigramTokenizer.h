#pragma once
// The content index's FTS5 tokenizers: the bigram tokens of BigramTokens.h,
// registered with an SQLite connection. A query reaches them already cut by
// queryPhrase, each token in a string of its own, which the tokenizer in
// query mode takes as it stands.

#include "BigramTokens.h"

#include <functional>

struct sqlite3;
struct fts5_api;

namespace kvr {

inline constexpr char kBigramTokenizerName[] = "kavrun_bigram";
// Each CJK character of a text once more, as a token of its own: a table of
// documents by the characters they hold (FTS5 with detail=none), which
// answers a one-character query without merging every bigram it begins.
inline constexpr char kUnigramTokenizerName[] = "kavrun_unigram";

// Told where each token of a document begins (its first byte), in order, as
// the bigram tokenizer hands it to FTS5: FTS5 numbers the tokens the same way.
// A query's tokens, and the character tokenizer's, are not told.
using TokenObserver = std::function<void(int start)>;

// A connection's FTS5, or null when it has none.
fts5_api* fts5ApiOf(sqlite3* db);

// Registers both tokenizers with a connection; false when FTS5 is missing.
// The observer, when given, must outlive the connection; it is called only
// while it holds a function.
bool registerBigramTokenizer(sqlite3* db, const TokenObserver* observer = nullptr);

}  // namespace kvr
