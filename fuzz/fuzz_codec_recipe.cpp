// Long members through an encoder and back, built from a short recipe: the
// paths that only long inputs reach (the match finder's buffer slide past
// 256 KiB, the chunked encoder on worker threads past 2 MiB, its edge and tail
// chunks) get fuzzed without megabyte inputs. What comes out must be what went
// in, with the CRC the encoder computed, and the same bits as from a source
// handing out all its bytes at once.
//   byte 0     bits 0-6: method, Lh0, Lh4, Lh5, Lh6, Lh7 or Lhx (modulo 6); bit 7: Effort::Best
//   byte 1     bits 0-1: the sources' read sizes (any, 1000, 4093, 7 and 65543 in turn);
//              bit 2: stop once the output passes the input's size, as a member writer does
//   the rest   steps, each a step byte s and its operands, until the recipe ends or 3 MiB are made:
//     s % 4 == 0   s / 4 + 1 bytes taken as they are from the recipe
//     s % 4 == 1   a run: byte b, then length (2 bytes) times b
//     s % 4 == 2   a copy: distance (2 bytes, with s / 4 as the high bits: up to 4 MiB), then
//                  length (2 bytes); byte by byte, so a copy shorter than its length repeats
//     s % 4 == 3   noise over 2^(s / 4 % 8 + 1) byte values (text-like to random): length (2 bytes)
//   A length v (little-endian) is ((v & 0xFFF) + 1) << (v >> 12).

#include "Codec.h"
#include "Crc16.h"
#include "../tests/archiver/codec/TestStreams.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Past the chunked encoder's threshold (two 1 MiB chunks), into its 256 KiB edge
// and tail chunks (a 1 MiB chunk needs over 5 MiB: its paths are the same);
// under ASan the longest (-lhx- -z) take about 40 s an encode (two where the
// source hands out pieces), run.sh allows 120.
constexpr std::size_t kMaxBytes = 3u << 20;

class Recipe {
public:
    Recipe(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_pos >= m_size; }
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::size_t word()
    {
        const std::size_t low = byte();
        return low | std::size_t{byte()} << 8;
    }
    std::size_t length()
    {
        const std::size_t v = word();
        return ((v & 0xFFF) + 1) << (v >> 12);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

std::vector<std::uint8_t> cook(Recipe& recipe)
{
    std::vector<std::uint8_t> out;
    std::uint32_t noise = 0x9E3779B9u;
    while (!recipe.done() && out.size() < kMaxBytes) {
        const std::uint8_t step = recipe.byte();
        const std::size_t room = kMaxBytes - out.size();
        switch (step % 4) {
            case 0:
                for (std::size_t n = step / 4 + 1u; n > 0 && !recipe.done() && out.size() < kMaxBytes; --n)
                    out.push_back(recipe.byte());
                break;
            case 1: {
                const std::uint8_t value = recipe.byte();
                out.insert(out.end(), std::min(recipe.length(), room), value);
                break;
            }
            case 2: {
                const std::size_t distance = (std::size_t{step / 4u} << 16 | recipe.word()) + 1;
                const std::size_t length = std::min(recipe.length(), room);
                if (out.empty())
                    break;
                const std::size_t from = out.size() - std::min(distance, out.size());
                for (std::size_t i = 0; i < length; ++i)
                    out.push_back(out[from + i]);
                break;
            }
            default: {
                const unsigned mask = (2u << (step / 4 % 8)) - 1;
                const std::size_t length = std::min(recipe.length(), room);
                for (std::size_t i = 0; i < length; ++i) {
                    noise ^= noise << 13;
                    noise ^= noise >> 17;
                    noise ^= noise << 5;
                    out.push_back(static_cast<std::uint8_t>(noise & mask));
                }
                break;
            }
        }
    }
    return out;
}

class Source : public lzh::ByteSource {
public:
    Source(const std::uint8_t* data, std::size_t size, unsigned pieces) : m_data(data), m_size(size), m_pieces(pieces)
    {
    }
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t size) override
    {
        static constexpr std::size_t kTurns[] = {7, 65543};
        std::size_t n = std::min(size, m_size - m_pos);
        if (m_pieces == 1)
            n = std::min<std::size_t>(n, 1000);
        else if (m_pieces == 2)
            n = std::min<std::size_t>(n, 4093);
        else if (m_pieces == 3)
            n = std::min(n, kTurns[m_reads++ % 2]);
        std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    unsigned m_pieces;
    std::size_t m_pos = 0;
    std::size_t m_reads = 0;
};

using lzh::test::VectorSink;

constexpr lzh::Method kMethods[] = {lzh::Method::Lh0, lzh::Method::Lh4, lzh::Method::Lh5,
                                    lzh::Method::Lh6, lzh::Method::Lh7, lzh::Method::Lhx};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const lzh::Method method = kMethods[(data[0] & 0x7F) % (sizeof kMethods / sizeof kMethods[0])];
    const lzh::Effort effort = data[0] & 0x80 ? lzh::Effort::Best : lzh::Effort::Normal;
    const unsigned pieces = data[1] & 3;
    const bool stopEarly = (data[1] & 4) != 0;
    Recipe recipe(data + 2, size - 2);
    const std::vector<std::uint8_t> member = cook(recipe);

    Source in(member.data(), member.size(), pieces);
    VectorSink packed;
    std::uint64_t packedSize = 0;
    std::uint16_t crc = 0;
    const std::uint64_t stopAfter = stopEarly && !member.empty() ? member.size() - 1 : UINT64_MAX;
    if (lzh::encode(method, in, member.size(), packed, packedSize, stopAfter, effort, &crc) != lzh::CodecResult::Ok
        || packedSize != packed.bytes.size())
        std::abort();
    if (pieces != 0) {
        // The same bits whatever pieces the source hands out.
        Source whole(member.data(), member.size(), 0);
        VectorSink again;
        std::uint64_t againSize = 0;
        if (lzh::encode(method, whole, member.size(), again, againSize, stopAfter, effort, nullptr)
                != lzh::CodecResult::Ok
            || again.bytes != packed.bytes)
            std::abort();
    }
    if (packedSize > stopAfter)
        return 0;  // stopped: the member would be stored instead
    if (crc != lzh::crc16(member.data(), member.size()))
        std::abort();

    Source packedIn(packed.bytes.data(), packed.bytes.size(), pieces);
    VectorSink out;
    if (lzh::decode(method, packedIn, packedSize, member.size(), out) != lzh::CodecResult::Ok)
        std::abort();
    if (out.bytes != member)
        std::abort();
    return 0;
}
