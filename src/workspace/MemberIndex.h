#pragma once
// The index of archive member names behind the search window: an SQLite file
// beside the tree file. It holds nothing of its own: every row is read from
// an archive again whenever that archive's file changes (size or time), the
// whole file is built afresh when it is missing, of another layout or
// damaged, and deleting it loses nothing. When the file cannot be used at all
// the index lives in memory for the session.
//
// Names are matched folded (NFKC, then case folding), so "ﾌｧｲﾙ" finds
// "ファイル" and "ＡＢＣ" finds "abc". Queries of three characters or more go
// through FTS5's trigram index; shorter ones look for the substring in the
// folded names kept in memory (loadNames), or in the table until they are. A search returns a page of hits (LIMIT/OFFSET), so a keystroke
// costs what its first hits cost, not what the store holds.
//
// Every call locks: MemberIndexer writes from its thread while the window's
// queries read; an archive is read outside the lock and written in one
// short transaction, so a query waits at most for one batch's rows.

#include <QDateTime>
#include <QString>
#include <QVector>

#include <memory>
#include <mutex>

namespace kvr {

struct ArchiveCheck;

// The index file's name, beside KVRTree.KVR.
inline constexpr char kMemberIndexFileName[] = "KVRFind.db";

enum class ArchiveState {
    Readable,  // every member header read
    Missing,   // no file at the archive's path
    Damaged,   // not an archive, unreadable, or damaged part-way (members before the damage are indexed)
};

// An archive node and the file that stands for it.
struct ArchiveSource {
    QString key;
    QString path;

    bool operator==(const ArchiveSource&) const = default;
};

struct IndexedMember {
    QString key;         // the archive node's key
    QString name;        // as stored, folders separated by "/"
    quint32 size = 0;    // original size in bytes
    QDateTime modified;  // invalid when the member carries no date
};

struct ArchiveCondition {
    QString key;
    ArchiveState state = ArchiveState::Readable;
};

// The members of one archive as the index keeps them, read from its file;
// folder entries name no document and are left out.
QVector<IndexedMember> readIndexedMembers(const QString& key, const QString& path);

class MemberIndex {
public:
    // An empty path keeps the index in memory.
    explicit MemberIndex(const QString& databasePath);
    ~MemberIndex();
    MemberIndex(const MemberIndex&) = delete;
    MemberIndex& operator=(const MemberIndex&) = delete;

    // Brings the index in line with these archives: reads every archive that
    // is new or whose file changed, and forgets the archives not listed. Cheap
    // when nothing changed (one stat per archive).
    void refresh(const QVector<ArchiveSource>& archives);
    // The same, looking at the files the check names (ArchiveCheck.h).
    void refresh(const ArchiveCheck& check);
    // refresh in two steps, for a reader on another thread: staleArchives
    // takes the list (forgetting the archives not in it) and returns those
    // new or changed, in the list's order, looking at the files the check
    // names (ArchiveCheck.h; every file of a plain list); reread reads them
    // and stores them in one transaction. forgotSome tells whether it forgot
    // an archive.
    QVector<ArchiveSource> staleArchives(const QVector<ArchiveSource>& archives, bool* forgotSome = nullptr);
    QVector<ArchiveSource> staleArchives(const ArchiveCheck& check, bool* forgotSome = nullptr);
    void reread(const QVector<ArchiveSource>& archives);
    // Checks the integrity of an index file of an earlier session (the
    // whole file is read: a large one takes a noticeable fraction of a
    // second, which no keystroke waits for) and builds a damaged one afresh,
    // its archives to be read again. refresh does it first; MemberIndexer
    // on its thread.
    void verify();
    // Reads the folded names of an index file opened with rows in it into
    // memory, where a query of short words is looked for far faster than in
    // the table (a file built here has them from the start). Returns when
    // done; queries and writes go on meanwhile.
    void loadNames();

    // The members whose folded name holds the folded query: the page of
    // `limit` hits from `offset` (all when limit < 0) in the order they were
    // indexed (a first build reads the archives in node order), each page
    // shown in the order of the archives given to refresh and then the order
    // of the archive.
    QVector<IndexedMember> find(const QString& query, int limit = -1, int offset = 0);

    // The archives that could not be read in full, in the order given to refresh.
    QVector<ArchiveCondition> unreadable() const;

    // False when the index file could not be used and the index lives in memory.
    bool persistent() const;

    // How names and queries are compared: NFKC, then case folding.
    static QString fold(const QString& text);

private:
    struct Database;
    void openFile();
    void reopenEmpty();
    QVector<IndexedMember> findLocked(const QStringList& words, int limit, int offset);
    void inSourceOrder(QVector<IndexedMember>& found) const;
    QString m_path;
    mutable std::mutex m_mutex;
    std::unique_ptr<Database> m_database;
    QVector<ArchiveSource> m_sources;
};

}  // namespace kvr
