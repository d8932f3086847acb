#include "ContentIndex.h"

#include "BigramTokenizer.h"
#include "SqliteStatement.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>
#include <zstd.h>

#include <algorithm>
#include <vector>

namespace kvr {
namespace {

using sqlite::DatabaseError;
using sqlite::execute;
using sqlite::Statement;

// Bumped whenever the content tables, the tokenizer or the folding change:
// the content index is then dropped and built again (the names stay).
// 3: texts kept in pieces, the character table by piece.
constexpr int kContentLayoutVersion = 3;

// A row of the character table is one piece of a member's text: the member's
// row times this, plus the piece's number. A text has at most this many pieces.
constexpr qint64 kPiecesPerMember = 4096;

// zstd's level for the pieces: 3 keeps 0.33 of Japanese text in pieces of
// 64 KB, as zlib's 5 does in five times the time; zlib's 1 keeps 0.37 in
// three times the time.
constexpr int kPieceCompression = 3;

// zstd's working memory, made once a connection: each text is cut into
// pieces, and a context made for every call costs more than a small piece.
struct ZstdContext {
    ZSTD_CCtx* compress = ZSTD_createCCtx();
    ~ZstdContext() { ZSTD_freeCCtx(compress); }
    ZstdContext() = default;
    ZstdContext(const ZstdContext&) = delete;
    ZstdContext& operator=(const ZstdContext&) = delete;
};

QByteArray compressed(ZstdContext& context, const QByteArray& text)
{
    QByteArray packed(static_cast<qsizetype>(ZSTD_compressBound(static_cast<std::size_t>(text.size()))),
                      Qt::Uninitialized);
    const std::size_t size = context.compress
        ? ZSTD_compressCCtx(context.compress, packed.data(), static_cast<std::size_t>(packed.size()), text.constData(),
                            static_cast<std::size_t>(text.size()), kPieceCompression)
        : ZSTD_compress(packed.data(), static_cast<std::size_t>(packed.size()), text.constData(),
                        static_cast<std::size_t>(text.size()), kPieceCompression);
    if (ZSTD_isError(size))
        throw DatabaseError("cannot compress a piece of text");
    packed.truncate(static_cast<qsizetype>(size));
    return packed;
}

// The piece's text; empty when it is not a zstd frame of our own (at most a
// piece's size).
QByteArray decompressed(const QByteArray& packed)
{
    const unsigned long long size =
        ZSTD_getFrameContentSize(packed.constData(), static_cast<std::size_t>(packed.size()));
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > (1u << 30))
        return {};
    QByteArray text(static_cast<qsizetype>(size), Qt::Uninitialized);
    const std::size_t made = ZSTD_decompress(text.data(), static_cast<std::size_t>(text.size()), packed.constData(),
                                             static_cast<std::size_t>(packed.size()));
    if (ZSTD_isError(made) || made != size)
        return {};
    return text;
}

const char* const kSchema = R"sql(
CREATE TABLE content_layout(version INTEGER NOT NULL);
CREATE TABLE content_archives(
    key TEXT PRIMARY KEY,
    path TEXT NOT NULL,
    size INTEGER NOT NULL,
    mtime INTEGER NOT NULL
);
CREATE TABLE content_members(
    id INTEGER PRIMARY KEY,
    key TEXT NOT NULL,
    name TEXT NOT NULL,
    state INTEGER NOT NULL,     -- MemberText::State
    reason TEXT,                -- Failed: why
    pieces BLOB,                -- Text: where each piece begins (packPieces)
    body BLOB                   -- Text: the pieces one after another, each UTF-8 in a zstd frame of its own
);
CREATE INDEX content_members_by_key ON content_members(key);
CREATE VIRTUAL TABLE content_text USING fts5(body, content = '', tokenize = 'kavrun_bigram');
CREATE VIRTUAL TABLE content_chars USING fts5(body, content = '', tokenize = 'kavrun_unigram', detail = none);
)sql";

const char* const kDropSchema = R"sql(
DROP TABLE IF EXISTS content_chars;
DROP TABLE IF EXISTS content_text;
DROP VIEW IF EXISTS content_bodies;
DROP TABLE IF EXISTS content_members;
DROP TABLE IF EXISTS content_archives;
DROP TABLE IF EXISTS content_layout;
)sql";

// Where one piece of a text begins: the number of its first token (as FTS5
// numbers the text's tokens in content_text), its first byte in the text and
// in the stored body, and whether a line of the text begins with it.
struct Piece {
    qint64 token = 0;
    qint64 textStart = 0;
    qint64 bodyStart = 0;
    bool startsLine = true;
};

// Four little-endian 32-bit numbers a piece, the last 1 when it begins a line
// (a text holds at most 8 M characters, well below 4 GB).
QByteArray packPieces(const QVector<Piece>& pieces)
{
    QByteArray packed;
    packed.reserve(pieces.size() * 16);
    for (const Piece& piece : pieces)
        for (const qint64 value : {piece.token, piece.textStart, piece.bodyStart, qint64(piece.startsLine)})
            for (int i = 0; i < 4; ++i)
                packed.append(static_cast<char>((static_cast<quint64>(value) >> (8 * i)) & 0xFF));
    return packed;
}

quint32 littleEndian32(const char* bytes)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<quint32>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

QVector<Piece> unpackPieces(const QByteArray& packed)
{
    QVector<Piece> pieces;
    for (qsizetype at = 0; at + 16 <= packed.size(); at += 16)
        pieces.append({littleEndian32(packed.constData() + at), littleEndian32(packed.constData() + at + 4),
                       littleEndian32(packed.constData() + at + 8), littleEndian32(packed.constData() + at + 12) != 0});
    return pieces;
}

// kvr_match_tokens(content_text, most): where the row holds the query's
// phrases, as the numbers of their first tokens: the first `most` of them in
// the text's order, little-endian 32-bit numbers.
void matchTokens(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int argc, sqlite3_value** argv)
{
    const int most = argc > 0 ? std::max(1, sqlite3_value_int(argv[0])) : 1;
    std::vector<int> offsets;
    for (int phrase = 0; phrase < api->xPhraseCount(fts); ++phrase) {
        Fts5PhraseIter iterator{};
        int column = 0;
        int offset = 0;
        const int status = api->xPhraseFirst(fts, phrase, &iterator, &column, &offset);
        if (status != SQLITE_OK) {
            sqlite3_result_error_code(result, status);
            return;
        }
        for (int taken = 0; column >= 0 && taken < most; ++taken) {
            offsets.push_back(offset);
            api->xPhraseNext(fts, &iterator, &column, &offset);
        }
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    if (offsets.size() > static_cast<std::size_t>(most))
        offsets.resize(static_cast<std::size_t>(most));
    QByteArray packed;
    for (const int offset : offsets)
        for (int i = 0; i < 4; ++i)
            packed.append(static_cast<char>((static_cast<quint32>(offset) >> (8 * i)) & 0xFF));
    sqlite3_result_blob(result, packed.constData(), static_cast<int>(packed.size()), SQLITE_TRANSIENT);
}

}  // namespace

struct ContentIndex::Database {
    sqlite3* db = nullptr;
    int pieceBytes = kContentPieceBytes;
    ZstdContext zstd;
    // While a text goes into content_text: told where each of its tokens begins.
    TokenObserver observer;
    ~Database() { sqlite3_close(db); }

    enum class Result { Open, Damaged, CannotOpen };

    Result open(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            return Result::CannotOpen;
        try {
            sqlite3_busy_timeout(db, 5000);
            fts5_api* api = fts5ApiOf(db);
            if (!api || !registerBigramTokenizer(db, &observer)
                || api->xCreateFunction(api, "kvr_match_tokens", nullptr, matchTokens, nullptr) != SQLITE_OK)
                return Result::CannotOpen;
            // Free pages come back at compact(); a file of an earlier layout
            // takes this on below.
            execute(db, "PRAGMA auto_vacuum = INCREMENTAL");
            execute(db, "PRAGMA journal_mode = WAL");
            execute(db, "PRAGMA synchronous = NORMAL");
            if (layoutVersion() != kContentLayoutVersion) {
                // The writer's lock only to make the tables: a reader opening
                // while the indexer writes never waits for it.
                execute(db, "BEGIN IMMEDIATE");
                if (layoutVersion() != kContentLayoutVersion) {
                    execute(db, kDropSchema);
                    execute(db, kSchema);
                    execute(
                        db,
                        ("INSERT INTO content_layout VALUES(" + std::to_string(kContentLayoutVersion) + ")").c_str());
                }
                execute(db, "COMMIT");
            }
            Statement vacuum(db, "PRAGMA auto_vacuum");
            if (vacuum.step() && vacuum.integer(0) != 2) {
                vacuum.reset();
                execute(db, "VACUUM");
            }
            return Result::Open;
        } catch (const DatabaseError&) {
            const int code = sqlite3_errcode(db);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? Result::Damaged : Result::CannotOpen;
        }
    }

    int layoutVersion()
    {
        Statement table(db, "SELECT count(*) FROM sqlite_master WHERE name = 'content_layout'");
        if (!table.step() || table.integer(0) == 0)
            return 0;
        Statement found(db, "SELECT version FROM content_layout");
        return found.step() ? static_cast<int>(found.integer(0)) : 0;
    }
};

ContentIndex::ContentIndex(const QString& databasePath, int pieceBytes)
{
    m_database = std::make_unique<Database>();
    m_database->pieceBytes = pieceBytes;
    Database::Result result = m_database->open(databasePath);
    if (result == Database::Result::Damaged) {
        // Damaged, or not an SQLite file: it holds nothing that the archives
        // cannot give again.
        m_database = std::make_unique<Database>();
        m_database->pieceBytes = pieceBytes;
        removeFile(databasePath);
        result = m_database->open(databasePath);
        m_opening = Opening::Rebuilt;
    }
    if (result != Database::Result::Open)
        throw DatabaseError("cannot open the content index " + QFile::encodeName(databasePath).toStdString());
}

ContentIndex::~ContentIndex() = default;

void ContentIndex::removeFile(const QString& databasePath)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(databasePath + QLatin1String(suffix));
}

QHash<QString, IndexedArchive> ContentIndex::archives()
{
    QHash<QString, IndexedArchive> found;
    Statement select(m_database->db, "SELECT key, path, size, mtime FROM content_archives");
    while (select.step())
        found.insert(select.text(0), {select.text(1), {select.integer(2), select.integer(3)}});
    return found;
}

namespace {

// The stored text of one member, read a piece at a time through SQLite's
// blob handle, which reads only the pages of the bytes asked for.
class StoredText {
public:
    StoredText(sqlite3* db, qint64 id) : m_db(db), m_id(id)
    {
        Statement select(db, "SELECT pieces, length(body) FROM content_members WHERE id = ?1 AND body IS NOT NULL");
        select.bind(1, id);
        if (select.step()) {
            m_pieces = unpackPieces(select.blob(0));
            m_bodySize = select.integer(1);
        }
    }
    ~StoredText() { sqlite3_blob_close(m_blob); }
    StoredText(const StoredText&) = delete;
    StoredText& operator=(const StoredText&) = delete;

    int pieceCount() const { return static_cast<int>(m_pieces.size()); }
    const Piece& piece(int index) const { return m_pieces[index]; }
    // The piece that holds a token.
    int pieceOfToken(qint64 token) const
    {
        const auto after = std::upper_bound(m_pieces.begin(), m_pieces.end(), token,
                                            [](qint64 wanted, const Piece& piece) { return wanted < piece.token; });
        return std::max(0, static_cast<int>(after - m_pieces.begin()) - 1);
    }

    QByteArray text(int index)
    {
        const qint64 start = m_pieces[index].bodyStart;
        const qint64 end = index + 1 < pieceCount() ? m_pieces[index + 1].bodyStart : m_bodySize;
        if (!m_blob && sqlite3_blob_open(m_db, "main", "content_members", "body", m_id, 0, &m_blob) != SQLITE_OK)
            throw DatabaseError(sqlite3_errmsg(m_db));
        if (end < start || end > m_bodySize)
            throw DatabaseError("a piece of a stored text lies outside it");
        QByteArray packed(end - start, Qt::Uninitialized);
        if (sqlite3_blob_read(m_blob, packed.data(), static_cast<int>(packed.size()), static_cast<int>(start))
            != SQLITE_OK)
            throw DatabaseError(sqlite3_errmsg(m_db));
        return decompressed(packed);
    }

private:
    sqlite3* m_db;
    qint64 m_id;
    QVector<Piece> m_pieces;
    qint64 m_bodySize = 0;
    sqlite3_blob* m_blob = nullptr;
};

// Takes an archive's texts out of the FTS indexes (a contentless table is
// told the old text of each row it forgets), then its rows.
void removeArchive(sqlite3* db, const QString& key)
{
    Statement old(db, "SELECT id FROM content_members WHERE key = ?1 AND body IS NOT NULL");
    Statement unindex(db, "INSERT INTO content_text(content_text, rowid, body) VALUES('delete', ?1, ?2)");
    Statement uncount(db, "INSERT INTO content_chars(content_chars, rowid, body) VALUES('delete', ?1, ?2)");
    old.bind(1, key);
    while (old.step()) {
        const qint64 id = old.integer(0);
        StoredText stored(db, id);
        QByteArray whole;
        for (int i = 0; i < stored.pieceCount(); ++i) {
            const QByteArray piece = stored.text(i);
            uncount.bind(1, id * kPiecesPerMember + i).bindText(2, piece).run();
            whole += piece;
        }
        unindex.bind(1, id).bindText(2, whole).run();
    }
    Statement members(db, "DELETE FROM content_members WHERE key = ?1");
    members.bind(1, key).run();
    Statement archive(db, "DELETE FROM content_archives WHERE key = ?1");
    archive.bind(1, key).run();
}

}  // namespace

void ContentIndex::beginArchive(const QString& key)
{
    execute(m_database->db, "BEGIN IMMEDIATE");
    removeArchive(m_database->db, key);
}

void ContentIndex::addMember(const QString& key, const text::MemberText& member)
{
    sqlite3* db = m_database->db;
    Statement add(db, "INSERT INTO content_members(key, name, state, reason) VALUES(?1, ?2, ?3, ?4)");
    add.bind(1, key).bind(2, member.name).bind(3, static_cast<qint64>(member.state));
    if (member.state == text::MemberText::State::Failed)
        add.bind(4, member.reason);
    add.run();
    if (member.state != text::MemberText::State::Text)
        return;
    const auto id = static_cast<qint64>(sqlite3_last_insert_rowid(db));
    const QByteArray utf8 = member.text.toUtf8();
    // No more pieces than the character table's rows leave a member.
    const int pieceBytes =
        std::max<int>(m_database->pieceBytes, static_cast<int>(utf8.size() / (kPiecesPerMember / 2)) + 1);
    const QVector<int> starts = pieceStarts(utf8, pieceBytes);
    QVector<Piece> pieces(starts.size());
    {
        // FTS5 numbers the tokens as it takes them: the first of each piece is
        // the count of those that begin before it.
        qint64 tokens = 0;
        qsizetype next = 0;
        m_database->observer = [&](int start) {
            for (; next < starts.size() && start >= starts[next]; ++next)
                pieces[next].token = tokens;
            ++tokens;
        };
        Statement index(db, "INSERT INTO content_text(rowid, body) VALUES(?1, ?2)");
        try {
            index.bind(1, id).bindText(2, utf8).run();
        } catch (...) {
            m_database->observer = {};
            throw;
        }
        m_database->observer = {};
        for (; next < starts.size(); ++next)
            pieces[next].token = tokens;
    }
    Statement characters(db, "INSERT INTO content_chars(rowid, body) VALUES(?1, ?2)");
    QByteArray body;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const int end = i + 1 < starts.size() ? starts[i + 1] : static_cast<int>(utf8.size());
        const QByteArray piece = utf8.mid(starts[i], end - starts[i]);
        pieces[i].textStart = starts[i];
        pieces[i].bodyStart = body.size();
        pieces[i].startsLine = starts[i] == 0 || utf8[starts[i] - 1] == '\n';
        body += compressed(m_database->zstd, piece);
        characters.bind(1, id * kPiecesPerMember + i).bindText(2, piece).run();
    }
    Statement store(db, "UPDATE content_members SET pieces = ?2, body = ?3 WHERE id = ?1");
    store.bind(1, id).bindBlob(2, packPieces(pieces)).bindBlob(3, body).run();
}

void ContentIndex::commitArchive(const QString& key, const IndexedArchive& archive)
{
    Statement add(m_database->db, "INSERT INTO content_archives(key, path, size, mtime) VALUES(?1, ?2, ?3, ?4)");
    add.bind(1, key).bind(2, archive.path).bind(3, archive.stamp.size).bind(4, archive.stamp.mtime).run();
    execute(m_database->db, "COMMIT");
}

void ContentIndex::rollbackArchive()
{
    sqlite3_exec(m_database->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void ContentIndex::forget(const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    execute(m_database->db, "BEGIN IMMEDIATE");
    try {
        for (const QString& key : keys)
            removeArchive(m_database->db, key);
        execute(m_database->db, "COMMIT");
    } catch (const DatabaseError&) {
        rollbackArchive();
        throw;
    }
}

void ContentIndex::compact()
{
    // FTS5's merges leave the pages of the segments they merged free: a
    // tenth of the file after a first build.
    execute(m_database->db, "PRAGMA incremental_vacuum");
}

namespace {

// What FTS5 is asked for a query: the bigram table's expression (phrases of
// words of two characters or more, and Latin words), and the words of one
// CJK character, each for the character table.
struct MatchExpressions {
    QString phrases;
    QStringList characters;
    bool isEmpty() const { return phrases.isEmpty() && characters.isEmpty(); }
};

QString quoted(const QByteArray& token)
{
    return QLatin1Char('"') + QString::fromUtf8(token).replace(QLatin1Char('"'), QLatin1String("\"\""))
        + QLatin1Char('"');
}

MatchExpressions matchExpressions(const QString& query)
{
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{3000}]+"));
    QStringList phrases;
    QStringList characters;
    for (const QString& word : query.split(blanks, Qt::SkipEmptyParts)) {
        if (const std::optional<QByteArray> character = singleCjkCharacter(word)) {
            if (!characters.contains(quoted(*character)))
                characters.append(quoted(*character));
            continue;
        }
        const QVector<QueryToken> tokens = queryPhrase(word);
        if (tokens.isEmpty())
            continue;
        QStringList parts;
        for (const QueryToken& token : tokens)
            parts.append(quoted(token.token) + (token.prefix ? QStringLiteral("*") : QString()));
        phrases.append(parts.join(QLatin1String(" + ")));
    }
    return {phrases.join(QLatin1String(" AND ")), characters};
}

// The UTF-8 bytes with the marks around each range.
QString marked(const QByteArray& utf8, int from, int to, const QVector<ByteRange>& ranges)
{
    QByteArray out;
    int at = from;
    for (const ByteRange& range : ranges) {
        if (range.end <= from || range.start >= to)
            continue;
        const int start = std::max(range.start, from);
        const int end = std::min(range.end, to);
        out += utf8.mid(at, start - at);
        out += '\x02';
        out += utf8.mid(start, end - start);
        out += '\x03';
        at = end;
    }
    out += utf8.mid(at, to - at);
    return QString::fromUtf8(out);
}

// Back to the start of a UTF-8 character.
int characterStart(const QByteArray& utf8, int at)
{
    while (at > 0 && at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// A snippet marks the matches near its start; the text is read no further.
constexpr int kSnippetMatches = 8;
// A snippet shows some 40 characters before the match and 80 after it.
constexpr int kSnippetBefore = 120;
constexpr int kSnippetAfter = 240;
// How far a piece's text is taken into the piece before or after it, to
// complete the line at its edge.
constexpr int kLineReach = 1024;

// The line around the first match, cut to kSnippetBefore bytes before it and
// kSnippetAfter after, with "…" where it was cut (or where the text read was).
QString snippetOf(const QByteArray& utf8, const QVector<ByteRange>& ranges, bool cutBefore, bool cutAfter)
{
    if (ranges.isEmpty())
        return {};
    const ByteRange& first = ranges.front();
    const int lineStart = static_cast<int>(utf8.lastIndexOf('\n', first.start == 0 ? 0 : first.start - 1)) + 1;
    qsizetype lineEnd = utf8.indexOf('\n', first.end);
    if (lineEnd < 0)
        lineEnd = utf8.size();
    const int from = std::max(lineStart, characterStart(utf8, first.start - kSnippetBefore));
    const int to = std::min(static_cast<int>(lineEnd), characterStart(utf8, first.end + kSnippetAfter));
    QString text = marked(utf8, from, to, ranges).trimmed();
    if (from > lineStart || (from == 0 && cutBefore))
        text.prepend(QStringLiteral("…"));
    if (to < lineEnd || (to == utf8.size() && cutAfter))
        text.append(QStringLiteral("…"));
    return text;
}

// Whether the line of a range goes on past the end of the text read.
bool lineRunsOn(const QByteArray& text, const ByteRange& range, int reach)
{
    return text.indexOf('\n', range.end) < 0 && range.end + reach > text.size();
}

// Whether the line of a range began before the text read.
bool lineBeganBefore(const QByteArray& text, const ByteRange& range, int reach)
{
    return range.start < reach && text.lastIndexOf('\n', range.start == 0 ? 0 : range.start - 1) < 0;
}

// A piece's text with what the lines at its edges need of its neighbours.
struct PieceSpan {
    QByteArray text;
    int ownStart = 0;  // where the piece's own bytes lie in text
    int ownEnd = 0;
    QVector<ByteRange> ranges;
    bool cutBefore = false;  // text begins inside a line of the whole text
    bool cutAfter = false;   // and ends inside one
};

// Reads piece `index` and, only as the matches in it need them, the pieces
// after (a match that runs on into them), the start of the next one to its
// first line end (a line that runs on; always with completeEnd) and the end
// of the piece before from its last line start (a line that begins in it),
// each at most kLineReach bytes. What follows a clean cut is cut into the
// tokens the whole text has there, and a cut at the end makes no match the
// text lacks: the ranges are those of the whole text.
PieceSpan spanOf(StoredText& stored, int index, const QString& query, int maxRanges, int before, int after,
                 bool completeEnd)
{
    PieceSpan span;
    span.text = stored.text(index);
    span.ownEnd = static_cast<int>(span.text.size());
    span.ranges = matchRanges(span.text, query, maxRanges);
    span.cutBefore = !stored.piece(index).startsLine;
    auto ownRanges = [&] {
        QVector<ByteRange> own;
        for (const ByteRange& range : span.ranges)
            if (range.start >= span.ownStart && range.start < span.ownEnd)
                own.append(range);
        return own;
    };
    QVector<ByteRange> own = ownRanges();
    int next = index + 1;
    // A match that begins here and ends in the pieces after, no longer in
    // the text than a few times the query (folding).
    const qsizetype reach = 4 * query.toUtf8().size() + 16;
    for (; own.isEmpty() && next < stored.pieceCount() && span.text.size() - span.ownEnd < reach; ++next) {
        span.text += stored.text(next);
        span.ranges = matchRanges(span.text, query, maxRanges);
        own = ownRanges();
    }
    bool more = next < stored.pieceCount();
    if (more && !own.isEmpty() && (completeEnd || lineRunsOn(span.text, own.back(), after))) {
        const QByteArray piece = stored.text(next);
        const qsizetype lineEnd = piece.left(kLineReach).indexOf('\n');
        const qsizetype taken = lineEnd >= 0
            ? lineEnd + 1
            : characterStart(piece, std::min<int>(kLineReach, static_cast<int>(piece.size())));
        span.text += piece.left(taken);
        more = taken < piece.size() || next + 1 < stored.pieceCount();
        span.ranges = matchRanges(span.text, query, maxRanges);
    }
    span.cutAfter = more && !span.text.endsWith('\n');
    if (index > 0 && span.cutBefore && !own.isEmpty() && lineBeganBefore(span.text, own.front(), before)) {
        const QByteArray piece = stored.text(index - 1);
        const auto size = static_cast<int>(piece.size());
        const int earliest = std::max(0, size - kLineReach);
        int cut = static_cast<int>(piece.lastIndexOf('\n', size - 1)) + 1;
        const bool atLineStart = cut > earliest;
        if (!atLineStart) {
            cut = earliest;
            while (cut < size && !isCleanCut(piece, cut))
                ++cut;
        }
        span.cutBefore = !atLineStart && (cut > 0 || !stored.piece(index - 1).startsLine);
        span.text.prepend(piece.mid(cut));
        span.ownStart += size - cut;
        span.ownEnd += size - cut;
        span.ranges = matchRanges(span.text, query, maxRanges);
    }
    return span;
}

// Appends the lines of the matches that begin in the span's own bytes, each
// line once (lastLine: where the last line shown begins in the text; base:
// the text's offset of span.text's first byte), "…" where the span cut it;
// true once there are max.
bool appendMatchedLines(const PieceSpan& span, qint64 base, int max, qint64& lastLine, QStringList& lines)
{
    for (const ByteRange& range : span.ranges) {
        if (range.start < span.ownStart || range.start >= span.ownEnd)
            continue;
        const int lineStart = static_cast<int>(span.text.lastIndexOf('\n', range.start == 0 ? 0 : range.start - 1)) + 1;
        if (base + lineStart <= lastLine)
            continue;
        lastLine = base + lineStart;
        qsizetype lineEnd = span.text.indexOf('\n', range.end);
        if (lineEnd < 0)
            lineEnd = span.text.size();
        QString line = marked(span.text, lineStart, static_cast<int>(lineEnd), span.ranges).trimmed();
        if (lineStart == 0 && span.cutBefore)
            line.prepend(QStringLiteral("…"));
        if (lineEnd == span.text.size() && span.cutAfter)
            line.append(QStringLiteral("…"));
        lines.append(line);
        if (lines.size() >= max)
            return true;
    }
    return false;
}

// The pieces of a member's text that hold a character (or any of
// "A" OR "B"), in order, at most `most`.
QVector<int> piecesHolding(sqlite3* db, qint64 id, const QString& characters, int most)
{
    Statement select(db,
                     "SELECT rowid FROM content_chars WHERE content_chars MATCH ?1 "
                     "AND rowid BETWEEN ?2 AND ?3 ORDER BY rowid LIMIT ?4");
    select.bind(1, characters)
        .bind(2, id * kPiecesPerMember)
        .bind(3, id * kPiecesPerMember + kPiecesPerMember - 1)
        .bind(4, static_cast<qint64>(most));
    QVector<int> found;
    while (select.step())
        found.append(static_cast<int>(select.integer(0) - id * kPiecesPerMember));
    return found;
}

}  // namespace

QString ContentIndex::matchExpression(const QString& query)
{
    const MatchExpressions match = matchExpressions(query);
    return (match.phrases + QLatin1Char(' ') + match.characters.join(QLatin1String(" AND "))).trimmed();
}

QVector<ContentHit> ContentIndex::find(const QString& query, int limit, int offset, int withSnippets)
{
    const MatchExpressions match = matchExpressions(query);
    if (match.isEmpty())
        return {};
    sqlite3* db = m_database->db;
    QVector<ContentHit> hits;
    QHash<qint64, qint64> firstTokens;
    if (!match.phrases.isEmpty()) {
        // The phrases by bm25 over whole texts, with where each text holds
        // them first (FTS5 merges a prefix's terms once, for all the rows); a
        // one-character word is held by some piece of the text.
        QString sql = QStringLiteral(
            "SELECT m.id, m.key, m.name, kvr_match_tokens(content_text, 1) FROM content_text "
            "JOIN content_members m ON m.id = content_text.rowid WHERE content_text MATCH ?1");
        for (qsizetype i = 0; i < match.characters.size(); ++i)
            sql += QStringLiteral(
                       " AND content_text.rowid IN (SELECT rowid / %1 FROM content_chars WHERE "
                       "content_chars MATCH ?%2)")
                       .arg(kPiecesPerMember)
                       .arg(i + 4);
        sql += QStringLiteral(" ORDER BY rank LIMIT ?2 OFFSET ?3");
        Statement select(db, sql.toUtf8().constData());
        select.bind(1, match.phrases).bind(2, static_cast<qint64>(limit)).bind(3, static_cast<qint64>(offset));
        for (qsizetype i = 0; i < match.characters.size(); ++i)
            select.bind(static_cast<int>(i + 4), match.characters[i]);
        while (select.step()) {
            hits.append({select.integer(0), select.text(1), select.text(2), {}});
            const QByteArray tokens = select.blob(3);
            if (tokens.size() >= 4)
                firstTokens.insert(hits.back().id, littleEndian32(tokens.constData()));
        }
    } else {
        // Single characters only: the character table keeps no counts
        // (detail=none), and bm25 over it would read every piece that holds
        // the character; the documents last indexed come first. The pieces of
        // one member follow each other, newest member first.
        Statement pieces(db, "SELECT rowid FROM content_chars WHERE content_chars MATCH ?1 ORDER BY rowid DESC");
        pieces.bind(1, match.characters.front());
        Statement member(db, "SELECT key, name FROM content_members WHERE id = ?1");
        qint64 last = -1;
        int skipped = 0;
        while (hits.size() < limit && pieces.step()) {
            const qint64 id = pieces.integer(0) / kPiecesPerMember;
            if (id == last)
                continue;
            last = id;
            bool all = true;
            for (qsizetype i = 1; i < match.characters.size() && all; ++i)
                all = !piecesHolding(db, id, match.characters[i], 1).isEmpty();
            if (!all || skipped++ < offset)
                continue;
            member.bind(1, id);
            if (member.step())
                hits.append({id, member.text(0), member.text(1), {}});
            member.reset();
        }
    }
    QVector<qint64> first;
    for (qsizetype i = 0; i < hits.size() && i < withSnippets; ++i)
        first.append(hits[i].id);
    const QHash<qint64, QString> found = snippetsAt(query, first, firstTokens);
    for (ContentHit& hit : hits)
        hit.snippet = found.value(hit.id);
    return hits;
}

QByteArray ContentIndex::text(qint64 id)
{
    StoredText stored(m_database->db, id);
    QByteArray whole;
    for (int i = 0; i < stored.pieceCount(); ++i)
        whole += stored.text(i);
    return whole;
}

QHash<qint64, QString> ContentIndex::snippets(const QString& query, const QVector<qint64>& ids)
{
    const MatchExpressions match = matchExpressions(query);
    QHash<qint64, qint64> firstTokens;
    if (!match.phrases.isEmpty() && !ids.isEmpty()) {
        // One pass over the rows between the first and the last asked for:
        // FTS5 merges a prefix's terms once, not once a row.
        const auto [lowest, highest] = std::minmax_element(ids.begin(), ids.end());
        const QSet<qint64> wanted(ids.begin(), ids.end());
        Statement select(m_database->db,
                         "SELECT rowid, kvr_match_tokens(content_text, 1) FROM content_text "
                         "WHERE content_text MATCH ?1 AND rowid BETWEEN ?2 AND ?3");
        select.bind(1, match.phrases).bind(2, *lowest).bind(3, *highest);
        while (select.step()) {
            const QByteArray tokens = select.blob(1);
            if (wanted.contains(select.integer(0)) && tokens.size() >= 4)
                firstTokens.insert(select.integer(0), littleEndian32(tokens.constData()));
        }
    }
    return snippetsAt(query, ids, firstTokens);
}

QHash<qint64, QString> ContentIndex::snippetsAt(const QString& query, const QVector<qint64>& ids,
                                                const QHash<qint64, qint64>& firstTokens)
{
    const MatchExpressions match = matchExpressions(query);
    QHash<qint64, QString> found;
    for (const qint64 id : ids) {
        StoredText stored(m_database->db, id);
        if (stored.pieceCount() == 0)
            continue;
        // The piece of the first match: of the phrases, or of a character.
        int first = stored.pieceCount();
        if (const auto token = firstTokens.constFind(id); token != firstTokens.constEnd())
            first = stored.pieceOfToken(*token);
        if (!match.characters.isEmpty()) {
            const QVector<int> holding =
                piecesHolding(m_database->db, id, match.characters.join(QLatin1String(" OR ")), 1);
            if (!holding.isEmpty())
                first = std::min(first, holding.front());
        }
        if (first == stored.pieceCount())
            first = 0;
        const PieceSpan span = spanOf(stored, first, query, kSnippetMatches, kSnippetBefore, kSnippetAfter, false);
        const QString snippet = kvr::snippetOf(span.text, span.ranges, span.cutBefore, span.cutAfter);
        if (!snippet.isEmpty())
            found.insert(id, snippet);
    }
    return found;
}

QStringList ContentIndex::passages(qint64 id, const QString& query, int max)
{
    const MatchExpressions match = matchExpressions(query);
    StoredText stored(m_database->db, id);
    if (match.isEmpty() || stored.pieceCount() == 0)
        return {};
    QStringList lines;
    qint64 lastLine = -1;  // where the last line shown begins in the text
    // The pieces that hold a match: where content_text holds the phrases,
    // and the pieces that hold a character.
    QVector<int> pieces;
    if (!match.phrases.isEmpty()) {
        Statement select(m_database->db,
                         "SELECT kvr_match_tokens(content_text, ?3) FROM content_text "
                         "WHERE content_text MATCH ?1 AND rowid = ?2");
        select.bind(1, match.phrases).bind(2, id).bind(3, static_cast<qint64>(max) * 8);
        if (select.step()) {
            const QByteArray tokens = select.blob(0);
            for (qsizetype at = 0; at + 4 <= tokens.size(); at += 4)
                pieces.append(stored.pieceOfToken(littleEndian32(tokens.constData() + at)));
        }
    }
    if (!match.characters.isEmpty())
        pieces += piecesHolding(m_database->db, id, match.characters.join(QLatin1String(" OR ")), max * 8);
    std::sort(pieces.begin(), pieces.end());
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    for (const int index : pieces) {
        const PieceSpan span = spanOf(stored, index, query, max * 8, kLineReach, kLineReach, true);
        // The text's offset of span.text's first byte.
        const qint64 base = stored.piece(index).textStart - span.ownStart;
        if (appendMatchedLines(span, base, max, lastLine, lines))
            break;
    }
    return lines;
}

QString ContentIndex::snippetOf(const QByteArray& utf8, const QString& query)
{
    return kvr::snippetOf(utf8, matchRanges(utf8, query, kSnippetMatches), false, false);
}

QStringList ContentIndex::passagesOf(const QByteArray& utf8, const QString& query, int max)
{
    PieceSpan whole;
    whole.text = utf8;
    whole.ownEnd = static_cast<int>(utf8.size());
    whole.ranges = matchRanges(utf8, query, max * 8);
    QStringList lines;
    qint64 lastLine = -1;
    appendMatchedLines(whole, 0, max, lastLine, lines);
    return lines;
}

QVector<UnreadDocument> ContentIndex::unreadDocuments()
{
    Statement select(m_database->db, "SELECT key, name, reason FROM content_members WHERE state = ?1 ORDER BY id");
    select.bind(1, static_cast<qint64>(text::MemberText::State::Failed));
    QVector<UnreadDocument> found;
    while (select.step())
        found.append({select.text(0), select.text(1), select.text(2)});
    return found;
}

}  // namespace kvr
