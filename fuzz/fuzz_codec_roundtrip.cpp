// Any bytes through an encoder and back: what comes out must be what went
// in, and the encoder's packed size must be the bytes it wrote.
//   byte 0     method: Lh0, Lh4, Lh5, Lh6, Lh7 or Lhx (modulo 6)
//   the rest   the member's bytes

#include "Codec.h"
#include "../tests/archiver/codec/TestStreams.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class Source : public lzh::ByteSource {
public:
    Source(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t size) override
    {
        // Small pieces, so refills land inside symbols.
        std::size_t n = size < m_size - m_pos ? size : m_size - m_pos;
        if (n > 1000)
            n = 1000;
        std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

using lzh::test::VectorSink;

constexpr lzh::Method kMethods[] = {lzh::Method::Lh0, lzh::Method::Lh4, lzh::Method::Lh5,
                                    lzh::Method::Lh6, lzh::Method::Lh7, lzh::Method::Lhx};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const lzh::Method method = kMethods[data[0] % (sizeof kMethods / sizeof kMethods[0])];
    // The top bit of the first byte picks the encoder's effort: both parses must round-trip.
    const lzh::Effort effort = data[0] & 0x80 ? lzh::Effort::Best : lzh::Effort::Normal;
    const std::uint8_t* member = data + 1;
    const std::size_t memberSize = size - 1;

    Source in(member, memberSize);
    VectorSink packed;
    std::uint64_t packedSize = 0;
    if (lzh::encode(method, in, memberSize, packed, packedSize, UINT64_MAX, effort) != lzh::CodecResult::Ok
        || packedSize != packed.bytes.size())
        std::abort();

    Source packedIn(packed.bytes.data(), packed.bytes.size());
    VectorSink out;
    if (lzh::decode(method, packedIn, packedSize, memberSize, out) != lzh::CodecResult::Ok)
        std::abort();
    if (out.bytes.size() != memberSize || (memberSize && std::memcmp(out.bytes.data(), member, memberSize) != 0))
        std::abort();
    return 0;
}
