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

TEST(Tool, ExitStatusIsTheFailure)
{
    ScratchDir dir;
    EXPECT_EQ(tool(dir, "t missing.lzh"), UNLHA_ARCHIVE_NOT_FOUND);
    EXPECT_EQ(tool(dir, "q missing.lzh"), UNLHA_BAD_COMMAND_LINE);
    EXPECT_EQ(tool(dir, ""), UNLHA_BAD_COMMAND_LINE);
}

}  // namespace
