// Check-in in the real workspace window: files picked in the open dialog are
// packed by the real archiver into a new numbered archive under the selected
// folder; the node, the tree file, the settings file and the sources are
// checked afterwards, and every refusal box.

#include "CheckIn.h"
#include "FileListView.h"
#include "FolderOperations.h"
#include "LhaCommandRunner.h"
#include "Peer.h"
#include "ProgressWindow.h"
#include "TreeFile.h"
#include "TreeView.h"
#include "support/checkin_workspace.h"

#include "Cp932.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

using namespace kvr;
using namespace kvr::test;

// Each test drives one check-in from start to end: it builds a fixture with its own directory and
// window, shapes the tree and settings, writes sources and picks them into the list. It then
// selects a node and calls click(0), which runs the check-in to its end before returning. The
// selection and the list must be ready before that click, since those two are what the check-in
// reads. Afterwards the test compares the recorded boxes, the node tree, the files on disk and the
// members of the archive. One test leaves the window out and calls addArchiveNode directly, to
// watch how a number is claimed. Tests with a _data partner repeat this for each of its rows.
Q_DECLARE_METATYPE(kvr::MessageBoxRequest)

namespace {

// Also the text the check-in builds a new node's name from, as in "新規ﾌｫﾙﾀﾞｰ1 No.1". The data rows
// spell that result out as literals, so a change here has to be made there too.
const QString Folder1 = QStringLiteral("新規ﾌｫﾙﾀﾞｰ1");

// A tree the rows below name their nodes in: root A1 "user"; folders
// B0000001 新規ﾌｫﾙﾀﾞｰ1 and B0000002 新規ﾌｫﾙﾀﾞｰ2 under it.
struct Tree {
    // The tests read these pointers again after the click, for instance folder1->children, so a
    // Tree is of use only while the fixture it came from is alive.
    Node* root;
    Node* folder1;
    Node* folder2;
};

// Both folders start without children, so either one accepts a check-in and its first archive is
// called "No.1". The tree then has three nodes, a number that later checks count on: 3 after a
// failed check-in, 4 in the tree file after a successful one.
Tree standardTree(WorkspaceFixture& workspace)
{
    Node* root = workspace.root();
    Node* folder1 = workspace.addNode(root, QStringLiteral("B0000001"), Folder1);
    Node* folder2 = workspace.addNode(root, QStringLiteral("B0000002"), QStringLiteral("新規ﾌｫﾙﾀﾞｰ2"));
    return {root, folder1, folder2};
}

// Written and returned as c, a, b on purpose: the list sorts by name, so a test can tell list
// order from pick order. Index 0 is therefore c.txt. Size and seed fix each content, which lets a
// test call textContent or binaryContent again with the same arguments to get the expected bytes.
QStringList threeSources(WorkspaceFixture& workspace)
{
    return {workspace.writeSource(QStringLiteral("docs/c.txt"), textContent(30000, 1)),
            workspace.writeSource(QStringLiteral("docs/a.bin"), binaryContent(70000, 2)),
            workspace.writeSource(QStringLiteral("docs/b 見積.txt"), textContent(5, 3))};
}

// A file the library could not add, named with the cause: never the runner's general box.
MessageBoxRequest fileGone(const QString& path)
{
    return {QStringLiteral("このファイルが見つからないため登録できません\n") + path,
            QStringLiteral("KVR Check In Error"), BoxIcon::Exclamation};
}

// The summary that follows the boxes of the single failures when at least one other file was
// archived. The paths stand one to a line in the order given, and the whole text is compared, so
// that order matters.
MessageBoxRequest filesKeptBox(const QStringList& paths)
{
    return {
        QStringLiteral("次のファイルは登録できなかったため、元の場所に残しました\n") + paths.join(QLatin1Char('\n')),
        QStringLiteral("KVR Check In Error"), BoxIcon::Exclamation};
}

// The key is appended straight to kanriPath(), which therefore has to end in a separator. Key
// "#0000001" gives "#0000001.LZH" in that directory.
QString archiveOf(const WorkspaceFixture& workspace, const QString& key)
{
    return workspace.kanriPath() + key + QStringLiteral(".LZH");
}

}  // namespace

// The class has no fields. Whatever a test needs is built inside its own slot, so a single slot
// can be run by name without the others.
class CheckInTest : public QObject {
    Q_OBJECT
private slots:

    // Qt Test pairs a slot with the one of the same name plus "_data" and runs the test once for
    // each row made there. Renaming only one of the two breaks the pair, and QFETCH then finds no
    // data.
    void refusesAndChangesNothing_data();
    void refusesAndChangesNothing();
    void takesLowestFreeNumber_data();
    void takesLowestFreeNumber();
    void claimsArchiveFileBeforeNodeIsAdded();
    void packsListedFilesInListOrder();
    void storesNodeInTreeFileAndRewritesSettings();
    void completesKanriDir_data();
    void completesKanriDir();
    void deletesSourcesOnlyWhenAsked_data();
    void deletesSourcesOnlyWhenAsked();
    void keepsSourcesThatDidNotReachArchive();
    void keepsSourcesThatShareOneMemberName();
    void checksInFileWithTimeTheHeaderCannotHold();
    void goesOnAfterFileThatFails_data();
    void goesOnAfterFileThatFails();
    void takesFilesFromFolderEndingInBlank();
    void refusesPathHoldingDoubleQuote();
    void everyFileFailingLeavesTreeAsItWas_data();
    void everyFileFailingLeavesTreeAsItWas();
    void failedSettingsAndTreeWritesLoseNothing();
    void stopsWhenNoNumberIsFree();
    void progressWindowCountsFilesAndBytes();
    void peersExtractCheckedInArchive_data();
    void peersExtractCheckedInArchive();
};

// Every row is refused with exactly one box. Two rules show only when rows are compared: the list
// is checked before the selected node, and a folder is judged by its first child alone. The
// opposite case of the second rule, an archive first and a folder later, is accepted in
// takesLowestFreeNumber.
void CheckInTest::refusesAndChangesNothing_data()
{
    QTest::addColumn<QString>("selectedKey");
    QTest::addColumn<int>("listed");  // 0: nothing, 1: files, 2: archive members
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedTitle");

    // Starts with the line break because the text of the refused node comes before it: for the
    // root the box reads "user", then the refusal on the second line.
    const QString folderRefusal = QStringLiteral("\nこのフォルダーにはチェックインはできません");
    QTest::newRow("empty list") << "B0000001" << 0 << "登録するファイルが選択されていません"
                                << "KVR List Error";
    QTest::newRow("archive members listed") << "B0000001" << 2 << "展開されたファイルは登録できません"
                                            << "KVR List Error";
    QTest::newRow("root") << "A1" << 1 << (QStringLiteral("user") + folderRefusal) << "KVR Folder Error";
    QTest::newRow("archive node") << "#0000001" << 1 << (QStringLiteral("書庫 No.1") + folderRefusal)
                                  << "KVR Folder Error";
    // The fixture puts C0000001 before #0000002 under this folder. The archive in second place
    // does not make the folder acceptable.
    QTest::newRow("folder whose first child is a folder, later ones archives")
        << "B0000002" << 1 << (QStringLiteral("新規ﾌｫﾙﾀﾞｰ2") + folderRefusal) << "KVR Folder Error";
    // Both reasons to refuse hold here, so the single expected box settles which check runs first.
    QTest::newRow("empty list is refused before the root is") << "A1" << 0 << "登録するファイルが選択されていません"
                                                              << "KVR List Error";
}

// Builds one tree that serves all rows, then lets the row choose the selected node and what the
// list holds. State is noted just before the click, and everything a check-in could change is
// compared with it afterwards.
void CheckInTest::refusesAndChangesNothing()
{
    QFETCH(QString, selectedKey);
    QFETCH(int, listed);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedTitle);

    WorkspaceFixture workspace;
    Node* root = workspace.root();
    // The refusal quotes the node's text, so the root needs a known one for the "root" row.
    workspace.model.tree().setText(root, QStringLiteral("user"));
    Node* folder1 = workspace.addNode(root, QStringLiteral("B0000001"), Folder1);
    // This node gets a real archive with a member, since the "archive members listed" row needs
    // something to open. #0000002 below is a node only.
    workspace.addArchiveNode(folder1, QStringLiteral("#0000001"), QStringLiteral("書庫 No.1"),
                             {{QStringLiteral("old.txt"), "old"}});
    Node* folder2 = workspace.addNode(root, QStringLiteral("B0000002"), QStringLiteral("新規ﾌｫﾙﾀﾞｰ2"));
    workspace.addNode(folder2, QStringLiteral("C0000001"), QStringLiteral("sub"));
    workspace.addNode(folder2, QStringLiteral("#0000002"), QStringLiteral("書庫 No.2"));

    const QString source = workspace.writeSource(QStringLiteral("a.txt"), "document");
    if (listed == 1)
        workspace.pickFiles({source});
    // A click on the archive node fills the list with its members. The list is then not empty, yet
    // holds nothing that may be checked in.
    if (listed == 2)
        workspace.model.nodeClick(*workspace.document, workspace.model.tree().find(QStringLiteral("#0000001")));
    // Taken after the list was filled and before the selection, so the comparison below covers
    // selecting the node as well as the refused click.
    const QStringList itemsBefore = workspace.listedItems();
    const int nodesBefore = workspace.model.tree().size();
    workspace.select(workspace.model.tree().find(selectedKey));
    // Drops whatever the preparation recorded. The exact comparison below then sees only the boxes
    // of the click.
    workspace.prompter.clearRecord();

    workspace.click(0);

    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>{stopBox(expectedText, expectedTitle)});
    QCOMPARE(workspace.model.tree().size(), nodesBefore);
    QCOMPARE(workspace.listedItems(), itemsBefore);
    // Numbers 1 and 2 belong to nodes of this tree, so 3 is the number a check-in would have
    // claimed had it got past the refusal.
    QVERIFY(!QFileInfo::exists(archiveOf(workspace, QStringLiteral("#0000003"))));
    // No file of settings or tree was written before the click, so empty results here show that
    // the refusal came before either was saved.
    QVERIFY(workspace.settingsFile().isEmpty());
    QVERIFY(workspace.treeFileNodes().isEmpty());
    QVERIFY(QFileInfo::exists(source));
}

// A number is free when no node anywhere in the tree has it and no archive file in Kanri_Dir bears
// it; the lowest such number becomes the key. The "No." in the text is counted separately:
// children of the selected folder plus one.
void CheckInTest::takesLowestFreeNumber_data()
{
    QTest::addColumn<QStringList>("existingArchiveNodes");  // under 新規ﾌｫﾙﾀﾞｰ2
    QTest::addColumn<QStringList>("folder1Children");       // keys under 新規ﾌｫﾙﾀﾞｰ1
    QTest::addColumn<QStringList>("strayArchiveFiles");     // in Kanri_Dir without a node
    QTest::addColumn<QString>("expectedKey");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("no archive anywhere") << QStringList() << QStringList() << QStringList() << "#0000001"
                                         << "新規ﾌｫﾙﾀﾞｰ1 No.1";
    QTest::newRow("numbers are shared by the whole tree")
        << QStringList{"#0000001", "#0000002"} << QStringList() << QStringList() << "#0000003"
        << "新規ﾌｫﾙﾀﾞｰ1 No.1";
    QTest::newRow("a deleted number is free again")
        << QStringList{"#0000002"} << QStringList() << QStringList() << "#0000001"
        << "新規ﾌｫﾙﾀﾞｰ1 No.1";
    // Key and text part ways here. #0000001 sits in the other folder and #0000005 in this one, so
    // the lowest free key is #0000002; the folder has one child, hence "No.2".
    QTest::newRow("second check-in under one folder counts its children")
        << QStringList{"#0000001"} << QStringList{"#0000005"} << QStringList() << "#0000002"
        << "新規ﾌｫﾙﾀﾞｰ1 No.2";
    // Children of every kind count towards the text: an archive and a folder make two, so the new
    // node is "No.3" although its key is #0000002.
    QTest::newRow("first child an archive, later a folder: accepted")
        << QStringList() << QStringList{"#0000001", "C0000001"} << QStringList() << "#0000002"
        << "新規ﾌｫﾙﾀﾞｰ1 No.3";
    QTest::newRow("an archive file left in Kanri_Dir is never added to")
        << QStringList() << QStringList() << QStringList{"#0000001.LZH"} << "#0000002"
        << "新規ﾌｫﾙﾀﾞｰ1 No.1";
    // 1 is taken by a node, 2 by a file in lower case and 3 by one in upper case, which leaves 4.
    // A comparison of file names that minded the case would stop at 2.
    QTest::newRow("nor one spelt in lower case")
        << QStringList{"#0000001"} << QStringList() << QStringList{"#0000002.lzh", "#0000003.LZH"} << "#0000004"
        << "新規ﾌｫﾙﾀﾞｰ1 No.1";
}

// Puts the row's nodes and stray files in place, checks in one document under folder1 and looks at
// the node that was added.
void CheckInTest::takesLowestFreeNumber()
{
    QFETCH(QStringList, existingArchiveNodes);
    QFETCH(QStringList, folder1Children);
    QFETCH(QStringList, strayArchiveFiles);
    QFETCH(QString, expectedKey);
    QFETCH(QString, expectedText);

    WorkspaceFixture workspace;
    const Tree tree = standardTree(workspace);
    for (const QString& key : existingArchiveNodes)
        workspace.addNode(tree.folder2, key, QStringLiteral("other"));
    for (const QString& key : folder1Children)
        workspace.addNode(tree.folder1, key, QStringLiteral("child"));
    // Plain text instead of a real archive. The bytes are compared at the end, so adding to or
    // replacing a stray file would show.
    for (const QString& name : strayArchiveFiles)
        workspace.directory.write(QStringLiteral("kanri/") + name, "stray archive");

    workspace.pickFiles({workspace.writeSource(QStringLiteral("a.txt"), "document")});
    workspace.select(tree.folder1);
    workspace.click(0);

    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());
    // The new node goes behind the existing children, so it is the last one even in the rows that
    // give the folder children beforehand.
    Node* added = tree.folder1->children.last();
    QCOMPARE(added->key, expectedKey);
    QCOMPARE(added->text, expectedText);
    // The same 3 that the tree file stores as the node's third value; the folders are stored with
    // 1.
    QCOMPARE(added->image, 3);
    QCOMPARE(added->selectedImage, 3);
    QCOMPARE(workspace.memberNames(archiveOf(workspace, expectedKey)), QStringList{"a.txt"});
    for (const QString& name : strayArchiveFiles)
        QCOMPARE(workspace.directory.read(QStringLiteral("kanri/") + name), QByteArray("stray archive"));
}

// Calls addArchiveNode without a window. Its callback stands in for adding the node, and by
// returning false it makes the claim move on to the next number. The tree is empty throughout, so
// only files can make a number taken.
void CheckInTest::claimsArchiveFileBeforeNodeIsAdded()
{
    TestDirectory directory;
    const QString kanri = directory.path() + QStringLiteral("kanri/");
    // Just claimed by a second Kavrun sharing the directory: still empty.
    directory.write(QStringLiteral("kanri/#0000001.LZH"), QByteArray());
    // With no nodes in it, number 1 can only be skipped because of the empty file written above.
    NodeTree tree;
    QList<int> tried;
    // Run by hand: 1 is skipped for its file, 2 is claimed and refused by the callback, 3 is
    // claimed and accepted.
    const ArchiveClaim claim = addArchiveNode(tree, kanri, [&](int number) {
        tried.append(number);
        // The file is there, empty, before the node is added; a node that
        // cannot be added gives its number back.
        const QFileInfo claimed(kanri + nodeKey(kArchiveMarker, number) + QStringLiteral(".LZH"));
        // The conditions on the file are part of the answer: if the file were missing or already
        // had content, 3 would be turned down too, and the expected list of tried numbers would no
        // longer match.
        return claimed.isFile() && claimed.size() == 0 && number == 3;
    });
    QCOMPARE(tried, (QList<int>{2, 3}));
    QCOMPARE(claim.number, 3);
    QVERIFY(claim.error.isEmpty());
    // #0000002.LZH is not in the directory: the file made for the refused number was removed
    // again, while the other program's #0000001.LZH is left alone.
    QCOMPARE(QDir(kanri).entryList(QDir::Files), (QStringList{"#0000001.LZH", "#0000003.LZH"}));

    // A directory that refuses the file: no node is tried, and the box says why.
    const ArchiveClaim refused =
        addArchiveNode(tree, directory.path() + QStringLiteral("missing/"), [&](int) { return true; });
    // Zero means that no number was claimed. The callback accepts anything, so a claim that got as
    // far as calling it would have come back with a number.
    QCOMPARE(refused.number, 0);
    QVERIFY(!refused.error.isEmpty());
    QCOMPARE(refused.path, directory.path() + QStringLiteral("missing/#0000001.LZH"));
}

// Picks twice to get both forms in which the list keeps a directory, then checks that the check-in
// finds the files under either form and packs them by the order of the list.
void CheckInTest::packsListedFilesInListOrder()
{
    WorkspaceFixture workspace;
    const Tree tree = standardTree(workspace);
    const QStringList together = threeSources(workspace);
    const QString alone = workspace.writeSource(QStringLiteral("other/0 alone.txt"), "picked alone");
    workspace.pickFiles(together);
    workspace.pickFiles({alone});
    // The second pick sorts first, so the list goes by name and not by time of picking. A file
    // picked alone has its directory listed with a closing slash, files picked together have it
    // without one.
    QCOMPARE(workspace.listedItems(),
             (QStringList{"0 alone.txt|" + QFileInfo(alone).absolutePath() + "/|3",
                          "a.bin|" + QFileInfo(together[0]).absolutePath() + "|3",
                          "b 見積.txt|" + QFileInfo(together[0]).absolutePath() + "|3",
                          "c.txt|" + QFileInfo(together[0]).absolutePath() + "|3"}));

    workspace.select(tree.folder1);
    workspace.click(0);

    const QString archive = archiveOf(workspace, QStringLiteral("#0000001"));
    // The order is checked on the member names because extracted() returns a QMap, which sorts by
    // key and would hide it.
    QCOMPARE(workspace.memberNames(archive), (QStringList{"0 alone.txt", "a.bin", "b 見積.txt", "c.txt"}));
    const QMap<QString, QByteArray> expected{{"0 alone.txt", "picked alone"},
                                             {"a.bin", binaryContent(70000, 2)},
                                             {"b 見積.txt", textContent(5, 3)},
                                             {"c.txt", textContent(30000, 1)}};
    QCOMPARE(workspace.extracted(archive), expected);
    // A successful check-in empties the list. The failing tests below expect the opposite: there
    // the entries stay for another try.
    QCOMPARE(workspace.document->List_File()->count(), 0);
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());
    for (const QString& source : together + QStringList{alone})
        QVERIFY2(QFileInfo::exists(source), qPrintable(source));
}

// Checks both files that a successful check-in writes by reading them back from disk, not by
// trusting the objects in memory.
void CheckInTest::storesNodeInTreeFileAndRewritesSettings()
{
    WorkspaceFixture workspace;
    const Tree tree = standardTree(workspace);
    // Set before the click, since it is the check-in that writes the settings file. The value is
    // Japanese so that the encoding is covered on the way out and back in.
    workspace.setSetting(QStringLiteral("Tenkai Dir"), QStringLiteral("/日本語/展開"));
    workspace.pickFiles({workspace.writeSource(QStringLiteral("a.txt"), "document")});
    workspace.select(tree.folder2);
    workspace.click(0);

    const QMap<QString, QStringList> stored = workspace.treeFileNodes();
    // Each stored node is read as text, key of the parent, and image.
    QCOMPARE(stored.value(QStringLiteral("#0000001")), (QStringList{"新規ﾌｫﾙﾀﾞｰ2 No.1", "B0000002", "3"}));
    QCOMPARE(stored.value(QStringLiteral("B0000001")), (QStringList{Folder1, "A1", "1"}));
    // The root, the two folders and the new archive.
    QCOMPARE(stored.size(), 4);

    Settings reread;
    Ini_Table_INIT(reread);
    Ini_File_READ(reread);
    // The sizes are compared first because the loop below uses one index for both tables.
    QCOMPARE(reread.IniData.size(), workspace.settings.IniData.size());
    for (int row = 0; row < reread.IniData.size(); ++row)
        QCOMPARE(reread.IniData[row].value, workspace.settings.IniData[row].value);
    QCOMPARE(reread.Tenkai_Dir, QStringLiteral("/日本語/展開"));
}

// The second column is where the archive must end up, relative to the program directory, with the
// separator that the setting may lack.
void CheckInTest::completesKanriDir_data()
{
    QTest::addColumn<QString>("kanriSetting");  // relative to the program directory, or empty
    QTest::addColumn<QString>("archiveFolder");
    QTest::newRow("empty: the program directory") << ""
                                                  << "";
    QTest::newRow("without its separator") << "kanri"
                                           << "kanri/";
    QTest::newRow("with its separator") << "kanri/"
                                        << "kanri/";
}

// The archive has to be found in the completed directory while the setting itself stays as the
// user left it. For "kanri" that means: Kanri_Dir ends in "kanri/", the table and the file still
// say "kanri".
void CheckInTest::completesKanriDir()
{
    QFETCH(QString, kanriSetting);
    QFETCH(QString, archiveFolder);

    WorkspaceFixture workspace;
    const QString setting = kanriSetting.isEmpty() ? QString() : workspace.appPath() + kanriSetting;
    workspace.setSetting(QStringLiteral("Kanri Dir"), setting);
    // An empty row leaves the variable as it was; a start with an empty row has it empty.
    workspace.settings.Kanri_Dir = setting;
    const Tree tree = standardTree(workspace);
    workspace.pickFiles({workspace.writeSource(QStringLiteral("a.txt"), "document")});
    workspace.select(tree.folder1);
    workspace.click(0);

    // In the empty row archiveFolder is empty as well, so the archive is looked for directly in
    // the program directory.
    QCOMPARE(workspace.memberNames(workspace.appPath() + archiveFolder + QStringLiteral("#0000001.LZH")),
             QStringList{"a.txt"});
    QCOMPARE(workspace.settings.Kanri_Dir, workspace.appPath() + archiveFolder);
    // The completion stays in the variable; the table and the file keep what was set.
    QCOMPARE(workspace.settings.value(QStringLiteral("Kanri Dir")), setting);
    Settings reread;
    Ini_Table_INIT(reread);
    Ini_File_READ(reread);
    QCOMPARE(reread.value(QStringLiteral("Kanri Dir")), setting);
}

void CheckInTest::deletesSourcesOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("fileDelete");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("1 deletes") << "1" << true;
    QTest::newRow("2 keeps") << "2" << false;
    QTest::newRow("0 keeps") << "0" << false;
}

// Runs the same check-in under three values of the setting; only "1" may remove the sources, after
// they were archived.
void CheckInTest::deletesSourcesOnlyWhenAsked()
{
    QFETCH(QString, fileDelete);
    QFETCH(bool, deleted);

    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("File Delete"), fileDelete);
    const Tree tree = standardTree(workspace);
    const QStringList sources = threeSources(workspace);
    workspace.pickFiles(sources);
    // The same file listed twice is archived once and deleted once.
    workspace.pickFiles({sources[0]});
    workspace.select(tree.folder1);
    workspace.click(0);

    // The repeated entry is the same file, not another one of the same name, so the box of
    // keepsSourcesThatShareOneMemberName must not appear.
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());
    for (const QString& source : sources)
        QCOMPARE(QFileInfo::exists(source), !deleted);
    QCOMPARE(workspace.extracted(archiveOf(workspace, QStringLiteral("#0000001"))).size(), 3);
}

// Deleting is decided file by file: with File Delete on, the three archived sources go, and the
// failed one is reported twice, first with its cause and then in the summary.
void CheckInTest::keepsSourcesThatDidNotReachArchive()
{
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("File Delete"), QStringLiteral("1"));
    const Tree tree = standardTree(workspace);
    const QStringList sources = threeSources(workspace);
    workspace.pickFiles(sources);
    // Gone between listing and check-in: the archiver cannot read it.
    const QString vanished = workspace.writeSource(QStringLiteral("docs/vanished.txt"), "soon gone");
    workspace.pickFiles({vanished});
    // Removed only after the pick, so that the list still names it.
    QFile::remove(vanished);
    workspace.select(tree.folder1);
    workspace.click(0);

    QCOMPARE(workspace.prompter.boxes, (QList<MessageBoxRequest>{fileGone(vanished), filesKeptBox({vanished})}));
    for (const QString& source : sources)
        QVERIFY2(!QFileInfo::exists(source), qPrintable(source));
    QCOMPARE(workspace.memberNames(archiveOf(workspace, QStringLiteral("#0000001"))),
             (QStringList{"a.bin", "b 見積.txt", "c.txt"}));
    // One failed file does not hold back the others: the node is stored in the tree file all the
    // same.
    QVERIFY(workspace.treeFileNodes().contains(QStringLiteral("#0000001")));
}

// The archiver stores such a time at the nearest it can and warns; the file is
// checked in like any other (and, with File Delete, deleted), with no box.
void CheckInTest::checksInFileWithTimeTheHeaderCannotHold()
{
    // Uses the setting that deletes sources, so the test also shows that a mere warning counts as
    // success: the file is archived and its source goes.
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("File Delete"), QStringLiteral("1"));
    const Tree tree = standardTree(workspace);
    const QString old = workspace.writeSource(QStringLiteral("docs/old.txt"), "from before 1970");
    QFile file(old);
    // setFileTime works only on an open file, hence the opening for writing although no content
    // changes.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime(QDate(1969, 7, 20), QTime(20, 17), QTimeZone::utc()),
                             QFileDevice::FileModificationTime));
    file.close();
    workspace.pickFiles({old});
    workspace.select(tree.folder1);
    workspace.click(0);

    // Checked in, with the library's warning told in one box.
    const QList<MessageBoxRequest>& boxes = workspace.prompter.boxes;
    // One box in all, with the Information icon. A box naming the file as kept would be a second
    // one and would mean that the check-in took the warning for a failure.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].icon, BoxIcon::Information);
    QCOMPARE(boxes[0].buttons, BoxButtons::Ok);
    // Only the parts that matter to the user are looked for: the word for warning, the file and
    // the year of its time. The rest of the wording is left open.
    QVERIFY2(boxes[0].text.contains(QStringLiteral("警告")) && boxes[0].text.contains(QStringLiteral("old.txt"))
                 && boxes[0].text.contains(QStringLiteral("1969")),
             qPrintable(boxes[0].text));
    const QString archive = archiveOf(workspace, QStringLiteral("#0000001"));
    QCOMPARE(workspace.extracted(archive), (QMap<QString, QByteArray>{{"old.txt", "from before 1970"}}));
    QVERIFY(!QFileInfo::exists(old));
    QVERIFY(workspace.treeFileNodes().contains(QStringLiteral("#0000001")));
}

// Members are stored by bare file name, so x/a.txt and y/a.txt compete for one member. Only the
// file whose content went into the archive may be deleted; deleting both would lose the other's
// text for good.
void CheckInTest::keepsSourcesThatShareOneMemberName()
{
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("File Delete"), QStringLiteral("1"));
    const Tree tree = standardTree(workspace);
    const QString first = workspace.writeSource(QStringLiteral("x/a.txt"), "from x");
    const QString second = workspace.writeSource(QStringLiteral("y/a.txt"), "from y");
    const QString other = workspace.writeSource(QStringLiteral("y/b.txt"), "b");
    workspace.pickFiles({first});
    workspace.pickFiles({second, other});
    workspace.select(tree.folder1);
    workspace.click(0);

    // One member "a.txt" holds the first of them in list order; the box names
    // only the other, which stays where it was.
    const QMap<QString, QByteArray> archived = workspace.extracted(archiveOf(workspace, QStringLiteral("#0000001")));
    QCOMPARE(archived.keys(), (QStringList{"a.txt", "b.txt"}));
    QVERIFY(archived.value("a.txt") == "from x" || archived.value("a.txt") == "from y");
    // The content tells which of the two was archived. The expected box and the checks on the
    // sources all follow from that, so they hold whichever file went in.
    const QString inArchive = archived.value("a.txt") == "from x" ? first : second;
    const QString notInArchive = inArchive == first ? second : first;
    // The cause here is the shared name, so this box has its own wording and stands alone: no box
    // for a single failure comes before it.
    QCOMPARE(
        workspace.prompter.boxes,
        QList<MessageBoxRequest>{box(
            QStringLiteral("次のファイルは同じ名前の別のファイルを登録したため、元の場所に残しました\n") + notInArchive,
            QStringLiteral("KVR Check In Error"), BoxIcon::Exclamation)});
    QVERIFY(!QFileInfo::exists(inArchive));
    QVERIFY(QFileInfo::exists(notInArchive));
    QVERIFY(!QFileInfo::exists(other));
}

// The failing file lies between two good ones, so a check-in that stopped at the failure would
// lose c.txt, and one that dropped what it had would lose a.txt. In the first three rows the file
// exists but its name cannot be stored; in the last it is gone.
void CheckInTest::goesOnAfterFileThatFails_data()
{
    QTest::addColumn<QString>("middleName");     // sorts between a.txt and c.txt
    QTest::addColumn<bool>("vanishes");          // removed after it was listed
    QTest::addColumn<QString>("firstBoxStart");  // the failure's own box
    // Escaped in the source: the name on disk is b\x.txt with a single backslash.
    QTest::newRow("a backslash, which would read back as a folder")
        << "b\\x.txt" << false << "ファイル名の「¥」や「\\」は書庫の中でフォルダーの区切りになるため";
    QTest::newRow("a yen sign, stored as a backslash")
        << "b¥x.txt" << false << "ファイル名の「¥」や「\\」は書庫の中でフォルダーの区切りになるため";
    QTest::newRow("a character code page 932 lacks")
        << "b😀.txt" << false << "ファイル名の「😀」は Shift_JIS で表せないため";
    QTest::newRow("gone before the check-in") << "b.txt" << true << "このファイルが見つからないため登録できません";
}

// Expects two boxes in each row, the cause and then the summary, and the same archive of a.txt and
// c.txt whatever the cause was.
void CheckInTest::goesOnAfterFileThatFails()
{
    QFETCH(QString, middleName);
    QFETCH(bool, vanishes);
    QFETCH(QString, firstBoxStart);
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("File Delete"), QStringLiteral("1"));
    const Tree tree = standardTree(workspace);
    const QString first = workspace.writeSource(QStringLiteral("docs/a.txt"), "first");
    const QString middle = workspace.writeSource(QStringLiteral("docs/") + middleName, "middle");
    const QString last = workspace.writeSource(QStringLiteral("docs/c.txt"), "last");
    workspace.pickFiles({first, middle, last});
    if (vanishes)
        QFile::remove(middle);
    workspace.select(tree.folder1);
    workspace.click(0);

    // The failure's own box, then the one naming the file kept.
    QCOMPARE(workspace.prompter.boxes.size(), 2);
    // Only the beginning and, below, the closing path are compared, so the text between them may
    // change without touching the rows.
    QVERIFY2(workspace.prompter.boxes.first().text.startsWith(firstBoxStart),
             qPrintable(workspace.prompter.boxes.first().text));
    QVERIFY(workspace.prompter.boxes.first().text.endsWith(QLatin1Char('\n') + middle));
    QCOMPARE(workspace.prompter.boxes.last(), filesKeptBox({middle}));
    QCOMPARE(workspace.extracted(archiveOf(workspace, QStringLiteral("#0000001"))),
             (QMap<QString, QByteArray>{{"a.txt", "first"}, {"c.txt", "last"}}));
    QVERIFY(!QFileInfo::exists(first));
    QVERIFY(!QFileInfo::exists(last));
    // The failed file stays despite File Delete. In the row where the test itself removed it, it
    // must simply still be gone.
    QCOMPARE(QFileInfo::exists(middle), !vanishes);
}

// If the blank at the end of "d " were dropped anywhere on the way, the path would lead to d/,
// where files of the same names exist. No error would appear, and the wrong files would be
// archived and deleted; that is why the contents differ.
void CheckInTest::takesFilesFromFolderEndingInBlank()
{
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("File Delete"), QStringLiteral("1"));
    const Tree tree = standardTree(workspace);
    // A sibling whose name is the same without the blank, holding files of the same names.
    const QStringList sibling{workspace.writeSource(QStringLiteral("d/a.txt"), "sibling a"),
                              workspace.writeSource(QStringLiteral("d/b.txt"), "sibling b")};
    const QStringList picked{workspace.writeSource(QStringLiteral("d /a.txt"), "picked a"),
                             workspace.writeSource(QStringLiteral("d /b.txt"), "picked b")};
    workspace.pickFiles(picked);
    // The list has to keep the blank at the end of the directory, because the path of the source
    // is formed from this entry.
    QCOMPARE(workspace.listedItems(),
             (QStringList{"a.txt|" + workspace.appPath() + "sources/d |3",
                          "b.txt|" + workspace.appPath() + "sources/d |3"}));
    workspace.select(tree.folder1);
    workspace.click(0);

    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());
    QCOMPARE(workspace.extracted(archiveOf(workspace, QStringLiteral("#0000001"))),
             (QMap<QString, QByteArray>{{"a.txt", "picked a"}, {"b.txt", "picked b"}}));
    for (const QString& path : picked)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    // The siblings are checked as well: the deletion has to go to the picked paths just as the
    // packing did.
    QCOMPARE(workspace.directory.read(QStringLiteral("sources/d/a.txt")), QByteArray("sibling a"));
    QCOMPARE(workspace.directory.read(QStringLiteral("sources/d/b.txt")), QByteArray("sibling b"));
}

// The path is refused as a whole before it can be read as several arguments. With File Delete on,
// a file wrongly taken in would also vanish, which the last two checks would show.
void CheckInTest::refusesPathHoldingDoubleQuote()
{
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("File Delete"), QStringLiteral("1"));
    const Tree tree = standardTree(workspace);
    // Split at its quotes, the line would add the parent of the working
    // directory recursively, and with it these files.
    QVERIFY(QDir::setCurrent(workspace.appPath() + QStringLiteral("kanri")));
    const QString bystander = workspace.writeSource(QStringLiteral("elsewhere.txt"), "not picked");
    const QString quoted = workspace.writeSource(QStringLiteral("docs/x\" -r1 \".."), "odd name");
    workspace.pickFiles({quoted});
    workspace.select(tree.folder1);
    workspace.click(0);
    // Put back before the first comparison, because a QCOMPARE that fails returns at once and
    // would leave later tests in the wrong directory.
    QDir::setCurrent(workspace.appPath());

    const QList<MessageBoxRequest>& boxes = workspace.prompter.boxes;
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[0], doubleQuoteRefusalBox(quoted));
    QVERIFY2(boxes[1].text.startsWith(QStringLiteral("登録できたファイルがないため")), qPrintable(boxes[1].text));
    // The only file was refused, so no archive may remain: neither a node nor the file claimed for
    // it in Kanri_Dir.
    QVERIFY(tree.folder1->children.isEmpty());
    QCOMPARE(QDir(workspace.kanriPath()).entryList(QDir::Files), QStringList());
    QVERIFY(QFileInfo::exists(quoted));
    QVERIFY(QFileInfo::exists(bystander));
}

// The rows fail at different points. With every file gone, each one is tried and reported, 3 boxes
// and a summary; when no archive can be made, no file is tried, so there is 1 box in all.
void CheckInTest::everyFileFailingLeavesTreeAsItWas_data()
{
    QTest::addColumn<bool>("kanriBelowPlainFile");  // else every listed file is gone
    QTest::addColumn<int>("fileFailures");          // boxes naming a file before the last
    QTest::addColumn<QString>("lastBoxStart");
    const QString nothing = QStringLiteral(
        "登録できたファイルがないため、チェックインしませんでした\n次のファイルは元の場所に残しました\n");
    QTest::newRow("every file gone: each refused, then the summary") << false << 3 << nothing;
    // A directory below a plain file cannot be made, not even by root.
    QTest::newRow("no archive can be created: refused before anything")
        << true << 0
        << QStringLiteral("文書管理ディレクトリに書庫ファイルを作成できないため、チェックインできません\n");
}

// Nothing may be left behind by a check-in that archived no file. The tree is saved beforehand so
// that there are bytes to compare with.
void CheckInTest::everyFileFailingLeavesTreeAsItWas()
{
    QFETCH(bool, kanriBelowPlainFile);
    QFETCH(int, fileFailures);
    QFETCH(QString, lastBoxStart);
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("File Delete"), QStringLiteral("1"));
    if (kanriBelowPlainFile) {
        workspace.directory.write(QStringLiteral("plain"), "not a directory");
        workspace.setSetting(QStringLiteral("Kanri Dir"), workspace.appPath() + QStringLiteral("plain/kanri/"));
    }
    const Tree tree = standardTree(workspace);
    // Without this save there would be no tree file yet, and a check-in that wrote one could not
    // be told from one that changed it.
    QVERIFY(Tree_File_SAVE(workspace.model.tree(), QStringLiteral("user")).ok);
    const QByteArray treeBefore = workspace.directory.read(QStringLiteral("KVRTree.KVR"));
    const QStringList sources = threeSources(workspace);
    workspace.pickFiles(sources);
    // Removed after the pick, as only files that exist can be picked; the entries stay in the
    // list.
    if (!kanriBelowPlainFile)
        for (const QString& source : sources)
            QFile::remove(source);
    const QStringList listed = workspace.listedItems();
    workspace.select(tree.folder1);
    workspace.click(0);

    const QList<MessageBoxRequest>& boxes = workspace.prompter.boxes;
    // 3 + 1 = 4 boxes in the first row, 0 + 1 = 1 in the second.
    QCOMPARE(boxes.size(), fileFailures + 1);
    // One box for each file, naming it and the cause.
    for (int i = 0; i < fileFailures; ++i)
        QVERIFY2(boxes.mid(0, fileFailures).contains(fileGone(sources[i])), qPrintable(sources[i]));
    QVERIFY2(boxes.last().text.startsWith(lastBoxStart), qPrintable(boxes.last().text));
    // Only the summary of the first row lists the sources; the other row's message is about the
    // directory and is not searched for them.
    if (lastBoxStart.startsWith(QStringLiteral("登録できた")))
        for (const QString& source : sources)
            QVERIFY2(boxes.last().text.contains(source), qPrintable(boxes.last().text));
    // The tree, its file and Kanri_Dir as they were; the list stays for another try.
    QVERIFY(tree.folder1->children.isEmpty());
    // The root and the two folders of standardTree.
    QCOMPARE(workspace.model.tree().size(), 3);
    QCOMPARE(workspace.directory.read(QStringLiteral("KVRTree.KVR")), treeBefore);
    // Hidden files are included, so that a leftover file whose name starts with a dot would be
    // noticed too.
    QCOMPARE(QDir(workspace.kanriPath()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(workspace.listedItems(), listed);
    if (kanriBelowPlainFile)
        for (const QString& source : sources)
            QVERIFY(QFileInfo::exists(source));
}

// Success for one file takes two steps, packing it and storing the tree that leads to it, and the
// source may be deleted only after both. Here the first works and the second does not.
void CheckInTest::failedSettingsAndTreeWritesLoseNothing()
{
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("File Delete"), QStringLiteral("1"));
    const Tree tree = standardTree(workspace);
    // Both files are written once while the writer still works, so that there are complete earlier
    // versions to be preserved.
    QVERIFY(Ini_File_WRITE(workspace.settings).ok);
    QVERIFY(Tree_File_SAVE(workspace.model.tree(), QStringLiteral("user")).ok);
    const QByteArray settingsBefore = workspace.settingsFile();
    const QByteArray treeBefore = workspace.directory.read(QStringLiteral("KVRTree.KVR"));
    const QString source = workspace.writeSource(QStringLiteral("a.txt"), "document");
    workspace.pickFiles({source});
    workspace.select(tree.folder1);

    // A disk that fills up half-way through each of the program's own files.
    workspace.writer.failAfterBytes = 10;
    workspace.click(0);
    workspace.writer.failAfterBytes = -1;

    // The settings are reported first and the tree second, so a failed write of the settings does
    // not keep the check-in from trying to save the tree.
    QCOMPARE(workspace.prompter.boxes.size(), 2);
    QVERIFY(workspace.prompter.boxes[0].text.startsWith(
        QStringLiteral("設定ファイル KVRFILE.INI を保存できませんでした。\n")));
    QCOMPARE(workspace.prompter.boxes[0].icon, BoxIcon::Stop);
    QVERIFY(workspace.prompter.boxes[1].text.startsWith(QStringLiteral("ツリーファイルを保存できませんでした\n")));
    QVERIFY2(workspace.prompter.boxes[1].text.endsWith(QStringLiteral("\n元のファイルは削除せずに残しました")),
             qPrintable(workspace.prompter.boxes[1].text));
    QCOMPARE(workspace.prompter.boxes[1].title, QStringLiteral("KVR Tree Save Error"));
    // Byte for byte the earlier versions: a write that breaks off after 10 bytes must not have
    // touched the file it was to replace.
    QCOMPARE(workspace.settingsFile(), settingsBefore);
    QCOMPARE(workspace.directory.read(QStringLiteral("KVRTree.KVR")), treeBefore);
    // The archive holds the file, but no stored tree leads to it yet: the
    // source stays until a tree file names the node.
    QCOMPARE(workspace.extracted(archiveOf(workspace, QStringLiteral("#0000001"))),
             (QMap<QString, QByteArray>{{"a.txt", "document"}}));
    QVERIFY(QFileInfo::exists(source));
    // The node stays in the tree in memory, so the archive can still be reached from the window
    // and a later save can store it.
    QVERIFY(workspace.model.tree().contains(QStringLiteral("#0000001")));
}

// Number 1 is used by a node and 2 by a stray file, so with the limit at 2 both ways of being
// taken are needed to run out. The refusal must come before anything is written or the list is
// emptied.
void CheckInTest::stopsWhenNoNumberIsFree()
{
    WorkspaceFixture workspace;
    // Lowers the highest number for this model, which spares the test from filling the whole
    // range.
    workspace.model.setLastArchiveNumber(2);
    workspace.setSetting(QStringLiteral("File Delete"), QStringLiteral("1"));
    const Tree tree = standardTree(workspace);
    workspace.addNode(tree.folder2, QStringLiteral("#0000001"), QStringLiteral("x"));
    workspace.directory.write(QStringLiteral("kanri/#0000002.LZH"), "stray archive");
    const QString source = workspace.writeSource(QStringLiteral("a.txt"), "document");
    workspace.pickFiles({source});
    const QStringList listed = workspace.listedItems();
    workspace.select(tree.folder1);
    workspace.click(0);

    QCOMPARE(workspace.prompter.boxes,
             QList<MessageBoxRequest>{stopBox(
                 QStringLiteral("空いている管理番号がないためチェックインできません\nファイルはそのまま残してあります"),
                 QStringLiteral("KVR Check In Error"))});
    QVERIFY(tree.folder1->children.isEmpty());
    QCOMPARE(workspace.listedItems(), listed);
    QVERIFY(QFileInfo::exists(source));
    QVERIFY(workspace.settingsFile().isEmpty());
    QVERIFY(workspace.treeFileNodes().isEmpty());
}

// Reads the progress window from a timer while click(0) is still running. This works only as long
// as the check-in lets the event loop turn while it packs; if it did not, the watcher would never
// fire and seenFiles would stay empty.
void CheckInTest::progressWindowCountsFilesAndBytes()
{
    WorkspaceFixture workspace;
    // No delay before the window appears, otherwise a quick run could finish without showing it.
    workspace.document->setProgressShowDelay(0);
    const Tree tree = standardTree(workspace);
    // 600000 + 900000 + 500000 = 2000000 bytes; divided by 1048576 that is 1.907, the "1.9 MB"
    // expected as the total below.
    const QStringList sources{workspace.writeSource(QStringLiteral("1.bin"), binaryContent(600000, 1)),
                              workspace.writeSource(QStringLiteral("2.txt"), textContent(900000, 2)),
                              workspace.writeSource(QStringLiteral("3.bin"), binaryContent(500000, 3))};
    workspace.pickFiles(sources);
    workspace.select(tree.folder1);

    // Timers run while the archiver works: the window paints and can be read.
    QStringList seenFiles;
    QString lastBytes;
    QTimer watcher;
    // An interval of 0 fires on every turn of the event loop, so that the stretch in which one
    // file is packed is not missed.
    watcher.setInterval(0);
    connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<ProgressWindow*>(widget);
            if (!window || !window->isVisible())
                continue;
            // Each text is kept once, in the order first seen. The exact comparison below
            // therefore demands all three files, in order and with no other text between.
            if (!seenFiles.contains(window->filesText()))
                seenFiles.append(window->filesText());
            lastBytes = window->bytesText();
        }
    });
    watcher.start();
    workspace.click(0);
    watcher.stop();

    QCOMPARE(seenFiles, (QStringList{"ファイル 1 / 3", "ファイル 2 / 3", "ファイル 3 / 3"}));
    QVERIFY2(lastBytes.endsWith(QStringLiteral(" / 1.9 MB")), qPrintable(lastBytes));
    // The window must be gone or hidden once the click has returned.
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<ProgressWindow*>(widget) || !widget->isVisible());
    QCOMPARE(workspace.extracted(archiveOf(workspace, QStringLiteral("#0000001"))).size(), 3);
}

// The placeholders are replaced in the test, where the paths are known. The last column says who
// converts the names: bsdtar is given the code page and writes UTF-8 itself, while the output of
// the other two is converted here.
void CheckInTest::peersExtractCheckedInArchive_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");  // %A archive, %D destination
    QTest::addColumn<bool>("namesInCp932");      // the peer writes the stored name bytes as they are
    QTest::newRow("lhasa") << "lhasa" << QStringList{"xqw=%D", "%A"} << true;
    QTest::newRow("bsdtar") << "bsdtar" << QStringList{"--options", "hdrcharset=CP932", "-xf", "%A", "-C", "%D"}
                            << false;
    QTest::newRow("7zz") << "7zz" << QStringList{"x", "-y", "-o%D", "%A"} << true;
}

// Has other programs unpack the archive, so a mistake shared by this program's own packing and
// unpacking would still be found. Names and contents must both come back unchanged.
void CheckInTest::peersExtractCheckedInArchive()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, namesInCp932);
    if (QStandardPaths::findExecutable(program).isEmpty())
        QSKIP("peer not installed");

    WorkspaceFixture workspace;
    const Tree tree = standardTree(workspace);
    // Chosen to differ in kind: an empty file, a Japanese name with ① in it, data that hardly
    // compresses, and 3 << 20 = 3145728 bytes of text.
    const QStringList sources{workspace.writeSource(QStringLiteral("empty.txt"), QByteArray()),
                              workspace.writeSource(QStringLiteral("報告書①.txt"), textContent(200000, 7)),
                              workspace.writeSource(QStringLiteral("noise.bin"), binaryContent(300000, 8)),
                              workspace.writeSource(QStringLiteral("big.txt"), textContent(3 << 20, 9))};
    workspace.pickFiles(sources);
    workspace.select(tree.folder1);
    workspace.click(0);
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());

    // Names a peer writes in code page 932 are no valid UTF-8: read them as bytes.
    const std::filesystem::path destination =
        std::filesystem::path(workspace.appPath().toStdString()) / ("peer-" + program.toStdString());
    std::filesystem::create_directories(destination);
    const QString archive = archiveOf(workspace, QStringLiteral("#0000001"));
    QStringList resolved;
    // Taken by value because replace() changes the string in place. "-o%D" becomes "-o" followed
    // directly by the destination, still a single argument.
    for (QString argument : arguments)
        resolved.append(argument.replace(QStringLiteral("%A"), archive)
                            .replace(QStringLiteral("%D"), QString::fromStdString(destination.string())));
    QCOMPARE(runPeer(program, resolved), 0);

    // Read from the sources after the check-in, which is possible because this test does not turn
    // on File Delete.
    QMap<QString, QByteArray> expected;
    for (const QString& source : sources) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        expected.insert(QFileInfo(source).fileName(), file.readAll());
    }
    QMap<QString, QByteArray> extracted;
    for (const auto& entry : std::filesystem::directory_iterator(destination)) {
        // Kept as raw bytes until the next lines decide on the conversion; a QString made too
        // early would already have lost bytes that are not UTF-8.
        const std::string name = entry.path().filename().string();
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        extracted.insert(QString::fromStdString(namesInCp932 ? cp932::toUtf8(name) : name),
                         QByteArray::fromStdString(bytes));
    }
    // Done before the comparison, since a failing QCOMPARE leaves the function and the directory
    // would remain.
    std::filesystem::remove_all(destination);
    QCOMPARE(extracted, expected);
}

// With the widgets module in use this macro creates a QApplication before the slots run, which the
// windows in these tests need.
QTEST_MAIN(CheckInTest)
#include "checkin_test.moc"
