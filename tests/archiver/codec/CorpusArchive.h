#pragma once
// Just enough of the LHA header levels 0, 1 and 2 to find each member's
// packed stream, method, sizes and CRC in the archives of other programs.

#include "Codec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lzh::test {

struct CorpusMember {
    std::string name;
    std::string method;  // "-lh5-" and so on
    std::uint64_t dataOffset = 0;
    std::uint64_t packedSize = 0;
    std::uint64_t originalSize = 0;
    std::uint16_t crc = 0;
};

std::vector<std::uint8_t> readFile(const std::string& path);
// Members in archive order; an empty list when the bytes are not an archive.
std::vector<CorpusMember> listMembers(const std::vector<std::uint8_t>& archive);
// The codec method of a method id; nothing for directories and unknown ids.
std::optional<Method> methodOf(const std::string& id);

}  // namespace lzh::test
