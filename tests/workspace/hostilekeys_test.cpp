// Archive node keys from a tree file that name something other than one file
// directly in the document management directory ("#dir/../../x" with a folder
// "#dir" there): a click, a check-out and a deletion through the real window
// refuse them with a box before any file is read, extracted or deleted, and
// the node can still be deleted.

#include "Document.h"
#include "FileListView.h"
#include "FolderOperations.h"
#include "LhaCommandRunner.h"
#include "LibraryArchiver.h"
#include "RecordingHelpWindows.h"
#include "ScriptedPrompter.h"
#include "TestDirectory.h"
#include "TreeFile.h"
#include "TreeView.h"

#include <QAction>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace kvr;
using namespace kvr::test;

namespace {

// Where each hostile key of the table would lead, relative to the program
// directory: archives a user keeps there, which no operation on the node may touch.
const QStringList kDecoys{QStringLiteral("#x.LZH"), QStringLiteral("x.LZH"), QStringLiteral("kanri/#x.LZH"),
                          QStringLiteral("kanri/x.LZH")};

// The window over a program directory whose tree file holds A1 ─ B0000001 ─ the key.
struct HostileTree {
    explicit HostileTree(const QString& key)
    {
        QDir().mkpath(directory.filePath(QStringLiteral("kanri/#dir")));
        QDir().mkpath(directory.filePath(QStringLiteral("kanri/#0000001.LZH")));
        QDir().mkpath(directory.filePath(QStringLiteral("out")));
        ScriptedPrompter quiet;
        const QString source = directory.write(QStringLiteral("src/secret.txt"), "a document outside the node");
        for (const QString& decoy : kDecoys)
            QVERIFY(Lha_Command_EXEC(library, quiet, QStringLiteral("a"), QStringLiteral(" -x1r0"),
                                     directory.filePath(decoy), directory.filePath(QStringLiteral("src/")), source));
        for (const QString& decoy : kDecoys)
            decoys.insert(decoy, directory.read(decoy));

        NodeTree tree;
        Node* root = nullptr;
        Node* folder = nullptr;
        tree.add(nullptr, QStringLiteral("A1"), QStringLiteral("tester"), 4, 4, &root);
        tree.add(root, QStringLiteral("B0000001"), QStringLiteral("folder"), 1, 2, &folder);
        tree.add(folder, key, QStringLiteral("hostile"), 3, 3);
        QByteArray bytes;
        QString error;
        QVERIFY(encodeTreeFile(tree, QStringLiteral("tester"), bytes, error));
        directory.write(QStringLiteral("KVRTree.KVR"), bytes);

        Ini_Table_INIT(settings);
        settings.setValue(QStringLiteral("Kanri Dir"), directory.filePath(QStringLiteral("kanri/")));
        settings.setValue(QStringLiteral("Tenkai Dir"), directory.filePath(QStringLiteral("out/")));
        Ini_Values_APPLY(settings);
        model = std::make_unique<Workspace>(settings, prompter, library);
        document = std::make_unique<Document>(*model, help);
        document->load();
        document->show();
        node = model->tree().find(key);
        prompter.clearRecord();
    }

    // Nothing outside the node was read (no member listed), extracted or deleted.
    void verifyUntouched() const
    {
        QCOMPARE(document->List_File()->count(), 0);
        QCOMPARE(QDir(directory.filePath(QStringLiteral("out"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
        for (const QString& decoy : kDecoys)
            QCOMPARE(directory.read(decoy), decoys.value(decoy));
    }

    TestDirectory directory;
    Settings settings;
    ScriptedPrompter prompter;
    LibraryArchiver library{&prompter};
    std::unique_ptr<Workspace> model;
    RecordingHelpWindows help;
    std::unique_ptr<Document> document;
    Node* node = nullptr;
    QMap<QString, QByteArray> decoys;
};

}  // namespace

class HostileKeysTest : public QObject {
    Q_OBJECT
private slots:
    void refusedBeforeAnyFileIsTouched_data();
    void refusedBeforeAnyFileIsTouched();
};

void HostileKeysTest::refusedBeforeAnyFileIsTouched_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("operation");
    for (const char* key : {"../#x", "/#x", "#dir/../../x", "#0000001.LZH/../x"})
        for (const char* operation : {"select", "check-out", "delete"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(key, operation))) << key << operation;
}

void HostileKeysTest::refusedBeforeAnyFileIsTouched()
{
    QFETCH(QString, key);
    QFETCH(QString, operation);
    HostileTree workspace(key);
    QVERIFY(workspace.node);
    TreeView* view = workspace.document->TreeView1();
    view->ensureVisible(workspace.node);
    // A click, as the user makes it: the node click lists an archive node's members.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->nodeRect(workspace.node).center());
    QCOMPARE(workspace.document->selectedNode(), workspace.node);
    const MessageBoxRequest refused = archiveKeyRefusedBox(key);
    // Every key here holds "#", so the click takes it for an archive node.
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>{refused});
    workspace.prompter.clearRecord();
    const bool archiveNode = key.startsWith(QLatin1Char('#'));

    if (operation == QLatin1String("check-out")) {
        workspace.prompter.setNextAnswer(BoxAnswer::Yes);
        workspace.prompter.setNextOverwrite(OverwriteAnswer::YesToAll);
        QTest::mouseClick(workspace.document->Command1(1), Qt::LeftButton);
        // A key that does not begin with "#" is a folder to check-out, refused as the program refuses one.
        QCOMPARE(workspace.prompter.boxes.size(), 1);
        if (archiveNode)
            QCOMPARE(workspace.prompter.boxes[0], refused);
        else
            QCOMPARE(workspace.prompter.boxes[0].title, QStringLiteral("KVR Folder Error"));
    } else if (operation == QLatin1String("delete")) {
        workspace.prompter.setNextAnswer(BoxAnswer::Yes);
        workspace.document->menuAction(QStringLiteral("nmuFolder(1)"))->trigger();
        QVERIFY(!workspace.model->tree().find(key));
        QCOMPARE(workspace.prompter.boxes.size(), archiveNode ? 2 : 1);
        QCOMPARE(workspace.prompter.boxes[0].title, QStringLiteral("KVR 確認"));
        if (archiveNode)
            QCOMPARE(workspace.prompter.boxes[1], archiveKeyRefusedBox(key, true));
        NodeTree saved;
        QVERIFY(Tree_File_LOAD(saved, QStringLiteral("tester")).ok);
        QVERIFY(saved.find(QStringLiteral("B0000001")));
        QVERIFY(!saved.find(key));
    }
    workspace.verifyUntouched();
}

QTEST_MAIN(HostileKeysTest)
#include "hostilekeys_test.moc"
