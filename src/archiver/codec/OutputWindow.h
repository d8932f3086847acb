#pragma once
// The decoders' sliding dictionary and output buffer in one.
//
// Layout: [ history: windowSize bytes | chunk: chunkSize bytes | slack ]
// Decoded bytes are written linearly from the start of the chunk; a match
// reads from up to windowSize bytes before the write position, so a copy
// never wraps and can move eight bytes at a time. When the chunk is full its
// bytes go to the sink in one call and the last windowSize bytes move down to
// the history part. The chunk is at least as large as the window, so that
// move costs at most one byte per byte decoded, and the sink sees writes of
// 64 KiB or more. The slack takes a match (at most 256 bytes) that starts just
// before the chunk ends, plus the bytes a wide copy writes too many.

#include "Codec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace lzh {

class OutputWindow {
public:
    // outSize is the number of bytes the member decodes to; no byte beyond it
    // reaches the sink.
    OutputWindow(std::size_t windowSize, ByteSink& sink, std::uint64_t outSize);

    // Fills the history with what the method's dictionary holds before the
    // first byte (LArc's patterns, lh1's blanks); matches may then reach
    // into it from the start.
    void prefillHistory(const std::uint8_t* history);

    // Where the decoder may write next, and the bound of its hot loop:
    // either the end of the chunk or the end of the member, whichever comes
    // first (isFinal() tells which).
    std::uint8_t* writePosition() const { return m_buffer.get() + m_pos; }
    std::uint8_t* limit() const { return m_limit; }
    bool isFinal() const { return m_final; }
    // The first byte a match may read (rises from the chunk start to the
    // buffer start once a full window has been decoded).
    const std::uint8_t* historyStart() const { return m_buffer.get() + m_validStart; }
    std::size_t windowSize() const { return m_windowSize; }

    // Takes back the write position after the decoder wrote up to `end`
    // (which may pass limit() by a match's length unless isFinal()). Writes
    // the chunk to the sink when it is full. False when the sink failed.
    bool commit(std::uint8_t* end);
    // All bytes of the member are decoded.
    bool done() const { return m_left == 0; }
    // Writes what is left; call once at the end.
    bool finish();

    // Copies a match of `length` bytes (at least 1) from `distance` back;
    // source and destination may overlap (distance < length repeats a
    // pattern). Moves whole 16- or 8-byte words and may write up to 31 bytes
    // past the match, which the slack takes: most matches are short, and one
    // unconditional 32-byte copy is cheaper than a loop that stops exactly.
    static std::uint8_t* copyMatch(std::uint8_t* out, std::size_t distance, std::size_t length)
    {
        const std::uint8_t* from = out - distance;
        std::uint8_t* const end = out + length;
        if (distance >= 16) {
            copyWord<16>(out, from);
            copyWord<16>(out + 16, from + 16);
            out += 32;
            from += 32;
            while (out < end) {
                copyWord<16>(out, from);
                out += 16;
                from += 16;
            }
        } else if (distance >= 8) {
            do {
                copyWord<8>(out, from);
                out += 8;
                from += 8;
            } while (out < end);
        } else if (distance == 1) {
            const std::uint64_t pattern = *from * std::uint64_t{0x0101010101010101};
            do {
                std::memcpy(out, &pattern, 8);
                out += 8;
            } while (out < end);
        } else {
            // A period of 2..7 bytes: the first eight bytes one at a time,
            // then words from the nearest multiple of the period that lies at
            // least eight bytes back.
            for (int i = 0; i < 8; ++i)
                out[i] = from[i];
            const std::size_t step = kPatternStep[distance];
            for (out += 8; out < end; out += 8)
                copyWord<8>(out, out - step);
        }
        return end;
    }

    // Room behind the chunk for a match of up to 256 bytes that starts just
    // before its end, plus the up to 31 bytes copyMatch writes too many.
    static constexpr std::size_t kSlack = 256 + 64;

private:
    template <std::size_t kBytes>
    static void copyWord(std::uint8_t* to, const std::uint8_t* from)
    {
        std::uint8_t word[kBytes];
        std::memcpy(word, from, kBytes);
        std::memcpy(to, word, kBytes);
    }

    // The smallest multiple of each period 2..7 that is at least 8.
    static constexpr std::uint8_t kPatternStep[8] = {0, 0, 8, 9, 8, 10, 12, 14};

    void updateLimit();

    ByteSink& m_sink;
    std::size_t m_windowSize;
    std::size_t m_chunkSize;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_pos;         // write position (index into m_buffer)
    std::size_t m_flushed;     // first index not yet handed to the sink
    std::size_t m_validStart;  // first index a match may read
    std::uint64_t m_left;      // member bytes not yet written at m_pos
    std::uint8_t* m_limit = nullptr;
    bool m_final = false;
};

}  // namespace lzh
