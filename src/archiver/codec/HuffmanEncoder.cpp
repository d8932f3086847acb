#include "HuffmanEncoder.h"

#include <algorithm>
#include <cstring>

namespace lzh {
namespace {

constexpr unsigned kMaxLimit = 16;
constexpr unsigned kMaxItems = 2 * kMaxEncoderSymbols;

// Huffman code lengths of n >= 2 weights in ascending order, computed in
// place (Moffat and Katajainen): a[i] becomes the length of weight i. The
// first pass builds the tree's internal nodes in a[], each pointing to its
// parent once used; the second turns those links into depths; the third
// hands out the leaves' lengths, deepest to the lightest.
void huffmanLengthsInPlace(std::uint64_t* a, unsigned n)
{
    a[0] += a[1];
    unsigned root = 0;  // next internal node to merge
    unsigned leaf = 2;  // next leaf to merge
    for (unsigned next = 1; next < n - 1; ++next) {
        if (leaf >= n || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = next;
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= n || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = next;
        } else {
            a[next] += a[leaf++];
        }
    }
    a[n - 2] = 0;
    for (unsigned next = n - 2; next-- > 0;)
        a[next] = a[a[next]] + 1;
    unsigned available = 1;  // nodes at this depth
    std::uint64_t depth = 0;
    unsigned internal = n - 1;  // internal nodes left, counted from the root down
    unsigned next = n;          // leaves left to assign, from the heaviest
    while (available > 0) {
        unsigned usedInternal = 0;
        while (internal > 0 && a[internal - 1] == depth) {
            ++usedInternal;
            --internal;
        }
        for (; available > usedInternal; --available)
            a[--next] = depth;
        available = 2 * usedInternal;
        ++depth;
    }
}

}  // namespace

unsigned buildCodeLengths(const std::uint32_t* frequencies, unsigned count, unsigned maxLength, std::uint8_t* lengths)
{
    std::memset(lengths, 0, count);
    // Used symbols by ascending frequency, ties by symbol (any order works;
    // a fixed one keeps the output reproducible), as frequency << 16 | symbol.
    std::uint64_t keys[kMaxEncoderSymbols];
    unsigned used = 0;
    for (unsigned s = 0; s < count; ++s)
        if (frequencies[s] != 0)
            keys[used++] = std::uint64_t{frequencies[s]} << 16 | s;
    if (used <= 2) {
        for (unsigned i = 0; i < used; ++i)
            lengths[keys[i] & 0xFFFF] = 1;
        return used;
    }
    std::sort(keys, keys + used);
    std::uint16_t order[kMaxEncoderSymbols];
    std::uint64_t depths[kMaxEncoderSymbols];
    for (unsigned i = 0; i < used; ++i) {
        order[i] = static_cast<std::uint16_t>(keys[i]);
        depths[i] = keys[i] >> 16;
    }
    if (maxLength > kMaxLimit)
        maxLength = kMaxLimit;
    // Plain Huffman is optimal when it keeps within the limit (the lightest
    // weight gets the longest code): nearly always with 16 bits.
    huffmanLengthsInPlace(depths, used);
    if (depths[0] <= maxLength) {
        for (unsigned i = 0; i < used; ++i)
            lengths[order[i]] = static_cast<std::uint8_t>(depths[i]);
        return used;
    }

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
