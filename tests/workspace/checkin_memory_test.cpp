// Check-in in the real workspace window while memory runs out for one file: the
// worker threads that pack its chunks cannot allocate (FailingAllocations; this
// program runs alone). The file is named with the cause in a box of its own,
// like any file the library could not add, the check-in goes on with the next
// file, and the file stays where it was.

#include "FailingAllocations.h"
#include "support/checkin_workspace.h"

#include <QFileInfo>
#include <QTest>

using namespace kvr;
using namespace kvr::test;

class CheckInMemoryTest : public QObject {
    Q_OBJECT
private slots:
    void fileThatRunsOutOfMemoryIsNamedAndTheRestCheckedIn();
};

void CheckInMemoryTest::fileThatRunsOutOfMemoryIsNamedAndTheRestCheckedIn()
{
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("File Delete"), QStringLiteral("1"));
    Node* folder = workspace.addNode(workspace.root(), QStringLiteral("B0000001"), QStringLiteral("新規ﾌｫﾙﾀﾞｰ1"));
    const QString first = workspace.writeSource(QStringLiteral("docs/a.txt"), "first");
    // Over two chunks of input: packed by the worker threads.
    const QString long_ = workspace.writeSource(QStringLiteral("docs/b 長い.txt"), textContent(5 << 20, 7));
    const QString last = workspace.writeSource(QStringLiteral("docs/c.txt"), "last");
    workspace.pickFiles({first, long_, last});
    workspace.select(folder);
    {
        // The chunk workers' buffers, far over what painting on a pool thread asks for.
        const AllocationsOffTheMainThreadFail armed(64 * 1024);
        workspace.click(0);
    }

    const QList<MessageBoxRequest> expected{
        {QStringLiteral("メモリが足りなくなったため、このファイルは登録できませんでした\n") + long_,
         QStringLiteral("KVR Check In Error"), BoxIcon::Exclamation},
        {QStringLiteral("次のファイルは登録できなかったため、元の場所に残しました\n") + long_,
         QStringLiteral("KVR Check In Error"), BoxIcon::Exclamation}};
    QCOMPARE(workspace.prompter.boxes, expected);
    QCOMPARE(workspace.extracted(workspace.kanriPath() + QStringLiteral("#0000001.LZH")),
             (QMap<QString, QByteArray>{{"a.txt", "first"}, {"c.txt", "last"}}));
    QVERIFY(!QFileInfo::exists(first));
    QVERIFY(!QFileInfo::exists(last));
    QCOMPARE(workspace.directory.read(QStringLiteral("sources/docs/b 長い.txt")), textContent(5 << 20, 7));
}

QTEST_MAIN(CheckInMemoryTest)
#include "checkin_memory_test.moc"
