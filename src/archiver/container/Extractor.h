#pragma once
// The commands "e"/"x" (extract) and "t" (test). A member is unpacked into a
// temporary file beside its final name and renamed into place only after its
// size and CRC checked out, so a corrupt member never replaces a good file.

#include "container/ArchiveReader.h"
#include "container/CommandLine.h"
#include "container/Progress.h"
#include "container/Report.h"

namespace lzh {

// Unpacks one member's data into `sink` (null: check only) and verifies its
// size and CRC. Ok, BadData (also for a CRC mismatch), ReadError or WriteError.
CodecResult unpackMember(RandomAccessFile& archive, const MemberEntry& member, ByteSink* sink, Progress& progress);

void runExtract(const Command& command, Report& report, Progress& progress, OverwriteQuestion& overwrite);

// The members a command's patterns select (every member without patterns).
std::vector<const MemberEntry*> selectMembers(const ArchiveScan& scan, const std::vector<CommandArgument>& patterns,
                                              NameMatch match = NameMatch::FileParts);

}  // namespace lzh
