// The base directory of "a": with or without its trailing separator, the same
// member names; -x0 keeps file names alone; names are code page 932, and a
// name that has no such form is refused whole.

#include "ArchiverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    testing::Values(BaseRow{"trailing_separator", "-x1r0", "docs/", {"docs/a.txt"}, {"a.txt"}},
                    BaseRow{"no_trailing_separator", "-x1r0", "docs", {"docs/a.txt"}, {"a.txt"}},
                    BaseRow{
                        "sub_folder_kept", "-x1r0", "docs/", {"docs/sub/b.txt", "docs/a.txt"}, {"sub/b.txt", "a.txt"}},
                    BaseRow{"sub_folder_kept_without_separator", "-x1r0", "docs", {"docs/sub/b.txt"}, {"sub/b.txt"}},
                    BaseRow{"japanese_name_with_blank", "-x1r0", "docs/", {"docs/書類 一覧.txt"}, {"書類 一覧.txt"}},
                    BaseRow{"file_names_alone", "-x0", "docs/", {"docs/sub/b.txt"}, {"b.txt"}},
                    BaseRow{"walks_folders_with_r1", "-x1r1", "docs/", {"docs/sub"}, {"sub/", "sub/b.txt"}}),
    [](const auto& row) { return std::string(row.param.title); });

// A file outside the base directory keeps its whole path without the root; a
// folder that the files are not inside is no base directory but a member.
TEST(BaseDirectory, FileOutsideTheBaseKeepsItsPath)
{
    ScratchDir dir;
    dir.write("docs/a.txt", std::string("a"));
    dir.write("other/c.txt", std::string("c"));
    const std::string root = dir.path().substr(1);
    ASSERT_EQ(runUnlha("a - -x1r0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "docs/") + " "
                       + quoted(dir / "other/c.txt"))
                  .code,
              UNLHA_OK);
    ASSERT_EQ(runUnlha("a - -x1r0 " + quoted(dir / "arc2.lzh") + " " + quoted(dir / "other") + " "
                       + quoted(dir / "docs/a.txt"))
                  .code,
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

struct StoredNameRow {
    const char* title;
    std::string file;     // UTF-8, in the folder walked
    std::string stored;   // the member name's bytes (code page 932); empty: refused
    std::string refusal;  // what the refusal names
};

void PrintTo(const StoredNameRow& row, std::ostream* out)
{
    *out << row.title;
}

class StoredName : public testing::TestWithParam<StoredNameRow> {};

// A file met while walking a folder: one-way characters are stored in their
// code page 932 form; a name with no such form, or one that would read back as
// a folder path, is refused, named in full, and the archive keeps the members
// it had and gains the other files.
TEST_P(StoredName, IsCodePage932OrRefusedWhole)
{
    const StoredNameRow& row = GetParam();
    ScratchDir dir;
    dir.write("kept.txt", std::string("already archived"));
    ASSERT_EQ(runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "kept.txt")).code, UNLHA_OK);
    dir.write("docs/" + row.file, std::string("contents"));
    dir.write("docs/ok.txt", std::string("ok"));

    const RunResult result = runUnlha("a - -x1r1 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "docs/"));
    std::vector<std::string> stored;
    HARC handle = UnlhaOpenArchive(nullptr, (dir / "arc.lzh").c_str(), 512);
    ASSERT_NE(handle, nullptr);
    INDIVIDUALINFO record{};
    for (int32_t found = UnlhaFindFirst(handle, "*.*", &record); found == 0; found = UnlhaFindNext(handle, &record))
        stored.push_back(record.szFileName);
    UnlhaCloseArchive(handle);
    // The walk goes in byte order, so the files of a row may come in either order.
    std::sort(stored.begin() + 1, stored.end());
    if (row.stored.empty()) {
        // The report shows a control character as "?".
        std::string shown = row.file;
        std::replace_if(
            shown.begin(), shown.end(),
            [](char c) { return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F; }, '?');
        EXPECT_EQ(result.code, UNLHA_REFUSED_MEMBER) << result.output;
        EXPECT_NE(result.output.find("cannot store " + (dir / "docs/") + shown + ": " + row.refusal), std::string::npos)
            << result.output;
        EXPECT_EQ(stored, (std::vector<std::string>{"kept.txt", "ok.txt"}));
    } else {
        EXPECT_EQ(result.code, UNLHA_OK) << result.output;
        std::vector<std::string> expected{"kept.txt", row.stored, "ok.txt"};
        std::sort(expected.begin() + 1, expected.end());
        EXPECT_EQ(stored, expected);
    }
    EXPECT_EQ(runUnlha("t " + quoted(dir / "arc.lzh")).code, UNLHA_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StoredName,
    testing::Values(StoredNameRow{"wave_dash", "4月〜6月.xlsx",
                                  "4\x8C\x8E\x81\x60"
                                  "6\x8C\x8E.xlsx",
                                  ""},
                    StoredNameRow{"minus_sign", "a−b.txt",
                                  "a\x81\x7C"
                                  "b.txt",
                                  ""},
                    StoredNameRow{"double_vertical_line_and_dash", "a‖b—c.txt",
                                  "a\x81\x61"
                                  "b\x81\x5C"
                                  "c.txt",
                                  ""},
                    StoredNameRow{"cent_pound_not", "¢£¬.txt", "\x81\x91\x81\x92\x81\xCA.txt", ""},
                    StoredNameRow{"overline", "a‾.txt", "a~.txt", ""},
                    StoredNameRow{"second_byte_is_backslash", "表.txt", "\x95\x5C.txt", ""},
                    StoredNameRow{"emoji", "memo😀.txt", "", "\"😀\" has no code page 932 form"},
                    StoredNameRow{"hangul", "한국어.txt", "", "\"한\" has no code page 932 form"},
                    StoredNameRow{"accented_letter", "café.txt", "", "\"é\" has no code page 932 form"},
                    StoredNameRow{"yen_sign", "a¥b.txt", "", "\"¥\" would read back as a folder separator"},
                    StoredNameRow{"backslash", "a\\b.txt", "", "\"\\\" would read back as a folder separator"},
                    StoredNameRow{"not_utf8", "a\xFF.txt", "", "the name is not UTF-8 text"},
                    StoredNameRow{"newline", "a\nb.txt", "", "a control character (U+000A) cannot be stored"},
                    StoredNameRow{"escape", "a\x1B[31m.txt", "", "a control character (U+001B) cannot be stored"}),
    [](const auto& row) { return std::string(row.param.title); });

}  // namespace
