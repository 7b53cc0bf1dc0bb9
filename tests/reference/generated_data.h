// Deterministic generated genotype data for engine tests and benchmarks:
// individuals on a plane (or in degrees), allele frequencies following a
// cline along X so that some grid cells are significant and others not.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/computation.h"
#include "engine/my_matrix.h"

namespace reference {

// SplitMix64: small, fast, the same on every platform.
class DataRandom {
public:
    explicit DataRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t state_;
};

struct DataOptions {
    int individuals = 200;
    int loci = 10;
    int alleles = 10;  // per locus
    std::uint64_t seed = 1;
    double missingRate = 0.0;  // probability that an allele is -1
    int sites = 0;             // > 0: individuals share this many locations
    bool allMissingLocus = false;  // the last locus has only -1
    bool geographic = false;       // X in 2..8 and Y in 43..49 degrees
};

struct GeneratedData {
    myMatrix<double> coordinates{0, 0, 0.0};  // individuals x 3: 1, X, Y
    myMatrix<double> genotypes{0, 0, 0.0};    // 2 x individuals x loci
    int nbIndividuals = 0;
    int nbLoci = 0;
};

inline GeneratedData generateData(const DataOptions& o) {
    DataRandom random(o.seed);
    GeneratedData d;
    d.nbIndividuals = o.individuals;
    d.nbLoci = o.loci;
    d.coordinates = myMatrix<double>(o.individuals, 3, 1.0);
    const double x0 = o.geographic ? 2.0 : 0.0;
    const double y0 = o.geographic ? 43.0 : 0.0;
    const double span = o.geographic ? 6.0 : 100.0;
    int nbSites = o.sites > 0 ? o.sites : o.individuals;
    myMatrix<double> sites(nbSites, 2, 0.0);
    for (int k = 0; k < nbSites; ++k) {
        // Coordinates on a 0.1 (plane) or 0.01 (degrees) lattice, as typed data.
        const double unit = o.geographic ? 100.0 : 10.0;
        sites(k, 0) = x0 + std::floor(random.Uniform() * span * unit) / unit;
        sites(k, 1) = y0 + std::floor(random.Uniform() * span * unit) / unit;
    }
    for (int i = 0; i < o.individuals; ++i) {
        const int k = o.sites > 0 ? static_cast<int>(random.Next() % nbSites) : i;
        d.coordinates(i, 1) = sites(k, 0);
        d.coordinates(i, 2) = sites(k, 1);
    }
    d.genotypes = myMatrix<double>(2 * o.individuals, o.loci, -1.0);
    for (int l = 0; l < o.loci; ++l) {
        if (o.allMissingLocus && l == o.loci - 1) continue;
        // Locus-specific cline strength: some loci structured, some not.
        const double strength = (l % 3 == 0) ? 0.0 : 0.05 + 0.1 * (l % 4);
        for (int i = 0; i < o.individuals; ++i) {
            const double position = (d.coordinates(i, 1) - x0) / span;
            for (int copy = 0; copy < 2; ++copy) {
                const int row = copy * o.individuals + i;
                if (random.Uniform() < o.missingRate) continue;
                double total = 0.0;
                double weights[64];
                const int alleles = o.alleles < 64 ? o.alleles : 64;
                for (int a = 0; a < alleles; ++a) {
                    const double centre = alleles > 1 ? static_cast<double>(a) / (alleles - 1) : 0.5;
                    const double z = centre - position;
                    weights[a] = strength > 0.0 ? std::exp(-(z * z) / strength) + 0.05 : 1.0;
                    total += weights[a];
                }
                double u = random.Uniform() * total;
                int a = 0;
                while (a < alleles - 1 && u >= weights[a]) {
                    u -= weights[a];
                    ++a;
                }
                d.genotypes(row, l) = 100.0 + 2.0 * a;
            }
        }
    }
    return d;
}

// Settings of a sweep over generated data.
struct SweepSettings {
    int nbPermutations = 200;
    double maxBandwidth = 50.0;
    double precision = 2.0;
    int nbColumns = 20;
    int nbLines = 20;
    double confidenceLevel = 5.0;
    int geographic = 0;
    int randomSeed = 1;
    Resampling resampling = Resampling::geneCopies;
    SearchStart searchStart = SearchStart::previous;
};

}  // namespace reference
