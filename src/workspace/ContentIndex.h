#pragma once
// The index of what the documents in the archives say, in an SQLite file of
// its own beside the tree file (KVRText.db): each member's text, kept in
// pieces of some tens of KB compressed one by one (zstd), and two FTS5 indexes cut by
// the bigram tokenizer: the bigrams and words of each whole text (phrases,
// bm25), and the CJK characters each piece holds (one-character queries).
// Both know where each piece begins, so that a snippet or a passage reads only
// the pieces that hold a match, never a whole dictionary. With them, the
// state of every archive read (its file stamp) and of every member that could
// not be read (its reason, so it is not read again until its archive
// changes). Like the name index it holds nothing of its own.
//
// One object is one connection: the indexer writes through its own from a
// thread of its own, the search reads through another (the file is in WAL
// mode, so reading never waits for the writer).

#include "ArchiveFileStamp.h"
#include "TextWorkerClient.h"

#include <QHash>

#include <climits>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

struct sqlite3;

namespace kvr {

// Not the member names' KVRFind.db: the indexer keeps its write transaction
// open while the worker reads an archive, seconds at a time, and the name
// index, unable to write meanwhile, would give up its file for one in memory.
inline constexpr char kContentIndexFileName[] = "KVRText.db";

// snippet() and the passages mark a match with these around it.
inline constexpr QChar kMatchStart = QChar(0x02);
inline constexpr QChar kMatchEnd = QChar(0x03);

// The size of a text's pieces, in bytes of UTF-8: each costs one
// decompression per snippet, and adds a row of its characters to the index.
inline constexpr int kContentPieceBytes = 64 * 1024;

struct ContentHit {
    qint64 id = 0;    // the member's row, for passages()
    QString key;      // the archive node's key
    QString name;     // the member's stored name
    QString snippet;  // the text around the best match, matches marked
};

struct UnreadDocument {
    QString key;
    QString name;
    QString reason;
};

class ContentIndex {
public:
    // A damaged file, or one of an earlier layout, is built afresh; a file
    // that cannot be opened or made raises sqlite::DatabaseError. Texts
    // added are cut into pieces of at most pieceBytes.
    explicit ContentIndex(const QString& databasePath, int pieceBytes = kContentPieceBytes);
    ~ContentIndex();
    ContentIndex(const ContentIndex&) = delete;
    ContentIndex& operator=(const ContentIndex&) = delete;

    // --- the writer's side
    // The archives read so far, by key.
    QHash<QString, IndexedArchive> archives();
    // Replaces what the index holds of one archive. Between begin and commit
    // nothing changes for readers; rollback leaves the archive as it was.
    void beginArchive(const QString& key);
    void addMember(const QString& key, const text::MemberText& member);
    void commitArchive(const QString& key, const IndexedArchive& archive);
    void rollbackArchive();
    void forget(const QStringList& keys);
    // Gives the file's free pages back (after a build).
    void compact();

    // --- the reader's side
    // The members whose text holds every blank-separated word of the query
    // (each an exact substring after folding), best first (bm25; a query of
    // single CJK characters only: the documents last indexed first), from
    // `offset` on, at most `limit`; the first `withSnippets` of them with
    // their snippet (a snippet reads the piece that holds the first match).
    QVector<ContentHit> find(const QString& query, int limit, int offset = 0, int withSnippets = INT_MAX);
    // The snippets of these hits (by id) for the query.
    QHash<qint64, QString> snippets(const QString& query, const QVector<qint64>& ids);
    // The lines of a hit's text that hold a match, matches marked, at most max.
    QStringList passages(qint64 id, const QString& query, int max = 50);
    // The snippet and the passages of a text (UTF-8) for a query, as the
    // index makes them for its hits (the shared store's content index too).
    static QString snippetOf(const QByteArray& utf8, const QString& query);
    static QStringList passagesOf(const QByteArray& utf8, const QString& query, int max = 50);
    // Members whose text could not be read, with why.
    QVector<UnreadDocument> unreadDocuments();
    // A member's whole text, UTF-8; empty when it has none.
    QByteArray text(qint64 id);

    // What FTS5 is asked for what the user typed (the bigram table's phrases,
    // then the character table's words); empty when nothing in it is indexed.
    static QString matchExpression(const QString& query);

    // Deletes the file with its journals (no connection may stay on it).
    static void removeFile(const QString& databasePath);
    // What the constructor found.
    enum class Opening { AsItWas, Rebuilt };
    Opening opening() const { return m_opening; }

private:
    // The snippets of these members, with where each text holds the query's
    // phrases first (the token's number), when it does.
    QHash<qint64, QString> snippetsAt(const QString& query, const QVector<qint64>& ids,
                                      const QHash<qint64, qint64>& firstTokens);

    Opening m_opening = Opening::AsItWas;
    struct Database;
    std::unique_ptr<Database> m_database;
};

}  // namespace kvr
