// The heterozygote deficit F_IS of a genotype data set: how far the
// individuals' genotypes are from Hardy-Weinberg proportions. Resampling
// gene copies one by one assumes those proportions; with a clear deficit
// (inbreeding, selfing, a Wahlund effect, null alleles) it finds structure
// too often and resampling whole individuals keeps the test's level.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/genotype_table.h"
#include "engine/my_matrix.h"

struct HeterozygoteDeficit {
    // False when no locus has an individual with both alleles present and
    // more than one allele among them: F_IS is then not defined.
    bool available = false;
    double fis = 0.0;       // 1 - observed / expected
    double observed = 0.0;  // observed heterozygosity, mean over the loci used
    double expected = 0.0;  // expected heterozygosity, mean over the loci used
    int loci = 0;           // loci with at least one individual with both alleles
};

// Above this F_IS the gene-copy resampling is not to be trusted.
constexpr double kHeterozygoteDeficitLimit = 0.05;

// F_IS over all loci of `genotypes` (2 x individuals rows, loci columns:
// row i holds the first allele of individual i, row individuals + i the
// second; -1 a missing allele). At every locus only the individuals whose
// two alleles are both present count: Ho is the share of them that are
// heterozygous, He = 1 - sum of p^2 with p the allele frequencies among
// their gene copies. The loci are combined as a ratio of sums,
// F = 1 - sum(Ho) / sum(He), which weights every locus by its diversity
// and stays defined when single loci are monomorphic.
HeterozygoteDeficit heterozygoteDeficit(const GenotypeTable& genotypes);

// The same, individual after individual, without holding the genotypes
// (what a check of a large file needs): the very figures of
// heterozygoteDeficit over the individuals added.
class HeterozygoteTally {
public:
    explicit HeterozygoteTally(int loci);
    ~HeterozygoteTally();
    HeterozygoteTally(const HeterozygoteTally&) = delete;
    HeterozygoteTally& operator=(const HeterozygoteTally&) = delete;
    // The alleles of one individual at every locus, -1 missing.
    void addIndividual(const double* firsts, const double* seconds);
    HeterozygoteDeficit result();

private:
    struct Locus;
    std::vector<Locus> loci_;
};

// Whether the deficit is large enough for the warning.
inline bool deficitTooLarge(const HeterozygoteDeficit& d) {
    return d.available && d.fis > kHeterozygoteDeficitLimit;
}

// "Heterozygote deficit F_IS = 0.123 (observed heterozygosity 0.31,
// expected 0.35)", or "Heterozygote deficit F_IS: not available (...)".
std::string deficitLine(const HeterozygoteDeficit& d);

// The same, short enough for a status line at the main window's usual
// width: "F_IS = 0.012"; above the limit, with gene copies resampled, the
// advice "F_IS = 0.167 > 0.05: resample individuals", with individuals
// resampled only what it means "F_IS = 0.167 > 0.05: Wahlund effect or
// inbreeding"; "F_IS: not available".
std::string deficitStatus(const HeterozygoteDeficit& d, bool individualsResampled);

// What a deficit above the limit means: "F_IS above 0.05 comes from
// inbreeding or selfing, null alleles, or several groups with different
// allele frequencies pooled in one sample (the Wahlund effect: ...)".
extern const char* const kDeficitMeaning;
// Why a deficit above the limit matters with gene copies resampled:
// "Resampling gene copies (the original method) assumes Hardy-Weinberg
// proportions and will find structure too often in these data; resampling
// individuals keeps the test's level."
extern const char* const kDeficitWarning;
// With whole individuals resampled: "Whole individuals are resampled,
// which keeps the test's level."
extern const char* const kDeficitIndividualsNote;

// What the front ends say under the F_IS line: empty when the deficit is
// not above the limit; otherwise its meaning, then the warning when gene
// copies are resampled, or the note (no advice) when individuals are.
std::string deficitNote(const HeterozygoteDeficit& d, bool individualsResampled);
