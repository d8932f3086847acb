// LibraryArchiver with Kavrun's LZH library: commands built by the runner
// pack and extract real files, the listing reads real archives, and the
// library's overwrite question and progress reach the owner's hooks.

#include "ContentsListing.h"
#include "LhaCommandRunner.h"
#include "LibraryArchiver.h"
#include "Peer.h"
#include "ScriptedPrompter.h"
#include "TestDirectory.h"
#include "Text.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>

using namespace kvr;
using kvr::test::runPeer;
using kvr::test::ScriptedPrompter;
using kvr::test::TestDirectory;

namespace {

// Packs the files (paths relative to the test directory) the way check-in
// does: one "a" command per file, base directory as listed.
bool pack(LibraryArchiver& archiver, ScriptedPrompter& prompter, const TestDirectory& dir, const QString& archive,
          const QString& base, const QStringList& files)
{
    // Each pass is a command of its own on the same archive: the first creates it and the next
    // ones add to it. A failure ends the loop at once, and files packed before it stay in the
    // archive. An empty list returns true and creates no archive.
    for (const QString& file : files)
        if (!Lha_Command_EXEC(archiver, prompter, QStringLiteral("a"), QStringLiteral(" -x1r0"), dir.filePath(archive),
                              dir.filePath(base) + QLatin1Char('/'), dir.filePath(file)))
            return false;
    return true;
}

// Joins folder and file with a bar, so one comparison covers both and shows where they split. A
// member in a subfolder gives "sub/|b.txt", one at the top gives "|" and its name.
QStringList rowsOf(const ContentsListing& listing)
{
    QStringList rows;
    for (const MemberRow& row : listing.rows)
        rows << row.folder + QLatin1Char('|') + row.file;
    return rows;
}

}  // namespace

// Works on real files in a test directory of its own per test, so archive names such as #1.LZH can
// be used again without clashing. Boxes go to a scripted prompter, and an unexpected one can be
// checked for afterwards.
class LibraryArchiverTest : public QObject {
    Q_OBJECT
private slots:
    void packedArchiveListsItsMembers();
    void peerReadsTheArchive();
    void overwriteQuestionGoesToThePrompter_data();
    void overwriteQuestionGoesToThePrompter();
    void progressReachesTheListener();
    void listenerStopsTheCommandInsideAFile();
    void notAnArchiveCountsMinusOne();
    void pathsOutsideCodePage932PackListAndExtract();
};

// Packs a top-level file and one in a subfolder, then lists them. The base folder "src" must not
// appear in the listing, while "sub/" below it must.
void LibraryArchiverTest::packedArchiveListsItsMembers()
{
    TestDirectory dir;
    dir.write(QStringLiteral("src/報告.txt"), "report");
    dir.write(QStringLiteral("src/sub/b.txt"), "bbb");
    LibraryArchiver archiver;
    ScriptedPrompter prompter;
    QVERIFY(pack(archiver, prompter, dir, QStringLiteral("#0000001.LZH"), QStringLiteral("src"),
                 {QStringLiteral("src/報告.txt"), QStringLiteral("src/sub/b.txt")}));
    QCOMPARE(prompter.boxes, QList<MessageBoxRequest>());

    const ContentsListing listing = readArchiveContents(archiver, dir.filePath(QStringLiteral("#0000001.LZH")));
    QCOMPARE(listing.outcome, ContentsListing::Outcome::Listed);
    QVERIFY(listing.reportView);
    QCOMPARE(rowsOf(listing), (QStringList{QStringLiteral("|報告.txt"), QStringLiteral("sub/|b.txt")}));
}

// Lets an independent LZH program judge the archive, since a library reading its own output would
// not notice a mistake it makes in both directions.
void LibraryArchiverTest::peerReadsTheArchive()
{
    const QString lhasa = QStandardPaths::findExecutable(QStringLiteral("lhasa"));
    // Skipped, not failed, where the program is not on the search path.
    if (lhasa.isEmpty())
        QSKIP("lhasa is not installed");
    TestDirectory dir;
    dir.write(QStringLiteral("src/a.txt"), QByteArray(5000, 'a'));
    LibraryArchiver archiver;
    ScriptedPrompter prompter;
    QVERIFY(pack(archiver, prompter, dir, QStringLiteral("#0000002.LZH"), QStringLiteral("src"),
                 {QStringLiteral("src/a.txt")}));
    // The t command makes lhasa test the members and q keeps it quiet; 0 means it found nothing
    // wrong.
    QCOMPARE(runPeer(lhasa, {QStringLiteral("tq"), dir.filePath(QStringLiteral("#0000002.LZH"))}), 0);
}

// The expected content tells the answers apart: "old" stays for No, and both kinds of yes bring
// the packed bytes.
void LibraryArchiverTest::overwriteQuestionGoesToThePrompter_data()
{
    QTest::addColumn<OverwriteAnswer>("answer");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no keeps the file") << OverwriteAnswer::No << QByteArray("old");
    QTest::newRow("yes replaces it") << OverwriteAnswer::Yes << QByteArray("new content");
    QTest::newRow("yes to all replaces it") << OverwriteAnswer::YesToAll << QByteArray("new content");
}

// The owner given to the archiver gets the question, while the prompter given to the runner is a
// separate object. Were the question sent to the runner's prompter, the owner's list would be
// empty.
void LibraryArchiverTest::overwriteQuestionGoesToThePrompter()
{
    QFETCH(OverwriteAnswer, answer);
    QFETCH(QByteArray, content);
    TestDirectory dir;
    dir.write(QStringLiteral("src/a.txt"), "new content");
    const QString existing = dir.write(QStringLiteral("out/a.txt"), "old");
    ScriptedPrompter owner;
    owner.setNextOverwrite(answer);
    LibraryArchiver archiver(&owner);
    ScriptedPrompter prompter;
    QVERIFY(
        pack(archiver, prompter, dir, QStringLiteral("#1.LZH"), QStringLiteral("src"), {QStringLiteral("src/a.txt")}));

    // The return value is not compared, and each row is judged by the question asked and by the
    // file's content afterwards.
    Lha_Command_EXEC(archiver, prompter, QStringLiteral("e"), QStringLiteral(" -x0"),
                     dir.filePath(QStringLiteral("#1.LZH")), dir.filePath(QStringLiteral("out")) + QLatin1Char('/'),
                     QString());
    QCOMPARE(owner.overwriteQuestions.size(), 1);
    // Canonical paths are compared so that symbolic links or a different spelling of the same path
    // do not matter.
    QCOMPARE(QFileInfo(owner.overwriteQuestions.first()).canonicalFilePath(), QFileInfo(existing).canonicalFilePath());
    QCOMPARE(dir.read(QStringLiteral("out/a.txt")), content);
}

// Listens while one file of 300000 bytes is packed, then removes the listener and extracts. Only
// the last values are kept, so the final report is what gets compared.
void LibraryArchiverTest::progressReachesTheListener()
{
    TestDirectory dir;
    dir.write(QStringLiteral("src/big.bin"), QByteArray(300000, 'x'));
    LibraryArchiver archiver;
    QStringList members;
    quint64 lastDone = 0;
    quint64 total = 0;
    archiver.setProgressListener([&](const ArchiverProgress& progress) {
        if (!members.contains(progress.member))
            members << progress.member;
        lastDone = progress.bytesDone;
        total = progress.bytesTotal;
        // True tells the library to carry on; false would stop the command.
        return true;
    });
    ScriptedPrompter prompter;
    QVERIFY(pack(archiver, prompter, dir, QStringLiteral("#1.LZH"), QStringLiteral("src"),
                 {QStringLiteral("src/big.bin")}));
    QVERIFY(!members.isEmpty());
    QVERIFY2(members.first().endsWith(QLatin1String("big.bin")), qPrintable(members.first()));
    QCOMPARE(total, quint64(300000));
    // The last report says the command is done, so a progress window can close at 100 %.
    QCOMPARE(lastDone, total);

    // Without a listener the command runs all the same.
    archiver.setProgressListener({});
    // Emptied so that a report during the extraction would show; with the listener removed, the
    // list has to stay empty.
    members.clear();
    QVERIFY(Lha_Command_EXEC(archiver, prompter, QStringLiteral("e"), QStringLiteral(" -x0"),
                             dir.filePath(QStringLiteral("#1.LZH")),
                             dir.filePath(QStringLiteral("out")) + QLatin1Char('/'), QString()));
    QVERIFY(members.isEmpty());
    QCOMPARE(dir.read(QStringLiteral("out/big.bin")).size(), 300000);
}

// Stops three commands partway: adding to an existing archive, creating a new one, and extracting
// the second of two members. In each case what was complete before stays, and the part in progress
// leaves no trace.
void LibraryArchiverTest::listenerStopsTheCommandInsideAFile()
{
    // Incompressible bytes, so both the packed and the unpacked stream span many reports.
    QByteArray big(3 * 1024 * 1024, '\0');
    // A fixed seed gives the same bytes on each run, so the points where reports fall do not vary
    // by chance.
    quint32 seed = 7;
    for (char& byte : big) {
        // Unsigned arithmetic wraps at 2^32 by definition. From 7 the first step gives 3429651764,
        // whose top byte is 204.
        seed = seed * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after a few steps
        // and would make the data compressible.
        byte = static_cast<char>(seed >> 24);
    }
    TestDirectory dir;
    dir.write(QStringLiteral("src/a.txt"), "first member");
    dir.write(QStringLiteral("src/big.bin"), big);
    LibraryArchiver archiver;
    ScriptedPrompter prompter;
    QVERIFY(
        pack(archiver, prompter, dir, QStringLiteral("#1.LZH"), QStringLiteral("src"), {QStringLiteral("src/a.txt")}));
    // Kept for a byte-for-byte comparison after the stopped command, which tries to add to this
    // same archive.
    const QByteArray before = dir.read(QStringLiteral("#1.LZH"));

    // Stopped halfway through the big file: the archive is as it was, and no box.
    int reports = 0;
    archiver.setProgressListener([&](const ArchiverProgress& progress) {
        ++reports;
        // Half of 3145728 is 1572864, so the first report at or beyond that many bytes returns
        // false and stops the command.
        return progress.bytesDone < progress.bytesTotal / 2;
    });
    CommandOutcome outcome;
    QVERIFY(!Lha_Command_EXEC(archiver, prompter, QStringLiteral("a"), QStringLiteral(" -x1r0"),
                              dir.filePath(QStringLiteral("#1.LZH")), dir.filePath(QStringLiteral("src")) + u'/',
                              dir.filePath(QStringLiteral("src/big.bin")), &outcome));
    QVERIFY(wasCancelled(outcome));
    // More than one report shows the command was under way and not turned down at its first
    // report.
    QVERIFY(reports > 1);
    QVERIFY(prompter.boxes.isEmpty());
    QCOMPARE(dir.read(QStringLiteral("#1.LZH")), before);
    // A new archive the stopped command made goes again.
    QVERIFY(!Lha_Command_EXEC(archiver, prompter, QStringLiteral("a"), QStringLiteral(" -x1r0"),
                              dir.filePath(QStringLiteral("#2.LZH")), dir.filePath(QStringLiteral("src")) + u'/',
                              dir.filePath(QStringLiteral("src/big.bin")), &outcome));
    QVERIFY(wasCancelled(outcome));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("#2.LZH"))));

    // Extraction stopped inside the second member keeps the first whole and
    // leaves nothing of the second.
    archiver.setProgressListener({});
    // The listener had to go first, as it would have stopped this packing halfway through the big
    // file as well.
    QVERIFY(pack(archiver, prompter, dir, QStringLiteral("#3.LZH"), QStringLiteral("src"),
                 {QStringLiteral("src/a.txt"), QStringLiteral("src/big.bin")}));
    archiver.setProgressListener([&](const ArchiverProgress& progress) {
        // Only the big file can trigger the stop, after more than 1048576 of its 3145728 bytes, so
        // the first member is extracted in full.
        return !(progress.member.endsWith(QLatin1String("big.bin")) && progress.bytesDone > 1024 * 1024);
    });
    QVERIFY(!Lha_Command_EXEC(archiver, prompter, QStringLiteral("e"), QStringLiteral(" -x0"),
                              dir.filePath(QStringLiteral("#3.LZH")), dir.filePath(QStringLiteral("out")) + u'/',
                              QString(), &outcome));
    QVERIFY(wasCancelled(outcome));
    QVERIFY(prompter.boxes.isEmpty());
    QCOMPARE(dir.read(QStringLiteral("out/a.txt")), QByteArray("first member"));
    // Hidden and system files are listed too, so a partial file left under a temporary name
    // starting with a dot would be found.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("a.txt")});
}

// The extension says archive but the content is plain text. The listing must come back as
// unreadable with no rows, and it carries a box for the user instead of failing silently.
void LibraryArchiverTest::notAnArchiveCountsMinusOne()
{
    TestDirectory dir;
    const QString path = dir.write(QStringLiteral("#0000001.lzh"), "this is a text file, not an archive");
    LibraryArchiver archiver;
    const ContentsListing listing = readArchiveContents(archiver, path);
    QCOMPARE(listing.outcome, ContentsListing::Outcome::Unreadable);
    QVERIFY(listing.reportView);
    QVERIFY(listing.rows.isEmpty());
    QVERIFY(listing.box);
}

// Folders named as a Linux desktop names them (〜 typed as U+301C, an emoji)
// hold the archive, the file and the destination; the member's own name takes
// its code page 932 form, which lists as its read-back form (～ U+FF5E).
void LibraryArchiverTest::pathsOutsideCodePage932PackListAndExtract()
{
    TestDirectory dir;
    const QString top = QStringLiteral("4月〜6月 😀/");
    dir.write(top + QStringLiteral("src/報告〜.txt"), "report");
    // Writing the source file made only its own folder, so the one for the archive has to be
    // created before packing.
    QVERIFY(QDir().mkpath(dir.filePath(top + QStringLiteral("store"))));
    LibraryArchiver archiver;
    ScriptedPrompter prompter;
    QVERIFY(pack(archiver, prompter, dir, top + QStringLiteral("store/#0000001.LZH"), top + QStringLiteral("src"),
                 {top + QStringLiteral("src/報告〜.txt")}));
    QCOMPARE(prompter.boxes, QList<MessageBoxRequest>());

    const ContentsListing listing =
        readArchiveContents(archiver, dir.filePath(top + QStringLiteral("store/#0000001.LZH")));
    QCOMPARE(listing.outcome, ContentsListing::Outcome::Listed);
    // The file went in with U+301C and is listed with U+FF5E, although both look nearly the same
    // on screen.
    QCOMPARE(rowsOf(listing), QStringList{QStringLiteral("|報告～.txt")});
    // The conversion function must predict the listed name, so code that looks for a packed file
    // by its name can compare the two.
    QCOMPARE(asCp932ReadsBack(QStringLiteral("報告〜.txt")), listing.rows.first().file);

    QVERIFY(Lha_Command_EXEC(archiver, prompter, QStringLiteral("e"), QStringLiteral(" -x1r0"),
                             dir.filePath(top + QStringLiteral("store/#0000001.LZH")),
                             dir.filePath(top + QStringLiteral("out 〜/")), QString()));
    // The folder keeps the U+301C it was given on the command line, while the file has the U+FF5E
    // from the archive: only the member's name passes through code page 932.
    QCOMPARE(dir.read(top + QStringLiteral("out 〜/報告～.txt")), QByteArray("report"));
}

QTEST_MAIN(LibraryArchiverTest)
#include "libraryarchiver_test.moc"
