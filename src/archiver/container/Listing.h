#pragma once
// Member listings: the text of the command "l" and the member records of the
// find calls.

#include "Unlha.h"
#include "container/ArchiveReader.h"
#include "container/CommandLine.h"
#include "container/Report.h"

namespace lzh {

// Fills the record from a member: sizes, CRC, MS-DOS stamp, method, and the
// stored path with "/" between folders, cut to 512 bytes at a character boundary.
void fillRecord(const MemberEntry& member, INDIVIDUALINFO& record);

void runList(const Command& command, Report& report);

}  // namespace lzh
