// Folder creation and member listing through the workspace window, as the
// user starts them: Tree_Folder_CREATE with the root selected, and a click on
// an archive node, which lists the archive in List_File through the real
// library. Each figure is checked before it is printed.
//
//   create    a folder in a level of 1,000 and of 10,000 folders
//   list      archives of 1,000 and of 10,000 members (written by the library)
//   peer      `lhasa l` of the 10,000-member archive, in the same run
//
// Goals: listing 10,000 members takes at most 12 times as long as 1,000, and
// at most 3 times as long as lhasa.

#include "Document.h"
#include "FileListView.h"
#include "LhaCommandRunner.h"
#include "LibraryArchiver.h"
#include "RecordingHelpWindows.h"
#include "TreeFile.h"
#include "TreeView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kvr;

namespace {

int g_runs = 5;

// Answers every question with its default and counts the boxes: a benchmark
// run that shows one has failed.
class CountingPrompter : public Prompter {
public:
    int boxes = 0;
    BoxAnswer message(const MessageBoxRequest& request) override
    {
        ++boxes;
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        return request.defaultButton;
    }
    void beep() override {}
    QStringList openFiles(const OpenFilesRequest&) override { return {}; }
    DirectoryChoice pickDirectory() override { return {}; }
    OverwriteAnswer askOverwrite(const QString&) override { return OverwriteAnswer::No; }
};

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "folders bench: %s\n", qPrintable(what));
    std::exit(1);
}

// The median of g_runs timings of `work`, in milliseconds; `prepare` runs
// before each timing, outside it.
double medianMs(const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < g_runs; ++run) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A program directory whose tree file holds the root, `folders` folders
// under it, and one folder holding the archive node #0000001.
void writeTreeFile(const QString& directory, int folders)
{
    NodeTree tree;
    Node* root = nullptr;
    tree.add(nullptr, QStringLiteral("A1"), QStringLiteral("bench"), 4, 4, &root);
    for (int number = 1; number <= folders; ++number)
        tree.add(root, QStringLiteral("B%1").arg(number, 7, 10, QLatin1Char('0')), QStringLiteral("folder"), 1, 2);
    Node* holder = nullptr;
    tree.add(root, QStringLiteral("B9000000"), QStringLiteral("archives"), 1, 2, &holder);
    tree.add(holder, QStringLiteral("#0000001"), QStringLiteral("archive"), 3, 3);
    QByteArray bytes;
    QString error;
    if (!encodeTreeFile(tree, QStringLiteral("bench"), bytes, error))
        fail(error);
    QFile file(directory + QStringLiteral("KVRTree.KVR"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write the tree file"));
}

struct Window {
    explicit Window(const QString& directory, int folders)
    {
        writeTreeFile(directory, folders);
        setAppPath(directory);
        Ini_Table_INIT(settings);
        document = std::make_unique<Document>(workspace, help);
        document->load();
        document->show();
        QApplication::processEvents();
    }
    Settings settings;
    CountingPrompter prompter;
    LibraryArchiver archiver;
    Workspace workspace{settings, prompter, archiver};
    test::RecordingHelpWindows help;
    std::unique_ptr<Document> document;
};

double createFolderMs(const QString& directory, int folders)
{
    Window window(directory, folders);
    Node* root = window.workspace.tree().find(QStringLiteral("A1"));
    window.document->selectNode(root);
    // The created folder is deleted again before the next run, so every run
    // finds the same level.
    Node* created = nullptr;
    const QString expectedKey = QStringLiteral("B%1").arg(folders + 1, 7, 10, QLatin1Char('0'));
    const double ms = medianMs(
        [&] {
            if (created) {
                window.workspace.tree().removeLeaf(created);
                created = nullptr;
            }
            window.document->selectNode(root);
        },
        [&] {
            window.workspace.Tree_Folder_CREATE(*window.document);
            created = window.workspace.tree().find(expectedKey);
        });
    if (!created || created->parent != root || created->text != QStringLiteral("新規ﾌｫﾙﾀﾞｰ%1").arg(folders + 2)
        || window.prompter.boxes != 0)
        fail(QStringLiteral("folder creation in a level of %1 gave the wrong node").arg(folders));
    return ms;
}

// Writes `members` small files under work/src<members>/docs/ and packs them
// with one "a" command through the runner, as #0000001.LZH of `directory`.
void makeArchive(const QString& work, const QString& directory, int members)
{
    const QString source = QStringLiteral("%1/src%2/").arg(work).arg(members);
    QDir().mkpath(source + QStringLiteral("docs"));
    for (int i = 0; i < members; ++i) {
        QFile file(source + QStringLiteral("docs/member%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write a member"));
        file.write(QByteArray("member ") + QByteArray::number(i) + '\n');
    }
    CountingPrompter prompter;
    LibraryArchiver archiver;
    if (!Lha_Command_EXEC(archiver, prompter, QStringLiteral("a"), QStringLiteral(" -x1r1"),
                          directory + QStringLiteral("#0000001.LZH"), source, source + QStringLiteral("docs")))
        fail(QStringLiteral("cannot pack %1 members").arg(members));
}

double listMs(const QString& work, int members)
{
    const QString directory = QStringLiteral("%1/app%2/").arg(work).arg(members);
    QDir().mkpath(directory);
    makeArchive(work, directory, members);
    Window window(directory, 0);
    Node* archive = window.workspace.tree().find(QStringLiteral("#0000001"));
    window.document->selectNode(archive);
    FileListView* list = window.document->List_File();
    const double ms = medianMs([] {},
                               [&] {
                                   window.workspace.nodeClick(*window.document, archive);
                                   // The rows must be on screen, not only in the model.
                                   QApplication::processEvents();
                               });
    // The folder "docs/" is stored as a member of its own, listed first.
    const QList<FileListItem> rows = list->items();
    if (rows.size() != members + 1 || window.prompter.boxes != 0 || rows.first().text != QString())
        fail(QStringLiteral("listing %1 members gave %2 rows").arg(members).arg(rows.size()));
    for (int i = 1; i <= members; i += members / 10) {
        const FileListItem& row = rows.at(i);
        if (row.smallIcon != 5 || row.subItem1 != QStringLiteral("docs/")
            || !row.text.startsWith(QStringLiteral("member")))
            fail(QStringLiteral("row %1 of the %2-member listing is wrong").arg(i).arg(members));
    }
    return ms;
}

double lhasaListMs(const QString& lhasa, const QString& archive, int members)
{
    QByteArray output;
    const double ms = medianMs([] {},
                               [&] {
                                   QProcess peer;
                                   peer.start(lhasa, {QStringLiteral("l"), archive});
                                   if (!peer.waitForFinished(60000) || peer.exitCode() != 0)
                                       fail(QStringLiteral("lhasa l failed"));
                                   output = peer.readAllStandardOutput();
                               });
    if (output.count("docs/member") != members)
        fail(QStringLiteral("lhasa listed %1 members, not %2").arg(output.count("docs/member")).arg(members));
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // --short (what make test runs): a tenth of each size, one run, no goal checked.
    QStringList arguments = QApplication::arguments().mid(1);
    const bool shortRun = arguments.removeAll(QStringLiteral("--short")) > 0;
    if (!arguments.isEmpty())
        g_runs = std::max(1, arguments.first().toInt());
    if (shortRun)
        g_runs = 1;
    const int small = shortRun ? 100 : 1000;
    const int large = small * 10;
    const QString lhasa = QStandardPaths::findExecutable(QStringLiteral("lhasa"));
    if (lhasa.isEmpty())
        fail(QStringLiteral("lhasa is not installed (apt-get install lhasa)"));
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("no temporary directory"));

    const QString createDir = work.path() + QStringLiteral("/create/");
    QDir().mkpath(createDir);
    const double createSmall = createFolderMs(createDir, small);
    const double createLarge = createFolderMs(createDir, large);
    std::printf("create a folder beside %6d folders: %8.3f ms\n", small, createSmall);
    std::printf("create a folder beside %6d folders: %8.3f ms  (%.1fx the %d level)\n", large, createLarge,
                createLarge / createSmall, small);

    const double listSmall = listMs(work.path(), small);
    const double listLarge = listMs(work.path(), large);
    const double peerLarge = lhasaListMs(lhasa, work.path() + QStringLiteral("/app%1/#0000001.LZH").arg(large), large);
    const double growth = listLarge / listSmall;
    const double versusPeer = listLarge / peerLarge;
    std::printf("list %6d members:               %8.2f ms\n", small, listSmall);
    std::printf("list %6d members:               %8.2f ms  (%.2fx the %d listing, goal <= 12)\n", large, listLarge,
                growth, small);
    std::printf("lhasa l, %6d members:           %8.2f ms  (Kavrun %.2fx lhasa, goal <= 3)\n", large, peerLarge,
                versusPeer);
    setAppPath(QString());
    if (shortRun) {
        std::printf("goals not checked (--short)\n");
        return 0;
    }
    const bool met = growth <= 12 && versusPeer <= 3;
    std::printf("%s\n", met ? "goals met" : "GOALS MISSED");
    return met ? 0 : 2;
}
