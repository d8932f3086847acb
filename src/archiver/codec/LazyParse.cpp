// The lazy parse (Effort::Normal of -lh4-/-lh5- and -lh7-): each position's
// best match (the one that saves most bits under the cost model, among the
// lengths its chain offers) is taken unless a start one byte later saves
// more; the bytes inside a taken match are only linked. That searches about
// a third of the positions of typical data. The lazy choices only decide
// where to search: every match found is kept, and a cheapest path through
// them (each match in full or ending one or two bytes early, the next one
// then extended back to where it ends) makes the block's codes.

#include "BlockEncoderInternal.h"
#include "MatchFinderChains.h"

#include <algorithm>
#include <cstring>

namespace lzh::encoder {
namespace {

// The lazy parse offers the last this many positions of each match it takes
// the matches found where that match ends, extended back (extending one
// position: 0.1% larger output, three: no smaller).
constexpr unsigned kExtendedRows = 2;
static_assert(kExtendedRows <= MatchFinder::kBehindWindow, "the extension must not depend on where the buffer slid");

}  // namespace

bool BlockEncoder::parseLazy(ByteSource& in, std::uint64_t& inputLeft, unsigned& positions)
{
    // The block's bytes, and what they cost as literals, while they are all
    // in the finder's buffer (it may slide inside the block, keeping less).
    if (!m_finder.fillAhead(in, inputLeft, kBlockBytes + kSummedBytes))
        return false;
    {
        const std::uint8_t* const bytes = m_finder.data() + m_finder.position();
        const unsigned ahead = static_cast<unsigned>(
            std::min<std::size_t>(kBlockBytes + kSummedBytes, m_finder.available() - m_finder.position()));
        std::memcpy(m_bytes, bytes, std::min(ahead, kBlockBytes));
        const std::uint32_t* const literalCost = m_cost.literalLength;
        std::uint32_t sum = 0;
        m_literalSum[0] = 0;
        unsigned i = 0;
        for (; i + 4 <= ahead; i += 4) {
            const std::uint32_t s0 = sum + literalCost[bytes[i]];
            const std::uint32_t s1 = s0 + literalCost[bytes[i + 1]];
            const std::uint32_t s2 = s1 + literalCost[bytes[i + 2]];
            sum = s2 + literalCost[bytes[i + 3]];
            m_literalSum[i + 1] = s0;
            m_literalSum[i + 2] = s1;
            m_literalSum[i + 3] = s2;
            m_literalSum[i + 4] = sum;
        }
        for (; i < ahead; ++i) {
            sum += literalCost[bytes[i]];
            m_literalSum[i + 1] = sum;
        }
    }
    std::memset(m_matchCount, 0, kBlockBytes);
    unsigned n = 0;  // positions recorded
    bool ok = true;
    // A position's match that saves most: its length (0: none saves
    // anything) and the bits it saves.
    struct Candidate {
        unsigned length = 0;
        std::int32_t gain = 0;
    };
    // Where the lazy choice stands: no match in hand (None), or one in
    // hand, `a` from `start`, with a start one byte later (OneLater) or
    // two (TwoLater) to be searched next.
    enum class Look { None, OneLater, TwoLater };
    Look look = Look::None;
    Candidate a;
    unsigned start = 0;
    unsigned pending = 0;  // rows before the next search waiting for its matches, extended back to them
    unsigned misses = 0;
    const unsigned maxChain = m_settings.maxChain;
    const unsigned goodChain = m_settings.goodChain != 0 ? m_settings.goodChain : maxChain;
    unsigned chain = maxChain;  // for the next search
    const unsigned nice = m_settings.niceLength;
    const unsigned probesPastGood = m_settings.probesPastGood;
    const auto secondLookMargin = static_cast<std::int32_t>(m_settings.secondLookBits * kCostScale);
    // The bytes inside a chosen match are only linked. The last few are
    // offered the matches found where it ends, wherever those reach back
    // into it: the path may then end this match early.
    auto take = [&](MatchFinder::Chains& chains) {
        const unsigned end = std::min<unsigned>(start + a.length, kBlockBytes);
        if (n < end) {
            const unsigned inside = end - n;
            n += inside;
            chains.insertAndAdvance(inside);
            pending = std::min(inside, kExtendedRows);
        }
        look = Look::None;
        chain = maxChain;
    };
    // The next free entries of m_matches and m_matchRows, in locals: the
    // stores to m_matchCount could alias the members.
    Match* nextMatch = m_matches;
    std::uint16_t* nextRow = m_matchRows;
    // One search per turn, in one place, so that the searches share the
    // chains' setup between refills of the lookahead.
    for (bool refill = true; refill;) {
        if (!m_finder.fillLookahead(in, inputLeft)) {
            ok = false;
            break;
        }
        refill = false;
        MatchFinder::Chains chains(m_finder);
        // The first position whose search needs the lookahead refilled
        // (then this run of searches ends and the next starts after it), and
        // the end of the block or of the input (rows and positions advance
        // together).
        const std::size_t refillAt = inputLeft == 0 ? SIZE_MAX : chains.available() - (kMaxMatch + kMinMatch) + 1;
        const std::size_t stopAt = std::min(chains.available(), chains.position() + (kBlockBytes - n));
        const std::size_t pauseAt = std::min(refillAt, stopAt);
        {
            while (chains.position() < pauseAt) {
                const std::size_t pos = chains.position();
                // Searches, records the matches and keeps the one that saves
                // most. They go straight to their place unless some rows before
                // wait for them: those rows' extended matches go first.
                const std::uint8_t* const here = chains.data() + pos;
                Match listed[kMatchesPerPosition];
                Match* const into = pending != 0 ? listed : nextMatch;
                const unsigned count =
                    chains.insertAndFindAll(chain, nice, into, kMatchesPerPosition, kGoodLength, probesPastGood);
                chains.advance(1);
                if (pending != 0) {
                    if (count != 0) {
                        m_matchTotal = static_cast<std::size_t>(nextMatch - m_matches);
                        m_matchRowCount = static_cast<unsigned>(nextRow - m_matchRows);
                        extendBack(here, pos, listed, count, n - pending, pending);
                        nextMatch = &m_matches[m_matchTotal];
                        nextRow = &m_matchRows[m_matchRowCount];
                        // All slots, whatever the count: a copy of fixed size
                        // needs no call. m_matches has room, as each row lists at
                        // most kMatchesPerPosition.
                        std::memcpy(nextMatch, listed, sizeof listed);
                    }
                    pending = 0;
                }
                Match* const found = nextMatch;
                const unsigned at = n++;
                Candidate c;
                if (count != 0) {
                    m_matchCount[at] = static_cast<std::uint8_t>(count);
                    nextMatch += count;
                    *nextRow++ = static_cast<std::uint16_t>(at);
                    // What the bytes of each match would cost as literals. Past
                    // kSummedBytes they are taken at the average cost of those
                    // before: a match that long wins anyway.
                    for (unsigned k = 0; k < count; ++k) {
                        const unsigned length = found[k].length;
                        const std::int32_t literals = static_cast<std::int32_t>(
                            m_literalSum[at + std::min(length, kSummedBytes)] - m_literalSum[at]);
                        const std::int32_t all = length <= kSummedBytes
                            ? literals
                            : static_cast<std::int32_t>(static_cast<std::int64_t>(literals) * length / kSummedBytes);
                        const std::int32_t g = all - matchCost(found[k]);
                        if (g > c.gain) {
                            c.gain = g;
                            c.length = length;
                        }
                    }
                }
                if (look == Look::None) {
                    if (c.length == 0) {
                        // A long run of positions without any match is
                        // incompressible data: search ever fewer of its
                        // positions and pass the others as literals, neither
                        // searched nor linked.
                        if (++misses > kMissesBeforeSkip) {
                            const unsigned skip = static_cast<unsigned>(
                                std::min({std::size_t{(misses - kMissesBeforeSkip) / kSkipRamp}, std::size_t{kMaxSkip},
                                          std::size_t{kBlockBytes - n}, chains.available() - chains.position()}));
                            n += skip;
                            chains.advance(skip);
                        }
                        continue;
                    }
                    misses = 0;
                } else if (c.gain <= a.gain) {
                    // A start one byte later that saves more replaces the match;
                    // one that came close has the start two bytes later looked
                    // at as well.
                    if (look == Look::OneLater && c.gain + secondLookMargin >= a.gain)
                        look = Look::TwoLater;
                    else
                        take(chains);
                    continue;
                }
                a = c;
                start = at;
                if (a.length < nice) {
                    look = Look::OneLater;
                    chain = a.length >= kGoodLength ? goodChain : maxChain;
                } else {
                    take(chains);
                }
            }
        }
        if (chains.position() < stopAt)
            refill = true;
        else if (look != Look::None)
            take(chains);
        chains.handBack();
    }
    m_matchTotal = static_cast<std::size_t>(nextMatch - m_matches);
    m_matchRowCount = static_cast<unsigned>(nextRow - m_matchRows);
    positions = n;
    if (n != 0) {
        findLazyPath(n);
        takeLazyPath(n);
    }
    return ok;
}

void BlockEncoder::extendBack(const std::uint8_t* here, std::size_t pos, const Match* found, unsigned count,
                              unsigned firstRow, unsigned rows)
{
    // How far back each match holds, at most `rows` bytes; the rows it
    // reaches are listed from the farthest back.
    unsigned reach[kMatchesPerPosition];
    unsigned farthest = 0;
    for (unsigned k = 0; k < count; ++k) {
        const std::uint8_t* const there = here - found[k].distance;
        const unsigned most = static_cast<unsigned>(std::min<std::size_t>(rows, pos - found[k].distance));
        unsigned back = 0;
        while (back < most
               && here[-1 - static_cast<std::ptrdiff_t>(back)] == there[-1 - static_cast<std::ptrdiff_t>(back)])
            ++back;
        reach[k] = back;
        farthest = std::max(farthest, back);
    }
    Match* out = &m_matches[m_matchTotal];
    for (unsigned j = farthest; j > 0; --j) {
        Match* const first = out;
        unsigned last = 0;
        for (unsigned k = 0; k < count; ++k) {
            const unsigned length = std::min(found[k].length + j, kMaxMatch);
            if (reach[k] < j || length <= last)
                continue;
            *out++ = makeMatch(length, found[k].distance);
            last = length;
        }
        const unsigned row = firstRow + rows - j;
        m_matchCount[row] = static_cast<std::uint8_t>(out - first);
        m_matchRows[m_matchRowCount++] = static_cast<std::uint16_t>(row);
    }
    m_matchTotal = static_cast<std::size_t>(out - m_matches);
}

void BlockEncoder::findLazyPath(unsigned positions)
{
    const CostModel& cost = m_cost;
    const std::uint32_t* const lengthCost = &cost.literalLength[256 - kMinMatch];
    // Each position's literal sum turns into its path cost, from the end back:
    // the sums at and before a row are still there when it is costed.
    std::uint32_t* const pathCost = m_literalSum;
    std::size_t matchEnd = m_matchTotal;
    // Rows [from, end) without matches are literals up to the next row
    // that has some: their cost plus the literal sum is the same all along.
    unsigned end = positions;
    std::uint32_t level = pathCost[positions];  // path cost 0 at the end, plus its sum
    pathCost[positions] = 0;
    auto literalsFrom = [&](unsigned from) {
        for (unsigned j = from; j < end; ++j)
            pathCost[j] = level - pathCost[j];
    };
    for (unsigned r = m_matchRowCount; r-- > 0;) {
        const unsigned i = m_matchRows[r];
        literalsFrom(i + 1);
        end = i;
        const unsigned listed = m_matchCount[i];
        const std::uint32_t sumHere = pathCost[i];
        const std::uint32_t literal = level - sumHere;
        // Each choice as cost << 32 | (distance - 1) << 9 | length, the
        // row's choice in its low half: the cheapest is the smallest, and of
        // equal costs the literal, then the nearest match (the first listed:
        // a row lists its matches nearest first) and its shorter length win.
        std::uint64_t best = std::uint64_t{literal} << 32 | 1;
        const unsigned room = positions - i;  // for the rows near the end
        const std::uint32_t* const after = &pathCost[i];
        matchEnd -= listed;
        const Match* const found = &m_matches[matchEnd];
        unsigned shortest = kMinMatch;
        for (unsigned k = 0; k < listed; ++k) {
            const unsigned longest = std::min<unsigned>(found[k].length, room);
            if (longest < shortest)
                break;
            // Each match in full, or ending one or two bytes early, where
            // the next match may have been extended back to; of equal costs
            // the shorter. The distance costs the same for all three.
            static_assert(kExtendedRows == 2);
            unsigned len = std::max(longest - 2, shortest);
            std::uint32_t lowest = lengthCost[len] + after[len];
            for (const unsigned other : {std::max(longest - 1, shortest), longest}) {
                const std::uint32_t c = lengthCost[other] + after[other];
                len = c < lowest ? other : len;
                lowest = std::min(lowest, c);
            }
            const std::uint32_t distanceMinusOne = found[k].distance - 1;
            const std::uint32_t distance = cost.distanceCost(distanceMinusOne);
            best = std::min(best, std::uint64_t{lowest + distance} << 32 | distanceMinusOne << 9 | len);
            shortest = longest + 1;
        }
        const std::uint32_t here = static_cast<std::uint32_t>(best >> 32);
        pathCost[i] = here;
        level = here + sumHere;
        m_rowChoice[r] = static_cast<std::uint32_t>(best);
    }
    literalsFrom(0);
}

void BlockEncoder::takeLazyPath(unsigned positions)
{
    clearBlock();
    // The codes and their counts through locals: the counts' stores might
    // otherwise be taken to change m_count.
    std::uint32_t* const codes = m_cutter.segmentCodes();
    std::uint32_t* const literalLengthFreq = m_literalLengthFreq;
    std::uint32_t* const positionFreq = m_positionFreq;
    unsigned count = 0;
    m_matchRows[m_matchRowCount] = static_cast<std::uint16_t>(positions);  // ends the rows
    unsigned r = 0;
    for (unsigned i = 0;;) {
        // The next row with matches at or after i; those inside a match taken are passed.
        while (m_matchRows[r] < i)
            ++r;
        for (const unsigned next = m_matchRows[r]; i < next; ++i) {
            codes[count++] = m_bytes[i];
            ++literalLengthFreq[m_bytes[i]];
        }
        if (i >= positions)
            break;
        const std::uint32_t choice = m_rowChoice[r];
        const unsigned length = choice & 0x1FF;
        if (length == 1) {
            codes[count++] = m_bytes[i];
            ++literalLengthFreq[m_bytes[i]];
        } else {
            const std::uint32_t distanceMinusOne = choice >> 9;
            codes[count++] = matchEntry(length, distanceMinusOne);
            ++literalLengthFreq[256 + length - kMinMatch];
            ++positionFreq[positionCode(distanceMinusOne)];
        }
        i += length;
    }
    m_count = count;
}

}  // namespace lzh::encoder
