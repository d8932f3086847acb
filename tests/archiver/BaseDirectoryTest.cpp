// The base directory of "a": with or without its trailing separator, the same
// member names; -x0 keeps file names alone; names are code page 932.

#include "ArchiverTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace lzh::test;

namespace {

struct BaseRow {
    const char* title;
    std::string switches;
    std::string base;                // relative to the scratch directory; empty: none
    std::vector<std::string> files;  // relative to the scratch directory
    std::vector<std::string> stored;
};

void PrintTo(const BaseRow& row, std::ostream* out)
{
    *out << row.title;
}

class BaseDirectory : public testing::TestWithParam<BaseRow> {};

TEST_P(BaseDirectory, GivesTheStoredNames)
{
    ScratchDir dir;
    dir.write("docs/a.txt", std::string("a"));
    dir.write("docs/sub/b.txt", std::string("b"));
    dir.write("docs/書類 一覧.txt", std::string("japanese"));
    dir.write("other/c.txt", std::string("c"));
    std::string line = "a - " + GetParam().switches + " " + quoted(dir / "arc.lzh");
    if (!GetParam().base.empty())
        line += " " + quoted(dir / GetParam().base);
    for (const std::string& file : GetParam().files)
        line += " " + quoted(dir / file);
    const RunResult result = runUnlha(line);
    ASSERT_EQ(result.code, UNLHA_OK) << result.output;
    std::vector<std::string> stored;
    for (const ListedMember& member : listThroughApi(dir / "arc.lzh"))
        stored.push_back(member.name);
    EXPECT_EQ(stored, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BaseDirectory,
    testing::Values(
        BaseRow{"trailing_separator", "-x1r0", "docs/", {"docs/a.txt"}, {"a.txt"}},
        BaseRow{"no_trailing_separator", "-x1r0", "docs", {"docs/a.txt"}, {"a.txt"}},
        BaseRow{"sub_folder_kept", "-x1r0", "docs/", {"docs/sub/b.txt", "docs/a.txt"}, {"sub/b.txt", "a.txt"}},
        BaseRow{"sub_folder_kept_without_separator", "-x1r0", "docs", {"docs/sub/b.txt"}, {"sub/b.txt"}},
        BaseRow{"japanese_name_with_blank", "-x1r0", "docs/", {"docs/書類 一覧.txt"}, {"書類 一覧.txt"}},
        BaseRow{"file_names_alone", "-x0", "docs/", {"docs/sub/b.txt"}, {"b.txt"}},
        BaseRow{"walks_folders_with_r1", "-x1r1", "docs/", {"docs/sub"}, {"sub/", "sub/b.txt"}}),
    [](const auto& info) { return std::string(info.param.title); });

// A file outside the base directory keeps its whole path without the root; a
// folder that the files are not inside is no base directory but a member.
TEST(BaseDirectory, FileOutsideTheBaseKeepsItsPath)
{
    ScratchDir dir;
    dir.write("docs/a.txt", std::string("a"));
    dir.write("other/c.txt", std::string("c"));
    const std::string root = dir.path().substr(1);
    ASSERT_EQ(runUnlha("a - -x1r0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "docs/") + " " +
                       quoted(dir / "other/c.txt")).code,
              UNLHA_OK);
    ASSERT_EQ(runUnlha("a - -x1r0 " + quoted(dir / "arc2.lzh") + " " + quoted(dir / "other") + " " +
                       quoted(dir / "docs/a.txt")).code,
              UNLHA_OK);
    const auto first = listThroughApi(dir / "arc.lzh");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].name, root + "/other/c.txt");
    const auto second = listThroughApi(dir / "arc2.lzh");
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].name, root + "/other/");
    EXPECT_EQ(second[1].name, root + "/docs/a.txt");
}

TEST(BaseDirectory, RelativeFilesAreFoundInTheBaseDirectory)
{
    ScratchDir dir;
    dir.write("docs/a.txt", std::string("a"));
    const RunResult result = runUnlha("a - -x1r0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "docs/") + " a.txt");
    ASSERT_EQ(result.code, UNLHA_OK) << result.output;
    ASSERT_EQ(listThroughApi(dir / "arc.lzh").size(), 1u);
    EXPECT_EQ(listThroughApi(dir / "arc.lzh")[0].name, "a.txt");
}

TEST(StoredName, OutsideCodePage932IsRefusedNotMangled)
{
    ScratchDir dir;
    dir.write("docs/한국어.txt", std::string("hangul has no code page 932 form"));
    dir.write("docs/ok.txt", std::string("ok"));
    // The command line itself must stay code page 932, so the file is reached through a folder walk.
    const RunResult result = runUnlha("a - -x1r1 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "docs/"));
    EXPECT_EQ(result.code, UNLHA_REFUSED_MEMBER) << result.output;
    EXPECT_NE(result.output.find("code page 932"), std::string::npos) << result.output;
    std::vector<std::string> stored;
    for (const ListedMember& member : listThroughApi(dir / "arc.lzh"))
        stored.push_back(member.name);
    EXPECT_EQ(stored, (std::vector<std::string>{"ok.txt"}));
}

}  // namespace
