// The exit sequence: every way of closing saves the tree, writes the settings
// file and stores the frame's place, exactly once per run; a minimised frame
// stores nothing; a failed save is reported and loses no file.

#include "Document.h"
#include "ExitSequence.h"
#include "ProgressWindow.h"
#include "support/FrameFixture.h"
#include "FailingFileWriter.h"
#include "TreeFile.h"
#include "Twips.h"

#include <QAction>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace kvr;
using namespace kvr::test;

namespace {

// The ways a user can end the program. everyWaySavesOnce_data() pairs them so that each comes once
// first and once second.
enum class Way { Menu, CloseWorkspaceWindow, CloseFrame };

// The result of closing is not returned, because a close may be refused. Callers look at hasRun(),
// at the finished signal or at the frame's visibility instead.
void closeBy(Way way, KVMain& frame)
{
    switch (way) {
        case Way::Menu:
            frame.document()->menuAction(QStringLiteral("nmuFileClse"))->trigger();
            break;
        case Way::CloseWorkspaceWindow:
            frame.documentWindow()->close();
            break;
        case Way::CloseFrame:
            frame.close();
            break;
    }
}

// Newlines are counted, not lines of text, so a last line without its line end would not be
// included.
int lineCount(const QByteArray& text)
{
    return static_cast<int>(text.count('\n'));
}

}  // namespace

// QFETCH carries the value in a QVariant, which needs the type declared. The macro specialises a
// Qt template and so stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Way)

class ExitSequenceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void everyWaySavesOnce_data();
    void everyWaySavesOnce();
    void minimisedFrameKeepsStoredGeometry();
    void noWayClosesDuringAnOperation();
    void failedSavesAreReportedAndLoseNothing();
};

void ExitSequenceTest::initTestCase()
{
    // Standard locations now lead to test folders, away from the user's own; this has to precede
    // the first frame.
    QStandardPaths::setTestModeEnabled(true);
}

void ExitSequenceTest::init()
{
    // Starting each row with an empty store means that any geometry found later was written by
    // that row.
    clearGeometryStore();
}

void ExitSequenceTest::everyWaySavesOnce_data()
{
    QTest::addColumn<Way>("first");
    QTest::addColumn<Way>("then");
    QTest::newRow("menu, then the frame") << Way::Menu << Way::CloseFrame;
    QTest::newRow("workspace window, then the menu") << Way::CloseWorkspaceWindow << Way::Menu;
    QTest::newRow("frame, then the workspace window") << Way::CloseFrame << Way::CloseWorkspaceWindow;
}

void ExitSequenceTest::everyWaySavesOnce()
{
    QFETCH(Way, first);
    QFETCH(Way, then);

    FrameFixture fixture;
    fixture.frame->load();
    // A known position gives known stored values: where a pixel is 15 twips, 150 and 90 become
    // 2250 and 1350.
    fixture.frame->move(150, 90);
    QSignalSpy finished(&fixture.frame->exitSequence(), &ExitSequence::finished);

    closeBy(first, *fixture.frame);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!fixture.frame->isVisible());
    QCOMPARE(fixture.directory.read("KVRTree.KVR").size(), 128);
    QCOMPARE(lineCount(fixture.directory.read("KVRFILE.INI")), 37);
    // Only left and top are compared, since the test sets no width or height.
    QCOMPARE(storedGeometryValues().mid(0, 2),
             (QStringList{twipsText(twips::fromPixelsX(150)), twipsText(twips::fromPixelsY(90))}));
    QVERIFY(fixture.prompter.boxes.isEmpty());

    // Whatever closes afterwards, nothing is written again.
    QFile::remove(fixture.directory.filePath("KVRTree.KVR"));
    // With the files and the stored place gone, a second save would show as something that exists
    // again. The signal count alone would not reveal a silent write.
    QFile::remove(fixture.directory.filePath("KVRFILE.INI"));
    clearGeometryStore();
    // The first close merely hid the frame; the fixture still holds it, so it can be closed again.
    closeBy(then, *fixture.frame);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!QFileInfo::exists(fixture.directory.filePath("KVRTree.KVR")));
    QVERIFY(!QFileInfo::exists(fixture.directory.filePath("KVRFILE.INI")));
    QCOMPARE(storedGeometryValues()[0], QString());
}

// A check-in lets the windows paint while it runs; a close from the window
// manager then must not pull the frame away under it.
void ExitSequenceTest::noWayClosesDuringAnOperation()
{
    FrameFixture fixture;
    fixture.frame->load();
    {
        // The operation lasts as long as this object, so the inner braces decide when closing is
        // allowed again.
        ProgressWindow progress(fixture.frame->document(), QStringLiteral("チェックイン"));
        closeBy(Way::CloseFrame, *fixture.frame);
        closeBy(Way::CloseWorkspaceWindow, *fixture.frame);
        QVERIFY(!fixture.frame->exitSequence().hasRun());
        QVERIFY(fixture.frame->isVisible());
    }
    // The same request now goes through, which shows that a refusal leaves nothing blocked behind
    // it.
    closeBy(Way::CloseFrame, *fixture.frame);
    QVERIFY(fixture.frame->exitSequence().hasRun());
}

void ExitSequenceTest::minimisedFrameKeepsStoredGeometry()
{
    storeGeometryValues({"3000", "2000", "9000", "8000"});
    FrameFixture fixture;
    fixture.frame->load();
    // The frame is moved away from the stored place, so saving its position by mistake would
    // change the values checked below.
    fixture.frame->move(5, 5);
    fixture.frame->showMinimized();
    // Minimising may take effect only after the window system has answered, so the state is polled
    // before the close.
    QTRY_VERIFY(fixture.frame->isMinimized());
    fixture.frame->close();
    QVERIFY(fixture.frame->exitSequence().hasRun());
    QCOMPARE(storedGeometryValues(), (QStringList{"3000", "2000", "9000", "8000"}));
    // Just the geometry is left out; the tree is still saved.
    QCOMPARE(fixture.directory.read("KVRTree.KVR").size(), 128);
}

void ExitSequenceTest::failedSavesAreReportedAndLoseNothing()
{
    FrameFixture fixture;
    {
        // A tree file and a settings file from an earlier run.
        NodeTree earlier;
        earlier.add(nullptr, "A1", "earlier", 4, 4);
        earlier.add(earlier.find("A1"), "B0000001", "kept", 1, 2);
        QByteArray bytes;
        QString error;
        QVERIFY(encodeTreeFile(earlier, "earlier", bytes, error));
        fixture.directory.write("KVRTree.KVR", bytes);
    }
    const QByteArray treeBefore = fixture.directory.read("KVRTree.KVR");
    // This writes a valid settings file to compare against after the failed exit.
    QVERIFY(Ini_File_WRITE(fixture.settings).ok);
    const QByteArray settingsBefore = fixture.directory.read("KVRFILE.INI");

    fixture.frame->load();
    // The added node makes the tree in memory differ from the file. Unchanged bytes afterwards
    // therefore mean that the old file was kept, not that the same content was written again.
    fixture.frame->workspace().tree().add(fixture.frame->workspace().tree().find("A1"), "B0000002", "new", 1, 2);
    // The limit is set after the earlier files are in place and loaded, so it is the saves on exit
    // that meet it.
    fixture.writer.failAfterBytes = 10;
    QSignalSpy finished(&fixture.frame->exitSequence(), &ExitSequence::finished);
    fixture.frame->document()->menuAction(QStringLiteral("nmuFileClse"))->trigger();

    // The sequence finishes even though both saves fail, so a full disk, for example, cannot keep
    // the user from leaving.
    QCOMPARE(finished.count(), 1);
    // Two boxes, tree first and settings second: the failed tree save must not stop the settings
    // from being tried.
    QCOMPARE(fixture.prompter.boxes.size(), 2);
    for (const MessageBoxRequest& shown : fixture.prompter.boxes) {
        QCOMPARE(shown.title, QStringLiteral("KVR Exit Error"));
        QCOMPARE(shown.icon, BoxIcon::Stop);
        QCOMPARE(shown.buttons, BoxButtons::Ok);
        // One newline parts the fixed sentence from the reason. section() from field 1 takes all
        // that follows it, and that part must not be empty.
        QCOMPARE(shown.text.count(QLatin1Char('\n')), 1);
        QVERIFY(!shown.text.section(QLatin1Char('\n'), 1).isEmpty());
    }
    QVERIFY(fixture.prompter.boxes[0].text.startsWith(QStringLiteral("ツリーファイルを保存できませんでした。\n")));
    QVERIFY(fixture.prompter.boxes[1].text.startsWith(QStringLiteral("設定ファイルを書き込めませんでした。\n")));
    QCOMPARE(fixture.directory.read("KVRTree.KVR"), treeBefore);
    QCOMPARE(fixture.directory.read("KVRFILE.INI"), settingsBefore);
    QVERIFY(!fixture.frame->isVisible());
}

QTEST_MAIN(ExitSequenceTest)
#include "exit_sequence_test.moc"
