// Folder operations over the node model: generated keys and texts, the
// folder lock, deletion with its boxes, the archive file and the tree file,
// renaming, and which archive a click lists.

#include "FolderExpectations.h"
#include "FolderOperations.h"
#include "ScriptedPrompter.h"
#include "TestDirectory.h"
#include "TreeFile.h"

#include <QFile>
#include <QTest>

using namespace kvr;
using namespace kvr::test;

namespace {

// A workspace with the root "A1" and the shared variables.
struct Workspace {
    // The body runs after every member initializer, so the pointer that add writes into root is
    // not reset to null. The root is stored without a parent, which describeNodes shows as "-".
    Workspace() { tree.add(nullptr, QStringLiteral("A1"), QStringLiteral("user"), 4, 4, &root); }

    // Null when the key is not in the tree; the deletion tests use that to see that a node is
    // gone.
    Node* node(const QString& key) const { return tree.find(key); }

    // Runs one step of a table: "create KEY", "delete KEY", "click KEY",
    // "checkin KEY" (an archive node as check-in adds it), "answer No".
    void run(const QString& step)
    {
        // The first word is the verb and everything after the first blank is the key. "answer No"
        // has no key: its lookup of "No" finds nothing and the target stays unused.
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        Node* target = node(step.section(QLatin1Char(' '), 1));
        if (verb == QLatin1String("create")) {
            Tree_Folder_CREATE(tree, target, state, prompter);
        } else if (verb == QLatin1String("delete")) {
            Tree_Folder_DELETE(tree, target, state, QStringLiteral("user"), prompter);
        } else if (verb == QLatin1String("click")) {
            // The path is dropped here because archiveToListOnClick checks it. What the later
            // steps depend on is the lock: 255 after a click on a folder that holds archives, 0
            // after a click on the root or an archive node. The clicked node must exist, since it
            // is dereferenced.
            archiveToList(*target, Kanri_Dir);
            Folder_Lock = folderLockAfterClick(*target);
        } else if (verb == QLatin1String("checkin")) {
            // Two numbers come out of this: the key takes the lowest one free in the whole tree,
            // while the text takes the count of the target's children plus one. The third archive
            // of a tree can so be "#0000003" with a text ending in "No.2".
            addNodeWithLowestFreeNumber(tree, target, u'#', target->text + QStringLiteral(" No."), 3, 3,
                                        kLastArchiveNumber, Node_Added);
        } else if (step == QLatin1String("answer No")) {
            prompter.setNextAnswer(BoxAnswer::No);
        } else {
            // QFAIL returns from this helper only. The remaining steps and the comparisons of the
            // calling test still run, with the failure already recorded.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }

    // One line for each node in the order of adding, not grouped by parent: key, "<", parent key,
    // text and the two picture numbers.
    QStringList nodes() const { return describeNodes(tree); }

    // The declaration order is the order of construction, and state is built from the three
    // variables above it.
    NodeTree tree;
    Node* root = nullptr;
    quint8 Folder_Lock = 0;
    qint16 Node_Added = 0;
    QString Kanri_Dir;
    // The operations read and change Folder_Lock, Node_Added and Kanri_Dir through this, so a test
    // may set or check the plain members directly. A copied Workspace would still reach the
    // variables of the one it was copied from.
    FolderState state{Folder_Lock, Node_Added, Kanri_Dir};
    ScriptedPrompter prompter;
};

const QString kRoot = QStringLiteral("A1<- user 4/4");

}  // namespace

// Each test, and each row of a table, builds its own Workspace, so no keys, lock or queued answers
// carry over. Tests whose operations can write or look up files also make a TestDirectory before
// they start, which stands in for the program directory.
class FolderOperationsTest : public QObject {
    Q_OBJECT
private slots:
    void operations_data();
    void operations();
    void lastFolderNumber_data();
    void lastFolderNumber();
    void nodeAddReportsOnlyThroughNodeAdded();
    void noSelectedNodeDoesNothing();
    void deletion_data();
    void deletion();
    void deletionRewritesTheTreeFile();
    void failedTreeSaveIsReported();
    void rename_data();
    void rename();
    void archiveToListOnClick_data();
    void archiveToListOnClick();
};

// Each row is a whole session: the steps run in order on a tree holding just the root, and nodes,
// boxes and lock are compared once at the end.
void FolderOperationsTest::operations_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<QList<MessageBoxRequest>>("boxes");
    QTest::addColumn<int>("folderLock");

    const QList<MessageBoxRequest> none;
    QTest::newRow("first folder under the root")
        << QStringList{"create A1"} << QStringList{kRoot, "B0000001<A1 新規ﾌｫﾙﾀﾞｰ1 1/2"} << none << 0;
    // The marker is the character after the first one of the parent's key: under "A1" it is B,
    // under "B0000001" it is C.
    QTest::newRow("folder under a folder gets the next marker")
        << QStringList{"create A1", "create B0000001"}
        << QStringList{kRoot, "B0000001<A1 新規ﾌｫﾙﾀﾞｰ1 1/2", "C0000001<B0000001 新規ﾌｫﾙﾀﾞｰ1 1/2"} << none << 0;
    // The second C folder shows the two counts apart: its key is number 2 because C0000001 is
    // taken under another parent, its text ends in 1 because it is the first child of B0000002.
    QTest::newRow("one sequence per marker across parents, texts count siblings")
        << QStringList{"create A1", "create A1", "create B0000001", "create B0000002"}
        << QStringList{kRoot, "B0000001<A1 新規ﾌｫﾙﾀﾞｰ1 1/2", "B0000002<A1 新規ﾌｫﾙﾀﾞｰ2 1/2",
                       "C0000001<B0000001 新規ﾌｫﾙﾀﾞｰ1 1/2", "C0000002<B0000002 新規ﾌｫﾙﾀﾞｰ1 1/2"}
        << none << 0;
    // After the deletion A1 has one child left, so the new text ends in 1 + 1 = 2, while the
    // lowest free key number is 1.
    QTest::newRow("a deleted number is used again")
        << QStringList{"create A1", "create A1", "delete B0000001", "create A1"}
        << QStringList{kRoot, "B0000002<A1 新規ﾌｫﾙﾀﾞｰ2 1/2", "B0000001<A1 新規ﾌｫﾙﾀﾞｰ2 1/2"} << QList{kConfirm} << 0;
    QTest::newRow("third child after a deletion repeats a sibling's text")
        << QStringList{"create A1", "create A1", "create A1", "delete B0000001", "create A1"}
        << QStringList{kRoot, "B0000002<A1 新規ﾌｫﾙﾀﾞｰ2 1/2", "B0000003<A1 新規ﾌｫﾙﾀﾞｰ3 1/2",
                       "B0000001<A1 新規ﾌｫﾙﾀﾞｰ3 1/2"}
        << QList{kConfirm} << 0;
    // The archives are added under B0000002, B0000001 and B0000002 again, so the keys run 1, 2, 3
    // and the texts end in 1, 1, 2.
    QTest::newRow("archive numbers are one sequence for the whole tree")
        << QStringList{"create A1", "create A1", "checkin B0000002", "checkin B0000001", "checkin B0000002"}
        << QStringList{kRoot,
                       "B0000001<A1 新規ﾌｫﾙﾀﾞｰ1 1/2",
                       "B0000002<A1 新規ﾌｫﾙﾀﾞｰ2 1/2",
                       "#0000001<B0000002 新規ﾌｫﾙﾀﾞｰ2 No.1 3/3",
                       "#0000002<B0000001 新規ﾌｫﾙﾀﾞｰ1 No.1 3/3",
                       "#0000003<B0000002 新規ﾌｫﾙﾀﾞｰ2 No.2 3/3"}
        << none << 0;
    // A refusal leaves the lock at 255, so the second attempt gets the same box as the first.
    QTest::newRow("clicked folder holding archives refuses until another click")
        << QStringList{"create A1", "checkin B0000001", "click B0000001", "create B0000001", "create B0000001"}
        << QStringList{kRoot, "B0000001<A1 新規ﾌｫﾙﾀﾞｰ1 1/2", "#0000001<B0000001 新規ﾌｫﾙﾀﾞｰ1 No.1 3/3"}
        << QList{kCreateRefused, kCreateRefused} << 255;
    // A1 itself holds only a folder, but creation asks the lock left by the last click and not the
    // node it is given.
    QTest::newRow("the lock stays on whichever node is selected")
        << QStringList{"create A1", "checkin B0000001", "click B0000001", "create A1"}
        << QStringList{kRoot, "B0000001<A1 新規ﾌｫﾙﾀﾞｰ1 1/2", "#0000001<B0000001 新規ﾌｫﾙﾀﾞｰ1 No.1 3/3"}
        << QList{kCreateRefused} << 255;
    QTest::newRow("clicking another node lifts the lock")
        << QStringList{"create A1", "checkin B0000001", "click B0000001", "click A1", "create A1"}
        << QStringList{kRoot, "B0000001<A1 新規ﾌｫﾙﾀﾞｰ1 1/2", "#0000001<B0000001 新規ﾌｫﾙﾀﾞｰ1 No.1 3/3",
                       "B0000002<A1 新規ﾌｫﾙﾀﾞｰ2 1/2"}
        << none << 0;
    QTest::newRow("a folder whose first child is a folder allows creation")
        << QStringList{"create A1", "click A1", "create A1"}
        << QStringList{kRoot, "B0000001<A1 新規ﾌｫﾙﾀﾞｰ1 1/2", "B0000002<A1 新規ﾌｫﾙﾀﾞｰ2 1/2"} << none << 0;
    // The rule for markers holds here too: "$" is the character that follows "#". The clicked
    // archive node has no children, so the lock is 0.
    QTest::newRow("an archive node clicked allows a folder under it, marker $")
        << QStringList{"create A1", "checkin B0000001", "click #0000001", "create #0000001"}
        << QStringList{kRoot, "B0000001<A1 新規ﾌｫﾙﾀﾞｰ1 1/2", "#0000001<B0000001 新規ﾌｫﾙﾀﾞｰ1 No.1 3/3",
                       "$0000001<#0000001 新規ﾌｫﾙﾀﾞｰ1 1/2"}
        << none << 0;
    // The lock refuses creation only; the deletion goes through while it is 255.
    QTest::newRow("deleting does not touch the lock")
        << QStringList{"create A1", "checkin B0000001", "checkin B0000001", "click B0000001", "delete #0000002"}
        << QStringList{kRoot, "B0000001<A1 新規ﾌｫﾙﾀﾞｰ1 1/2", "#0000001<B0000001 新規ﾌｫﾙﾀﾞｰ1 No.1 3/3"}
        << QList<MessageBoxRequest>{kConfirm} << 255;
}

void FolderOperationsTest::operations()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, nodes);
    QFETCH(QList<MessageBoxRequest>, boxes);
    QFETCH(int, folderLock);

    TestDirectory dir;
    Workspace workspace;
    for (const QString& step : steps)
        workspace.run(step);
    QCOMPARE(workspace.nodes(), nodes);
    // An archive deletion also shows the "Str_Dat=" box and its failure; only
    // the folder boxes matter here.
    QList<MessageBoxRequest> folderBoxes;
    // The comparison that follows is of the whole list, so a folder box too many, missing or out
    // of order fails the row.
    for (const MessageBoxRequest& shown : workspace.prompter.boxes)
        if (!shown.text.startsWith(QLatin1String("Str_Dat=")) && shown != kArchiveDeleteFailed)
            folderBoxes << shown;
    QCOMPARE(folderBoxes, boxes);
    // QCOMPARE needs both sides to have the same type, and the column holds an int.
    QCOMPARE(int(workspace.Folder_Lock), folderLock);
}

// The search for a free number ends at 100000, so the rows stand on both sides of that end: one
// number left, and none.
void FolderOperationsTest::lastFolderNumber_data()
{
    QTest::addColumn<int>("taken");
    QTest::addColumn<QString>("created");
    QTest::newRow("99999 taken: 100000 is the last one tried") << 99999 << "B0100000";
    QTest::newRow("all 100000 taken: nothing, no box") << 100000 << "";
}

void FolderOperationsTest::lastFolderNumber()
{
    QFETCH(int, taken);
    QFETCH(QString, created);
    Workspace workspace;
    // Taken numbers that stand elsewhere in the tree count as well.
    Node* elsewhere = nullptr;
    workspace.tree.add(nullptr, QStringLiteral("Z1"), QStringLiteral("other root"), 4, 4, &elsewhere);
    // Odd numbers go under A1 and even ones under Z1. With 99999 taken, A1 has 50000 of them; a
    // search among its own children would stop at 2 instead of 100000.
    for (int number = 1; number <= taken; ++number)
        workspace.tree.add(number % 2 ? workspace.root : elsewhere, nodeKey(u'B', number), QStringLiteral("f"), 1, 2);
    // Counts both roots as well as the folders, so it is compared only with itself.
    const int before = workspace.tree.size();

    Node* added = Tree_Folder_CREATE(workspace.tree, workspace.root, workspace.state, workspace.prompter);
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());
    QCOMPARE(workspace.Folder_Lock, quint8(0));
    // Running out of numbers is silent: the null result and an untouched Node_Added are the only
    // signs of it.
    if (created.isEmpty()) {
        QCOMPARE(added, nullptr);
        QCOMPARE(workspace.tree.size(), before);
        QCOMPARE(workspace.Node_Added, qint16(0));
    } else {
        QVERIFY(added);
        QCOMPARE(added->key, created);
        // Success is reported as -1, not 1.
        QCOMPARE(workspace.Node_Added, qint16(-1));
    }
}

void FolderOperationsTest::nodeAddReportsOnlyThroughNodeAdded()
{
    Workspace workspace;
    workspace.Node_Added = 0;
    // The caller chooses the key number here, so 4 is used although 1 to 3 are free.
    Node* added = Tree_Node_ADD(workspace.tree, workspace.root, 4, u'#', QStringLiteral("  報告 No. "), 3, 3,
                                workspace.Node_Added);
    QVERIFY(added);
    QCOMPARE(added->key, QStringLiteral("#0000004"));
    // The blanks at both ends are trimmed before the number is added, otherwise it would read "No.
    // 1". The number is 1 because the root had no children, whatever the key number is.
    QCOMPARE(added->text, QStringLiteral("報告 No.1"));
    QCOMPARE(workspace.Node_Added, qint16(-1));

    // A taken key fails without a box and leaves Node_Added as it was.
    workspace.Node_Added = 0;
    // The same number and marker give the same key, so the different text does not help. The
    // variable was reset above because a failure does not clear the -1 of an earlier success.
    QCOMPARE(Tree_Node_ADD(workspace.tree, workspace.root, 4, u'#', QStringLiteral("x"), 3, 3, workspace.Node_Added),
             nullptr);
    QCOMPARE(workspace.Node_Added, qint16(0));
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());

    // Numbers past seven digits keep all their digits.
    QCOMPARE(nodeKey(u'B', 12345678), QStringLiteral("B12345678"));
    // Shorter numbers are filled with zeros to seven digits: 42 gets five of them.
    QCOMPARE(nodeKey(u'B', 42), QStringLiteral("B0000042"));
}

// With no node selected, creation, deletion and check-in each return their failure value and leave
// the tree, the boxes and the disk alone.
void FolderOperationsTest::noSelectedNodeDoesNothing()
{
    TestDirectory dir;
    Workspace workspace;
    QCOMPARE(Tree_Folder_CREATE(workspace.tree, nullptr, workspace.state, workspace.prompter), nullptr);
    QVERIFY(!Tree_Folder_DELETE(workspace.tree, nullptr, workspace.state, QStringLiteral("user"), workspace.prompter));
    QCOMPARE(addNodeWithLowestFreeNumber(workspace.tree, nullptr, u'#', QStringLiteral("x"), 3, 3, kLastArchiveNumber,
                                         workspace.Node_Added),
             nullptr);
    QCOMPARE(workspace.nodes(), QStringList{kRoot});
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());
    // A deletion that goes through saves the tree under this name, so its absence shows that the
    // call returned before saving.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("KVRTree.KVR"))));
}

// The boxes column gives short names in the order of showing; deletionBoxes turns them into the
// full requests.
void FolderOperationsTest::deletion_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("answerNo");
    QTest::addColumn<QString>("archiveFile");  // file made in Kanri_Dir before the deletion
    QTest::addColumn<QString>("kanriDir");     // relative to the program directory, "" for none
    QTest::addColumn<QStringList>("boxes");    // "confirm", "cancelled", "children", "root", "strdat", "killfailed"
    QTest::addColumn<bool>("removed");

    // The tree: A1 ─ B0000001 ─ #0000001, and A1 ─ B0000002.
    QTest::newRow("node with children") << "B0000001" << false << ""
                                        << "" << QStringList{"children"} << false;
    // Children are looked for before the root is: this root gets the box about children, and the
    // one about the root only when it stands alone.
    QTest::newRow("root with children") << "A1" << false << ""
                                        << "" << QStringList{"children"} << false;
    QTest::newRow("leaf folder, yes") << "B0000002" << false << ""
                                      << "" << QStringList{"confirm"} << true;
    QTest::newRow("leaf folder, no") << "B0000002" << true << ""
                                     << "" << QStringList{"confirm", "cancelled"} << false;
    QTest::newRow("archive node, no") << "#0000001" << true << "#0000001.LZH"
                                      << "" << QStringList{"confirm", "cancelled"} << false;
    QTest::newRow("archive node and its file") << "#0000001" << false << "#0000001.LZH"
                                               << "" << QStringList{"confirm", "strdat"} << true;
    // The missing file costs one more box but does not keep the node, which is already confirmed
    // for removal.
    QTest::newRow("archive node whose file is missing") << "#0000001" << false << ""
                                                        << "" << QStringList{"confirm", "strdat", "killfailed"} << true;
    // The file is found whatever the case of its extension, although the box names it with ".LZH".
    QTest::newRow("archive file spelt in lower case") << "#0000001" << false << "#0000001.lzh"
                                                      << "" << QStringList{"confirm", "strdat"} << true;
    // Only the file named after the deleted key may go, so this one counts as a missing file and
    // is left in place.
    QTest::newRow("another archive's file stays") << "#0000001" << false << "#0000002.LZH"
                                                  << "" << QStringList{"confirm", "strdat", "killfailed"} << true;
    // The directory has to be completed with a separator before the file name is joined to it;
    // "store" and "#0000001.LZH" would otherwise run together.
    QTest::newRow("Kanri_Dir without trailing separator") << "#0000001" << false << "#0000001.LZH"
                                                          << "store" << QStringList{"confirm", "strdat"} << true;
}

void FolderOperationsTest::deletion()
{
    QFETCH(QString, selected);
    QFETCH(bool, answerNo);
    QFETCH(QString, archiveFile);
    QFETCH(QString, kanriDir);
    QFETCH(QStringList, boxes);
    QFETCH(bool, removed);

    TestDirectory dir;
    Workspace workspace;
    // The keys in the table depend on this order: two folders B0000001 and B0000002, then the
    // first archive under the first folder.
    workspace.run(QStringLiteral("create A1"));
    workspace.run(QStringLiteral("create A1"));
    workspace.run(QStringLiteral("checkin B0000001"));
    // Where the archive is expected, always ending in a separator; dir.path() is taken as it is
    // and must bring its own. Kanri_Dir below is set without one.
    const QString store = kanriDir.isEmpty() ? dir.path() : dir.filePath(kanriDir) + QLatin1Char('/');
    workspace.Kanri_Dir = kanriDir.isEmpty() ? QString() : dir.filePath(kanriDir);
    if (!archiveFile.isEmpty())
        dir.write((kanriDir.isEmpty() ? QString() : kanriDir + QLatin1Char('/')) + archiveFile, "archive");
    if (answerNo)
        workspace.prompter.setNextAnswer(BoxAnswer::No);
    const int before = workspace.tree.size();

    const bool result = Tree_Folder_DELETE(workspace.tree, workspace.node(selected), workspace.state,
                                           QStringLiteral("user"), workspace.prompter);

    QCOMPARE(workspace.prompter.boxes, deletionBoxes(boxes, store + QStringLiteral("#0000001.LZH")));
    QCOMPARE(result, removed);
    QCOMPARE(workspace.tree.size(), removed ? before - 1 : before);
    QCOMPARE(workspace.node(selected) == nullptr, removed);
    // The tree file is written only when a node really went; a refused or cancelled deletion
    // leaves no file behind.
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("KVRTree.KVR"))), removed);
    if (!archiveFile.isEmpty()) {
        // The comparison stops before the extension, so it covers both spellings of the deleted
        // archive and leaves out "#0000002.LZH".
        const bool archiveGoes = removed && archiveFile.startsWith(QLatin1String("#0000001"));
        QCOMPARE(QFile::exists(store + archiveFile), !archiveGoes);
    }
    // Deleting an archive completes Kanri_Dir in place: an empty one becomes the program
    // directory, "store" gains its separator. A deletion that ends before the "Str_Dat=" box
    // leaves the variable as it was.
    if (boxes.contains(QLatin1String("strdat")))
        QCOMPARE(workspace.Kanri_Dir, store);
    else
        QCOMPARE(workspace.Kanri_Dir, kanriDir.isEmpty() ? QString() : dir.filePath(kanriDir));
}

void FolderOperationsTest::deletionRewritesTheTreeFile()
{
    TestDirectory dir;
    Workspace workspace;
    workspace.run(QStringLiteral("create A1"));
    workspace.run(QStringLiteral("create A1"));
    // Gives C0000001, so that the file has a record whose parent is not the root.
    workspace.run(QStringLiteral("create B0000002"));
    // The root alone cannot go, with or without children.
    Workspace lonely;
    Tree_Folder_DELETE(lonely.tree, lonely.root, lonely.state, QStringLiteral("user"), lonely.prompter);
    QCOMPARE(lonely.prompter.boxes, QList{kRootRefused});

    QVERIFY(Tree_Folder_DELETE(workspace.tree, workspace.node(QStringLiteral("B0000001")), workspace.state,
                               QStringLiteral("user"), workspace.prompter));
    const QByteArray bytes = dir.read(QStringLiteral("KVRTree.KVR"));
    // One record of 128 bytes for each node left: A1, B0000002 and C0000001.
    QCOMPARE(bytes.size(), 3 * 128);
    // The fields checked below adjoin: the parent's key at 24, the text at 24 + 20 = 44, the
    // node's own key at 44 + 30 = 74 and the picture numbers at 74 + 20 = 94.
    const auto field = [&](int record, int offset, int width) { return bytes.mid(record * 128 + offset, width); };
    const auto padded = [](const QByteArray& text, int width) { return text + QByteArray(width - text.size(), ' '); };
    // Every record begins with the same four bytes, a little-endian 3, which equals the number of
    // records. The explicit length keeps the zero bytes, at which a plain literal would end.
    for (int record = 0; record < 3; ++record)
        QCOMPARE(field(record, 0, 4), QByteArray("\x03\x00\x00\x00", 4));
    // A root has no parent key to store; the word "OYA" stands in its place.
    QCOMPARE(field(0, 24, 20), padded("OYA", 20));
    QCOMPARE(field(0, 74, 20), padded("A1", 20));
    QCOMPARE(field(1, 24, 20), padded("A1", 20));
    QCOMPARE(field(1, 74, 20), padded("B0000002", 20));
    // Widths count bytes, not characters: this text takes 11 and is filled up with 19 blanks. The
    // literal is split before the "2" because a hexadecimal escape would take that digit as its
    // own.
    QCOMPARE(field(1, 44, 30),
             padded("\x90\x56\x8B\x4B\xCC\xAB\xD9\xC0\xDE\xB0"
                    "2",
                    30));
    // The two picture numbers, shown as "1/2" in the node lists, are stored as single bytes and
    // not as digits.
    QCOMPARE(field(1, 94, 2), QByteArray("\x01\x02", 2));
    QCOMPARE(field(2, 24, 20), padded("B0000002", 20));
    QCOMPARE(field(2, 74, 20), padded("C0000001", 20));

    // The next deletion keeps this file as the backup.
    QVERIFY(Tree_Folder_DELETE(workspace.tree, workspace.node(QStringLiteral("C0000001")), workspace.state,
                               QStringLiteral("user"), workspace.prompter));
    // The backup is the earlier file byte for byte, and the new file is shorter by the one record
    // that went.
    QCOMPARE(dir.read(QStringLiteral("KVRTree.KVB")), bytes);
    QCOMPARE(dir.read(QStringLiteral("KVRTree.KVR")).size(), 2 * 128);
}

void FolderOperationsTest::failedTreeSaveIsReported()
{
    TestDirectory dir;
    Workspace workspace;
    workspace.run(QStringLiteral("create A1"));
    workspace.run(QStringLiteral("create A1"));
    const QByteArray before("previous tree");
    // Recognisable contents, so that a save that fails halfway would show as a changed or
    // shortened file.
    dir.write(QStringLiteral("KVRTree.KVR"), before);
    // A text the tree file cannot hold, set behind the operations' back.
    workspace.tree.setText(workspace.node(QStringLiteral("B0000002")), QStringLiteral("café"));

    // The result tells that the node was removed, not that the tree was saved; the failed save is
    // reported by a box alone.
    QVERIFY(Tree_Folder_DELETE(workspace.tree, workspace.node(QStringLiteral("B0000001")), workspace.state,
                               QStringLiteral("user"), workspace.prompter));
    // The confirmation comes first, then the failure.
    QCOMPARE(workspace.prompter.boxes.size(), 2);
    const MessageBoxRequest& failure = workspace.prompter.boxes.last();
    // Only the first line is fixed; what follows the line break is left open.
    QVERIFY(failure.text.startsWith(QStringLiteral("ツリーファイルを保存できませんでした\n")));
    QCOMPARE(failure.title, QStringLiteral("KVR Tree Save Error"));
    QCOMPARE(failure.icon, BoxIcon::Stop);
    // The removal is not undone when saving fails, so the tree in memory and the file on disk
    // differ from here on.
    QCOMPARE(workspace.nodes(), (QStringList{kRoot, "B0000002<A1 café 1/2"}));
    QCOMPARE(dir.read(QStringLiteral("KVRTree.KVR")), before);
}

void FolderOperationsTest::rename_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");  // empty: taken as typed

    const QString empty = QStringLiteral("フォルダー名を入力してください");
    const QString notSjis = QStringLiteral("フォルダー名に Shift_JIS で表せない文字があります");
    // The circled digit is not in the basic Shift_JIS set but in the Windows extension of it, so
    // this row fixes which of the two is accepted.
    QTest::newRow("kanji, half-width katakana, circled digit") << "議事録ﾌｫﾙﾀﾞｰ①"
                                                               << "";
    // Blanks do not make a name empty as long as something else is there; the row of blanks only
    // is the other side of this rule.
    QTest::newRow("blanks around a name") << " 議事録 "
                                          << "";
    QTest::newRow("one character") << "x"
                                   << "";
    QTest::newRow("empty") << "" << empty;
    QTest::newRow("blanks only") << "   " << empty;
    QTest::newRow("accented letter") << "café" << notSjis;
    QTest::newRow("emoji") << "書類😀" << notSjis;
}

void FolderOperationsTest::rename()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    // No value means that the name is accepted; otherwise it is the box to show.
    const std::optional<MessageBoxRequest> refused = renameRefusal(text);
    if (refusal.isEmpty())
        QVERIFY(!refused);
    else
        QCOMPARE(refused, std::optional(renameRefused(refusal)));
}

// The key alone decides whether there is a listing, and the disk decides only how the file name is
// spelt.
void FolderOperationsTest::archiveToListOnClick_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kanriDir");  // "" empty, "app" the program directory without "/", or a sub-folder
    QTest::addColumn<QString>("onDisk");    // archive file present in Kanri_Dir
    QTest::addColumn<QString>("listed");    // file name in Kanri_Dir, "" for no listing

    QTest::newRow("root lists nothing") << "A1"
                                        << ""
                                        << ""
                                        << "";
    QTest::newRow("folder lists nothing") << "B0000001"
                                          << ""
                                          << ""
                                          << "";
    // With no file present there is still a path, spelt with ".lzh"; the lookup does not report a
    // missing archive.
    QTest::newRow("empty Kanri_Dir is the program directory") << "#0000003"
                                                              << ""
                                                              << ""
                                                              << "#0000003.lzh";
    // The spelling found on the disk is returned, because on a file system that tells case apart
    // the default ".lzh" would not open this file.
    QTest::newRow("file written as .LZH is found") << "#0000003"
                                                   << ""
                                                   << "#0000003.LZH"
                                                   << "#0000003.LZH";
    QTest::newRow("file written as .lzh") << "#0000003"
                                          << ""
                                          << "#0000003.lzh"
                                          << "#0000003.lzh";
    QTest::newRow("mixed case name") << "#0000003"
                                     << "store"
                                     << "#0000003.Lzh"
                                     << "#0000003.Lzh";
    QTest::newRow("hash anywhere in the key") << "B#1"
                                              << "store"
                                              << ""
                                              << "B#1.lzh";
    QTest::newRow("blanks around the key are trimmed") << " #0000004 "
                                                       << "store"
                                                       << ""
                                                       << "#0000004.lzh";
}

void FolderOperationsTest::archiveToListOnClick()
{
    QFETCH(QString, key);
    QFETCH(QString, kanriDir);
    QFETCH(QString, onDisk);
    QFETCH(QString, listed);
    TestDirectory dir;
    Workspace workspace;
    Node* node = workspace.node(key);
    // Only A1 exists in a new workspace. All other keys are added with the picture numbers of an
    // archive, 3 and 3, so the row for B0000001 also shows that the pictures do not make a node an
    // archive.
    if (!node)
        workspace.tree.add(workspace.root, key, QStringLiteral("n"), 3, 3, &node);
    const QString store = kanriDir.isEmpty() ? dir.path() : dir.filePath(kanriDir) + QLatin1Char('/');
    workspace.Kanri_Dir = kanriDir.isEmpty() ? QString() : dir.filePath(kanriDir);
    // dir.write takes a path relative to the directory, so the front part is cut off again:
    // "store/" remains, or nothing when Kanri_Dir is empty.
    if (!onDisk.isEmpty())
        dir.write(store.mid(dir.path().size()) + onDisk, "x");

    // A lookup: the variable stays as it was (the click completes it itself).
    const std::optional<QString> path = archiveToList(*node, workspace.Kanri_Dir);
    QCOMPARE(workspace.Kanri_Dir, kanriDir.isEmpty() ? QString() : dir.filePath(kanriDir));
    // Rows without a listing end here, since there is no path to compare.
    if (listed.isEmpty()) {
        QVERIFY(!path);
        return;
    }
    // Returns from the test when there is no path, so the next line never dereferences an empty
    // optional.
    QVERIFY(path);
    QCOMPARE(*path, store + listed);
}

QTEST_MAIN(FolderOperationsTest)
#include "folderoperations_test.moc"
