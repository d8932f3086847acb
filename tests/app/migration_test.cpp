// Moving from Kavrun for Windows through the real frame: the program
// directory holds the Windows KVRFILE.INI (Kanri Dir=D:\文書管理\, Tenkai
// Dir=C:\Temp\) and KVRTree.KVR. The start names the Windows directories and
// opens 環境設定; until directories are chosen no operation uses them, and
// nothing is created below the working directory. The tree file found, and a
// tree file that fails to load, survive two starts and exits.

#include "Document.h"
#include "ExitSequence.h"
#include "FileListView.h"
#include "FindWindow.h"
#include "KVMain.h"
#include "LibraryArchiver.h"
#include "NodeTree.h"
#include "Options.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestDirectory.h"
#include "TreeFile.h"
#include "TreeView.h"
#include "Workspace.h"
#include "support/FrameFixture.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace kvr;
using namespace kvr::test;
using Outcome = DirectoryChoice::Outcome;

namespace {

// Starts the real frame over a temporary program directory filled with Windows-style settings and
// tree bytes, acts on it through mouse clicks and menu actions, and compares boxes, widgets and
// files afterwards. Start holds one run of the program, and load() is left to the test so that
// answers can be queued first. OptionsDriver works the modal settings dialog from a timer while
// load() is still running. ScriptedPrompter supplies the answers and records the boxes. Both the
// program directory and the working directory are new for each test row.
QByteArray cp932(const QString& text)
{
    QStringEncoder encoder("windows-31j");
    return encoder.encode(text);
}

// The closing backslash belongs to the value: it must come back unchanged in the settings file, in
// the dialog and in the boxes.
const QString kKanriWindows = QStringLiteral("D:\\文書管理\\");
const QString kTenkaiWindows = QStringLiteral("C:\\Temp\\");

// Takes the extraction directory first and the management directory second, with Windows line ends
// and code page. Both values go into a single arg() call, so a percent sign in a path is not taken
// for a placeholder.
QByteArray windowsSettings(const QString& tenkaiDir = kTenkaiWindows, const QString& kanriDir = kKanriWindows)
{
    return cp932(QStringLiteral("[Check OUT]=\r\nTenkai Option= 0\r\nTenkai Dir=%1\r\nLHA_FILE_NO=0\r\n"
                                "[CHECK IN]=\r\nFile Delete=1\r\nKanri Dir=%2\r\n")
                     .arg(tenkaiDir, kanriDir));
}

// The root, a folder and one archive node under it, as a tree file of
// Kavrun for Windows holds them.
QByteArray windowsTree()
{
    // The key #0000001 matches the archive file #0000001.LZH that the tests put in place, and
    // B0000002 stays empty as the target for a check-in. Tests call this again to compare files
    // byte for byte, so equal calls must give equal bytes.
    NodeTree tree;
    Node* root = nullptr;
    Node* folder = nullptr;
    tree.add(nullptr, QStringLiteral("A1"), QStringLiteral("tanaka"), 4, 4, &root);
    tree.add(root, QStringLiteral("B0000001"), QStringLiteral("見積書"), 1, 2, &folder);
    tree.add(folder, QStringLiteral("#0000001"), QStringLiteral("見積書 No.1"), 3, 3);
    tree.add(root, QStringLiteral("B0000002"), QStringLiteral("空き"), 1, 2);
    QByteArray bytes;
    QString error;
    // QVERIFY cannot be used here, since it returns without a value. Stopping the program keeps a
    // test from running on a broken tree.
    if (!encodeTreeFile(tree, QStringLiteral("tanaka"), bytes, error))
        qFatal("%s", qPrintable(error));
    return bytes;
}

QByteArray sourceFile(const QString& relativePath)
{
    QFile file(QStringLiteral(KAVRUN_SOURCE_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing %s", qPrintable(relativePath));
    return file.readAll();
}

// Runs `drive` on the settings dialog once it is the active modal window;
// `opened` tells whether it came. Anything else modal is closed.
class OptionsDriver {
public:
    // Construct it before load(): the dialog is modal and runs its own event loop inside that
    // call, so the test cannot act until it returns. The timer keeps firing in that inner loop and
    // reaches the dialog from there.
    explicit OptionsDriver(std::function<void(Options&)> drive) : m_drive(std::move(drive))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (auto* options = qobject_cast<Options*>(modal)) {
                ++opened;
                m_drive(*options);
                // A drive function that leaves the dialog open amounts to Cancel, as the empty
                // ones below do. Without this the modal loop would not end and load() would hang.
                if (options->isVisible())
                    options->reject();
            } else {
                // An unexpected modal window is closed for the same reason, so that the test goes
                // on to its checks instead of waiting for a user.
                modal->close();
            }
        });
        m_timer.start(10);
    }

    int opened = 0;

private:
    std::function<void(Options&)> m_drive;
    QTimer m_timer;
};

// One start of Kavrun over the program directory that the test set up.
struct Start {
    // The order matters: the archiver is given the prompter's address, and the frame is built from
    // the three members above it. Being last, the frame is destroyed first, while they still
    // exist.
    Settings settings;
    ScriptedPrompter prompter;
    LibraryArchiver archiver{&prompter};
    std::unique_ptr<KVMain> frame;

    Start()
    {
        // The settings table is set up before the file is read into it, and the frame is built on
        // the result. KVRFILE.INI must therefore be written before a Start is constructed.
        Ini_Table_INIT(settings);
        Ini_File_READ(settings);
        frame = std::make_unique<KVMain>(settings, prompter, archiver);
    }

    Document& document() const { return *frame->document(); }
    Node* node(const char* key) const { return frame->workspace().tree().find(QString::fromLatin1(key)); }
    void click(const char* key) const
    {
        TreeView* view = document().TreeView1();
        // Scrolls the node into view first, since a click at the centre of a rectangle outside the
        // viewport would miss it. The key must name an existing node.
        view->ensureVisible(node(key));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->nodeRect(node(key)).center());
    }
    // Runs the same sequence as leaving the program. A test that expects files to be written on
    // exit has to call it before the Start goes out of scope.
    void exit() const { frame->exitSequence().run(); }
};

// Builds the whole expected box, title and kind included, because the tests compare complete
// requests. The name is the directory's label, such as 解凍ディレクトリ, and the value is the path just as
// the settings hold it.
MessageBoxRequest windowsPathRefused(const QString& name, const QString& value)
{
    return stopBox(QStringLiteral("%1「%2」は Kavrun for Windows のパスのため使えません\n"
                                  "「設定」メニューの「環境設定」で、このシステムのディレクトリを選択してください")
                       .arg(name, value),
                   QStringLiteral("KVR 環境設定"));
}

}  // namespace

// initTestCase() runs once; init() and cleanup() run around each test and each data row, so no row
// sees the files of another.
class MigrationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startNamesWindowsDirectoriesAndOpensOptions();
    void operationsRefuseWindowsDirectories_data();
    void operationsRefuseWindowsDirectories();
    void chosenDirectoriesCarryTheArchivesOver();
    void treeFilesSurviveTwoStartsAndExits_data();
    void treeFilesSurviveTwoStartsAndExits();

private:
    std::unique_ptr<TestDirectory> m_program;
    std::unique_ptr<QTemporaryDir> m_working;
    QString m_previousWorking;
};

// The frame keeps its geometry in the user's settings: the test's own, not a user's.
void MigrationTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void MigrationTest::init()
{
    // Window geometry kept by an earlier row would otherwise place and size this row's frame.
    clearGeometryStore();
    m_program = std::make_unique<TestDirectory>();
    QVERIFY(m_program->isValid());
    // The directory Kavrun is started from: relative paths would land here.
    m_working = std::make_unique<QTemporaryDir>();
    // Must be read before the directory changes, as cleanup() returns to it.
    m_previousWorking = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_working->path()));
}

void MigrationTest::cleanup()
{
    // Leaves the temporary directory before removing it; otherwise the process would stand in a
    // deleted directory, and some systems refuse to delete the current one.
    QDir::setCurrent(m_previousWorking);
    m_working.reset();
    m_program.reset();
}

void MigrationTest::startNamesWindowsDirectoriesAndOpensOptions()
{
    const QByteArray settingsFile = windowsSettings();
    m_program->write(QStringLiteral("KVRFILE.INI"), settingsFile);
    m_program->write(QStringLiteral("KVRTree.KVR"), windowsTree());

    Start start;
    QStringList shown;
    // Starts at -1 so that a dialog that did not open is told apart from one that opened before
    // any box.
    int boxesBeforeOptions = -1;
    OptionsDriver driver([&](Options& options) {
        // Counts the boxes at the moment the dialog is there. One means that the notice naming the
        // Windows directories came before the settings dialog, not after it.
        boxesBeforeOptions = static_cast<int>(start.prompter.boxes.size());
        // Text1 holds the extraction directory and Text3 the management directory, in the order
        // compared below.
        shown << options.Text1()->text() << options.Text3()->text();
        QTest::mouseClick(options.cmdOK(), Qt::LeftButton);
    });
    start.frame->load();

    QCOMPARE(driver.opened, 1);
    QCOMPARE(boxesBeforeOptions, 1);
    QCOMPARE(start.prompter.boxes.first(),
             box(QStringLiteral("設定ファイル KVRFILE.INI のディレクトリは Kavrun for Windows のパスです\n"
                                "文書管理ディレクトリ: D:\\文書管理\\\n解凍ディレクトリ: C:\\Temp\\\n"
                                "環境設定で、このシステムのディレクトリを選択してください"),
                 QStringLiteral("KVR 環境設定"), BoxIcon::Exclamation));
    QCOMPARE(shown, (QStringList{kTenkaiWindows, kKanriWindows}));
    // OK without a change wrote the values back as the file held them.
    const QList<QByteArray> lines = m_program->read(QStringLiteral("KVRFILE.INI")).split('\n');
    // The file is split at the line feed, so the carriage return remains and shows that Windows
    // line ends were kept. The next check compares code page 932 bytes, not decoded text.
    QVERIFY(lines.contains("Tenkai Dir=C:\\Temp\\\r"));
    QVERIFY(lines.contains("Kanri Dir=" + cp932(kKanriWindows) + '\r'));
    QCOMPARE(QDir(m_working->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // A start with directories of this system asks nothing.
    start.exit();
    // Written after the first run has exited, so that nothing the exit saves can replace it before
    // the next start reads it.
    m_program->write(QStringLiteral("KVRFILE.INI"), windowsSettings(QStringLiteral("/tmp"), QStringLiteral("/srv")));
    Start next;
    OptionsDriver untouched([](Options&) {});
    next.frame->load();
    // Gives a dialog opened by a delayed call time to appear; the driver looks every 10 ms and
    // would count it.
    QTest::qWait(50);
    QCOMPARE(untouched.opened, 0);
    QCOMPARE(next.prompter.boxes, QList<MessageBoxRequest>());
}

// The refused columns tell which directory the box must name. Where both are Windows paths, the
// management directory is the one reported.
void MigrationTest::operationsRefuseWindowsDirectories_data()
{
    QTest::addColumn<QString>("tenkaiDir");
    QTest::addColumn<QString>("kanriDir");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("refusedName");
    QTest::addColumn<QString>("refusedValue");

    const QString kanri = QStringLiteral("文書管理ディレクトリ");
    const QString tenkai = QStringLiteral("解凍ディレクトリ");
    QTest::newRow("listing an archive") << kTenkaiWindows << kKanriWindows << "click" << kanri << kKanriWindows;
    QTest::newRow("check-out") << kTenkaiWindows << kKanriWindows << "checkout" << kanri << kKanriWindows;
    // The mark <archives> is replaced in the test by a real directory, so just the extraction
    // directory is unusable and the box must name that one.
    QTest::newRow("check-out into the Windows extraction directory") << kTenkaiWindows << "<archives>"
                                                                     << "checkout" << tenkai << kTenkaiWindows;
    QTest::newRow("check-in") << kTenkaiWindows << kKanriWindows << "checkin" << kanri << kKanriWindows;
    QTest::newRow("deleting an archive node") << kTenkaiWindows << kKanriWindows << "delete" << kanri << kKanriWindows;
    QTest::newRow("finding documents") << kTenkaiWindows << kKanriWindows << "find" << kanri << kKanriWindows;
}

void MigrationTest::operationsRefuseWindowsDirectories()
{
    QFETCH(QString, tenkaiDir);
    QFETCH(QString, kanriDir);
    QFETCH(QString, operation);
    QFETCH(QString, refusedName);
    QFETCH(QString, refusedValue);

    // A real archive lies ready under the name of the tree's node, so the check-out row with a
    // usable management directory gets past that check. The file must also still be there at the
    // end.
    QTemporaryDir archives;
    QFile::copy(QStringLiteral(KAVRUN_LZH_CORPUS "/lha213/lh5.lzh"), archives.filePath(QStringLiteral("#0000001.LZH")));
    kanriDir.replace(QStringLiteral("<archives>"), archives.path());
    const QByteArray settingsFile = windowsSettings(tenkaiDir, kanriDir);
    m_program->write(QStringLiteral("KVRFILE.INI"), settingsFile);
    m_program->write(QStringLiteral("KVRTree.KVR"), windowsTree());
    const QString picked = m_program->write(QStringLiteral("picked/見積.txt"), "quote");

    Start start;
    OptionsDriver cancelled([](Options&) {});  // the user leaves 環境設定 without choosing
    start.frame->load();
    // Drops the notice shown by load(), so that the record compared below holds only what the
    // operation itself caused.
    start.prompter.clearRecord();
    const int nodesBefore = start.frame->workspace().tree().size();

    if (operation == QLatin1String("click")) {
        start.click("#0000001");
    } else if (operation == QLatin1String("checkout")) {
        start.document().selectNode(start.node("#0000001"));
        // Answers are queued before the click, because the question is asked while the click is
        // being handled.
        start.prompter.setNextAnswer(BoxAnswer::Yes);
        QTest::mouseClick(start.document().Command1(1), Qt::LeftButton);
    } else if (operation == QLatin1String("checkin")) {
        // Picks the file through the third button index first, then selects the empty folder and
        // starts the check-in with button 0. The refusal thus comes when a file is already waiting
        // in the list.
        start.prompter.setNextOpenFiles({picked});
        QTest::mouseClick(start.document().Command1(3), Qt::LeftButton);
        start.document().selectNode(start.node("B0000002"));
        QTest::mouseClick(start.document().Command1(0), Qt::LeftButton);
    } else if (operation == QLatin1String("find")) {
        start.document().menuAction(QStringLiteral("nmuFind"))->trigger();
        // Were the window there, its rows would call the archive missing.
        QVERIFY(!start.document().findWindow() || !start.document().findWindow()->isVisible());
    } else {
        start.document().selectNode(start.node("#0000001"));
        start.prompter.setNextAnswer(BoxAnswer::Yes);
        start.document().menuAction(QStringLiteral("nmuFolder(1)"))->trigger();
    }

    // Compares the full record: exactly one box, with no second message and no confirmation before
    // it.
    QCOMPARE(start.prompter.boxes, QList<MessageBoxRequest>{windowsPathRefused(refusedName, refusedValue)});
    QCOMPARE(QDir(m_working->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(start.frame->workspace().tree().size(), nodesBefore);
    // A refused check-in keeps the picked file in the list, so the user can try again once
    // directories are chosen. After the other operations the list is empty.
    QCOMPARE(start.document().List_File()->count(), operation == QLatin1String("checkin") ? 1 : 0);
    QVERIFY(QFile::exists(picked));
    QVERIFY(QFile::exists(archives.filePath(QStringLiteral("#0000001.LZH"))));
    // Neither the tree nor the settings may be rewritten by a refused operation, even though both
    // were read at the start.
    QCOMPARE(m_program->read(QStringLiteral("KVRTree.KVR")), windowsTree());
    QCOMPARE(m_program->read(QStringLiteral("KVRFILE.INI")), settingsFile);
    // The values in memory stay as well: the Windows paths are refused when used, not cleared or
    // replaced.
    QCOMPARE(start.settings.Kanri_Dir, kanriDir);
    QCOMPARE(start.settings.Tenkai_Dir, tenkaiDir);
}

void MigrationTest::chosenDirectoriesCarryTheArchivesOver()
{
    QTemporaryDir home;
    const QString archives = home.filePath(QStringLiteral("文書管理"));
    const QString out = home.filePath(QStringLiteral("展開"));
    QVERIFY(QDir().mkpath(archives) && QDir().mkpath(out));
    QVERIFY(
        QFile::copy(QStringLiteral(KAVRUN_LZH_CORPUS "/lha213/lh5.lzh"), archives + QStringLiteral("/#0000001.LZH")));
    m_program->write(QStringLiteral("KVRFILE.INI"), windowsSettings());
    const QByteArray tree = windowsTree();
    m_program->write(QStringLiteral("KVRTree.KVR"), tree);

    Start start;
    // The queued directories are handed out in order, so they must match the clicks below:
    // Command1(0) asks for the extraction directory and Command1(1) for the management directory.
    start.prompter.setNextDirectory({Outcome::Chosen, out});
    start.prompter.setNextDirectory({Outcome::Chosen, archives});
    OptionsDriver driver([](Options& options) {
        QTest::mouseClick(options.Command1(0), Qt::LeftButton);
        QTest::mouseClick(options.Command1(1), Qt::LeftButton);
        QTest::mouseClick(options.cmdOK(), Qt::LeftButton);
    });
    start.frame->load();
    QCOMPARE(driver.opened, 1);
    // Only the notice from the start; choosing the directories and pressing OK raised no further
    // box.
    QCOMPARE(start.prompter.boxes.size(), 1);
    start.prompter.clearRecord();

    // The same click that is refused with Windows paths now reads the archive and lists its one
    // file.
    start.click("#0000001");
    QCOMPARE(start.document().List_File()->count(), 1);
    QCOMPARE(start.document().List_File()->items().first().text, QStringLiteral("GPL-2"));
    start.prompter.setNextAnswer(BoxAnswer::Yes);
    QTest::mouseClick(start.document().Command1(1), Qt::LeftButton);
    QCOMPARE(start.prompter.boxes.last(),
             box(QStringLiteral("フォルダ展開が終了しました"), QStringLiteral("KVR 確認"), BoxIcon::Information));
    // The size of the unpacked file shows that its content was written in full and in the chosen
    // directory, not just that a file of that name was created.
    QCOMPARE(QFileInfo(out + QStringLiteral("/GPL-2")).size(), 18092);
    QCOMPARE(QDir(m_working->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    const QList<QByteArray> lines = m_program->read(QStringLiteral("KVRFILE.INI")).split('\n');
    // The chosen paths are stored in code page 932 like the rest of the file, so the Japanese
    // directory names must survive the encoding. File Delete=1 shows that a setting nobody touched
    // is kept.
    QVERIFY(lines.contains("Tenkai Dir=" + cp932(out) + '\r'));
    QVERIFY(lines.contains("Kanri Dir=" + cp932(archives) + '\r'));
    QVERIFY(lines.contains("File Delete=1\r"));
}

// entryList() reads copyPattern as a wildcard in which a question mark stands for one character.
// The first pattern has none and matches that exact name; the second allows for a varying ending
// after "damaged-".
void MigrationTest::treeFilesSurviveTwoStartsAndExits_data()
{
    QTest::addColumn<QByteArray>("found");
    QTest::addColumn<QString>("copyPattern");  // the name of the copy kept, as a wildcard
    QTest::addColumn<bool>("loadFails");

    QTest::newRow("tree file of Kavrun for Windows") << windowsTree() << "KVRTree.KVR.before-kavrun" << false;
    QTest::newRow("tree file that fails to load")
        << sourceFile(QStringLiteral("tests/tree/data/tree-parent-missing.kvr")) << "KVRTree.KVR.damaged-??????????????"
        << true;
}

void MigrationTest::treeFilesSurviveTwoStartsAndExits()
{
    QFETCH(QByteArray, found);
    QFETCH(QString, copyPattern);
    QFETCH(bool, loadFails);

    m_program->write(QStringLiteral("KVRTree.KVR"), found);
    // One run would not be enough: the second start finds a tree file written by Kavrun itself and
    // must not put that in place of the copy kept from the first.
    for (int run = 1; run <= 2; ++run) {
        Start start;
        start.frame->load();
        const bool failed =
            !start.prompter.boxes.isEmpty() && start.prompter.boxes.first().title == QStringLiteral("KVR Load Error");
        // The damaged file fails in the first run only. That run's exit writes a readable tree
        // file, so the second start loads without an error.
        QCOMPARE(failed, loadFails && run == 1);
        if (failed) {
            // The box names the copy where the unreadable file was kept.
            const QStringList copies = QDir(m_program->path()).entryList({copyPattern});
            QCOMPARE(copies.size(), 1);
            QVERIFY2(start.prompter.boxes.first().text.endsWith(m_program->filePath(copies.first())),
                     qPrintable(start.prompter.boxes.first().text));
        }
        // A folder made in this run: the exit writes the tree file anew.
        start.document().selectNode(start.node("A1"));
        start.document().menuAction(QStringLiteral("nmuFolder(0)"))->trigger();
        start.exit();
    }

    // Both the tree file and its backup have moved on after two exits, so the copy checked below
    // is the one place left that holds the original bytes.
    QVERIFY(m_program->read(QStringLiteral("KVRTree.KVR")) != found);
    QVERIFY(m_program->read(QStringLiteral("KVRTree.KVB")) != found);
    const QStringList copies = QDir(m_program->path()).entryList({copyPattern});
    // Still one copy after two runs, and equal to the original byte for byte: it was neither made
    // a second time nor overwritten.
    QCOMPARE(copies.size(), 1);
    QCOMPARE(m_program->read(copies.first()), found);
}

QTEST_MAIN(MigrationTest)
#include "migration_test.moc"
