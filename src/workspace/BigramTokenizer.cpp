#include "BigramTokenizer.h"

#include <sqlite3.h>

namespace kvr {
namespace {

struct TokenizerInstance {
    bool unigrams = false;
};

// The context of the registration tells the two tokenizers apart.
int createTokenizer(void* context, const char**, int, Fts5Tokenizer** out)
{
    *out = reinterpret_cast<Fts5Tokenizer*>(new TokenizerInstance{context != nullptr});
    return SQLITE_OK;
}

void deleteTokenizer(Fts5Tokenizer* tokenizer)
{
    delete reinterpret_cast<TokenizerInstance*>(tokenizer);
}

int runTokenizer(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text, int size,
                 int (*token)(void*, int, const char*, int, int, int))
{
    const bool unigrams = reinterpret_cast<TokenizerInstance*>(tokenizer)->unigrams;
    if (flags & FTS5_TOKENIZE_QUERY) {
        // queryPhrase cut and folded it already: one string, one token.
        return size > 0 ? token(context, 0, text, size, 0, size) : SQLITE_OK;
    }
    int result = SQLITE_OK;
    (unigrams ? tokenizeCharacters : tokenizeText)(text, size, [&](const QByteArray& piece, int start, int end) {
        result = token(context, 0, piece.constData(), static_cast<int>(piece.size()), start, end);
        return result == SQLITE_OK;
    });
    return result == SQLITE_DONE ? SQLITE_OK : result;
}

}  // namespace

bool registerBigramTokenizer(sqlite3* db)
{
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (!api)
        return false;
    static fts5_tokenizer tokenizer{createTokenizer, deleteTokenizer, runTokenizer};
    static int unigramMark = 1;
    return api->xCreateTokenizer(api, kBigramTokenizerName, nullptr, &tokenizer, nullptr) == SQLITE_OK
        && api->xCreateTokenizer(api, kUnigramTokenizerName, &unigramMark, &tokenizer, nullptr) == SQLITE_OK;
}

}  // namespace kvr
