// kavrun-lha from a shell: arguments joined into one command line, the exit
// status 0 exactly when the command succeeded.

#include "ArchiverTestSupport.h"

#include <gtest/gtest.h>

using namespace lzh::test;

namespace {

int tool(const ScratchDir& dir, const std::string& arguments, std::string* output = nullptr)
{
    return runShell("cd " + quoted(dir.path()) + " && " + quoted(KAVRUN_LHA_TOOL) + " " + arguments + " 2>&1", output);
}

TEST(Tool, AddsListsTestsAndExtracts)
{
    ScratchDir dir;
    dir.write("docs/a.txt", compressibleBytes(30000, 1));
    dir.write("docs/with blank.txt", std::string("blank in the name"));
    dir.write("store/.keep", std::string());
    std::string output;
    ASSERT_EQ(tool(dir, "a -x1r0 'store/#0000001.LZH' docs/ docs/a.txt 'docs/with blank.txt'", &output), 0) << output;
    ASSERT_EQ(tool(dir, "l 'store/#0000001.LZH'", &output), 0);
    EXPECT_NE(output.find("with blank.txt"), std::string::npos) << output;
    EXPECT_EQ(tool(dir, "t 'store/#0000001.LZH'", &output), 0) << output;
    ASSERT_EQ(tool(dir, "e -x1r0 'store/#0000001.LZH' out/", &output), 0) << output;
    EXPECT_EQ(readBytes(dir / "out/a.txt"), readBytes(dir / "docs/a.txt"));
    EXPECT_EQ(readBytes(dir / "out/with blank.txt"), bytesOf("blank in the name"));
}

TEST(Tool, OverwriteSwitchDecidesAboutExistingFiles)
{
    ScratchDir dir;
    dir.write("docs/a.txt", std::string("archived"));
    ASSERT_EQ(tool(dir, "a -x0 arc.lzh docs/a.txt"), 0);
    dir.write("out/a.txt", std::string("existing"));
    ASSERT_EQ(tool(dir, "e arc.lzh out/"), 0);
    EXPECT_EQ(readBytes(dir / "out/a.txt"), bytesOf("existing"));
    ASSERT_EQ(tool(dir, "--overwrite e arc.lzh out/"), 0);
    EXPECT_EQ(readBytes(dir / "out/a.txt"), bytesOf("archived"));
}

// Folders and archives may be named with anything the file system takes,
// code page 932 or not: 〜 as Linux input methods type it (U+301C), an emoji.
TEST(Tool, PathsOutsideCodePage932WorkAsTheyAre)
{
    ScratchDir dir;
    const std::string top = "4月〜6月 😀";
    dir.write(top + "/docs/a.txt", compressibleBytes(20000, 3));
    dir.write(top + "/docs/sub/b.txt", std::string("b"));
    dir.write(top + "/store 📁/.keep", std::string());
    const std::string archive = "'" + top + "/store 📁/#0000001.LZH'";
    std::string output;
    ASSERT_EQ(tool(dir, "a -x1r1 " + archive + " '" + top + "/docs/'", &output), 0) << output;
    EXPECT_EQ(tool(dir, "t " + archive, &output), 0) << output;
    ASSERT_EQ(tool(dir, "l " + archive, &output), 0) << output;
    EXPECT_NE(output.find("sub/b.txt"), std::string::npos) << output;

    ASSERT_EQ(tool(dir, "e " + archive + " '" + top + "/flat 〜/'", &output), 0) << output;
    EXPECT_EQ(readBytes(dir / (top + "/flat 〜/a.txt")), readBytes(dir / (top + "/docs/a.txt")));
    EXPECT_EQ(readBytes(dir / (top + "/flat 〜/b.txt")), bytesOf("b"));
    ASSERT_EQ(tool(dir, "x " + archive + " '" + top + "/tree 😀/'", &output), 0) << output;
    EXPECT_EQ(readBytes(dir / (top + "/tree 😀/sub/b.txt")), bytesOf("b"));
    EXPECT_EQ(readBytes(dir / (top + "/tree 😀/a.txt")), readBytes(dir / (top + "/docs/a.txt")));
}

// Nothing in a command line is escaped, so an argument holding a double quote
// would come apart into other words: `x" -r1 "..` would add the parent folder.
TEST(Tool, ArgumentHoldingADoubleQuoteIsRefused)
{
    ScratchDir dir;
    dir.write("docs/x\" -r1 \"..", std::string("a file name from a download"));
    std::string output;
    EXPECT_EQ(tool(dir, "a -x1r0 arc.lzh docs/ 'docs/x\" -r1 \"..'", &output), UNLHA_BAD_COMMAND_LINE);
    EXPECT_NE(output.find("double quote"), std::string::npos) << output;
    EXPECT_FALSE(exists(dir / "arc.lzh"));
}

// A line end is a blank to the parser: unquoted, `a<LF>b.txt` would add the
// files `a` and `b.txt`. Quoted, it names its own file, which no archive can
// give back under that name, so it is refused.
TEST(Tool, ArgumentHoldingALineEndStaysOneFile)
{
    ScratchDir dir;
    dir.write("docs/a\nb.txt", std::string("a name with a line end"));
    dir.write("docs/a", std::string("another file"));
    std::string output;
    EXPECT_EQ(tool(dir, "a -x1r0 arc.lzh docs/ 'docs/a\nb.txt'", &output), UNLHA_REFUSED_MEMBER);
    EXPECT_NE(output.find("docs/a?b.txt: a control character (U+000A) cannot be stored"), std::string::npos) << output;
    EXPECT_FALSE(exists(dir / "arc.lzh")) << output;
}

TEST(Tool, ExitStatusIsTheFailure)
{
    ScratchDir dir;
    EXPECT_EQ(tool(dir, "t missing.lzh"), UNLHA_ARCHIVE_NOT_FOUND);
    EXPECT_EQ(tool(dir, "q missing.lzh"), UNLHA_BAD_COMMAND_LINE);
    EXPECT_EQ(tool(dir, ""), UNLHA_BAD_COMMAND_LINE);
}

TEST(Tool, VersionAndHelp)
{
    ScratchDir dir;
    std::string output;
    ASSERT_EQ(tool(dir, "--version", &output), 0) << output;
    EXPECT_EQ(output, "kavrun-lha " KAVRUN_VERSION "\n");

    std::string help;
    ASSERT_EQ(tool(dir, "--help", &help), 0) << help;
    // Each switch the command line takes is in the help, and each one the help
    // names is taken.
    dir.write("a.txt", std::string("a"));
    for (const char* option : {"-x0", "-x1", "-r0", "-r1", "-o0", "-o5", "-o6", "-o7", "-z0", "-z1", "-l0", "-l1",
                               "-p0", "-p1", "-p2", "-n1", "--overwrite", "--no-overwrite"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(help.find(std::string(" ") + option + " "), std::string::npos) << help;
        const bool global = option[1] == '-';
        output.clear();
        EXPECT_EQ(
            tool(dir, global ? std::string(option) + " l missing.lzh" : std::string("a ") + option + " arc.lzh a.txt",
                 &output),
            global ? UNLHA_ARCHIVE_NOT_FOUND : 0)
            << output;
    }
}

}  // namespace
