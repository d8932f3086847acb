#pragma once
// Inputs for round trips: incompressible, text-like, long runs, and
// stretches of random bytes and text taking turns every 96 KiB (blocks the
// encoder passes as literals between blocks it searches), or of text and runs
// every 20000 bytes (statistics that change inside what the encoder parses in
// one go, so a block ends there), or of text and random bytes of 64 values
// every 96 KiB (skewed, so they shrink as literals, but without repeats: the
// near-optimal parse passes them unsearched, the lazy one searches them).

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace lzh::test {

enum class DataKind { Random, Text, Runs, Mixed, Turns, SkewedMixed };

inline std::vector<std::uint8_t> makeData(DataKind kind, std::size_t size, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> data;
    data.reserve(size);
    static const char* const kWords[] = {"the ", "archive ", "member ", "window ", "of ", "LZH ",  "header ",
                                         "\r\n", "size ",    "0x1F ",   "block ",  "a ",  "table "};
    while (data.size() < size) {
        const bool randomStretch = (data.size() / (96 * 1024)) % 2 == 0;
        const bool textTurn = (data.size() / 20000) % 2 == 0;
        DataKind now = kind;
        if (kind == DataKind::Mixed || kind == DataKind::SkewedMixed)
            now = randomStretch ? DataKind::Random : DataKind::Text;
        else if (kind == DataKind::Turns)
            now = textTurn ? DataKind::Text : DataKind::Runs;
        switch (now) {
            case DataKind::Random:
                data.push_back(static_cast<std::uint8_t>(kind == DataKind::SkewedMixed ? random() % 64 : random()));
                break;
            case DataKind::Text: {
                const std::string word = kWords[random() % (sizeof kWords / sizeof kWords[0])];
                data.insert(data.end(), word.begin(), word.end());
                break;
            }
            case DataKind::Runs: {
                const std::size_t run = 1 + random() % 700;
                data.insert(data.end(), run, static_cast<std::uint8_t>(random() % 3));
                break;
            }
            case DataKind::Mixed:
            case DataKind::Turns:
            case DataKind::SkewedMixed:
                break;
        }
    }
    data.resize(size);
    return data;
}

}  // namespace lzh::test
