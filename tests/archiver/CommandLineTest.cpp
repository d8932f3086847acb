// Command lines as the program builds them: a lone dash, doubled dashes,
// quoted paths with blanks and Japanese characters.

#include "ArchiverTestSupport.h"

#include "container/CommandLine.h"
#include "Cp932.h"

#include <gtest/gtest.h>

using namespace lzh;
using namespace lzh::test;

namespace {

struct ParsedRow {
    const char* title;
    std::string line;  // UTF-8; converted to code page 932 like the program's
    CommandKind kind;
    bool keepFolders;
    bool recurse;
    MemberMethod method;
    std::string archive;
    std::vector<std::string> arguments;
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
    const auto command = parseCommandLine(*kvr::cp932::fromUtf8(GetParam().line), error);
    ASSERT_TRUE(command) << error.message;
    EXPECT_EQ(command->kind, GetParam().kind);
    EXPECT_EQ(command->keepFolders, GetParam().keepFolders);
    EXPECT_EQ(command->recurse, GetParam().recurse);
    EXPECT_EQ(command->method, GetParam().method);
    EXPECT_EQ(command->effort, GetParam().effort);
    EXPECT_EQ(command->archive, GetParam().archive);
    std::vector<std::string> arguments;
    for (const auto& argument : command->arguments)
        arguments.push_back(argument.path);
    EXPECT_EQ(arguments, GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ParsesCommandLine,
    testing::Values(
        ParsedRow{"check_in_with_trailing_separator",
                  R"(a - -x1r0 "/store/#0000003.LZH" "/docs/" "/docs/a.txt")", CommandKind::Add, true, false,
                  MemberMethod::Lh5, "/store/#0000003.LZH", {"/docs/", "/docs/a.txt"}},
        ParsedRow{"check_in_without_trailing_separator",
                  R"(a - -x1r0 "/store/#0000003.LZH" "/docs" "/docs/a.txt")", CommandKind::Add, true, false,
                  MemberMethod::Lh5, "/store/#0000003.LZH", {"/docs", "/docs/a.txt"}},
        ParsedRow{"check_out_with_folders", R"(e - -x1r0 "/store/#0000003.LZH" "/out/")", CommandKind::Extract,
                  true, false, MemberMethod::Lh5, "/store/#0000003.LZH", {"/out/"}},
        ParsedRow{"check_out_flat", R"(e - -x0 "/store/#0000003.LZH" "/out/")", CommandKind::Extract, false, false,
                  MemberMethod::Lh5, "/store/#0000003.LZH", {"/out/"}},
        ParsedRow{"doubled_dash_and_methods", "a -- -o7 -r1 arc.lzh dir/", CommandKind::Add, false, true,
                  MemberMethod::Lh7, "arc.lzh", {"dir/"}},
        ParsedRow{"store_switch", "a -o0x1 arc.lzh f", CommandKind::Add, true, false, MemberMethod::Lh0, "arc.lzh",
                  {"f"}},
        ParsedRow{"best_effort", "a -o7z arc.lzh f", CommandKind::Add, false, false, MemberMethod::Lh7, "arc.lzh",
                  {"f"}, Effort::Best},
        ParsedRow{"normal_effort_again", "a -z -z0 arc.lzh f", CommandKind::Add, false, false, MemberMethod::Lh5,
                  "arc.lzh", {"f"}},
        ParsedRow{"x_keeps_folders", "x arc.lzh", CommandKind::Extract, true, false, MemberMethod::Lh5, "arc.lzh", {}},
        ParsedRow{"blanks_and_japanese_in_quotes", R"(a - -x1r0 "/書類 入れ/#1.LZH" "/書類 入れ/" "/書類 入れ/表 ソ.txt")",
                  CommandKind::Add, true, false, MemberMethod::Lh5, "/書類 入れ/#1.LZH",
                  {"/書類 入れ/", "/書類 入れ/表 ソ.txt"}},
        ParsedRow{"quoted_path_beginning_with_dash", R"(t "-odd.lzh")", CommandKind::Test, false, false,
                  MemberMethod::Lh5, "-odd.lzh", {}},
        ParsedRow{"single_blank_base_directory", R"(a - -x1r0 "arc.lzh" " " "f")", CommandKind::Add, true, false,
                  MemberMethod::Lh5, "arc.lzh", {" ", "f"}}),
    [](const auto& info) { return std::string(info.param.title); });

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
    const RunResult result = runUnlha(GetParam().line);
    EXPECT_EQ(result.code, UNLHA_BAD_COMMAND_LINE);
    EXPECT_FALSE(result.output.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, RejectsCommandLine,
                         testing::Values(RejectedRow{"empty", ""}, RejectedRow{"blanks_only", "   "},
                                         RejectedRow{"unknown_command", "q arc.lzh"},
                                         RejectedRow{"long_command", "add arc.lzh"},
                                         RejectedRow{"unknown_switch", "a -q arc.lzh f"},
                                         RejectedRow{"unknown_method", "a -o4 arc.lzh f"},
                                         RejectedRow{"no_archive", "a - -x1r0"},
                                         RejectedRow{"empty_archive", "e \"\" \"/out/\""},
                                         RejectedRow{"unterminated_quote", "e \"arc.lzh /out/"}),
                         [](const auto& info) { return std::string(info.param.title); });

}  // namespace
