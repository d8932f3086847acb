// N Kavruns on one shared store. Each client is a process of this program
// that runs the workspace's own operations (Workspace, as the window calls
// them, over a view without widgets): make a folder, rename one, delete a
// leaf, check in a file, search the names and the contents (the client that
// checks a document in reads its text into the store's content index, on
// the same text worker as the window's). The coordinator starts a private
// PostgreSQL cluster, the clients, kills the server midway and starts it
// again, then holds every client's log and tree against the database and the
// shared directory and prints the goal table.
//
// bench_shared [--short] [--clients N] [--seconds S]

#include "LibraryArchiver.h"
#include "LocalCluster.h"
#include "MemberIndex.h"
#include "PgConnection.h"
#include "Prompter.h"
#include "Settings.h"
#include "SharedStore.h"
#include "SharedStoreSetting.h"
#include "Workspace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

using namespace kvr;

namespace {

// Drives a load test through one executable with two roles, which main picks by the --client
// argument. A client draws random steps from a timer, runs each through Workspace and writes what
// it was told to a tab-separated log, ending with its whole tree. The coordinator hands all
// clients one absolute deadline, waits until they have ended and only then parses the logs. The
// field order of those lines is therefore the contract between runClient and runCoordinator: a
// change in one needs the same change in the other. Figures and verdicts are computed from the
// parsed logs, the database rows and the directory listing.
constexpr int kHotFolders = 8;  // renames meet on these, so that clients collide

// The words the documents are written in, and searched by: Japanese of one,
// two and three characters and Latin words.
const QStringList& vocabulary()
{
    // Built once, at the first call, and shared by the writing of documents and the content
    // searches, so that a search asks for words the documents can contain.
    static const QStringList words{
        QStringLiteral("見積"),   QStringLiteral("契約"),   QStringLiteral("議事録"), QStringLiteral("設定"),
        QStringLiteral("予算"),   QStringLiteral("報告書"), QStringLiteral("会議"),   QStringLiteral("確認"),
        QStringLiteral("請求書"), QStringLiteral("納品"),   QStringLiteral("仕様"),   QStringLiteral("担当"),
        QStringLiteral("東京"),   QStringLiteral("大阪"),   QStringLiteral("本社"),   QStringLiteral("営業部"),
        QStringLiteral("の"),     QStringLiteral("を"),     QStringLiteral("と"),     QStringLiteral("は"),
        QStringLiteral("budget"), QStringLiteral("review"), QStringLiteral("order"),  QStringLiteral("invoice"),
        QStringLiteral("draft"),  QStringLiteral("2027"),   QStringLiteral("final"),  QStringLiteral("memo"),
    };
    return words;
}

// Wall-clock milliseconds rather than a per-process timer, because times logged by different
// processes are subtracted from each other and compared with the coordinator's deadline.
qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Answers every box with its default button and keeps what it was asked.
class BenchPrompter : public Prompter {
public:
    // The operations clear this list before they begin, so whatever it holds afterwards was asked
    // during that operation. failureKind and the success checks depend on that.
    QList<MessageBoxRequest> boxes;
    BoxAnswer message(const MessageBoxRequest& request) override
    {
        boxes.append(request);
        return request.defaultButton;
    }
    void beep() override {}
    QStringList openFiles(const OpenFilesRequest&) override { return {}; }
    DirectoryChoice pickDirectory() override { return {DirectoryChoice::Outcome::Cancelled, {}}; }
    OverwriteAnswer askOverwrite(const QString&) override { return OverwriteAnswer::No; }
};

class SilentProgress : public OperationProgress {
public:
    void begin(int, quint64) override {}
    void setTotalBytes(quint64) override {}
    void setCurrentFile(int, const QString&) override {}
    void setBytesDone(quint64) override {}
    void finish() override {}
    // A constant false, so no operation is cancelled through its progress object and each ends by
    // its own result.
    bool stopRequested() const override { return false; }
};

// TreeView1 and List_File without widgets.
class HeadlessView : public WorkspaceView {
public:
    // step() sets this before it calls an operation that acts on the selection. It points into the
    // client's tree and owns nothing.
    Node* selected = nullptr;
    // The way a client learns which node an operation made: step() resets it to null, and a node
    // found here afterwards is logged by its key.
    Node* lastVisible = nullptr;
    Node* selectedNode() const override { return selected; }
    void ensureVisible(Node* node) override { lastVisible = node; }
    void selectNode(Node* node) override { selected = node; }
    void showFilesToCheckIn(const QVector<SelectedFile>&) override {}
    void showMembers(const ContentsListing&) override {}
    void clearFileList() override {}
    void selectMember(int) override {}
    QString extractionDirectory() const override { return {}; }
    void setExtractionDirectory(const QString&) override {}
    std::unique_ptr<OperationProgress> startProgress(const QString&) override
    {
        return std::make_unique<SilentProgress>();
    }
    void editOptions(Settings&, Prompter&, QString&, FileWriter&) override {}
};

// What a failed change's box says of it.
QString failureKind(const QList<MessageBoxRequest>& boxes)
{
    // The first box that matches decides, and within a box the order of the tests matters: the
    // wording is tested before the title and the title before the icon. A lost connection reported
    // under the shared store's title thus counts as "server" and not as "store". An empty result
    // means that no box told of a failure.
    for (const MessageBoxRequest& box : boxes) {
        if (box.buttons == BoxButtons::YesNo)
            continue;  // the confirmation asked before a deletion
        if (box.text.contains(QStringLiteral("ほかの利用者が")))
            return QStringLiteral("conflict");
        if (box.text.contains(QStringLiteral("確かめられません")))
            return QStringLiteral("uncertain");
        if (box.text.contains(QStringLiteral("接続が切れました"))
            || box.text.contains(QStringLiteral("接続できません")))
            return QStringLiteral("server");
        if (box.title == QStringLiteral("KVR 共有文書庫"))
            return QStringLiteral("store");
        if (box.title == QStringLiteral("管理ファイル削除エラー"))
            return QStringLiteral("missing-file");
        if (box.icon == BoxIcon::Stop || box.icon == BoxIcon::Exclamation)
            return QStringLiteral("refused");
    }
    return {};
}

// ---------------------------------------------------------------- client

int runClient(int id, const QString& sharedDirectory, qint64 until, const QString& logPath)
{
    // Each client gets a settings directory of its own, set before Ini_Table_INIT runs, so the
    // processes don't share per-program settings. What they do share is the store connection,
    // found through the environment inherited from the coordinator.
    QTemporaryDir home;
    setAppPath(home.path());
    QFile logFile(logPath);
    if (!logFile.open(QIODevice::WriteOnly))
        return 2;
    // Declared after the file it writes to, so it is destroyed first and its buffer still reaches
    // the file on an early return.
    QTextStream log(&logFile);
    // One event per line, its fields parted by tabs; the coordinator splits at the tabs and reads
    // the fields by position.
    const auto record = [&log](const QString& line) { log << line << '\n'; };

    Settings settings;
    Ini_Table_INIT(settings);
    // The directory the coordinator has already marked as belonging to the store, which is why it
    // must be prepared before any client starts.
    settings.Kanri_Dir = sharedDirectory;
    settings.File_Delete = 2;
    BenchPrompter prompter;
    LibraryArchiver archiver;
    Workspace workspace(settings, prompter, archiver);
    HeadlessView view;
    workspace.finishLoad(workspace.loadTree());
    // Without the shared store the client would have nothing to measure, so it stops here. The
    // "error" line lets the coordinator count it.
    if (!workspace.sharedStore() || !workspace.sharedStore()->isOpen()) {
        record(QStringLiteral("error\topen"));
        return 3;
    }
    NodeTree& tree = workspace.tree();

    // When each node (a key and its place in node order) showed in this client's tree.
    SharedStore& store = *workspace.sharedStore();
    // Attached only after the tree is loaded, so it reports nodes added while the client runs. It
    // may report this client's own nodes too; the coordinator drops those when it measures how
    // soon others see a change.
    tree.onAdded = [&](Node* node) {
        record(QStringLiteral("seen\t%1\t%2\t%3").arg(node->key).arg(store.ordOf(node->key)).arg(now()));
    };
    // When another client's notice reached this one: what the change waited for after it.
    QObject::connect(&store, &SharedStore::changedElsewhere, [&] { record(QStringLiteral("heard\t%1").arg(now())); });

    // Seeded from the client's number: client 0 starts from 17, client 1 from 7936. Clients thus
    // draw different sequences, and a client draws from the same one in each run, though the nodes
    // it meets still depend on timing.
    QRandomGenerator random(static_cast<quint32>(id * 7919 + 17));
    // Every fitting node has the same chance; null when none fits, and callers then skip the step.
    // The pointer must not be kept across the event loop or a tree change, since another client's
    // deletion can remove the node.
    const auto pick = [&](const std::function<bool(Node*)>& fits) -> Node* {
        QVector<Node*> candidates;
        for (int index = 0; index < tree.size(); ++index)
            if (fits(tree.at(index)))
                candidates.append(tree.at(index));
        return candidates.isEmpty() ? nullptr : candidates.at(random.bounded(static_cast<int>(candidates.size())));
    };
    // The root has no parent and archives have keys that begin with '#', so neither is a folder
    // here.
    const auto isFolder = [](const Node* node) { return node->parent && !node->key.startsWith(QLatin1Char('#')); };
    // Writes operation, key, ord, kind, time and the first line of the last box. Only that first
    // line is kept because a line break would split the record. The ord matters for deletions,
    // where the coordinator needs it to name the exact node; other callers leave it 0.
    const auto failed = [&](const QString& operation, const QString& key, qint64 ord = 0) {
        const QString kind = failureKind(prompter.boxes);
        record(QStringLiteral("fail\t%1\t%2\t%3\t%4\t%5\t%6")
                   .arg(operation, key)
                   .arg(ord)
                   .arg(kind.isEmpty() ? QStringLiteral("none") : kind)
                   .arg(now())
                   .arg(prompter.boxes.isEmpty() ? QString()
                                                 : prompter.boxes.last().text.section(QLatin1Char('\n'), 0, 0)));
    };
    QTemporaryDir sources;
    int sourceCount = 0;

    // A rename of any folder, or of one of the few every client renames.
    const auto rename = [&](bool hot) {
        // Cleared here as well as in step(), because a rename also follows a check-in within the
        // same step.
        prompter.boxes.clear();
        Node* node = pick([&](Node* candidate) {
            if (!isFolder(candidate))
                return false;
            // The number after the key's first letter decides: a key B8 gives 8 and is hot, B9
            // gives 9 and is not. The letter isn't looked at, so low numbers on other levels are
            // hot too.
            return !hot || candidate->key.mid(1).toInt() <= kHotFolders;
        });
        if (!node)
            return;
        // Copied now, because the node may be gone by the time the event loop below has run.
        const QString key = node->key;
        // Read before the edit begins and logged if the rename succeeds. The coordinator takes two
        // successful renames of one key from the same revision as a silent overwrite, so reading
        // it after the wait would hide the very case looked for.
        const qint64 revision = workspace.sharedStore()->revisionOf(key);
        const QString text = QStringLiteral("名前%1-%2").arg(id).arg(random.bounded(100000));
        // The user edits the label for a moment, while the others' changes come in.
        workspace.beginRename(node);
        QElapsedTimer typing;
        typing.start();
        // Between 0 and 79 ms, spent processing events so that other clients' changes can reach
        // the tree during the edit.
        const int typingMs = random.bounded(80);
        while (typing.elapsed() < typingMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Looked up again by key, since the old pointer may no longer be valid after the events. A
        // rename dropped here leaves no line in the log.
        node = tree.find(key);
        if (!node)
            return;  // deleted meanwhile: the editor closed with it
        const bool renamed = workspace.renameNode(node, text);
        if (renamed) {
            record(QStringLiteral("rename\t%1\t%2\t%3").arg(key).arg(revision).arg(now()));
            return;
        }
        // The refusal's box comes a moment later, as it does in the window.
        QElapsedTimer waited;
        waited.start();
        // Waits for at most a second. If no box has come by then, the failure is logged with the
        // kind "none".
        while (prompter.boxes.isEmpty() && waited.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        failed(QStringLiteral("rename"), key);
    };

    const auto step = [&] {
        prompter.boxes.clear();
        view.lastVisible = nullptr;
        // One draw from 0 to 99 sets the mix: 28% folders made, 20% renames, 18% deletions, 24%
        // check-ins, 7% name searches and 3% content searches. A step that finds no fitting node
        // does nothing, so the counts actually done can differ from these shares.
        const int choice = random.bounded(100);
        if (choice < 28) {
            // A folder under the root or a folder that holds no archives, four levels at most.
            Node* parent = pick([](Node* node) {
                // Looking at the first child is enough only as long as a folder holds either
                // folders or archives and not both. The letter test lets keys from A to D take a
                // child and stops at E, and the root itself is allowed as a parent.
                return !node->key.startsWith(QLatin1Char('#')) && node->key.at(0) < QLatin1Char('E')
                    && (node->children.isEmpty() || !node->children.first()->key.startsWith(QLatin1Char('#')));
            });
            if (!parent)
                return;
            view.selected = parent;
            // Kept for the failure line, as the operation may change the tree and with it the node
            // behind the pointer.
            const QString parentKey = parent->key;
            workspace.Tree_Folder_CREATE(view);
            // Success needs both signs: no box was shown, and a node was brought into view since
            // the reset at the start of the step.
            if (prompter.boxes.isEmpty() && view.lastVisible)
                record(QStringLiteral("create\t%1\t%2\t%3")
                           .arg(view.lastVisible->key)
                           .arg(store.ordOf(view.lastVisible->key))
                           .arg(now()));
            else
                failed(QStringLiteral("create"), parentKey);
        } else if (choice < 48) {
            // Half of the renames go to the hot keys, where clients collide; the other half pick
            // from all folders.
            rename(random.bounded(2) == 0);
        } else if (choice < 66) {
            // Leaves only, folders and archives alike, and never the root. Numbers up to
            // kHotFolders are spared, so the folders the clients contend for last the whole run.
            Node* node = pick([](Node* candidate) {
                return candidate->parent && candidate->children.isEmpty()
                    && candidate->key.mid(1).toInt() > kHotFolders;
            });
            if (!node)
                return;
            view.selected = node;
            const QString key = node->key;
            // Taken before the deletion, while the node is still there to ask about. Key and ord
            // together tell the coordinator which of several nodes that bore this key was deleted.
            const qint64 ord = store.ordOf(key);
            workspace.Tree_Folder_DELETE(view);
            const QString kind = failureKind(prompter.boxes);
            // No box: the user was told nothing went wrong.
            if (kind.isEmpty())
                record(QStringLiteral("delete\t%1\t%2\t%3").arg(key).arg(ord).arg(now()));
            else if (kind == QLatin1String("missing-file"))
                record(QStringLiteral("delete-missing-file\t%1\t%2\t%3").arg(key).arg(ord).arg(now()));
            else
                failed(QStringLiteral("delete"), key, ord);
        } else if (choice < 90) {
            Node* folder = pick([&](Node* candidate) {
                // The counterpart of the rule for new folders: archives go only where there are no
                // children yet or where the first child is an archive.
                return isFolder(candidate)
                    && (candidate->children.isEmpty() || candidate->children.first()->key.startsWith(QLatin1Char('#')));
            });
            if (!folder)
                return;
            // Client number and counter make the name unique over the whole run, such as
            // 文書3-12.txt for the twelfth file of client 3. The name searches below build their
            // queries on the same pattern.
            const QString path = sources.filePath(QStringLiteral("文書%1-%2.txt").arg(id).arg(++sourceCount));
            {
                // The inner block ends the file's life before the check-in, so the text is flushed
                // and the file closed when Workspace reads it.
                QFile source(path);
                if (!source.open(QIODevice::WriteOnly))
                    return;
                // Its own name first, then sentences of the vocabulary.
                QString text = QFileInfo(path).completeBaseName() + QLatin1Char('\n');
                // From 2,000 to 21,999 characters. The loop adds whole lines of eight words, so
                // the text can end a little above the size drawn.
                const int size = 2000 + random.bounded(20000);
                const QStringList& words = vocabulary();
                while (text.size() < size) {
                    // A space follows a word about one time in three, so most words run together
                    // as in Japanese text, and a search has to find them inside longer runs.
                    for (int word = 0; word < 8; ++word)
                        text += words.at(random.bounded(static_cast<int>(words.size())))
                            + (random.bounded(3) == 0 ? QStringLiteral(" ") : QString());
                    text += QStringLiteral("。\n");
                }
                source.write(text.toUtf8());
            }
            view.selected = folder;
            const QString folderKey = folder->key;
            workspace.addDroppedFiles(view, {path});
            workspace.List_File_CHECKIN(view);
            // The '#' test makes sure that the node brought into view is an archive and not merely
            // its folder.
            if (prompter.boxes.isEmpty() && view.lastVisible && view.lastVisible->key.startsWith(QLatin1Char('#')))
                record(QStringLiteral("checkin\t%1\t%2\t%3")
                           .arg(view.lastVisible->key)
                           .arg(store.ordOf(view.lastVisible->key))
                           .arg(now()));
            else
                failed(QStringLiteral("checkin"), folderKey);
            // A check-in that failed keeps its list for another try; the next is another file.
            workspace.clearFileList(view);
            QFile::remove(path);
            // Straight on, before this client has heard what the others did
            // meanwhile: a rename from what it showed when the check-in began.
            if (random.bounded(2) == 0)
                rename(true);
        } else if (choice < 97) {
            // A document's name, as a user looks for one: whole, in part or
            // one character; this client's or another's, made or not yet.
            const QString name = QStringLiteral("文書%1-%2.txt").arg(random.bounded(50)).arg(1 + random.bounded(200));
            // For 文書7-12.txt these are the whole name, 文書7-, 7-1, 書 and txt. The index drawn is
            // logged as the kind, and the coordinator's findsByKind and its printed line rely on
            // this order.
            const QString queries[] = {name, name.left(4), name.mid(2, 3), QStringLiteral("書"), QStringLiteral("txt")};
            const int kind = random.bounded(static_cast<int>(std::size(queries)));
            const QString& query = queries[kind];
            QElapsedTimer timer;
            timer.start();
            const QVector<FindHit> hits = workspace.findDocuments(query);
            // Nanoseconds to microseconds; the coordinator divides by 1000 once more to get
            // milliseconds.
            const qint64 whole = timer.nsecsElapsed() / 1000;
            // The store's query alone, as the search made it: what the index
            // costs, apart from the client's own work on the hits.
            QVector<StoredMember> found;
            timer.restart();
            // The query goes through MemberIndex::fold first, and the page size is the workspace's
            // own, so that this call matches the search just timed.
            store.findMembers(MemberIndex::fold(query), found, Workspace::kNamePage, 0);
            record(QStringLiteral("find\t%1\t%2\tname\t%3\t%4")
                       .arg(whole)
                       .arg(hits.size())
                       .arg(kind)
                       .arg(timer.nsecsElapsed() / 1000));
        } else {
            // What a document says, as the search window asks it (its first page).
            const QStringList& words = vocabulary();
            QString query = words.at(random.bounded(static_cast<int>(words.size())));
            // One search in three asks for two words parted by a space; both draws can give the
            // same word.
            if (random.bounded(3) == 0)
                query += QLatin1Char(' ') + words.at(random.bounded(static_cast<int>(words.size())));
            QElapsedTimer timer;
            timer.start();
            const QVector<FindHit> hits = workspace.findContents(query, 1000, 0);
            record(QStringLiteral("find\t%1\t%2\tcontent").arg(timer.nsecsElapsed() / 1000).arg(hits.size()));
        }
    };

    QTimer ticker;
    // Single-shot, and started again only after step() has returned. A rename runs the event loop
    // inside a step, and a repeating timer could begin a second step in the middle of it.
    ticker.setSingleShot(true);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Tested between steps, so a step begun just before the deadline still runs to its end and
        // is logged.
        if (now() >= until) {
            // The last notifications arrive; then the tree as this client shows it.
            QTimer::singleShot(2500, [&] {
                for (int index = 0; index < tree.size(); ++index) {
                    const Node* node = tree.at(index);
                    record(QStringLiteral("tree\t%1\t%2\t%3")
                               .arg(node->key, node->parent ? node->parent->key : QString(), node->text));
                }
                // The tree comes last in the log, and the coordinator takes its presence as the
                // sign that the client reached its end.
                log.flush();
                QCoreApplication::quit();
            });
            return;
        }
        // The time includes the simulated typing and any wait for a box. The coordinator doesn't
        // read "step" lines.
        const qint64 began = now();
        step();
        record(QStringLiteral("step\t%1").arg(now() - began));
        // A pause of 20 to 99 ms, counted from the end of the step, so a slow server lowers the
        // number of steps instead of piling them up.
        ticker.start(20 + random.bounded(80));
    });
    // Spreads the first steps over 200 ms, so the clients don't all begin at once.
    ticker.start(random.bounded(200));
    return QCoreApplication::exec();
}

// ----------------------------------------------------------- coordinator

double percentile(QVector<double> values, double fraction)
{
    // No values give -1, which the verdicts tell from a real time by asking for a result of at
    // least 0.
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    // Nearest rank, rounded: for 20 values and 0.95 it is 0.95 * 19 + 0.5 = 18.55, so index 18,
    // the second largest value.
    const auto index = static_cast<qsizetype>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values.at(std::min(index, values.size() - 1));
}

struct Event {
    qint64 at = 0;
    enum Kind { Create, Delete, MaybeDelete } kind = Create;
};

// Runs in fixed phases: prepare the store, start the clients, interrupt the server, wait for the
// clients, read the logs, compare, print. The comparison needs all clients ended, because it takes
// the database and the directory as the final state. Returns 0 when the run passes and 1
// otherwise.
int runCoordinator(int clients, int seconds, bool shortMode)
{
    LocalCluster cluster;
    if (!cluster.start()) {
        std::fprintf(stderr, "the PostgreSQL cluster did not start: %s\n", qPrintable(cluster.why()));
        return 1;
    }
    const QString connection = cluster.createStore(QStringLiteral("bench"));
    if (connection.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(cluster.why()));
        return 1;
    }
    QTemporaryDir work;
    // KAVRUN_BENCH_KEEP=1 keeps the clients' logs and the shared directory to look at.
    if (qEnvironmentVariableIntValue("KAVRUN_BENCH_KEEP") == 1) {
        work.setAutoRemove(false);
        std::printf("logs kept in %s\n", qPrintable(work.path()));
    }
    const QString shared = work.filePath(QStringLiteral("shared"));
    QDir().mkpath(shared);
    // Every client reads the store from its per-user settings, here in the bench's own directory.
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());
    // Must come after the variable above is set, so the connection is written under the bench's
    // directory. The clients inherit the same variable and find it there.
    writeSharedStoreConnection(connection);
    {
        // The block closes the coordinator's own store before the first client starts.
        SharedStore store;
        if (!store.open(connection, QStringLiteral("office")).ok() || !store.markDirectory(shared).ok()) {
            std::fprintf(stderr, "the store could not be made\n");
            return 1;
        }
        // Made before any client runs, so these folders exist in each client's first tree.
        for (int i = 0; i < kHotFolders; ++i)
            store.createFolder(QStringLiteral("A1"), QStringLiteral("共有"), 100000);
    }

    const qint64 start = now();
    // An absolute time, so all clients stop together however long each took to start.
    const qint64 until = start + seconds * 1000LL;
    QVector<QProcess*> processes;
    for (int id = 0; id < clients; ++id) {
        auto* process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starting doesn't block. A client that never gets as far as its log is noticed later,
        // when the log can't be opened.
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--client"), QString::number(id), QStringLiteral("--dir"), shared,
                        QStringLiteral("--until"), QString::number(until), QStringLiteral("--log"),
                        work.filePath(QStringLiteral("client%1.log").arg(id))});
        processes.append(process);
    }
    std::printf("%d clients for %d s on one store; the server is killed at %d s and started 3 s later\n", clients,
                seconds, seconds * 2 / 5);
    std::fflush(stdout);

    // The server killed midway (as a crash: no shutdown of the sessions) and started again.
    QThread::msleep(static_cast<unsigned long>(seconds) * 400);
    // Taken before the stop, and restartedAt after the restart, so the two enclose the whole
    // outage.
    const qint64 killedAt = now();
    const bool killed = cluster.stop("immediate");
    QThread::msleep(3000);
    const bool restarted = cluster.startAgain();
    const qint64 restartedAt = now();

    for (QProcess* process : processes) {
        // The time left until the deadline plus a minute for the last step and the closing tree.
        // Destroying a QProcess ends a client that is still running, and its log then lacks the
        // tree and counts as an error.
        process->waitForFinished(static_cast<int>(until - now()) + 60000);
        delete process;
    }

    // What every client reported. A node is named by its key and its place in
    // node order: a key deleted and made again is another node.
    using Instance = QPair<QString, qint64>;
    QHash<Instance, int> madeBy;  // instance → the client that made it (-1: made by two)
    QHash<Instance, qint64> madeAt;
    QSet<Instance> deleted;
    QSet<Instance> maybeDeleted;  // the server went during the deletion, or its answer did: either outcome is right
    QHash<QString, int> checkinsByKey;
    QHash<QString, QVector<QPair<qint64, qint64>>> renames;  // key → (time, revision), revision -1: made
    QVector<double> visible;
    QVector<double> finds;
    QVector<double> contentFinds;
    QVector<double> indexQueries;
    QVector<QVector<double>> findsByKind(5);
    int overwrites = 0;
    int duplicated = 0;
    QHash<QString, int> done;
    QHash<QString, int> failures;
    QHash<QString, int> failuresByOperation;
    int conflicts = 0;
    int missingFiles = 0;
    int clientErrors = 0;
    QVector<QSet<QString>> trees(clients);
    struct Seen {
        Instance node;
        qint64 at;
        int by;
    };
    // Collected first and judged after all logs are read, because the log of the client that made
    // a node may come later than that of the one that saw it.
    QVector<Seen> sightings;
    for (int id = 0; id < clients; ++id) {
        QFile file(work.filePath(QStringLiteral("client%1.log").arg(id)));
        if (!file.open(QIODevice::ReadOnly)) {
            ++clientErrors;
            continue;
        }
        bool hasTree = false;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QStringList f = in.readLine().split(QLatin1Char('\t'));
            const QString& kind = f.value(0);
            if (kind == QLatin1String("create") || kind == QLatin1String("checkin")) {
                ++done[kind];
                const Instance node{f[1], f[2].toLongLong()};
                if (madeBy.contains(node))
                    ++duplicated;  // two clients were told they made this one node
                madeBy.insert(node, id);
                madeAt.insert(node, f[3].toLongLong());
                // Revision -1 marks the making of the key, so the check for overwrites below can
                // tell one life of a key from the next.
                renames[f[1]].append({f[3].toLongLong(), -1});
                if (kind == QLatin1String("checkin"))
                    ++checkinsByKey[f[1]];
            } else if (kind == QLatin1String("delete") || kind == QLatin1String("delete-missing-file")) {
                ++done[QStringLiteral("delete")];
                deleted.insert({f[1], f[2].toLongLong()});
                if (kind == QLatin1String("delete-missing-file"))
                    ++missingFiles;
            } else if (kind == QLatin1String("rename")) {
                ++done[kind];
                renames[f[1]].append({f[3].toLongLong(), f[2].toLongLong()});
            } else if (kind == QLatin1String("fail")) {
                ++failures[f[4]];
                // Keyed by operation and kind, such as "rename conflict", for the breakdown
                // printed at the end.
                ++failuresByOperation[f[1] + QLatin1Char(' ') + f[4]];
                if (f[4] == QLatin1String("conflict"))
                    ++conflicts;
                // The client can't know whether such a deletion took effect before the connection
                // went, so the node is later accepted as either stored or gone.
                if (f[1] == QLatin1String("delete")
                    && (f[4] == QLatin1String("server") || f[4] == QLatin1String("uncertain")))
                    maybeDeleted.insert({f[2], f[3].toLongLong()});
            } else if (kind == QLatin1String("find")) {
                (f.value(3) == QLatin1String("content") ? contentFinds : finds).append(f[1].toDouble() / 1000.0);
                if (f.value(3) == QLatin1String("name") && f.size() >= 6) {
                    // Bounded to the five slots of findsByKind, whatever number the line holds.
                    findsByKind[qBound(0, f[4].toInt(), 4)].append(f[1].toDouble() / 1000.0);
                    indexQueries.append(f[5].toDouble() / 1000.0);
                }
            } else if (kind == QLatin1String("seen")) {
                sightings.append({{f[1], f[2].toLongLong()}, f[3].toLongLong(), id});
            } else if (kind == QLatin1String("tree")) {
                hasTree = true;
                // Joined in the same way as the database rows below, so the two sets can be
                // compared directly. Being sets, they compare key, parent and text but not the
                // order of siblings.
                trees[id].insert(f[1] + QLatin1Char('\t') + f[2] + QLatin1Char('\t') + f[3]);
            } else if (kind == QLatin1String("error")) {
                ++clientErrors;
            }
        }
        if (!hasTree)
            ++clientErrors;
    }
    // Two renames done from one revision of one node: one overwrote the other unseen.
    for (auto list = renames.begin(); list != renames.end(); ++list) {
        // By time, and for equal times by revision, which puts a making (-1) before the renames.
        std::sort(list->begin(), list->end());
        QSet<qint64> bases;
        for (const auto& [at, revision] : std::as_const(*list)) {
            if (revision < 0) {
                bases.clear();  // a key made again starts anew
                continue;
            }
            // Successful renames from revisions 5 and 6 are a proper sequence; two from 5 mean
            // that the second didn't know of the first, and one overwrite is counted.
            if (bases.contains(revision))
                ++overwrites;
            bases.insert(revision);
        }
    }
    for (const Seen& sight : std::as_const(sightings)) {
        const auto made = madeAt.constFind(sight.node);
        // Skips nodes that no client reported as made, such as the hot folders, and a client's
        // sight of its own work.
        if (made == madeAt.cend() || madeBy.value(sight.node) == sight.by)
            continue;
        // Changes made around the outage wait for the server, not for the notification.
        if (*made >= killedAt - 1000 && *made <= restartedAt + 3000)
            continue;
        // Can be slightly negative: the maker logs its time after the operation returns, and a
        // notice may reach another client before that.
        visible.append(static_cast<double>(sight.at - *made));
    }

    // What the database and the shared directory hold.
    PgConnection database;
    QSet<QString> storedTree;
    QHash<QString, qint64> storedOrd;
    QSet<QString> storedArchives;
    // If this fails, the sets below stay empty and differ from any client's tree that has nodes,
    // so the run isn't taken for consistent.
    if (database.open(connection)) {
        // The root's missing parent becomes an empty string, as in the clients' tree lines.
        const PgResult rows = database.exec("SELECT key, coalesce(parent, ''), text, ord FROM kavrun.nodes");
        for (int row = 0; row < rows.rows(); ++row) {
            storedTree.insert(rows.value(row, 0) + QLatin1Char('\t') + rows.value(row, 1) + QLatin1Char('\t')
                              + rows.value(row, 2));
            storedOrd.insert(rows.value(row, 0), rows.number(row, 3));
            if (rows.value(row, 0).startsWith(QLatin1Char('#')))
                storedArchives.insert(rows.value(row, 0));
        }
    }
    QSet<QString> files;
    // "#12.LZH" loses its last four characters and becomes "#12", the key of the archive's node.
    for (const QString& name : QDir(shared).entryList({QStringLiteral("#*.LZH")}, QDir::Files))
        files.insert(name.chopped(4));
    const int filesWithoutNode = static_cast<int>((files - storedArchives).size());
    // missingFiles is added because those nodes are already deleted, and the comparison of the
    // sets can no longer show them.
    const int nodesWithoutFile = static_cast<int>((storedArchives - files).size()) + missingFiles;

    int lost = 0;
    for (auto made = madeBy.cbegin(); made != madeBy.cend(); ++made) {
        const Instance& node = made.key();
        // The ord has to match as well. If a key was made with ord 40, deleted and made again with
        // 55, the first node isn't stored, but its reported deletion explains that and it isn't
        // lost.
        const bool stored = storedOrd.value(node.first) == node.second;
        if (!stored && !deleted.contains(node) && !maybeDeleted.contains(node)) {
            ++lost;  // reported made, neither stored nor deleted
            std::fprintf(stderr, "made by client %d, not stored: %s (%lld)\n", made.value(), qPrintable(node.first),
                         static_cast<long long>(node.second));
        }
    }
    for (const Instance& node : std::as_const(deleted)) {
        if (storedOrd.value(node.first) == node.second) {
            ++lost;  // reported deleted, still stored
            std::fprintf(stderr, "deleted, still stored: %s (%lld)\n", qPrintable(node.first),
                         static_cast<long long>(node.second));
        }
    }
    int duplicateNumbers = 0;
    // Counted by key without the ord, so three check-ins reported under one key add 2, even if the
    // archive was deleted in between.
    for (int count : std::as_const(checkinsByKey))
        duplicateNumbers += count - 1;
    int treesDiffering = 0;
    // A client whose log had no tree has an empty set here and counts as differing too.
    for (const QSet<QString>& client : std::as_const(trees))
        if (client != storedTree)
            ++treesDiffering;
    const qsizetype storedCount = storedOrd.size();

    const double visibleP95 = percentile(visible, 0.95);
    const double findP95 = percentile(finds, 0.95);
    const double contentP95 = percentile(contentFinds, 0.95);
    // The goals are set for 50 clients and 600 s. A smaller run is labelled as such in the table.
    const bool fullSize = clients >= 50 && seconds >= 600;
    const auto verdict = [](bool met) { return met ? "met" : "NOT met"; };

    std::printf(
        "\noperations done: %d folders made, %d renamed, %d deleted, %d check-ins, %d name searches, %d content "
        "searches\n",
        done.value("create"), done.value("rename"), done.value("delete"), done.value("checkin"),
        static_cast<int>(finds.size()), static_cast<int>(contentFinds.size()));
    std::printf(
        "name search p95 by query: whole name %.1f ms, its first 4 characters %.1f, 3 from its middle %.1f, one "
        "character %.1f, a Latin word %.1f; the store's query alone %.1f ms\n",
        percentile(findsByKind[0], 0.95), percentile(findsByKind[1], 0.95), percentile(findsByKind[2], 0.95),
        percentile(findsByKind[3], 0.95), percentile(findsByKind[4], 0.95), percentile(indexQueries, 0.95));
    {
        PgConnection counting;
        if (counting.open(connection)) {
            // One row of three counts: texts indexed, archives, members. The output names the
            // archives first, hence the swapped column numbers. A failed query only leaves the
            // line out and doesn't affect the result.
            const PgResult indexed = counting.exec(
                "SELECT (SELECT count(*) FROM kavrun.content_archives WHERE done), "
                "(SELECT count(*) FROM kavrun.nodes WHERE key LIKE '#%'), (SELECT count(*) FROM kavrun.members)");
            if (indexed.ok())
                std::printf("archives at the end: %lld, their texts indexed: %lld; members: %lld\n",
                            static_cast<long long>(indexed.number(0, 1)), static_cast<long long>(indexed.number(0, 0)),
                            static_cast<long long>(indexed.number(0, 2)));
        }
    }
    // Failures of other kinds, such as "none", appear only in the line by operation below.
    std::printf("refused with a box: %d conflicts, %d server, %d uncertain, %d other store, %d refusals\n",
                failures.value("conflict"), failures.value("server"), failures.value("uncertain"),
                failures.value("store"), failures.value("refused"));
    QStringList byOperation;
    for (auto failure = failuresByOperation.cbegin(); failure != failuresByOperation.cend(); ++failure)
        byOperation.append(QStringLiteral("%1 %2").arg(failure.key()).arg(failure.value()));
    // QHash has no fixed order; sorting keeps the output of different runs comparable.
    byOperation.sort();
    std::printf("by operation: %s\n", qPrintable(byOperation.join(QStringLiteral(", "))));
    std::printf("server killed: %s, restarted: %s; client errors: %d; nodes at the end: %d\n\n", killed ? "yes" : "no",
                restarted ? "yes" : "no", clientErrors, static_cast<int>(storedCount));

    // This alone decides the exit code of a full run. Overwrites, search times and the delay of
    // notices are printed with their verdicts but don't change the code.
    const bool consistent = lost == 0 && duplicated == 0 && duplicateNumbers == 0 && filesWithoutNode == 0
        && nodesWithoutFile == 0 && treesDiffering == 0 && clientErrors == 0;
    std::printf("| figure | goal | measured | |\n|---|---|---|---|\n");
    std::printf(
        "| %d clients x %d s of mixed operations%s | 0 lost or duplicated nodes, 0 duplicate archive "
        "numbers, 0 files without a node or nodes without a file, every tree equal to the database's | "
        "%d lost, %d duplicated, %d duplicate numbers, %d files without node, %d nodes without file, "
        "%d of %d trees differ | %s |\n",
        clients, seconds, fullSize ? "" : " (short of the goal's 50 x 600 s)", lost, duplicated, duplicateNumbers,
        filesWithoutNode, nodesWithoutFile, treesDiffering, clients,
        fullSize ? verdict(consistent) : (consistent ? "met at this size" : "NOT met"));
    // Without a single conflict, zero overwrites would prove nothing, so the row then says "not
    // exercised".
    std::printf(
        "| each losing concurrent rename or delete | a box, never a silent overwrite | %d boxes, %d silent "
        "overwrites | %s |\n",
        conflicts, overwrites, conflicts > 0 ? verdict(overwrites == 0) : "not exercised");
    std::printf(
        "| another client's change visible (outage excluded) | <= 1 s (95th percentile) | %.0f ms over %d "
        "sightings | %s |\n",
        visibleP95, static_cast<int>(visible.size()), verdict(visibleP95 >= 0 && visibleP95 <= 1000));
    std::printf(
        "| name search with %d clients working (whole names, parts, one character, Latin) | <= 100 ms (95th "
        "percentile) | %.1f ms over %d searches | %s |\n",
        clients, findP95, static_cast<int>(finds.size()), verdict(findP95 >= 0 && findP95 <= 100));
    std::printf(
        "| content search with %d clients working (a first page of up to 1,000 hits, 50 snippets) | no goal "
        "set | %.1f ms (95th percentile) over %d searches | |\n",
        clients, contentP95, static_cast<int>(contentFinds.size()));
    // Met only if the server really was stopped and started again; otherwise the row would claim a
    // recovery that never took place.
    std::printf(
        "| server killed and restarted during the run | nothing reported done that is not in the database; "
        "no document lost | %d reported but not stored, %d nodes without their file | %s |\n",
        lost, nodesWithoutFile, verdict(killed && restarted && lost == 0 && nodesWithoutFile == 0));
    // The short mode checks that the benchmark runs (every client to its end), not the goals.
    if (shortMode)
        return clientErrors == 0 ? 0 : 1;
    return consistent ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Gives the argument after the name, or the fallback if the name is absent or comes last.
    // Numbers go through toInt, which turns unreadable text into 0.
    const auto option = [&arguments](const char* name, const QString& fallback) {
        const qsizetype at = arguments.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
    };
    // Tested first, because the coordinator starts this same program for its clients and they must
    // not become coordinators themselves.
    if (arguments.contains(QStringLiteral("--client")))
        return runClient(option("--client", "0").toInt(), option("--dir", {}), option("--until", "0").toLongLong(),
                         option("--log", {}));
    const bool shortMode = arguments.contains(QStringLiteral("--short"));
    // --short only changes the defaults and the rule for the exit code; an explicit --clients or
    // --seconds still wins, so "--short --clients 10" runs 10 clients for 20 s.
    const int clients = option("--clients", shortMode ? "6" : "50").toInt();
    const int seconds = option("--seconds", shortMode ? "20" : "600").toInt();
    return runCoordinator(clients, seconds, shortMode);
}
