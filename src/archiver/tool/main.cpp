// kavrun-lha: runs one archiver command line from a shell through Unlha().

#include "Unlha.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char kUsage[] =
    "usage: kavrun-lha [--overwrite | --no-overwrite] COMMAND [-SWITCHES] ARCHIVE [BASE/] [FILES...]\n"
    "       kavrun-lha --help | --version\n"
    "\n"
    "commands:\n"
    "  a  add files (level-2 headers; a member of the same name is replaced)\n"
    "  e  extract into a destination folder given with a trailing \"/\" (default: .);\n"
    "     member names after it, with \"*\" and \"?\", pick the members\n"
    "  x  extract with the stored folders (e with -x1)\n"
    "  l  list the members (v does the same)\n"
    "  t  test: unpack every member and check its CRC\n"
    "switches (one group or several, \"-\" alone is an empty group):\n"
    "  -x1 keep folders (store paths relative to BASE/, or recreate them)  -x0 file names only\n"
    "  -r0 directory arguments as they stand  -r1 walk into directories\n"
    "  -o0 store  -o5 -lh5- (default)  -o6 -lh6-  -o7 -lh7-\n"
    "  -z1 (or -z) pack smaller, more slowly  -z0 the normal packing (default)\n"
    "  -l0 a symbolic link stands for what it leads to, a folder added once (default)\n"
    "  -l1 (or -l) store symbolic links as links\n"
    "  -p0 a member name without \"/\" also picks that file name in folders (default)\n"
    "  -p1 (or -p) member names are whole stored paths\n"
    "  -p2 whole stored paths, \"*\" and \"?\" taken literally\n"
    "  -n1 (or -n) no progress window (accepted; kavrun-lha never shows one)\n"
    "overwriting existing files when extracting:\n"
    "  --no-overwrite  keep every existing file (default)\n"
    "  --overwrite     replace existing files\n"
    "The exit status is 0 when the command succeeded, else the library's result:\n"
    "  1 bad command line, 2 archive not found or not an archive, 3 bad data or CRC error,\n"
    "  4 cannot write, 5 refused member, 6 cannot read a file to add, 7 busy,\n"
    "  8 a member name matched no member,\n"
    "  9 warnings: done, but not all as asked (the lines beginning with \"warning:\" say what).\n"
    "See kavrun-lha(1).\n";

UnlhaOverwriteAnswer answerAlways(HWND, const char*, void* context)
{
    return *static_cast<UnlhaOverwriteAnswer*>(context);
}

}  // namespace

int main(int argc, char** argv)
{
    UnlhaOverwriteAnswer answer = UNLHA_OVERWRITE_NO_TO_ALL;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0 && argv[first][2] != '\0'; ++first) {
        const std::string option = argv[first];
        if (option == "--overwrite") {
            answer = UNLHA_OVERWRITE_YES_TO_ALL;
        } else if (option == "--no-overwrite") {
            answer = UNLHA_OVERWRITE_NO_TO_ALL;
        } else if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (option == "--version") {
            std::fputs("kavrun-lha " KAVRUN_VERSION "\n", stdout);
            return 0;
        } else {
            std::fprintf(stderr, "kavrun-lha: unknown option %s\n%s", option.c_str(), kUsage);
            return UNLHA_BAD_COMMAND_LINE;
        }
    }
    if (first >= argc) {
        std::fputs(kUsage, stderr);
        return UNLHA_BAD_COMMAND_LINE;
    }

    // Arguments are joined as the program joins its pieces: blanks inside one
    // are kept by double quotes, and nothing is escaped, so an argument holding
    // a double quote has no command line that carries it.
    std::string line;
    for (int i = first; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.find('"') != std::string::npos) {
            std::fprintf(stderr, "kavrun-lha: an argument holding a double quote cannot be passed: %s\n",
                         argument.c_str());
            return UNLHA_BAD_COMMAND_LINE;
        }
        if (!line.empty())
            line += ' ';
        // Every blank the parser splits at, line ends included (Linux names may hold them).
        if (argument.find_first_of(" \t\r\n") != std::string::npos || argument.empty())
            line += '"' + argument + '"';
        else
            line += argument;
    }

    UnlhaSetOverwriteCallback(answerAlways, &answer);
    // Left unfilled: Unlha() always ends its text with a zero, and the pages
    // the text does not reach are never touched (filling 4 MiB took 5 ms, as
    // long as listing a small archive).
    constexpr uint32_t kOutputBytes = 4 * 1024 * 1024;
    const auto output = std::make_unique_for_overwrite<char[]>(kOutputBytes);
    const int32_t result = Unlha(nullptr, line.c_str(), output.get(), kOutputBytes);
    std::fputs(output.get(), stdout);
    return result == 0 ? 0 : static_cast<int>(result);
}
