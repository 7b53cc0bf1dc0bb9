#include "engine/generator_jump.h"

#include <algorithm>

// The matrix arithmetic has no branch worth guiding a fuzzer, and its
// inner loop would cost most of a fuzzed computation with coverage
// tracing: left out of the coverage instrumentation (memory checks stay).
#if defined(__clang__) && __clang_major__ >= 13
#define TARNIVO_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define TARNIVO_NO_COVERAGE
#endif

namespace {

// out[i] = sum over j of columns[j][i] x history[j], modulo 2^32; the loop
// over the 32 lanes of a column vectorises.
inline __attribute__((always_inline)) void applyColumns(const std::uint32_t* columns, const std::uint32_t* history,
                         std::uint32_t* out) {
    constexpr int lanes = GeneratorJumps::kLanes;
    alignas(64) std::uint32_t sum[lanes] = {};
    for (int j = 0; j < GeneratorJumps::kDegree; ++j) {
        const std::uint32_t h = history[j];
        const std::uint32_t* column = columns + j * lanes;
        for (int i = 0; i < lanes; ++i) sum[i] += column[i] * h;
    }
    std::copy(sum, sum + GeneratorJumps::kDegree, out);
}

TARNIVO_NO_COVERAGE void applyPortable(const std::uint32_t* columns, const std::uint32_t* history, std::uint32_t* out) {
    applyColumns(columns, history, out);
}

#if defined(__GNUC__) && defined(__x86_64__)
TARNIVO_NO_COVERAGE __attribute__((target("avx2"))) void applyAvx2(const std::uint32_t* columns,
                                               const std::uint32_t* history, std::uint32_t* out) {
    applyColumns(columns, history, out);
}

#endif

bool cpuHasAvx2() {
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

}  // namespace

GeneratorJumps::GeneratorJumps() : wide_(cpuHasAvx2()) {}

void GeneratorJumps::AllowWide(bool allowed) { wide_ = allowed && cpuHasAvx2(); }

void GeneratorJumps::Apply(const std::uint32_t* columns, const std::uint32_t* history,
                           std::uint32_t* out, bool wide) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (wide) {
        applyAvx2(columns, history, out);
        return;
    }
#endif
    applyPortable(columns, history, out);
}

void GeneratorJumps::Prepare(int stride, int maxBlocks) {
    if (stride < 0) stride = 0;
    if (maxBlocks < 0) maxBlocks = 0;
    stride_ = stride;
    maxBlocks_ = maxBlocks;
    lowCount_ = (maxBlocks < kLow ? maxBlocks : kLow - 1) + 1;
    const int highCount = maxBlocks / kLow;
    columns_.assign(static_cast<std::size_t>(lowCount_ + highCount) * kMatrixWords, 0u);
    std::uint32_t* base = columns_.data();
    auto matrix = [base](int index) { return base + static_cast<std::size_t>(index) * kMatrixWords; };
    // Matrix 0: no jump.
    for (int j = 0; j < kDegree; ++j) base[static_cast<std::size_t>(j) * kLanes + j] = 1u;
    if (maxBlocks == 0) return;
    // Matrix 1: column j is the history after stride words drawn from the
    // history that is 1 at word j and 0 elsewhere.
    std::uint32_t* one = matrix(1);
    std::vector<std::uint32_t> words(kDegree + static_cast<std::size_t>(stride));
    for (int j = 0; j < kDegree; ++j) {
        std::fill(words.begin(), words.end(), 0u);
        words[j] = 1u;
        GlibcRandom::Extend(words.data(), stride);
        std::copy(words.begin() + stride, words.begin() + stride + kDegree,
                  one + static_cast<std::size_t>(j) * kLanes);
    }
    // left x right: column j of the product is left applied to column j of
    // right.
    const bool wide = wide_;
    auto product = [wide](const std::uint32_t* left, const std::uint32_t* right, std::uint32_t* out) {
        for (int j = 0; j < kDegree; ++j) Apply(left, right + j * kLanes, out + j * kLanes, wide);
    };
    // Matrix k = matrix 1 x matrix k - 1.
    for (int k = 2; k < lowCount_; ++k) product(one, matrix(k - 1), matrix(k));
    // kLow blocks = 1 + (kLow - 1) blocks; then each multiple from the one
    // before.
    for (int a = 1; a <= highCount; ++a)
        product(a == 1 ? one : matrix(lowCount_ + a - 2),
                a == 1 ? matrix(kLow - 1) : matrix(lowCount_), matrix(lowCount_ + a - 1));
}

void GeneratorJumps::Clear() {
    stride_ = -1;
    maxBlocks_ = -1;
    lowCount_ = 0;
    columns_ = std::vector<std::uint32_t>();
}

void GeneratorJumps::Jump(int blocks, const std::uint32_t* history, std::uint32_t* out) const {
    const int high = blocks / kLow;
    const int low = blocks % kLow;
    if (high == 0) {
        if (low == 0)
            std::copy(history, history + kDegree, out);
        else
            Apply(Low(low), history, out, wide_);
        return;
    }
    if (low == 0) {
        Apply(High(high), history, out, wide_);
        return;
    }
    // Powers of one matrix: the order of the two does not matter.
    std::uint32_t middle[kDegree];
    Apply(High(high), history, middle, wide_);
    Apply(Low(low), middle, out, wide_);
}

void GeneratorJumps::Prefetch(int blocks) const {
    if (blocks <= 0 || blocks > maxBlocks_) return;
    auto fetch = [](const std::uint32_t* matrix) {
        const char* bytes = reinterpret_cast<const char*>(matrix);
        for (std::size_t k = 0; k < kMatrixWords * sizeof(std::uint32_t); k += 64)
            __builtin_prefetch(bytes + k);
    };
    if (blocks / kLow > 0) fetch(High(blocks / kLow));
    if (blocks % kLow > 0) fetch(Low(blocks % kLow));
}
