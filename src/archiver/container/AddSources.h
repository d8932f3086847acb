#pragma once
// Turns the arguments of an "a" command into the files and directories to add
// and the names they are stored under.

#include "container/CommandLine.h"
#include "container/MemberWriter.h"
#include "container/Report.h"

#include <vector>

namespace lzh {

// Reads the base directory and the files from the arguments, walks directories
// when the command says -r1, and converts every stored name to code page 932.
// Files that are missing or whose names cannot be stored are reported (and
// make the command fail); the rest are returned in argument order, links to
// folders met in a walk after the walk. A symbolic link is stored as a link
// with -l1; otherwise it is followed: a file under the link's name, a folder
// too unless it is walked already. A link that leads nowhere or round in a
// circle is skipped, and a time before 1970 or after 2106-02-07 stored at the
// nearest the header holds, each with a warning (UNLHA_WARNINGS).
std::vector<SourceItem> collectSources(const Command& command, Report& report);

}  // namespace lzh
