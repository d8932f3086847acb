#pragma once
// The commands "e"/"x" (extract) and "t" (test). A member is unpacked into a
// temporary file beside its final name and renamed into place only after its
// size and CRC checked out, so a corrupt member never replaces a good file.

#include "container/ArchiveReader.h"
#include "container/CommandLine.h"
#include "container/Progress.h"
#include "container/Report.h"

#include <optional>
#include <string>
#include <vector>

namespace lzh {

// Unpacks one member's data into `sink` (null: check only) and verifies its
// size and CRC. Ok, BadData (also for a CRC mismatch), ReadError or WriteError.
CodecResult unpackMember(RandomAccessFile& archive, const MemberEntry& member, ByteSink* sink, Progress& progress);

// Files an extraction never writes (UnlhaSetProtectedFiles): names, or name
// prefixes ending in "*", of the files of one folder each.
struct ProtectedFiles {
    struct Folder {
        std::string path;
        std::vector<std::string> names;
    };
    std::vector<Folder> folders;
};

void runExtract(const Command& command, Report& report, Progress& progress, OverwriteQuestion& overwrite,
                const ProtectedFiles& protectedFiles = {});

// Whether a command's patterns select a member (every member without
// patterns), one member at a time.
class MemberPicker {
public:
    MemberPicker(const std::vector<CommandArgument>& patterns, NameMatch match);
    // Exactly the members of these stored names (code page 932).
    explicit MemberPicker(const std::vector<std::string>& storedNames);
    bool picks(const MemberEntry& member) const;
    // The same, and marks in `found` (one flag per pattern) each pattern that picks it.
    bool picks(const MemberEntry& member, std::vector<bool>& found) const;

private:
    std::vector<std::optional<std::string>> m_patterns;  // code page 932; none for a name it cannot hold
    NameMatch m_match;
};

}  // namespace lzh
