// The folder operations in the real workspace window: creating and deleting
// folders from every route, the boxes of every refusal, the tree file after a
// deletion, the member listing of a clicked archive node (real archives of the
// library, and a scripted library for the outcomes a real one rarely gives),
// and renaming a node in place.

#include "Document.h"
#include "FakeArchiver.h"
#include "FileListView.h"
#include "FolderExpectations.h"
#include "LhaCommandRunner.h"
#include "LibraryArchiver.h"
#include "RecordingHelpWindows.h"
#include "ScriptedPrompter.h"
#include "TestDirectory.h"
#include "TreeFile.h"
#include "TreeView.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

using namespace kvr;
using namespace kvr::test;

namespace {

// The workspace window over its own program directory, loaded from a tree
// file of: A1 ─ B0000001, A1 ─ B0000002 ─ #0000001.
struct FolderWorkspace {
    // The tree goes through the file: it is encoded, written as KVRTree.KVR and read back by
    // load(), so the tests start from what a stored tree gives. realLibrary picks the archiver,
    // and the scripted one is the default.
    explicit FolderWorkspace(bool realLibrary = false)
    {
        NodeTree tree;
        Node* root = nullptr;
        Node* second = nullptr;
        tree.add(nullptr, QStringLiteral("A1"), QStringLiteral("tester"), 4, 4, &root);
        tree.add(root, QStringLiteral("B0000001"), QStringLiteral("folder one"), 1, 2);
        tree.add(root, QStringLiteral("B0000002"), QStringLiteral("folder two"), 1, 2, &second);
        tree.add(second, QStringLiteral("#0000001"), QStringLiteral("folder two No.1"), 3, 3);
        QByteArray bytes;
        QString error;
        encodeTreeFile(tree, QStringLiteral("tester"), bytes, error);
        directory.write(QStringLiteral("KVRTree.KVR"), bytes);

        Ini_Table_INIT(settings);
        // The cast gives both arms of the choice the base type; without it the compiler finds no
        // common type for the two different archivers.
        model =
            std::make_unique<Workspace>(settings, prompter, realLibrary ? static_cast<ArchiverApi&>(library) : fake);
        document = std::make_unique<Document>(*model, help);
        document->load();
        document->show();
    }

    Node* node(const QString& key) const { return model->tree().find(key); }
    TreeView* view() const { return document->TreeView1(); }
    FileListView* list() const { return document->List_File(); }

    // A left click on the node, as the user makes it.
    void click(const QString& key)
    {
        // nodeRect() has to lie inside the viewport for the click to land, so the node is brought
        // into view first. A click can do more than select: on an archive node it also lists the
        // members.
        view()->ensureVisible(node(key));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->nodeRect(node(key)).center());
    }

    // "toolbar", "Delete key" or the name of a menu item.
    void route(const QString& how)
    {
        // The digit at the end picks the button: "toolbar 2" looks for the action named
        // Toolbar1(2). The click goes to its widget, so a disabled button would do nothing, as for
        // a user.
        if (how == QLatin1String("toolbar 2") || how == QLatin1String("toolbar 3")) {
            QAction* button = document->Toolbar1()->findChild<QAction*>(QStringLiteral("Toolbar1(%1)").arg(how.back()));
            QTest::mouseClick(document->Toolbar1()->widgetForAction(button), Qt::LeftButton);
        } else if (how == QLatin1String("Delete key")) {
            view()->setFocus();
            QTest::keyClick(view(), Qt::Key_Delete);
        } else {
            document->menuAction(how)->trigger();
        }
    }

    QStringList nodes() const { return describeNodes(model->tree()); }

    // "text|sub-item 1|icon" of every row of List_File.
    QStringList rows() const
    {
        // Members read like "a.txt|docs/sub/|5", name, folder inside the archive and icon 5, while
        // a file waiting for check-in reads like "x.txt|/tmp/|3".
        QStringList all;
        for (const FileListItem& item : list()->items())
            all << QStringLiteral("%1|%2|%3").arg(item.text, item.subItem1).arg(item.smallIcon);
        return all;
    }

    // Packs files under "src/" (name → content) into an archive of the
    // program directory, through the runner and the library, as check-in does.
    void packArchive(const QString& archiveName, const QMap<QString, QByteArray>& files)
    {
        // A prompter of its own, so that boxes raised while packing do not end up in the record
        // the tests compare.
        ScriptedPrompter quiet;
        // One command for each file, so the archive grows by one member a turn, in the order of
        // the names. Handing src/ over as the base keeps just the part below it as the member's
        // folder, as in docs/sub/.
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString source = directory.write(QStringLiteral("src/") + it.key(), it.value());
            QVERIFY(Lha_Command_EXEC(library, quiet, QStringLiteral("a"), QStringLiteral(" -x1r0"),
                                     directory.filePath(archiveName), directory.filePath(QStringLiteral("src/")),
                                     source));
        }
    }

    // The order matters at the end: members are destroyed from the bottom up, so the window goes
    // first, then the model it works on, and the settings, prompter and archivers after them.
    TestDirectory directory;
    Settings settings;
    ScriptedPrompter prompter;
    FakeArchiver fake;
    LibraryArchiver library;
    std::unique_ptr<Workspace> model;
    RecordingHelpWindows help;
    std::unique_ptr<Document> document;
};

// Lines as describeNodes() gives them: key, "<", parent key or "-" for the root, text, and the two
// image numbers.
const QString kRoot = QStringLiteral("A1<- tester 4/4");
const QString kFolderOne = QStringLiteral("B0000001<A1 folder one 1/2");
const QString kFolderTwo = QStringLiteral("B0000002<A1 folder two 1/2");
const QString kArchive = QStringLiteral("#0000001<B0000002 folder two No.1 3/3");

// Counts bytes, not characters, and does not cut: a text longer than width comes back as it is,
// because QByteArray makes nothing of a negative size.
QByteArray padded(const QByteArray& text, int width)
{
    return text + QByteArray(width - text.size(), ' ');
}

}  // namespace

class FoldersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void createFromEveryRoute_data();
    void createFromEveryRoute();
    void createRefusedWhileClickedFolderHoldsArchives();
    void deleteFromEveryRoute_data();
    void deleteFromEveryRoute();
    void deleteBoxes_data();
    void deleteBoxes();
    void noSelectedNodeDoesNothing();
    void clickListsTheMembersOfARealArchive();
    void clickOnDamagedRealArchiveSaysSo_data();
    void clickOnDamagedRealArchiveSaysSo();
    void clickOnFolderKeepsTheList();
    void deletingListedArchiveKeepsItsMembersOnShow();
    void listingOutcomes_data();
    void listingOutcomes();
    void renameInPlace_data();
    void renameInPlace();
};

void FoldersTest::initTestCase()
{
    // Moves the standard paths to test locations, so a run does not touch the user's own files
    // there.
    QStandardPaths::setTestModeEnabled(true);
}

void FoldersTest::createFromEveryRoute_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("toolbar button 2") << "toolbar 2";
    QTest::newRow("フォルダ作成(&C)") << "nmuFolder(0)";
    QTest::newRow("pop-up ﾌｫﾙﾀﾞｰ作成") << "mnuCC_Folder";
}

void FoldersTest::createFromEveryRoute()
{
    QFETCH(QString, route);
    FolderWorkspace workspace;
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    const QByteArray treeFile = workspace.directory.read(QStringLiteral("KVRTree.KVR"));

    // The new key takes the letter after its parent's and the next number: under A1 stand B0000001
    // and B0000002, so B0000003 follows; under B0000001 no C exists yet, so C0000001 is first.
    workspace.click(QStringLiteral("A1"));
    workspace.route(route);
    workspace.click(QStringLiteral("B0000001"));
    workspace.route(route);
    // No click between the two: the selection stays on B0000001, so the second folder becomes a
    // sibling of the first and not its child.
    workspace.route(route);

    QCOMPARE(workspace.nodes(),
             (QStringList{kRoot, kFolderOne, kFolderTwo, kArchive, "B0000003<A1 新規ﾌｫﾙﾀﾞｰ3 1/2",
                          "C0000001<B0000001 新規ﾌｫﾙﾀﾞｰ1 1/2", "C0000002<B0000001 新規ﾌｫﾙﾀﾞｰ2 1/2"}));
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());
    // The new folders are on show, under their expanded parents.
    for (const char* key : {"B0000003", "C0000001", "C0000002"})
        QVERIFY2(!workspace.view()->nodeRect(workspace.node(QString::fromLatin1(key))).isEmpty(), key);
    QCOMPARE(workspace.document->selectedNode(), workspace.node(QStringLiteral("B0000001")));
    // Creation alone writes nothing.
    QCOMPARE(workspace.directory.read(QStringLiteral("KVRTree.KVR")), treeFile);
}

void FoldersTest::createRefusedWhileClickedFolderHoldsArchives()
{
    FolderWorkspace workspace;
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    workspace.click(QStringLiteral("B0000002"));
    // The folder holds #0000001, so the click sets the lock to 255 and creation is refused with a
    // box by either route.
    QCOMPARE(workspace.model->state().Folder_Lock, quint8(255));
    workspace.route(QStringLiteral("nmuFolder(0)"));
    workspace.route(QStringLiteral("toolbar 2"));
    QCOMPARE(workspace.prompter.boxes, (QList{kCreateRefused, kCreateRefused}));
    QCOMPARE(workspace.model->tree().size(), 4);

    workspace.prompter.clearRecord();
    workspace.click(QStringLiteral("B0000001"));
    QCOMPARE(workspace.model->state().Folder_Lock, quint8(0));
    workspace.route(QStringLiteral("mnuCC_Folder"));
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());
    QCOMPARE(workspace.nodes().last(), QStringLiteral("C0000001<B0000001 新規ﾌｫﾙﾀﾞｰ1 1/2"));

    // An archive node has no children: clicking it lifts the lock, and a
    // folder can be made under it with the marker after "#".
    workspace.click(QStringLiteral("#0000001"));
    QCOMPARE(workspace.model->state().Folder_Lock, quint8(0));
    workspace.route(QStringLiteral("mnuCC_Folder"));
    // The same step as from A to B: # is code 0x23 and the next one, 0x24, is $.
    QCOMPARE(workspace.nodes().last(), QStringLiteral("$0000001<#0000001 新規ﾌｫﾙﾀﾞｰ1 1/2"));
}

void FoldersTest::deleteFromEveryRoute_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("toolbar button 3") << "toolbar 3";
    QTest::newRow("フォルダ削除(&D)") << "nmuFolder(1)";
    QTest::newRow("pop-up ﾌｫﾙﾀﾞｰ削除") << "mnuCC_Folder_Delete";
    QTest::newRow("Delete key in the tree") << "Delete key";
}

void FoldersTest::deleteFromEveryRoute()
{
    QFETCH(QString, route);
    FolderWorkspace workspace;
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    const QByteArray before = workspace.directory.read(QStringLiteral("KVRTree.KVR"));
    // This folder is empty, so the deletion needs no more than the question; one that holds nodes
    // is refused, as deleteBoxes() shows.
    workspace.click(QStringLiteral("B0000001"));
    workspace.route(route);

    QCOMPARE(workspace.prompter.boxes, QList{kConfirm});
    QCOMPARE(workspace.nodes(), (QStringList{kRoot, kFolderTwo, kArchive}));
    // The view's own model is asked too: of the root's two rows one must be left, or the window
    // would still show the deleted folder.
    QCOMPARE(workspace.view()->model()->rowCount(workspace.view()->model()->index(0, 0)), 1);

    // The tree file holds the three nodes left, the old one is the backup.
    const QByteArray bytes = workspace.directory.read(QStringLiteral("KVRTree.KVR"));
    QCOMPARE(bytes.size(), 3 * 128);
    // Cuts a field out of a 128-byte record. The fields checked adjoin from offset 24: 24 + 20 =
    // 44 for the text, 44 + 30 = 74 for the key, 74 + 20 = 94 for the images. The key of record 1
    // thus starts at 128 + 74 = 202.
    const auto field = [&](int record, int offset, int width) { return bytes.mid(record * 128 + offset, width); };
    const QList<QByteArray> keys{"A1", "B0000002", "#0000001"};
    // The root has no parent and is stored with OYA in that place.
    const QList<QByteArray> parents{"OYA", "A1", "B0000002"};
    const QList<QByteArray> texts{"tester", "folder two", "folder two No.1"};
    const QList<QByteArray> images{"\x04\x04", "\x01\x02", "\x03\x03"};
    for (int record = 0; record < 3; ++record) {
        QCOMPARE(field(record, 0, 4), QByteArray("\x03\x00\x00\x00", 4));
        QCOMPARE(field(record, 24, 20), padded(parents[record], 20));
        QCOMPARE(field(record, 44, 30), padded(texts[record], 30));
        QCOMPARE(field(record, 74, 20), padded(keys[record], 20));
        QCOMPARE(field(record, 94, 2), images[record]);
    }
    QCOMPARE(workspace.directory.read(QStringLiteral("KVRTree.KVB")), before);
}

void FoldersTest::deleteBoxes_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("answerNo");
    QTest::addColumn<QString>("archiveFile");  // written into Kanri_Dir first
    QTest::addColumn<QString>("kanriDir");     // sub-folder of the program directory, no trailing "/"
    // Short names of the boxes in the order they appear; deletionBoxes() turns them into the full
    // requests.
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("removed");

    // A node with children is refused before the question is asked, so confirm is not among the
    // boxes.
    QTest::newRow("root with children") << "A1" << false << ""
                                        << "" << QStringList{"children"} << false;
    QTest::newRow("folder with an archive") << "B0000002" << false << ""
                                            << "" << QStringList{"children"} << false;
    QTest::newRow("answer No") << "B0000001" << true << ""
                               << "" << QStringList{"confirm", "cancelled"} << false;
    // An empty Kanri_Dir stands for the program directory, so the archive is looked for beside the
    // tree file.
    QTest::newRow("archive node with its file in the program directory")
        << "#0000001" << false << "#0000001.LZH"
        << "" << QStringList{"confirm", "strdat"} << true;
    QTest::newRow("archive node with its file in Kanri_Dir") << "#0000001" << false << "#0000001.LZH"
                                                             << "kanri" << QStringList{"confirm", "strdat"} << true;
    // The node goes even though its file could not be deleted; the user gets one more box about
    // it.
    QTest::newRow("archive node whose file is missing")
        << "#0000001" << false << ""
        << "kanri" << QStringList{"confirm", "strdat", "killfailed"} << true;
}

void FoldersTest::deleteBoxes()
{
    QFETCH(QString, selected);
    QFETCH(bool, answerNo);
    QFETCH(QString, archiveFile);
    QFETCH(QString, kanriDir);
    QFETCH(QStringList, boxes);
    QFETCH(bool, removed);

    FolderWorkspace workspace;
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    // store ends in "/" in both cases, while Kanri_Dir is set without one, so the code under test
    // has to add it: "kanri" must lead to a path like kanri/#0000001.LZH.
    const QString store = workspace.directory.path() + (kanriDir.isEmpty() ? QString() : kanriDir + QLatin1Char('/'));
    workspace.settings.Kanri_Dir = kanriDir.isEmpty() ? QString() : workspace.directory.filePath(kanriDir);
    if (!archiveFile.isEmpty())
        workspace.directory.write(store.mid(workspace.directory.path().size()) + archiveFile, "archive");
    const QByteArray before = workspace.directory.read(QStringLiteral("KVRTree.KVR"));
    workspace.document->selectNode(workspace.node(selected));
    if (answerNo)
        workspace.prompter.setNextAnswer(BoxAnswer::No);

    workspace.route(QStringLiteral("mnuCC_Folder_Delete"));

    QCOMPARE(workspace.prompter.boxes, deletionBoxes(boxes, store + QStringLiteral("#0000001.LZH")));
    QCOMPARE(workspace.node(selected) == nullptr, removed);
    // The tree file has to go with the node: a refused or cancelled deletion leaves it, and the
    // archive, as they were.
    QCOMPARE(workspace.directory.read(QStringLiteral("KVRTree.KVR")) != before, removed);
    if (!archiveFile.isEmpty())
        QCOMPARE(QFile::exists(store + archiveFile), !removed);
}

void FoldersTest::noSelectedNodeDoesNothing()
{
    FolderWorkspace workspace;
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    workspace.document->selectNode(nullptr);
    QCOMPARE(workspace.document->selectedNode(), nullptr);
    const QStringList nodes = workspace.nodes();
    for (const char* route : {"nmuFolder(0)", "nmuFolder(1)", "toolbar 2", "toolbar 3", "Delete key"})
        workspace.route(QString::fromLatin1(route));
    QCOMPARE(workspace.nodes(), nodes);
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());
    // A save turns the old tree file into KVRTree.KVB, so its absence shows that nothing was
    // saved.
    QVERIFY(!QFile::exists(workspace.directory.filePath(QStringLiteral("KVRTree.KVB"))));
}

void FoldersTest::clickListsTheMembersOfARealArchive()
{
    FolderWorkspace workspace(true);
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    // Check-in writes ".LZH"; the click asks for ".lzh" and finds it all the same.
    workspace.packArchive(QStringLiteral("#0000001.LZH"),
                          {{QStringLiteral("b.txt"), "b"},
                           {QStringLiteral("docs/sub/a.txt"), "a"},
                           {QStringLiteral("docs/ 報告.txt"), "report"}});
    // Puts a file for check-in into the list first, so the click has something to clear: x.txt
    // must not be among the rows below.
    workspace.model->List_File_ADD(*workspace.document, QStringLiteral("/tmp/x.txt"));

    workspace.click(QStringLiteral("#0000001"));
    // The file list keeps the sorting that listing the file to check in switched on.
    QCOMPARE(workspace.rows(), (QStringList{"a.txt|docs/sub/|5", "b.txt||5", "報告.txt|docs/|5"}));
    QCOMPARE(workspace.list()->view(), FileListView::View::Report);
    QVERIFY(workspace.model->listShowsMembers());
    // The setting was empty; listing an archive fills in the program directory, with its closing
    // "/".
    QCOMPARE(workspace.settings.Kanri_Dir, workspace.directory.path());
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());

    // A second click empties the list first.
    workspace.click(QStringLiteral("#0000001"));
    QCOMPARE(workspace.rows().size(), 3);
}

// Damage the library meets in a header: the list shows what was read before it
// and a box names the archive, so no document is lost without a word.
void FoldersTest::clickOnDamagedRealArchiveSaysSo_data()
{
    QTest::addColumn<int>("damagedOffset");  // from the start of the second member's header
    // Picks the header that damagedOffset counts from: the first one, at the start of the archive,
    // or the second one.
    QTest::addColumn<bool>("inFirstHeader");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("changed byte at offset 3 of the first header") << 3 << true << QStringList();
    // The first member lies before the damage, so its row is kept and the box comes on top.
    QTest::newRow("bad checksum in the second header") << 1 << false << QStringList{"a.txt||5"};
}

void FoldersTest::clickOnDamagedRealArchiveSaysSo()
{
    QFETCH(int, damagedOffset);
    QFETCH(bool, inFirstHeader);
    QFETCH(QStringList, rows);

    FolderWorkspace workspace(true);
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    workspace.packArchive(QStringLiteral("#0000001.LZH"), {{QStringLiteral("a.txt"), "first document"}});
    // An LZH archive ends in one zero byte, which the next member overwrites, so the second header
    // begins at the old size minus 1. An archive of 60 bytes gives 59, and damagedOffset 1 then
    // hits byte 60. That is why the two files are packed in two calls, with the size taken between
    // them.
    const qint64 secondHeader = QFileInfo(workspace.directory.filePath(QStringLiteral("#0000001.LZH"))).size() - 1;
    workspace.packArchive(QStringLiteral("#0000001.LZH"), {{QStringLiteral("b.txt"), "second document"}});
    QByteArray bytes = workspace.directory.read(QStringLiteral("#0000001.LZH"));
    const qsizetype at = (inFirstHeader ? 0 : secondHeader) + damagedOffset;
    // XOR with a value other than 0 changes the byte whatever it held, so the damage is certain.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x24);
    workspace.directory.write(QStringLiteral("#0000001.LZH"), bytes);

    workspace.click(QStringLiteral("#0000001"));
    QCOMPARE(workspace.rows(), rows);
    QCOMPARE(workspace.prompter.boxes,
             QList{damagedArchive(workspace.directory.path() + QStringLiteral("#0000001.LZH"))});
}

void FoldersTest::clickOnFolderKeepsTheList()
{
    FolderWorkspace workspace;
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    workspace.model->List_File_ADD(*workspace.document, QStringLiteral("/tmp/x.txt"));
    workspace.click(QStringLiteral("B0000001"));
    workspace.click(QStringLiteral("A1"));
    QCOMPARE(workspace.rows(), QStringList{"x.txt|/tmp/|3"});
    // Folder clicks must not reach the archiver, and the empty Kanri_Dir must stay empty; a click
    // on an archive node changes both.
    QCOMPARE(workspace.fake.calls, QStringList());
    QCOMPARE(workspace.settings.Kanri_Dir, QString());
}

void FoldersTest::deletingListedArchiveKeepsItsMembersOnShow()
{
    FolderWorkspace workspace(true);
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    workspace.packArchive(QStringLiteral("#0000001.LZH"), {{QStringLiteral("a.txt"), "a"}});
    workspace.click(QStringLiteral("#0000001"));
    // The archive is still selected from the click. Its node and file go, but the list is not
    // refreshed, so the row stays.
    workspace.route(QStringLiteral("nmuFolder(1)"));
    QCOMPARE(workspace.node(QStringLiteral("#0000001")), nullptr);
    QVERIFY(!QFile::exists(workspace.directory.filePath(QStringLiteral("#0000001.LZH"))));
    QCOMPARE(workspace.rows(), QStringList{"a.txt||5"});
}

void FoldersTest::listingOutcomes_data()
{
    QTest::addColumn<bool>("archiveExists");
    // What the scripted library reports as the number of members; the next column says how many it
    // really hands out, and some rows let the two differ on purpose.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("members");
    QTest::addColumn<bool>("reportView");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("check");        // the library's archive check
    QTest::addColumn<QString>("boxKind");  // "", "missing", "damaged", "failure"

    // No file, so the library is not asked: the list is emptied and stays in its list view.
    QTest::newRow("missing archive") << false << 3 << 3 << false << 0 << 1 << "missing";
    // A negative count means damage by itself, even though the archive check answers 1.
    QTest::newRow("count -1") << true << -1 << 3 << true << 0 << 1 << "damaged";
    // With a count of 0 the archive check decides: 1 means an empty archive and no box, 0 means
    // damage.
    QTest::newRow("count 0") << true << 0 << 3 << true << 0 << 1 << "";
    QTest::newRow("count 0, damaged first header") << true << 0 << 3 << true << 0 << 0 << "damaged";
    QTest::newRow("damaged after two members") << true << 2 << 2 << true << 2 << 0 << "damaged";
    // The listing ends when the members run out, after 2 of the 5, and that alone is no damage.
    QTest::newRow("more members claimed than there are") << true << 5 << 2 << true << 2 << 1 << "";
    // 32767 is the largest signed 16-bit number. A higher count fails before the view is switched,
    // so the list stays empty and in list view.
    QTest::newRow("count above 32767") << true << 40000 << 3 << false << 0 << 1 << "failure";
}

void FoldersTest::listingOutcomes()
{
    QFETCH(bool, archiveExists);
    QFETCH(int, count);
    QFETCH(int, members);
    QFETCH(bool, reportView);
    QFETCH(int, rows);
    QFETCH(int, check);
    QFETCH(QString, boxKind);

    FolderWorkspace workspace;
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    if (archiveExists)
        workspace.directory.write(QStringLiteral("#0000001.LZH"), "scripted");
    workspace.fake.fileCount = count;
    workspace.fake.checkResult = check;
    for (int i = 0; i < members; ++i)
        workspace.fake.members << QStringLiteral("m%1.txt").arg(i).toLatin1() + '\0';
    workspace.model->List_File_ADD(*workspace.document, QStringLiteral("/tmp/x.txt"));

    workspace.click(QStringLiteral("#0000001"));
    QCOMPARE(workspace.list()->count(), rows);
    QCOMPARE(workspace.list()->view(), reportView ? FileListView::View::Report : FileListView::View::List);
    if (boxKind.isEmpty()) {
        QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());
    } else if (boxKind == QLatin1String("missing")) {
        QCOMPARE(workspace.prompter.boxes,
                 QList{missingArchive(workspace.directory.path() + QStringLiteral("#0000001.lzh"))});
        QCOMPARE(workspace.fake.calls, QStringList());
    } else if (boxKind == QLatin1String("damaged")) {
        QCOMPARE(workspace.prompter.boxes,
                 QList{damagedArchive(workspace.directory.path() + QStringLiteral("#0000001.LZH"))});
    } else {
        QCOMPARE(workspace.prompter.boxes.size(), 1);
        QCOMPARE(workspace.prompter.boxes.first().title, QString());
        QCOMPARE(workspace.prompter.boxes.first().icon, BoxIcon::None);
        QVERIFY(!workspace.prompter.boxes.first().text.isEmpty());
    }
    // The library gets the name as it stands on the disk, .LZH, while the box for a missing
    // archive shows .lzh, the name that was asked for.
    if (archiveExists)
        QCOMPARE(QString::fromUtf8(workspace.fake.archivePath),
                 workspace.directory.path() + QStringLiteral("#0000001.LZH"));
}

void FoldersTest::renameInPlace_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");     // the node's text afterwards
    QTest::addColumn<QString>("refusal");  // first line of the box, "" for none

    QTest::newRow("Japanese name") << "見積書 ﾌｫﾙﾀﾞｰ"
                                   << "見積書 ﾌｫﾙﾀﾞｰ"
                                   << "";
    QTest::newRow("empty") << ""
                           << "folder two"
                           << "フォルダー名を入力してください";
    QTest::newRow("not in code page 932") << "Ærø"
                                          << "folder two"
                                          << "フォルダー名に Shift_JIS で表せない文字があります";
    // The window shows at once what the tree file will give back.
    QTest::newRow("one-way characters take their stored form") << "4月〜6月 −‖¢"
                                                               << "4月～6月 －∥￠"
                                                               << "";
}

void FoldersTest::renameInPlace()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, refusal);

    FolderWorkspace workspace;
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    workspace.document->selectNode(workspace.node(QStringLiteral("B0000002")));
    workspace.view()->setFocus();
    // F2 edits the selected node; the editor is made as a child of the viewport, which is where
    // the next line looks for it.
    QTest::keyClick(workspace.view(), Qt::Key_F2);
    auto* editor = workspace.view()->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(typed);
    QTest::keyClick(editor, Qt::Key_Return);

    // The box is waited for first: after a refusal the text is the old one, so the text check
    // would pass before the name was even judged.
    QTRY_COMPARE(workspace.prompter.boxes.size(), refusal.isEmpty() ? 0 : 1);
    // A name typed with a wave dash, U+301C, must come out with the fullwidth tilde U+FF5E, the
    // form that code page 932 gives back.
    QTRY_COMPARE(workspace.node(QStringLiteral("B0000002"))->text, text);
    if (refusal.isEmpty()) {
        QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());
    } else {
        QCOMPARE(workspace.prompter.boxes.size(), 1);
        QCOMPARE(workspace.prompter.boxes.first(), renameRefused(refusal));
    }
    QCOMPARE(
        workspace.view()->model()->data(workspace.view()->nodeModel()->indexOf(workspace.node("B0000002"))).toString(),
        text);

    // The next save (after a deletion) stores the text.
    workspace.document->selectNode(workspace.node(QStringLiteral("B0000001")));
    // Deleting an empty folder makes the window save. Reading the file back has to give the very
    // text on show, or the name would change at the next start.
    workspace.route(QStringLiteral("nmuFolder(1)"));
    NodeTree loaded;
    QVERIFY(decodeTreeFile(workspace.directory.read(QStringLiteral("KVRTree.KVR")), loaded).ok);
    QCOMPARE(loaded.find(QStringLiteral("B0000002"))->text, text);
}

QTEST_MAIN(FoldersTest)
#include "folders_test.moc"
