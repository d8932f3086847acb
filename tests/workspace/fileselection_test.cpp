// The file list: the open dialog's result forms, how they become items of
// List_File, and the buttons "登録ファイル" and "選択ファイル取消" in the real
// workspace window.

#include "FileSelection.h"

#include <QTest>

using kvr::SelectedFile;

Q_DECLARE_METATYPE(QVector<SelectedFile>)

namespace {

const QChar NUL(0);

QString joined(std::initializer_list<QString> pieces)
{
    QString result;
    bool first = true;
    for (const QString& piece : pieces) {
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
    return qstrdup(QStringLiteral("{name=\"%1\" folder=\"%2\"}").arg(file.name, file.folder).toUtf8().constData());
}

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
};

void FileSelectionTest::parsesResultForms_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QVector<SelectedFile>>("items");
    using Items = QVector<SelectedFile>;

    QTest::newRow("one file keeps the separator after its folder")
        << QStringLiteral("/docs/a.txt") << Items{{"a.txt", "/docs/"}};
    QTest::newRow("one file in the root") << QStringLiteral("/a.txt") << Items{{"a.txt", "/"}};
    QTest::newRow("one file without a folder") << QStringLiteral("a.txt") << Items{{"a.txt", ""}};
    QTest::newRow("one file: blanks of the name stay, the folder's go")
        << QStringLiteral("  /my docs/ a b.txt ") << Items{{" a b.txt ", "/my docs/"}};
    QTest::newRow("several files: folder without separator")
        << joined({"/docs", "b.txt", "a.txt"}) << Items{{"b.txt", "/docs"}, {"a.txt", "/docs"}};
    QTest::newRow("several files in the root keep the root's separator")
        << joined({"/", "a", "b"}) << Items{{"a", "/"}, {"b", "/"}};
    QTest::newRow("several files: folder trimmed, names not")
        << joined({"  /docs  ", " a ", "b"}) << Items{{" a ", "/docs"}, {"b", "/docs"}};
    QTest::newRow("several files: Japanese folder and names")
        << joined({"/文書/新規ﾌｫﾙﾀﾞｰ", "①報告.txt", "㈱見積.xls"})
        << Items{{"①報告.txt", "/文書/新規ﾌｫﾙﾀﾞｰ"}, {"㈱見積.xls", "/文書/新規ﾌｫﾙﾀﾞｰ"}};
    QTest::newRow("several names without any folder")
        << joined({"a", "b"}) << Items{{"a", ""}, {"b", ""}};
    QTest::newRow("no NUL after the last separator: no folder, names from the start")
        << joined({"x", "y/z"}) << Items{{"x", ""}, {"y/z", ""}};
    QTest::newRow("a NUL at the end adds no empty name")
        << (joined({"/docs", "a"}) + NUL) << Items{{"a", "/docs"}};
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

void FileSelectionTest::listedFileLeadsBackToPickedPath_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("alone") << QStringList{"/home/user/文書/a.txt"};
    QTest::newRow("alone in the root") << QStringList{"/a.txt"};
    QTest::newRow("together") << QStringList{"/home/user/a.txt", "/home/user/b c.txt"};
    QTest::newRow("together in the root") << QStringList{"/a.txt", "/b.txt"};
    QTest::newRow("names with blanks at both ends") << QStringList{"/d/ a ", "/d/b "};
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
    QStringList expected = paths;
    expected.sort();
    listed.sort();
    QCOMPARE(listed, expected);
}

void FileSelectionTest::fullPathOfListedFile_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("folder picked alone") << "/docs/" << "a.txt" << "/docs/a.txt";
    QTest::newRow("folder picked together") << "/docs" << "a.txt" << "/docs/a.txt";
    QTest::newRow("root") << "/" << "a.txt" << "/a.txt";
    QTest::newRow("no folder") << "" << "a.txt" << "/a.txt";
}

void FileSelectionTest::fullPathOfListedFile()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(kvr::selectedFilePath(folder, name), path);
}

QTEST_MAIN(FileSelectionTest)
#include "fileselection_test.moc"
