#pragma once
// 共有文書庫: the folder tree and the archive numbers of a document store
// that several Kavruns use at once, in a PostgreSQL database; the archives
// stay #nnnnnnn.LZH files in a shared document management directory that each
// client mounts and names in its Kanri Dir.
//
// Every change is one transaction, applied at once: a folder made, renamed or
// deleted, an archive node added or deleted. A client changes a node only at
// the revision it last saw, so of two clients renaming or deleting one folder
// at once one wins and the other is told (Outcome::Changed or Gone). Archive
// numbers come from a sequence and their files are created exclusively, so no
// two clients ever share one. Each commit notifies the other clients
// (LISTEN/NOTIFY), which bring their trees in line with syncTree().
//
// The shared directory holds KVRShared.ID, the store's own id: a directory
// without it (a share that is not mounted, or another store's) is never
// written to or deleted from.

#include "NodeTree.h"
#include "PgConnection.h"
#include "Prompter.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace kvr {

inline constexpr int kSharedSchemaVersion = 7;
inline constexpr char kSharedDirectoryIdFile[] = "KVRShared.ID";

struct StoredNode {
    QString key;
    QString parentKey;  // empty for the root
    QString text;
    int image = 0;
    int selectedImage = 0;
    qint64 revision = 0;
    qint64 ord = 0;  // the node's place in node order; a key made again gets a new one
};

struct StoreOutcome {
    enum class Kind {
        Done,
        Unreachable,    // no connection to the server (at start, or it broke and could not be made again)
        Lost,           // the connection broke during the change: nothing of it was stored
        Changed,        // another client changed the node since this one last saw it
        Gone,           // another client deleted the node (or the folder a change was under)
        HasChildren,    // another client put a node under it
        HoldsFolders,   // the folder holds folders now (check-in)
        HoldsArchives,  // the folder holds archives now (making a folder)
        Directory,      // the shared directory is not there or is another store's
        NoNumber,       // no free number left
        Uncertain,      // the connection broke during the commit and the outcome could not be read back
        Failed,         // the server refused for another reason
    };
    Kind kind = Kind::Done;
    QString detail;  // the server's or the system's words, for the box
    bool ok() const { return kind == Kind::Done; }
};

// The file an archive node's key names, directly in the shared directory:
// "#" and seven digits, then ".LZH". Empty for any other key, which never
// leads to a file.
QString sharedArchiveFileName(const QString& key);

// A member of an archive, as the shared member index keeps it.
struct StoredMember {
    QString archiveKey;
    QString name;    // as stored, folders separated by "/"
    QString folded;  // the name as searches compare it (MemberIndex::fold)
    qint64 size = 0;
    QDateTime modified;  // invalid when the member carries no date
};

// A member whose text holds a content query: its row in the content index,
// and the text its snippet is cut from (when asked for).
struct SharedContentHit {
    qint64 id = 0;
    QString key;
    QString name;
    QString source;
};

// A member whose text could not be read, and why.
struct SharedUnreadMember {
    QString key;
    QString name;
    QString reason;
};

// The changes since a sync: the nodes added or renamed, in node order, and the
// nodes deleted (key and place in node order).
struct StoredChanges {
    QVector<StoredNode> changed;
    QVector<QPair<QString, qint64>> removed;
};

// Brings a tree in line with the store's rows (in node order, parents first):
// removes the nodes the rows lack (deepest first), adds the new ones under
// their parents and takes changed texts, so a view keeps its selection and
// its open folders wherever they still exist.
void applyStoredNodes(NodeTree& tree, const QVector<StoredNode>& rows);

// The box that tells the user what became of a change that failed (what is
// not Done). Every such box says whether anything was stored.
MessageBoxRequest sharedStoreBox(const StoreOutcome& outcome);

class SharedStore : public QObject {
    Q_OBJECT
public:
    explicit SharedStore(QObject* parent = nullptr);
    ~SharedStore() override;

    // Connects, creates or migrates the schema (in one transaction), makes the
    // root named rootText when the store holds no node, and listens for the
    // other clients' changes.
    StoreOutcome open(const QString& connection, const QString& rootText);
    bool isOpen() const { return m_connection.isOpen(); }
    // The connection string as the setting gives it.
    QString connection() const { return m_connectionString; }

    // Every node in node order.
    StoreOutcome fetch(QVector<StoredNode>& rows);
    // Brings the tree in line with the store: after the first sync (and after
    // a reconnection) only what changed since the last one is read. The
    // revisions seen are kept for the changes.
    StoreOutcome syncTree(NodeTree& tree);
    // Forgets the deletions older than this: a client that has not read one
    // of them reads the whole tree at its next sync.
    StoreOutcome pruneRemoved(int olderThanSeconds);
    // The revision of a node as the last sync saw it (0: not seen).
    qint64 revisionOf(const QString& key) const { return m_revisions.value(key); }
    // Which node of this key the last sync saw (its place in node order; 0: none).
    qint64 ordOf(const QString& key) const { return m_ords.value(key); }

    // A folder under parentKey: key marker (parent's marker + 1) and the lowest
    // free number up to lastNumber, text baseText and the parent's child count
    // plus one.
    // A key deleted and made again names another node: parentOrd, when not 0,
    // is the parent the user chose (its ordOf), and no other will do; addedOrd
    // is the new node's place in node order.
    StoreOutcome createFolder(const QString& parentKey, const QString& baseText, qint32 lastNumber,
                              QString* addedKey = nullptr, qint64 parentOrd = 0, qint64* addedOrd = nullptr);
    // From the revision of the node the user saw (revision and ord, as
    // revisionOf and ordOf gave them).
    StoreOutcome rename(const QString& key, const QString& text, qint64 revision, qint64 ord);
    // Deletes a leaf as the last sync saw it (the same node at the same revision). For an archive node, the file
    // in sharedDirectory goes with it: it is moved aside before the commit and
    // removed after, put back when the commit fails. fileMissing tells that
    // the node had no file (the node is deleted all the same).
    StoreOutcome removeLeaf(const QString& key, const QString& sharedDirectory, bool* fileMissing = nullptr);

    // The next archive number, with its file created empty and exclusively in
    // sharedDirectory (a number whose file exists is passed over).
    StoreOutcome claimArchive(const QString& sharedDirectory, qint32& number, QString& path);
    // The archive node of a claimed number under folderKey, text the folder's
    // text, " No." and its child count plus one. The caller removes the file
    // when this fails.
    // Its members go into the shared member index in the same transaction.
    StoreOutcome commitArchive(const QString& folderKey, qint32 number, const QVector<StoredMember>& members = {},
                               QString* addedKey = nullptr, qint64 folderOrd = 0);
    // The archive nodes whose members are not in the index yet (of a store
    // made before the index, or a move from a personal store), at most limit.
    StoreOutcome unindexedArchives(QStringList& keys, int limit);
    // The members of an archive that unindexedArchives named, read from its
    // file; nothing when another client indexed it meanwhile.
    StoreOutcome indexMembers(const QString& archiveKey, const QVector<StoredMember>& members);
    // The members whose folded name holds every blank-separated word of the
    // folded query, in node order and then the archive's order: the page of
    // `limit` hits from `offset` (all when limit < 0).
    StoreOutcome findMembers(const QString& foldedQuery, QVector<StoredMember>& found, int limit = -1, int offset = 0);

    // The content index (SharedContent.h fills it): the members whose text
    // holds every blank-separated word of the query (each a phrase of the
    // bigram tokens the personal index keeps), newest archive first, the page
    // of `limit` from `offset`; the first withSources of them with the text
    // their snippet is cut from.
    StoreOutcome findContents(const QString& query, int limit, int offset, int withSources,
                              QVector<SharedContentHit>& hits);
    StoreOutcome contentSources(const QString& query, const QVector<qint64>& ids, QHash<qint64, QString>& sources);
    // A member's whole text.
    StoreOutcome contentText(qint64 id, QString& text);
    StoreOutcome unreadContents(QVector<SharedUnreadMember>& unread);
    // This Kavrun among the store's clients: the one that checks an archive
    // in reads its texts into the content index.
    QString clientId() const { return m_clientId; }

    // Whether the shared directory is this store's (holds its KVRShared.ID).
    StoreOutcome checkDirectory(const QString& sharedDirectory);
    // The store's id, which KVRShared.ID holds.
    QString storeId() const { return m_storeId; }
    // Writes KVRShared.ID into a directory that holds no other store's.
    StoreOutcome markDirectory(const QString& sharedDirectory);

    // True when the store holds no node but its root.
    StoreOutcome isEmpty(bool& empty);
    // Replaces the root's text and adds every other node of a personal tree,
    // in its order, in one transaction; the archive sequence continues after
    // its highest archive number. Only into an empty store.
    StoreOutcome importTree(const NodeTree& tree);

signals:
    // Another client committed a change.
    void changedElsewhere();
    // The connection broke (while idle, or under a statement); retried every
    // two seconds. Once for each loss.
    void connectionLost(const QString& detail);
    // Connected again after a loss (the tree may have changed meanwhile).
    void reconnected();

private:
    StoreOutcome ensureConnected();
    // Closes the connection and stops watching its socket.
    void dropConnection();
    // What becomes of a change whose commit was cut off: holds reads whether
    // the store holds it (nothing when it cannot tell), settle puts the
    // shared directory in line with it.
    struct Settlement {
        std::function<std::optional<bool>()> holds;
        std::function<void(bool stored)> settle;
    };
    // Notifies the other clients and commits the open transaction; settle
    // runs once the fate is known, at once when it is. When the connection
    // breaks during the commit, the commit may have reached the server or
    // not: the server is asked over a new connection, and when that cannot
    // be done now the change is Uncertain until a reconnection tells.
    StoreOutcome notifyAndCommit(Settlement settlement = {});
    // The same for a transaction that has notified already and whose id is known.
    StoreOutcome commitChange(const QString& transaction, Settlement settlement = {});
    // Whether a transaction's change is stored; nothing while the server
    // cannot tell (not reached, the transaction still running).
    std::optional<bool> fateOf(const QString& transaction, const Settlement& settlement);
    // The changes whose fate was not known, once it is.
    void settleChanges();
    StoreOutcome failure(const PgResult& result);
    StoreOutcome prepareSession();
    StoreOutcome ensureSchema(const QString& rootText);
    void watchNotifications();
    void dropNotifier();
    // Inside an open transaction.
    StoreOutcome fillNameGrams();
    StoreOutcome insertMembers(const QString& archiveKey, const QVector<StoredMember>& members);
    void readNotifications();
    void connectionBroke();
    void retryConnection();
    // Connects when needed and opens a transaction.
    StoreOutcome begin(const char* statement = "BEGIN");
    // A statement of the open transaction failed: rolled back, and what became of it.
    StoreOutcome abort(const PgResult& result);
    // Rolls back what a failed statement left open.
    void rollback();

    PgConnection m_connection;
    QString m_clientId;
    QString m_connectionString;
    QString m_rootText;
    QString m_storeId;
    StoreOutcome fetchChanges(StoredChanges& changes, QString& horizon);
    // Applies changes; false when the tree and the changes disagree (a full sync mends it).
    bool applyChanges(NodeTree& tree, const StoredChanges& changes);
    void remember(const StoredNode& row);

    QHash<QString, qint64> m_revisions;
    QHash<QString, qint64> m_ords;
    // Every transaction at or above this id was still open at the last sync:
    // the next one reads what they changed. Empty: the next sync reads everything.
    QString m_horizon;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer* m_retry = nullptr;
    QTimer* m_prune = nullptr;
    struct Unsettled {
        QString transaction;
        Settlement settlement;
    };
    QVector<Unsettled> m_unsettled;
    // The archive files claimed and not yet committed, by number.
    QHash<qint32, QString> m_claims;
    bool m_notificationsQueued = false;
};

}  // namespace kvr
