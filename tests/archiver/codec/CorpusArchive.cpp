/*
 * Loads an archive into memory and walks its member headers, each one giving the place of the
 * next. The bytes from readFile go to listMembers, whose offsets and sizes let a caller cut out a
 * packed stream, and methodOf turns the member's id into the codec's method.
 */
#include "CorpusArchive.h"

#include <fstream>
#include <iterator>

namespace lzh::test {
namespace {

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    // Runs from the last byte down, so bytes 34 12 give 0x1234; at() throws if a field runs past
    // the end.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    return v;
}

}  // namespace

std::vector<std::uint8_t> readFile(const std::string& path)
{
    // A file that cannot be opened yields an empty vector, not an error.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<CorpusMember> listMembers(const std::vector<std::uint8_t>& a)
{
    std::vector<CorpusMember> members;
    std::size_t at = 0;
    // 22 bytes reach the level at 20 and the name length at 21; a zero first byte ends the
    // archive.
    while (at + 22 <= a.size() && a[at] != 0) {
        CorpusMember m;
        m.method.assign(reinterpret_cast<const char*>(&a[at + 2]), 5);
        m.packedSize = le(a, at + 7, 4);
        m.originalSize = le(a, at + 11, 4);
        const unsigned level = a[at + 20];
        std::size_t data = 0;
        if (level == 0 || level == 1) {
            const std::size_t headerSize = a[at];
            const unsigned nameLength = a[at + 21];
            m.name.assign(reinterpret_cast<const char*>(&a[at + 22]), nameLength);
            m.crc = static_cast<std::uint16_t>(le(a, at + 22 + nameLength, 2));
            // The size byte counts neither itself nor the checksum byte after it, hence the 2.
            data = at + 2 + headerSize;
            if (level == 1) {
                // Extended headers follow; each begins with its own size, and
                // the level-1 packed size counts them.
                std::size_t next = le(a, data - 2, 2);
                // Sizes 5 then 0 move data on by 5 and take 5 off packedSize.
                while (next != 0) {
                    data += next;
                    m.packedSize -= next;
                    next = le(a, data - 2, 2);
                }
            }
        } else if (level == 2) {
            m.crc = static_cast<std::uint16_t>(le(a, at + 21, 2));
            // This size spans the whole header, extended headers included; name stays empty.
            data = at + le(a, at, 2);
        } else {
            // Members found before an unknown level are still returned.
            break;
        }
        m.dataOffset = data;
        at = data + m.packedSize;
        members.push_back(m);
    }
    return members;
}

std::optional<Method> methodOf(const std::string& id)
{
    static const std::pair<const char*, Method> kMethods[] = {
        {"-lh0-", Method::Lh0}, {"-lh1-", Method::Lh1}, {"-lh2-", Method::Lh2}, {"-lh3-", Method::Lh3},
        {"-lh4-", Method::Lh4}, {"-lh5-", Method::Lh5}, {"-lh6-", Method::Lh6}, {"-lh7-", Method::Lh7},
        {"-lhx-", Method::Lhx}, {"-lzs-", Method::Lzs}, {"-lz4-", Method::Lz4}, {"-lz5-", Method::Lz5},
    };
    for (const auto& [name, method] : kMethods)
        if (id == name)
            return method;
    return std::nullopt;
}

}  // namespace lzh::test
