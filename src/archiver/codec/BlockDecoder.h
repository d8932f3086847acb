#pragma once
// The ways decodeBlocks() (BlockFormat.h) may take, so tests can check that
// they agree: the build for the x86-64 baseline, then one using BMI2's shifts
// where the CPU has them. decodeBlocks() takes the last.

#include "BlockFormat.h"

#include <vector>

namespace lzh {

using BlockDecodeFunction = CodecResult (*)(const BlockFormat& format, BitReader& in, OutputWindow& out);

struct BlockDecoderWay {
    const char* name;
    BlockDecodeFunction function;
};

std::vector<BlockDecoderWay> blockDecoderWays();

}  // namespace lzh
