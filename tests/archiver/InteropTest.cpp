// Archives written here are read by the other LHA readers Debian packages
// (lhasa, bsdtar, 7zz) without complaint and extract to the same bytes.

#include "ArchiverTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace lzh::test;

namespace {

// Packs one fixed set of sample files with the library, once per method switch, and has outside
// readers check the archive and unpack it. The fixture builds a new archive in a scratch folder
// before each test; the test unpacks into a subfolder there and compares the result with samples
// generated again from the same seeds. A test skips itself when its reader is not installed. A
// separate test grows one archive a member at a time and has all three readers go through it after
// each step.
struct SampleFile {
    std::string name;
    Bytes bytes;
};

// Members that exercise each writer path: every method, a stored fallback, an
// empty file, folders, a name in code page 932, and blocks of the most codes
// a block can hold (log.txt).
std::vector<SampleFile> sampleFiles()
{
    return {{"text.txt", compressibleBytes(200000, 1)},
            {"log.txt", compressibleBytes(800000, 5)},
            {"sub/deeper/code.c", compressibleBytes(70001, 2)},
            {"noise.bin", randomBytes(50000, 3)},
            {"empty.dat", {}},
            {"one.txt", bytesOf("1")},
            {"日本語/書類.txt", compressibleBytes(9000, 4)}};
}

class PeerReads : public testing::TestWithParam<const char*> {
protected:
    // A fatal failure in here keeps googletest from running the test body, so no reader is judged
    // on an archive that was not written properly.
    void SetUp() override
    {
        for (const SampleFile& file : sampleFiles())
            m_dir.write("in/" + file.name, file.bytes);
        // The parameter continues the switch group without a blank: "o5" gives "a - -x1r1o5".
        const RunResult added =
            runUnlha(std::string("a - -x1r1") + GetParam() + " " + quoted(archive()) + " " + quoted(m_dir / "in/"));
        ASSERT_EQ(added.code, UNLHA_OK) << added.output;
    }
    std::string archive() const { return m_dir / "arc.lzh"; }
    void expectSameFiles(const std::string& root, bool japaneseNames)
    {
        for (const SampleFile& file : sampleFiles()) {
            // With japaneseNames false the one sample under 日本語 is left out, so the reader may
            // write that name in whatever encoding it likes; the other six files are still
            // compared.
            if (!japaneseNames && file.name.find("日本語") != std::string::npos)
                continue;
            SCOPED_TRACE(file.name);
            // The assertion returns from this helper alone: after the first missing file the rest
            // are not compared, and the calling test goes on.
            ASSERT_TRUE(exists(root + "/" + file.name));
            EXPECT_EQ(readBytes(root + "/" + file.name), file.bytes);
        }
    }
    ScratchDir m_dir;
};

TEST_P(PeerReads, Lhasa)
{
    if (!havePeer("lhasa"))
        GTEST_SKIP() << "lhasa not installed";
    std::string output;
    EXPECT_EQ(runShell("lhasa tq " + quoted(archive()) + " 2>&1", &output), 0) << output;
    fs::create_directories(m_dir / "lhasa");
    EXPECT_EQ(runShell("cd " + quoted(m_dir / "lhasa") + " && lhasa xq " + quoted(archive()) + " 2>&1", &output), 0)
        << output;
    expectSameFiles(m_dir / "lhasa", false);
}

TEST_P(PeerReads, Bsdtar)
{
    if (!havePeer("bsdtar"))
        GTEST_SKIP() << "bsdtar not installed";
    std::string listing;
    // Names are stored in code page 932. Without hdrcharset bsdtar would not convert them, and the
    // UTF-8 search below would find nothing.
    ASSERT_EQ(runShell("bsdtar --options hdrcharset=CP932 -tf " + quoted(archive()) + " 2>&1", &listing), 0) << listing;
    EXPECT_NE(listing.find("日本語/書類.txt"), std::string::npos) << listing;
    fs::create_directories(m_dir / "bsdtar");
    std::string output;
    EXPECT_EQ(runShell("bsdtar --options hdrcharset=CP932 -xf " + quoted(archive()) + " -C " + quoted(m_dir / "bsdtar")
                           + " 2>&1",
                       &output),
              0)
        << output;
    expectSameFiles(m_dir / "bsdtar", true);
    // All members in archive order through standard output as well.
    std::string streamed;
    // Standard error is not merged in here, unlike the other calls, because the captured text is
    // compared as file contents. Index 0 below relies on text.txt staying first in sampleFiles().
    ASSERT_EQ(runShell("bsdtar --options hdrcharset=CP932 -xOf " + quoted(archive()) + " text.txt", &streamed), 0);
    EXPECT_EQ(bytesOf(streamed), sampleFiles()[0].bytes);
}

TEST_P(PeerReads, SevenZip)
{
    if (!havePeer("7zz"))
        GTEST_SKIP() << "7zz not installed";
    std::string output;
    EXPECT_EQ(runShell("7zz t " + quoted(archive()) + " 2>&1", &output), 0) << output;
    // The exit status alone is not relied on: the summary text must be there too.
    EXPECT_NE(output.find("Everything is Ok"), std::string::npos) << output;
    // 7zz takes the folder joined to -o, with no blank between them; -y answers its prompts, so
    // the test cannot hang on a question.
    EXPECT_EQ(runShell("7zz x -y -o" + quoted(m_dir / "7zz") + " " + quoted(archive()) + " 2>&1", &output), 0)
        << output;
    expectSameFiles(m_dir / "7zz", false);
}

INSTANTIATE_TEST_SUITE_P(Methods, PeerReads, testing::Values("o5", "o6", "o7", "o0"),
                         [](const auto& row) { return std::string(row.param); });

TEST(PeerReadsAppended, ArchiveGrownMemberByMember)
{
    if (!havePeer("lhasa") || !havePeer("bsdtar") || !havePeer("7zz"))
        GTEST_SKIP() << "lhasa, bsdtar and 7zz are needed";
    ScratchDir dir;
    std::string output;
    // Sizes are 5000, 8000, 11000 and 14000 bytes, each with its own seed. The first pass creates
    // the archive and the next three add to the one already there, so an end mark left between
    // members or a bad join shows at the step that made it.
    for (int i = 0; i < 4; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        dir.write("in/" + name,
                  compressibleBytes(static_cast<std::size_t>(5000 + 3000 * i), static_cast<std::uint32_t>(i)));
        ASSERT_EQ(runUnlha("a - -x1r0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "in") + " "
                           + quoted(dir / ("in/" + name)))
                      .code,
                  UNLHA_OK);
        SCOPED_TRACE(i);
        EXPECT_EQ(runShell("lhasa tq " + quoted(dir / "arc.lzh") + " 2>&1", &output), 0) << output;
        EXPECT_EQ(runShell("7zz t " + quoted(dir / "arc.lzh") + " 2>&1", &output), 0) << output;
        EXPECT_EQ(runShell("bsdtar -xOf " + quoted(dir / "arc.lzh") + " >/dev/null 2>&1"), 0);
    }
}

}  // namespace
