#pragma once
// How hard the block encoder searches, per method and effort (Codec.h's
// Effort): the named settings below, each with what it costs and gains on
// the benchmark corpus (bench/archiver/RESULTS.md has the measurements).

#include "BlockFormat.h"
#include "Codec.h"

namespace lzh::encoder {

struct SearchSettings {
    bool lazy = false;            // the lazy parse (over the chains) instead of the near-optimal one
    unsigned treeDepth = 0;       // nonzero: search the match finder's binary trees, this
                                  // many steps at most; zero: its hash chains
    unsigned maxChain = 0;        // chain candidates probed per position: the chains'
                                  // speed/ratio knob
    unsigned niceLength = 0;      // a match this long ends the search, and the positions
                                  // it covers are only linked, not searched
    unsigned passes = 1;          // near-optimal parses per block, each under the codes
                                  // the one before it chose
    unsigned firstPasses = 3;     // the same for the first block, whose model is a guess
    unsigned historyDepth = 0;    // tree steps linking the history before a chunk (0: treeDepth)
    unsigned goodChain = 0;       // lazy: candidates probed one or two bytes past a match of
                                  // kGoodLength or more (0: maxChain)
    unsigned probesPastGood = 0;  // lazy: nonzero, a search probes at most this many more
                                  // candidates once its chain has given a match of kGoodLength
    unsigned secondLookBits = 4;  // lazy: the start two bytes ahead is searched only where the
                                  // one a byte ahead saves at most this many bits less than the
                                  // match in hand (within 4 bits, 0.18% smaller output than
                                  // never for 3% more time)
};

// -lh4-/-lh5-: lazy over 48 chain probes to 128 bytes; 0.978 of jlha's size in about 0.7 of gzip -6's time.
// (At most 3 probes past a good match: 0.017% larger output for 0.4% fewer instructions; the second look within
// 3 bits: 0.054% larger for 1.1% fewer.)
constexpr SearchSettings kLh5Normal{
    .lazy = true, .maxChain = 48, .niceLength = 128, .goodChain = 16, .probesPastGood = 3, .secondLookBits = 3};
// -lh4-/-lh5- -z: near-optimal over 12 tree steps to 64 bytes; 0.9% smaller for about 2.4 times the time.
constexpr SearchSettings kLh5Best{.treeDepth = 12, .niceLength = 64};
// -lh6- (either effort): near-optimal over 12 chain probes to 24 bytes; between -lh5-'s and -lh7-'s size and time.
constexpr SearchSettings kLh6{.maxChain = 12, .niceLength = 24};
// -lh7-/-lhx-: lazy over 128 chain probes to 256 bytes; 0.978 of jlha's size in about 0.55 of gzip -9's time.
constexpr SearchSettings kLh7Normal{.lazy = true, .maxChain = 128, .niceLength = 256};
// -lh7-/-lhx- -z: near-optimal over 14 tree steps to 88 bytes, two passes over a chunk's first block, its history
// linked in 4 steps; 0.949 of gzip -9's size in about 0.8 of its time.
constexpr SearchSettings kLh7Best{.treeDepth = 14, .niceLength = 88, .firstPasses = 2, .historyDepth = 4};

constexpr SearchSettings settingsFor(const BlockFormat& format, Effort effort)
{
    if (format.windowBits <= 13)
        return effort == Effort::Normal ? kLh5Normal : kLh5Best;
    if (format.windowBits <= 15)
        return kLh6;
    return effort == Effort::Normal ? kLh7Normal : kLh7Best;
}

}  // namespace lzh::encoder
