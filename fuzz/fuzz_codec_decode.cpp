// Any bytes as the packed stream of any method: the decoder must return,
// stay within the packed and original sizes, and fill the original size
// exactly when it reports success.
//   byte 0      method (modulo the number of methods)
//   bytes 1..3  original size, little-endian (at most 16 MiB)
//   the rest    the packed stream

#include "Codec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class Source : public lzh::ByteSource {
public:
    Source(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // Every other read comes back short, by a few bytes the position picks,
    // and the next one fills all that was asked: the reader must take both.
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t size) override
    {
        if ((m_reads++ & 1) == 0 && size > 1 + (m_pos & 7))
            size = 1 + (m_pos & 7);
        const std::size_t n = size < m_size - m_pos ? size : m_size - m_pos;
        std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    std::size_t m_pos = 0;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_reads = 0;
};

class CountingSink : public lzh::ByteSink {
public:
    bool write(const std::uint8_t*, std::size_t size) override
    {
        m_written += size;
        return true;
    }
    std::uint64_t m_written = 0;
};

constexpr lzh::Method kMethods[] = {
    lzh::Method::Lh0, lzh::Method::Lh1, lzh::Method::Lh2, lzh::Method::Lh3, lzh::Method::Lh4, lzh::Method::Lh5,
    lzh::Method::Lh6, lzh::Method::Lh7, lzh::Method::Lhx, lzh::Method::Lzs, lzh::Method::Lz4, lzh::Method::Lz5,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const lzh::Method method = kMethods[data[0] % (sizeof kMethods / sizeof kMethods[0])];
    const std::uint64_t originalSize =
        data[1] | (static_cast<std::uint64_t>(data[2]) << 8) | (static_cast<std::uint64_t>(data[3]) << 16);
    // Half the inputs claim one byte less than the stream holds, so a packed
    // size that ends inside the stream is always exercised too.
    const std::size_t packedSize = (size - 4) - ((data[0] & 0x80) && size > 4 ? 1 : 0);
    Source source(data + 4, size - 4);
    CountingSink sink;
    const lzh::CodecResult result = lzh::decode(method, source, packedSize, originalSize, sink);
    if (sink.m_written > originalSize || source.m_pos > packedSize)
        std::abort();
    if (result == lzh::CodecResult::Ok && sink.m_written != originalSize)
        std::abort();
    return 0;
}
