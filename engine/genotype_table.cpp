// The compact genotype table.
#include "engine/genotype_table.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint64_t bitsOf(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

GenotypeTable::GenotypeTable(int individuals, int loci, double initial)
    : individuals_(std::max(individuals, 0)), loci_(std::max(loci, 0)) {
    // Every locus list starts with `initial` at place 0, so the zeroed byte codes below make every
    // allele read back as `initial` until it is set.
    values_.assign(static_cast<std::size_t>(loci_), std::vector<double>{initial});
    // Codes are laid out row by row: row j, locus l sits at j * loci_ + l.
    bytes_.assign(static_cast<std::size_t>(rows()) * loci_, 0);
    wideOf_.assign(static_cast<std::size_t>(loci_), -1);
}

GenotypeTable::GenotypeTable(const myMatrix<double>& genotypes)
    : GenotypeTable(genotypes.hasStorage() ? genotypes.nx / 2 : 0,
                    genotypes.hasStorage() ? genotypes.ny : 0,
                    genotypes.hasStorage() && genotypes.nx >= 2 ? genotypes(0, 0) : 0.0) {
    // The delegated constructor already put genotypes(0, 0) at place 0 of every locus, so cells
    // holding that value keep code 0. An odd last row is never read.
    for (int j = 0; j < rows(); ++j)
        for (int l = 0; l < loci_; ++l) set(j, l, genotypes(j, l));
}

std::uint32_t GenotypeTable::placeOf(int locus, double value) {
    std::vector<double>& list = values_[locus];
    // Comparing bits also lets a NaN find its earlier place, which a comparison with == would
    // never match.
    const std::uint64_t bits = bitsOf(value);
    for (std::size_t p = 0; p < list.size(); ++p)
        if (bitsOf(list[p]) == bits) return static_cast<std::uint32_t>(p);
    list.push_back(value);
    const std::uint32_t p = static_cast<std::uint32_t>(list.size() - 1);
    // The 257th distinct value (p = 256) is the first that overflows a byte. The new column copies
    // the byte codes already written, and this happens at most once per locus.
    if (p > 0xff && wideOf_[locus] < 0) {
        // The locus outgrows a byte: its places move to a column of their own.
        wideOf_[locus] = static_cast<int>(wide_.size());
        std::vector<std::uint32_t> column(static_cast<std::size_t>(rows()));
        for (int j = 0; j < rows(); ++j)
            column[j] = bytes_[static_cast<std::size_t>(j) * loci_ + locus];
        wide_.push_back(std::move(column));
    }
    return p;
}

void GenotypeTable::set(int row, int locus, double value) {
    // placeOf runs first because it may move the locus to a wide column, so wideOf_ must be read
    // after it.
    const std::uint32_t p = placeOf(locus, value);
    const int w = wideOf_[locus];
    if (w >= 0)
        wide_[w][row] = p;
    else
        bytes_[static_cast<std::size_t>(row) * loci_ + locus] = static_cast<std::uint8_t>(p);
}

void GenotypeTable::setIndividual(int i, const double* firsts, const double* seconds) {
    // With 3 individuals, individual 1's first copies go to row 1 and its second copies to row 4.
    for (int l = 0; l < loci_; ++l) set(i, l, firsts[l]);
    for (int l = 0; l < loci_; ++l) set(individuals_ + i, l, seconds[l]);
}

myMatrix<double> GenotypeTable::matrix() const {
    if (empty()) return myMatrix<double>(0, 0, 0.0);
    myMatrix<double> m(rows(), loci_, 0.0);
    for (int j = 0; j < rows(); ++j)
        for (int l = 0; l < loci_; ++l) m(j, l) = (*this)(j, l);
    return m;
}

// Counts element sizes only, not spare capacity or wideOf_.
std::size_t GenotypeTable::bytes() const {
    std::size_t total = bytes_.size();
    for (const std::vector<double>& list : values_) total += list.size() * sizeof(double);
    for (const std::vector<std::uint32_t>& column : wide_)
        total += column.size() * sizeof(std::uint32_t);
    return total;
}
