// "文書庫の検査" through the real window: every archive is tested member by
// member with the progress window, and one report names the archive nodes
// whose file is missing, the archive files no node names and the damaged
// members. The store is left exactly as it was.

#include "support/checkin_workspace.h"

#include "FileListView.h"
#include "ProgressWindow.h"
#include "PutBackDialog.h"
#include "StoreCheckWindow.h"
#include "TreeView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QDir>
#include <QTimer>
#include <QTreeWidget>

using namespace kvr;
using kvr::test::WorkspaceFixture;

namespace {

// Joins the three columns of each top-level row with bars, so that one QCOMPARE checks the wording
// and the order of the whole report. An empty column stays visible as two bars side by side, which
// is how a file without a node appears in the expected rows.
QStringList rowsOf(const StoreCheckWindow* window)
{
    QStringList rows;
    for (int i = 0; i < window->List_Check()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = window->List_Check()->topLevelItem(i);
        rows.append(item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') + item->text(2));
    }
    return rows;
}

// Stands in for the real opener, so a double click in a test starts no outside program. It keeps
// the paths in the order they were asked for and never calls the failure callback.
class RecordingOpener : public DocumentOpener {
public:
    void open(const QString& path, Failed) override { opened.append(path); }
    QStringList opened;
};

// 経理 holds 良い書庫 (#0000001) and 消えた書庫 (#0000002, its file gone);
// #0000009.lzh, a copy of #0000001's archive, is a file no node names.
struct CheckedStore {
    // Members are initialised in the order they are declared: the fixture must come before all
    // that use it, and folder before the two archive nodes placed in it.
    WorkspaceFixture fixture;
    RecordingOpener opener;
    Node* folder = fixture.addNode(fixture.root(), QStringLiteral("B0000001"), QStringLiteral("経理"));
    Node* good =
        fixture.addArchiveNode(folder, QStringLiteral("#0000001"), QStringLiteral("良い書庫"), {{"good.txt", "good"}});
    Node* gone =
        fixture.addArchiveNode(folder, QStringLiteral("#0000002"), QStringLiteral("消えた書庫"), {{"gone.txt", "x"}});
    QString orphan = fixture.kanriPath() + QStringLiteral("#0000009.lzh");

    // Breaks the store and runs the check in one go. The nodes already exist by then, so removing
    // one file leaves its node without an archive, and the copy has no node at all. That makes two
    // findings: row 0 the missing file, row 1 the orphan. The menu action returns only when the
    // check is over, so the window can be fetched straight after it.
    StoreCheckWindow* check()
    {
        fixture.model.setDocumentOpener(opener);
        fixture.document->setProgressShowDelay(0);
        QFile::remove(fixture.kanriPath() + QStringLiteral("#0000002.LZH"));
        QFile::copy(fixture.kanriPath() + QStringLiteral("#0000001.LZH"), orphan);
        fixture.document->menuAction(QStringLiteral("nmuCheck"))->trigger();
        return fixture.document->storeCheckWindow();
    }
};

}  // namespace

// Each test builds its own fixture and store, so the tests depend neither on each other nor on
// their order.
class StoreCheckTest : public QObject {
    Q_OBJECT
private slots:
    void reportsMissingUnnamedAndDamaged();
    void soundStoreSaysSo();
    void windowsDocumentDirectoryIsRefused();
    void reportIsCopiedSavedAndLeadsToTheTree();
    void orphanPutBackIsListedAndCheckedOut();
};

// Puts one case of each finding beside a sound archive and a stray text file, so the report has to
// tell them apart in a single run.
void StoreCheckTest::reportsMissingUnnamedAndDamaged()
{
    WorkspaceFixture fixture;
    fixture.document->setProgressShowDelay(0);
    Node* folder = fixture.addNode(fixture.root(), QStringLiteral("B0000001"), QStringLiteral("経理"));
    fixture.addArchiveNode(folder, QStringLiteral("#0000001"), QStringLiteral("良い書庫"), {{"good.txt", "good"}});
    fixture.addArchiveNode(folder, QStringLiteral("#0000002"), QStringLiteral("消えた書庫"), {{"gone.txt", "gone"}});
    fixture.addArchiveNode(folder, QStringLiteral("#0000003"), QStringLiteral("傷んだ書庫"),
                           {{"a.txt", kvr::test::textContent(40000, 3)}, {"b.txt", "short and sound"}});
    const QString kanri = fixture.kanriPath();
    QVERIFY(QFile::remove(kanri + QStringLiteral("#0000002.LZH")));
    // a.txt is stored first: a byte inside its packed data.
    QByteArray bytes = fixture.directory.read(QStringLiteral("kanri/#0000003.LZH"));
    // XOR with a non-zero value changes the byte whatever it was, and the file keeps its length.
    // The 40000 characters of a.txt leave room for offset 2000 to fall in its packed data, while
    // b.txt behind it must still pass.
    bytes[2000] = static_cast<char>(bytes[2000] ^ 0x5A);
    fixture.directory.write(QStringLiteral("kanri/#0000003.LZH"), bytes);
    QVERIFY(QFile::copy(kanri + QStringLiteral("#0000001.LZH"), kanri + QStringLiteral("#0000009.lzh")));
    // Must not turn up in the report, since only archive names count as files without a node.
    fixture.directory.write(QStringLiteral("kanri/notes.txt"), "not an archive name");
    // Taken after all the damage is done, so the comparison at the end shows what the check itself
    // changed.
    const QMap<QString, QByteArray> before = WorkspaceFixture::filesUnder(kanri);

    bool progressShown = false;
    QTimer watch;
    // A zero timer fires only when events are processed, so the flag can be set only if the check
    // lets the event loop run while its window is up.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("ProgressWindow") && widget->isVisible()
                && widget->windowTitle() == QStringLiteral("文書庫の検査"))
                progressShown = true;
    });
    watch.start(0);
    fixture.document->menuAction(QStringLiteral("nmuCheck"))->trigger();
    watch.stop();

    StoreCheckWindow* window = fixture.document->storeCheckWindow();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("文書庫の検査"));
    const QString path = fixture.root()->text + QStringLiteral("/経理/");
    QCOMPARE(rowsOf(window),
             (QStringList{"書庫ファイルがありません|" + path + "消えた書庫|" + kanri + "#0000002.LZH",
                          "壊れたファイル: a.txt|" + path + "傷んだ書庫|" + kanri + "#0000003.LZH",
                          "ツリーにない書庫ファイル||" + kanri + "#0000009.lzh"}));
    // Checked are #0000001 and #0000003. #0000002 has no file to open, and #0000009 is reported
    // but not counted. The three problems are the missing file, a.txt and the file no node names.
    QCOMPARE(window->Label_Summary()->text(), QStringLiteral("2 個の書庫を検査しました。問題が 3 件見つかりました。"));
    QCOMPARE(WorkspaceFixture::filesUnder(kanri), before);
    QVERIFY(fixture.prompter.boxes.isEmpty());
    QVERIFY(progressShown);
}

// The report window comes up even with nothing to list, and its summary then ends in a different
// sentence.
void StoreCheckTest::soundStoreSaysSo()
{
    WorkspaceFixture fixture;
    fixture.document->setProgressShowDelay(0);
    fixture.addArchiveNode(fixture.root(), QStringLiteral("#0000001"), QStringLiteral("書庫"), {{"a.txt", "a"}});
    fixture.document->menuAction(QStringLiteral("nmuCheck"))->trigger();
    StoreCheckWindow* window = fixture.document->storeCheckWindow();
    QVERIFY(window);
    QCOMPARE(window->List_Check()->topLevelItemCount(), 0);
    QCOMPARE(window->Label_Summary()->text(), QStringLiteral("1 個の書庫を検査しました。問題はありません。"));
}

// Settings of Kavrun for Windows: the check would call every archive missing.
void StoreCheckTest::windowsDocumentDirectoryIsRefused()
{
    WorkspaceFixture fixture;
    fixture.document->setProgressShowDelay(0);
    fixture.addArchiveNode(fixture.root(), QStringLiteral("#0000001"), QStringLiteral("書庫"), {{"a.txt", "a"}});
    // Changed once the archive node exists, so there is a node that the check could wrongly call
    // missing.
    fixture.setSetting(QStringLiteral("Kanri Dir"), QStringLiteral("D:\\文書管理\\"));
    fixture.document->menuAction(QStringLiteral("nmuCheck"))->trigger();
    // The refusal comes before any report: no window is made, and the single box has to quote the
    // directory.
    QCOMPARE(fixture.document->storeCheckWindow(), nullptr);
    QCOMPARE(fixture.prompter.boxes.size(), 1);
    QVERIFY2(fixture.prompter.boxes.first().text.contains(QStringLiteral("D:\\文書管理\\")),
             qPrintable(fixture.prompter.boxes.first().text));
    QVERIFY(fixture.prompter.boxes.first().text.contains(QStringLiteral("Kavrun for Windows のパス")));
}

void StoreCheckTest::reportIsCopiedSavedAndLeadsToTheTree()
{
    CheckedStore store;
    StoreCheckWindow* window = store.check();
    QVERIFY(window);
    QTreeWidget* list = window->List_Check();
    QCOMPARE(list->topLevelItemCount(), 2);
    const QString kanri = store.fixture.kanriPath();
    // Copying and saving share this form: columns parted by tabs, one row a line. The orphan has
    // no place in the tree, so its row has two tabs in a row.
    const QString missingRow =
        "書庫ファイルがありません\t" + store.fixture.root()->text + "/経理/消えた書庫\t" + kanri + "#0000002.LZH";
    const QString orphanRow = "ツリーにない書庫ファイル\t\t" + store.orphan;

    // Ctrl+C copies the selected rows, in the list's order.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    list->setFocus();
    // Selected from the bottom up, so text in selection order would fail the comparison.
    list->topLevelItem(1)->setSelected(true);
    list->topLevelItem(0)->setSelected(true);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), missingRow + "\n" + orphanRow + "\n");

    // 保存 writes the whole report as UTF-8, the headers first.
    const QString saved = store.fixture.directory.filePath(QStringLiteral("検査結果.txt"));
    // Serves one request only. The second click on the button finds no path waiting, which counts
    // as a cancelled dialog.
    store.fixture.prompter.setNextSavePath(saved);
    QTest::mouseClick(window->Command_Save(), Qt::LeftButton);
    QCOMPARE(QString::fromUtf8(store.fixture.directory.read(QStringLiteral("検査結果.txt"))),
             "内容\tﾌｫﾙﾀﾞｰ\t書庫ﾌｧｲﾙ\n" + missingRow + "\n" + orphanRow + "\n");
    // Cancelled: nothing written, nothing said.
    QTest::mouseClick(window->Command_Save(), Qt::LeftButton);
    // Two requests prove that the second click did ask for a path and was not simply ignored.
    QCOMPARE(store.fixture.prompter.saveRequests.size(), 2);
    QVERIFY(store.fixture.prompter.boxes.isEmpty());

    // Enter on an archive node's row selects the node, as a click on it does.
    list->clearSelection();
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(store.fixture.document->selectedNode(), store.gone);
    QCOMPARE(store.fixture.prompter.boxes.size(), 1);  // the listing's box for the missing file

    // A double click on a file no node names shows it in its folder.
    QVERIFY(!window->Command_PutBack()->isEnabled() || list->currentItem() == list->topLevelItem(1));
    // The rectangle is in viewport coordinates, and item views take their mouse events there, so
    // the clicks go to the viewport and not to the list.
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(store.opener.opened, QStringList{QFileInfo(store.orphan).absolutePath()});
    QVERIFY(window->Command_PutBack()->isEnabled());
}

void StoreCheckTest::orphanPutBackIsListedAndCheckedOut()
{
    CheckedStore store;
    StoreCheckWindow* window = store.check();
    QTreeWidget* list = window->List_Check();
    list->setCurrentItem(list->topLevelItem(1));

    // The dialog offers the folders; 経理 is picked and the text typed.
    bool dialogSeen = false;
    // Queued before the click, because the dialog is modal and the click returns only after it
    // closes. The lambda runs inside the dialog's own event loop. A failed QVERIFY in it leaves
    // just the lambda, hence the flag checked afterwards.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<PutBackDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialogSeen = true;
        QCOMPARE(dialog->Text_Name()->text(), QStringLiteral("#0000009.lzh"));
        // The name is filled in already, but no folder is chosen yet.
        QVERIFY(!dialog->Command_OK()->isEnabled());
        // 経理 lies below the root, so the search must be recursive. The size check guards the call
        // to first().
        const QList<QTreeWidgetItem*> folders =
            dialog->List_Folder()->findItems(QStringLiteral("経理"), Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(folders.size(), 1);
        folders.first()->setSelected(true);
        dialog->Text_Name()->setText(QStringLiteral("戻した書庫"));
        QTest::mouseClick(dialog->Command_OK(), Qt::LeftButton);
    });
    QTest::mouseClick(window->Command_PutBack(), Qt::LeftButton);
    QVERIFY(dialogSeen);

    // The node takes its key from the file name without the extension.
    const Node* back = store.fixture.model.tree().find(QStringLiteral("#0000009"));
    QVERIFY(back);
    QCOMPARE(back->text, QStringLiteral("戻した書庫"));
    QCOMPARE(back->parent, store.folder);
    QCOMPARE(store.fixture.treeFileNodes().value(QStringLiteral("#0000009")).value(0), QStringLiteral("戻した書庫"));
    // The row goes as soon as the file is put back, without another check.
    QCOMPARE(list->topLevelItemCount(), 1);
    QVERIFY(store.fixture.prompter.boxes.isEmpty());

    // Listed as any archive node, and checked out.
    store.fixture.select(store.fixture.model.tree().find(QStringLiteral("#0000009")));
    store.fixture.model.nodeClick(*store.fixture.document, store.fixture.model.tree().find(QStringLiteral("#0000009")));
    QCOMPARE(store.fixture.listedItems().size(), 1);
    // The orphan is a copy of the archive of #0000001, so its member is good.txt.
    QVERIFY(store.fixture.listedItems().first().startsWith(QStringLiteral("good.txt")));
    const QString out = store.fixture.appPath() + QStringLiteral("out/");
    QVERIFY(QDir().mkpath(out));
    store.fixture.setSetting(QStringLiteral("Tenkai Dir"), out);
    // Must be set before the click, which asks for confirmation while it runs.
    store.fixture.prompter.setNextAnswer(BoxAnswer::Yes);
    store.fixture.click(1);
    QCOMPARE(WorkspaceFixture::filesUnder(out), (QMap<QString, QByteArray>{{QStringLiteral("good.txt"), "good"}}));

    // Checked again, the store is whole but for the missing file.
    store.fixture.document->menuAction(QStringLiteral("nmuCheck"))->trigger();
    // The list pointer dates from the first check, so this relies on the second one filling the
    // same window again.
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("書庫ファイルがありません"));
}

// Supplies main() with the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(StoreCheckTest)
#include "storecheck_test.moc"
