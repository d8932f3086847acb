// The codec's builds for CPU features against each other, in one process
// pinned to one core (taskset): the near-optimal path's vector widths
// (PathWay), the block decoder's baseline and BMI2 builds, and the CRC's
// tables and folds. Each way runs once per round, in turn, so the machine's
// load falls on all alike; the figure is the median of the rounds, and a
// build is worth keeping where it saves 3% or more of the whole job's time.
//
//   taskset -c 2 kavrun_codec_ways_bench FILE [ROUNDS]

#include "BitReader.h"
#include "BlockDecoder.h"
#include "BlockEncoder.h"
#include "Crc16.h"
#include "OutputWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Way {
    std::string name;
    std::function<void()> run;
};

class MemorySource : public lzh::ByteSource {
public:
    explicit MemorySource(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t size) override
    {
        const std::size_t n = std::min(size, m_bytes.size() - m_next);
        std::memcpy(buffer, m_bytes.data() + m_next, n);
        m_next += n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_next = 0;
};

class CountingSink : public lzh::ByteSink {
public:
    bool write(const std::uint8_t*, std::size_t size) override
    {
        bytes += size;
        return true;
    }
    std::size_t bytes = 0;
};

// Times each way of a job over `rounds` rounds, in turn, and prints each
// median against the first way's (the baseline).
void compare(const char* job, const std::vector<Way>& ways, int rounds)
{
    std::vector<std::vector<double>> times(ways.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < ways.size(); ++i) {
            const auto start = Clock::now();
            ways[i].run();
            times[i].push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    double first = 0;
    for (std::size_t i = 0; i < ways.size(); ++i) {
        std::sort(times[i].begin(), times[i].end());
        const double median = times[i][times[i].size() / 2];
        if (i == 0)
            first = median;
        std::printf("%-22s %-10s %8.3f s  %.3f of the first\n", job, ways[i].name.c_str(), median, median / first);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kavrun_codec_ways_bench FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (input.empty()) {
        std::fprintf(stderr, "kavrun_codec_ways_bench: cannot read %s\n", argv[1]);
        return 1;
    }

    for (const lzh::Method method : {lzh::Method::Lh7, lzh::Method::Lh5}) {
        lzh::BlockFormat format{};
        lzh::blockFormat(method, format);
        std::vector<Way> ways;
        for (const auto& [name, way] : lzh::pathWays()) {
            ways.push_back({name, [&format, &input, way = way] {
                                lzh::PackedBits out;
                                lzh::encodeSegment(format, lzh::Effort::Best, input.data(), 0, input.size(), out, way);
                            }});
        }
        compare(method == lzh::Method::Lh7 ? "-lh7- -z path" : "-lh5- -z path", ways, rounds);
    }

    {
        MemorySource source(input);
        std::vector<std::uint8_t> packed;
        struct VectorSink : lzh::ByteSink {
            std::vector<std::uint8_t>* bytes;
            bool write(const std::uint8_t* data, std::size_t size) override
            {
                bytes->insert(bytes->end(), data, data + size);
                return true;
            }
        } into;
        into.bytes = &packed;
        std::uint64_t packedSize = 0;
        lzh::encode(lzh::Method::Lh5, source, input.size(), into, packedSize);
        lzh::BlockFormat format{};
        lzh::blockFormat(lzh::Method::Lh5, format);
        std::vector<Way> ways;
        for (const auto& [name, function] : lzh::blockDecoderWays()) {
            ways.push_back({name, [&, function = function] {
                                MemorySource in(packed);
                                CountingSink out;
                                const auto reader = std::make_unique<lzh::BitReader>(in, packed.size());
                                lzh::OutputWindow window(lzh::windowSize(lzh::Method::Lh5), out, input.size());
                                if (function(format, *reader, window) != lzh::CodecResult::Ok)
                                    std::abort();
                            }});
        }
        compare("-lh5- decoding", ways, rounds);
    }

    {
        std::vector<Way> ways;
        for (const auto& [name, function] : lzh::crc16Ways()) {
            ways.push_back({name, [&, function = function] {
                                volatile std::uint16_t crc = 0;
                                for (int i = 0; i < 8; ++i)
                                    crc = function(input.data(), input.size(), crc);
                            }});
        }
        compare("CRC-16, 8 passes", ways, rounds);
    }
    return 0;
}
