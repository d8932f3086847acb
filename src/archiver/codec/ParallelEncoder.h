#pragma once
// The block encoder spread over worker threads: a long input is cut into
// chunks of whole blocks, each chunk is encoded on its own (its match finder
// first links the window of input before it, so matches still reach across
// the cut), and the chunks' bits are joined in order into one stream, which
// any reader takes as the one stream a single encoder would have written.

#include "BlockFormat.h"
#include "Codec.h"

#include <cstdint>

namespace lzh {

// As encodeBlocks(); inputs too short to share out are encoded on the
// calling thread. The output depends on the input only, never on the
// number of threads that ran. inputCrc, if given, receives the CRC-16 of the
// input, which the workers check chunk by chunk.
CodecResult encodeBlocksInChunks(const BlockFormat& format, Effort effort, ByteSource& in, std::uint64_t inSize,
                                 ByteSink& packed, std::uint64_t& packedSize, std::uint64_t stopAfter,
                                 std::uint16_t* inputCrc);

// The cores this thread may run on (taskset, cgroups), at least one.
unsigned usableCores();

// Threads a long input is shared out to: one a usable core, as many as fit
// the workers' memory budget.
unsigned encoderWorkers();

// Inputs up to this size are encoded on the calling thread, longer ones in
// chunks on the workers.
std::uint64_t chunkedInputBytes();

}  // namespace lzh
