#pragma once
// The content index's FTS5 tokenizers: the bigram tokens of BigramTokens.h,
// registered with an SQLite connection. A query reaches them already cut by
// queryPhrase, each token in a string of its own, which the tokenizer in
// query mode takes as it stands.

#include "BigramTokens.h"

struct sqlite3;

namespace kvr {

inline constexpr char kBigramTokenizerName[] = "kavrun_bigram";
// Each CJK character of a text once more, as a token of its own: a table of
// documents by the characters they hold (FTS5 with detail=none), which
// answers a one-character query without merging every bigram it begins.
inline constexpr char kUnigramTokenizerName[] = "kavrun_unigram";

// Registers both tokenizers with a connection; false when FTS5 is missing.
bool registerBigramTokenizer(sqlite3* db);

}  // namespace kvr
