// Archives written here are read by the other LHA readers Debian packages
// (lhasa, bsdtar, 7zz, unar, and GNOME's file-roller through lhasa) without
// complaint and extract to the same bytes.

#include "ArchiverTestSupport.h"
#include "container/HeaderWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unistd.h>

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

std::string peerPath(const std::string& command)
{
    std::string path;
    runShell("command -v " + command, &path);
    while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
        path.pop_back();
    return path;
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
    // The owner column comes from extension 0x51; without it lhasa leaves it
    // empty, which is what file-roller's parser of this listing crashes on.
    std::string listing;
    ASSERT_EQ(runShell("lhasa v " + quoted(archive()) + " 2>&1", &listing), 0) << listing;
    const std::string owner = " " + std::to_string(::getuid()) + "/" + std::to_string(::getgid()) + " ";
    EXPECT_NE(listing.find("text.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find(owner), std::string::npos) << "no owner " << owner << " in\n" << listing;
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

// unar is the LZH reader of KDE's Ark (and of lsar).
TEST_P(PeerReads, Unar)
{
    if (!havePeer("unar") || !havePeer("lsar"))
        GTEST_SKIP() << "unar not installed";
    std::string output;
    ASSERT_EQ(runShell("lsar -e CP932 " + quoted(archive()) + " 2>&1", &output), 0) << output;
    EXPECT_NE(output.find("日本語/書類.txt"), std::string::npos) << output;
    EXPECT_EQ(runShell("lsar -t " + quoted(archive()) + " 2>&1", &output), 0) << output;
    EXPECT_NE(output.find("0 failed"), std::string::npos) << output;
    // -D: the members straight into the folder, without one named after the archive.
    EXPECT_EQ(runShell("unar -q -D -e CP932 -o " + quoted(m_dir / "unar") + " " + quoted(archive()) + " 2>&1", &output),
              0)
        << output;
    expectSameFiles(m_dir / "unar", true);
}

INSTANTIATE_TEST_SUITE_P(Methods, PeerReads, testing::Values("o5", "o6", "o7", "o0"),
                         [](const auto& row) { return std::string(row.param); });

// GNOME's archive manager, headless: it lists and extracts through `lha`, which
// a private folder at the front of PATH points at lhasa (the alternative may
// name jlha on a machine that has both).
TEST(PeerReadsDesktop, FileRollerExtracts)
{
    for (const char* peer : {"file-roller", "lhasa", "dbus-run-session", "xvfb-run"})
        if (!havePeer(peer))
            GTEST_SKIP() << peer << " not installed";
    ScratchDir dir;
    const std::map<std::string, Bytes> files = {{"text.txt", compressibleBytes(200000, 1)},
                                                {"noise.bin", randomBytes(50000, 3)},
                                                {"sub/deeper/code.c", compressibleBytes(70001, 2)},
                                                {"empty.dat", {}}};
    for (const auto& [name, bytes] : files)
        dir.write("in/" + name, bytes);
    ASSERT_EQ(runUnlha("a - -x1r1 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "in/")).code, UNLHA_OK);
    fs::create_directories(dir / "bin");
    fs::create_symlink(peerPath("lhasa"), dir / "bin/lha");
    fs::create_directories(dir / "home/runtime");
    fs::permissions(dir / "home/runtime", fs::perms::owner_all);
    fs::create_directories(dir / "out");
    std::string output;
    const int status = runShell("cd " + quoted(dir.path()) + " && env PATH=" + quoted(dir / "bin") + ":\"$PATH\" HOME="
                                    + quoted(dir / "home") + " XDG_RUNTIME_DIR=" + quoted(dir / "home/runtime")
                                    + " GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 timeout 120 dbus-run-session -- "
                                      "xvfb-run -a file-roller --extract-to="
                                    + quoted(dir / "out") + " " + quoted(dir / "arc.lzh") + " 2>&1",
                                &output);
    ASSERT_EQ(status, 0) << output;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(exists(dir / ("out/" + name)));
        EXPECT_EQ(readBytes(dir / ("out/" + name)), bytes);
    }
}

// Extension 0x51 holds 16-bit ids; one that does not fit is stored as the
// kernel's overflow id, never cut to its low bits (65536 would become root).
TEST(OwnerExtension, HoldsGidThenUid)
{
    struct Case {
        std::uint32_t group, owner;
        std::uint16_t storedGroup, storedOwner;
    };
    for (const Case& row : {Case{100, 1000, 100, 1000}, Case{0, 0, 0, 0}, Case{65535, 65535, 65535, 65535},
                            Case{65536, 200000, 65534, 65534}}) {
        lzh::NewMemberFields fields;
        fields.components = {"a.txt"};
        fields.unixGroup = row.group;
        fields.unixOwner = row.owner;
        const Bytes header = lzh::buildLevel2Header(fields, false);
        // Level 2: the first extension's size at 24, each extension its type,
        // its data and the size of the next one.
        std::size_t at = 24;
        std::size_t size = static_cast<std::size_t>(header[at] | header[at + 1] << 8);
        at += 2;
        std::optional<Bytes> owner;
        while (size != 0 && at + size <= header.size()) {
            if (header[at] == 0x51)
                owner = Bytes(header.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                              header.begin() + static_cast<std::ptrdiff_t>(at + size) - 2);
            const auto next = static_cast<std::size_t>(header[at + size - 2] | header[at + size - 1] << 8);
            at += size;
            size = next;
        }
        SCOPED_TRACE(std::to_string(row.group) + "/" + std::to_string(row.owner));
        ASSERT_TRUE(owner);
        EXPECT_EQ(*owner,
                  (Bytes{static_cast<std::uint8_t>(row.storedGroup), static_cast<std::uint8_t>(row.storedGroup >> 8),
                         static_cast<std::uint8_t>(row.storedOwner), static_cast<std::uint8_t>(row.storedOwner >> 8)}));
    }
}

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
