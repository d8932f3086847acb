// The shared store against a real server: a private PostgreSQL cluster the
// test starts. Two SharedStore objects are two Kavruns on one store.

#include "CuttingProxy.h"
#include "PgTextSearch.h"
#include "SharedCluster.h"
#include "SharedContent.h"
#include "SharedStore.h"
#include "SharedStoreSetting.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace kvr;

namespace {

QStringList keysOf(const NodeTree& tree)
{
    QStringList keys;
    for (int index = 0; index < tree.size(); ++index)
        keys.append(tree.at(index)->key);
    return keys;
}

// A client of the store: its store object, the tree it shows, and the shared
// directory it mounts.
struct Client {
    SharedStore store;
    NodeTree tree;
    QString directory;

    StoreOutcome open(const QString& connection, const QString& sharedDirectory,
                      const QString& rootText = QStringLiteral("office"))
    {
        directory = sharedDirectory;
        StoreOutcome opened = store.open(connection, rootText);
        if (opened.ok())
            opened = store.syncTree(tree);
        return opened;
    }
};

// What most cases start from: two clients of a fresh store, both mounting
// one shared directory, which the first claimed for the store. The second
// asks for a root of another name, which the store, made by the first, does
// not take.
struct TwoClients {
    QString connection;
    QTemporaryDir shared;
    Client a;
    Client b;

    StoreOutcome open(const QString& connectionString)
    {
        connection = connectionString;
        StoreOutcome opened = a.open(connection, shared.path());
        if (opened.ok())
            opened = a.store.markDirectory(shared.path());
        if (opened.ok())
            opened = b.open(connection, shared.path(), QStringLiteral("another name"));
        return opened;
    }
    // An archive `by` checks into a folder, with its members for the name
    // index: its number, 0 when the store refused.
    qint32 checkIn(Client& by, const QString& folderKey, const QVector<StoredMember>& members = {},
                   QString* path = nullptr)
    {
        qint32 number = 0;
        QString file;
        if (!by.store.claimArchive(shared.path(), number, file).ok()
            || !by.store.commitArchive(folderKey, number, members).ok())
            return 0;
        if (path)
            *path = file;
        return number;
    }
};

}  // namespace

// In a test function: the two clients of a fresh store of this name.
#define KAVRUN_TWO_CLIENTS(clients, database)                                                          \
    KAVRUN_SHARED_STORE(clients##Connection, database);                                                \
    TwoClients clients;                                                                                \
    if (const StoreOutcome clients##Opened = clients.open(clients##Connection); !clients##Opened.ok()) \
        QFAIL(qPrintable(clients##Opened.detail));                                                     \
    [[maybe_unused]] Client& a = clients.a;                                                            \
    [[maybe_unused]] Client& b = clients.b

namespace {

}  // namespace

class SharedStoreTest : public QObject {
    Q_OBJECT
private slots:
    void storedNodesKeepNodesThatStay();
    void archiveNamesNameFilesDirectlyInTheDirectory();
    void connectionSettingRefusesPasswords();
    void schemaAndRootAreMadeOnFirstUse();
    void foldersTakeTheLowestFreeKey();
    void concurrentRenameAndDeleteOneWins();
    void otherClientsAreNotified();
    void checkInClaimsDistinctNumbersAndFailsUnderADeletedFolder();
    void archiveDeletionRemovesItsFileAtCommit();
    void directoryOfAnotherStoreIsNotTouched();
    void serverLostMidwayAndBack();
    void newerSchemaIsRefused();
    void olderSchemaIsMigratedInPlace_data();
    void olderSchemaIsMigratedInPlace();
    void deletionsArePrunedWithoutLosingOne();
    void commitCutOffIsSettled_data();
    void commitCutOffIsSettled();
    void serverLostWhileIdleIsToldOnce();
    void aKeyMadeAgainIsAnotherNode();
    void memberNamesAreFoundAsText();
    void importCopiesAPersonalTree();
    void contentIsFoundAsPhrases();
    void contentIsReadByOneClient();
};

void SharedStoreTest::storedNodesKeepNodesThatStay()
{
    NodeTree tree;
    QVector<StoredNode> rows{{"A1", "", "root", 4, 4, 1},
                             {"B0000001", "A1", "one", 1, 2, 1},
                             {"C0000001", "B0000001", "deep", 1, 2, 1},
                             {"B0000002", "A1", "two", 1, 2, 1}};
    applyStoredNodes(tree, rows);
    QCOMPARE(keysOf(tree), (QStringList{"A1", "B0000001", "C0000001", "B0000002"}));
    Node* two = tree.find("B0000002");

    // B0000001 and its child went, B0000002 was renamed, B0000003 came.
    rows = {{"A1", "", "root", 4, 4, 1}, {"B0000002", "A1", "renamed", 1, 2, 2}, {"B0000003", "A1", "three", 1, 2, 1}};
    applyStoredNodes(tree, rows);
    QCOMPARE(keysOf(tree), (QStringList{"A1", "B0000002", "B0000003"}));
    QCOMPARE(tree.find("B0000002"), two);
    QCOMPARE(two->text, QStringLiteral("renamed"));
    QCOMPARE(tree.find("B0000003")->parent, tree.find("A1"));
}

void SharedStoreTest::archiveNamesNameFilesDirectlyInTheDirectory()
{
    QCOMPARE(sharedArchiveFileName("#0000012"), QStringLiteral("#0000012.LZH"));
    for (const char* key : {"#../../x", "#000001", "#00000012", "B0000001", "#0000/01", "#0000001 ", ""})
        QVERIFY2(sharedArchiveFileName(QString::fromLatin1(key)).isEmpty(), key);
}

void SharedStoreTest::connectionSettingRefusesPasswords()
{
    QVERIFY(!sharedConnectionRefusal("service=office"));
    QVERIFY(!sharedConnectionRefusal("host=db.example port=5432 dbname=kavrun sslmode=verify-full"));
    QVERIFY(sharedConnectionRefusal("host=db dbname=kavrun password=secret"));
    QVERIFY(sharedConnectionRefusal("postgresql://kavrun:secret@db/kavrun"));
    QVERIFY(sharedConnectionRefusal("host='unterminated"));
}

void SharedStoreTest::schemaAndRootAreMadeOnFirstUse()
{
    KAVRUN_TWO_CLIENTS(clients, "first_use");
    // One root, named by the client that made the store.
    QCOMPARE(keysOf(b.tree), QStringList{"A1"});
    QCOMPARE(b.tree.find("A1")->text, QStringLiteral("office"));
    QCOMPARE(a.store.storeId(), b.store.storeId());
    QVERIFY(!a.store.storeId().isEmpty());
}

void SharedStoreTest::foldersTakeTheLowestFreeKey()
{
    KAVRUN_TWO_CLIENTS(clients, "folder_keys");
    QString key;
    QVERIFY(a.store.createFolder("A1", QStringLiteral("新規ﾌｫﾙﾀﾞｰ"), 100000, &key).ok());
    QCOMPARE(key, QStringLiteral("B0000001"));
    QVERIFY(b.store.createFolder("A1", QStringLiteral("新規ﾌｫﾙﾀﾞｰ"), 100000, &key).ok());
    QCOMPARE(key, QStringLiteral("B0000002"));
    QVERIFY(a.store.createFolder("B0000002", QStringLiteral("新規ﾌｫﾙﾀﾞｰ"), 100000, &key).ok());
    QCOMPARE(key, QStringLiteral("C0000001"));
    QVERIFY(a.store.syncTree(a.tree).ok());
    QCOMPARE(a.tree.find("B0000002")->text, QStringLiteral("新規ﾌｫﾙﾀﾞｰ2"));
    QCOMPARE(a.tree.find("C0000001")->text, QStringLiteral("新規ﾌｫﾙﾀﾞｰ1"));
    QCOMPARE(a.store.createFolder("A9", QStringLiteral("x"), 100000).kind, StoreOutcome::Kind::Gone);
    // Texts of any kind reach the server as values, never as SQL.
    QVERIFY(a.store.syncTree(a.tree).ok());
    const QString hostile = QStringLiteral("x'); DROP TABLE kavrun.nodes; --");
    QVERIFY(a.store.rename("B0000001", hostile, a.store.revisionOf("B0000001"), a.store.ordOf("B0000001")).ok());
    QVERIFY(b.store.syncTree(b.tree).ok());
    QCOMPARE(b.tree.find("B0000001")->text, hostile);
}

void SharedStoreTest::concurrentRenameAndDeleteOneWins()
{
    KAVRUN_TWO_CLIENTS(clients, "conflicts");
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
    QVERIFY(a.store.syncTree(a.tree).ok());
    QVERIFY(b.store.syncTree(b.tree).ok());

    // Both saw B0000001 at one revision: the first rename wins.
    QVERIFY(
        a.store.rename("B0000001", QStringLiteral("by a"), a.store.revisionOf("B0000001"), a.store.ordOf("B0000001"))
            .ok());
    QCOMPARE(
        b.store.rename("B0000001", QStringLiteral("by b"), b.store.revisionOf("B0000001"), b.store.ordOf("B0000001"))
            .kind,
        StoreOutcome::Kind::Changed);
    QCOMPARE(b.store.removeLeaf("B0000001", {}).kind, StoreOutcome::Kind::Changed);
    QVERIFY(b.store.syncTree(b.tree).ok());
    QCOMPARE(b.tree.find("B0000001")->text, QStringLiteral("by a"));
    // Now b is current: its rename goes through.
    QVERIFY(
        b.store.rename("B0000001", QStringLiteral("by b"), b.store.revisionOf("B0000001"), b.store.ordOf("B0000001"))
            .ok());

    // a deletes B0000002; b, which still shows it, can neither rename nor delete it.
    QVERIFY(a.store.removeLeaf("B0000002", {}).ok());
    QCOMPARE(
        b.store.rename("B0000002", QStringLiteral("late"), b.store.revisionOf("B0000002"), b.store.ordOf("B0000002"))
            .kind,
        StoreOutcome::Kind::Gone);
    QCOMPARE(b.store.removeLeaf("B0000002", {}).kind, StoreOutcome::Kind::Gone);

    // A folder that got a child meanwhile is not deleted.
    QVERIFY(a.store.syncTree(a.tree).ok());
    QVERIFY(b.store.createFolder("B0000001", QStringLiteral("child"), 100000).ok());
    QCOMPARE(a.store.removeLeaf("B0000001", {}).kind, StoreOutcome::Kind::HasChildren);
    // The root is never deleted.
    QVERIFY(!a.store.removeLeaf("A1", {}).ok());
}

void SharedStoreTest::otherClientsAreNotified()
{
    KAVRUN_TWO_CLIENTS(clients, "notified");
    QSignalSpy bHeard(&b.store, &SharedStore::changedElsewhere);
    QSignalSpy aHeard(&a.store, &SharedStore::changedElsewhere);
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
    QVERIFY(bHeard.wait(kvr::test::kNotifiedWithinMs));
    QVERIFY(b.store.syncTree(b.tree).ok());
    QVERIFY(b.tree.contains("B0000001"));
    // A client is not told of its own changes.
    QTest::qWait(100);
    QCOMPARE(aHeard.count(), 0);

    // One that reaches b while b's event loop is busy is read with the answer
    // to b's next statement; b hears it all the same, not at the next one.
    bHeard.clear();
    QVERIFY(a.store.createFolder("A1", QStringLiteral("g"), 100000).ok());
    QThread::msleep(300);
    QVERIFY(b.store.syncTree(b.tree).ok());
    QVERIFY(b.tree.contains("B0000002"));
    QVERIFY(!bHeard.isEmpty() || bHeard.wait(kvr::test::kNotifiedWithinMs));
}

void SharedStoreTest::checkInClaimsDistinctNumbersAndFailsUnderADeletedFolder()
{
    KAVRUN_TWO_CLIENTS(clients, "checkin");
    const QTemporaryDir& shared = clients.shared;
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
    QVERIFY(a.store.createFolder("A1", QStringLiteral("g"), 100000).ok());
    // A file left by someone under the next number is passed over.
    QFile stray(shared.filePath("#0000001.LZH"));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();

    qint32 first = 0;
    qint32 second = 0;
    QString firstPath;
    QString secondPath;
    QVERIFY(a.store.claimArchive(shared.path(), first, firstPath).ok());
    QVERIFY(b.store.claimArchive(shared.path(), second, secondPath).ok());
    QCOMPARE(first, 2);
    QCOMPARE(second, 3);
    QVERIFY(QFile::exists(firstPath) && QFile::exists(secondPath));

    QString key;
    QVERIFY(a.store.commitArchive("B0000001", first, {}, &key).ok());
    QCOMPARE(key, QStringLiteral("#0000002"));
    QVERIFY(a.store.syncTree(a.tree).ok());
    QCOMPARE(a.tree.find("#0000002")->text, QStringLiteral("f1 No.1"));

    // b checks into B0000002, which a deletes before b commits.
    QVERIFY(a.store.removeLeaf("B0000002", shared.path()).ok());
    QCOMPARE(b.store.commitArchive("B0000002", second).kind, StoreOutcome::Kind::Gone);
    // Nor into a folder that holds folders now.
    QVERIFY(a.store.createFolder("A1", QStringLiteral("h"), 100000).ok());
    QVERIFY(a.store.createFolder("B0000002", QStringLiteral("sub"), 100000).ok());
    QCOMPARE(b.store.commitArchive("B0000002", second).kind, StoreOutcome::Kind::HoldsFolders);
    // And no folder is made beside archives.
    QCOMPARE(b.store.createFolder("B0000001", QStringLiteral("x"), 100000).kind, StoreOutcome::Kind::HoldsArchives);
}

void SharedStoreTest::archiveDeletionRemovesItsFileAtCommit()
{
    KAVRUN_TWO_CLIENTS(clients, "archive_delete");
    const QTemporaryDir& shared = clients.shared;
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
    QString path;
    QCOMPARE(clients.checkIn(a, "B0000001", {}, &path), 1);
    QVERIFY(a.store.syncTree(a.tree).ok());
    bool missing = true;
    QVERIFY(a.store.removeLeaf("#0000001", shared.path(), &missing).ok());
    QVERIFY(!missing);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(shared.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"KVRShared.ID"});

    // A node whose file is gone is deleted all the same, and says so.
    QCOMPARE(clients.checkIn(a, "B0000001", {}, &path), 2);
    QVERIFY(QFile::remove(path));
    QVERIFY(a.store.syncTree(a.tree).ok());
    QVERIFY(a.store.removeLeaf("#0000002", shared.path(), &missing).ok());
    QVERIFY(missing);
}

void SharedStoreTest::directoryOfAnotherStoreIsNotTouched()
{
    KAVRUN_TWO_CLIENTS(clients, "directory_id");
    QTemporaryDir unmounted;
    QTemporaryDir other;
    QFile id(other.filePath("KVRShared.ID"));
    QVERIFY(id.open(QIODevice::WriteOnly));
    id.write("another-store\n");
    id.close();
    qint32 number = 0;
    QString path;
    // An empty mount point: nothing is created there.
    QCOMPARE(a.store.claimArchive(unmounted.path(), number, path).kind, StoreOutcome::Kind::Directory);
    QVERIFY(QDir(unmounted.path()).isEmpty());
    QCOMPARE(a.store.claimArchive(other.path(), number, path).kind, StoreOutcome::Kind::Directory);
    QCOMPARE(a.store.markDirectory(other.path()).kind, StoreOutcome::Kind::Directory);
    QCOMPARE(number, 0);
}

void SharedStoreTest::serverLostMidwayAndBack()
{
    KAVRUN_OWN_CLUSTER(cluster, connection, "lost");
    TwoClients clients;
    QVERIFY(clients.open(connection).ok());
    Client& a = clients.a;
    QSignalSpy lost(&a.store, &SharedStore::connectionLost);
    QSignalSpy back(&a.store, &SharedStore::reconnected);

    QVERIFY(cluster.stop("immediate"));
    const StoreOutcome failed = a.store.createFolder("A1", QStringLiteral("f"), 100000);
    QVERIFY2(failed.kind == StoreOutcome::Kind::Lost || failed.kind == StoreOutcome::Kind::Unreachable,
             qPrintable(failed.detail));
    QVERIFY(!failed.detail.isEmpty());
    QCOMPARE(a.store.createFolder("A1", QStringLiteral("f"), 100000).kind, StoreOutcome::Kind::Unreachable);

    QVERIFY(cluster.startAgain());
    QVERIFY(back.wait(5000));
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
    QVERIFY(a.store.syncTree(a.tree).ok());
    // Nothing of the failed attempts was stored.
    QCOMPARE(keysOf(a.tree), (QStringList{"A1", "B0000001"}));

    // A server that was never there at start: the cause in words.
    SharedStore nowhere;
    const StoreOutcome unreachable =
        nowhere.open(QStringLiteral("host=/nonexistent port=1 dbname=x connect_timeout=2"), QStringLiteral("r"));
    QCOMPARE(unreachable.kind, StoreOutcome::Kind::Unreachable);
    QVERIFY(unreachable.detail.contains(QStringLiteral("/nonexistent")));
}

void SharedStoreTest::newerSchemaIsRefused()
{
    KAVRUN_TWO_CLIENTS(clients, "newer");
    PgConnection raw;
    QVERIFY(raw.open(clients.connection));
    QVERIFY(
        raw.exec("UPDATE kavrun.schema_version SET version = $1", {QString::number(kSharedSchemaVersion + 1)}).ok());
    SharedStore later;
    const StoreOutcome refused = later.open(clients.connection, QStringLiteral("r"));
    QCOMPARE(refused.kind, StoreOutcome::Kind::Failed);
    QVERIFY(refused.detail.contains(QString::number(kSharedSchemaVersion + 1)));
}

void SharedStoreTest::olderSchemaIsMigratedInPlace_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 1") << 1;
    QTest::newRow("version 2") << 2;
    QTest::newRow("version 3") << 3;
}

void SharedStoreTest::olderSchemaIsMigratedInPlace()
{
    QFETCH(int, version);
    KAVRUN_SHARED_STORE(connection, "older");
    PgConnection raw;
    QVERIFY(raw.open(connection));
    QVERIFY2(raw.execScript(kvr::test::kStoreOfVersion1).ok(), qPrintable(raw.error()));
    if (version >= 2)
        QVERIFY2(raw.execScript(kvr::test::kVersion2OfTheStore).ok(), qPrintable(raw.error()));
    if (version >= 3)
        QVERIFY2(raw.execScript(kvr::test::kVersion3OfTheStore).ok(), qPrintable(raw.error()));

    Client a;
    const StoreOutcome opened = a.open(connection, {});
    QVERIFY2(opened.ok(), qPrintable(opened.detail));
    QCOMPARE(keysOf(a.tree), (QStringList{"A1", "B0000001", "B0000003", "#0000005"}));
    QCOMPARE(raw.exec("SELECT version FROM kavrun.schema_version").number(0, 0), qint64(kSharedSchemaVersion));
    QCOMPARE(a.store.storeId(), QStringLiteral("store-of-version-1"));

    QStringList unindexed;
    QVERIFY(a.store.unindexedArchives(unindexed, 10).ok());
    QVector<StoredMember> found;
    if (version < 3) {
        // The old archive is listed for the member index until its names are in.
        QCOMPARE(unindexed, QStringList{"#0000005"});
        QVERIFY(a.store.indexMembers("#0000005", {{"#0000005", "見積書.txt", "見積書.txt", 12, {}}}).ok());
        // Another client that read the list before: nothing twice.
        QVERIFY(a.store.indexMembers("#0000005", {{"#0000005", "見積書.txt", "見積書.txt", 12, {}}}).ok());
        QVERIFY(a.store.unindexedArchives(unindexed, 10).ok());
        QVERIFY(unindexed.isEmpty());
        QVERIFY(a.store.findMembers("見積", found).ok());
        QCOMPARE(found.size(), 1);
    } else {
        // Members stored before the name index: the migration makes their grams.
        QVERIFY(unindexed.isEmpty());
        QCOMPARE(raw.exec("SELECT count(*) FROM kavrun.members WHERE grams IS NULL").number(0, 0), qint64(0));
        QVERIFY(a.store.findMembers(QStringLiteral("録2499"), found).ok());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().name, QStringLiteral("議事録2499.txt"));
    }

    // New keys take the old tree's free numbers, and archive numbers go on after it.
    QString key;
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000, &key).ok());
    QCOMPARE(key, QStringLiteral("B0000002"));
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000, &key).ok());
    QCOMPARE(key, QStringLiteral("B0000004"));
    // And a change reaches the other client, as on a new store.
    Client b;
    QVERIFY(b.open(connection, {}).ok());
    QVERIFY(a.store.syncTree(a.tree).ok());
    QVERIFY(a.store.removeLeaf("B0000003", {}).ok());
    QVERIFY(b.store.syncTree(b.tree).ok());
    QVERIFY(!b.tree.contains("B0000003"));
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000, &key).ok());
    QCOMPARE(key, QStringLiteral("B0000003"));
}

void SharedStoreTest::deletionsArePrunedWithoutLosingOne()
{
    KAVRUN_SHARED_STORE(connection, "pruned");
    Client a;
    Client b;
    QVERIFY(a.open(connection, {}).ok());
    for (int i = 0; i < 3; ++i)
        QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
    QVERIFY(a.store.syncTree(a.tree).ok());
    QVERIFY(b.open(connection, {}).ok());
    PgConnection raw;
    QVERIFY(raw.open(connection));

    // Kept while young: b reads the deletion from the table.
    QVERIFY(a.store.removeLeaf("B0000001", {}).ok());
    QVERIFY(a.store.pruneRemoved(3600).ok());
    QCOMPARE(raw.exec("SELECT count(*) FROM kavrun.removed").number(0, 0), 1);
    QVERIFY(b.store.syncTree(b.tree).ok());
    QCOMPARE(keysOf(b.tree), (QStringList{"A1", "B0000002", "B0000003"}));

    // Pruned before b has read it: b reads the whole tree, and the deletion holds all the same.
    QVERIFY(a.store.syncTree(a.tree).ok());
    QVERIFY(a.store.removeLeaf("B0000002", {}).ok());
    QVERIFY(a.store.pruneRemoved(0).ok());
    QCOMPARE(raw.exec("SELECT count(*) FROM kavrun.removed").number(0, 0), 0);
    QVERIFY(b.store.syncTree(b.tree).ok());
    QCOMPARE(keysOf(b.tree), (QStringList{"A1", "B0000003"}));
    // From there on b reads only what changes again.
    QVERIFY(a.store.syncTree(a.tree).ok());
    QVERIFY(a.store.removeLeaf("B0000003", {}).ok());
    QVERIFY(b.store.syncTree(b.tree).ok());
    QCOMPARE(keysOf(b.tree), QStringList{"A1"});
}

void SharedStoreTest::commitCutOffIsSettled_data()
{
    QTest::addColumn<bool>("checkIn");     // else the archive node's deletion
    QTest::addColumn<bool>("answerLost");  // else the COMMIT itself
    QTest::addColumn<bool>("serverStops");
    QTest::addColumn<bool>("stored");
    QTest::newRow("check-in, answer lost") << true << true << false << true;
    QTest::newRow("check-in, answer lost, server stops") << true << true << true << true;
    QTest::newRow("check-in, commit lost, server stops") << true << false << true << false;
    QTest::newRow("deletion, answer lost") << false << true << false << true;
    QTest::newRow("deletion, answer lost, server stops") << false << true << true << true;
    QTest::newRow("deletion, commit lost, server stops") << false << false << true << false;
}

void SharedStoreTest::commitCutOffIsSettled()
{
    QFETCH(bool, checkIn);
    QFETCH(bool, answerLost);
    QFETCH(bool, serverStops);
    QFETCH(bool, stored);
    if (LocalCluster::binDirectory().isEmpty())
        QSKIP("PostgreSQL is not installed here: the shared store is not tested");
    // A cluster of this test's own, which it stops.
    static LocalCluster cluster;
    static const bool started = cluster.start();
    QVERIFY2(started, qPrintable(cluster.why()));
    const QString direct = cluster.createStore("cut_off");
    QVERIFY2(!direct.isEmpty(), qPrintable(cluster.why()));
    kvr::test::CuttingProxy proxy(cluster.socketDirectory());
    QVERIFY(proxy.isListening());
    QString viaProxy = direct;
    viaProxy.replace(cluster.socketDirectory(), proxy.directory());

    QTemporaryDir shared;
    Client a;
    QVERIFY(a.open(viaProxy, shared.path()).ok());
    QVERIFY(a.store.markDirectory(shared.path()).ok());
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
    qint32 number = 0;
    QString path;
    QVERIFY(a.store.claimArchive(shared.path(), number, path).ok());
    if (!checkIn) {
        QVERIFY(a.store.commitArchive("B0000001", number).ok());
        QVERIFY(a.store.syncTree(a.tree).ok());
    }

    proxy.cutAtNextCommit(
        answerLost ? kvr::test::CuttingProxy::Cut::AnswerOfCommit : kvr::test::CuttingProxy::Cut::Commit, [&] {
            if (serverStops)
                cluster.stop("immediate");
        });
    QSignalSpy back(&a.store, &SharedStore::reconnected);
    const StoreOutcome outcome =
        checkIn ? a.store.commitArchive("B0000001", number) : a.store.removeLeaf("#0000001", shared.path());
    QVERIFY(proxy.hasCut());
    // Told as it is: done, or not known yet; never "not stored" for what was.
    if (serverStops) {
        QCOMPARE(outcome.kind, StoreOutcome::Kind::Uncertain);
        QVERIFY(cluster.startAgain());
        QVERIFY(back.wait(kvr::test::kNotifiedWithinMs));
    } else {
        QVERIFY2(outcome.ok(), qPrintable(outcome.detail));
    }
    // What the server holds and what the directory holds agree.
    PgConnection raw;
    QVERIFY(raw.open(direct));
    const bool nodeStored = raw.exec("SELECT 1 FROM kavrun.nodes WHERE key = '#0000001'").rows() == 1;
    QCOMPARE(nodeStored, checkIn == stored);
    QCOMPARE(QFile::exists(path), nodeStored);
    QCOMPARE(QDir(shared.path()).entryList(QDir::Files | QDir::Hidden),
             nodeStored ? (QStringList{"#0000001.LZH", "KVRShared.ID"}) : QStringList{"KVRShared.ID"});
}

void SharedStoreTest::serverLostWhileIdleIsToldOnce()
{
    KAVRUN_OWN_CLUSTER(cluster, connection, "idle");
    Client a;
    QVERIFY(a.open(connection, {}).ok());
    QSignalSpy lost(&a.store, &SharedStore::connectionLost);
    QSignalSpy back(&a.store, &SharedStore::reconnected);
    QVERIFY(cluster.stop("fast"));
    QVERIFY(lost.wait(kvr::test::kNotifiedWithinMs));
    QVERIFY(!lost.first().first().toString().isEmpty());
    // Tried again every two seconds, without a word each time.
    QTest::qWait(4500);
    QCOMPARE(lost.count(), 1);
    QVERIFY(back.isEmpty());
    QVERIFY(cluster.startAgain());
    QVERIFY(back.wait(kvr::test::kNotifiedWithinMs));
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
}

void SharedStoreTest::aKeyMadeAgainIsAnotherNode()
{
    KAVRUN_TWO_CLIENTS(clients, "key_again");
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
    QVERIFY(b.store.syncTree(b.tree).ok());
    const qint64 before = b.store.ordOf("B0000001");
    // Between two of b's syncs, B0000001 goes and a new B0000001 comes under B0000002.
    QVERIFY(a.store.syncTree(a.tree).ok());
    QVERIFY(a.store.removeLeaf("B0000001", {}).ok());
    QString key;
    QVERIFY(a.store.createFolder("B0000002", QStringLiteral("g"), 100000, &key).ok());
    QCOMPARE(key, QStringLiteral("C0000001"));
    qint64 madeOrd = 0;
    QVERIFY(a.store.createFolder("A1", QStringLiteral("h"), 100000, &key, 0, &madeOrd).ok());
    QCOMPARE(key, QStringLiteral("B0000001"));
    QVERIFY(madeOrd > before);
    // b still shows the old B0000001, at the same revision as the new one:
    // the new folder is neither renamed, deleted nor given a child by b.
    QCOMPARE(b.store.rename("B0000001", QStringLiteral("x"), b.store.revisionOf("B0000001"), before).kind,
             StoreOutcome::Kind::Gone);
    QCOMPARE(b.store.removeLeaf("B0000001", {}).kind, StoreOutcome::Kind::Gone);
    QCOMPARE(b.store.createFolder("B0000001", QStringLiteral("x"), 100000, nullptr, before).kind,
             StoreOutcome::Kind::Gone);
    QVERIFY(b.store.syncTree(b.tree).ok());
    QCOMPARE(keysOf(b.tree), (QStringList{"A1", "B0000002", "C0000001", "B0000001"}));
    QCOMPARE(b.store.ordOf("B0000001"), madeOrd);
    QCOMPARE(b.tree.find("B0000001")->text, QStringLiteral("h2"));
}

void SharedStoreTest::memberNamesAreFoundAsText()
{
    KAVRUN_TWO_CLIENTS(clients, "members");
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
    const QDateTime when(QDate(2026, 3, 1), QTime(9, 30, 0));
    // Names too long for a tsvector (more positions than it keeps, one gram
    // in more places than it keeps) have no grams and are found all the same.
    const QString longName = QString(17000, QLatin1Char('x')) + QStringLiteral("末尾.txt");
    const QString repeated = QString(300, QChar(0x3042)) + QStringLiteral("い.txt");
    const QVector<StoredMember> members{
        {{}, "100%達成.txt", "100%達成.txt", 10, when},
        {{}, "a_b.txt", "a_b.txt", 20, {}},
        {{}, "見積/2026.txt", "見積/2026.txt", 30, {}},
        {{}, "見積書 第2版.pdf", "見積書 第2版.pdf", 40, {}},
        {{}, "it's a \\'quote'\\.txt", "it's a \\'quote'\\.txt", 50, {}},
        {{}, "q&(a|b):*<->!c.txt", "q&(a|b):*<->!c.txt", 60, {}},
        {{}, longName, longName, 70, {}},
        {{}, repeated, repeated, 80, {}},
    };
    QCOMPARE(clients.checkIn(a, "B0000001", members), 1);
    const auto names = [&b](const QString& query, int limit = -1, int offset = 0) {
        QVector<StoredMember> found;
        const StoreOutcome searched = b.store.findMembers(query, found, limit, offset);
        if (!searched.ok())
            return QStringList{QStringLiteral("failed: ") + searched.detail};
        QStringList list;
        for (const StoredMember& member : std::as_const(found))
            list.append(member.name);
        return list;
    };
    const struct {
        const char* query;
        QList<int> hits;  // indexes into members, in the archive's order
    } cases[] = {
        {"%", {0}},
        {"_", {1}},
        {".txt", {0, 1, 2, 4, 5, 6, 7}},
        {"見", {2, 3}},       // one character
        {"見積", {2, 3}},     // two
        {"見積書", {3}},      // three
        {"積書", {3}},        // inside a run
        {"書 第3", {}},       // blank-separated words must each match...
        {"第2版 見積", {3}},  // ...in any order
        {"2026", {2}},        // digits inside a name
        {"02", {2}},          // inside a Latin word
        {"t", {0, 1, 2, 4, 5, 6, 7}},
        {"b.tx", {1}},
        {"'quote'\\", {4}},  // quotes and backslashes are text
        {"(a|b):*", {5}},    // and so is tsquery syntax
        {"<->!c", {5}},
        {"xxx末尾", {6}},
        {"ああい", {7}},
        {"いあ", {}},
        {"見積2026", {}},  // every character, not a subsequence
    };
    for (const auto& one : cases) {
        QStringList expected;
        for (int index : one.hits)
            expected.append(members.at(index).name);
        QCOMPARE(names(QString::fromUtf8(one.query)), expected);
    }
    QVector<StoredMember> found;
    QVERIFY(b.store.findMembers("%", found).ok());
    QCOMPARE(found.first().archiveKey, QStringLiteral("#0000001"));
    QCOMPARE(found.first().modified, when);
    QCOMPARE(found.first().size, 10);
    // Pages of hits, in order.
    QCOMPARE(names(".txt", 3), (QStringList{members[0].name, members[1].name, members[2].name}));
    QCOMPARE(names(".txt", 3, 3), (QStringList{members[4].name, members[5].name, members[6].name}));
    QCOMPARE(names(".txt", 3, 6), QStringList{members[7].name});
    QCOMPARE(names("   "), QStringList{});
    // The members go with their archive node.
    QVERIFY(a.store.syncTree(a.tree).ok());
    QVERIFY(a.store.removeLeaf("#0000001", clients.shared.path()).ok());
    QCOMPARE(names(".txt"), QStringList{});
}

void SharedStoreTest::importCopiesAPersonalTree()
{
    KAVRUN_TWO_CLIENTS(clients, "import");
    NodeTree personal;
    Node* root = nullptr;
    Node* folder = nullptr;
    personal.add(nullptr, "A1", QStringLiteral("私の文書"), 4, 4, &root);
    personal.add(root, "B0000001", QStringLiteral("報告書"), 1, 2, &folder);
    personal.add(folder, "#0000007", QStringLiteral("報告書 No.1"), 3, 3);
    QVERIFY(a.store.importTree(personal).ok());
    QVERIFY(a.store.syncTree(a.tree).ok());
    QCOMPARE(keysOf(a.tree), (QStringList{"A1", "B0000001", "#0000007"}));
    QCOMPARE(a.tree.find("A1")->text, QStringLiteral("私の文書"));
    // Into a store that is no longer empty: refused.
    QCOMPARE(a.store.importTree(personal).kind, StoreOutcome::Kind::Failed);
    // The sequence goes on after the highest archive number.
    QCOMPARE(clients.checkIn(a, "B0000001"), 8);
    // The archives moved in are there for the first client to read, beside a's own check-in.
    SharedContentWriter writer(clients.connection, b.store.clientId());
    QString key;
    QVERIFY(writer.claimNext(key));
    QCOMPARE(key, QStringLiteral("#0000007"));
    QVERIFY(writer.begin(key));
    QVERIFY(writer.finish(key));
    QVERIFY(writer.claimNext(key));
    QCOMPARE(key, QString());
}

namespace {

// A run of up to 20,000 distinct characters (so no two-character gram
// twice), longer than one piece of the content index, without the kanji the
// other texts of the test use.
QString distinctKanji(int length)
{
    const QString elsewhere = QStringLiteral("議事録確認見積書作成本日壊共有文遅");
    QString text;
    int replaced = 0;
    for (int i = 0; i < length; ++i) {
        const QChar kanji(0x4E00 + (i * 7919) % 20000);
        text.append(elsewhere.contains(kanji) ? QChar(0xAC00 + replaced++) : kanji);
    }
    return text;
}

QStringList contentNames(SharedStore& store, const QString& query, QVector<SharedContentHit>* hits = nullptr)
{
    QVector<SharedContentHit> found;
    const StoreOutcome searched = store.findContents(query, 100, 0, 100, found);
    if (!searched.ok())
        return {QStringLiteral("failed: ") + searched.detail};
    QStringList names;
    for (const SharedContentHit& hit : std::as_const(found))
        names.append(hit.name);
    names.sort();
    if (hits)
        *hits = found;
    return names;
}

}  // namespace

void SharedStoreTest::contentIsFoundAsPhrases()
{
    KAVRUN_TWO_CLIENTS(clients, "contents");
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
    QCOMPARE(clients.checkIn(a, "B0000001"), 1);

    const QString longText = distinctKanji(20000);
    // Around the first cut between pieces (after kLastTsvectorPosition -
    // kPieceOverlap tokens), and far from it.
    const int cut = kLastTsvectorPosition - kPieceOverlap;
    const QString acrossCut = longText.mid(cut - 5, 12);
    const QString longWord = longText.mid(18000, 100);  // more tokens than a piece's overlap
    const QString halves = longWord.left(66) + QStringLiteral("。") + longWord.mid(64);
    const QVector<StoredText> texts{
        {"minutes.txt", QStringLiteral("本日の議事録を確認しました。\nMeeting notes: the budget review."), {}},
        {"long.txt", longText, {}},
        {"estimate.txt", QStringLiteral("見積書の作成と確認"), {}},
        {"broken.docx", {}, QStringLiteral("壊れた文書です")},
        {"halves.txt", halves, {}},
    };
    SharedContentWriter writer(clients.connection, a.store.clientId());
    QString key;
    QVERIFY2(writer.claimNext(key), qPrintable(writer.error()));
    QCOMPARE(key, QStringLiteral("#0000001"));
    QVERIFY(writer.begin(key));
    for (const StoredText& text : texts)
        QVERIFY2(writer.add(key, text), qPrintable(writer.error()));
    QVERIFY(writer.finish(key));

    const struct {
        QString query;
        QStringList names;
    } cases[] = {
        {QStringLiteral("議"), {"minutes.txt"}},  // one character
        {QStringLiteral("確"), {"estimate.txt", "minutes.txt"}},
        {QStringLiteral("議事"), {"minutes.txt"}},         // two
        {QStringLiteral("議事録"), {"minutes.txt"}},       // three
        {QStringLiteral("録を確認"), {"minutes.txt"}},     // across a kana
        {QStringLiteral("しました確認"), {}},              // the characters, not in this order
        {QStringLiteral("BUDGET"), {"minutes.txt"}},       // folded as the personal index folds
        {QStringLiteral("budg"), {"minutes.txt"}},         // a word's start
        {QStringLiteral("the budget"), {"minutes.txt"}},   // several words
        {QStringLiteral("見積　確認"), {"estimate.txt"}},  // an ideographic blank separates too
        {QStringLiteral("見積 議事録"), {}},               // every word in the one member
        {QStringLiteral("議事録 meeting"), {"minutes.txt"}},
        {QStringLiteral("'budget' & !x:*"), {}},  // tsquery syntax is text
        {acrossCut, {"long.txt"}},                // across two pieces
        {longText.left(3) + QLatin1Char(' ') + longText.right(3), {"long.txt"}},
        {longWord, {"long.txt"}},     // a word longer than the overlap
        {QStringLiteral("..."), {}},  // nothing to look for
    };
    for (const auto& one : cases) {
        const QStringList found = contentNames(b.store, one.query);
        QVERIFY2(found == one.names, qPrintable(one.query.left(20) + QStringLiteral(": ") + found.join(' ')));
    }

    // The snippet's text holds the match; the pieces give the whole text back.
    QVector<SharedContentHit> hits;
    QCOMPARE(contentNames(b.store, acrossCut, &hits), QStringList{"long.txt"});
    QVERIFY(hits.first().source.contains(acrossCut));
    QString whole;
    QVERIFY(b.store.contentText(hits.first().id, whole).ok());
    QCOMPARE(whole, longText);
    QVERIFY(contentNames(b.store, QStringLiteral("議事録"), &hits).size() == 1);
    QVERIFY(hits.first().source.contains(QStringLiteral("議事録")));
    QVector<SharedUnreadMember> unread;
    QVERIFY(b.store.unreadContents(unread).ok());
    QCOMPARE(unread.size(), 1);
    QCOMPARE(unread.first().name, QStringLiteral("broken.docx"));
    QCOMPARE(unread.first().reason, QStringLiteral("壊れた文書です"));
    // Pages, newest archive first.
    QVector<SharedContentHit> page;
    QVERIFY(b.store.findContents(QStringLiteral("確"), 1, 1, 0, page).ok());
    QCOMPARE(page.size(), 1);
    QVERIFY(page.first().source.isEmpty());

    // The texts go with their archive node.
    QVERIFY(a.store.syncTree(a.tree).ok());
    QVERIFY(a.store.removeLeaf("#0000001", clients.shared.path()).ok());
    QCOMPARE(contentNames(b.store, QStringLiteral("議事録")), QStringList{});
    QVERIFY(b.store.unreadContents(unread).ok());
    QVERIFY(unread.isEmpty());
}

void SharedStoreTest::contentIsReadByOneClient()
{
    KAVRUN_TWO_CLIENTS(clients, "content_claims");
    QVERIFY(a.store.createFolder("A1", QStringLiteral("f"), 100000).ok());
    QCOMPARE(clients.checkIn(a, "B0000001"), 1);
    SharedContentWriter writerA(clients.connection, a.store.clientId());
    SharedContentWriter writerB(clients.connection, b.store.clientId());
    QString key;
    // a checked it in: a reads it, b does not.
    QVERIFY(writerB.claimNext(key));
    QCOMPARE(key, QString());
    QVERIFY(writerA.claimNext(key));
    QCOMPARE(key, QStringLiteral("#0000001"));

    // An archive no client claimed (made before the content index, or moved
    // in): the first to look takes it, and the other does not.
    PgConnection raw;
    QVERIFY(raw.open(clients.connection));
    QCOMPARE(clients.checkIn(a, "B0000001"), 2);
    QVERIFY(raw.exec("UPDATE kavrun.content_archives SET claimed_by = NULL, claimed_at = '-infinity' "
                     "WHERE archive = '#0000002'")
                .ok());
    QVERIFY(writerB.claimNext(key));
    QCOMPARE(key, QStringLiteral("#0000002"));
    QVERIFY(writerB.begin(key));
    QVERIFY(writerB.add(key, {"b.txt", QStringLiteral("共有の文書"), {}}));
    // a's writer cannot add to b's claim.
    QVERIFY(!writerA.add(key, {"a.txt", QStringLiteral("ほかの文書"), {}}));
    QVERIFY(writerB.finish(key));
    QVERIFY(writerA.claimNext(key));
    QCOMPARE(key, QStringLiteral("#0000001"));  // its own, not yet read
    QCOMPARE(contentNames(a.store, QStringLiteral("共有")), QStringList{"b.txt"});

    // A claim given up is taken by another client once it is stale.
    writerA.release("#0000001");
    QVERIFY(writerB.claimNext(key));
    QCOMPARE(key, QString());
    QVERIFY(raw.exec("UPDATE kavrun.content_archives SET claimed_at = now() - interval '1 hour' "
                     "WHERE archive = '#0000001'")
                .ok());
    QVERIFY(writerB.claimNext(key));
    QCOMPARE(key, QStringLiteral("#0000001"));
    // A node deleted while its texts are read: nothing is stored.
    QVERIFY(b.store.syncTree(b.tree).ok());
    QVERIFY(b.store.removeLeaf("#0000001", clients.shared.path()).ok());
    QVERIFY(writerB.begin(key));
    QVERIFY(!writerB.add(key, {"late.txt", QStringLiteral("遅い"), {}}));
    QVERIFY(raw.exec("SELECT 1 FROM kavrun.content_members WHERE name = 'late.txt'").rows() == 0);
}

QTEST_GUILESS_MAIN(SharedStoreTest)
#include "sharedstore_test.moc"
