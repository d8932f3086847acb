// How the workspace window copes with large trees: tree files of 4,096 and
// 32,767 nodes (folders four levels deep, archive nodes under the deepest
// folders) are loaded into a real Document window, shown, and saved again.
// Prints each time and t(32,767)/t(4,096); the window's work should grow
// linearly (ratio at most about 10) and 32,767 nodes load in under a second.

#include "Document.h"
#include "FailingPrompter.h"
#include "FileListView.h"
#include "IdleArchiver.h"
#include "RecordingHelpWindows.h"
#include "Settings.h"
#include "TreeFile.h"
#include "TreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace kvr;

namespace {

using test::FailingPrompter;

constexpr int Branching = 6;  // folders per folder, levels B to E: 6 + 36 + 216 + 1296

// Root, four levels of folders, then the archive nodes spread over the
// deepest folders, in the order a user would have added them.
void generate(NodeTree& tree, int nodeCount)
{
    Node* root = nullptr;
    tree.add(nullptr, QStringLiteral("A1"), QStringLiteral("root"), 4, 4, &root);
    QVector<Node*> level{root};
    int folderNumber = 0;
    for (char marker = 'B'; marker <= 'E'; ++marker) {
        QVector<Node*> next;
        for (Node* parent : level)
            for (int i = 0; i < Branching && tree.size() < nodeCount; ++i) {
                Node* folder = nullptr;
                const int number = ++folderNumber;
                tree.add(parent, QStringLiteral("%1%2").arg(QLatin1Char(marker)).arg(number, 7, 10, QLatin1Char('0')),
                         QStringLiteral("フォルダ%1").arg(number), 1, 2, &folder);
                next.append(folder);
            }
        level = next;
    }
    for (int archive = 1; tree.size() < nodeCount; ++archive)
        tree.add(level[archive % level.size()], QStringLiteral("#%1").arg(archive, 7, 10, QLatin1Char('0')),
                 QStringLiteral("書庫%1").arg(archive), 3, 3);
}

struct Timing {
    double loadMs = 0;
    double saveMs = 0;
};

Timing measure(int nodeCount, const QString& directory)
{
    setAppPath(directory);
    QFile::remove(directory + QStringLiteral("/KVRTree.KVB"));
    {
        NodeTree tree;
        generate(tree, nodeCount);
        QByteArray bytes;
        QString error;
        if (!encodeTreeFile(tree, QStringLiteral("bench"), bytes, error) || tree.size() != nodeCount) {
            std::fprintf(stderr, "cannot build a tree of %d nodes: %s\n", nodeCount, qPrintable(error));
            std::exit(1);
        }
        QFile file(directory + QStringLiteral("/KVRTree.KVR"));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::exit(1);
    }

    Settings settings;
    Ini_Table_INIT(settings);
    FailingPrompter prompter;
    test::IdleArchiver archiver;
    Workspace workspace(settings, prompter, archiver);
    test::RecordingHelpWindows help;
    Document document(workspace, help);
    document.show();
    QApplication::processEvents();

    Timing timing;
    QElapsedTimer clock;
    clock.start();
    document.load();
    QApplication::processEvents();  // lay out and paint what the load made visible
    document.repaint();
    timing.loadMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    Node* last = workspace.tree().size() > 0 ? workspace.tree().at(workspace.tree().size() - 1) : nullptr;
    if (workspace.tree().size() != nodeCount || !last
        || !document.TreeView1()->viewport()->rect().intersects(document.TreeView1()->nodeRect(last))) {
        std::fprintf(stderr, "the window did not show the whole tree of %d nodes\n", nodeCount);
        std::exit(1);
    }

    clock.restart();
    const TreeSaveResult saved = workspace.saveTree();
    timing.saveMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (!saved.ok || QFile(directory + QStringLiteral("/KVRTree.KVR")).size() != qint64(nodeCount) * 128) {
        std::fprintf(stderr, "the save of %d nodes failed: %s\n", nodeCount, qPrintable(saved.error));
        std::exit(1);
    }
    return timing;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir directory;
    // --short (what make test runs): an eighth of each size, one run, no goal checked.
    const bool shortRun = QApplication::arguments().contains(QStringLiteral("--short"));
    const int runs = shortRun ? 1 : 5;
    const int sizes[2] = {shortRun ? 512 : 4096, shortRun ? 4096 : 32767};
    Timing best[2];
    for (int size = 0; size < 2; ++size) {
        for (int run = 0; run < runs; ++run) {
            const Timing timing = measure(sizes[size], directory.path());
            if (run == 0 || timing.loadMs < best[size].loadMs)
                best[size].loadMs = timing.loadMs;
            if (run == 0 || timing.saveMs < best[size].saveMs)
                best[size].saveMs = timing.saveMs;
        }
        std::printf("%6d nodes: load into the window %8.1f ms, save %8.1f ms (best of %d)\n", sizes[size],
                    best[size].loadMs, best[size].saveMs, runs);
    }
    std::printf("ratio t(%d)/t(%d): load %.2f, save %.2f (goal: at most 10)\n", sizes[1], sizes[0],
                best[1].loadMs / best[0].loadMs, best[1].saveMs / best[0].saveMs);
    if (shortRun)
        std::printf("goals not checked (--short)\n");
    else
        std::printf("32767 nodes into the window: %s one second\n", best[1].loadMs < 1000 ? "under" : "OVER");
    return 0;
}
