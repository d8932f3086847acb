#include "BlockEncoderInternal.h"
#include "CpuFeatures.h"
#include "StoreProbe.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace lzh {
namespace encoder {

namespace {

// Rows of a block a refit of its model parses (the model of a chunk's first
// block is a guess, refitted once for -lh7- -z). Measured on the benchmark
// tar, -lh7- -z: 16384 rows give 0.012% larger output than the whole block
// for 1.3% fewer instructions (32768 rows: 0.004% larger).
constexpr unsigned kRefitRows = 16384;

}  // namespace

bool BlockEncoder::passIncompressible(ByteSource& in, std::uint64_t& inputLeft, unsigned& skipped)
{
    skipped = 0;
    if (!m_finder.fillAhead(in, inputLeft, kBlockBytes))
        return false;
    const std::size_t ahead = std::min<std::size_t>(kBlockBytes, m_finder.available() - m_finder.position());
    // The near-optimal parse also spends no search where it would find next
    // to nothing: the bytes still go as literals under codes of their own.
    const std::uint8_t* const next = m_finder.data() + m_finder.position();
    if (!looksIncompressible(next, ahead) && (m_settings.lazy || !looksUnmatchable(next, ahead)))
        return true;
    clearBlock();
    // Through locals: the stores of the codes and counts might otherwise be
    // taken to change the finder's position and m_count.
    const std::uint8_t* const bytes = m_finder.data() + m_finder.position();
    std::uint32_t* const codes = m_cutter.segmentCodes();
    std::uint32_t* const literalLengthFreq = m_literalLengthFreq;
    for (std::size_t n = 0; n < ahead; ++n) {
        codes[n] = bytes[n];
        ++literalLengthFreq[bytes[n]];
    }
    m_finder.advance(ahead);
    m_count = static_cast<unsigned>(ahead);
    skipped = static_cast<unsigned>(ahead);
    return true;
}

CodecResult BlockEncoder::run(ByteSource& in, std::uint64_t historyBytes, std::uint64_t inSize,
                              std::uint64_t& packedSize, std::uint64_t stopAfter, std::uint64_t* bitCount)
{
    std::uint64_t inputLeft = inSize;
    if (!linkHistory(in, inputLeft, historyBytes))
        return CodecResult::ReadError;
    bool first = true;
    for (;;) {
        // The codes of a block come straight from the probe or the lazy
        // parse; the near-optimal parse lists the matches first.
        unsigned positions = 0;
        if (!passIncompressible(in, inputLeft, positions))
            return CodecResult::ReadError;
        const bool probed = positions != 0;
        const bool listed = !probed && !m_settings.lazy;
        if (positions == 0 && !(listed ? search(in, inputLeft, positions) : parseLazy(in, inputLeft, positions)))
            return CodecResult::ReadError;
        if (positions == 0)
            break;
        // Parse with the model of the previous block's codes, refitted to
        // the parse passes - 1 times. The first block's model is a guess:
        // refit it more often. (For lh5 refitting every block once more
        // gains 0.15% for a third more time.)
        for (unsigned pass = first ? std::max(m_settings.firstPasses, m_settings.passes) : m_settings.passes;
             listed && pass > 0; --pass) {
            // A refit needs only the codes' statistics: the passes before
            // the last parse the first kRefitRows rows.
            const unsigned rows = pass > 1 ? std::min(positions, kRefitRows) : positions;
            std::size_t matchEnd = m_matchTotal;
            if (rows < positions) {
                matchEnd = 0;
                for (unsigned r = 0; r < rows; ++r)
                    matchEnd += m_matchCount[r] & ~kRestOfMatch;
            }
            findPath(rows, matchEnd);
            takePath(rows);
            if (pass > 1)
                m_cost.follow(m_literalLengthFreq, m_positionFreq, m_format.positionCodes, !m_settings.lazy);
        }
        first = first && !listed;
        // The next segment's model: this one's codes.
        m_cost.follow(m_literalLengthFreq, m_positionFreq, m_format.positionCodes, !m_settings.lazy);
        if (!probed) {
            m_cutter.queue(m_count);
            m_cutter.plan(false);
        } else {
            m_cutter.writeApart(m_count, m_literalLengthFreq, m_positionFreq);
        }
        clearBlock();
        if (m_out.size() > stopAfter)
            break;
    }
    m_cutter.plan(true);
    if (bitCount)
        *bitCount = m_out.bitCount();
    const bool ok = m_out.finish();
    packedSize = m_out.size();
    return ok ? CodecResult::Ok : CodecResult::WriteError;
}

namespace {

class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* bytes, std::size_t size) : m_next(bytes), m_left(size) {}
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t size) override
    {
        const std::size_t n = std::min(size, m_left);
        std::memcpy(buffer, m_next, n);
        m_next += n;
        m_left -= n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    const std::uint8_t* m_next;
    std::size_t m_left;
};

class VectorSink : public ByteSink {
public:
    explicit VectorSink(std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    bool write(const std::uint8_t* data, std::size_t size) override
    {
        m_bytes.insert(m_bytes.end(), data, data + size);
        return true;
    }

private:
    std::vector<std::uint8_t>& m_bytes;
};

PathWay fastestPathWay()
{
    static const PathWay fastest = pathWays().back().way;
    return fastest;
}

}  // namespace
}  // namespace encoder

CodecResult encodeBlocks(const BlockFormat& format, Effort effort, ByteSource& in, std::uint64_t inSize,
                         ByteSink& packed, std::uint64_t& packedSize, std::uint64_t stopAfter)
{
    packedSize = 0;
    if (inSize == 0)
        return CodecResult::Ok;
    const auto encoder =
        std::make_unique<encoder::BlockEncoder>(format, effort, inSize, packed, encoder::fastestPathWay());
    return encoder->run(in, 0, inSize, packedSize, stopAfter, nullptr);
}

std::vector<PathWayName> pathWays()
{
    std::vector<PathWayName> ways = {{"by one", PathWay::ByOne}};
#if defined(__x86_64__)
    ways.push_back({"by four", PathWay::ByFour});
    if (cpuFeatures().avx2)
        ways.push_back({"by eight", PathWay::ByEight});
#endif
    return ways;
}

CodecResult encodeSegment(const BlockFormat& format, Effort effort, const std::uint8_t* bytes, std::size_t historyBytes,
                          std::size_t size, PackedBits& out)
{
    return encodeSegment(format, effort, bytes, historyBytes, size, out, encoder::fastestPathWay());
}

CodecResult encodeSegment(const BlockFormat& format, Effort effort, const std::uint8_t* bytes, std::size_t historyBytes,
                          std::size_t size, PackedBits& out, PathWay way)
{
    out.bytes.clear();
    out.bits = 0;
    if (size == historyBytes)
        return CodecResult::Ok;
    encoder::MemorySource source(bytes, size);
    encoder::VectorSink sink(out.bytes);
    std::uint64_t packedSize = 0;
    const auto encoder = std::make_unique<encoder::BlockEncoder>(format, effort, size, sink, way);
    return encoder->run(source, historyBytes, size, packedSize, UINT64_MAX, &out.bits);
}

}  // namespace lzh
