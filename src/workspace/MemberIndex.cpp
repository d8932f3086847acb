#include "MemberIndex.h"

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

    bool sameFile(const FileStamp& other) const
    {
        return size == other.size && mtime == other.mtime && path == other.path;
    }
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

}  // namespace

struct MemberIndex::Database {
    sqlite3* db = nullptr;
    bool persistent = false;
    QHash<QString, FileStamp> stamps;

    ~Database() { sqlite3_close(db); }

    // Opens the file and checks its layout and integrity; false when it is
    // not a usable index (the caller deletes it and starts afresh).
    bool open(const QString& path)
    {
        const QByteArray name = path.isEmpty() ? QByteArray(":memory:") : QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return false;
        persistent = !path.isEmpty();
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
            } else if (found != kLayoutVersion) {
                return false;
            }
            Statement check(db, "PRAGMA quick_check");
            if (!check.step() || check.text(0) != QLatin1String("ok"))
                return false;
            check.reset();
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

MemberIndex::MemberIndex(const QString& databasePath)
{
    m_database = std::make_unique<Database>();
    if (m_database->open(databasePath))
        return;
    // Not an index of this layout, or damaged: it holds nothing that the
    // archives cannot give again.
    m_database = std::make_unique<Database>();
    if (!databasePath.isEmpty()) {
        QFile::remove(databasePath);
        QFile::remove(databasePath + QLatin1String("-journal"));
        if (m_database->open(databasePath))
            return;
    }
    reopenEmpty();
}

MemberIndex::~MemberIndex() = default;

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

void MemberIndex::refresh(const QVector<ArchiveSource>& archives)
{
    reread(staleArchives(archives));
}

QVector<ArchiveSource> MemberIndex::staleArchives(const QVector<ArchiveSource>& archives, bool* forgotSome)
{
    QHash<QString, FileStamp> stamps;
    {
        std::lock_guard lock(m_mutex);
        m_sources = archives;
        stamps = m_database->stamps;
    }
    // The stat of every archive runs outside the lock: queries go on meanwhile.
    QVector<ArchiveSource> changed;
    QSet<QString> listed;
    for (const ArchiveSource& source : archives) {
        listed.insert(source.key);
        const auto known = stamps.constFind(source.key);
        if (known == stamps.constEnd() || !known->sameFile(stampOf(source.path)))
            changed.append(source);
    }
    QStringList gone;
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
        if (!listed.contains(it.key()))
            gone.append(it.key());
    if (forgotSome)
        *forgotSome = !gone.isEmpty();
    if (gone.isEmpty())
        return changed;
    std::lock_guard lock(m_mutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = m_database->db;
        try {
            execute(db, "BEGIN");
            Statement forgetNames(db,
                                  "DELETE FROM member_names WHERE rowid IN (SELECT id FROM members WHERE key = ?1)");
            Statement forgetMembers(db, "DELETE FROM members WHERE key = ?1");
            Statement forgetArchive(db, "DELETE FROM archives WHERE key = ?1");
            for (const QString& key : gone) {
                forgetNames.bind(1, key).run();
                forgetMembers.bind(1, key).run();
                forgetArchive.bind(1, key).run();
            }
            execute(db, "COMMIT");
            for (const QString& key : gone)
                m_database->stamps.remove(key);
            return changed;
        } catch (const DatabaseError&) {
            // A file damaged while in use: start again in memory, from the archives.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            reopenEmpty();
            return archives;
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
            Statement forgetNames(db,
                                  "DELETE FROM member_names WHERE rowid IN (SELECT id FROM members WHERE key = ?1)");
            Statement forgetMembers(db, "DELETE FROM members WHERE key = ?1");
            Statement forgetArchive(db, "DELETE FROM archives WHERE key = ?1");
            Statement addArchive(db, "INSERT INTO archives(key, path, size, mtime, state) VALUES(?1, ?2, ?3, ?4, ?5)");
            Statement addMember(db,
                                "INSERT INTO members(key, name, folded, size, modified) VALUES(?1, ?2, ?3, ?4, ?5)");
            Statement addName(db, "INSERT INTO member_names(rowid, folded) VALUES(?1, ?2)");
            for (const Read& read : reads) {
                forgetNames.bind(1, read.key).run();
                forgetMembers.bind(1, read.key).run();
                forgetArchive.bind(1, read.key).run();
                const FileStamp& stamp = read.stamp;
                addArchive.bind(1, read.key).bind(2, stamp.path).bind(3, stamp.size).bind(4, stamp.mtime);
                addArchive.bind(5, static_cast<qint64>(stamp.state)).run();
                for (const ReadMember& member : read.members) {
                    const QString folded = fold(member.name);
                    addMember.bind(1, read.key).bind(2, member.name).bind(3, folded);
                    addMember.bind(4, static_cast<qint64>(member.size))
                        .bind(5, static_cast<qint64>(member.dosDateTime));
                    addMember.run();
                    addName.bind(1, static_cast<qint64>(sqlite3_last_insert_rowid(db))).bind(2, folded).run();
                }
            }
            execute(db, "COMMIT");
            for (const Read& read : reads)
                m_database->stamps.insert(read.key, read.stamp);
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
    QVector<IndexedMember> found;
    while (select.step())
        found.append({select.text(0), select.text(1), static_cast<quint32>(select.integer(2)),
                      fromDosDateTime(static_cast<quint32>(select.integer(3)))});
    QHash<QString, int> order;
    for (int i = 0; i < m_sources.size(); ++i)
        order.insert(m_sources[i].key, i);
    std::stable_sort(found.begin(), found.end(), [&order](const IndexedMember& a, const IndexedMember& b) {
        return order.value(a.key, INT_MAX) < order.value(b.key, INT_MAX);
    });
    return found;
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
