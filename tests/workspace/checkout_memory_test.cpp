// Check-out and "開く" in the real workspace window while memory runs out for
// one member as it unpacks (FailingAllocations: the decoder's buffers fail,
// the few bytes of a small stored member do not; this program runs alone).
// The box names the member and the cause; the other members come out, and
// nothing of the failed one is left.

#include "FailingAllocations.h"
#include "FileListView.h"
#include "support/checkin_workspace.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace kvr;
using namespace kvr::test;

namespace {

// Allocations of this size fail: the decoder's input buffer (32 KiB) is one; the copy buffer of a small stored
// member (its size) is smaller, the read-ahead over the headers and a file's write buffer are larger.
constexpr std::size_t kFailingFrom = 16 * 1024;
constexpr std::size_t kFailingUpTo = 48 * 1024;

const QString LongMember = QStringLiteral("報告/b 長い.txt");

QMap<QString, QByteArray> members()
{
    return {
        {QStringLiteral("a.txt"), "first"}, {LongMember, textContent(300000, 3)}, {QStringLiteral("c.txt"), "last"}};
}

class ScriptedOpener : public DocumentOpener {
public:
    void open(const QString& path, Failed) override { opened.append(path); }
    QStringList opened;
};

}  // namespace

class CheckOutMemoryTest : public QObject {
    Q_OBJECT
private slots:
    void checkOutNamesTheMemberAndExtractsTheRest_data();
    void checkOutNamesTheMemberAndExtractsTheRest();
    void openNamesTheMember();
};

void CheckOutMemoryTest::checkOutNamesTheMemberAndExtractsTheRest_data()
{
    QTest::addColumn<QString>("tenkaiOption");  // "1": with the stored folders
    QTest::newRow("without folders") << "0";
    QTest::newRow("with folders") << "1";
}

void CheckOutMemoryTest::checkOutNamesTheMemberAndExtractsTheRest()
{
    QFETCH(QString, tenkaiOption);
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("Tenkai Option"), tenkaiOption);
    Node* folder = workspace.addNode(workspace.root(), QStringLiteral("B0000001"), QStringLiteral("新規ﾌｫﾙﾀﾞｰ1"));
    Node* node =
        workspace.addArchiveNode(folder, QStringLiteral("#0000003"), QStringLiteral("新規ﾌｫﾙﾀﾞｰ1 No.1"), members());
    workspace.select(node);
    workspace.prompter.setNextAnswer(BoxAnswer::Yes);
    {
        const LargeAllocationsFail armed(kFailingFrom, kFailingUpTo);
        workspace.click(1);
    }

    const QString destination = workspace.appPath() + QStringLiteral("out/");
    QCOMPARE(workspace.prompter.boxes.size(), 3);
    QCOMPARE(workspace.prompter.boxes[1].text, QStringLiteral("'UNLHA.DLL'の実行で異常終了をしました。"));
    const MessageBoxRequest expected{QStringLiteral("メモリが足りなくなったため展開できなかったファイルがあります\n")
                                         + destination + QLatin1Char('\n') + LongMember,
                                     QStringLiteral("KVR Error"), BoxIcon::Exclamation};
    QCOMPARE(workspace.prompter.boxes[2], expected);
    QMap<QString, QByteArray> rest{{QStringLiteral("a.txt"), "first"}, {QStringLiteral("c.txt"), "last"}};
    QMap<QString, QByteArray> written = WorkspaceFixture::filesUnder(destination);
    QCOMPARE(written, rest);
    // With the folders, the long member's folder was made before it unpacked; it holds nothing.
    if (tenkaiOption == QLatin1String("1"))
        QVERIFY(
            QDir(destination + QStringLiteral("報告")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

void CheckOutMemoryTest::openNamesTheMember()
{
    WorkspaceFixture workspace;
    ScriptedOpener opener;
    workspace.model.setDocumentOpener(opener);
    Node* archive =
        workspace.addArchiveNode(workspace.root(), QStringLiteral("#0000001"), QStringLiteral("報告"), members());
    workspace.select(archive);
    workspace.model.nodeClick(*workspace.document, archive);
    FileListView* list = workspace.document->List_File();
    int row = 0;
    while (row < list->count() && list->item(row).text != QStringLiteral("b 長い.txt"))
        ++row;
    QVERIFY(row < list->count());
    list->setCurrentItem(list->topLevelItem(row));
    {
        const LargeAllocationsFail armed(kFailingFrom, kFailingUpTo);
        workspace.document->menuAction(QStringLiteral("mnuList_Open"))->trigger();
    }

    QCOMPARE(opener.opened, QStringList());
    const MessageBoxRequest expected{
        QStringLiteral("メモリが足りなくなったため「b 長い.txt」を開けません。\n") + LongMember, QStringLiteral("開く"),
        BoxIcon::Stop};
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>{expected});
}

QTEST_MAIN(CheckOutMemoryTest)
#include "checkout_memory_test.moc"
