#pragma once
// Constants of LArc's -lzs- and -lz5- (see LarcDecoder.cpp for the layouts).

#include "Codec.h"

#include <cstddef>
#include <cstdint>

namespace lzh {

inline constexpr std::size_t kLzsRing = 2048;
inline constexpr unsigned kLzsMinMatch = 2;
inline constexpr unsigned kLzsMaxMatch = 17;
inline constexpr std::size_t kLz5Ring = 4096;
inline constexpr unsigned kLz5MinMatch = 3;
inline constexpr unsigned kLz5MaxMatch = 18;

// The 4 KiB the -lz5- ring holds before the first byte, by ring position.
const std::uint8_t* lz5History();

class BitReader;
class OutputWindow;
CodecResult decodeLzs(BitReader& in, OutputWindow& out);
CodecResult decodeLz5(BitReader& in, OutputWindow& out);

}  // namespace lzh
