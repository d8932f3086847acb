// Check-in's "a" commands leave the archive to the system's cache; the
// archive goes to the disk once, after the last of them, and a failed sync
// counts no file as archived (so no source is deleted for it).

#include "CheckIn.h"
#include "FakeArchiver.h"
#include "ScriptedPrompter.h"

#include <QTest>

using namespace kvr;
using namespace kvr::test;

class CheckInSyncTest : public QObject {
    Q_OBJECT
private slots:
    void syncsOnceAfterTheLastCommand_data();
    void syncsOnceAfterTheLastCommand();
};

void CheckInSyncTest::syncsOnceAfterTheLastCommand_data()
{
    QTest::addColumn<int32_t>("syncResult");
    QTest::addColumn<bool>("added");
    QTest::newRow("synced") << int32_t{0} << true;
    QTest::newRow("sync_failed") << int32_t{4} << false;
}

void CheckInSyncTest::syncsOnceAfterTheLastCommand()
{
    QFETCH(int32_t, syncResult);
    QFETCH(bool, added);
    FakeArchiver archiver;
    archiver.syncResult = syncResult;
    ScriptedPrompter prompter;
    const QVector<CheckInFile> files{{QStringLiteral("a.txt"), QStringLiteral("/docs")},
                                     {QStringLiteral("b.txt"), QStringLiteral("/docs")}};

    const PackResult result = packFiles(archiver, prompter, QStringLiteral("/store/#0000001.LZH"), files);

    QCOMPARE(result.added, QVector<bool>(2, added));
    QCOMPARE(result.archiveFailed, !added);
    QCOMPARE(archiver.calls.count(QStringLiteral("Unlha")), 2);
    QCOMPARE(archiver.calls.first(), QStringLiteral("SetDeferredSync(1)"));
    const qsizetype sync = archiver.calls.indexOf(QStringLiteral("SyncArchive"));
    QVERIFY(sync > archiver.calls.lastIndexOf(QStringLiteral("Unlha")));
    QCOMPARE(archiver.calls.count(QStringLiteral("SyncArchive")), 1);
    QCOMPARE(archiver.calls.last(), QStringLiteral("SetDeferredSync(0)"));
    QCOMPARE(archiver.archivePath, QByteArray("/store/#0000001.LZH"));
    QCOMPARE(archiver.deferredSync, int16_t{0});
}

QTEST_GUILESS_MAIN(CheckInSyncTest)
#include "checkin_sync_test.moc"
