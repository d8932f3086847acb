// The member listing over a scripted library: how a stored path splits into
// the row's text and folder, which calls are made, where the listing stops,
// which view the list ends in and which box appears.

#include "ContentsListing.h"
#include "FakeArchiver.h"
#include "ScriptedPrompter.h"
#include "TestDirectory.h"

#include <QTest>

using namespace kvr;
using kvr::test::FakeArchiver;
using kvr::test::TestDirectory;

// Lets the enum be a test column for addColumn and QFETCH. The macro has to stand at global scope,
// hence the full name.
Q_DECLARE_METATYPE(kvr::ContentsListing::Outcome)

namespace {

// A 513-byte path field as the library fills it: the name, its NUL, then
// whatever the field held before.
QByteArray field(const QByteArray& name, char filler = '\0')
{
    QByteArray bytes = name;
    bytes += '\0';
    // Pads to 513 bytes in all: "a" and its NUL take two, so 511 fillers follow. Names of up to
    // 512 bytes fit; a longer one would get no filler and exceed the field.
    bytes += QByteArray(513 - bytes.size(), filler);
    return bytes;
}

// Builds the expected calls from the number of find calls, not of members: a find that comes back
// empty at the end of the archive counts as well. The archive check comes after the close, and
// also when nothing was searched.
QStringList listingCalls(int finds)
{
    QStringList calls{QStringLiteral("GetFileCount"), QStringLiteral("OpenArchive(512)")};
    if (finds > 0)
        calls << QStringLiteral("FindFirst(*.*)");
    // Starts at 1 because FindFirst is already one of the finds: three finds are one FindFirst and
    // two FindNext.
    for (int i = 1; i < finds; ++i)
        calls << QStringLiteral("FindNext");
    calls << QStringLiteral("CloseArchive") << QStringLiteral("CheckArchive");
    return calls;
}

}  // namespace

// The class holds no state. Each slot that reads an archive makes its own FakeArchiver and
// TestDirectory, so call lists and files do not carry over from row to row.
class ContentsListingTest : public QObject {
    Q_OBJECT
private slots:
    void nulCut_data();
    void nulCut();
    void memberSplit_data();
    void memberSplit();
    void listing_data();
    void listing();
    void missingArchive();
    void namesAreDecodedFromCodePage932();
    void countBeyondSixteenBitsFailsBeforeOpening_data();
    void countBeyondSixteenBitsFailsBeforeOpening();
    void archivePathOutsideCodePage932IsPassedAsItIs();
};

void ContentsListingTest::nulCut_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("cut");
    QTest::newRow("no NUL") << QByteArray("a.txt") << QByteArray("a.txt");
    // The length is given because the constructor would otherwise stop at the NUL and the junk
    // would never be in the input: 5 characters, the NUL and 4 more make 10.
    QTest::newRow("NUL then junk") << QByteArray("a.txt\0junk", 10) << QByteArray("a.txt");
    QTest::newRow("first NUL decides") << QByteArray("a\0b\0c", 5) << QByteArray("a");
    // A NUL in front leaves an empty name; the "a" behind it is old content of the field and must
    // not surface.
    QTest::newRow("NUL first") << QByteArray("\0a", 2) << QByteArray("");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void ContentsListingTest::nulCut()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, cut);
    QCOMPARE(Str_Nul_CUT(text), cut);
}

void ContentsListingTest::memberSplit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    // The split is after the last slash, and the slash stays with the folder: the first nine
    // characters become "docs/sub/", the rest "a.txt".
    QTest::newRow("nested folders") << "docs/sub/a.txt"
                                    << "a.txt"
                                    << "docs/sub/";
    QTest::newRow("no folder") << "a.txt"
                               << "a.txt"
                               << "";
    // A stored folder has nothing after its last slash, so its row has an empty text and still a
    // folder.
    QTest::newRow("name ends in slash") << "docs/"
                                        << ""
                                        << "docs/";
    // Blanks are removed at the start of the file part alone. The rows below pin that its end and
    // the folder keep theirs.
    QTest::newRow("leading blanks of the file go") << "docs/  a.txt"
                                                   << "a.txt"
                                                   << "docs/";
    QTest::newRow("trailing blanks stay") << "docs/a.txt  "
                                          << "a.txt  "
                                          << "docs/";
    QTest::newRow("leading blanks without folder go") << " a.txt"
                                                      << "a.txt"
                                                      << "";
    QTest::newRow("backslash is an ordinary character") << "docs\\a.txt"
                                                        << "docs\\a.txt"
                                                        << "";
    // The backslash stays inside the folder because the slash alone separates; splitting at both
    // would give the same file here but cut the row above wrongly.
    QTest::newRow("backslash before the last slash") << "a\\b/c.txt"
                                                     << "c.txt"
                                                     << "a\\b/";
    QTest::newRow("blanks of the folder stay") << " docs /a.txt"
                                               << "a.txt"
                                               << " docs /";
    QTest::newRow("empty name") << ""
                                << ""
                                << "";
}

void ContentsListingTest::memberSplit()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(QString, folder);
    // The extra parentheses are needed: braces do not shield the comma from the macro, which would
    // see three arguments.
    QCOMPARE(memberRow(name), (MemberRow{file, folder}));
}

void ContentsListingTest::listing_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QByteArray>>("members");
    QTest::addColumn<int>("check");  // what the library's archive check answers
    QTest::addColumn<ContentsListing::Outcome>("outcome");
    QTest::addColumn<bool>("reportView");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("rows");  // "file|folder"
    QTest::addColumn<bool>("damagedBox");

    using O = ContentsListing::Outcome;
    // The last member is a stored folder, so the rows also cover an entry whose text is empty.
    const QList<QByteArray> three{field("docs/sub/a.txt"), field("b.txt"), field("docs/")};
    const QStringList threeRows{"a.txt|docs/sub/", "b.txt|", "|docs/"};

    QTest::newRow("three members in library order")
        << 3 << three << 1 << O::Listed << true << listingCalls(3) << threeRows << false;
    // The check would answer 1 here, but it is not asked: a count of -1 alone decides, and the
    // call list ends after GetFileCount.
    QTest::newRow("count -1: the damaged box, report view, nothing opened")
        << -1 << three << 1 << O::Unreadable << true << QStringList{"GetFileCount"} << QStringList() << true;
    QTest::newRow("count 0 opens and closes")
        << 0 << three << 1 << O::Listed << true << listingCalls(0) << QStringList() << false;
    // A count of 0 does not tell an empty archive from one damaged at its first header. The answer
    // of the check after closing separates this row (0) from the one above (1).
    QTest::newRow("count 0 of a damaged first header: the damaged box")
        << 0 << three << 0 << O::Damaged << true << listingCalls(0) << QStringList() << true;
    // The damage is found after the rows were read, so the row stays in the list next to the box.
    QTest::newRow("damage after the first member keeps its row and says so")
        << 1 << three << 0 << O::Damaged << true << listingCalls(1) << QStringList{"a.txt|docs/sub/"} << true;
    // Of the negative counts, -1 has a meaning of its own; -7 acts like 0, so no find is made and
    // no box appears.
    QTest::newRow("count below -1 opens and closes")
        << -7 << three << 1 << O::Listed << true << listingCalls(0) << QStringList() << false;
    // Three finds bring members and the fourth brings none, which ends the listing before the
    // claimed fifth. That is no error: the outcome stays Listed.
    QTest::newRow("count larger than the archive ends with the rows read")
        << 5 << three << 1 << O::Listed << true << (listingCalls(4)) << threeRows << false;
    QTest::newRow("empty archive that claims members")
        << 2 << QList<QByteArray>() << 1 << O::Listed << true << listingCalls(1) << QStringList() << false;
    // The count is a limit: the loop stops after two finds, without a third to see whether more
    // members follow.
    QTest::newRow("count smaller than the archive reads count members")
        << 2 << three << 1 << O::Listed << true << listingCalls(2) << QStringList{"a.txt|docs/sub/", "b.txt|"} << false;
    // The first field is filled with J behind its NUL, and the second sets just two bytes. Reading
    // past the NUL would add leftovers to either name, so "a" has to come out alone.
    QTest::newRow("a short name over a longer one ends at its NUL")
        << 2 << QList<QByteArray>{field("x/long-name.txt", 'J'), QByteArray("a\0", 2)} << 1 << O::Listed << true
        << listingCalls(2) << QStringList{"long-name.txt|x/", "a|"} << false;
    // 32767 is the top of a signed 16-bit number; 32768 is refused in a later test. The archive
    // ends after one member, so two finds are enough.
    QTest::newRow("largest count that fits") << 32767 << QList<QByteArray>{field("only.txt")} << 1 << O::Listed << true
                                             << listingCalls(2) << QStringList{"only.txt|"} << false;
}

void ContentsListingTest::listing()
{
    QFETCH(int, count);
    QFETCH(QList<QByteArray>, members);
    QFETCH(int, check);
    QFETCH(ContentsListing::Outcome, outcome);
    QFETCH(bool, reportView);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, rows);
    QFETCH(bool, damagedBox);

    TestDirectory dir;
    // The file has to exist, since a missing one ends the listing before any library call, but its
    // content plays no part.
    const QString path = dir.write(QStringLiteral("#0000001.lzh"), "not read by the fake");
    FakeArchiver archiver;
    archiver.fileCount = count;
    archiver.members = members;
    archiver.checkResult = check;

    const ContentsListing listing = readArchiveContents(archiver, path);
    QCOMPARE(listing.outcome, outcome);
    QCOMPARE(listing.reportView, reportView);
    QCOMPARE(archiver.calls, calls);
    // Rows are flattened to text so that a mismatch prints as names; "b.txt|" is a file without a
    // folder.
    QStringList shown;
    for (const MemberRow& row : listing.rows)
        shown << row.file + QLatin1Char('|') + row.folder;
    QCOMPARE(shown, rows);
    if (damagedBox) {
        // Must come before the dereference below: a failed QVERIFY leaves the slot, so an empty
        // optional is never read.
        QVERIFY(listing.box);
        QCOMPARE(*listing.box,
                 test::stopBox(QStringLiteral("書庫ファイルが壊れています\nLHA FILE =") + path,
                               QStringLiteral("KVR LHA File Damaged")));
    } else {
        QVERIFY(!listing.box);
    }
    // Holds for the rows that stop after GetFileCount as well: that first call already gets the
    // path, in UTF-8.
    QCOMPARE(archiver.archivePath, path.toUtf8());
}

void ContentsListingTest::missingArchive()
{
    TestDirectory dir;
    const QString path = dir.filePath(QStringLiteral("#0000009.lzh"));
    FakeArchiver archiver;
    // The fake would report three members if asked, so an empty call list and empty rows show that
    // the missing file was noticed before the library came in.
    archiver.fileCount = 3;

    const ContentsListing listing = readArchiveContents(archiver, path);
    QCOMPARE(listing.outcome, ContentsListing::Outcome::ArchiveMissing);
    QVERIFY(!listing.reportView);
    QVERIFY(listing.rows.isEmpty());
    QCOMPARE(archiver.calls, QStringList());
    QVERIFY(listing.box);
    // Unlike in the damaged box, no line break separates the sentence from "LHA FILE =".
    QCOMPARE(*listing.box,
             test::stopBox(QStringLiteral("書庫ファイルが見つかりませんでしたLHA FILE =") + path,
                           QStringLiteral("KVR LHA File Not Found")));
}

void ContentsListingTest::namesAreDecodedFromCodePage932()
{
    TestDirectory dir;
    const QString path = dir.write(QStringLiteral("a.lzh"), "x");
    FakeArchiver archiver;
    archiver.fileCount = 2;
    // 新規ﾌｫﾙﾀﾞｰ/報告.txt and a name whose second byte is "\" (表 is 0x95 0x5C).
    archiver.members = {field("\x90\x56\x8B\x4B\xCC\xAB\xD9\xC0\xDE\xB0/\x95\xF1\x8D\x90.txt"), field("\x95\x5C.txt")};
    const ContentsListing listing = readArchiveContents(archiver, path);
    // In the first name the split falls at the slash after ten bytes of folder. In the second,
    // 0x5C is the trail byte of 表 and must neither split the name nor show as a backslash.
    QCOMPARE(listing.rows,
             (QVector<MemberRow>{{QStringLiteral("報告.txt"), QStringLiteral("新規ﾌｫﾙﾀﾞｰ/")},
                                 {QStringLiteral("表.txt"), QString()}}));
}

// The values lie outside -32768 to 32767. Cut down to 16 bits they would turn into -32768, 4464
// and 32767, which look like usable counts, so they must fail before that can happen.
void ContentsListingTest::countBeyondSixteenBitsFailsBeforeOpening_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("32768") << 32768;
    QTest::newRow("70000") << 70000;
    QTest::newRow("-32769") << -32769;
}

void ContentsListingTest::countBeyondSixteenBitsFailsBeforeOpening()
{
    QFETCH(int, count);
    TestDirectory dir;
    const QString path = dir.write(QStringLiteral("big.lzh"), "x");
    FakeArchiver archiver;
    archiver.fileCount = count;
    archiver.members = {field("a.txt")};

    const ContentsListing listing = readArchiveContents(archiver, path);
    QCOMPARE(listing.outcome, ContentsListing::Outcome::Failed);
    QVERIFY2(!listing.reportView, "the failure comes before the switch to the report view");
    QVERIFY(listing.rows.isEmpty());
    // GetFileCount is the one call made: nothing was opened, so there is nothing to close or
    // check.
    QCOMPARE(archiver.calls, QStringList{"GetFileCount"});
    QVERIFY(listing.box);
    // The wording is left open, while the empty title, the missing icon and the single OK button
    // are fixed below.
    QVERIFY(!listing.box->text.isEmpty());
    QCOMPARE(listing.box->title, QString());
    QCOMPARE(listing.box->icon, BoxIcon::None);
    QCOMPARE(listing.box->buttons, BoxButtons::Ok);
}

void ContentsListingTest::archivePathOutsideCodePage932IsPassedAsItIs()
{
    TestDirectory dir;
    const QString path = dir.write(QStringLiteral("4月〜6月 😀/#0000001.lzh"), "x");
    FakeArchiver archiver;
    archiver.fileCount = 1;
    archiver.members = {field("a.txt")};
    const ContentsListing listing = readArchiveContents(archiver, path);
    QCOMPARE(listing.outcome, ContentsListing::Outcome::Listed);
    QVERIFY(!listing.box);
    // Member names go through code page 932, but the path must not: 😀 has no form there, so the
    // library gets the UTF-8 bytes of the path unchanged.
    QCOMPARE(archiver.archivePath, path.toUtf8());
}

QTEST_MAIN(ContentsListingTest)
#include "contentslisting_test.moc"
