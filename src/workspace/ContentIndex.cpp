#include "ContentIndex.h"

#include "BigramTokenizer.h"
#include "SqliteStatement.h"

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

namespace kvr {
namespace {

using sqlite::DatabaseError;
using sqlite::execute;
using sqlite::Statement;

// Bumped whenever the content tables, the tokenizer or the folding change:
// the content index is then dropped and built again (the names stay).
constexpr int kContentLayoutVersion = 2;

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
    body BLOB                   -- Text: the text, UTF-8, zlib (qCompress)
);
CREATE INDEX content_members_by_key ON content_members(key);
CREATE VIEW content_bodies AS SELECT id, kvr_inflate(body) AS body FROM content_members;
CREATE VIRTUAL TABLE content_text USING fts5(body, content = 'content_bodies', content_rowid = 'id',
                                             tokenize = 'kavrun_bigram');
CREATE VIRTUAL TABLE content_chars USING fts5(body, content = 'content_bodies', content_rowid = 'id',
                                              tokenize = 'kavrun_unigram', detail = none);
)sql";

const char* const kDropSchema = R"sql(
DROP TABLE IF EXISTS content_chars;
DROP TABLE IF EXISTS content_text;
DROP VIEW IF EXISTS content_bodies;
DROP TABLE IF EXISTS content_members;
DROP TABLE IF EXISTS content_archives;
DROP TABLE IF EXISTS content_layout;
)sql";

void inflate(sqlite3_context* context, int, sqlite3_value** values)
{
    if (sqlite3_value_type(values[0]) != SQLITE_BLOB) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray packed(static_cast<const char*>(sqlite3_value_blob(values[0])), sqlite3_value_bytes(values[0]));
    const QByteArray text = qUncompress(packed);
    sqlite3_result_text(context, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

struct ContentIndex::Database {
    sqlite3* db = nullptr;
    ~Database() { sqlite3_close(db); }

    bool open(const QString& path)
    {
        const QByteArray name = path.isEmpty() ? QByteArray(":memory:") : QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr)
            != SQLITE_OK)
            return false;
        try {
            sqlite3_busy_timeout(db, 5000);
            if (!registerBigramTokenizer(db))
                return false;
            if (sqlite3_create_function(db, "kvr_inflate", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, inflate,
                                        nullptr, nullptr)
                != SQLITE_OK)
                return false;
            if (!path.isEmpty())
                execute(db, "PRAGMA journal_mode = WAL");
            execute(db, "PRAGMA synchronous = NORMAL");
            execute(db, "BEGIN IMMEDIATE");
            qint64 version = 0;
            {
                Statement table(db, "SELECT count(*) FROM sqlite_master WHERE name = 'content_layout'");
                if (table.step() && table.integer(0) > 0) {
                    table.reset();
                    Statement found(db, "SELECT version FROM content_layout");
                    version = found.step() ? found.integer(0) : 0;
                }
            }
            if (version != kContentLayoutVersion) {
                execute(db, kDropSchema);
                execute(db, kSchema);
                execute(db,
                        ("INSERT INTO content_layout VALUES(" + std::to_string(kContentLayoutVersion) + ")").c_str());
            }
            execute(db, "COMMIT");
            return true;
        } catch (const DatabaseError&) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
};

ContentIndex::ContentIndex(const QString& databasePath)
{
    m_database = std::make_unique<Database>();
    if (m_database->open(databasePath))
        return;
    // Damaged, or not an SQLite file: it holds nothing that the archives
    // cannot give again.
    m_database = std::make_unique<Database>();
    if (!databasePath.isEmpty()) {
        removeFile(databasePath);
        if (m_database->open(databasePath)) {
            m_opening = Opening::Rebuilt;
            return;
        }
        m_database = std::make_unique<Database>();
    }
    m_opening = Opening::InMemory;
    if (!m_database->open(QString()))
        throw std::runtime_error("SQLite cannot open a content index in memory");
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

// Takes an archive's texts out of the FTS index (an external-content table
// is told the old text of each row it forgets), then its rows.
void removeArchive(sqlite3* db, const QString& key)
{
    Statement old(db, "SELECT id, kvr_inflate(body) FROM content_members WHERE key = ?1 AND body IS NOT NULL");
    Statement unindex(db, "INSERT INTO content_text(content_text, rowid, body) VALUES('delete', ?1, ?2)");
    Statement uncount(db, "INSERT INTO content_chars(content_chars, rowid, body) VALUES('delete', ?1, ?2)");
    old.bind(1, key);
    while (old.step()) {
        const QString text = old.text(1);
        unindex.bind(1, old.integer(0)).bind(2, text).run();
        uncount.bind(1, old.integer(0)).bind(2, text).run();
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
    Statement add(db, "INSERT INTO content_members(key, name, state, reason, body) VALUES(?1, ?2, ?3, ?4, ?5)");
    add.bind(1, key).bind(2, member.name).bind(3, static_cast<qint64>(member.state));
    if (member.state == text::MemberText::State::Failed)
        add.bind(4, member.reason);
    const QByteArray utf8 = member.text.toUtf8();
    if (member.state == text::MemberText::State::Text)
        add.bindBlob(5, qCompress(utf8, 1));
    add.run();
    if (member.state == text::MemberText::State::Text) {
        const auto id = static_cast<qint64>(sqlite3_last_insert_rowid(db));
        Statement index(db, "INSERT INTO content_text(rowid, body) VALUES(?1, ?2)");
        index.bind(1, id).bindText(2, utf8).run();
        Statement characters(db, "INSERT INTO content_chars(rowid, body) VALUES(?1, ?2)");
        characters.bind(1, id).bindText(2, utf8).run();
    }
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

namespace {

// What FTS5 is asked for a query: the bigram table's expression (phrases of
// words of two characters or more, and Latin words) and the character
// table's (words of one CJK character), each empty when no word is for it.
struct MatchExpressions {
    QString phrases;
    QString characters;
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
    return {phrases.join(QLatin1String(" AND ")), characters.join(QLatin1String(" AND "))};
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

// The line around the first match, cut to some 40 characters before it and
// 80 after, with "…" where it was cut.
QString snippetOf(const QByteArray& utf8, const QVector<ByteRange>& ranges)
{
    if (ranges.isEmpty())
        return {};
    const ByteRange& first = ranges.front();
    const int lineStart = static_cast<int>(utf8.lastIndexOf('\n', first.start == 0 ? 0 : first.start - 1)) + 1;
    qsizetype lineEnd = utf8.indexOf('\n', first.end);
    if (lineEnd < 0)
        lineEnd = utf8.size();
    const int from = std::max(lineStart, characterStart(utf8, first.start - 120));
    const int to = std::min(static_cast<int>(lineEnd), characterStart(utf8, first.end + 240));
    QString text = marked(utf8, from, to, ranges).trimmed();
    if (from > lineStart)
        text.prepend(QStringLiteral("…"));
    if (to < lineEnd)
        text.append(QStringLiteral("…"));
    return text;
}

}  // namespace

QString ContentIndex::matchExpression(const QString& query)
{
    const MatchExpressions match = matchExpressions(query);
    return (match.phrases + QLatin1Char(' ') + match.characters).trimmed();
}

QVector<ContentHit> ContentIndex::find(const QString& query, int limit, int offset, int withSnippets)
{
    const MatchExpressions match = matchExpressions(query);
    if (match.isEmpty())
        return {};
    // A one-character word is answered by the character table, the others by
    // the bigram table's phrases; both must hold for a hit. The character
    // table keeps no counts (detail=none), and bm25 over it would read every
    // document that holds the character: a query of single characters lists
    // the documents last indexed first.
    const char* sql = match.phrases.isEmpty()
        ? "SELECT m.id, m.key, m.name FROM content_chars JOIN content_members m ON m.id = content_chars.rowid "
          "WHERE content_chars MATCH ?2 ORDER BY content_chars.rowid DESC LIMIT ?3 OFFSET ?4"
        : match.characters.isEmpty()
        ? "SELECT m.id, m.key, m.name FROM content_text JOIN content_members m ON m.id = content_text.rowid "
          "WHERE content_text MATCH ?1 ORDER BY rank LIMIT ?3 OFFSET ?4"
        : "SELECT m.id, m.key, m.name FROM content_text JOIN content_members m ON m.id = content_text.rowid "
          "WHERE content_text MATCH ?1 AND content_text.rowid IN "
          "(SELECT rowid FROM content_chars WHERE content_chars MATCH ?2) ORDER BY rank LIMIT ?3 OFFSET ?4";
    Statement select(m_database->db, sql);
    if (!match.phrases.isEmpty())
        select.bind(1, match.phrases);
    if (!match.characters.isEmpty())
        select.bind(2, match.characters);
    select.bind(3, static_cast<qint64>(limit)).bind(4, static_cast<qint64>(offset));
    QVector<ContentHit> hits;
    while (select.step())
        hits.append({select.integer(0), select.text(1), select.text(2), {}});
    QVector<qint64> first;
    for (qsizetype i = 0; i < hits.size() && i < withSnippets; ++i)
        first.append(hits[i].id);
    const QHash<qint64, QString> found = snippets(query, first);
    for (ContentHit& hit : hits)
        hit.snippet = found.value(hit.id);
    return hits;
}

QByteArray ContentIndex::textOf(qint64 id)
{
    Statement select(m_database->db, "SELECT body FROM content_members WHERE id = ?1");
    select.bind(1, id);
    if (!select.step() || sqlite3_column_type(select.handle(), 0) != SQLITE_BLOB)
        return {};
    return qUncompress(select.blob(0));
}

QHash<qint64, QString> ContentIndex::snippets(const QString& query, const QVector<qint64>& ids)
{
    QHash<qint64, QString> found;
    for (const qint64 id : ids) {
        const QString snippet = snippetOf(textOf(id), query);
        if (!snippet.isEmpty())
            found.insert(id, snippet);
    }
    return found;
}

QString ContentIndex::snippetOf(const QByteArray& utf8, const QString& query)
{
    return kvr::snippetOf(utf8, matchRanges(utf8, query, kSnippetMatches));
}

QStringList ContentIndex::passages(qint64 id, const QString& query, int max)
{
    return passagesOf(textOf(id), query, max);
}

QStringList ContentIndex::passagesOf(const QByteArray& text, const QString& query, int max)
{
    const QVector<ByteRange> ranges = matchRanges(text, query, max * 8);
    QStringList lines;
    int lastLine = -1;
    for (const ByteRange& range : ranges) {
        const int lineStart = static_cast<int>(text.lastIndexOf('\n', range.start == 0 ? 0 : range.start - 1)) + 1;
        if (lineStart == lastLine)
            continue;
        lastLine = lineStart;
        qsizetype lineEnd = text.indexOf('\n', range.end);
        if (lineEnd < 0)
            lineEnd = text.size();
        lines.append(marked(text, lineStart, static_cast<int>(lineEnd), ranges).trimmed());
        if (lines.size() >= max)
            break;
    }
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
