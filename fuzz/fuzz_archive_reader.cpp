// libFuzzer target for the archive reader: whatever the bytes, the scan, the
// member records, the path checks and a test extraction of every member must
// neither crash nor loop nor allocate beyond small bounds.

#include "container/ArchiveReader.h"
#include "container/Extractor.h"
#include "container/Listing.h"
#include "container/MemberPath.h"

#include <algorithm>
#include <cstring>

namespace {

// The input as an archive file, without touching the disk.
class MemoryFile final : public lzh::RandomAccessFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size, std::size_t& got) override
    {
        got = offset >= m_size ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(size, m_size - offset));
        if (got > 0)
            std::memcpy(buffer, m_data + offset, got);
        return true;
    }
    bool writeAt(std::uint64_t, const std::uint8_t*, std::size_t) override { return false; }
    bool sync() override { return false; }
    bool truncate(std::uint64_t) override { return false; }
    std::optional<std::uint64_t> size() override { return m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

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
