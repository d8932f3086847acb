// Command lines as the program builds them: a lone dash, doubled dashes,
// quoted paths with blanks, Japanese characters and characters that code page
// 932 has no form for; and lines whose quotes could pair up two ways.

#include "ArchiverTestSupport.h"

#include "container/CommandLine.h"

#include <gtest/gtest.h>

using namespace lzh;
using namespace lzh::test;

namespace {

// Tests the command line parser from two sides. Accepted lines go straight into parseCommandLine,
// and the command it returns is compared field by field with a row of expected values. Rejected
// lines go through runUnlha instead, so those rows see the result code and message that a caller
// gets. In both tables the row's title becomes part of the test's name, so titles must be unique
// within their table and made only of letters, digits and underscores.
struct ParsedRow {
    const char* title;
    std::string line;
    CommandKind kind;
    // True for -x1 and for a plain x command, false for -x0 and for the other commands without an
    // -x switch.
    bool keepFolders;
    bool recurse;
    // Lh5 is what a line without an -o switch gives; -o0 gives Lh0 and -o7 gives Lh7.
    MemberMethod method;
    std::string archive;
    // The words after the archive name, in order: folders and files for an add, the destination
    // for an extract.
    std::vector<std::string> arguments;
    // Rows fill the fields by position, so this one stays last: only a row that expects Best has
    // to name it.
    Effort effort = Effort::Normal;
};

void PrintTo(const ParsedRow& row, std::ostream* out)
{
    *out << row.title;
}

class ParsesCommandLine : public testing::TestWithParam<ParsedRow> {};

TEST_P(ParsesCommandLine, IntoCommandSwitchesAndPaths)
{
    CommandLineError error;
    const auto command = parseCommandLine(GetParam().line, error);
    // Fatal on purpose: the checks below dereference the command, which is empty when parsing
    // failed.
    ASSERT_TRUE(command) << error.message;
    EXPECT_EQ(command->kind, GetParam().kind);
    EXPECT_EQ(command->keepFolders, GetParam().keepFolders);
    EXPECT_EQ(command->recurse, GetParam().recurse);
    EXPECT_EQ(command->method, GetParam().method);
    EXPECT_EQ(command->effort, GetParam().effort);
    EXPECT_EQ(command->archive, GetParam().archive);
    // Only the path of each argument is compared, so a row can list plain strings.
    std::vector<std::string> arguments;
    for (const auto& argument : command->arguments)
        arguments.push_back(argument.path);
    EXPECT_EQ(arguments, GetParam().arguments);
}

// One switch word can hold several switches: -x1r0 keeps folders and turns recursion off, -o0x1 is
// Lh0 with folders kept, and -o7z is Lh7 with best effort. Later switches win, so -z -z0 ends at
// normal effort. Quotes take a word out of switch parsing, which is why "-odd.lzh" is an archive
// name and " " a real argument.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParsesCommandLine,
    testing::Values(
        ParsedRow{"check_in_with_trailing_separator",
                  R"(a - -x1r0 "/store/#0000003.LZH" "/docs/" "/docs/a.txt")",
                  CommandKind::Add,
                  true,
                  false,
                  MemberMethod::Lh5,
                  "/store/#0000003.LZH",
                  {"/docs/", "/docs/a.txt"}},
        ParsedRow{"check_in_without_trailing_separator",
                  R"(a - -x1r0 "/store/#0000003.LZH" "/docs" "/docs/a.txt")",
                  CommandKind::Add,
                  true,
                  false,
                  MemberMethod::Lh5,
                  "/store/#0000003.LZH",
                  {"/docs", "/docs/a.txt"}},
        ParsedRow{"check_out_with_folders",
                  R"(e - -x1r0 "/store/#0000003.LZH" "/out/")",
                  CommandKind::Extract,
                  true,
                  false,
                  MemberMethod::Lh5,
                  "/store/#0000003.LZH",
                  {"/out/"}},
        ParsedRow{"check_out_flat",
                  R"(e - -x0 "/store/#0000003.LZH" "/out/")",
                  CommandKind::Extract,
                  false,
                  false,
                  MemberMethod::Lh5,
                  "/store/#0000003.LZH",
                  {"/out/"}},
        ParsedRow{"doubled_dash_and_methods",
                  "a -- -o7 -r1 arc.lzh dir/",
                  CommandKind::Add,
                  false,
                  true,
                  MemberMethod::Lh7,
                  "arc.lzh",
                  {"dir/"}},
        ParsedRow{
            "store_switch", "a -o0x1 arc.lzh f", CommandKind::Add, true, false, MemberMethod::Lh0, "arc.lzh", {"f"}},
        ParsedRow{"best_effort",
                  "a -o7z arc.lzh f",
                  CommandKind::Add,
                  false,
                  false,
                  MemberMethod::Lh7,
                  "arc.lzh",
                  {"f"},
                  Effort::Best},
        ParsedRow{"normal_effort_again",
                  "a -z -z0 arc.lzh f",
                  CommandKind::Add,
                  false,
                  false,
                  MemberMethod::Lh5,
                  "arc.lzh",
                  {"f"}},
        ParsedRow{"x_keeps_folders", "x arc.lzh", CommandKind::Extract, true, false, MemberMethod::Lh5, "arc.lzh", {}},
        ParsedRow{"blanks_and_japanese_in_quotes",
                  R"(a - -x1r0 "/書類 入れ/#1.LZH" "/書類 入れ/" "/書類 入れ/表 ソ.txt")",
                  CommandKind::Add,
                  true,
                  false,
                  MemberMethod::Lh5,
                  "/書類 入れ/#1.LZH",
                  {"/書類 入れ/", "/書類 入れ/表 ソ.txt"}},
        ParsedRow{"paths_outside_code_page_932_as_they_are",
                  R"(e - -x1r0 "/書類/4月〜6月 😀/#0000001.LZH" "/out/café ¥ −/")",
                  CommandKind::Extract,
                  true,
                  false,
                  MemberMethod::Lh5,
                  "/書類/4月〜6月 😀/#0000001.LZH",
                  {"/out/café ¥ −/"}},
        ParsedRow{"quoted_path_beginning_with_dash",
                  R"(t "-odd.lzh")",
                  CommandKind::Test,
                  false,
                  false,
                  MemberMethod::Lh5,
                  "-odd.lzh",
                  {}},
        ParsedRow{"single_blank_base_directory",
                  R"(a - -x1r0 "arc.lzh" " " "f")",
                  CommandKind::Add,
                  true,
                  false,
                  MemberMethod::Lh5,
                  "arc.lzh",
                  {" ", "f"}}),
    [](const auto& row) { return std::string(row.param.title); });

// Holds no expected code, because each bad line must give the same one.
struct RejectedRow {
    const char* title;
    std::string line;
};

void PrintTo(const RejectedRow& row, std::ostream* out)
{
    *out << row.title;
}

class RejectsCommandLine : public testing::TestWithParam<RejectedRow> {};

TEST_P(RejectsCommandLine, AsBadCommandLine)
{
    // Goes through the whole command entry, not the parser alone, so the mapping from a parse
    // error to a result code is tested too.
    const RunResult result = runUnlha(GetParam().line);
    EXPECT_EQ(result.code, UNLHA_BAD_COMMAND_LINE);
    // Even an empty line has to leave the caller a message.
    EXPECT_FALSE(result.output.empty());
}

// The quote rows fix one rule: a quote may open only at the start of a word and must close at its
// end. A line such as "a"b" could otherwise be read as one name holding a quote or as two pieces,
// and guessing could work on the wrong file.
INSTANTIATE_TEST_SUITE_P(
    Rows, RejectsCommandLine,
    testing::Values(RejectedRow{"empty", ""}, RejectedRow{"blanks_only", "   "},
                    RejectedRow{"unknown_command", "q arc.lzh"}, RejectedRow{"long_command", "add arc.lzh"},
                    RejectedRow{"unknown_switch", "a -q arc.lzh f"}, RejectedRow{"unknown_method", "a -o4 arc.lzh f"},
                    RejectedRow{"unknown_name_match", "e -p3 arc.lzh /out/ f"}, RejectedRow{"no_archive", "a - -x1r0"},
                    RejectedRow{"empty_archive", "e \"\" \"/out/\""},
                    RejectedRow{"unterminated_quote", "e \"arc.lzh /out/"},
                    RejectedRow{"text_after_closing_quote", R"(a "arc.lzh"x "f")"},
                    RejectedRow{"quote_inside_quoted_path", R"(a arc.lzh "a"b")"},
                    RejectedRow{"two_quoted_parts_glued", R"(a arc.lzh "a""b")"},
                    RejectedRow{"quote_inside_bare_word", R"(a arc.lzh x"y)"},
                    RejectedRow{"quote_opening_inside_bare_word", R"(a arc.lzh x"y z")"},
                    RejectedRow{"quote_in_switch_group", R"(a -x1" arc.lzh f)"}),
    [](const auto& row) { return std::string(row.param.title); });

}  // namespace
