#pragma once
// The raw LZH codecs: streams of one member's packed data in and out, without
// headers or CRCs (the archive container owns those). Everything streams
// through small fixed buffers, so memory does not grow with the member's size.

#include <cstddef>
#include <cstdint>

namespace lzh {

enum class Method {
    Lh0,  // stored
    Lh1,  // 4 KiB window, adaptive Huffman literals/lengths, static position codes
    Lh2,  // 8 KiB window, adaptive Huffman (optional)
    Lh3,  // 8 KiB window, static Huffman (optional)
    Lh4,  // 4 KiB window, static Huffman blocks (same coder as lh5)
    Lh5,  // 8 KiB window
    Lh6,  // 32 KiB window
    Lh7,  // 64 KiB window
    Lhx,  // up to 512 KiB window (UNLHA32 extension, same block coder, more position codes)
    Lzs,  // LArc: 2 KiB window, fixed-width codes
    Lz4,  // LArc: stored
    Lz5,  // LArc: 4 KiB window, flag bytes
};

enum class CodecResult {
    Ok,
    BadData,      // the stream is corrupt (bad table, bad distance, ends early)
    ReadError,    // the source failed
    WriteError,   // the sink refused bytes
    Unsupported,  // the method is known but this codec does not do it in that
                  // direction (encode() writes only Lh0, Lh4-Lh7 and Lhx)
};

// Where a codec reads bytes from. read() returns the number of bytes placed in
// buffer (0 at the end of the source) or -1 on an error.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::ptrdiff_t read(std::uint8_t* buffer, std::size_t size) = 0;
};

// Where a codec writes bytes to; false means the bytes were not taken.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
};

// How hard the block encoder (-lh4- to -lh7-, -lhx-) works for its size.
// Normal: -lh4-/-lh5- and -lh7- look ahead one and two bytes from each
// match over hash chains (-lh5- in about 0.7 of gzip -6's time on one core,
// -lh7- in about half of gzip -9's and 4% smaller); -lh6- and -lhx- parse
// near-optimally over short chains. Best: the near-optimal parse over binary
// trees for -lh4-/-lh5- (about 2.4 times the time, 0.9% smaller) and -lh7-
// (about 1.5 times the time, 1.0% smaller: 0.95 of gzip -9's output in 0.8
// to 0.94 of its time on one core of a busy machine).
enum class Effort {
    Normal,
    Best,
};

// Decodes exactly originalSize bytes from at most packedSize bytes of source.
// Never reads beyond packedSize bytes; never writes more than originalSize.
CodecResult decode(Method method, ByteSource& packed, std::uint64_t packedSize, std::uint64_t originalSize,
                   ByteSink& out);

// Encodes all bytes of `in` (inSize of them) with Lh5, Lh6 or Lh7 (Lh0 copies;
// Lh4 and Lhx work too, with their smaller and larger windows).
// packedSize receives the number of bytes written to `packed`. Stops early and
// returns Ok with packedSize > stopAfter when the output grows beyond stopAfter,
// so a caller can store the member instead without encoding all of it.
// inputCrc, if given, receives the CRC-16 (Crc16.h) of the bytes read, which
// is the input's when the encoder did not stop early: the encoder's threads
// check it along with their parts of the input.
CodecResult encode(Method method, ByteSource& in, std::uint64_t inSize, ByteSink& packed, std::uint64_t& packedSize,
                   std::uint64_t stopAfter = UINT64_MAX, Effort effort = Effort::Normal,
                   std::uint16_t* inputCrc = nullptr);

// The dictionary size of a method in bytes (0 for stored methods).
std::size_t windowSize(Method method);

}  // namespace lzh
