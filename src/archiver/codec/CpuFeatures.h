#pragma once
// What this CPU runs beyond the x86-64 baseline, asked once for the whole
// codec. The codec's builds for a feature (the block decoder's BMI2 shifts,
// the CRC's carry-less folds, the near-optimal path's AVX2 vectors) each take
// their choice from here, and tests compare every build the CPU can run.

namespace lzh {

struct CpuFeatures {
    bool bmi2 = false;    // BMI1 and BMI2: shifts by a register in one step, bit counts
    bool avx2 = false;    // 256-bit integer vectors (with BMI1/BMI2, as every such CPU has)
    bool pclmul = false;  // carry-less multiplication on 128 bits
};

const CpuFeatures& cpuFeatures();

}  // namespace lzh
