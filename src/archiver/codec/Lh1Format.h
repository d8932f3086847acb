#pragma once
// Constants of -lh1- (see Lh1Decoder.cpp for the stream layout).

#include "Codec.h"

#include <cstddef>
#include <cstdint>

namespace lzh {

inline constexpr std::size_t kLh1Window = 4096;
inline constexpr unsigned kLh1MinMatch = 3;
inline constexpr unsigned kLh1MaxMatch = 60;
inline constexpr unsigned kLh1Symbols = 256 + kLh1MaxMatch - kLh1MinMatch + 1;  // 314

// The fixed code of a position's upper 6 bits: how many of the 64 values
// get a code of each length 3..8 (values in order, canonical codes).
inline constexpr unsigned kLh1PositionCodesOfLength[9] = {0, 0, 0, 1, 3, 8, 12, 24, 16};

struct Lh1PositionCode {
    // Indexed by the next 8 stream bits: code length and upper 6 bits.
    std::uint8_t length[256];
    std::uint8_t upper[256];
    // Indexed by the upper 6 bits: the code to send.
    std::uint8_t codeLength[64];
    std::uint8_t codeValue[64];
};
const Lh1PositionCode& lh1PositionCode();

class BitReader;
class OutputWindow;
CodecResult decodeLh1(BitReader& in, OutputWindow& out);

}  // namespace lzh
