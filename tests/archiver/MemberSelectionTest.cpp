// Member names after the destination pick what "e", "x" and "t" work on, as
// stored and with wildcards; "?" and "*" step over whole code page 932
// characters, and a name that matches nothing is a failure of its own. With
// -p2 a name is the whole stored path as it stands, "*" and "?" included.

#include "ArchiverTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using namespace lzh::test;

namespace {

// Builds one archive of eight small members, then runs a table of commands that name some of them
// and compares the result code, the set of files written and their contents. Each row holds the
// command, the names and the expected outcome, and runs as a test of its own with its own scratch
// folder. A last test uses a hand-built archive with a damaged member to show that testing a named
// member leaves the others alone.
struct SelectionRow {
    const char* title;
    const char* command;              // "e - -x0", "x"
    std::vector<std::string> names;   // UTF-8, after the destination
    std::set<std::string> extracted;  // files below the destination afterwards
    int32_t code;
};

// googletest finds this overload by argument type and prints the title instead of the raw bytes of
// the row.
void PrintTo(const SelectionRow& row, std::ostream* out)
{
    *out << row.title;
}

// Collects regular files only, as paths relative to the folder, so "sub/c.txt" shows whether the
// stored folder was kept, while empty folders go unnoticed.
std::set<std::string> filesBelow(const std::string& folder)
{
    std::set<std::string> files;
    // Rows that extract nothing may leave no destination at all; the iterator below would throw on
    // a missing folder.
    if (!fs::exists(folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

class NamedMembers : public testing::TestWithParam<SelectionRow> {};

TEST_P(NamedMembers, AreTheOnlyOnesExtracted)
{
    // Each member contains "data of " and its file name without folders, so the check at the end
    // works both for flat extraction ("c.txt") and with folders kept ("sub/c.txt").
    ScratchDir dir;
    // ソ is 83 5C in code page 932: its trail byte is "\".
    for (const char* name : {"a.txt", "b.doc", "sub/c.txt", "表ソ.txt", "ソ.txt", "b?.doc", "b*.doc", "sub/b*.doc"})
        dir.write(std::string("in/") + name, "data of " + fs::path(name).filename().string());
    ASSERT_EQ(runUnlha("a - -x1r1 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "in/")).code, UNLHA_OK);

    std::string line = std::string(GetParam().command) + " " + quoted(dir / "arc.lzh") + " " + quoted(dir / "out/");
    // Quoting keeps each name one argument. The wildcards reach the command as they stand, since
    // no shell is asked to expand them in the names given here.
    for (const std::string& name : GetParam().names)
        line += " " + quoted(name);
    const RunResult result = runUnlha(line);
    // The files are compared whatever the code is: "known_and_unknown" must report a name not
    // found and still have extracted a.txt.
    EXPECT_EQ(result.code, GetParam().code) << result.output;
    EXPECT_EQ(filesBelow(dir / "out"), GetParam().extracted);
    for (const std::string& file : GetParam().extracted)
        EXPECT_EQ(readBytes(dir / ("out/" + file)), bytesOf("data of " + fs::path(file).filename().string())) << file;
}

// Titles become test names, so they must be unique and use only letters, digits and underscores.
// Some rows turn on what is absent: with -p, "b?.doc" takes "b?.doc" and "b*.doc", but not
// "b.doc", which has no character for the "?", nor "sub/b*.doc", whose whole path differs.
INSTANTIATE_TEST_SUITE_P(
    Rows, NamedMembers,
    testing::Values(
        SelectionRow{"exact_name", "e - -x0", {"b.doc"}, {"b.doc"}, UNLHA_OK},
        SelectionRow{"stored_path_keeps_its_folder", "x", {"sub/c.txt"}, {"sub/c.txt"}, UNLHA_OK},
        SelectionRow{"file_part_of_a_member_in_a_folder", "e - -x0", {"c.txt"}, {"c.txt"}, UNLHA_OK},
        SelectionRow{"whole_paths_only_with_p", "e -p -x1", {"c.txt"}, {}, UNLHA_MEMBER_NOT_FOUND},
        SelectionRow{"whole_path_with_p", "e -p -x1", {"sub/c.txt", "a.txt"}, {"a.txt", "sub/c.txt"}, UNLHA_OK},
        SelectionRow{"star", "e - -x1r0", {"*.txt"}, {"a.txt", "sub/c.txt", "表ソ.txt", "ソ.txt"}, UNLHA_OK},
        SelectionRow{"question_mark_is_one_two_byte_character", "e - -x0", {"表?.txt"}, {"表ソ.txt"}, UNLHA_OK},
        SelectionRow{
            "question_mark_alone_before_the_dot", "e - -x0", {"?.txt"}, {"a.txt", "c.txt", "ソ.txt"}, UNLHA_OK},
        SelectionRow{"trail_byte_is_no_backslash", "e - -x0", {"*\\*"}, {}, UNLHA_MEMBER_NOT_FOUND},
        SelectionRow{"two_names", "e - -x0", {"a.txt", "b.doc"}, {"a.txt", "b.doc"}, UNLHA_OK},
        SelectionRow{
            "wildcards_in_a_stored_name_still_match_others", "e -p -x1", {"b?.doc"}, {"b?.doc", "b*.doc"}, UNLHA_OK},
        SelectionRow{"literal_star", "e -p2 -x1", {"b*.doc"}, {"b*.doc"}, UNLHA_OK},
        SelectionRow{"literal_question_mark", "e -x1p2", {"b?.doc"}, {"b?.doc"}, UNLHA_OK},
        SelectionRow{"literal_in_a_folder", "e -p2 -x1", {"sub/b*.doc"}, {"sub/b*.doc"}, UNLHA_OK},
        SelectionRow{"literal_is_the_whole_path", "e -p2 -x1", {"c.txt"}, {}, UNLHA_MEMBER_NOT_FOUND},
        SelectionRow{"literal_star_alone_is_no_member", "e -p2 -x1", {"*"}, {}, UNLHA_MEMBER_NOT_FOUND},
        SelectionRow{"literal_code_page_932_name", "e -p2 -x1", {"表ソ.txt"}, {"表ソ.txt"}, UNLHA_OK},
        SelectionRow{"unknown_name", "e - -x0", {"none.txt"}, {}, UNLHA_MEMBER_NOT_FOUND},
        SelectionRow{"known_and_unknown", "e - -x0", {"none.txt", "a.txt"}, {"a.txt"}, UNLHA_MEMBER_NOT_FOUND}),
    [](const auto& row) { return std::string(row.param.title); });

// The first name after the archive is the destination when it ends in "/" or
// names an existing folder; otherwise it is a member's name and "e" extracts
// into the current folder.
TEST(NamedMembers, AnExistingFolderIsTheDestinationWithOrWithoutItsSlash)
{
    ScratchDir dir;
    dir.write("in/a.txt", std::string("data of a.txt"));
    dir.write("in/b.doc", std::string("data of b.doc"));
    ASSERT_EQ(runUnlha("a - -x1r1 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "in/")).code, UNLHA_OK);
    for (const char* destination : {"with-slash/", "without-slash"}) {
        fs::create_directories(dir / destination);
        const RunResult result =
            runUnlha("e - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / destination) + " \"a.txt\"");
        EXPECT_EQ(result.code, UNLHA_OK) << destination << ": " << result.output;
        EXPECT_EQ(filesBelow(dir / destination), std::set<std::string>{"a.txt"}) << destination;
    }
}

// Instantiated rows run under the suite name Rows/NamedMembers, so this plain test can share the
// name without a clash.
TEST(NamedMembers, TestChecksOnlyTheNamedOnes)
{
    ScratchDir dir;
    FixtureMember good{2, "-lh0-", "good.txt", "", bytesOf("good data")};
    FixtureMember damaged{2, "-lh0-", "damaged.txt", "", bytesOf("damaged data")};
    // Flipping a single bit guarantees a checksum that differs from the right one while the stored
    // bytes stay intact. Naming only good.txt must then succeed although the same archive holds
    // this member.
    damaged.crc = crcOf(bytesOf("damaged data")) ^ 0x0100;
    dir.write("arc.lzh", buildArchive({good, damaged}));
    EXPECT_EQ(runUnlha("t " + quoted(dir / "arc.lzh") + " \"good.txt\"").code, UNLHA_OK);
    EXPECT_EQ(runUnlha("t " + quoted(dir / "arc.lzh") + " \"damaged.txt\"").code, UNLHA_BAD_DATA);
    EXPECT_EQ(runUnlha("t " + quoted(dir / "arc.lzh") + " \"other.txt\"").code, UNLHA_MEMBER_NOT_FOUND);
}

}  // namespace
