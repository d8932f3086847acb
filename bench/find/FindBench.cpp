// Keystroke to results in "文書の検索" searching names ("ﾌｧｲﾙ名"): a store of 1,000 archives of 20
// members each (50 folders of 20 archive nodes) is written with the library,
// the real search window is opened over it, and each query is typed into its
// text box; the time is from setText to the filled list. The peer is what a
// user of another tool would do to find a member: `lhasa l` on every archive.
// Prints both, their ratio, and whether results came within 100 ms.
// With --office it writes an office's store instead, 20,000 archives of 50
// members (1,000,000 names): the first search is typed while the index is
// built behind the window, and the 95th percentile per keystroke is printed
// for queries of 1, 2 and 3+ characters against the goal of 50 ms (no peer
// at that size: 20,000 runs of lhasa say nothing new), with the goal table,
// the index file's size and how long a later session takes to open it,
// check it and read its names into memory.
// With --screenshot FILE it also saves a picture of the window with hits
// (the README's), as the window renders under the running display.
// With --short it writes a store a tenth the size and checks no goal.

#include "ArchiveCheck.h"
#include "Document.h"
#include "MemberIndex.h"
#include "MemberIndexer.h"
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
#include <QFileInfo>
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

// The full store has 50 folders; --short (CI's run, which checks that the
// benchmark still works and no figure) has 5; --office 1,000 of 50 members.
struct StoreShape {
    int folders = 50;
    int rounds = 5;
    int members = 20;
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
// Every member name and node text, for the expected hits.
struct StoreNames {
    QStringList members;
    QStringList nodes;
};

void makeStore(const QString& directory, LibraryArchiver& archiver, Prompter& prompter, const StoreShape& shape,
               StoreNames& names)
{
    NodeTree tree;
    Node* root = nullptr;
    tree.add(nullptr, QStringLiteral("A1"), QStringLiteral("root"), 4, 4, &root);
    names.nodes.append(QStringLiteral("root"));
    const QString source = directory + QStringLiteral("source/");
    int archive = 0;
    for (int folder = 1; folder <= shape.folders; ++folder) {
        Node* parent = nullptr;
        tree.add(root, QStringLiteral("B%1").arg(folder, 7, 10, QLatin1Char('0')), QStringLiteral("部署%1").arg(folder),
                 1, 2, &parent);
        names.nodes.append(QStringLiteral("部署%1").arg(folder));
        for (int i = 0; i < ArchivesPerFolder; ++i) {
            ++archive;
            const QString key = QStringLiteral("#%1").arg(archive, 7, 10, QLatin1Char('0'));
            tree.add(parent, key, QStringLiteral("書類 No.%1").arg(archive), 3, 3);
            names.nodes.append(QStringLiteral("書類 No.%1").arg(archive));
            QDir().mkpath(source);
            const QString archivePath = directory + key + QStringLiteral(".LZH");
            QStringList paths;
            for (int member = 0; member < shape.members; ++member) {
                names.members.append(memberName(archive, member));
                const QString path = source + memberName(archive, member);
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly))
                    fail("cannot write a source file");
                file.write(QStringLiteral("%1 の中身\n").arg(memberName(archive, member)).repeated(20).toUtf8());
                file.close();
                paths.append(path);
            }
            if (shape.members == StoreShape{}.members) {
                // As check-in packs an archive: an "a" per file through the runner.
                const ScopedDeferredSync deferredSync(archiver);
                for (const QString& path : paths)
                    if (!Lha_Command_EXEC(archiver, prompter, QStringLiteral("a"), QStringLiteral(" -x1r0"),
                                          archivePath, source, path))
                        fail("the library could not write an archive");
                if (archiver.UnlhaSyncArchive(archivePath.toUtf8()) != 0)
                    fail("the library could not sync an archive");
            } else {
                // An office's store is written faster: one "a" per archive.
                QString line = QStringLiteral("a -x1r0 \"%1\" \"%2\"").arg(archivePath, source);
                for (const QString& path : paths)
                    line += QStringLiteral(" \"%1\"").arg(path);
                ArchiverReport report;
                if (archiver.Unlha(line.toUtf8(), report) != 0)
                    fail("the library could not write an archive");
            }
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

double percentile95(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, (values.size() * 95 + 99) / 100 - 1)];
}

// The rows a query lists: the nodes that hold it, then the first page of members.
int rowsExpected(const StoreNames& names, const QString& query)
{
    const QString folded = MemberIndex::fold(query);
    int nodes = 0;
    for (const QString& text : names.nodes)
        nodes += MemberIndex::fold(text).contains(folded) ? 1 : 0;
    int members = 0;
    for (const QString& name : names.members)
        members += MemberIndex::fold(name).contains(folded) ? 1 : 0;
    return nodes + std::min(members, Workspace::kNamePage);
}

QVector<QString> queriesFor(const StoreShape& shape)
{
    const int archives = shape.archives();
    const auto fourDigits = [](int archive) { return QStringLiteral("%1").arg(archive, 4, 10, QLatin1Char('0')); };
    return {
        // Three characters and more: through the trigram index.
        QStringLiteral("見積書_") + fourDigits(archives / 2),
        QStringLiteral("ﾒﾓ_") + fourDigits(archives - 1) + QLatin1Char('_'),  // half-width, folded to メモ
        QStringLiteral("ＮＯ.77"),                                            // full-width, folded to No.77
        QStringLiteral("0042_1"), QStringLiteral("存在しない名前"),
        // Two characters: every name scanned until a page is full.
        QStringLiteral("議事"),  // a fifth of all names
        QStringLiteral("_7"), QStringLiteral("04"),
        QStringLiteral("ｚｚ"),  // no hit: the whole scan
        // One character.
        QStringLiteral("録"), QStringLiteral("9"), QStringLiteral("ﾓ"),
        QStringLiteral("Z"),  // no hit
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
    const bool office = arguments.contains(QStringLiteral("--office"));
    if (office)
        shape = StoreShape{1000, 3, 50};
    const bool shortRun = shape.folders < StoreShape{}.folders;
    const int archives = shape.archives();
    QTemporaryDir temporary;
    const QString directory = temporary.path() + QLatin1Char('/');
    setAppPath(directory);
    std::printf("writing %d archives of %d members...\n", archives, shape.members);
    std::fflush(stdout);
    FailingPrompter prompter;
    LibraryArchiver archiver(&prompter);
    StoreNames names;
    makeStore(directory, archiver, prompter, shape, names);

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

    // The first keystroke of a session: the index is built behind the window.
    QElapsedTimer clock;
    clock.start();
    window->Text_Find()->setText(QStringLiteral("見積"));
    const double firstMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const int firstRows = window->List_Find()->topLevelItemCount();
    MemberIndexer& indexer = workspace.memberIndexer();
    while (!indexer.built()) {
        QApplication::processEvents();
        indexer.waitUntilIdle(100);
    }
    const double buildMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    // As in use: each keystroke hands the indexer what the watch on the
    // directory saw change (nothing, here).
    QApplication::processEvents();
    const quint64 lookedBeforeKeystrokes = archiveFilesLookedAt();
    QVector<double> times[3];  // 1, 2, 3+ characters
    QVector<double> all;
    double worst = 0;
    for (int round = 0; round < shape.rounds; ++round)
        for (const QString& query : queriesFor(shape)) {
            window->Text_Find()->setText(QString());
            clock.restart();
            window->Text_Find()->setText(query);
            const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            const int expected = round == 0 ? rowsExpected(names, query) : -1;
            if (round == 0 && window->List_Find()->topLevelItemCount() != expected) {
                std::fprintf(stderr, "query %s: %d rows, %d expected\n", qPrintable(query),
                             window->List_Find()->topLevelItemCount(), expected);
                return 1;
            }
            times[std::min<qsizetype>(query.size(), 3) - 1].append(ms);
            all.append(ms);
            worst = std::max(worst, ms);
        }

    const quint64 lookedAfterKeystrokes = archiveFilesLookedAt();

    const double typical = median(all);
    const QString indexFile = directory + QLatin1String(kMemberIndexFileName);
    const qint64 indexBytes = QFileInfo(indexFile).size();
    qint64 nameBytes = 0;
    for (const QString& name : names.members)
        nameBytes += MemberIndex::fold(name).toUtf8().size();
    // A later session: the file opened again, its names read into memory behind the window.
    clock.restart();
    double openMs = 0;
    double checkMs = 0;
    double loadMs = 0;
    {
        MemberIndex later(indexFile);
        openMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        later.verify();
        checkMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        later.loadNames();
        loadMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }

    std::printf("first search of the session: %.0f ms (%d rows at once); the build behind it: %.0f ms\n", firstMs,
                firstRows, buildMs);
    std::printf("index file %s: %.1f MB for %lld names (%.1f MB of folded names)\n", kMemberIndexFileName,
                static_cast<double>(indexBytes) / 1e6, static_cast<long long>(names.members.size()),
                static_cast<double>(nameBytes) / 1e6);
    std::printf(
        "a later session: the file opens in %.0f ms; behind the window it is checked in %.0f ms and its names "
        "read into memory in %.0f ms (about %.1f MB)\n",
        openMs, checkMs, loadMs, static_cast<double>(nameBytes + names.members.size() * (1 + 4 + 8)) / 1e6);
    std::printf(
        "keystroke to results: median %.1f ms, worst %.1f ms over %lld queries (up to %d rows); archive files "
        "looked at meanwhile: %llu\n",
        typical, worst, static_cast<long long>(all.size()), Workspace::kNamePage,
        static_cast<unsigned long long>(lookedAfterKeystrokes - lookedBeforeKeystrokes));
    const auto verdict = [&](bool met) { return !office ? "checked with --office" : met ? "met" : "NOT met"; };
    const char* const lengths[] = {"1 character", "2 characters", "3+ characters"};
    std::printf("\n| figure (%d names in %d archives) | goal | result | |\n|---|---|---|---|\n",
                static_cast<int>(names.members.size()), archives);
    for (int i = 0; i < 3; ++i)
        std::printf("| name search, %s, 95th percentile | <= 50 ms | %.1f ms (%lld queries) | %s |\n", lengths[i],
                    percentile95(times[i]), static_cast<long long>(times[i].size()),
                    verdict(percentile95(times[i]) <= 50));
    std::printf("| name search, any query, 95th percentile | <= 50 ms | %.1f ms | %s |\n", percentile95(all),
                verdict(percentile95(all) <= 50));
    std::printf(
        "| first search of a session on that store | answers at once (<= 200 ms), the build behind it | %.0f ms, "
        "build %.1f s behind it | %s |\n\n",
        firstMs, buildMs / 1000, verdict(firstMs <= 200));

    if (!office) {
        // The peer: list every archive with lhasa and look through the output.
        clock.restart();
        int listedMembers = 0;
        for (int archive = 1; archive <= archives; ++archive) {
            QProcess lhasa;
            lhasa.start(
                QStringLiteral("lhasa"),
                {QStringLiteral("l"), directory + QStringLiteral("#%1.LZH").arg(archive, 7, 10, QLatin1Char('0'))});
            if (!lhasa.waitForFinished(10000) || lhasa.exitCode() != 0)
                fail("lhasa l failed");
            listedMembers += static_cast<int>(lhasa.readAllStandardOutput().count(".txt"));
        }
        const double peerMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (listedMembers != archives * shape.members)
            fail("lhasa did not list every member");
        std::printf("lhasa l over every archive: %.0f ms\n", peerMs);
        std::printf("ratio lhasa / search (median): %.0fx; goal (results within 100 ms): %s\n", peerMs / typical,
                    shortRun           ? "not checked (--short)"
                        : worst <= 100 ? "met"
                                       : "NOT met");
    }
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
