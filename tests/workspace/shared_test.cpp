// Two Kavruns on one shared store, through their real workspace windows: one
// makes a folder and the other sees it with its selection and open folders
// kept; both rename one folder; a check-in while the server stops stores
// nothing and works once the server is back. The server is a private
// PostgreSQL cluster the test starts.

#include "Document.h"
#include "FileListView.h"
#include "FindWindow.h"
#include "IndexerThread.h"
#include "LibraryArchiver.h"
#include "RecordingHelpWindows.h"
#include "ScriptedPrompter.h"
#include "CheckIn.h"
#include "SharedCluster.h"
#include "SharedStore.h"
#include "SharedStoreSetting.h"
#include "TestDirectory.h"
#include "TreeFile.h"
#include "TreeView.h"

#include <QRadioButton>
#include <QTreeWidget>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace kvr;
using namespace kvr::test;

namespace {

// A library that runs something once, just before its first command.
class HookedArchiver : public LibraryArchiver {
public:
    std::function<void()> beforeFirstCommand;
    int32_t Unlha(const QByteArray& commandLine, ArchiverReport& report) override
    {
        if (beforeFirstCommand)
            std::exchange(beforeFirstCommand, nullptr)();
        return LibraryArchiver::Unlha(commandLine, report);
    }
};

// One Kavrun: its settings, boxes, window and workspace over the shared directory.
struct Kavrun {
    explicit Kavrun(const QString& sharedDirectory)
    {
        Ini_Table_INIT(settings);
        settings.Kanri_Dir = sharedDirectory;
        model = std::make_unique<Workspace>(settings, prompter, library);
        document = std::make_unique<Document>(*model, help);
        document->setProgressShowDelay(60000);
        document->load();
        document->show();
    }

    Node* node(const QString& key) const { return model->tree().find(key); }
    void select(const QString& key) { document->TreeView1()->selectNode(node(key)); }
    void makeFolderUnder(const QString& key)
    {
        select(key);
        document->menuAction(QStringLiteral("nmuFolder(0)"))->trigger();
    }
    bool renameInPlace(const QString& key, const QString& text)
    {
        NodeTreeModel* nodes = document->TreeView1()->nodeModel();
        return nodes->setData(nodes->indexOf(node(key)), text, Qt::EditRole);
    }
    bool expanded(const QString& key) const
    {
        return document->TreeView1()->isExpanded(document->TreeView1()->nodeModel()->indexOf(node(key)));
    }

    Settings settings;
    ScriptedPrompter prompter;
    HookedArchiver library;
    RecordingHelpWindows help;
    std::unique_ptr<Workspace> model;
    std::unique_ptr<Document> document;
};

// Two Kavruns on one store: the per-user setting names the store for them
// (and is cleared however the test ends), with the shared directory both
// mount and their windows.
struct TwoKavruns {
    struct Setting {
        explicit Setting(const QString& connection) { writeSharedStoreConnection(connection); }
        ~Setting() { writeSharedStoreConnection({}); }
        Setting(const Setting&) = delete;
        Setting& operator=(const Setting&) = delete;
    };
    explicit TwoKavruns(const QString& connection) : setting(connection) {}

    Setting setting;
    QTemporaryDir shared;
    Kavrun a{shared.path()};
    Kavrun b{shared.path()};
};

QStringList boxTexts(const ScriptedPrompter& prompter)
{
    QStringList texts;
    for (const MessageBoxRequest& box : prompter.boxes)
        texts.append(box.text);
    return texts;
}

}  // namespace

// In a test function: two Kavruns on a fresh store of this name.
#define KAVRUN_TWO_KAVRUNS(kavruns, database)           \
    KAVRUN_SHARED_STORE(kavruns##Connection, database); \
    TwoKavruns kavruns(kavruns##Connection);            \
    Kavrun& a = kavruns.a;                              \
    Kavrun& b = kavruns.b

class SharedWindowTest : public QObject {
    Q_OBJECT
private slots:
    void oneMakesAFolderAndTheOtherSeesIt();
    void bothRenameOneFolder();
    void checkInWhileTheServerStops();
    void personalStoreMovesInAndTreeFileComesOut();
    void contentsCheckedInByAnotherAreFound();
    void serverLostWhileIdleIsToldOnceAndWorkResumes();
    void anOlderStoreIsIndexedFromItsArchives();
    void verifyFullRefusesAServerOfAnotherName();

private:
    TestDirectory m_program;
};

void SharedWindowTest::oneMakesAFolderAndTheOtherSeesIt()
{
    KAVRUN_TWO_KAVRUNS(kavruns, "window_folders");
    QVERIFY(a.model->usesSharedStore());
    QVERIFY2(a.prompter.boxes.isEmpty(), qPrintable(boxTexts(a.prompter).join('\n')));

    a.makeFolderUnder("A1");
    QVERIFY(a.node("B0000001"));
    QTRY_VERIFY_WITH_TIMEOUT(b.node("B0000001"), kvr::test::kNotifiedWithinMs);
    QCOMPARE(b.node("B0000001")->text, QStringLiteral("新規ﾌｫﾙﾀﾞｰ1"));

    // b works in the new folder; a's next folders keep b's place.
    b.makeFolderUnder("B0000001");
    QTRY_VERIFY_WITH_TIMEOUT(a.node("C0000001"), kvr::test::kNotifiedWithinMs);
    b.select("B0000001");
    QVERIFY(b.expanded("B0000001"));
    a.makeFolderUnder("A1");
    QTRY_VERIFY_WITH_TIMEOUT(b.node("B0000002"), kvr::test::kNotifiedWithinMs);
    QCOMPARE(b.document->selectedNode(), b.node("B0000001"));
    QVERIFY(b.expanded("B0000001"));
    QVERIFY(b.expanded("A1"));

    // a deletes what b has selected: b's view follows, without the node.
    a.select("C0000001");
    a.document->menuAction(QStringLiteral("nmuFolder(1)"))->trigger();
    QVERIFY(!a.node("C0000001"));
    QTRY_VERIFY_WITH_TIMEOUT(!b.node("C0000001"), kvr::test::kNotifiedWithinMs);

    // Leaving the tree file alone: the exit writes nothing on a shared store.
    const QByteArray treeFileBefore = m_program.read(QStringLiteral("KVRTree.KVR"));
    QVERIFY(a.model->saveTree().ok);
    QCOMPARE(m_program.read(QStringLiteral("KVRTree.KVR")), treeFileBefore);
}

void SharedWindowTest::bothRenameOneFolder()
{
    KAVRUN_TWO_KAVRUNS(kavruns, "window_rename");
    a.makeFolderUnder("A1");
    QTRY_VERIFY_WITH_TIMEOUT(b.node("B0000001"), kvr::test::kNotifiedWithinMs);

    // b's user begins to edit the label; a's rename commits meanwhile and
    // reaches b's tree, under b's editor. b's edit, made from what b saw when
    // it began, is refused with a box: never an unseen overwrite.
    TreeView* bTree = b.document->TreeView1();
    bTree->edit(bTree->nodeModel()->indexOf(b.node("B0000001")));
    auto* editor = bTree->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QVERIFY(a.renameInPlace("B0000001", QStringLiteral("見積書")));
    QTRY_COMPARE_WITH_TIMEOUT(b.node("B0000001")->text, QStringLiteral("見積書"), kvr::test::kNotifiedWithinMs);
    editor->setText(QStringLiteral("請求書"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(b.prompter.boxes.size(), 1, kvr::test::kNotifiedWithinMs);
    QCOMPARE(b.prompter.boxes.first().text,
             QStringLiteral("ほかの利用者がこのフォルダーを変更しました\n最新の状態を表示します"));
    QCOMPARE(b.prompter.boxes.first().title, QStringLiteral("KVR 共有文書庫"));
    QCOMPARE(b.node("B0000001")->text, QStringLiteral("見積書"));
    QTest::qWait(200);
    QCOMPARE(a.node("B0000001")->text, QStringLiteral("見積書"));
    // Begun afresh, b's rename goes through, and a sees it.
    QVERIFY(b.renameInPlace("B0000001", QStringLiteral("請求書")));
    QTRY_COMPARE_WITH_TIMEOUT(a.node("B0000001")->text, QStringLiteral("請求書"), kvr::test::kNotifiedWithinMs);

    // Deleting what the other renamed meanwhile: refused the same way, the folder stays.
    b.model->sharedStore()->blockSignals(true);
    QVERIFY(a.renameInPlace("B0000001", QStringLiteral("見積書2")));
    b.prompter.clearRecord();
    b.select("B0000001");
    b.document->menuAction(QStringLiteral("nmuFolder(1)"))->trigger();
    b.model->sharedStore()->blockSignals(false);
    QCOMPARE(boxTexts(b.prompter).last(),
             QStringLiteral("ほかの利用者がこのフォルダーを変更しました\n最新の状態を表示します"));
    QVERIFY(b.node("B0000001"));
    QCOMPARE(b.node("B0000001")->text, QStringLiteral("見積書2"));
}

void SharedWindowTest::checkInWhileTheServerStops()
{
    KAVRUN_OWN_CLUSTER(cluster, connection, "window_checkin");
    QTemporaryDir sources;
    const QString document = sources.filePath("見積.txt");
    {
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'k'));
    }
    TwoKavruns kavruns(connection);
    Kavrun& a = kavruns.a;
    const QTemporaryDir& shared = kavruns.shared;
    a.makeFolderUnder("A1");
    a.select("B0000001");
    a.document->addDroppedFiles({document});
    QCOMPARE(a.model->filesToCheckIn().size(), 1);

    a.library.beforeFirstCommand = [&cluster] { QVERIFY(cluster.stop("fast")); };
    a.document->Command1(0)->click();
    QVERIFY(!a.prompter.boxes.isEmpty());
    // The server went while the files were packed: lost, or unreachable by the commit.
    const QString told = a.prompter.boxes.last().text;
    QVERIFY2(told.startsWith(QStringLiteral("共有文書庫のサーバーとの接続が切れました"))
                 || told.startsWith(QStringLiteral("共有文書庫のサーバーに接続できません")),
             qPrintable(told));
    QVERIFY(told.contains(QStringLiteral("この操作は保存されていません")));
    // Nothing half-written: no node, no archive file, the file still listed.
    QVERIFY(!a.node("#0000001"));
    QCOMPARE(QDir(shared.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"KVRShared.ID"});
    QCOMPARE(a.model->filesToCheckIn().size(), 1);
    QVERIFY(QFile::exists(document));

    // The server back: the same check-in goes through.
    QSignalSpy back(a.model->sharedStore(), &SharedStore::reconnected);
    QVERIFY(cluster.startAgain());
    QVERIFY(back.wait(5000));
    a.prompter.clearRecord();
    a.select("B0000001");
    a.document->Command1(0)->click();
    QVERIFY2(a.prompter.boxes.isEmpty(), qPrintable(boxTexts(a.prompter).join('\n')));
    Node* archive = nullptr;
    for (int index = 0; index < a.model->tree().size() && !archive; ++index)
        if (a.model->tree().at(index)->key.startsWith('#'))
            archive = a.model->tree().at(index);
    QVERIFY(archive);
    QCOMPARE(archive->parent, a.node("B0000001"));
    QVERIFY(QFile::exists(shared.filePath(archive->key + ".LZH")));
    QCOMPARE(a.model->filesToCheckIn().size(), 0);
    // The member is found by name through the store's own index.
    const QVector<FindHit> hits = a.model->findDocuments(QStringLiteral("見積"));
    QVERIFY(std::any_of(hits.begin(), hits.end(), [&](const FindHit& hit) {
        return hit.kind == FindHit::Kind::Member && hit.key == archive->key && hit.name == QStringLiteral("見積.txt");
    }));
}

void SharedWindowTest::personalStoreMovesInAndTreeFileComesOut()
{
    KAVRUN_SHARED_STORE(connection, "window_move");
    // The personal store: a tree file in the program directory, its archive elsewhere.
    NodeTree personal;
    Node* root = nullptr;
    Node* folder = nullptr;
    personal.add(nullptr, "A1", QStringLiteral("事務所"), 4, 4, &root);
    personal.add(root, "B0000001", QStringLiteral("契約書"), 1, 2, &folder);
    personal.add(folder, "#0000004", QStringLiteral("契約書 No.1"), 3, 3);
    QByteArray bytes;
    QString error;
    QVERIFY(encodeTreeFile(personal, QStringLiteral("tester"), bytes, error));
    m_program.write(QStringLiteral("KVRTree.KVR"), bytes);
    QTemporaryDir personalArchives;
    {
        QFile archive(personalArchives.filePath("#0000004.LZH"));
        QVERIFY(archive.open(QIODevice::WriteOnly));
        archive.write("archive bytes");
    }

    TwoKavruns kavruns(connection);
    Kavrun& a = kavruns.a;
    Kavrun& b = kavruns.b;
    const QTemporaryDir& shared = kavruns.shared;
    a.prompter.setNextAnswer(BoxAnswer::Yes);
    a.prompter.setNextDirectory({DirectoryChoice::Outcome::Chosen, personalArchives.path()});
    a.document->menuAction(QStringLiteral("mnuToolsMoveShared"))->trigger();
    QVERIFY2(a.prompter.boxes.last().icon == BoxIcon::Information, qPrintable(boxTexts(a.prompter).join('\n')));
    QCOMPARE(a.node("A1")->text, QStringLiteral("事務所"));
    QVERIFY(a.node("#0000004"));
    QTRY_VERIFY_WITH_TIMEOUT(b.node("#0000004"), kvr::test::kNotifiedWithinMs);
    QFile copied(shared.filePath("#0000004.LZH"));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("archive bytes"));
    // Once is enough: the store is no longer empty.
    a.prompter.clearRecord();
    a.document->menuAction(QStringLiteral("mnuToolsMoveShared"))->trigger();
    QCOMPARE(a.prompter.boxes.size(), 1);
    QVERIFY(a.prompter.boxes.first().text.startsWith(QStringLiteral("共有文書庫にフォルダーがあるため")));

    // b's folder comes out in the tree file too, in code page 932.
    b.makeFolderUnder("A1");
    QTRY_VERIFY_WITH_TIMEOUT(a.node("B0000002"), kvr::test::kNotifiedWithinMs);
    QTemporaryDir exported;
    a.prompter.setNextDirectory({DirectoryChoice::Outcome::Chosen, exported.path()});
    a.document->menuAction(QStringLiteral("mnuToolsExportShared"))->trigger();
    QFile file(exported.filePath("KVRTree.KVR"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    NodeTree back;
    QVERIFY(decodeTreeFile(file.readAll(), back).ok);
    QCOMPARE(back.size(), 4);
    QCOMPARE(back.find("#0000004")->parent, back.find("B0000001"));
    QCOMPARE(back.find("B0000002")->text, QStringLiteral("新規ﾌｫﾙﾀﾞｰ2"));
    QFile::remove(m_program.filePath(QStringLiteral("KVRTree.KVR")));
}

void SharedWindowTest::contentsCheckedInByAnotherAreFound()
{
    KAVRUN_TWO_KAVRUNS(kavruns, "window_contents");
    QTemporaryDir sources;
    const QString document = sources.filePath(QStringLiteral("議事録.txt"));
    {
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("本日の議事録。\n予算の確認と見積書の作成。\nBudget review.\n").toUtf8());
    }
    a.makeFolderUnder("A1");
    a.select("B0000001");
    a.document->addDroppedFiles({document});
    a.document->Command1(0)->click();
    QVERIFY2(a.prompter.boxes.isEmpty(), qPrintable(boxTexts(a.prompter).join('\n')));
    // The client that checked it in reads its text into the store's index.
    QVERIFY(a.model->contentIndexing()->waitUntilIdle(60000));
    QTRY_VERIFY_WITH_TIMEOUT(b.node("#0000001"), kvr::test::kNotifiedWithinMs);
    QVERIFY(b.model->contentIndexing()->waitUntilIdle(60000));

    b.document->menuAction(QStringLiteral("nmuFind"))->trigger();
    FindWindow* window = b.document->findWindow();
    QVERIFY(window);
    window->Option_Scope(FindWindow::Scope::Contents)->click();
    constexpr int kSnippetColumn = 4;
    for (const QString& query : {QStringLiteral("予"), QStringLiteral("予算"), QStringLiteral("見積書"),
                                 QStringLiteral("budget"), QStringLiteral("議事録 作成")}) {
        window->Text_Find()->setText(query);
        QTRY_COMPARE_WITH_TIMEOUT(window->List_Find()->topLevelItemCount(), 1, 10000);
        const QTreeWidgetItem* hit = window->List_Find()->topLevelItem(0);
        QCOMPARE(hit->text(0), QStringLiteral("議事録.txt"));
        QVERIFY2(hit->text(kSnippetColumn).contains(query.section(QLatin1Char(' '), 0, 0), Qt::CaseInsensitive),
                 qPrintable(hit->text(kSnippetColumn)));
    }
    window->Text_Find()->setText(QStringLiteral("作成 予定"));
    QTRY_COMPARE_WITH_TIMEOUT(window->List_Find()->topLevelItemCount(), 0, 10000);
    // The passages of a hit, the match marked, from the store's pieces.
    const QVector<FindHit> hits = b.model->findContents(QStringLiteral("見積書"), 20);
    QCOMPARE(hits.size(), 1);
    QCOMPARE(b.model->contentPassages(hits.first(), QStringLiteral("見積書")),
             QStringList{QStringLiteral("予算の確認と\x02見積書\x03の作成。")});
}

void SharedWindowTest::serverLostWhileIdleIsToldOnceAndWorkResumes()
{
    KAVRUN_OWN_CLUSTER(cluster, connection, "window_idle");
    writeSharedStoreConnection(connection);
    QTemporaryDir shared;
    Kavrun a(shared.path());
    QVERIFY2(a.prompter.boxes.isEmpty(), qPrintable(boxTexts(a.prompter).join('\n')));

    // Nobody touches a: it tells of the loss by itself, once.
    QVERIFY(cluster.stop("fast"));
    QTRY_COMPARE_WITH_TIMEOUT(a.prompter.boxes.size(), 1, kvr::test::kNotifiedWithinMs);
    QVERIFY2(a.prompter.boxes.first().text.startsWith(
                 QStringLiteral("共有文書庫のサーバーとの接続が切れました\nつながり次第、最新の状態を表示します")),
             qPrintable(a.prompter.boxes.first().text));
    QCOMPARE(a.prompter.boxes.first().title, QStringLiteral("KVR 共有文書庫"));
    // Tried again every two seconds meanwhile, without a box each time.
    QTest::qWait(4500);
    QCOMPARE(a.prompter.boxes.size(), 1);

    // Back: what another client changes meanwhile shows, with no word more.
    QVERIFY(cluster.startAgain());
    SharedStore other;
    QVERIFY(other.open(connection, QStringLiteral("office")).ok());
    QVERIFY(other.createFolder("A1", QStringLiteral("新規ﾌｫﾙﾀﾞｰ"), 100000).ok());
    QTRY_VERIFY_WITH_TIMEOUT(a.node("B0000001"), kvr::test::kNotifiedWithinMs);
    QCOMPARE(a.prompter.boxes.size(), 1);
    // And a second loss is told again.
    QVERIFY(cluster.stop("immediate"));
    QTRY_COMPARE_WITH_TIMEOUT(a.prompter.boxes.size(), 2, kvr::test::kNotifiedWithinMs);
    writeSharedStoreConnection({});
}

void SharedWindowTest::anOlderStoreIsIndexedFromItsArchives()
{
    KAVRUN_SHARED_STORE(connection, "window_older");
    // A store of the first shared Kavruns, with no member index, and its archive.
    PgConnection raw;
    QVERIFY(raw.open(connection));
    QVERIFY2(raw.execScript(kvr::test::kStoreOfVersion1).ok(), qPrintable(raw.error()));
    QTemporaryDir shared;
    QTemporaryDir sources;
    {
        QFile id(shared.filePath(kSharedDirectoryIdFile));
        QVERIFY(id.open(QIODevice::WriteOnly));
        id.write("store-of-version-1\n");
        QFile document(sources.filePath("見積書.txt"));
        QVERIFY(document.open(QIODevice::WriteOnly));
        document.write(QByteArray(3000, 'm'));
    }
    ScriptedPrompter packing;
    LibraryArchiver library;
    const PackResult packed = packFiles(library, packing, shared.filePath("#0000005.LZH"),
                                        {{QStringLiteral("見積書.txt"), sources.path() + '/'}}, {});
    QVERIFY(packed.added.value(0));

    writeSharedStoreConnection(connection);
    Kavrun a(shared.path());
    QVERIFY2(a.prompter.boxes.isEmpty(), qPrintable(boxTexts(a.prompter).join('\n')));
    QVERIFY(a.node("#0000005"));
    // The archive's names come into the store's index from its file.
    QTRY_COMPARE_WITH_TIMEOUT(raw.exec("SELECT count(*) FROM kavrun.unindexed").number(0, 0), qint64(0),
                              kvr::test::kNotifiedWithinMs);
    const QVector<FindHit> hits = a.model->findDocuments(QStringLiteral("見積書"));
    QVERIFY(std::any_of(hits.begin(), hits.end(), [](const FindHit& hit) {
        return hit.kind == FindHit::Kind::Member && hit.key == QStringLiteral("#0000005")
            && hit.name == QStringLiteral("見積書.txt");
    }));
    writeSharedStoreConnection({});
}

void SharedWindowTest::verifyFullRefusesAServerOfAnotherName()
{
    if (LocalCluster::binDirectory().isEmpty())
        QSKIP("PostgreSQL is not installed here: the shared store is not tested");
    QVERIFY2(!QStandardPaths::findExecutable("openssl").isEmpty(),
             "openssl is needed to make the test's certificates (scripts/install-deps.sh test)");
    // A throw-away authority and the server's certificate for the name "localhost".
    QTemporaryDir pki;
    const auto openssl = [&pki](const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(pki.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("openssl"), arguments);
        const bool ran =
            process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        return ran ? QString() : QString::fromLocal8Bit(process.readAll()) + process.errorString();
    };
    const QStringList ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QString failed = openssl(QStringList{"req", "-x509", "-days", "2", "-subj", "/CN=Kavrun test authority", "-keyout",
                                         "ca.key", "-out", "ca.crt"}
                             + ecKey);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    failed = openssl(QStringList{"req", "-new", "-subj", "/CN=localhost", "-keyout", "server.key", "-out", "server.csr"}
                     + ecKey);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    {
        QFile extensions(pki.filePath("server.ext"));
        QVERIFY(extensions.open(QIODevice::WriteOnly));
        extensions.write("subjectAltName = DNS:localhost\n");
    }
    failed = openssl({"x509", "-req", "-days", "2", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                      "-CAcreateserial", "-extfile", "server.ext", "-out", "server.crt"});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    LocalCluster cluster;
    cluster.useTls(pki.filePath("server.crt"), pki.filePath("server.key"));
    QVERIFY2(cluster.start(), qPrintable(cluster.why()));
    QVERIFY2(!cluster.createStore("window_tls").isEmpty(), qPrintable(cluster.why()));
    const QString overTls = QStringLiteral(
                                "hostaddr=127.0.0.1 port=%1 user=kavrun_app dbname=window_tls sslmode=verify-full "
                                "sslrootcert=%2")
                                .arg(cluster.port())
                                .arg(pki.filePath("ca.crt"));

    // The server's own name: encrypted, and the tree shows.
    {
        PgConnection direct;
        QVERIFY2(direct.open(QStringLiteral("host=localhost ") + overTls), qPrintable(direct.error()));
        QVERIFY(direct.usesTls());
    }
    QTemporaryDir shared;
    writeSharedStoreConnection(QStringLiteral("host=localhost ") + overTls);
    {
        Kavrun a(shared.path());
        QVERIFY2(a.prompter.boxes.isEmpty(), qPrintable(boxTexts(a.prompter).join('\n')));
        QVERIFY(a.node("A1"));
    }
    // Another name: refused, and the box says why.
    writeSharedStoreConnection(QStringLiteral("host=kavrun-server.invalid ") + overTls);
    Kavrun b(shared.path());
    QCOMPARE(b.prompter.boxes.size(), 1);
    const QString told = b.prompter.boxes.first().text;
    QVERIFY2(told.startsWith(QStringLiteral("共有文書庫を開けません\n")), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("does not match host name \"kavrun-server.invalid\"")), qPrintable(told));
    QVERIFY(!b.node("A1"));
    writeSharedStoreConnection({});
}

QTEST_MAIN(SharedWindowTest)
#include "shared_test.moc"
