#include "HuffmanEncoder.h"

#include <algorithm>
#include <cstring>

namespace lzh {
namespace {

constexpr unsigned kMaxLimit = 16;
constexpr unsigned kMaxItems = 2 * kMaxEncoderSymbols;

}  // namespace

unsigned buildCodeLengths(const std::uint32_t* frequencies, unsigned count, unsigned maxLength, std::uint8_t* lengths)
{
    std::memset(lengths, 0, count);
    // Used symbols by ascending frequency, ties by symbol (any order works;
    // a fixed one keeps the output reproducible).
    std::uint16_t order[kMaxEncoderSymbols];
    unsigned used = 0;
    for (unsigned s = 0; s < count; ++s)
        if (frequencies[s] != 0)
            order[used++] = static_cast<std::uint16_t>(s);
    if (used <= 2) {
        for (unsigned i = 0; i < used; ++i)
            lengths[order[i]] = 1;
        return used;
    }
    std::stable_sort(order, order + used,
                     [&](std::uint16_t a, std::uint16_t b) { return frequencies[a] < frequencies[b]; });
    if (maxLength > kMaxLimit)
        maxLength = kMaxLimit;

    // Package-merge. The list of level k (k = maxLength .. 1) merges the
    // leaves with the pairs ("packages") of level k+1's list. Choosing the
    // 2n - 2 cheapest items of level 1 and, recursively, the items inside
    // each chosen package, a leaf's code length is the number of levels in
    // which it was chosen. Only whether an item is a leaf needs keeping per
    // level: leaves and packages each stay in order within a merged list.
    std::uint64_t weightsA[kMaxItems], weightsB[kMaxItems];
    bool isLeaf[kMaxLimit + 1][kMaxItems];  // 17 KiB of stack
    unsigned size[kMaxLimit + 1];

    std::uint64_t* deeper = weightsA;
    std::uint64_t* current = weightsB;
    for (unsigned i = 0; i < used; ++i) {
        deeper[i] = frequencies[order[i]];
        isLeaf[maxLength][i] = true;
    }
    size[maxLength] = used;
    for (unsigned level = maxLength - 1; level >= 1; --level) {
        const unsigned packages = size[level + 1] / 2;
        unsigned leaf = 0, package = 0, n = 0;
        while (leaf < used || package < packages) {
            const bool takeLeaf = package == packages
                || (leaf < used && frequencies[order[leaf]] <= deeper[2 * package] + deeper[2 * package + 1]);
            if (takeLeaf) {
                current[n] = frequencies[order[leaf++]];
            } else {
                current[n] = deeper[2 * package] + deeper[2 * package + 1];
                ++package;
            }
            isLeaf[level][n++] = takeLeaf;
        }
        size[level] = n;
        std::swap(deeper, current);
    }

    unsigned take = 2 * used - 2;
    for (unsigned level = 1; level <= maxLength && take > 0; ++level) {
        unsigned leaves = 0;
        for (unsigned i = 0; i < take; ++i)
            leaves += isLeaf[level][i];
        // The cheapest `leaves` leaves were chosen on this level.
        for (unsigned i = 0; i < leaves; ++i)
            ++lengths[order[i]];
        take = 2 * (take - leaves);
    }
    return used;
}

void buildCanonicalCodes(const std::uint8_t* lengths, unsigned count, std::uint16_t* codes)
{
    unsigned lengthCount[kMaxLimit + 1] = {};
    for (unsigned s = 0; s < count; ++s)
        ++lengthCount[lengths[s]];
    lengthCount[0] = 0;
    std::uint32_t next[kMaxLimit + 1];
    std::uint32_t code = 0;
    for (unsigned len = 1; len <= kMaxLimit; ++len) {
        next[len] = code;
        code = (code + lengthCount[len]) << 1;
    }
    for (unsigned s = 0; s < count; ++s)
        codes[s] = lengths[s] ? static_cast<std::uint16_t>(next[lengths[s]]++) : 0;
}

}  // namespace lzh
