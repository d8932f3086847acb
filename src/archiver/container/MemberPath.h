#pragma once
// Stored member names: the one place where the name bytes of a header become
// file names. A name is decoded from code page 932 once, where the header is
// read, split into folder components only after that, and every component is
// checked here; the extractor trusts nothing else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lzh {

enum class PathVerdict {
    Ok,
    ParentReference,  // a ".." component
    EmptyComponent,   // "." or an empty folder name between two separators
    BadCharacter,     // a NUL or another control character
    SeparatorInName,  // a "/" or "\" that decoding left inside a component
    TooLong,          // more bytes than any file system path can hold
    Empty,            // nothing left to name a file
};
const char* verdictText(PathVerdict verdict);

// A header's name fields, decoded and checked.
struct StoredName {
    // Code page 932 bytes with "/" between folders, leading separators and a
    // drive letter left out: member records and name patterns use this.
    std::string path;
    // The same in UTF-8, for reports; with verdict Ok, its components (split at
    // "/") are the file names to create, a directory's naming the directory itself.
    std::string text;
    std::vector<std::string> components() const;
    PathVerdict verdict = PathVerdict::Empty;
    std::optional<std::string> linkTarget;  // UTF-8, "/" between folders, as stored
};

// Puts a name together from a header's directory field (extension 0x02, folders
// ended by 0xFF; empty when absent) and its file name field. Separators are
// "/", "\" and 0xFF where they stand as characters of their own: a code page 932
// lead byte takes the next byte only when that is a valid trail byte (0x40-0x7E,
// 0x80-0xFC). The name ends at a NUL (Amiga writers put a file comment after it).
// With mayBeLink, a "|" splits the name into a symbolic link and its target.
StoredName decodeStoredName(std::string_view directory, std::string_view fileName, bool mayBeLink);

// Bytes of the control character (C0, DEL or C1) that starts at utf8[at]; 0
// when none does. Names that hold one are refused, and reports show it as "?".
std::size_t controlCharacterAt(std::string_view utf8, std::size_t at);

// True when the code page 932 byte may follow a lead byte.
constexpr bool isTrailByte(unsigned char byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// How the member names of a command line pick members.
enum class NameMatch {
    FileParts,   // "*" and "?"; a name without "/" also picks members of that file name in folders
    WholePaths,  // -p, -p1: "*" and "?", against the whole stored name only
    Literal,     // -p2: the whole stored name as it stands; "*" and "?" are characters of it
};

// Match of a stored name ("/"-separated, code page 932) against a member name
// of the command line. With wildcards, "*.*" and "*" match every member.
bool matchesPattern(std::string_view name, std::string_view pattern, NameMatch match = NameMatch::FileParts);

}  // namespace lzh
