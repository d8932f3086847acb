#pragma once
// Adding members to an archive. A new archive is written beside its final name
// and renamed into place. An existing one is never rewritten to add a member:
// the member goes in place after the last one, crash-safely. Replacing a member
// of the same name rewrites the archive into a new file renamed into place.

#include "container/ArchiveReader.h"
#include "container/CommandLine.h"
#include "container/MemberWriter.h"
#include "container/Report.h"

#include <string>

namespace lzh {

// Appends one member to an open archive whose members end at `end` (the offset
// of its end marker, or of the end of the file when the marker is missing).
// Order of writes: the new member from end + 1 on, its end marker, a flush;
// only then the member's first byte over the old end marker, and a flush.
// Until that last byte lands the file reads as the old archive.
WriteOutcome appendMember(RandomAccessFile& archive, std::uint64_t end, const SourceItem& item, MemberMethod method,
                          Progress& progress, WrittenMember& written);

// Writes a new archive holding `item` at `path` (which must not exist yet).
WriteOutcome createArchive(const std::string& path, const SourceItem& item, MemberMethod method, Progress& progress,
                           WrittenMember& written);

// Rewrites the archive at `path` with member `index` of `scan` replaced by `item`.
WriteOutcome replaceMember(const std::string& path, RandomAccessFile& archive, const ArchiveScan& scan,
                           std::size_t index, const SourceItem& item, MemberMethod method, Progress& progress,
                           WrittenMember& written);

// The command "a".
void runAdd(const Command& command, Report& report, Progress& progress);

}  // namespace lzh
