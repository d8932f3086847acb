// What a command does otherwise than asked, without failing, and says so with
// UNLHA_WARNINGS and a "warning:" line: links that lead nowhere or round in a
// circle, times the header cannot hold, two members that decode to one name.
// Links met when adding are followed once (-l0) or stored as links (-l1).

#include "ArchiverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace lzh::test;

namespace {

std::vector<std::string> memberNames(const std::string& archive)
{
    std::vector<std::string> names;
    for (const ListedMember& member : listThroughApi(archive))
        names.push_back(member.name);
    std::sort(names.begin(), names.end());
    return names;
}

FixtureMember stored(const std::string& name, const std::string& directory, const std::string& data)
{
    FixtureMember member;
    member.name = name;
    member.directory = directory;
    member.data = bytesOf(data);
    return member;
}

bool holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// in/real/a.txt, in/real/sub/b.txt and links around them: to a file, to a
// folder of the walk, to a folder outside it, to nothing, in a circle, and to
// a folder that holds the link.
class LinksWhenAdding : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir.write("in/real/a.txt", std::string("a"));
        m_dir.write("in/real/sub/b.txt", std::string("b"));
        m_dir.write("elsewhere/c.txt", std::string("c"));
        fs::create_symlink("real/a.txt", m_dir / "in/afile");
        fs::create_directory_symlink("real", m_dir / "in/alink");
        fs::create_directory_symlink("../elsewhere", m_dir / "in/outside");
        fs::create_symlink("nowhere", m_dir / "in/dangling");
        fs::create_symlink("loop2", m_dir / "in/loop1");
        fs::create_symlink("loop1", m_dir / "in/loop2");
        fs::create_directory_symlink("..", m_dir / "in/real/up");
    }
    std::string archive() const { return m_dir / "arc.lzh"; }
    ScratchDir m_dir;
};

TEST_F(LinksWhenAdding, FollowedOnceAndSkippedWithAWarningWhereTheyLeadNowhere)
{
    const RunResult added = runUnlha("a - -x1r1 " + quoted(archive()) + " " + quoted(m_dir / "in/"), 64000);
    EXPECT_EQ(added.code, UNLHA_WARNINGS) << added.output;
    // The folder under its own name once; the link to it adds no second copy.
    EXPECT_EQ(memberNames(archive()),
              (std::vector<std::string>{"afile", "outside/", "outside/c.txt", "real/", "real/a.txt", "real/sub/",
                                        "real/sub/b.txt"}));
    for (const char* skipped : {"in/dangling: it leads to nothing", "in/loop1: its links lead round in a circle",
                                "in/loop2: its links lead round in a circle", "in/real/up: it leads back into"}) {
        SCOPED_TRACE(skipped);
        EXPECT_TRUE(holds(added.output, std::string("warning: skipped the link ") + m_dir.path() + "/" + skipped))
            << added.output;
    }
    EXPECT_TRUE(holds(added.output, "in/alink: its folder is added already")) << added.output;

    ASSERT_EQ(runUnlha("x " + quoted(archive()) + " " + quoted(m_dir / "out/")).code, UNLHA_OK);
    EXPECT_EQ(readBytes(m_dir / "out/afile"), bytesOf("a"));
    EXPECT_FALSE(fs::is_symlink(m_dir / "out/afile"));
    EXPECT_EQ(readBytes(m_dir / "out/outside/c.txt"), bytesOf("c"));
}

TEST_F(LinksWhenAdding, StoredAsLinksWithL1)
{
    const RunResult added = runUnlha("a - -x1r1l1 " + quoted(archive()) + " " + quoted(m_dir / "in/"), 64000);
    EXPECT_EQ(added.code, UNLHA_OK) << added.output;
    // Links come out as links; the one leading out of the destination is refused there.
    const RunResult extracted = runUnlha("x " + quoted(archive()) + " " + quoted(m_dir / "out/"), 64000);
    EXPECT_EQ(extracted.code, UNLHA_REFUSED_MEMBER) << extracted.output;
    EXPECT_TRUE(holds(extracted.output, "outside -> ../elsewhere: link out of the destination refused"))
        << extracted.output;
    for (const auto& [link, target] : std::vector<std::pair<std::string, std::string>>{
             {"afile", "real/a.txt"}, {"alink", "real"}, {"dangling", "nowhere"}, {"loop1", "loop2"}}) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(fs::is_symlink(fs::symlink_status(m_dir / ("out/" + link))));
        EXPECT_EQ(fs::read_symlink(m_dir / ("out/" + link)).string(), target);
    }
    EXPECT_EQ(readBytes(m_dir / "out/real/a.txt"), bytesOf("a"));
    EXPECT_FALSE(exists(m_dir / "out/outside/c.txt"));
}

TEST_F(LinksWhenAdding, NamedOnTheCommandLine)
{
    // A link named as a file is followed as well; one that leads nowhere is
    // skipped with a warning, the other files are added; a missing file is a
    // failure, which the warnings do not hide.
    RunResult added = runUnlha("a - -x0 " + quoted(archive()) + " " + quoted(m_dir / "in/dangling") + " "
                               + quoted(m_dir / "in/afile"));
    EXPECT_EQ(added.code, UNLHA_WARNINGS) << added.output;
    EXPECT_EQ(memberNames(archive()), std::vector<std::string>{"afile"});
    added = runUnlha("a - -x0 " + quoted(archive()) + " " + quoted(m_dir / "in/dangling") + " "
                     + quoted(m_dir / "in/missing.txt"));
    EXPECT_EQ(added.code, UNLHA_CANNOT_READ_SOURCE) << added.output;
}

// The header holds 32-bit unsigned Unix seconds.
TEST(TimesWhenAdding, OutsideTheHeaderStoredAtTheNearestWithAWarning)
{
    struct Case {
        const char* name;
        std::int64_t time;
        std::int64_t stored;
        const char* text;
    };
    for (const Case& row : {Case{"future.txt", 7258118400, 4294967295, "2106-02-07 06:28:15 UTC, the latest"},
                            Case{"past.txt", -86400, 0, "1970-01-01 00:00:00 UTC, the earliest"},
                            Case{"edge.txt", 4294967295, 4294967295, nullptr}}) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        dir.write(row.name, std::string("x"));
        const struct timespec times[2] = {{row.time, 0}, {row.time, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / row.name).c_str(), times, 0), 0);
        const RunResult added = runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / row.name));
        if (row.text) {
            EXPECT_EQ(added.code, UNLHA_WARNINGS) << added.output;
            EXPECT_TRUE(holds(added.output, "warning: " + dir / row.name + ": its time ")) << added.output;
            EXPECT_TRUE(holds(added.output, std::string("is stored as ") + row.text)) << added.output;
        } else {
            EXPECT_EQ(added.code, UNLHA_OK) << added.output;
        }
        ASSERT_EQ(runUnlha("e " + quoted(dir / "arc.lzh") + " " + quoted(dir / "out/")).code, UNLHA_OK);
        struct stat info {};
        ASSERT_EQ(::stat((dir / "out/" + row.name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, row.stored);
    }
}

// 87 54 and FA 4A are the NEC and IBM codes of Ⅰ; both decode to U+2160.
TEST(DecodedNamesWhenExtracting, TwoCodesOfOneNameGiveAWarningNamingBoth)
{
    ScratchDir dir;
    const Bytes archive = buildArchive({stored("\x87\x54.txt", "", "nec"), stored("\xFA\x4A.txt", "", "ibm"),
                                        stored("x.txt", "a\xFF", "a"), stored("x.txt", "b\xFF", "b")});
    dir.write("arc.lzh", archive);
    for (const char* command : {"e - -x0", "x"}) {
        SCOPED_TRACE(command);
        ScratchDir out;
        const RunResult extracted =
            runUnlha(std::string(command) + " " + quoted(dir / "arc.lzh") + " " + quoted(out.path() + "/"));
        EXPECT_EQ(extracted.code, UNLHA_WARNINGS) << extracted.output;
        EXPECT_TRUE(holds(extracted.output,
                          "warning: \"Ⅰ.txt\" (stored as 87 54 2E 74 78 74) and \"Ⅰ.txt\" (stored as FA 4A 2E 74 78 "
                          "74) are both extracted as "
                          "Ⅰ.txt"))
            << extracted.output;
        // The first stays: without an answer to the overwrite question nothing is replaced.
        EXPECT_EQ(readBytes(out / "Ⅰ.txt"), bytesOf("nec"));
    }
    // One file name in two folders is the same bytes twice: extracted without
    // folders it is the ordinary overwrite question, not a warning.
    dir.write("folders.lzh", buildArchive({stored("x.txt", "a\xFF", "a"), stored("x.txt", "b\xFF", "b")}));
    ScratchDir out;
    const RunResult plain = runUnlha("e - -x0 " + quoted(dir / "folders.lzh") + " " + quoted(out.path() + "/"));
    EXPECT_EQ(plain.code, UNLHA_OK) << plain.output;
}

}  // namespace
