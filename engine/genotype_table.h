// The genotypes of a data set held compactly: per locus the distinct allele
// values in the order they were first set, and per gene copy the place of
// its value in its locus's list, one byte a place (four for the few loci of
// more than 256 distinct values). A SNP panel of 1,000 individuals x 10,000
// loci takes 20 MB here against 160 MB as a matrix of doubles.
//
// Rows as the engine takes them: 2 x individuals, every individual's first
// gene copy, then every second one; -1 is a missing allele.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/my_matrix.h"

class GenotypeTable {
public:
    GenotypeTable() = default;
    // individuals x loci genotypes, every allele `initial`.
    GenotypeTable(int individuals, int loci, double initial);
    // The values of a matrix of 2 x individuals rows (an odd last row is
    // dropped) x loci columns. Not explicit: wherever genotypes are taken,
    // a matrix of doubles may stand for them.
    GenotypeTable(const myMatrix<double>& genotypes);

    int individuals() const { return individuals_; }
    int loci() const { return loci_; }
    int rows() const { return 2 * individuals_; }
    bool empty() const { return individuals_ == 0 || loci_ == 0; }

    void set(int row, int locus, double value);
    // Individual i's alleles, loci first and second ones.
    void setIndividual(int i, const double* firsts, const double* seconds);
    double operator()(int row, int locus) const { return values_[locus][place(row, locus)]; }

    // A locus's values (every value set there, in the order first set; a
    // value set and then overwritten keeps its place) and the place of a
    // row's value among them. Values are told apart by their bits: -0 is not
    // 0 here, so that the values read back are exactly those set.
    const std::vector<double>& values(int locus) const { return values_[locus]; }
    std::uint32_t place(int row, int locus) const {
        const int w = wideOf_[locus];
        if (w >= 0) return wide_[w][row];
        return bytes_[static_cast<std::size_t>(row) * loci_ + locus];
    }

    // The matrix of doubles (2 x individuals rows, loci columns).
    myMatrix<double> matrix() const;
    // Bytes held by the codes and the value lists.
    std::size_t bytes() const;

private:
    std::uint32_t placeOf(int locus, double value);

    int individuals_ = 0;
    int loci_ = 0;
    std::vector<std::vector<double>> values_;
    std::vector<std::uint8_t> bytes_;  // rows x loci
    // Per locus: its column in wide_, or -1 while its places fit a byte.
    std::vector<int> wideOf_;
    std::vector<std::vector<std::uint32_t>> wide_;
};
