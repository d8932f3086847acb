#pragma once
// Where a member may land. Stored names come from the archive and are not
// trusted: a member whose path would leave the destination is refused.

#include "container/MemberHeader.h"

#include <string>
#include <string_view>
#include <vector>

namespace lzh {

enum class PathVerdict {
    Ok,
    Absolute,         // began with a folder separator
    DriveLetter,      // "C:" and the like
    ParentReference,  // a ".." component
    BadCharacter,     // a NUL byte, which no file name can hold
    Empty,            // nothing left to name a file
};

// Checks the stored path and gives its components as UTF-8 file names.
PathVerdict checkMemberPath(const MemberHeader& member, std::vector<std::string>& components);
const char* verdictText(PathVerdict verdict);

// True when a link placed in folder `linkFolder` (components below the
// destination) with this target points at something inside the destination.
bool linkStaysInside(const std::vector<std::string>& linkFolder, std::string_view target);

// Wildcard match of a stored name ("/"-separated, code page 932) against a
// pattern of the command line: "*" and "?"; "*.*" and "*" match every member;
// a pattern without "/" is matched against the file part alone too.
bool matchesPattern(std::string_view name, std::string_view pattern);

}  // namespace lzh
