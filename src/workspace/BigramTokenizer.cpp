/*
 * Gives an SQLite connection two FTS5 tokenizers that share one set of callbacks and differ only
 * in the context each is registered with. FTS5 hands that context to the create callback, and the
 * instance made there decides how document text is cut: into characters, or by tokenizeText with
 * an observer told of each piece. Query text is passed on whole.
 */
#include "BigramTokenizer.h"

#include <sqlite3.h>

namespace kvr {
namespace {

// What a registration of the tokenizer is: the character tokenizer, or the
// bigram tokenizer with the connection's observer.
struct TokenizerContext {
    bool unigrams = false;
    const TokenObserver* observer = nullptr;
};

// The instance is a copy of the registered context, so deleteTokenizer and deleteContext each free
// an object of their own.
int createTokenizer(void* context, const char**, int, Fts5Tokenizer** out)
{
    *out = reinterpret_cast<Fts5Tokenizer*>(new TokenizerContext(*static_cast<TokenizerContext*>(context)));
    return SQLITE_OK;
}

void deleteTokenizer(Fts5Tokenizer* tokenizer)
{
    delete reinterpret_cast<TokenizerContext*>(tokenizer);
}

void deleteContext(void* context)
{
    delete static_cast<TokenizerContext*>(context);
}

int runTokenizer(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text, int size,
                 int (*token)(void*, int, const char*, int, int, int))
{
    const auto* instance = reinterpret_cast<const TokenizerContext*>(tokenizer);
    if (flags & FTS5_TOKENIZE_QUERY) {
        // queryPhrase cut and folded it already: one string, one token.
        return size > 0 ? token(context, 0, text, size, 0, size) : SQLITE_OK;
    }
    // The last test is of the std::function itself: calling an empty one would throw. It is read
    // anew for each text, so the observer's owner may fill or empty it between documents.
    const TokenObserver* observer =
        !instance->unigrams && instance->observer && *instance->observer ? instance->observer : nullptr;
    int result = SQLITE_OK;
    (instance->unigrams ? tokenizeCharacters : tokenizeText)(
        text, size, [&](const QByteArray& piece, int start, int end) {
            if (observer)
                (*observer)(start);
            result = token(context, 0, piece.constData(), static_cast<int>(piece.size()), start, end);
            return result == SQLITE_OK;
        });
    // SQLITE_DONE only asks for no more tokens, so it ends the cutting without counting as a
    // failure.
    return result == SQLITE_DONE ? SQLITE_OK : result;
}

}  // namespace

fts5_api* fts5ApiOf(sqlite3* db)
{
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    // FTS5 writes its address through this pointer only when the type string matches exactly. If
    // the step fails, api stays null, which callers take as no FTS5.
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api;
}

bool registerBigramTokenizer(sqlite3* db, const TokenObserver* observer)
{
    fts5_api* api = fts5ApiOf(db);
    if (!api)
        return false;
    static fts5_tokenizer tokenizer{createTokenizer, deleteTokenizer, runTokenizer};
    // FTS5 owns each context from here on, and deletes it with the connection.
    return api->xCreateTokenizer(api, kBigramTokenizerName, new TokenizerContext{false, observer}, &tokenizer,
                                 deleteContext)
        == SQLITE_OK
        && api->xCreateTokenizer(api, kUnigramTokenizerName, new TokenizerContext{true, nullptr}, &tokenizer,
                                 deleteContext)
        == SQLITE_OK;
}

}  // namespace kvr
