#pragma once
// The typed interface to archives, for the program's own features beyond the
// command lines (opening a member, the store check, the member index): the
// members with what their headers say, and extracting or testing members
// chosen by their exact stored names. No command line is built or parsed, so
// no name can turn into a switch, a second path or a pattern. A run holds the
// same guard as Unlha() (UNLHA_BUSY while another command runs), and tells the
// same callbacks (overwrite question, progress, member failures) and honours
// the protected files.

#include "Unlha.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lzh {

struct MemberInfo {
    std::string storedName;  // code page 932, "/" between folders, a folder ending in "/", as the find calls give it
    std::string name;        // the same in UTF-8 as reports show it (a control character as "?"), as
                             // member failures name it
    bool folder = false;
    std::uint64_t originalSize = 0;
    std::uint64_t packedSize = 0;
    std::int64_t modified = 0;              // Unix time
    std::optional<std::uint16_t> crc;       // CRC-16 of the original bytes, when the header has one
    std::string method;                     // "-lh5-", or an unknown method as stored
    std::optional<std::string> linkTarget;  // a symbolic link's target, UTF-8
};

struct MemberList {
    // UNLHA_OK; UNLHA_ARCHIVE_NOT_FOUND for a file that is missing, unreadable
    // or no archive; UNLHA_BAD_DATA when a header is damaged (the members
    // before it are listed).
    int32_t result = UNLHA_OK;
    std::string error;
    std::vector<MemberInfo> members;
};

// Every member of the archive at `archivePath` (UTF-8), in archive order.
MemberList listMembers(const std::string& archivePath);

struct MemberSelection {
    std::string archivePath;               // UTF-8
    std::string destination;               // a folder (UTF-8); empty: test only, nothing written
    std::vector<std::string> storedNames;  // exact stored names (code page 932); empty: every member
    bool keepFolders = true;               // extract with the stored folders (as -x1)
};

// Extracts or tests the selected members as "x"/"e" or "t" would, into
// `output` (the report, as Unlha() writes it). The result is Unlha()'s: a name
// that names no member gives UNLHA_MEMBER_NOT_FOUND.
int32_t extractMembers(HWND window, const MemberSelection& selection, char* output, uint32_t size);

}  // namespace lzh
