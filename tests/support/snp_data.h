// Generated SNP panels for tests and benchmarks: biallelic loci in two
// populations, the western and the eastern half of a 100 x 100 area, each
// locus with an allele frequency of its own in each population (some loci
// differ between them, most a little, a few strongly), and a fraction of
// the alleles missing. Deterministic for a seed, the same on every
// platform.
#pragma once

#include <cstdio>
#include <string>

#include "tests/reference/generated_data.h"

namespace support {

struct SnpOptions {
    int individuals = 1000;
    int loci = 10000;
    // Probability that an allele is missing (-1).
    double missing = 0.01;
    std::uint64_t seed = 1;
};

// The alleles are 0 and 1 (as in a VCF's GT field); coordinates are whole
// numbers from 0 to 99, X below 50 for the western population.
inline reference::GeneratedData generateSnpData(const SnpOptions& o) {
    reference::DataRandom random(o.seed);
    reference::GeneratedData d;
    const int n = o.individuals > 0 ? o.individuals : 0;
    const int loci = o.loci > 0 ? o.loci : 0;
    d.nbIndividuals = n;
    d.nbLoci = loci;
    d.coordinates = myMatrix<double>(n, 3, 1.0);
    for (int i = 0; i < n; ++i) {
        const bool west = i < n / 2;
        d.coordinates(i, 1) = static_cast<double>(random.Next() % 50) + (west ? 0.0 : 50.0);
        d.coordinates(i, 2) = static_cast<double>(random.Next() % 100);
    }
    d.genotypes = myMatrix<double>(2 * n, loci, 0.0);
    for (int l = 0; l < loci; ++l) {
        // The allele-1 frequency in the west, and the difference in the
        // east: none for half the loci, small for most others, large for
        // one in twenty.
        const double base = 0.05 + 0.9 * random.Uniform();
        const double kind = random.Uniform();
        double shift = 0.0;
        if (kind > 0.95)
            shift = 0.4;
        else if (kind > 0.5)
            shift = 0.1 * random.Uniform();
        double east = base + (base < 0.5 ? shift : -shift);
        for (int j = 0; j < 2 * n; ++j) {
            const int i = j % n;
            const double p = i < n / 2 ? base : east;
            if (random.Uniform() < o.missing) {
                d.genotypes(j, l) = -1.0;
                continue;
            }
            d.genotypes(j, l) = random.Uniform() < p ? 1.0 : 0.0;
        }
    }
    return d;
}

// Writes the data as a genotype file (identifier, X, Y, then both alleles
// of every locus, TAB-separated); false when it cannot be written.
inline bool writeGenotypeFile(const std::string& path, const reference::GeneratedData& d) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    const int n = d.nbIndividuals;
    for (int i = 0; i < n; ++i) {
        std::fprintf(f, "i%d\t%d\t%d", i + 1, static_cast<int>(d.coordinates(i, 1)),
                     static_cast<int>(d.coordinates(i, 2)));
        for (int l = 0; l < d.nbLoci; ++l)
            std::fprintf(f, "\t%d\t%d", static_cast<int>(d.genotypes(i, l)),
                         static_cast<int>(d.genotypes(n + i, l)));
        std::fputc('\n', f);
    }
    return std::fclose(f) == 0;
}

// Writes the data as a VCF (one site a locus, GT fields, "." for a missing
// allele) and its places as a CSV table (id,x,y) for the import's
// --coordinates; false when either cannot be written.
inline bool writeVcf(const std::string& vcfPath, const std::string& placesPath,
                     const reference::GeneratedData& d) {
    const int n = d.nbIndividuals;
    std::FILE* places = std::fopen(placesPath.c_str(), "w");
    if (places == nullptr) return false;
    std::fprintf(places, "id,x,y\n");
    for (int i = 0; i < n; ++i)
        std::fprintf(places, "i%d,%d,%d\n", i + 1, static_cast<int>(d.coordinates(i, 1)),
                     static_cast<int>(d.coordinates(i, 2)));
    if (std::fclose(places) != 0) return false;
    std::FILE* f = std::fopen(vcfPath.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f, "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
                    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT");
    for (int i = 0; i < n; ++i) std::fprintf(f, "\ti%d", i + 1);
    std::fputc('\n', f);
    auto allele = [](double a) { return a < 0 ? '.' : static_cast<char>('0' + static_cast<int>(a)); };
    for (int l = 0; l < d.nbLoci; ++l) {
        std::fprintf(f, "1\t%d\t.\tA\tG\t.\tPASS\t.\tGT", l + 1);
        for (int i = 0; i < n; ++i)
            std::fprintf(f, "\t%c/%c", allele(d.genotypes(i, l)), allele(d.genotypes(n + i, l)));
        std::fputc('\n', f);
    }
    return std::fclose(f) == 0;
}

}  // namespace support
