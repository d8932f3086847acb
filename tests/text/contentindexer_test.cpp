// The content index kept up to date on its own thread through the real text
// worker: archives read, a member that crashes the worker recorded once and
// not read again in the next session, an archive changed outside Kavrun read
// again, an archive no longer in the tree forgotten, and 中止.

#include "ContentIndex.h"
#include "ContentIndexer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace kvr;

namespace {

// Adds files (made with these texts) to an archive with kavrun-lha.
bool addToArchive(const QTemporaryDir& directory, const QString& archive,
                  const QList<QPair<QString, QByteArray>>& files)
{
    QStringList arguments{QStringLiteral("a"), archive};
    for (const auto& [name, bytes] : files) {
        QFile file(directory.filePath(name));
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

QSet<QString> found(ContentIndex& index, const QString& query)
{
    QSet<QString> names;
    for (const ContentHit& hit : index.find(query, 100))
        names.insert(hit.key + QLatin1Char(':') + hit.name);
    return names;
}

}  // namespace

class ContentIndexerTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(addToArchive(m_directory, QStringLiteral("#0000001.LZH"),
                             {{QStringLiteral("見積.txt"), QByteArray("\x8c\xa9\x90\xcf\x8f\x91")},
                              {QStringLiteral("crash.txt"), QByteArray("x")}}));
        QVERIFY(addToArchive(m_directory, QStringLiteral("#0000002.LZH"),
                             {{QStringLiteral("議事録.txt"), QStringLiteral("議事録と見積").toUtf8()}}));
        m_sources = {{QStringLiteral("#0000001"), m_directory.filePath(QStringLiteral("#0000001.LZH"))},
                     {QStringLiteral("#0000002"), m_directory.filePath(QStringLiteral("#0000002.LZH"))}};
    }

    void keepsTheIndexInLineWithTheArchives()
    {
        const QString database = m_directory.filePath(QLatin1String(kContentIndexFileName));
        {
            ContentIndexer indexer(database, worker());
            indexer.update(m_sources);
            QVERIFY(indexer.waitUntilIdle(60000));
            ContentIndex index(database);
            QCOMPARE(found(index, QStringLiteral("見積")),
                     (QSet<QString>{QStringLiteral("#0000001:見積.txt"), QStringLiteral("#0000002:議事録.txt")}));
            const QVector<UnreadDocument> unread = index.unreadDocuments();
            QCOMPARE(unread.size(), 1);
            QCOMPARE(unread[0].name, QStringLiteral("crash.txt"));
            QVERIFY2(unread[0].reason.contains(QStringLiteral("異常終了")), qPrintable(unread[0].reason));
        }

        // The next session reads nothing again: the crashing member stays failed with its reason.
        ContentIndexer indexer(database, worker());
        indexer.update(m_sources);
        QVERIFY(indexer.waitUntilIdle(60000));
        QCOMPARE(indexer.progress().total, 0);
        ContentIndex index(database);
        QCOMPARE(index.unreadDocuments().size(), 1);

        // Changed outside Kavrun: read again at the next update.
        QVERIFY(addToArchive(m_directory, QStringLiteral("#0000002.LZH"),
                             {{QStringLiteral("契約.txt"), QStringLiteral("契約書").toUtf8()}}));
        indexer.update(m_sources);
        QVERIFY(indexer.waitUntilIdle(60000));
        QCOMPARE(indexer.progress().total, 1);
        QCOMPARE(found(index, QStringLiteral("契約")), (QSet<QString>{QStringLiteral("#0000002:契約.txt")}));
        QCOMPARE(found(index, QStringLiteral("議事")), (QSet<QString>{QStringLiteral("#0000002:議事録.txt")}));

        // No longer in the tree: forgotten.
        indexer.update({m_sources[1]});
        QVERIFY(indexer.waitUntilIdle(60000));
        QCOMPARE(found(index, QStringLiteral("見積")), (QSet<QString>{QStringLiteral("#0000002:議事録.txt")}));
        QVERIFY(index.unreadDocuments().isEmpty());
    }

    void stopHoldsTheBuildUntilResumed()
    {
        const QString database = m_directory.filePath(QStringLiteral("stopped.db"));
        ContentIndexer indexer(database, worker());
        indexer.stop();
        indexer.update(m_sources);
        QVERIFY(indexer.waitUntilIdle(60000));
        QVERIFY(indexer.progress().stopped);
        ContentIndex index(database);
        QVERIFY(found(index, QStringLiteral("見積")).isEmpty());
        indexer.resume();
        QTRY_VERIFY_WITH_TIMEOUT(!found(index, QStringLiteral("見積")).isEmpty(), 60000);
        QVERIFY(indexer.waitUntilIdle(60000));
        QCOMPARE(found(index, QStringLiteral("見積")).size(), 2);
    }

private:
    static QString worker() { return QCoreApplication::applicationDirPath() + QStringLiteral("/text_failing_worker"); }

    QTemporaryDir m_directory;
    QVector<ArchiveSource> m_sources;
};

QTEST_GUILESS_MAIN(ContentIndexerTest)
#include "contentindexer_test.moc"
