// The file list: the open dialog's result forms, how they become items of
// List_File, and the buttons "登録ファイル" and "選択ファイル取消" in the real
// workspace window.

#include "FileListView.h"
#include "FileSelection.h"
#include "support/checkin_workspace.h"

#include <QTest>

using kvr::SelectedFile;

// The "items" column of the parsing table carries this type through QTest::addColumn and QFETCH,
// which work on Qt's meta-type system. The macro has to stand at global scope, ahead of the first
// column that uses the type.
Q_DECLARE_METATYPE(QVector<SelectedFile>)

namespace {

// Separator between the pieces of a result for several files. It is kept as a QChar because a
// QString made from a plain C string ends at the first NUL, so the separator could not be written
// inside such a literal.
const QChar NUL(0);

// Builds a result for several files: a NUL between neighbouring pieces, none before the first or
// after the last. Empty pieces count, so {"/docs", "a", "", "b"} yields two NULs in a row after
// "a".
QString joined(std::initializer_list<QString> pieces)
{
    QString result;
    bool first = true;
    for (const QString& piece : pieces) {
        // A flag rather than a test for an empty result: an empty first piece must still be
        // followed by its separator.
        if (!first)
            result += NUL;
        result += piece;
        first = false;
    }
    return result;
}

}  // namespace

char* toString(const SelectedFile& file)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside a file name is not
    // replaced by the folder. qstrdup copies the text out of the temporary byte array, which dies
    // with this statement; the caller owns the copy and frees it with delete[].
    return qstrdup(QStringLiteral("{name=\"%1\" folder=\"%2\"}").arg(file.name, file.folder).toUtf8().constData());
}

// Each slot ending in _data fills the table for the slot of the same name without the ending,
// which QTest then runs once per row. The first group calls the functions of kvr directly; the
// second drives a workspace window through the fixture, a fresh one for each run.
class FileSelectionTest : public QObject {
    Q_OBJECT
private slots:
    void parsesResultForms_data();
    void parsesResultForms();
    void buildsResultsFromPaths_data();
    void buildsResultsFromPaths();
    void listedFileLeadsBackToPickedPath_data();
    void listedFileLeadsBackToPickedPath();
    void fullPathOfListedFile_data();
    void fullPathOfListedFile();

    void openDialogListsPickedFiles_data();
    void openDialogListsPickedFiles();
    void openDialogAsksForAnyFile();
    void refusesWhileMembersAreShown();
    void droppedFilesAreListedByFolder();
    void clearButtonEmptiesList();
};

// The two forms differ in the folder they give. Without a NUL the text is cut after its last "/",
// so "/docs/a.txt" gives the folder "/docs/". With NULs the first piece is the folder exactly as
// it stands, so "/docs", "b.txt", "a.txt" gives "/docs" for both names.
void FileSelectionTest::parsesResultForms_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QVector<SelectedFile>>("items");
    using Items = QVector<SelectedFile>;

    QTest::newRow("one file keeps the separator after its folder")
        << QStringLiteral("/docs/a.txt") << Items{{"a.txt", "/docs/"}};
    QTest::newRow("one file in the root") << QStringLiteral("/a.txt") << Items{{"a.txt", "/"}};
    QTest::newRow("one file without a folder") << QStringLiteral("a.txt") << Items{{"a.txt", ""}};
    QTest::newRow("one file: blanks of the name and the folder stay")
        << QStringLiteral(" d /my docs/ a b.txt ") << Items{{" a b.txt ", " d /my docs/"}};
    QTest::newRow("several files: folder without separator")
        << joined({"/docs", "b.txt", "a.txt"}) << Items{{"b.txt", "/docs"}, {"a.txt", "/docs"}};
    QTest::newRow("several files in the root keep the root's separator")
        << joined({"/", "a", "b"}) << Items{{"a", "/"}, {"b", "/"}};
    // Trimming the folder would turn "/docs /d " into "/docs /d", which is a different folder on
    // disk, so blanks must survive in the folder as well as in the names.
    QTest::newRow("several files: a folder ending in a blank is that folder, not its sibling")
        << joined({"/docs /d ", " a ", "b"}) << Items{{" a ", "/docs /d "}, {"b", "/docs /d "}};
    QTest::newRow("several files: Japanese folder and names")
        << joined({"/文書/新規ﾌｫﾙﾀﾞｰ", "①報告.txt", "㈱見積.xls"})
        << Items{{"①報告.txt", "/文書/新規ﾌｫﾙﾀﾞｰ"}, {"㈱見積.xls", "/文書/新規ﾌｫﾙﾀﾞｰ"}};
    QTest::newRow("several names without any folder") << joined({"a", "b"}) << Items{{"a", ""}, {"b", ""}};
    // The first piece is a folder only if a NUL follows the last "/". Here the only "/" comes
    // after the only NUL, so "x" is a name too, and "y/z" is not split.
    QTest::newRow("no NUL after the last separator: no folder, names from the start")
        << joined({"x", "y/z"}) << Items{{"x", ""}, {"y/z", ""}};
    // A closing NUL ends the last name instead of starting another; only an empty piece between
    // two NULs, as in the next row, becomes an item.
    QTest::newRow("a NUL at the end adds no empty name") << (joined({"/docs", "a"}) + NUL) << Items{{"a", "/docs"}};
    QTest::newRow("two NULs in a row give an empty name")
        << joined({"/docs", "a", "", "b"}) << Items{{"a", "/docs"}, {"", "/docs"}, {"b", "/docs"}};
    QTest::newRow("a name with a backslash is one name")
        << QStringLiteral("/docs/a\\b.txt") << Items{{"a\\b.txt", "/docs/"}};
}

void FileSelectionTest::parsesResultForms()
{
    QFETCH(QString, result);
    QFETCH(QVector<SelectedFile>, items);
    QCOMPARE(kvr::parseSelectionResult(result), items);
}

// Paths are grouped by folder, in the order each folder first appears. A folder with one path
// gives that full path, a folder with several gives the NUL form: "/x/1", "/y/2", "/x/3" becomes
// "/x" with "1" and "3", then "/y/2".
void FileSelectionTest::buildsResultsFromPaths_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("results");

    QTest::newRow("nothing picked") << QStringList() << QStringList();
    QTest::newRow("one file: its full path") << QStringList{"/docs/a.txt"} << QStringList{"/docs/a.txt"};
    QTest::newRow("several files of one folder, in the given order")
        << QStringList{"/docs/b.txt", "/docs/a.txt"} << QStringList{joined({"/docs", "b.txt", "a.txt"})};
    QTest::newRow("several files in the root") << QStringList{"/a", "/b"} << QStringList{joined({"/", "a", "b"})};
    QTest::newRow("dropped from two folders: one result per folder")
        << QStringList{"/x/1", "/y/2", "/x/3"} << QStringList{joined({"/x", "1", "3"}), "/y/2"};
}

void FileSelectionTest::buildsResultsFromPaths()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, results);
    QCOMPARE(kvr::selectionResults(paths), results);
}

// Round trip: paths to results, results to items, items back to paths. It holds the three
// functions to one agreement about when a folder carries its separator.
void FileSelectionTest::listedFileLeadsBackToPickedPath_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("alone") << QStringList{"/home/user/文書/a.txt"};
    QTest::newRow("alone in the root") << QStringList{"/a.txt"};
    QTest::newRow("together") << QStringList{"/home/user/a.txt", "/home/user/b c.txt"};
    QTest::newRow("together in the root") << QStringList{"/a.txt", "/b.txt"};
    QTest::newRow("names with blanks at both ends") << QStringList{"/d/ a ", "/d/b "};
    QTest::newRow("folders ending in a blank") << QStringList{"/d /a", "/d /b", "/x /c"};
    QTest::newRow("mixed folders") << QStringList{"/x/1", "/y/2", "/x/3", "/4"};
}

void FileSelectionTest::listedFileLeadsBackToPickedPath()
{
    QFETCH(QStringList, paths);
    QStringList listed;
    for (const QString& result : kvr::selectionResults(paths)) {
        for (const SelectedFile& file : kvr::parseSelectionResult(result))
            listed.append(kvr::selectedFilePath(file.folder, file.name));
    }
    // Grouping by folder may change the order: "/x/1", "/y/2", "/x/3", "/4" comes back with "/x/3"
    // ahead of "/y/2". Sorting both sides leaves that out but still catches a lost or doubled
    // path.
    QStringList expected = paths;
    expected.sort();
    listed.sort();
    QCOMPARE(listed, expected);
}

// A separator is added only where the folder does not already end in one, so "/docs/" and "/docs"
// lead to the same path. An empty folder gets one as well, which makes "/a.txt".
void FileSelectionTest::fullPathOfListedFile_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("folder picked alone") << "/docs/"
                                         << "a.txt"
                                         << "/docs/a.txt";
    QTest::newRow("folder picked together") << "/docs"
                                            << "a.txt"
                                            << "/docs/a.txt";
    QTest::newRow("root") << "/"
                          << "a.txt"
                          << "/a.txt";
    QTest::newRow("no folder") << ""
                               << "a.txt"
                               << "/a.txt";
}

void FileSelectionTest::fullPathOfListedFile()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(kvr::selectedFilePath(folder, name), path);
}

void FileSelectionTest::openDialogListsPickedFiles_data()
{
    QTest::addColumn<QList<QStringList>>("picks");  // one entry per use of the dialog, names in "d/"
    QTest::addColumn<QStringList>("items");         // text|folder|icon, %D the folder "d"

    QTest::newRow("one file: folder with separator") << QList<QStringList>{{"a.txt"}} << QStringList{"a.txt|%D/|3"};
    QTest::newRow("several: folder without separator, sorted")
        << QList<QStringList>{{"b.txt", "A.txt"}} << QStringList{"A.txt|%D|3", "b.txt|%D|3"};
    // "b" is picked alone, so its folder ends in a separator while those of "a" and "c" do not.
    // The order follows the name regardless of that difference.
    QTest::newRow("a later pick is sorted in among earlier ones")
        << QList<QStringList>{{"c", "a"}, {"b"}} << QStringList{"a|%D|3", "b|%D/|3", "c|%D|3"};
    QTest::newRow("the same file twice is listed twice")
        << QList<QStringList>{{"a"}, {"a"}} << QStringList{"a|%D/|3", "a|%D/|3"};
    // An empty pick stands for cancel. It still counts as a use of the dialog in the check on
    // openRequests.
    QTest::newRow("cancel leaves the list as it was") << QList<QStringList>{{"a"}, {}} << QStringList{"a|%D/|3"};
    QTest::newRow("blanks of a name are kept") << QList<QStringList>{{" x ", "y"}} << QStringList{" x |%D|3", "y|%D|3"};
}

void FileSelectionTest::openDialogListsPickedFiles()
{
    QFETCH(QList<QStringList>, picks);
    QFETCH(QStringList, items);
    kvr::test::WorkspaceFixture workspace;
    // Kept without a closing separator so that the rows can spell out either form, "%D" or "%D/".
    const QString folder = workspace.appPath() + QStringLiteral("d");
    for (const QStringList& names : picks) {
        QStringList paths;
        for (const QString& name : names)
            paths.append(workspace.directory.write(QStringLiteral("d/") + name, "x"));
        workspace.pickFiles(paths);
    }
    QStringList expected;
    for (const QString& item : items)
        expected.append(QString(item).replace(QStringLiteral("%D"), folder));
    QCOMPARE(workspace.listedItems(), expected);
    QCOMPARE(workspace.prompter.openRequests.size(), picks.size());
    QVERIFY(workspace.prompter.boxes.isEmpty());
}

void FileSelectionTest::openDialogAsksForAnyFile()
{
    kvr::test::WorkspaceFixture workspace;
    workspace.click(3);
    QCOMPARE(workspace.prompter.openRequests.size(), 1);
    QCOMPARE(workspace.prompter.openRequests[0].title, QStringLiteral("開く"));
    QCOMPARE(workspace.prompter.openRequests[0].filter, QStringLiteral("すべてのﾌｧｲﾙ (*.*)"));
    QCOMPARE(workspace.document->List_File()->count(), 0);
}

// Both ways of adding files, the dialog and a drop, are refused while an archive's members fill
// the list, each with the same box.
void FileSelectionTest::refusesWhileMembersAreShown()
{
    kvr::test::WorkspaceFixture workspace;
    kvr::Node* archive = workspace.addArchiveNode(workspace.root(), QStringLiteral("#0000001"), QStringLiteral("書庫"),
                                                  {{QStringLiteral("dir/member.txt"), "m"}});
    workspace.select(archive);
    workspace.model.nodeClick(*workspace.document, archive);
    const QString source = workspace.writeSource(QStringLiteral("a.txt"), "x");
    const kvr::MessageBoxRequest refusal = kvr::test::stopBox(
        QStringLiteral("展開されたファイルが表示されているため追加できません\n選択ファイル取消ボタンを押してください"),
        QStringLiteral("KVR List Error"));

    workspace.pickFiles({source});
    workspace.document->addDroppedFiles({source});
    // The extra parentheses keep the comma inside the braces from being read as a further argument
    // of the QCOMPARE macro.
    QCOMPARE(workspace.prompter.boxes, (QList<kvr::MessageBoxRequest>{refusal, refusal}));
    // The refusal comes before the dialog, so the user is not asked to pick files that would then
    // be turned away.
    QVERIFY(workspace.prompter.openRequests.isEmpty());
    QCOMPARE(workspace.listedItems(), QStringList{"member.txt|dir/|5"});

    // Once emptied, the dialog opens again.
    workspace.click(4);
    workspace.pickFiles({source});
    QCOMPARE(workspace.listedItems(), QStringList{"a.txt|" + workspace.appPath() + "sources/|3"});
}

void FileSelectionTest::droppedFilesAreListedByFolder()
{
    kvr::test::WorkspaceFixture workspace;
    const QString x1 = workspace.writeSource(QStringLiteral("x/1"), "1");
    const QString x2 = workspace.writeSource(QStringLiteral("x/2"), "2");
    const QString y3 = workspace.writeSource(QStringLiteral("y/3"), "3");
    const QString sources = workspace.appPath() + QStringLiteral("sources/");
    // The paths of folder x are split by one of y, and the last entry is the folder x itself,
    // which adds no item. x has two files and is listed without a separator, y has one and keeps
    // it.
    workspace.document->addDroppedFiles({x1, y3, x2, sources + QStringLiteral("x")});
    QCOMPARE(workspace.listedItems(),
             (QStringList{"1|" + sources + "x|3", "2|" + sources + "x|3", "3|" + sources + "y/|3"}));
}

void FileSelectionTest::clearButtonEmptiesList()
{
    kvr::test::WorkspaceFixture workspace;
    workspace.pickFiles(
        {workspace.writeSource(QStringLiteral("a"), "x"), workspace.writeSource(QStringLiteral("b"), "y")});
    QCOMPARE(workspace.document->List_File()->count(), 2);
    workspace.click(4);
    QCOMPARE(workspace.document->List_File()->count(), 0);
    // A second click finds the list already empty and must leave it so.
    workspace.click(4);
    QCOMPARE(workspace.document->List_File()->count(), 0);
}

QTEST_MAIN(FileSelectionTest)
#include "fileselection_test.moc"
