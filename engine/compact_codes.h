// The allele codes of many loci laid out for the resample loop: one byte a
// code for a locus of up to 255 alleles (wider only for the loci that need
// it), in blocks of consecutive loci whose codes for every gene copy fill
// about one cache line, so that the codes of a block stay in the cache
// while several resamples pass over them; and the statistic of several
// resamples computed block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/genotype_table.h"
#include "engine/my_matrix.h"

// Loci [firstLocus, firstLocus + loci) with codes of one width. A locus's
// code is 0 for a missing allele and p + 1 for the allele at place p of
// its list (the global code minus the locus's offset). In the block's
// sums, locus l (counted in the block) owns slots l x stride .. l x stride
// + stride - 1: slot 0 of a locus gathers its missing alleles, slot p + 1
// the allele at place p.
struct CodeBlock {
    int firstLocus = 0;
    int loci = 0;
    int width = 1;   // bytes per code: 1, 2 or 4
    int stride = 1;  // sum slots per locus
    // The block's codes: gene copy (row) j at codes + j x rowBytes.
    std::size_t codes = 0;
    int rowBytes = 0;
};

struct CompactCodes {
    std::vector<CodeBlock> blocks;
    // Per locus: the length of its allele list (-1 included when it
    // occurs), the number of its allele codes.
    std::vector<int> alleleCount;
    int rows = 0;
    int loci = 0;
    // The most slots of one block (loci x stride): the sums of one
    // resample hold 2 x that many doubles.
    int blockSlots = 0;

    CompactCodes() = default;
    // A copy has storage of its own, its codes again on a cache line.
    CompactCodes(const CompactCodes& other);
    CompactCodes& operator=(const CompactCodes& other);
    CompactCodes(CompactCodes&&) = default;
    CompactCodes& operator=(CompactCodes&&) = default;

    bool empty() const { return blocks.empty(); }
    const std::uint8_t* data() const { return storage_.data() + start_; }
    std::uint8_t* data() { return storage_.data() + start_; }
    // Bytes of codes held (padding included).
    std::size_t bytes() const { return storage_.size(); }
    // Storage for `bytes` bytes of codes, zero-filled, starting on a cache
    // line.
    void allocate(std::size_t bytes);
    void clear();

private:
    std::vector<std::uint8_t> storage_;
    std::size_t start_ = 0;
};

// Fills `codes` for the genotypes (2 x individuals rows, loci columns, -1
// missing), with the allele lists of every locus in order of first
// appearance (-1 taking a place when it occurs): the codes recodeAlleles
// gives, less each locus's offset. alleleOffsets receives the offsets
// (loci + 1 entries) and the result is the number of allele codes.
int buildCompactCodes(const GenotypeTable& genotypes, int individuals, int loci,
                      std::vector<int>& alleleOffsets, CompactCodes& codes);
// The same from codes already recoded (2 x individuals rows, 0 missing,
// otherwise alleleOffsets[i] + p + 1 at locus i).
void compactRecodedCodes(const myMatrix<int>& alleleCodes, const std::vector<int>& alleleOffsets,
                         CompactCodes& codes);
// The global codes again (0 missing, otherwise alleleOffsets[i] + p + 1),
// 2 x individuals rows x loci.
myMatrix<int> expandCompactCodes(const CompactCodes& codes, const std::vector<int>& alleleOffsets);

// The statistics of `count` resamples at once: resample g gives the k-th
// contributing individual (k < activeCount) the gene copies of rows
// firsts[g][k] and seconds[g][k] and the coefficient pair at pairs + 2k;
// statistics[g] receives the sum over alleles of the length of the fitted
// gradient. Every allele's sums receive their terms in the order of the
// individuals, first gene copy before second, and the lengths are summed
// in allele order, as gradientStatistic does with the packed codes. The
// loci are walked block by block, each block by all `count` resamples in
// turn. sums: scratch of count x 2 x blockSlots doubles.
void compactStatistics(const CompactCodes& codes, int count, const int* const* firsts,
                       const int* const* seconds, const double* pairs, int activeCount,
                       double* sums, double* statistics);
