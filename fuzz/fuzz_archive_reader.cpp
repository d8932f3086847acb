// libFuzzer target for the archive reader: whatever the bytes, the scan, the
// member records, the path checks and a test extraction of every member must
// neither crash nor loop nor allocate beyond small bounds.

#include "container/ArchiveReader.h"
#include "MemoryFile.h"
#include "container/Extractor.h"
#include "container/Listing.h"
#include "container/MemberPath.h"

#include <algorithm>
#include <cstring>

namespace {

using lzh::fuzz::MemoryFile;

// A tiny packed stream may legitimately claim gigabytes of output; unpacking
// those only costs time, so members above this size are listed, not unpacked.
constexpr std::uint64_t kMaxUnpacked = 4 * 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemoryFile file(data, size);
    const lzh::ArchiveScan scan = lzh::scanArchive(file);
    lzh::Progress progress(nullptr, nullptr, nullptr);
    for (const lzh::MemberEntry& member : scan.members) {
        INDIVIDUALINFO record;
        lzh::fillRecord(member, record);
        lzh::matchesPattern(member.header.storedPath(), "*.txt");
        if (member.header.originalSize <= kMaxUnpacked)
            lzh::unpackMember(file, member, nullptr, progress);
    }
    return 0;
}
