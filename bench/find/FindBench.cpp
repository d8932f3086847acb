// Keystroke to results in "文書の検索" searching names ("ﾌｧｲﾙ名"): a store of 1,000 archives of 20
// members each (50 folders of 20 archive nodes) is written with the library,
// the real search window is opened over it, and each query is typed into its
// text box; the time is from setText to the filled list. The peer is what a
// user of another tool would do to find a member: `lhasa l` on every archive.
// Prints both, their ratio, and whether results came within 100 ms.
// With --screenshot FILE it also saves a picture of the window with hits
// (the README's), as the window renders under the running display.
// With --short it writes a store a tenth the size and checks no goal.

#include "Document.h"
#include "FailingPrompter.h"
#include "FindWindow.h"
#include "LhaCommandRunner.h"
#include "LibraryArchiver.h"
#include "RecordingHelpWindows.h"
#include "Settings.h"
#include "Text.h"
#include "TreeFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

using namespace kvr;

namespace {

constexpr int ArchivesPerFolder = 20;
constexpr int MembersPerArchive = 20;

// The full store has 50 folders; --short (CI's run, which checks that the
// benchmark still works and no figure) has 5.
struct StoreShape {
    int folders = 50;
    int rounds = 5;
    int archives() const { return folders * ArchivesPerFolder; }
};

using test::FailingPrompter;

QString memberName(int archive, int member)
{
    static const char* const kinds[] = {"見積書", "請求書", "議事録", "報告書", "ﾒﾓ"};
    return QStringLiteral("%1_%2_%3.txt")
        .arg(QString::fromUtf8(kinds[member % 5]))
        .arg(archive, 4, 10, QLatin1Char('0'))
        .arg(member, 2, 10, QLatin1Char('0'));
}

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// The tree file and the archives, written once. Each archive is packed as
// check-in packs one: an "a -x1r0" per file through the runner, the file's
// folder as the base directory, the sync deferred to one at the end.
void makeStore(const QString& directory, LibraryArchiver& archiver, Prompter& prompter, const StoreShape& shape)
{
    NodeTree tree;
    Node* root = nullptr;
    tree.add(nullptr, QStringLiteral("A1"), QStringLiteral("root"), 4, 4, &root);
    const QString source = directory + QStringLiteral("source/");
    int archive = 0;
    for (int folder = 1; folder <= shape.folders; ++folder) {
        Node* parent = nullptr;
        tree.add(root, QStringLiteral("B%1").arg(folder, 7, 10, QLatin1Char('0')), QStringLiteral("部署%1").arg(folder),
                 1, 2, &parent);
        for (int i = 0; i < ArchivesPerFolder; ++i) {
            ++archive;
            const QString key = QStringLiteral("#%1").arg(archive, 7, 10, QLatin1Char('0'));
            tree.add(parent, key, QStringLiteral("書類 No.%1").arg(archive), 3, 3);
            QDir().mkpath(source);
            const QString archivePath = directory + key + QStringLiteral(".LZH");
            const ScopedDeferredSync deferredSync(archiver);
            for (int member = 0; member < MembersPerArchive; ++member) {
                const QString path = source + memberName(archive, member);
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly))
                    fail("cannot write a source file");
                file.write(QStringLiteral("%1 の中身\n").arg(memberName(archive, member)).repeated(20).toUtf8());
                file.close();
                if (!Lha_Command_EXEC(archiver, prompter, QStringLiteral("a"), QStringLiteral(" -x1r0"), archivePath,
                                      source, path))
                    fail("the library could not write an archive");
            }
            if (archiver.UnlhaSyncArchive(archivePath.toUtf8()) != 0)
                fail("the library could not sync an archive");
            QDir(source).removeRecursively();
        }
    }
    if (!Tree_File_SAVE(tree, QStringLiteral("bench")).ok)
        fail("cannot save the tree file");
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Query, hits expected: members (and archive nodes) holding the text.
struct Query {
    QString text;
    int hits;
};

QVector<Query> queriesFor(const StoreShape& shape)
{
    const int archives = shape.archives();
    // Archive nodes are named "書類 No.<n>": n = 77, 770 to 779, 7700 ... as far as they go.
    int numberedSeventySeven = 0;
    for (int archive = 1; archive <= archives; ++archive)
        numberedSeventySeven += QString::number(archive).startsWith(QLatin1String("77")) ? 1 : 0;
    const auto fourDigits = [](int archive) { return QStringLiteral("%1").arg(archive, 4, 10, QLatin1Char('0')); };
    return {
        {QStringLiteral("見積書_") + fourDigits(archives / 2), MembersPerArchive / 5},
        {QStringLiteral("ﾒﾓ_") + fourDigits(archives - 1) + QLatin1Char('_'),
         MembersPerArchive / 5},                                     // half-width, folded to メモ
        {QStringLiteral("ＮＯ.77"), numberedSeventySeven},           // full-width, folded to No.77
        {QStringLiteral("議事"), archives * MembersPerArchive / 5},  // the most hits
        {QStringLiteral("0042_1"), 10},                              // members 10 to 19 of archive 42
    };
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    StoreShape shape;
    if (arguments.contains(QStringLiteral("--short")))
        shape = StoreShape{5, 1};
    const bool shortRun = shape.folders != StoreShape{}.folders;
    const int archives = shape.archives();
    QTemporaryDir temporary;
    const QString directory = temporary.path() + QLatin1Char('/');
    setAppPath(directory);
    std::printf("writing %d archives of %d members...\n", archives, MembersPerArchive);
    std::fflush(stdout);
    FailingPrompter prompter;
    LibraryArchiver archiver(&prompter);
    makeStore(directory, archiver, prompter, shape);

    Settings settings;
    Ini_Table_INIT(settings);
    Workspace workspace(settings, prompter, archiver);
    test::RecordingHelpWindows help;
    Document document(workspace, help);
    document.load();
    document.show();
    document.menuAction(QStringLiteral("nmuFind"))->trigger();
    FindWindow* window = document.findWindow();
    // The names alone: the documents' texts have a benchmark of their own (bench/fulltext).
    window->Option_Scope(FindWindow::Scope::Names)->click();

    // The first keystroke of a session builds the index file.
    QElapsedTimer clock;
    clock.start();
    window->Text_Find()->setText(QStringLiteral("x"));
    const double buildMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    QVector<double> times;
    double worst = 0;
    for (int round = 0; round < shape.rounds; ++round)
        for (const Query& query : queriesFor(shape)) {
            window->Text_Find()->setText(QString());
            clock.restart();
            window->Text_Find()->setText(query.text);
            const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            if (window->List_Find()->topLevelItemCount() != query.hits) {
                std::fprintf(stderr, "query %s: %d hits, %d expected\n", qPrintable(query.text),
                             window->List_Find()->topLevelItemCount(), query.hits);
                return 1;
            }
            times.append(ms);
            worst = std::max(worst, ms);
        }

    // The peer: list every archive with lhasa and look through the output.
    clock.restart();
    int listedMembers = 0;
    for (int archive = 1; archive <= archives; ++archive) {
        QProcess lhasa;
        lhasa.start(QStringLiteral("lhasa"),
                    {QStringLiteral("l"), directory + QStringLiteral("#%1.LZH").arg(archive, 7, 10, QLatin1Char('0'))});
        if (!lhasa.waitForFinished(10000) || lhasa.exitCode() != 0)
            fail("lhasa l failed");
        listedMembers += static_cast<int>(lhasa.readAllStandardOutput().count(".txt"));
    }
    const double peerMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (listedMembers != archives * MembersPerArchive)
        fail("lhasa did not list every member");

    const double typical = median(times);
    std::printf("index built from %d archives: %.0f ms (first keystroke of a session)\n", archives, buildMs);
    std::printf("keystroke to results: median %.1f ms, worst %.1f ms over %lld queries (up to %d hits)\n", typical,
                worst, static_cast<long long>(times.size()), archives * MembersPerArchive / 5);
    std::printf("lhasa l over every archive: %.0f ms\n", peerMs);
    std::printf("ratio lhasa / search (median): %.0fx; goal (results within 100 ms): %s\n", peerMs / typical,
                shortRun           ? "not checked (--short)"
                    : worst <= 100 ? "met"
                                   : "NOT met");
    const qsizetype shot = arguments.indexOf(QStringLiteral("--screenshot"));
    if (shot >= 0 && shot + 1 < arguments.size()) {
        window->resize(760, 420);
        window->Text_Find()->setText(QStringLiteral("見積書_050"));
        window->List_Find()->setCurrentItem(window->List_Find()->topLevelItem(2));
        QApplication::processEvents();
        if (!window->grab().save(arguments[shot + 1]))
            fail("cannot save the screenshot");
    }
    return 0;
}
