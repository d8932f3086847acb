// Files added with "a" come back byte for byte through "e" and "x", for sizes
// around every window and block boundary and for each method switch.

#include "ArchiverTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace lzh::test;

namespace {

// Adds files with one command, extracts them with another and compares bytes, with a table of
// method switches and a list of sizes driving the main test. That test also checks which method
// each member was stored with and that modification times survive. The smaller tests each make
// their own scratch folder and cover flat and foldered extraction, the listing, and the result
// codes for a missing source, a missing archive and a destination that cannot be created.
struct MethodRow {
    const char* switchText;  // "-o5" and so on
    const char* methodId;    // what a compressible member is stored with
};

void PrintTo(const MethodRow& row, std::ostream* out)
{
    *out << row.switchText;
}

// The switch text has no dash, because it is joined to other switches and also serves as the test
// name. In the o0 row the expected method is plain storing, so the size check for packed members
// does not apply to it.
const MethodRow kMethods[] = {{"o0", "-lh0-"}, {"o5", "-lh5-"}, {"o6", "-lh6-"}, {"o7", "-lh7-"}};

// 0 and 1 byte; both sides of the 8, 32 and 64 KiB windows; a block of 16 Ki
// symbols; several MiB.
const std::size_t kSizes[] = {0,     1,     2,     8191,  8192,  8193,  16384,
                              32767, 32768, 32769, 65535, 65536, 65537, 3 * 1024 * 1024 + 17};

class RoundTrip : public testing::TestWithParam<MethodRow> {};

TEST_P(RoundTrip, EverySizeComesBackWhole)
{
    ScratchDir dir;
    // With "o5" the line begins "a - -x1r0o5". The names of all the files are appended below, so a
    // single command adds every size.
    std::string line =
        std::string("a - -x1r0") + GetParam().switchText + " " + quoted(dir / "arc.lzh") + " " + quoted(dir / "in/");
    std::uint32_t seed = 1;
    for (std::size_t size : kSizes) {
        const std::string name = "text-" + std::to_string(size) + ".txt";
        // A new seed for each size gives the files different contents, so members swapped with one
        // another would not pass unnoticed.
        dir.write("in/" + name, compressibleBytes(size, seed++));
        line += " " + quoted(dir / ("in/" + name));
    }
    dir.write("in/sub/noise.bin", randomBytes(70000, 99));
    line += " " + quoted(dir / "in/sub/noise.bin");
    const RunResult added = runUnlha(line);
    ASSERT_EQ(added.code, UNLHA_OK) << added.output;

    for (const ListedMember& member : listThroughApi(dir / "arc.lzh")) {
        SCOPED_TRACE(member.name);
        // Random bytes and the empty file are expected to be stored under any method switch. Files
        // of 1 and 2 bytes meet neither condition, so their method is left open.
        if (member.name == "sub/noise.bin" || member.originalSize == 0) {
            EXPECT_EQ(member.method, "-lh0-");  // would not shrink
        } else if (member.originalSize > 64) {
            EXPECT_EQ(member.method, GetParam().methodId);
            if (member.method != "-lh0-") {
                EXPECT_LT(member.packedSize, member.originalSize);
            }
        }
    }
    // Runs before extraction, so a damaged archive is reported apart from trouble in writing
    // files.
    const RunResult tested = runUnlha("t " + quoted(dir / "arc.lzh"));
    EXPECT_EQ(tested.code, UNLHA_OK) << tested.output;

    const RunResult extracted = runUnlha("e - -x1r0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "out/"));
    ASSERT_EQ(extracted.code, UNLHA_OK) << extracted.output;
    // Walks the source folder rather than the output, so a member that was never extracted is
    // still looked up and compared.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "in")) {
        if (!entry.is_regular_file())
            continue;
        const std::string relative = fs::relative(entry.path(), dir / "in").string();
        SCOPED_TRACE(relative);
        EXPECT_EQ(readBytes(dir / ("out/" + relative)), readBytes(entry.path().string()));
        struct stat source {
        }, copy{};
        ::stat(entry.path().c_str(), &source);
        ::stat((dir / ("out/" + relative)).c_str(), &copy);
        // st_mtime counts whole seconds; any finer part of the time is not compared.
        EXPECT_EQ(copy.st_mtime, source.st_mtime);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, RoundTrip, testing::ValuesIn(kMethods),
                         [](const auto& row) { return std::string(row.param.switchText); });

// The archive is made with folders stored (-x1r1), so their absence from the output is the work of
// -x0 on extraction: "deep/er/a.txt" arrives as "a.txt".
TEST(ExtractFlat, XZeroWritesFileNamesAlone)
{
    ScratchDir dir;
    dir.write("in/deep/er/a.txt", std::string("a in a folder"));
    dir.write("in/b.txt", std::string("b at the top"));
    ASSERT_EQ(runUnlha("a - -x1r1 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "in/")).code, UNLHA_OK);
    ASSERT_EQ(runUnlha("e - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "out/")).code, UNLHA_OK);
    EXPECT_EQ(readBytes(dir / "out/a.txt"), bytesOf("a in a folder"));
    EXPECT_EQ(readBytes(dir / "out/b.txt"), bytesOf("b at the top"));
    EXPECT_FALSE(exists(dir / "out/deep"));
}

// Neither "new" nor "new/dest" exists beforehand, so the command has to create two levels of
// destination and then the member's own folder "deep".
TEST(ExtractX, RecreatesFoldersAndCreatesTheDestination)
{
    ScratchDir dir;
    dir.write("in/deep/a.txt", std::string("a"));
    ASSERT_EQ(runUnlha("a - -x1r1 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "in/")).code, UNLHA_OK);
    ASSERT_EQ(runUnlha("x " + quoted(dir / "arc.lzh") + " " + quoted(dir / "new/dest/")).code, UNLHA_OK);
    EXPECT_EQ(readBytes(dir / "new/dest/deep/a.txt"), bytesOf("a"));
}

TEST(ListCommand, NamesEveryMember)
{
    ScratchDir dir;
    dir.write("in/資料.txt", std::string("shiryou"));
    dir.write("in/b.txt", std::string("b"));
    ASSERT_EQ(runUnlha("a - -x1r1 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "in/")).code, UNLHA_OK);
    const RunResult listed = runUnlha("l " + quoted(dir / "arc.lzh"));
    EXPECT_EQ(listed.code, UNLHA_OK);
    // The literal is UTF-8, so this also requires the listing to come back in UTF-8.
    EXPECT_NE(listed.output.find("資料.txt"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("b.txt"), std::string::npos) << listed.output;
}

// Both halves matter: a failed add must not leave an empty archive behind that a later command
// would take for a real one.
TEST(MissingSource, IsItsOwnResultAndLeavesNoArchive)
{
    ScratchDir dir;
    const RunResult result = runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "nothing.txt"));
    EXPECT_EQ(result.code, UNLHA_CANNOT_READ_SOURCE);
    EXPECT_FALSE(exists(dir / "arc.lzh"));
}

TEST(MissingArchive, IsArchiveNotFound)
{
    ScratchDir dir;
    EXPECT_EQ(runUnlha("e - -x0 " + quoted(dir / "none.lzh") + " " + quoted(dir / "out/")).code,
              UNLHA_ARCHIVE_NOT_FOUND);
}

// A regular file stands where a parent folder is needed, so creating "plain-file/out/" fails for
// every user. Permission bits would not do, as root passes over them.
TEST(UnwritableDestination, IsCannotWrite)
{
    ScratchDir dir;
    dir.write("in/a.txt", std::string("a"));
    dir.write("plain-file", std::string("a file where the destination folder would go"));
    ASSERT_EQ(runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "in/a.txt")).code, UNLHA_OK);
    EXPECT_EQ(runUnlha("e - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "plain-file/out/")).code,
              UNLHA_CANNOT_WRITE);
}

}  // namespace
