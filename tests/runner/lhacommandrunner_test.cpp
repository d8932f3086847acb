// Lha_Command_EXEC over a scripted library: the command line it builds, the
// order of its checks, the calls it makes and does not make, and its boxes.

#include "FakeArchiver.h"
#include "LhaCommandRunner.h"
#include "ScriptedPrompter.h"
#include "Unlha.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

using namespace kvr;
using kvr::test::FakeArchiver;
using kvr::test::ScriptedPrompter;

namespace {

// The runner's boxes as the user must see them.
const MessageBoxRequest kBusy{QStringLiteral("'UNLHA.DLL'が他のアプリケーションで使用中です。"), QStringLiteral("KVR"),
                              BoxIcon::Information};
// Expected for versions 65 and -3; 66 is the lowest version the rows below let through.
const MessageBoxRequest kOldVersion{QStringLiteral("'UNLHA.DLL'のバージョンが古いです。"),
                                    QStringLiteral("UNLHA Ver Error"), BoxIcon::Exclamation};
// Expected when background mode was off (0) and the call to switch it on also returned 0.
const MessageBoxRequest kBackgroundFailed{QStringLiteral("'UNLHA.DLL'が異常終了しました。"),
                                          QStringLiteral("KVR Error"), BoxIcon::Exclamation};
// Expected once the library has run and returned a failure, such as 3 or -1. UNLHA_WARNINGS is
// non-zero too but brings no box.
const MessageBoxRequest kRunFailed{QStringLiteral("'UNLHA.DLL'の実行で異常終了をしました。"),
                                   QStringLiteral("KVR Error"), BoxIcon::Exclamation};

// The calls in order when background mode is already on (any non-zero value), so SetBackGroundMode
// does not appear between the mode check and the command.
const QStringList kAllChecksPassed = {QStringLiteral("GetRunning"), QStringLiteral("GetVersion"),
                                      QStringLiteral("GetBackGroundMode"), QStringLiteral("Unlha")};

// Runs one check-in with fixed arguments, for tests that care about the library's answers and not
// about the line. The paths are plain text to the scripted library and need not exist. By default
// no outcome is collected and the runner shows the failure box itself.
bool runOnce(FakeArchiver& archiver, ScriptedPrompter& prompter, CommandOutcome* outcome = nullptr,
             FileFailureBox fileFailureBox = FileFailureBox::Runner)
{
    return Lha_Command_EXEC(archiver, prompter, QStringLiteral("a"), QStringLiteral(" -x1r0"),
                            QStringLiteral("/store/#0000003.LZH"), QStringLiteral("/docs/"),
                            QStringLiteral("/docs/a.txt"), outcome, fileFailureBox);
}

}  // namespace

// Data-driven tests come in pairs: Qt Test calls the slot ending in _data once, then the slot of
// the same name once for each row. The tests that run commands build their own archiver and
// prompter, so recorded calls, boxes and beeps start from nothing in each row.
class LhaCommandRunnerTest : public QObject {
    Q_OBJECT
private slots:
    void blankCheck_data();
    void blankCheck();
    void commandLine_data();
    void commandLine();
    void run_data();
    void run();
    void fileFailuresLeftToTheCaller_data();
    void fileFailuresLeftToTheCaller();
    void lineReachesLibraryAsTheSystemHasThePaths();
    void pathHoldingDoubleQuoteIsRefusedBeforeTheLibrary_data();
    void pathHoldingDoubleQuoteIsRefusedBeforeTheLibrary();
    void mousePointerIsResetOnlyOnceTheLibraryRan();
    void hooksReachTheOwnerDuringTheCommand();
};

// Blank means no characters at all, whether the string is null or empty. Nothing is trimmed first,
// which is why a base directory of one blank still gets its quotes in the command line rows.
void LhaCommandRunnerTest::blankCheck_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("blank");
    QTest::newRow("null") << QString() << true;
    QTest::newRow("empty") << QStringLiteral("") << true;
    QTest::newRow("one blank is not blank") << QStringLiteral(" ") << false;
    QTest::newRow("text") << QStringLiteral("x") << false;
}

void LhaCommandRunnerTest::blankCheck()
{
    QFETCH(QString, value);
    QFETCH(bool, blank);
    QCOMPARE(Var_Blank_CHECK(value), blank);
}

// Each line can be worked out as command, then " -" plus the options if there are any, then each
// path after a blank and in quotes, with leading blanks trimmed at the end. Thus "a" with " -x1r0"
// gives "a - -x1r0": the lone dash is the added one, and the second dash comes with the options.
// Base and file are dropped when empty, the archive is not.
void LhaCommandRunnerTest::commandLine_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");

    const QString archive = QStringLiteral("D:\\store\\#0000003.LZH");
    // The base keeps its final backslash right before the closing quote; it is neither doubled nor
    // taken as an escape.
    QTest::newRow("check-in of a file picked alone")
        << "a"
        << " -x1r0" << archive << "C:\\docs\\"
        << "C:\\docs\\a.txt"
        << R"(a - -x1r0 "D:\store\#0000003.LZH" "C:\docs\" "C:\docs\a.txt")";
    // No separator is added to a base that lacks one, so the caller decides whether the folder
    // ends in a backslash.
    QTest::newRow("check-in of a file picked with others")
        << "a"
        << " -x1r0" << archive << "C:\\docs"
        << "C:\\docs\\a.txt"
        << R"(a - -x1r0 "D:\store\#0000003.LZH" "C:\docs" "C:\docs\a.txt")";
    // Extraction names no file, and the empty argument leaves nothing behind: no empty pair of
    // quotes follows the base.
    QTest::newRow("check-out with stored folders") << "e"
                                                   << " -x1r0" << archive << "C:\\out\\"
                                                   << ""
                                                   << R"(e - -x1r0 "D:\store\#0000003.LZH" "C:\out\")";
    // A null file is left out just like the empty one in the row before.
    QTest::newRow("check-out into one folder")
        << "e"
        << " -x0" << archive << "C:\\out\\" << QString() << R"(e - -x0 "D:\store\#0000003.LZH" "C:\out\")";
    // One blank is not blank to Var_Blank_CHECK, so it stays an argument of its own, quotes
    // included.
    QTest::newRow("base directory of one blank is kept") << "e"
                                                         << " -x0" << archive << " "
                                                         << ""
                                                         << R"(e - -x0 "D:\store\#0000003.LZH" " ")";
    // The dash belongs to the options: without them, the command is followed directly by the blank
    // and the quoted archive.
    QTest::newRow("empty options leave out the dash") << "e"
                                                      << "" << archive << ""
                                                      << ""
                                                      << R"(e "D:\store\#0000003.LZH")";
    // Here the added dash joins the options, "e" + " -" + "x0", and there is no lone dash.
    QTest::newRow("options without their own dash") << "e"
                                                    << "x0" << archive << ""
                                                    << ""
                                                    << R"(e -x0 "D:\store\#0000003.LZH")";
    // "" + " -" + " -x0" starts with a blank, which the final trim takes off, leaving "- -x0".
    QTest::newRow("empty command begins with the lone dash") << ""
                                                             << " -x0" << archive << ""
                                                             << ""
                                                             << R"(- -x0 "D:\store\#0000003.LZH")";
    // The archive is the one path quoted without a blank check, so its place in the line is held
    // even when it is empty.
    QTest::newRow("empty archive still gives its quotes") << "a"
                                                          << " -x1r0"
                                                          << ""
                                                          << ""
                                                          << ""
                                                          << R"(a - -x1r0 "")";
    // Trimming works on the finished line, so blanks in front of the command vanish although the
    // command itself is not trimmed.
    QTest::newRow("blanks before the command are trimmed") << "  a"
                                                           << " -x1r0" << archive << ""
                                                           << ""
                                                           << R"(a - -x1r0 "D:\store\#0000003.LZH")";
    // Three blanks result: two from the command and one that separates the archive. Only the ends
    // of the line are trimmed, and these are in the middle.
    QTest::newRow("blanks after the command stay inside the line") << "a  "
                                                                   << "" << archive << ""
                                                                   << ""
                                                                   << R"(a   "D:\store\#0000003.LZH")";
    // Neither the emoji nor é has a place in code page 932, so any detour through that code page
    // would lose them.
    QTest::newRow("characters outside code page 932 pass unchanged")
        << "e"
        << " -x1r0"
        << "/home/user/4月〜6月 😀/#0000001.LZH"
        << "/home/user/café ¥ −/"
        << ""
        << R"(e - -x1r0 "/home/user/4月〜6月 😀/#0000001.LZH" "/home/user/café ¥ −/")";
    // The file name ends in a blank, which survives because the closing quote comes after it and
    // shields it from the trim.
    QTest::newRow("blanks and Japanese inside quotes pass unchanged")
        << "a"
        << " -x1r0"
        << "/home/user/書類 置き場/#0000001.LZH"
        << "/home/user/新規ﾌｫﾙﾀﾞｰ 1/"
        << "/home/user/新規ﾌｫﾙﾀﾞｰ 1/報告 書.txt "
        << R"(a - -x1r0 "/home/user/書類 置き場/#0000001.LZH" "/home/user/新規ﾌｫﾙﾀﾞｰ 1/" "/home/user/新規ﾌｫﾙﾀﾞｰ 1/報告 書.txt ")";
    // Only blanks are trimmed from the front; a leading tab goes to the library with the line.
    QTest::newRow("a tab is not a blank") << "\ta"
                                          << "" << archive << ""
                                          << ""
                                          << "\ta \"D:\\store\\#0000003.LZH\"";
}

// Checks the line twice, once from the function that builds it and once as the library received
// it, so the runner cannot alter it on the way.
void LhaCommandRunnerTest::commandLine()
{
    QFETCH(QString, command);
    QFETCH(QString, options);
    QFETCH(QString, archive);
    QFETCH(QString, base);
    QFETCH(QString, file);
    QFETCH(QString, line);
    QCOMPARE(lhaCommandLine(command, options, archive, base, file), line);

    // The runner hands exactly this line to the library.
    FakeArchiver archiver;
    ScriptedPrompter prompter;
    // Nothing is set on the archiver, so this also relies on its defaults passing the readiness
    // checks and reporting success.
    QVERIFY(Lha_Command_EXEC(archiver, prompter, command, options, archive, base, file));
    QCOMPARE(QString::fromUtf8(archiver.commandLine), line);
}

// The rows follow the runner's order of checks: running, version, background mode, command. The
// first check that fails ends the call list, and the script values for later steps then have no
// effect. For instance, a busy library is given version 66, which is never asked for.
void LhaCommandRunnerTest::run_data()
{
    QTest::addColumn<int>("running");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("backgroundMode");
    QTest::addColumn<int>("setBackgroundResult");
    QTest::addColumn<int>("unlhaResult");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QList<MessageBoxRequest>>("boxes");
    QTest::addColumn<bool>("libraryRan");  // else the library was not ready

    const QList<MessageBoxRequest> none;
    // Ends at the switch itself; rows where the switch succeeds add the Unlha call. The -1 in the
    // text is the argument the runner passes to turn the mode on.
    const QStringList switchOn = {"GetRunning", "GetVersion", "GetBackGroundMode", "SetBackGroundMode(-1)"};

    // The scripted 0 for SetBackGroundMode would be a failure, but with the mode already at -1 the
    // runner never calls it.
    QTest::newRow("all checks pass") << 0 << 66 << -1 << 0 << 0 << true << kAllChecksPassed << none << true;
    QTest::newRow("busy: nothing else is asked")
        << -1 << 66 << 0 << 0 << 0 << false << QStringList{"GetRunning"} << QList{kBusy} << false;
    // Only -1 is shown to mean busy. Treating every non-zero value as busy would break this row.
    QTest::newRow("running 1 counts as free") << 1 << 66 << -1 << 0 << 0 << true << kAllChecksPassed << none << true;
    QTest::newRow("version 65 is too old")
        << 0 << 65 << -1 << 0 << 0 << false << QStringList{"GetRunning", "GetVersion"} << QList{kOldVersion} << false;
    // The version is compared as a signed number, so -3 lies below 66 and does not wrap to a large
    // value.
    QTest::newRow("negative version is too old")
        << 0 << -3 << -1 << 0 << 0 << false << QStringList{"GetRunning", "GetVersion"} << QList{kOldVersion} << false;
    // Mode 1 counts as on just as -1 does, so no attempt is made to switch it.
    QTest::newRow("version 66 passes") << 0 << 66 << 1 << 0 << 0 << true << kAllChecksPassed << none << true;
    QTest::newRow("background mode switched on")
        << 0 << 66 << 0 << -1 << 0 << true << (switchOn + QStringList{"Unlha"}) << none << true;
    // Success of the switch is any non-zero return, not -1 alone.
    QTest::newRow("background mode switched on with another non-zero")
        << 0 << 66 << 0 << 7 << 0 << true << (switchOn + QStringList{"Unlha"}) << none << true;
    // The command is not started in the wrong mode: the list ends at the failed switch and Unlha
    // is missing from it.
    QTest::newRow("background mode cannot be switched on")
        << 0 << 66 << 0 << 0 << 0 << false << switchOn << QList{kBackgroundFailed} << false;
    QTest::newRow("command fails") << 0 << 66 << -1 << 0 << 3 << false << kAllChecksPassed << QList{kRunFailed} << true;
    // Warnings count as success: the result is true and no box appears, although the return value
    // is not 0.
    QTest::newRow("command done with warnings")
        << 0 << 66 << -1 << 0 << int(UNLHA_WARNINGS) << true << kAllChecksPassed << none << true;
    // A negative result is a failure of the command, not of the checks, so the stage is still Ran
    // and the failure box is the one for a failed run.
    QTest::newRow("command returns a negative value")
        << 0 << 66 << -1 << 0 << -1 << false << kAllChecksPassed << QList{kRunFailed} << true;
}

// Plays one row and checks four things: the return value, the outcome given to the caller, the
// calls made, and the boxes with their beeps. Member failures and report text are scripted in
// every row, also where the library never runs, so an outcome filled too early would show.
void LhaCommandRunnerTest::run()
{
    QFETCH(int, running);
    QFETCH(int, version);
    QFETCH(int, backgroundMode);
    QFETCH(int, setBackgroundResult);
    QFETCH(int, unlhaResult);
    QFETCH(bool, result);
    QFETCH(QStringList, calls);
    QFETCH(QList<MessageBoxRequest>, boxes);
    QFETCH(bool, libraryRan);

    FakeArchiver archiver;
    archiver.running = static_cast<int16_t>(running);
    archiver.version = static_cast<int16_t>(version);
    archiver.backgroundMode = static_cast<int16_t>(backgroundMode);
    archiver.setBackgroundResult = static_cast<int16_t>(setBackgroundResult);
    archiver.unlhaResult = unlhaResult;
    // What the library tells of failed members reaches the caller once it ran.
    const QList<ArchiverMemberFailure> told{
        {QStringLiteral("長い/名前.txt"), UNLHA_CANNOT_WRITE, UNLHA_CAUSE_NAME_TOO_LONG, QStringLiteral("too long")},
        {QStringLiteral("b.txt"), UNLHA_BAD_DATA, UNLHA_CAUSE_OTHER, QStringLiteral("b.txt: bad data")}};
    archiver.memberFailures = told;
    // The warning lines reach the caller when the command ended with warnings.
    archiver.reportText = QByteArrayLiteral(
        "a.txt\nwarning: skipped the link l: it leads to nothing\n"
        "warning: \xe5\x90\x8d.txt: its time\nb.txt\n");
    // Only lines that begin with "warning: " are kept, without that prefix; "a.txt" and "b.txt"
    // are dropped. The second warning holds a colon of its own, which must stay. The escaped bytes
    // in the report are 名 in UTF-8.
    const QStringList warnings{QStringLiteral("skipped the link l: it leads to nothing"),
                               QStringLiteral("名.txt: its time")};
    ScriptedPrompter prompter;

    CommandOutcome outcome;
    QCOMPARE(runOnce(archiver, prompter, &outcome), result);
    QCOMPARE(outcome.stage, libraryRan ? CommandOutcome::Stage::Ran : CommandOutcome::Stage::LibraryNotReady);
    QCOMPARE(outcome.memberFailures, libraryRan ? told : QList<ArchiverMemberFailure>());
    // The same report text is scripted for results 0, 3 and -1, yet the list must be empty there:
    // the result decides, not the text alone.
    QCOMPARE(outcome.warnings, libraryRan && unlhaResult == UNLHA_WARNINGS ? warnings : QStringList());
    // Compared only after a run, since without one the library gave no result.
    if (libraryRan)
        QCOMPARE(outcome.libraryResult, unlhaResult);
    QCOMPARE(archiver.calls, calls);
    QCOMPARE(prompter.boxes, boxes);
    // One beep before each box.
    QCOMPARE(prompter.beeps, boxes.size());
}

// Sorts failures into those of the one file, after which a caller can go on with the next, and
// those of the archive, which would hit the next file as well. The result code mostly decides;
// UNLHA_CANNOT_WRITE needs the told cause too.
void LhaCommandRunnerTest::fileFailuresLeftToTheCaller_data()
{
    QTest::addColumn<int>("unlhaResult");
    QTest::addColumn<int>("toldCause");     // the cause of the one member failure told, -1: none told
    QTest::addColumn<bool>("fileFailure");  // the next file may still be added
    QTest::newRow("source cannot be read") << int(UNLHA_CANNOT_READ_SOURCE) << -1 << true;
    QTest::newRow("member name refused") << int(UNLHA_REFUSED_MEMBER) << -1 << true;
    QTest::newRow("line refused") << int(UNLHA_BAD_COMMAND_LINE) << -1 << true;
    QTest::newRow("archive cannot be written") << int(UNLHA_CANNOT_WRITE) << -1 << false;
    // Same code as the row below; being told about a member is not enough, the cause must be lack
    // of memory.
    QTest::newRow("archive cannot be written, a member told")
        << int(UNLHA_CANNOT_WRITE) << int(UNLHA_CAUSE_OTHER) << false;
    QTest::newRow("memory ran out packing the file")
        << int(UNLHA_CANNOT_WRITE) << int(UNLHA_CAUSE_OUT_OF_MEMORY) << true;
    QTest::newRow("archive busy") << int(UNLHA_BUSY) << -1 << false;
    QTest::newRow("archive damaged") << int(UNLHA_BAD_DATA) << -1 << false;
}

// Runs each row once with the runner telling and once with the caller telling. Who tells changes
// only the box and the beep: the return value is false and the classification is the same both
// times.
void LhaCommandRunnerTest::fileFailuresLeftToTheCaller()
{
    QFETCH(int, unlhaResult);
    QFETCH(int, toldCause);
    QFETCH(bool, fileFailure);
    for (const FileFailureBox whoTells : {FileFailureBox::Runner, FileFailureBox::Caller}) {
        FakeArchiver archiver;
        archiver.unlhaResult = unlhaResult;
        // With -1 the list stays empty, which covers a library that fails without naming a member.
        if (toldCause >= 0)
            archiver.memberFailures = {{QStringLiteral("a.txt"), unlhaResult, toldCause, QStringLiteral("a.txt: …")}};
        ScriptedPrompter prompter;
        CommandOutcome outcome;
        QVERIFY(!runOnce(archiver, prompter, &outcome, whoTells));
        QCOMPARE(failedOnItsFile(outcome), fileFailure);
        // The runner stays silent only when the caller asked to tell and the failure is one of the
        // file. An unreadable source under Caller gives no box and no beep, while a busy archive
        // under Caller still gives one of each.
        const bool runnerTells = whoTells == FileFailureBox::Runner || !fileFailure;
        QCOMPARE(prompter.boxes, runnerTells ? QList{kRunFailed} : QList<MessageBoxRequest>());
        QCOMPARE(prompter.beeps, runnerTells ? 1 : 0);
    }
}

// Compares raw bytes where the table above compares decoded text, so the encoding handed to the
// library is pinned as well. The null base and file add nothing after the archive.
void LhaCommandRunnerTest::lineReachesLibraryAsTheSystemHasThePaths()
{
    FakeArchiver archiver;
    ScriptedPrompter prompter;
    QVERIFY(Lha_Command_EXEC(archiver, prompter, QStringLiteral("e"), QStringLiteral(" -x0"),
                             QStringLiteral("/新規ﾌｫﾙﾀﾞｰ/〜😀/#1.LZH"), QString(), QString()));
    // UTF-8: 〜 stays U+301C (E3 80 9C), not the 81 60 that reads back as ～.
    QCOMPARE(archiver.commandLine,
             QByteArray("e - -x0 \"/\xE6\x96\xB0\xE8\xA6\x8F\xEF\xBE\x8C\xEF\xBD\xAB\xEF\xBE\x99"
                        "\xEF\xBE\x80\xEF\xBE\x9E\xEF\xBD\xB0/\xE3\x80\x9C\xF0\x9F\x98\x80/#1.LZH\""));
    QCOMPARE(prompter.boxes, QList<MessageBoxRequest>());
}

// A path is put between quotes without escaping, so a quote inside it ends the argument early.
// `/d/x" -r1 "..` would become `"/d/x" -r1 ".."`: a file, an option and the parent folder. The
// last column is the path the refusal must name.
void LhaCommandRunnerTest::pathHoldingDoubleQuoteIsRefusedBeforeTheLibrary_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("named");
    // Each would change the command: the parent folder walked, another file added.
    QTest::newRow("file that adds the parent folder") << "/s/#1.LZH"
                                                      << "/d/"
                                                      << R"(/d/x" -r1 "..)"
                                                      << R"(/d/x" -r1 "..)";
    QTest::newRow("file that adds another file") << "/s/#1.LZH"
                                                 << "/d/"
                                                 << R"(/d/x" "secret.txt)"
                                                 << R"(/d/x" "secret.txt)";
    // Both the base and the file hold the quote here; the base is named because it is looked at
    // before the file.
    QTest::newRow("folder with a quote") << "/s/#1.LZH"
                                         << R"(/d"q/)"
                                         << R"(/d"q/a.txt)"
                                         << R"(/d"q/)";
    QTest::newRow("archive path with a quote") << R"(/s"/#1.LZH)"
                                               << "/d/"
                                               << "/d/a.txt"
                                               << R"(/s"/#1.LZH)";
}

// The refusal comes before every library call, even GetRunning, so the call list is empty and the
// stage is LineRefused, not LibraryNotReady.
void LhaCommandRunnerTest::pathHoldingDoubleQuoteIsRefusedBeforeTheLibrary()
{
    QFETCH(QString, archive);
    QFETCH(QString, base);
    QFETCH(QString, file);
    QFETCH(QString, named);
    QCOMPARE(pathHoldingDoubleQuote(archive, base, file), std::optional<QString>(named));
    FakeArchiver archiver;
    ScriptedPrompter prompter;
    CommandOutcome outcome;
    QVERIFY(!Lha_Command_EXEC(archiver, prompter, QStringLiteral("a"), QStringLiteral(" -x1r0"), archive, base, file,
                              &outcome));
    QCOMPARE(archiver.calls, QStringList());
    QCOMPARE(outcome.stage, CommandOutcome::Stage::LineRefused);
    const MessageBoxRequest refusal{QStringLiteral("パスに「\"」が含まれているため書庫の処理ができません。\n") + named,
                                    QStringLiteral("KVR Error"), BoxIcon::Exclamation};
    QCOMPARE(prompter.boxes, QList{refusal});
    // The box built by the function callers can use must equal the one the runner shows, so both
    // word the refusal alike.
    QCOMPARE(doubleQuoteRefusalBox(named), refusal);
    QCOMPARE(prompter.beeps, 1);
}

void LhaCommandRunnerTest::mousePointerIsResetOnlyOnceTheLibraryRan()
{
    FakeArchiver archiver;
    ScriptedPrompter prompter;

    // Qt keeps override cursors on a stack, and this puts the first one on it. The busy library
    // then refuses at the first check.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    archiver.running = -1;
    runOnce(archiver, prompter);
    QVERIFY2(QGuiApplication::overrideCursor(), "a refusal leaves the pointer alone");

    // A second cursor goes on top of the first, which the refused command left in place, so the
    // stack holds two when the library runs.
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    archiver.running = 0;
    archiver.unlhaResult = 2;
    runOnce(archiver, prompter);
    // Null means the stack is empty. Taking off one cursor would uncover the wait cursor from the
    // first half, so the runner has to clear them all.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// Follows the overwrite question and the progress from inside a running command to their
// receivers, first with a scoped listener and an owner, then after both are gone.
void LhaCommandRunnerTest::hooksReachTheOwnerDuringTheCommand()
{
    FakeArchiver archiver;
    ScriptedPrompter owner;
    owner.setNextOverwrite(OverwriteAnswer::YesToAll);
    archiver.setOverwritePrompter(&owner);
    QList<ArchiverProgress> seen;
    // The "outer:" prefix marks reports that arrived here, so they can be told from those of the
    // scoped listener in the shared list.
    const auto outer = [&](const ArchiverProgress& p) {
        seen << ArchiverProgress{QStringLiteral("outer:") + p.member};
        return true;
    };
    archiver.setProgressListener(outer);

    OverwriteAnswer answer = OverwriteAnswer::No;
    // Runs while the command is in progress, standing in for a library that meets an existing file
    // and then reports 10 of 40 bytes. It stays set for both runs and writes to the same variable
    // each time.
    archiver.duringUnlha = [&](FakeArchiver& library) {
        answer = library.askOverwrite(QStringLiteral("/out/a.txt"));
        library.reportProgress({QStringLiteral("a.txt"), 10, 40});
    };
    {
        // Takes the place of the outer listener for this block only; the outer one is put back
        // when the scope object is destroyed.
        ScopedProgressListener scope(archiver, [&](const ArchiverProgress& p) {
            seen << p;
            return true;
        });
        ScriptedPrompter prompter;
        QVERIFY(runOnce(archiver, prompter));
    }
    QCOMPARE(answer, OverwriteAnswer::YesToAll);
    QCOMPARE(owner.overwriteQuestions, QStringList{QStringLiteral("/out/a.txt")});
    // One entry, not two: the scoped listener replaces the outer one and does not run beside it.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().member, QStringLiteral("a.txt"));
    QCOMPARE(seen.first().bytesDone, quint64(10));
    QCOMPARE(seen.first().bytesTotal, quint64(40));

    // The scope ended: the listener before it is back, and without a prompter
    // an existing file is kept.
    archiver.setOverwritePrompter(nullptr);
    ScriptedPrompter prompter;
    QVERIFY(runOnce(archiver, prompter));
    // The variable still held YesToAll from the first run, so No is a fresh reply and not a
    // leftover.
    QCOMPARE(answer, OverwriteAnswer::No);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.last().member, QStringLiteral("outer:a.txt"));
}

// The pointer test needs a GUI application object, which this macro creates; the variant without a
// GUI would not do.
QTEST_MAIN(LhaCommandRunnerTest)
#include "lhacommandrunner_test.moc"
