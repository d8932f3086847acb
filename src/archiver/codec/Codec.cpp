// Entry points: picks the decoder or encoder of a method and sets up its
// reader, window and writer. All state is allocated here once per member,
// sized by the method's window, never by the member's size.

#include "Codec.h"

#include "BitReader.h"
#include "BlockFormat.h"
#include "CrcSource.h"
#include "LarcFormat.h"
#include "Lh23Format.h"
#include "Lh1Format.h"
#include "OutputWindow.h"
#include "ParallelEncoder.h"

#include <algorithm>
#include <memory>

namespace lzh {
namespace {

// Serves both directions: decode() passes a null `written`, encode() passes its packedSize. `size`
// is how much must come out, `available` how much the source may still give; encode() passes the
// same number for both, so there they run out together.
CodecResult copyStored(ByteSource& in, std::uint64_t available, std::uint64_t size, ByteSink& out,
                       std::uint64_t* written, std::uint64_t stopAfter)
{
    constexpr std::size_t kChunk = 64 * 1024;
    const auto buffer = std::make_unique<std::uint8_t[]>(kChunk);
    std::uint64_t left = size;
    std::uint64_t done = 0;
    while (left > 0) {
        if (available == 0)
            return CodecResult::BadData;  // the stored data ends before the member does
        // Capped by `available` too, so bytes after the member's packed data are never requested.
        // A size of 100000 with enough available asks for 65536 bytes, then 34464; a short read
        // only means more rounds.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({kChunk, left, available}));
        const std::ptrdiff_t got = in.read(buffer.get(), want);
        if (got < 0)
            return CodecResult::ReadError;
        // An early end means a truncated archive when decoding, but an input that shrank below its
        // announced size when encoding.
        if (got == 0)
            return written ? CodecResult::ReadError : CodecResult::BadData;
        if (!out.write(buffer.get(), static_cast<std::size_t>(got)))
            return CodecResult::WriteError;
        left -= static_cast<std::uint64_t>(got);
        available -= static_cast<std::uint64_t>(got);
        done += static_cast<std::uint64_t>(got);
        if (written) {
            *written = done;
            // Tested after the write, so stopping leaves *written above stopAfter, which is how
            // the caller recognises it, as the result is still Ok. With stopAfter 100000 and full
            // reads of a larger input, it stops at 131072; reaching the limit exactly does not
            // stop it.
            if (done > stopAfter)
                break;
        }
    }
    return CodecResult::Ok;
}

}  // namespace

std::size_t windowSize(Method method)
{
    BlockFormat format{};
    // For example, Lh5 has 13 window bits, giving 8192 bytes.
    if (blockFormat(method, format))
        return std::size_t{1} << format.windowBits;
    switch (method) {
        case Method::Lh1:
            return kLh1Window;
        case Method::Lh2:
        case Method::Lh3:
            return kLh23Window;
        case Method::Lzs:
            return kLzsRing;
        case Method::Lz5:
            return kLz5Ring;
        case Method::Lh0:
        case Method::Lz4:
        default:
            return 0;
    }
}

CodecResult decode(Method method, ByteSource& packed, std::uint64_t packedSize, std::uint64_t originalSize,
                   ByteSink& out)
{
    // Stored methods must leave before the window is set up, since windowSize() is 0 for them.
    if (method == Method::Lh0 || method == Method::Lz4)
        return copyStored(packed, packedSize, originalSize, out, nullptr, UINT64_MAX);
    if (originalSize == 0)
        return CodecResult::Ok;

    const auto in = std::make_unique<BitReader>(packed, packedSize);
    OutputWindow window(windowSize(method), out, originalSize);
    BlockFormat format{};
    // Fills `format` as well as testing the method; a false result leaves the methods with
    // decoders of their own.
    if (blockFormat(method, format))
        return decodeBlocks(format, *in, window);
    switch (method) {
        case Method::Lh1:
            return decodeLh1(*in, window);
        case Method::Lh2:
            return decodeLh2(*in, window);
        case Method::Lh3:
            return decodeLh3(*in, window);
        case Method::Lzs:
            return decodeLzs(*in, window);
        case Method::Lz5:
            return decodeLz5(*in, window);
        default:
            return CodecResult::Unsupported;
    }
}

CodecResult encode(Method method, ByteSource& in, std::uint64_t inSize, ByteSink& packed, std::uint64_t& packedSize,
                   std::uint64_t stopAfter, Effort effort, std::uint16_t* inputCrc)
{
    // copyStored() sets the count only after a write, so empty input and unsupported methods rely
    // on this zero.
    packedSize = 0;
    if (method == Method::Lh0) {
        CrcSource checked(in);
        const CodecResult result = copyStored(checked, inSize, inSize, packed, &packedSize, stopAfter);
        // Set whatever the result, so after an error or early stop it covers only the bytes read
        // so far.
        if (inputCrc)
            *inputCrc = checked.crc();
        return result;
    }
    BlockFormat format{};
    if (!blockFormat(method, format))
        return CodecResult::Unsupported;
    return encodeBlocksInChunks(format, effort, in, inSize, packed, packedSize, stopAfter, inputCrc);
}

}  // namespace lzh
