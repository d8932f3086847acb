#include "MemberIndex.h"

#include "ArchiveCheck.h"
#include "ArchiveFileStamp.h"
#include "SqliteStatement.h"
#include "Text.h"
#include "ArchiveMembers.h"
#include "Unlha.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace kvr {
namespace {

using sqlite::DatabaseError;
using sqlite::execute;
using sqlite::Statement;

// Bumped whenever the tables or the folding change: an index of another
// layout is thrown away and built again.
constexpr int kLayoutVersion = 1;

// The trigram tokenizer needs three characters to use its index.
constexpr qsizetype kShortestIndexedQuery = 3;

// member_names uses members.id as its rowid; the join in find and the deletion in refresh rest on
// that. The tokenizer can be case sensitive because the stored text is already folded.
const char* const kSchema = R"sql(
CREATE TABLE archives(
    key TEXT PRIMARY KEY,
    path TEXT NOT NULL,
    size INTEGER NOT NULL,      -- -1 when the file is missing
    mtime INTEGER NOT NULL,     -- nanoseconds since 1970
    state INTEGER NOT NULL      -- ArchiveState
);
CREATE TABLE members(
    id INTEGER PRIMARY KEY,
    key TEXT NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL   -- MS-DOS date << 16 | MS-DOS time, 0 for none
);
CREATE INDEX members_by_key ON members(key);
CREATE VIRTUAL TABLE member_names USING fts5(folded, tokenize = 'trigram case_sensitive 1');
)sql";

// What the index remembers of an archive file to tell whether it changed.
struct FileStamp {
    qint64 size = -1;
    qint64 mtime = 0;
    ArchiveState state = ArchiveState::Missing;
    QString path;
};

FileStamp stampOf(const QString& path)
{
    FileStamp stamp;
    stamp.path = path;
    const ArchiveFileStamp file = archiveFileStamp(path);
    stamp.size = file.size;
    stamp.mtime = file.mtime;
    stamp.state = file.exists() ? ArchiveState::Readable : ArchiveState::Missing;
    return stamp;
}

// Deletes an archive's rows, keeping the ids of its names for the name array.
struct ArchiveRowsDeletion {
    explicit ArchiveRowsDeletion(sqlite3* db)
        : ids(db, "SELECT id FROM members WHERE key = ?1"),
          names(db, "DELETE FROM member_names WHERE rowid IN (SELECT id FROM members WHERE key = ?1)"),
          members(db, "DELETE FROM members WHERE key = ?1"), archive(db, "DELETE FROM archives WHERE key = ?1")
    {
    }
    void run(const QString& key, std::vector<qint64>& dropped)
    {
        ids.bind(1, key);
        while (ids.step())
            dropped.push_back(ids.integer(0));
        ids.reset();
        names.bind(1, key).run();
        members.bind(1, key).run();
        archive.bind(1, key).run();
    }
    Statement ids;
    Statement names;
    Statement members;
    Statement archive;
};

struct ReadMember {
    QString name;
    quint32 size = 0;
    quint32 dosDateTime = 0;
};

// The MS-DOS date and time (date << 16 | time) of a Unix time, in local time
// as the archive's own headers keep it.
quint32 dosDateTime(qint64 unixTime)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(unixTime);
    const QDate day = local.date();
    const QTime clock = local.time();
    if (day.year() < 1980 || day.year() > 2107)
        return 0;
    const quint32 date = (quint32(day.year() - 1980) << 9) | (quint32(day.month()) << 5) | quint32(day.day());
    const quint32 time = (quint32(clock.hour()) << 11) | (quint32(clock.minute()) << 5) | quint32(clock.second() / 2);
    return (date << 16) | time;
}

// The members of an archive through the library's typed listing. Folder
// entries name no document and are left out.
ArchiveState readArchive(const QString& path, QVector<ReadMember>& members)
{
    const lzh::MemberList listed = lzh::listMembers(path.toStdString());
    if (listed.result == UNLHA_ARCHIVE_NOT_FOUND)
        return ArchiveState::Damaged;
    for (const lzh::MemberInfo& member : listed.members) {
        const QString name = fromCp932(QByteArray::fromStdString(member.storedName));
        if (name.isEmpty() || member.folder || name.endsWith(QLatin1Char('/')))
            continue;
        members.append({name, static_cast<quint32>(std::min<std::uint64_t>(member.originalSize, 0xFFFFFFFFu)),
                        dosDateTime(member.modified)});
    }
    return listed.result == UNLHA_OK ? ArchiveState::Readable : ArchiveState::Damaged;
}

// Unpacks the date from the upper 16 bits and the time, with seconds in steps of two, from the
// lower. 0x00210841 has date 0x0021 and time 0x0841, which give 1 January 1980, 01:02:02. Zero, or
// an impossible value such as month 0, gives an invalid QDateTime.
QDateTime fromDosDateTime(quint32 value)
{
    const int date = static_cast<int>(value >> 16);
    const int time = static_cast<int>(value & 0xFFFF);
    const QDate day(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F);
    const QTime clock((time >> 11) & 0x1F, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    if (value == 0 || !day.isValid() || !clock.isValid())
        return {};
    return QDateTime(day, clock);
}

// The folded names in memory, in row order, for the queries the trigram
// index cannot answer (every word shorter than three characters): memmem over
// the 20 MB of a million names takes a few milliseconds where a scan of the
// table takes eighty. It mirrors the members table: rows written are added,
// rows deleted marked dead. A file opened with rows in it is read in by
// loadNames(), a chunk at a time; until then the table is scanned.
class NameArray {
public:
    // True once it holds every row of the table.
    bool complete() const { return m_complete && !m_unusable; }
    qint64 loadedUpTo() const { return m_loadedUpTo; }

    // A table known to be empty is mirrored at once.
    void startComplete()
    {
        *this = NameArray();
        loaded(0, true);
    }
    void loaded(qint64 upTo, bool complete)
    {
        m_loadedUpTo = complete ? LLONG_MAX : upTo;
        m_complete = complete;
    }
    bool unusable() const { return m_unusable; }
    // A row written to the table; one the loader will read anyway is left to it.
    void add(qint64 id, const QByteArray& folded)
    {
        if (id <= m_loadedUpTo)
            append(id, folded);
    }
    // A row read in, above every row held.
    void append(qint64 id, const QByteArray& folded)
    {
        if (m_unusable)
            return;
        // A row id is one more than the greatest in the table: only dead
        // names can hold it or greater ones.
        while (!m_ids.empty() && m_ids.back() >= id && !m_alive.back()) {
            m_bytes.resize(m_starts.back());
            m_starts.pop_back();
            m_ids.pop_back();
            m_alive.pop_back();
            --m_dead;
        }
        if ((!m_ids.empty() && m_ids.back() >= id)
            || m_bytes.size() + static_cast<std::size_t>(folded.size()) + 1 > UINT32_MAX) {
            // Not the table's order, or past what the offsets hold: the
            // table is scanned instead.
            *this = NameArray();
            m_unusable = true;
            return;
        }
        m_starts.push_back(static_cast<quint32>(m_bytes.size()));
        m_ids.push_back(id);
        m_alive.push_back(true);
        m_bytes.append(folded.constData(), static_cast<std::size_t>(folded.size()));
        m_bytes.push_back('\0');
    }
    void remove(qint64 id)
    {
        const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id);
        if (at == m_ids.end() || *at != id)
            return;
        const auto index = static_cast<std::size_t>(at - m_ids.begin());
        if (!m_alive[index])
            return;
        m_alive[index] = false;
        // No query word holds a NUL: a dead name never matches.
        std::fill(m_bytes.begin() + m_starts[index], m_bytes.begin() + static_cast<std::ptrdiff_t>(end(index)), '\0');
        ++m_dead;
        if (m_dead > 10000 && m_dead > m_ids.size() / 2)
            compact();
    }

    // The ids of the names that hold every word (folded UTF-8, none empty
    // or holding a NUL), from the offset-th such name, at most limit of
    // them (all when limit < 0).
    std::vector<qint64> find(const QList<QByteArray>& words, int limit, int offset) const
    {
        std::vector<qint64> found;
        // memmem skips fastest with the longest word; the others are looked
        // for in the names it finds.
        const QByteArray& longest = *std::max_element(
            words.cbegin(), words.cend(), [](const QByteArray& a, const QByteArray& b) { return a.size() < b.size(); });
        const char* const base = m_bytes.data();
        const char* at = base;
        const char* const stop = base + m_bytes.size();
        int skipped = 0;
        while (limit < 0 || static_cast<int>(found.size()) < limit) {
            const auto* hit =
                static_cast<const char*>(memmem(at, static_cast<std::size_t>(stop - at), longest.constData(),
                                                static_cast<std::size_t>(longest.size())));
            if (!hit)
                break;
            const auto index = static_cast<std::size_t>(
                std::upper_bound(m_starts.begin(), m_starts.end(), static_cast<quint32>(hit - base)) - m_starts.begin()
                - 1);
            const char* const name = base + m_starts[index];
            const std::size_t length = end(index) - m_starts[index];
            at = base + end(index);
            const bool all = std::all_of(words.cbegin(), words.cend(), [&](const QByteArray& word) {
                return memmem(name, length, word.constData(), static_cast<std::size_t>(word.size())) != nullptr;
            });
            if (!all)
                continue;
            if (skipped < offset)
                ++skipped;
            else
                found.push_back(m_ids[index]);
        }
        return found;
    }

private:
    // Where the name ends (its NUL).
    std::size_t end(std::size_t index) const
    {
        return (index + 1 < m_starts.size() ? m_starts[index + 1] : m_bytes.size()) - 1;
    }
    void compact()
    {
        NameArray live;
        for (std::size_t index = 0; index < m_ids.size(); ++index)
            if (m_alive[index])
                live.append(m_ids[index],
                            QByteArray::fromRawData(m_bytes.data() + m_starts[index],
                                                    static_cast<qsizetype>(end(index) - m_starts[index])));
        live.loaded(m_loadedUpTo, m_complete);
        *this = std::move(live);
    }

    std::string m_bytes;            // each name, then a NUL
    std::vector<quint32> m_starts;  // where each name begins
    std::vector<qint64> m_ids;      // its row, strictly ascending
    std::vector<bool> m_alive;
    std::size_t m_dead = 0;
    qint64 m_loadedUpTo = 0;  // rows above it are not read in yet
    bool m_complete = false;
    bool m_unusable = false;
};

}  // namespace

struct MemberIndex::Database {
    sqlite3* db = nullptr;
    bool persistent = false;
    bool verified = false;  // made here, or found sound by MemberIndex::verify
    QHash<QString, FileStamp> stamps;
    NameArray names;

    ~Database() { sqlite3_close(db); }

    // Opens the file and checks its layout; false when it is not a usable
    // index (the caller deletes it and starts afresh).
    bool open(const QString& path)
    {
        const QByteArray name = path.isEmpty() ? QByteArray(":memory:") : QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return false;
        persistent = !path.isEmpty();
        verified = !persistent;
        try {
            sqlite3_busy_timeout(db, 2000);
            Statement version(db, "PRAGMA user_version");
            const qint64 found = version.step() ? version.integer(0) : 0;
            version.reset();
            if (found == 0) {
                execute(db, "BEGIN");
                execute(db, kSchema);
                execute(db, ("PRAGMA user_version = " + std::to_string(kLayoutVersion)).c_str());
                execute(db, "COMMIT");
                names.startComplete();
                verified = true;
            } else if (found != kLayoutVersion) {
                return false;
            }
            Statement archives(db, "SELECT key, path, size, mtime, state FROM archives");
            while (archives.step()) {
                FileStamp stamp;
                stamp.path = archives.text(1);
                stamp.size = archives.integer(2);
                stamp.mtime = archives.integer(3);
                stamp.state = static_cast<ArchiveState>(archives.integer(4));
                stamps.insert(archives.text(0), stamp);
            }
            return true;
        } catch (const DatabaseError&) {
            return false;
        }
    }
};

MemberIndex::MemberIndex(const QString& databasePath) : m_path(databasePath)
{
    openFile();
}

MemberIndex::~MemberIndex() = default;

void MemberIndex::openFile()
{
    m_database = std::make_unique<Database>();
    if (m_database->open(m_path))
        return;
    // Not an index of this layout, or damaged: it holds nothing that the
    // archives cannot give again.
    m_database = std::make_unique<Database>();
    if (!m_path.isEmpty()) {
        QFile::remove(m_path);
        QFile::remove(m_path + QLatin1String("-journal"));
        if (m_database->open(m_path))
            return;
    }
    reopenEmpty();
}

void MemberIndex::verify()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_database->verified)
            return;
    }
    // On a connection of its own, without the lock: queries go on meanwhile.
    bool sound = false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        try {
            Statement check(db, "PRAGMA quick_check");
            sound = check.step() && check.text(0) == QLatin1String("ok");
        } catch (const DatabaseError&) {
        }
    }
    sqlite3_close(db);
    std::lock_guard lock(m_mutex);
    if (sound) {
        m_database->verified = true;
        return;
    }
    m_database.reset();
    QFile::remove(m_path);
    QFile::remove(m_path + QLatin1String("-journal"));
    openFile();
    m_database->verified = true;
}

// Swaps in an index without rows or stamps, so the next refresh treats every listed archive as
// new. A failure here is a plain runtime_error, which the DatabaseError handlers let through to
// the caller.
void MemberIndex::reopenEmpty()
{
    m_database = std::make_unique<Database>();
    if (!m_database->open(QString()))
        throw std::runtime_error("SQLite cannot open an index in memory");
}

bool MemberIndex::persistent() const
{
    std::lock_guard lock(m_mutex);
    return m_database->persistent;
}

QString MemberIndex::fold(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

void MemberIndex::loadNames()
{
    // A chunk at a time: queries and writes go on between chunks.
    constexpr qint64 kRowsPerChunk = 50000;
    for (;;) {
        std::lock_guard lock(m_mutex);
        NameArray& names = m_database->names;
        if (names.complete() || names.unusable())
            return;
        try {
            Statement select(m_database->db, "SELECT id, folded FROM members WHERE id > ?1 ORDER BY id LIMIT ?2");
            select.bind(1, names.loadedUpTo()).bind(2, kRowsPerChunk);
            qint64 rows = 0;
            qint64 last = names.loadedUpTo();
            while (select.step()) {
                last = select.integer(0);
                const auto* folded = reinterpret_cast<const char*>(sqlite3_column_text(select.handle(), 1));
                names.append(last, QByteArray::fromRawData(folded, sqlite3_column_bytes(select.handle(), 1)));
                ++rows;
            }
            names.loaded(last, rows < kRowsPerChunk);
        } catch (const DatabaseError&) {
            // The table is scanned instead; a damaged file is found by the next query.
            return;
        }
    }
}

void MemberIndex::refresh(const QVector<ArchiveSource>& archives)
{
    refresh(ArchiveCheck::of(archives));
}

void MemberIndex::refresh(const ArchiveCheck& check)
{
    verify();
    reread(staleArchives(check));
}

QVector<ArchiveSource> MemberIndex::staleArchives(const QVector<ArchiveSource>& archives, bool* forgotSome)
{
    return staleArchives(ArchiveCheck::of(archives), forgotSome);
}

QVector<ArchiveSource> MemberIndex::staleArchives(const ArchiveCheck& check, bool* forgotSome)
{
    QHash<QString, IndexedArchive> indexed;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_database->stamps.cbegin(); it != m_database->stamps.cend(); ++it)
            indexed.insert(it.key(), {it->path, {it->size, it->mtime}});
    }
    // The files are looked at outside the lock: queries go on meanwhile.
    ArchiveComparison comparison = compareArchives(check, indexed);
    {
        std::lock_guard lock(m_mutex);
        m_sources = std::move(comparison.listed);
    }
    const QVector<ArchiveSource>& changed = comparison.changed;
    const QStringList& gone = comparison.gone;
    if (forgotSome)
        *forgotSome = !gone.isEmpty();
    if (gone.isEmpty())
        return changed;
    std::lock_guard lock(m_mutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = m_database->db;
        try {
            execute(db, "BEGIN");
            ArchiveRowsDeletion deletion(db);
            std::vector<qint64> dropped;
            for (const QString& key : gone)
                deletion.run(key, dropped);
            execute(db, "COMMIT");
            for (const QString& key : gone)
                m_database->stamps.remove(key);
            for (const qint64 id : dropped)
                m_database->names.remove(id);
            return changed;
        } catch (const DatabaseError&) {
            // A file damaged while in use: start again in memory, from the archives.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            reopenEmpty();
            return m_sources;
        }
    }
    return changed;
}

void MemberIndex::reread(const QVector<ArchiveSource>& archives)
{
    if (archives.isEmpty())
        return;
    struct Read {
        QString key;
        FileStamp stamp;
        QVector<ReadMember> members;
    };
    QVector<Read> reads;
    reads.reserve(archives.size());
    for (const ArchiveSource& source : archives) {
        Read read{source.key, stampOf(source.path), {}};
        if (read.stamp.state != ArchiveState::Missing)
            read.stamp.state = readArchive(read.stamp.path, read.members);
        reads.append(std::move(read));
    }
    std::lock_guard lock(m_mutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = m_database->db;
        try {
            execute(db, "BEGIN");
            ArchiveRowsDeletion deletion(db);
            std::vector<qint64> dropped;
            std::vector<std::pair<qint64, QByteArray>> added;
            Statement addArchive(db, "INSERT INTO archives(key, path, size, mtime, state) VALUES(?1, ?2, ?3, ?4, ?5)");
            Statement addMember(db,
                                "INSERT INTO members(key, name, folded, size, modified) VALUES(?1, ?2, ?3, ?4, ?5)");
            Statement addName(db, "INSERT INTO member_names(rowid, folded) VALUES(?1, ?2)");
            for (const Read& read : reads) {
                deletion.run(read.key, dropped);
                const FileStamp& stamp = read.stamp;
                addArchive.bind(1, read.key).bind(2, stamp.path).bind(3, stamp.size).bind(4, stamp.mtime);
                addArchive.bind(5, static_cast<qint64>(stamp.state)).run();
                for (const ReadMember& member : read.members) {
                    const QString folded = fold(member.name);
                    addMember.bind(1, read.key).bind(2, member.name).bind(3, folded);
                    addMember.bind(4, static_cast<qint64>(member.size))
                        .bind(5, static_cast<qint64>(member.dosDateTime));
                    addMember.run();
                    const qint64 id = sqlite3_last_insert_rowid(db);
                    addName.bind(1, id).bind(2, folded).run();
                    added.emplace_back(id, folded.toUtf8());
                }
            }
            execute(db, "COMMIT");
            for (const Read& read : reads)
                m_database->stamps.insert(read.key, read.stamp);
            for (const qint64 id : dropped)
                m_database->names.remove(id);
            for (const auto& [id, folded] : added)
                m_database->names.add(id, folded);
            return;
        } catch (const DatabaseError&) {
            // A file damaged while in use: start again in memory; the
            // archives not in this batch are read again at the next check.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            reopenEmpty();
        }
    }
}

QVector<IndexedMember> MemberIndex::find(const QString& query, int limit, int offset)
{
    const QStringList words = queryWords(fold(query));
    if (words.isEmpty())
        return {};
    return sqlite::queryOrRebuild(
        [&] {
            std::lock_guard lock(m_mutex);
            return findLocked(words, limit, offset);
        },
        [&] {
            // The file went bad under us: the archives give every row again.
            QVector<ArchiveSource> sources;
            {
                std::lock_guard lock(m_mutex);
                reopenEmpty();
                sources = m_sources;
            }
            refresh(sources);
        });
}

QVector<IndexedMember> MemberIndex::findLocked(const QStringList& words, int limit, int offset)
{
    // Every word must be in the name, so the page is cut after all of them
    // matched: the index's phrases (one MATCH takes them all), the words too
    // short for it by instr. The names are walked in id order.
    QStringList phrases;
    QStringList shortWords;
    for (const QString& word : words) {
        if (word.toUcs4().size() >= kShortestIndexedQuery)
            phrases.append(QLatin1Char('"') + QString(word).replace(QLatin1Char('"'), QLatin1String("\"\""))
                           + QLatin1Char('"'));
        else
            shortWords.append(word);
    }
    QVector<IndexedMember> found;
    const auto rowOf = [](const Statement& row) {
        return IndexedMember{row.text(0), row.text(1), static_cast<quint32>(row.integer(2)),
                             fromDosDateTime(static_cast<quint32>(row.integer(3)))};
    };
    QList<QByteArray> needles;
    for (const QString& word : shortWords)
        needles.append(word.toUtf8());
    if (phrases.isEmpty() && m_database->names.complete()
        && std::none_of(needles.cbegin(), needles.cend(), [](const QByteArray& word) { return word.contains('\0'); })) {
        Statement row(m_database->db, "SELECT key, name, size, modified FROM members WHERE id = ?1");
        for (const qint64 id : m_database->names.find(needles, limit, offset)) {
            row.bind(1, id);
            if (row.step())
                found.append(rowOf(row));
            row.reset();
        }
        inSourceOrder(found);
        return found;
    }
    QString sql = QStringLiteral("SELECT key, name, size, modified FROM members WHERE 1");
    int parameter = 0;
    if (!phrases.isEmpty())
        sql +=
            QStringLiteral(" AND id IN (SELECT rowid FROM member_names WHERE member_names MATCH ?%1)").arg(++parameter);
    for (qsizetype i = 0; i < shortWords.size(); ++i)
        sql += QStringLiteral(" AND instr(folded, ?%1) > 0").arg(++parameter);
    sql += QStringLiteral(" ORDER BY id LIMIT ?%1 OFFSET ?%2").arg(parameter + 1).arg(parameter + 2);
    const QByteArray statement = sql.toUtf8();
    Statement select(m_database->db, statement.constData());
    parameter = 0;
    if (!phrases.isEmpty())
        select.bind(++parameter, phrases.join(QLatin1Char(' ')));
    for (const QString& word : shortWords)
        select.bind(++parameter, word);
    select.bind(parameter + 1, static_cast<qint64>(limit < 0 ? -1 : limit))
        .bind(parameter + 2, static_cast<qint64>(std::max(offset, 0)));
    while (select.step())
        found.append(rowOf(select));
    inSourceOrder(found);
    return found;
}

void MemberIndex::inSourceOrder(QVector<IndexedMember>& found) const
{
    QHash<QString, int> order;
    for (int i = 0; i < m_sources.size(); ++i)
        order.insert(m_sources[i].key, i);
    std::stable_sort(found.begin(), found.end(), [&order](const IndexedMember& a, const IndexedMember& b) {
        return order.value(a.key, INT_MAX) < order.value(b.key, INT_MAX);
    });
}

QVector<ArchiveCondition> MemberIndex::unreadable() const
{
    std::lock_guard lock(m_mutex);
    QVector<ArchiveCondition> conditions;
    for (const ArchiveSource& source : m_sources) {
        const auto stamp = m_database->stamps.constFind(source.key);
        if (stamp != m_database->stamps.constEnd() && stamp->state != ArchiveState::Readable)
            conditions.append({source.key, stamp->state});
    }
    return conditions;
}

QVector<IndexedMember> readIndexedMembers(const QString& key, const QString& path)
{
    QVector<ReadMember> read;
    readArchive(path, read);
    QVector<IndexedMember> members;
    members.reserve(read.size());
    for (const ReadMember& member : read)
        members.append({key, member.name, member.size, fromDosDateTime(member.dosDateTime)});
    return members;
}

}  // namespace kvr
