// The content index kept up to date on its own thread through the real text
// worker: archives read, a member that crashes the worker recorded once and
// not read again in the next session, an archive changed outside Kavrun read
// again, an archive no longer in the tree forgotten, 中止, and a file of an
// earlier layout built again.

#include "BigramTokenizer.h"
#include "ContentIndex.h"
#include "ContentIndexer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace kvr;

namespace {

// Adds files (made with these texts) to an archive with kavrun-lha.
bool addToArchive(const QTemporaryDir& directory, const QString& archive,
                  const QList<QPair<QString, QByteArray>>& files)
{
    // Archive and members are given by bare name and resolve against the working directory set
    // below, so no temporary path gets into the member names.
    QStringList arguments{QStringLiteral("a"), archive};
    for (const auto& [name, bytes] : files) {
        QFile file(directory.filePath(name));
        // The file object ends with each pass, which closes it: the bytes are written out before
        // the archiver starts.
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(bytes);
        arguments.append(name);
    }
    QProcess lha;
    lha.setWorkingDirectory(directory.path());
    lha.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kavrun-lha"), arguments);
    return lha.waitForFinished(30000) && lha.exitCode() == 0;
}

// Hits as "key:name", for example "#0000001:見積.txt". A set leaves out the order of the hits and
// repeated ones; at most 100 are asked for.
QSet<QString> found(ContentIndex& index, const QString& query)
{
    QSet<QString> names;
    for (const ContentHit& hit : index.find(query, 100))
        names.insert(hit.key + QLatin1Char(':') + hit.name);
    return names;
}

}  // namespace

// The tests share the directory and its archives, but each names a database of its own, so no test
// starts from an index that another one built.
class ContentIndexerTest : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this before each test function while m_directory lives as long as the test
    // object. From the second test on, the files are therefore added to archives that already
    // exist, and #0000002 still holds the 契約.txt that the first test put there.
    void init()
    {
        QVERIFY(addToArchive(m_directory, QStringLiteral("#0000001.LZH"),
                             {{QStringLiteral("見積.txt"), QByteArray("\x8c\xa9\x90\xcf\x8f\x91")},
                              {QStringLiteral("crash.txt"), QByteArray("x")}}));
        // 見積 is in the text but not in the member name, so a hit here for that word has to come
        // from the content.
        QVERIFY(addToArchive(m_directory, QStringLiteral("#0000002.LZH"),
                             {{QStringLiteral("議事録.txt"), QStringLiteral("議事録と見積").toUtf8()}}));
        // The order counts: the first test drops #0000001 by passing m_sources[1] alone.
        m_sources = {{QStringLiteral("#0000001"), m_directory.filePath(QStringLiteral("#0000001.LZH"))},
                     {QStringLiteral("#0000002"), m_directory.filePath(QStringLiteral("#0000002.LZH"))}};
    }

    void keepsTheIndexInLineWithTheArchives()
    {
        const QString database = m_directory.filePath(QLatin1String(kContentIndexFileName));
        {
            // The block is the first session: its indexer and reader are gone before the next ones
            // open the same file.
            ContentIndexer indexer(database, worker());
            indexer.update(m_sources);
            // The reading happens on the indexer's thread, so results can be checked only after
            // this wait succeeds.
            QVERIFY(indexer.waitUntilIdle(60000));
            ContentIndex index(database);
            QCOMPARE(found(index, QStringLiteral("見積")),
                     (QSet<QString>{QStringLiteral("#0000001:見積.txt"), QStringLiteral("#0000002:議事録.txt")}));
            const QVector<UnreadDocument> unread = index.unreadDocuments();
            // Only the crashing member is listed; 見積.txt from the same archive was found above, so
            // one crash does not cost the archive its other members.
            QCOMPARE(unread.size(), 1);
            QCOMPARE(unread[0].name, QStringLiteral("crash.txt"));
            QVERIFY2(unread[0].reason.contains(QStringLiteral("異常終了")), qPrintable(unread[0].reason));
        }

        // The next session reads nothing again: the crashing member stays failed with its reason.
        ContentIndexer indexer(database, worker());
        indexer.update(m_sources);
        QVERIFY(indexer.waitUntilIdle(60000));
        // total counts the archives an update has to read, not their members: 0 when nothing
        // changed, 1 after the change to #0000002 below, 2 when both are built again.
        QCOMPARE(indexer.progress().total, 0);
        // This reader stays open over the two updates below and has to see what the indexer writes
        // after it was opened.
        ContentIndex index(database);
        QCOMPARE(index.unreadDocuments().size(), 1);

        // Changed outside Kavrun: read again at the next update.
        QVERIFY(addToArchive(m_directory, QStringLiteral("#0000002.LZH"),
                             {{QStringLiteral("契約.txt"), QStringLiteral("契約書").toUtf8()}}));
        indexer.update(m_sources);
        QVERIFY(indexer.waitUntilIdle(60000));
        QCOMPARE(indexer.progress().total, 1);
        QCOMPARE(found(index, QStringLiteral("契約")), (QSet<QString>{QStringLiteral("#0000002:契約.txt")}));
        // The older member has to be there still after its archive was read again.
        QCOMPARE(found(index, QStringLiteral("議事")), (QSet<QString>{QStringLiteral("#0000002:議事録.txt")}));

        // No longer in the tree: forgotten.
        indexer.update({m_sources[1]});
        // An update takes the whole list of sources, not a difference: an archive left out of it
        // is dropped from the index.
        QVERIFY(indexer.waitUntilIdle(60000));
        QCOMPARE(found(index, QStringLiteral("見積")), (QSet<QString>{QStringLiteral("#0000002:議事録.txt")}));
        // crash.txt was in #0000001, so the record of its failure goes with that archive.
        QVERIFY(index.unreadDocuments().isEmpty());
    }

    void stopHoldsTheBuildUntilResumed()
    {
        const QString database = m_directory.filePath(QStringLiteral("stopped.db"));
        ContentIndexer indexer(database, worker());
        // Stopped before the update: in the other order the thread could have read an archive
        // already.
        indexer.stop();
        indexer.update(m_sources);
        // A stopped indexer counts as idle even though its sources are still unread.
        QVERIFY(indexer.waitUntilIdle(60000));
        QVERIFY(indexer.progress().stopped);
        ContentIndex index(database);
        QVERIFY(found(index, QStringLiteral("見積")).isEmpty());
        indexer.resume();
        // The first hit may come while the other archive is still being read, so the count of 2 is
        // checked only after another wait for idle.
        QTRY_VERIFY_WITH_TIMEOUT(!found(index, QStringLiteral("見積")).isEmpty(), 60000);
        QVERIFY(indexer.waitUntilIdle(60000));
        QCOMPARE(found(index, QStringLiteral("見積")).size(), 2);
    }

    // A file of the layout before texts were kept in pieces (its version
    // row says 2): its tables go, the file takes back its free pages, and
    // every archive is read again into the new ones.
    void anIndexOfAnEarlierLayoutIsBuiltAgain()
    {
        const QString database = m_directory.filePath(QStringLiteral("earlier.db"));
        {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(database).constData(), &db), SQLITE_OK);
            // FTS5 knows tokenizers per connection, and creating the two virtual tables below
            // fails unless the ones they name are registered first.
            QVERIFY(registerBigramTokenizer(db));
            const char* earlier = R"sql(
CREATE TABLE content_layout(version INTEGER NOT NULL);
INSERT INTO content_layout VALUES(2);
CREATE TABLE content_archives(key TEXT PRIMARY KEY, path TEXT NOT NULL, size INTEGER NOT NULL, mtime INTEGER NOT NULL);
CREATE TABLE content_members(id INTEGER PRIMARY KEY, key TEXT NOT NULL, name TEXT NOT NULL, state INTEGER NOT NULL,
                             reason TEXT, body BLOB);
CREATE INDEX content_members_by_key ON content_members(key);
CREATE VIEW content_bodies AS SELECT id, kvr_inflate(body) AS body FROM content_members;
CREATE VIRTUAL TABLE content_text USING fts5(body, content = 'content_bodies', content_rowid = 'id',
                                             tokenize = 'kavrun_bigram');
CREATE VIRTUAL TABLE content_chars USING fts5(body, content = 'content_bodies', content_rowid = 'id',
                                              tokenize = 'kavrun_unigram', detail = none);
INSERT INTO content_archives VALUES('#0000001', 'old', 1, 1);
INSERT INTO content_members(key, name, state) VALUES('#0000001', 'old.txt', 1);
)sql";
            QCOMPARE(sqlite3_exec(db, earlier, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        ContentIndexer indexer(database, worker());
        indexer.update(m_sources);
        QVERIFY(indexer.waitUntilIdle(60000));
        // Both archives are read, although the earlier file already had a row for #0000001.
        QCOMPARE(indexer.progress().total, 2);
        ContentIndex index(database);
        QCOMPARE(found(index, QStringLiteral("見積")),
                 (QSet<QString>{QStringLiteral("#0000001:見積.txt"), QStringLiteral("#0000002:議事録.txt")}));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(database).constData(), &db), SQLITE_OK);
        // Gives the first column of the first row, or -1 when there is no row or the statement
        // cannot be prepared; a failed query thus cannot pass for the count of 0 expected below.
        auto number = [&](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
            const qint64 value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
            sqlite3_finalize(statement);
            return value;
        };
        QCOMPARE(number("SELECT version FROM content_layout"), 3);
        QCOMPARE(number("SELECT count(*) FROM sqlite_master WHERE name = 'content_bodies'"), 0);
        QCOMPARE(number("PRAGMA auto_vacuum"), 2);  // incremental
        sqlite3_close(db);
    }

private:
    // Looked up beside the test program, as kavrun-lha is, so all three have to be in one
    // directory.
    static QString worker() { return QCoreApplication::applicationDirPath() + QStringLiteral("/text_failing_worker"); }

    QTemporaryDir m_directory;
    QVector<ArchiveSource> m_sources;
};

// No window is needed, but applicationDirPath needs the application object that this main creates.
QTEST_GUILESS_MAIN(ContentIndexerTest)
#include "contentindexer_test.moc"
