// The statistic kernels: the sum over alleles of the length of the fitted
// gradient, for the data and for a resample drawn from generator words,
// in a portable (SSE2) build and an AVX2 build chosen once per computation.
#pragma once

#include <cstdint>
#include <vector>

// value mod rows, exactly, for a draw value 0 .. 2^31 - 1 and 1 <= rows <
// 2^31, with one multiplication by a reciprocal: with l = ceil(log2 rows),
// s = 31 + l and m = ceil(2^s / rows), (value x m) >> s is the quotient
// for every value below 2^31 (m x rows - 2^s < rows <= 2^l).
class RowRemainder {
public:
    // rows below 1 (no gene copies, nothing to draw) count as 1.
    explicit RowRemainder(int rows) : divisor_(static_cast<std::uint32_t>(rows > 0 ? rows : 1)) {
        int l = 0;
        while ((std::uint64_t{1} << l) < divisor_) ++l;
        shift_ = 31 + l;
        // Below 2^32: 2^s / rows < 2^(31 + l) / 2^(l - 1).
        magic_ = static_cast<std::uint32_t>(((std::uint64_t{1} << shift_) + divisor_ - 1) / divisor_);
    }
    std::uint32_t Row(std::uint32_t value) const {
        const std::uint32_t quotient =
            static_cast<std::uint32_t>((static_cast<std::uint64_t>(value) * magic_) >> shift_);
        return value - quotient * divisor_;
    }
    // Row(v) = v - ((v x Magic()) >> Shift()) x rows, for every v below 2^31.
    std::uint32_t Magic() const { return magic_; }
    int Shift() const { return shift_; }

private:
    std::uint32_t divisor_;
    int shift_;
    std::uint32_t magic_;
};

// The divisors of the shuffle of n individuals in the order of its draws:
// draw t (t = 0 .. n - 2) is taken modulo n - t, its remainder found as
// RowRemainder(n - t) finds it, from its magic number and shift. Three
// arrays side by side, so that eight draws are worked out at once.
struct ShuffleDivisors {
    std::vector<std::uint32_t> divisor;
    std::vector<std::uint32_t> magic;
    std::vector<std::uint32_t> shift;
    // The draws of n individuals (none for fewer than two).
    void Prepare(int individuals);
    void Clear();
    int Draws() const { return static_cast<int>(divisor.size()); }
};

// Sum over alleles 1..nbAlleles of the length of the fitted gradient, the
// gene copy of row j being the packed row at rowOffsets[j]; packed codes
// are doubled allele codes (DataLayout::packedCodes); only the individuals
// listed in active[0 .. activeCount - 1] contribute (LocalFit::active, all
// below nbIndividuals); sums holds 2 x (nbAlleles + 1) doubles of scratch.
double gradientStatistic(const int* codes, int nbLoci, int nbIndividuals, int nbAlleles,
                         const int* rowOffsets, const double* coefficients, const int* active,
                         int activeCount, double* sums);

// gradientStatistic of the resample drawn from the generator words: for
// each of the 2 x nbIndividuals gene copies in order one word, the copy
// becoming source row s = (word >> 1) mod rows (word >> 1 is the value
// rand() returns), found at rowStarts[s] = s x nbLoci (identityOffsets);
// rows are worked out for the contributing individuals only; activePairs
// holds their coefficient pairs (LocalFit::activePairs); scratch holds
// 2 x activeCount ints.
using ResampleStatisticKernel = double (*)(const int* codes, int nbLoci, int nbIndividuals,
                                           int nbAlleles, const std::uint32_t* words,
                                           const int* rowStarts, const double* activePairs,
                                           const int* active, int activeCount, int* scratch,
                                           double* sums);
// gradientStatistic of the resample of whole individuals drawn from the
// generator words: from the identity order 0 .. n - 1 (n = nbIndividuals),
// for i from n - 1 down to 1 one word, j = (word >> 1) mod (i + 1),
// positions i and j swapped; target individual i then receives both gene
// copies of source individual order[i], its first as the first (row
// order[i]) and its second as the second (row n + order[i]). n - 1 words
// (divisors prepared for n); rowStarts[s] = s x nbLoci (identityOffsets);
// activePairs and active as above; scratch holds 2 x nbIndividuals ints.
using IndividualResampleKernel = double (*)(const int* codes, int nbLoci, int nbIndividuals,
                                            int nbAlleles, const std::uint32_t* words,
                                            const int* rowStarts, const ShuffleDivisors& divisors,
                                            const double* activePairs, const int* active,
                                            int activeCount, int* scratch, double* sums);
// offsets[j] = ((words[j] >> 1) mod rows) x stride for j below count, the
// remainder exact for every word; needs 1 <= rows and rows x stride below
// 2^31. RowRemainder's way, eight at a time with AVX2, four with SSE2.
using RowOffsetsKernel = void (*)(const std::uint32_t* words, int count, int rows, int stride,
                                  int* offsets);

// The builds one computation uses, chosen at its set-up.
struct StatisticKernels {
    // The AVX2 builds (also of the fit's normal matrix).
    bool wide = false;
    ResampleStatisticKernel resampleStatistic = nullptr;
    RowOffsetsKernel rowOffsets = nullptr;
    IndividualResampleKernel individualResampleStatistic = nullptr;
};

// The source rows of one resample's gene copies for the contributing
// individuals, for a statistic over the compact codes (compactStatistics):
// rows[k] the first gene copy of the k-th contributing individual
// (active[k]), rows[activeCount + k] its second. Gene copies drawn one by
// one: copy j from row (words[j] >> 1) mod 2n, as the resample kernels
// draw them.
void resampleSourceRows(const StatisticKernels& kernels, const std::uint32_t* words,
                        int nbIndividuals, const int* active, int activeCount, int* rows);
// Whole individuals: the shuffle of the individual resample kernel
// (order: scratch of nbIndividuals ints), target individual i receiving
// rows order[i] and nbIndividuals + order[i].
void shuffledSourceRows(const std::uint32_t* words, int nbIndividuals,
                        const ShuffleDivisors& divisors, const int* active, int activeCount,
                        int* order, int* rows);

// Whether this processor runs AVX2 instructions.
bool processorHasAvx2();
// The AVX2 builds when allowWide and the processor has AVX2, otherwise the
// portable ones; the same results either way.
StatisticKernels statisticKernels(bool allowWide);
