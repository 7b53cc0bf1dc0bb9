// The statistic kernels and their instruction-set dispatch.
#include "engine/statistic.h"

#include <algorithm>
#include <cmath>

#include "engine/instruction_sets.h"

namespace {

// Adds the coefficient pair at `pair` to the sums of the codes
// first[0 .. loci - 1] and second[0 .. loci - 1], first gene copy before
// second at each locus; Loci > 0 fixes the number of loci at compile time.
template <int Loci, bool Vex>
TARNIVO_INLINE void addLoci(double* sums, const int* first, const int* second, const double* pair,
                            int loci) {
#if defined(__SSE2__)
    const __m128d c = _mm_loadu_pd(pair);
    auto add = [sums, c](int code) {
        double* g = sums + code;
#if defined(TARNIVO_AVX2_DISPATCH)
        if (Vex) {
            // Only in the AVX2 build: the sum is read and written through
            // one indexed address (the compiler would compute it into a
            // register first). c + g is g + c exactly.
            __m128d t;
            __asm__("vaddpd %1, %2, %0\n\tvmovupd %0, %1"
                    : "=&x"(t), "+m"(*reinterpret_cast<__m128d*>(g))
                    : "x"(c));
            return;
        }
#endif
        _mm_storeu_pd(g, _mm_add_pd(_mm_loadu_pd(g), c));
    };
    if (Loci > 0) {
        // Every locus's first gene copy, then every locus's second: each
        // locus still gets its first copy before its second, and when both
        // copies carry the same allele, the second addition no longer
        // reads the sum right behind the first's pending store.
#pragma GCC unroll 16
        for (int i = 0; i < Loci; ++i) add(first[i]);
#pragma GCC unroll 16
        for (int i = 0; i < Loci; ++i) add(second[i]);
        return;
    }
    // The same in a loop, four loci per pass: the loci's sums are
    // disjoint, so only each locus's first-then-second order matters.
    for (const int* copies : {first, second}) {
        int i = 0;
        for (; i + 4 <= loci; i += 4) {
            add(copies[i]);
            add(copies[i + 1]);
            add(copies[i + 2]);
            add(copies[i + 3]);
        }
        for (; i < loci; ++i) add(copies[i]);
    }
#else
    const double cx = pair[0];
    const double cy = pair[1];
    const int n = Loci > 0 ? Loci : loci;
    for (int i = 0; i < n; ++i) {
        double* g = sums + first[i];
        g[0] += cx;
        g[1] += cy;
        double* h = sums + second[i];
        h[0] += cx;
        h[1] += cy;
    }
#endif
}

// Individual after individual, every locus in turn, first gene copy
// before second: each allele's sums still receive their terms in the
// order of a locus-by-locus pass (the loci have disjoint codes). The X
// and Y sums of an allele sit side by side and are added as one pair.
template <int Loci, bool Vex, class First, class Second, class Pair>
TARNIVO_INLINE void addIndividuals(const int* codes, int nbLoci, int count, const First& firstOf,
                                   const Second& secondOf, const Pair& pairOf, double* sums) {
    for (int k = 0; k < count; ++k)
        addLoci<Loci, Vex>(sums, codes + firstOf(k), codes + secondOf(k), pairOf(k), nbLoci);
}

// The statistic over `count` contributing individuals: the k-th adds the
// coefficient pair at pairOf(k) for its gene copies at codes + firstOf(k)
// and codes + secondOf(k).
template <bool Vex, class First, class Second, class Pair>
TARNIVO_INLINE double statisticOf(const int* codes, int nbLoci, int nbAlleles, int count, const First& firstOf,
                   const Second& secondOf, const Pair& pairOf, double* sums) {
    std::fill(sums, sums + 2 * (nbAlleles + 1), 0.0);
    // Up to 16 loci, a loop over the loci unrolled completely.
    switch (nbLoci) {
#define TARNIVO_LOCI_CASE(L)                                                             \
    case L:                                                                              \
        addIndividuals<L, Vex>(codes, nbLoci, count, firstOf, secondOf, pairOf, sums);        \
        break;
        TARNIVO_LOCI_CASE(1)
        TARNIVO_LOCI_CASE(2)
        TARNIVO_LOCI_CASE(3)
        TARNIVO_LOCI_CASE(4)
        TARNIVO_LOCI_CASE(5)
        TARNIVO_LOCI_CASE(6)
        TARNIVO_LOCI_CASE(7)
        TARNIVO_LOCI_CASE(8)
        TARNIVO_LOCI_CASE(9)
        TARNIVO_LOCI_CASE(10)
        TARNIVO_LOCI_CASE(11)
        TARNIVO_LOCI_CASE(12)
        TARNIVO_LOCI_CASE(13)
        TARNIVO_LOCI_CASE(14)
        TARNIVO_LOCI_CASE(15)
        TARNIVO_LOCI_CASE(16)
#undef TARNIVO_LOCI_CASE
    default:
        addIndividuals<0, Vex>(codes, nbLoci, count, firstOf, secondOf, pairOf, sums);
        break;
    }
    // The lengths, summed in allele order.
    double statistic = 0.0;
    int a = 1;
#if defined(__SSE2__)
    for (; a + 1 <= nbAlleles; a += 2) {
        const __m128d p = _mm_loadu_pd(sums + 2 * a);
        const __m128d q = _mm_loadu_pd(sums + 2 * a + 2);
        const __m128d x = _mm_unpacklo_pd(p, q);
        const __m128d y = _mm_unpackhi_pd(p, q);
        const __m128d length = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)));
        statistic += _mm_cvtsd_f64(length);
        statistic += _mm_cvtsd_f64(_mm_unpackhi_pd(length, length));
    }
#endif
    for (; a <= nbAlleles; ++a) {
        const double gx = sums[2 * a];
        const double gy = sums[2 * a + 1];
        statistic += std::sqrt(gx * gx + gy * gy);
    }
    return statistic;
}

}  // namespace

double gradientStatistic(const int* codes, int nbLoci, int nbIndividuals, int nbAlleles,
                         const int* rowOffsets, const double* coefficients, const int* active,
                         int activeCount, double* sums) {
    const int n = nbIndividuals;
    return statisticOf<false>(
        codes, nbLoci, nbAlleles, activeCount,
        [rowOffsets, active](int k) { return rowOffsets[active[k]]; },
        [rowOffsets, active, n](int k) { return rowOffsets[n + active[k]]; },
        [coefficients, active](int k) { return coefficients + 2 * active[k]; }, sums);
}

namespace {

void rowOffsetsPortable(const std::uint32_t* words, int count, int rows, int stride, int* offsets) {
    const RowRemainder remainder(rows);
    int j = 0;
#if defined(__SSE2__)
    // As RowRemainder::Row, four at a time: SSE2 multiplies 32-bit lanes
    // two at a time into 64 bits (the even lanes, then the odd ones); the
    // low halves of those products serve the remainder and the offset too.
    const __m128i magic = _mm_set1_epi64x(static_cast<long long>(remainder.Magic()));
    const __m128i shift = _mm_cvtsi32_si128(remainder.Shift());
    const __m128i divisor = _mm_set1_epi32(rows);
    const __m128i scale = _mm_set1_epi32(stride);
    // The four 32-bit lanes of the even and odd 64-bit results, in order.
    auto lanes = [](__m128i even, __m128i odd) {
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    };
    auto multiply = [&lanes](__m128i a, __m128i b) {
        return lanes(_mm_mul_epu32(a, b),
                     _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32)));
    };
    for (; j + 4 <= count; j += 4) {
        const __m128i v =
            _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + j)), 1);
        const __m128i quotient =
            lanes(_mm_srl_epi64(_mm_mul_epu32(v, magic), shift),
                  _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 32), magic), shift));
        const __m128i row = _mm_sub_epi32(v, multiply(quotient, divisor));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + j), multiply(row, scale));
    }
#endif
    const std::uint32_t step = static_cast<std::uint32_t>(stride);
    for (; j < count; ++j) offsets[j] = static_cast<int>(remainder.Row(words[j] >> 1) * step);
}

template <bool Vex, class Offsets>
TARNIVO_INLINE double resampleStatisticBody(const int* codes, int nbLoci, int nbIndividuals,
                                            int nbAlleles, const std::uint32_t* words,
                                            const int* rowStarts, const double* activePairs,
                                            const int* active, int activeCount, int* scratch,
                                            double* sums, const Offsets& offsetsOf) {
    // The source rows of the contributing individuals' gene copies first,
    // then the sums.
    const int n = nbIndividuals;
    const RowRemainder remainder(2 * n);
    int* firsts = scratch;
    int* seconds = scratch + activeCount;
    if (activeCount == n) {
        // Every individual contributes: one plain pass over all gene copies.
        offsetsOf(words, 2 * n, 2 * n, nbLoci, scratch);
    } else {
        for (int k = 0; k < activeCount; ++k) {
            const int j = active[k];
            firsts[k] = rowStarts[remainder.Row(words[j] >> 1)];
            seconds[k] = rowStarts[remainder.Row(words[n + j] >> 1)];
        }
    }
    return statisticOf<Vex>(
        codes, nbLoci, nbAlleles, activeCount, [firsts](int k) { return firsts[k]; },
        [seconds](int k) { return seconds[k]; },
        [activePairs](int k) { return activePairs + 2 * k; }, sums);
}

// (value mod divisor t), for a value below 2^31: as RowRemainder::Row.
inline std::uint32_t shuffleDraw(const ShuffleDivisors& d, int t, std::uint32_t value) {
    const std::uint32_t quotient = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(value) * d.magic[t]) >> d.shift[t]);
    return value - quotient * d.divisor[t];
}

#if defined(TARNIVO_AVX2_DISPATCH)
// draws[t] = (words[t] >> 1) mod divisor t for every draw, as shuffleDraw,
// eight at a time: the 64-bit products of the even lanes and of the odd
// ones, each shifted by its own lane's shift.
__attribute__((target("avx2"))) inline void shuffleDrawsAvx2(const std::uint32_t* words,
                                                             const ShuffleDivisors& d,
                                                             int* draws) {
    const int count = d.Draws();
    const __m256i low = _mm256_set1_epi64x(0xffffffffLL);
    int t = 0;
    for (; t + 8 <= count; t += 8) {
        const __m256i magic = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&d.magic[t]));
        const __m256i shift = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&d.shift[t]));
        const __m256i divisor =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&d.divisor[t]));
        const __m256i v = _mm256_srli_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + t)), 1);
        const __m256i even = _mm256_srlv_epi64(_mm256_mul_epu32(v, magic),
                                               _mm256_and_si256(shift, low));
        const __m256i odd = _mm256_srlv_epi64(
            _mm256_mul_epu32(_mm256_srli_epi64(v, 32), _mm256_srli_epi64(magic, 32)),
            _mm256_srli_epi64(shift, 32));
        const __m256i quotient = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(draws + t),
                            _mm256_sub_epi32(v, _mm256_mullo_epi32(quotient, divisor)));
    }
    for (; t < count; ++t) draws[t] = static_cast<int>(shuffleDraw(d, t, words[t] >> 1));
}
#endif

// The statistic of a resample of whole individuals: the order of the
// individuals shuffled in place (each entry the offset of its source
// individual's first gene copy; the second sits n rows further), then the
// sums over the contributing individuals.
template <bool Vex>
TARNIVO_INLINE double individualStatisticBody(const int* codes, int nbLoci, int nbIndividuals,
                                              int nbAlleles, const std::uint32_t* words,
                                              const int* rowStarts, const ShuffleDivisors& divisors,
                                              const double* activePairs, const int* active,
                                              int activeCount, int* scratch, double* sums) {
    const int n = nbIndividuals;
    int* order = scratch;
    std::copy(rowStarts, rowStarts + n, order);
    // Draw t swaps position i = n - 1 - t.
    auto swap = [order](int i, int j) {
        const int t = order[i];
        order[i] = order[j];
        order[j] = t;
    };
#if defined(TARNIVO_AVX2_DISPATCH)
    if constexpr (Vex) {
        // The draws first, eight at a time (they do not depend on the
        // swaps), then the swaps.
        int* draws = scratch + n;
        shuffleDrawsAvx2(words, divisors, draws);
        for (int t = 0; t < divisors.Draws(); ++t) swap(n - 1 - t, draws[t]);
    } else
#endif
    {
        for (int t = 0; t < divisors.Draws(); ++t)
            swap(n - 1 - t, static_cast<int>(shuffleDraw(divisors, t, words[t] >> 1)));
    }
    const int second = n * nbLoci;
    auto pairOf = [activePairs](int k) { return activePairs + 2 * k; };
    if (activeCount == n)
        return statisticOf<Vex>(
            codes, nbLoci, nbAlleles, n, [order](int k) { return order[k]; },
            [order, second](int k) { return order[k] + second; }, pairOf, sums);
    return statisticOf<Vex>(
        codes, nbLoci, nbAlleles, activeCount, [order, active](int k) { return order[active[k]]; },
        [order, active, second](int k) { return order[active[k]] + second; }, pairOf, sums);
}

double individualStatisticPortable(const int* codes, int nbLoci, int nbIndividuals,
                                   int nbAlleles, const std::uint32_t* words, const int* rowStarts,
                                   const ShuffleDivisors& divisors, const double* activePairs,
                                   const int* active, int activeCount, int* scratch,
                                   double* sums) {
    return individualStatisticBody<false>(codes, nbLoci, nbIndividuals, nbAlleles, words,
                                          rowStarts, divisors, activePairs, active, activeCount,
                                          scratch, sums);
}

double resampleStatisticPortable(const int* codes, int nbLoci, int nbIndividuals, int nbAlleles,
                                 const std::uint32_t* words, const int* rowStarts,
                                 const double* activePairs, const int* active, int activeCount,
                                 int* scratch, double* sums) {
    return resampleStatisticBody<false>(codes, nbLoci, nbIndividuals, nbAlleles, words,
                                        rowStarts, activePairs, active, activeCount, scratch,
                                        sums, &rowOffsetsPortable);
}

#if defined(TARNIVO_AVX2_DISPATCH)
__attribute__((target("avx2"))) void rowOffsetsAvx2(const std::uint32_t* words, int count,
                                                    int rows, int stride, int* offsets) {
    // As RowRemainder::Row, eight at a time: the quotient from the 64-bit
    // product of each value and the magic number (the even lanes, then the
    // odd ones), the remainder and the offset in 32-bit integers (every
    // product below 2^31).
    const RowRemainder remainder(rows);
    const __m256i magic = _mm256_set1_epi64x(static_cast<long long>(remainder.Magic()));
    const __m128i shift = _mm_cvtsi32_si128(remainder.Shift());
    const __m256i divisor = _mm256_set1_epi32(rows);
    const __m256i scale = _mm256_set1_epi32(stride);
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256i v = _mm256_srli_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + j)), 1);
        const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(v, magic), shift);
        const __m256i odd =
            _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), magic), shift);
        const __m256i quotient = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
        const __m256i row = _mm256_sub_epi32(v, _mm256_mullo_epi32(quotient, divisor));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets + j),
                            _mm256_mullo_epi32(row, scale));
    }
    for (; j < count; ++j)
        offsets[j] = static_cast<int>(remainder.Row(words[j] >> 1)) * stride;
}

__attribute__((target("avx2"))) double resampleStatisticAvx2(
    const int* codes, int nbLoci, int nbIndividuals, int nbAlleles, const std::uint32_t* words,
    const int* rowStarts, const double* activePairs, const int* active, int activeCount,
    int* scratch, double* sums) {
    return resampleStatisticBody<true>(codes, nbLoci, nbIndividuals, nbAlleles, words,
                                       rowStarts, activePairs, active, activeCount, scratch,
                                       sums, &rowOffsetsAvx2);
}

__attribute__((target("avx2"))) double individualStatisticAvx2(
    const int* codes, int nbLoci, int nbIndividuals, int nbAlleles, const std::uint32_t* words,
    const int* rowStarts, const ShuffleDivisors& divisors, const double* activePairs,
    const int* active, int activeCount, int* scratch, double* sums) {
    return individualStatisticBody<true>(codes, nbLoci, nbIndividuals, nbAlleles, words,
                                         rowStarts, divisors, activePairs, active, activeCount,
                                         scratch, sums);
}

#endif

}  // namespace

void resampleSourceRows(const StatisticKernels& kernels, const std::uint32_t* words,
                        int nbIndividuals, const int* active, int activeCount, int* rows) {
    const int n = nbIndividuals;
    if (activeCount == n) {
        // Every individual contributes: the rows of all gene copies in order.
        kernels.rowOffsets(words, 2 * n, 2 * n, 1, rows);
        return;
    }
    const RowRemainder remainder(2 * n);
    for (int k = 0; k < activeCount; ++k) {
        const int j = active[k];
        rows[k] = static_cast<int>(remainder.Row(words[j] >> 1));
        rows[activeCount + k] = static_cast<int>(remainder.Row(words[n + j] >> 1));
    }
}

void shuffledSourceRows(const std::uint32_t* words, int nbIndividuals,
                        const ShuffleDivisors& divisors, const int* active, int activeCount,
                        int* order, int* rows) {
    const int n = nbIndividuals;
    for (int i = 0; i < n; ++i) order[i] = i;
    for (int t = 0; t < divisors.Draws(); ++t) {
        const int i = n - 1 - t;
        const int j = static_cast<int>(shuffleDraw(divisors, t, words[t] >> 1));
        const int kept = order[i];
        order[i] = order[j];
        order[j] = kept;
    }
    for (int k = 0; k < activeCount; ++k) {
        rows[k] = order[active[k]];
        rows[activeCount + k] = order[active[k]] + n;
    }
}

void ShuffleDivisors::Prepare(int individuals) {
    const int count = individuals > 1 ? individuals - 1 : 0;
    divisor.resize(count);
    magic.resize(count);
    shift.resize(count);
    for (int t = 0; t < count; ++t) {
        const RowRemainder remainder(individuals - t);
        divisor[t] = static_cast<std::uint32_t>(individuals - t);
        magic[t] = remainder.Magic();
        shift[t] = static_cast<std::uint32_t>(remainder.Shift());
    }
}

void ShuffleDivisors::Clear() {
    divisor = std::vector<std::uint32_t>();
    magic = std::vector<std::uint32_t>();
    shift = std::vector<std::uint32_t>();
}

bool processorHasAvx2() {
#if defined(TARNIVO_AVX2_DISPATCH)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

StatisticKernels statisticKernels(bool allowWide) {
    StatisticKernels k;
#if defined(TARNIVO_AVX2_DISPATCH)
    if (allowWide && processorHasAvx2()) {
        k.wide = true;
        k.resampleStatistic = &resampleStatisticAvx2;
        k.rowOffsets = &rowOffsetsAvx2;
        k.individualResampleStatistic = &individualStatisticAvx2;
        return k;
    }
#else
    (void)allowWide;
#endif
    k.resampleStatistic = &resampleStatisticPortable;
    k.rowOffsets = &rowOffsetsPortable;
    k.individualResampleStatistic = &individualStatisticPortable;
    return k;
}
