#pragma once
// The command lines the program hands to Unlha(): a command letter, switch
// groups ("-x1r0", a lone "-"), and paths in double quotes, all UTF-8, the
// paths as the file system has them.

#include "container/MemberHeader.h"
#include "container/MemberPath.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lzh {

enum class CommandKind {
    Add,      // "a": add files, replacing members of the same name
    Extract,  // "e": extract (folders kept with -x1)
    List,     // "l" or "v"
    Test,     // "t": unpack and check every CRC, write nothing
};

struct CommandArgument {
    std::string path;  // UTF-8, as the line gave it
};

struct Command {
    CommandKind kind = CommandKind::List;
    bool keepFolders = false;                    // -x1: stored paths relative to the base directory / recreated folders
    bool recurse = false;                        // -r1: directory arguments are walked
    bool storeLinks = false;                     // "a" -l1: symbolic links stored as links; -l0: followed
    NameMatch nameMatch = NameMatch::FileParts;  // -p0, -p (-p1) or -p2: how member names pick members
    MemberMethod method = MemberMethod::Lh5;     // -o0 stores, -o5/-o6/-o7
    Effort effort = Effort::Normal;              // -z, -z1: the slower, smaller parse; -z0: the normal one
    bool durable = true;                         // "a" makes the archive durable before it returns
    std::string archive;                         // UTF-8
    std::vector<CommandArgument> arguments;      // what follows the archive
    // Set by the typed interface (ArchiveMembers.h) instead of a line: the
    // destination, and the members by their exact stored names (code page 932).
    std::optional<std::string> destination;
    std::optional<std::vector<std::string>> storedNames;
};

struct CommandLineError {
    std::string message;
};

// Parses one command line. An unquoted word beginning with "-" is a switch
// group; a quoted word is always a path, so a path may begin with "-". Nothing
// is escaped, so a double quote may only open a word and close it right
// before a blank or the end: a line such as `"a"b"` or `x"y` is refused, since
// it could be read as other words than its writer meant.
std::optional<Command> parseCommandLine(std::string_view line, CommandLineError& error);

}  // namespace lzh
