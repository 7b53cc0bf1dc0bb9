// The compact layout of the allele codes and the statistic of several
// resamples over it, block by block.
#include "engine/compact_codes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/instruction_sets.h"

namespace {

// The codes of one gene copy in a block fill at most one cache line.
constexpr int kBlockBytes = 64;
// The sums of one block for one resample stay small (16 KB at most,
// unless a single locus needs more).
constexpr int kMaxBlockSlots = 1024;

// A locus's codes run from 0 (missing) to its allele count (place p gives p + 1), so 255 alleles
// still fit in one byte; 300 alleles need two.
int widthFor(int alleles) {
    if (alleles <= 0xff) return 1;
    if (alleles <= 0xffff) return 2;
    return 4;
}

// The blocks of loci with these allele counts, their codes' places and
// the storage; the codes themselves are written after.
void layBlocks(const std::vector<int>& counts, int rows, CompactCodes& c) {
    // Loci are grouped greedily from the left; a block grows while the next locus has the same
    // width and the widened stride times the loci stays within kMaxBlockSlots.
    c.blocks.clear();
    c.rows = rows;
    c.loci = static_cast<int>(counts.size());
    c.alleleCount = counts;
    c.blockSlots = 0;
    std::size_t bytes = 0;
    int i = 0;
    while (i < c.loci) {
        CodeBlock b;
        b.firstLocus = i;
        b.width = widthFor(counts[i]);
        // One slot per allele plus slot 0 for missing alleles.
        b.stride = counts[i] + 1;
        b.loci = 1;
        // 64 one-byte, 32 two-byte or 16 four-byte codes, so one row of a block fits in a cache
        // line.
        const int most = kBlockBytes / b.width;
        while (b.loci < most && i + b.loci < c.loci) {
            const int next = counts[i + b.loci];
            if (widthFor(next) != b.width) break;
            // The stride is the widest locus's in the block: counts {2, 2, 3} give stride 4 and 12
            // slots.
            const int stride = std::max(b.stride, next + 1);
            // With 100 alleles per locus (stride 101), ten loci take 1010 slots and the eleventh
            // would take 1111, so the block stops at ten; a single locus over the limit still gets
            // a block of its own, since b.loci starts at 1.
            if (static_cast<long long>(stride) * (b.loci + 1) > kMaxBlockSlots) break;
            b.stride = stride;
            ++b.loci;
        }
        b.rowBytes = b.loci * b.width;
        // Each block on a cache line of its own.
        bytes = (bytes + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
        b.codes = bytes;
        bytes += static_cast<std::size_t>(rows) * b.rowBytes;
        c.blockSlots = std::max(c.blockSlots, b.loci * b.stride);
        c.blocks.push_back(b);
        i += b.loci;
    }
    // Zero-filled, so every code is 0 (missing) until written.
    c.allocate(bytes);
}

// memcpy writes the two- and four-byte codes at any alignment; the width chosen by widthFor keeps
// the narrowing casts from losing bits.
void putCode(const CodeBlock& b, std::uint8_t* data, int row, int locus, std::uint32_t code) {
    std::uint8_t* at = data + b.codes + static_cast<std::size_t>(row) * b.rowBytes +
                       static_cast<std::size_t>(locus - b.firstLocus) * b.width;
    if (b.width == 1) {
        *at = static_cast<std::uint8_t>(code);
    } else if (b.width == 2) {
        const std::uint16_t v = static_cast<std::uint16_t>(code);
        std::memcpy(at, &v, sizeof v);
    } else {
        std::memcpy(at, &code, sizeof code);
    }
}

std::uint32_t getCode(const CodeBlock& b, const std::uint8_t* data, int row, int locus) {
    const std::uint8_t* at = data + b.codes + static_cast<std::size_t>(row) * b.rowBytes +
                             static_cast<std::size_t>(locus - b.firstLocus) * b.width;
    if (b.width == 1) return *at;
    if (b.width == 2) {
        std::uint16_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    std::uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The block of each locus.
std::vector<int> blockOfLoci(const CompactCodes& c) {
    // Each locus lies in exactly one block, so every entry is written.
    std::vector<int> of(c.loci > 0 ? c.loci : 0, 0);
    for (int b = 0; b < static_cast<int>(c.blocks.size()); ++b)
        for (int l = 0; l < c.blocks[b].loci; ++l) of[c.blocks[b].firstLocus + l] = b;
    return of;
}

// Adds the pair of every contributing individual to the sums of its two
// gene copies' codes in one block: the first copy's at every locus, then
// the second's (each locus still gets its first copy before its second;
// the loci's slots are disjoint). Step: 2 x stride, when fixed at compile
// time (0: b.stride).
template <class Code, int Step>
TARNIVO_INLINE void addBlock(const CodeBlock& b, const std::uint8_t* codes, const int* firsts,
                             const int* seconds, const double* pairs, int activeCount,
                             double* sums) {
    const int loci = b.loci;
    // Each slot holds an x and a y sum, so a locus's slots span 2 x stride doubles.
    const int step = Step > 0 ? Step : 2 * b.stride;
    const std::size_t rowBytes = static_cast<std::size_t>(b.rowBytes);
    // The rows a few individuals ahead are asked for early: resampled rows
    // come in no order a prefetcher could follow.
    constexpr int kAhead = 4;
    // Prefetching stops kAhead individuals before the end, so firsts and seconds are never read
    // past activeCount.
    const int ahead = activeCount > kAhead ? activeCount - kAhead : 0;
    for (int k = 0; k < activeCount; ++k) {
        if (k < ahead) {
            __builtin_prefetch(codes + static_cast<std::size_t>(firsts[k + kAhead]) * rowBytes);
            __builtin_prefetch(codes + static_cast<std::size_t>(seconds[k + kAhead]) * rowBytes);
        }
        const Code* first =
            reinterpret_cast<const Code*>(codes + static_cast<std::size_t>(firsts[k]) * rowBytes);
        const Code* second =
            reinterpret_cast<const Code*>(codes + static_cast<std::size_t>(seconds[k]) * rowBytes);
#if defined(__SSE2__)
        // Both coefficients of the pair are loaded together and added to a slot's x and y sums at
        // once.
        const __m128d c = _mm_loadu_pd(pairs + 2 * k);
        for (const Code* copy : {first, second}) {
            double* g = sums;
            int l = 0;
            // Four loci per pass; their slots are disjoint, so the four read-modify-writes do not
            // depend on one another.
            for (; l + 4 <= loci; l += 4, g += 4 * step) {
                // Code 0 lands on the locus's slot 0, where missing alleles gather.
                double* a = g + 2 * static_cast<int>(copy[l]);
                double* e = g + step + 2 * static_cast<int>(copy[l + 1]);
                double* f = g + 2 * step + 2 * static_cast<int>(copy[l + 2]);
                double* h = g + 3 * step + 2 * static_cast<int>(copy[l + 3]);
                _mm_storeu_pd(a, _mm_add_pd(_mm_loadu_pd(a), c));
                _mm_storeu_pd(e, _mm_add_pd(_mm_loadu_pd(e), c));
                _mm_storeu_pd(f, _mm_add_pd(_mm_loadu_pd(f), c));
                _mm_storeu_pd(h, _mm_add_pd(_mm_loadu_pd(h), c));
            }
            for (; l < loci; ++l, g += step) {
                double* a = g + 2 * static_cast<int>(copy[l]);
                _mm_storeu_pd(a, _mm_add_pd(_mm_loadu_pd(a), c));
            }
        }
#else
        const double cx = pairs[2 * k];
        const double cy = pairs[2 * k + 1];
        for (const Code* copy : {first, second}) {
            double* g = sums;
            for (int l = 0; l < loci; ++l, g += step) {
                double* a = g + 2 * static_cast<int>(copy[l]);
                a[0] += cx;
                a[1] += cy;
            }
        }
#endif
    }
}

// Dispatches on the code width so that each element type reads its codes directly; the strides 2,
// 3 and 4 of one-byte blocks get a fixed step.
void addBlockOf(const CodeBlock& b, const std::uint8_t* codes, const int* firsts,
                const int* seconds, const double* pairs, int activeCount, double* sums) {
    switch (b.width) {
        case 1:
            // Biallelic loci (with or without missing alleles): the slots'
            // step known at compile time.
            if (b.stride == 2)
                addBlock<std::uint8_t, 4>(b, codes, firsts, seconds, pairs, activeCount, sums);
            else if (b.stride == 3)
                addBlock<std::uint8_t, 6>(b, codes, firsts, seconds, pairs, activeCount, sums);
            else if (b.stride == 4)
                addBlock<std::uint8_t, 8>(b, codes, firsts, seconds, pairs, activeCount, sums);
            else
                addBlock<std::uint8_t, 0>(b, codes, firsts, seconds, pairs, activeCount, sums);
            break;
        case 2:
            addBlock<std::uint16_t, 0>(b, codes, firsts, seconds, pairs, activeCount, sums);
            break;
        default:
            addBlock<std::uint32_t, 0>(b, codes, firsts, seconds, pairs, activeCount, sums);
            break;
    }
}

}  // namespace

void CompactCodes::allocate(std::size_t bytes) {
    // The extra 64 bytes leave room to move the start onto a cache line.
    storage_.assign(bytes + kBlockBytes, 0);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(storage_.data());
    // An address 10 past a multiple of 64 gives a start of 54, and an aligned one gives 0 (the
    // outer modulo).
    start_ = static_cast<std::size_t>((kBlockBytes - at % kBlockBytes) % kBlockBytes);
}

// The members are default-initialised first, so the assignment below starts from empty storage.
CompactCodes::CompactCodes(const CompactCodes& other) { *this = other; }

CompactCodes& CompactCodes::operator=(const CompactCodes& other) {
    if (this == &other) return *this;
    blocks = other.blocks;
    alleleCount = other.alleleCount;
    rows = other.rows;
    loci = other.loci;
    blockSlots = other.blockSlots;
    const std::size_t bytes =
        other.storage_.empty() ? 0 : other.storage_.size() - kBlockBytes;
    if (other.storage_.empty()) {
        storage_.clear();
        start_ = 0;
    } else {
        // Allocating anew aligns the copy on its own address; copying the other's raw storage
        // would carry an offset that fits only the other's address.
        allocate(bytes);
        std::memcpy(data(), other.data(), bytes);
    }
    return *this;
}

void CompactCodes::clear() {
    // Assigning new empty vectors lets their storage go instead of only emptying them.
    blocks = std::vector<CodeBlock>();
    alleleCount = std::vector<int>();
    storage_ = std::vector<std::uint8_t>();
    start_ = 0;
    rows = 0;
    loci = 0;
    blockSlots = 0;
}

int buildCompactCodes(const GenotypeTable& genotypes, int individuals, int loci,
                      std::vector<int>& alleleOffsets, CompactCodes& codes) {
    // Negative counts are taken as zero, giving empty lists and no blocks.
    const int rows = 2 * std::max(individuals, 0);
    loci = std::max(loci, 0);
    // The allele lists, gene copy after gene copy (the rows' order): a value
    // joins its locus's list at its first appearance, values equal as
    // numbers sharing a place. engineOf[i][t]: the place in list i of the
    // table's value t of locus i (-1 until it appears).
    std::vector<std::vector<double>> lists(loci);
    std::vector<std::vector<int>> engineOf(loci);
    for (int i = 0; i < loci; ++i) engineOf[i].assign(genotypes.values(i).size(), -1);
    // Rows outside and loci inside, so each locus's list follows gene copy order; engineOf records
    // each table value the first time it is seen, so later rows skip the search.
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < loci; ++i) {
            const std::uint32_t t = genotypes.place(j, i);
            int& place = engineOf[i][t];
            if (place >= 0) continue;
            const double v = genotypes.values(i)[t];
            std::vector<double>& list = lists[i];
            // The search compares doubles, so table values equal as numbers share one place.
            const auto found = std::find(list.begin(), list.end(), v);
            // A new value gets the list's size before the push, that is, the place it is about to
            // take.
            place = static_cast<int>(found - list.begin());
            if (found == list.end()) list.push_back(v);
        }
    }
    std::vector<int> counts(loci, 0);
    // Running sums of the counts: counts {2, 3} give offsets {0, 2, 5} and a total of 5.
    alleleOffsets.assign(loci + 1, 0);
    int total = 0;
    for (int i = 0; i < loci; ++i) {
        alleleOffsets[i] = total;
        counts[i] = static_cast<int>(lists[i].size());
        total += counts[i];
    }
    alleleOffsets[loci] = total;
    layBlocks(counts, rows, codes);
    std::uint8_t* data = codes.data();
    for (const CodeBlock& b : codes.blocks) {
        for (int j = 0; j < rows; ++j) {
            for (int i = b.firstLocus; i < b.firstLocus + b.loci; ++i) {
                const std::uint32_t t = genotypes.place(j, i);
                // A missing value gets code 0 rather than its place + 1, so its sums go to slot 0.
                const std::uint32_t code =
                    genotypes.values(i)[t] == -1.0 ? 0u
                                                   : static_cast<std::uint32_t>(engineOf[i][t] + 1);
                putCode(b, data, j, i, code);
            }
        }
    }
    return total;
}

void compactRecodedCodes(const myMatrix<int>& alleleCodes, const std::vector<int>& alleleOffsets,
                         CompactCodes& codes) {
    // A matrix without storage gives no rows and no loci, so the layout is empty.
    const int rows = alleleCodes.hasStorage() ? alleleCodes.nx : 0;
    const int loci = alleleCodes.hasStorage() ? alleleCodes.ny : 0;
    std::vector<int> counts(loci, 0);
    // Each locus's allele count is the gap between its offset and the next.
    for (int i = 0; i < loci; ++i) counts[i] = alleleOffsets[i + 1] - alleleOffsets[i];
    layBlocks(counts, rows, codes);
    std::uint8_t* data = codes.data();
    const std::vector<int> blockOf = blockOfLoci(codes);
    for (int i = 0; i < loci; ++i)
        for (int j = 0; j < rows; ++j) {
            const int code = alleleCodes(j, i);
            // Global code offset + p + 1 becomes p + 1; 0 stays 0.
            putCode(codes.blocks[blockOf[i]], data, j, i,
                    code == 0 ? 0u : static_cast<std::uint32_t>(code - alleleOffsets[i]));
        }
}

myMatrix<int> expandCompactCodes(const CompactCodes& codes, const std::vector<int>& alleleOffsets) {
    myMatrix<int> out(codes.rows, codes.loci, 0);
    const std::vector<int> blockOf = blockOfLoci(codes);
    for (int i = 0; i < codes.loci; ++i)
        for (int j = 0; j < codes.rows; ++j) {
            const std::uint32_t code = getCode(codes.blocks[blockOf[i]], codes.data(), j, i);
            // Undoes compactRecodedCodes: local p + 1 goes back to offset + p + 1.
            out(j, i) = code == 0 ? 0 : alleleOffsets[i] + static_cast<int>(code);
        }
    return out;
}

void compactStatistics(const CompactCodes& codes, int count, const int* const* firsts,
                       const int* const* seconds, const double* pairs, int activeCount,
                       double* sums, double* statistics) {
    // Each resample's statistic is built up block by block, so it starts at zero.
    for (int g = 0; g < count; ++g) statistics[g] = 0.0;
    const std::uint8_t* data = codes.data();
    for (const CodeBlock& b : codes.blocks) {
        const std::uint8_t* blockCodes = data + b.codes;
        const int slots = b.loci * b.stride;
        for (int g = 0; g < count; ++g) {
            // The same scratch serves every resample in turn and is cleared over this block's 2 x
            // slots doubles only.
            std::fill(sums, sums + 2 * static_cast<std::size_t>(slots), 0.0);
            addBlockOf(b, blockCodes, firsts[g], seconds[g], pairs, activeCount, sums);
            // The lengths of the block's alleles, in allele order, onto the
            // resample's statistic.
            double statistic = statistics[g];
            for (int l = 0; l < b.loci; ++l) {
                // Locus l of the block starts 2 x l x stride doubles into the sums.
                const double* s = sums + 2 * static_cast<std::size_t>(l) * b.stride;
                const int alleles = codes.alleleCount[b.firstLocus + l];
                // Starting at p = 1 skips slot 0, so missing alleles add nothing to the statistic.
                for (int p = 1; p <= alleles; ++p) {
                    const double gx = s[2 * p];
                    const double gy = s[2 * p + 1];
                    statistic += std::sqrt(gx * gx + gy * gy);
                }
            }
            statistics[g] = statistic;
        }
    }
}
