// How often the resampling test rejects data without any spatial
// structure, with gene copies resampled one by one and with whole
// individuals resampled. Each replicate draws individuals at random
// places on a 100 x 100 square and their genotypes with a heterozygote
// deficit F (with probability F both gene copies are one draw, identical
// by descent; otherwise two independent draws), the allele frequencies of
// every locus uniform on the simplex; then one resampling test at the
// middle of the square at one bandwidth. Without structure a test at the
// 5% level should reject 5% of the replicates: resampling whole
// individuals keeps every genotype as it is and should hold that level
// for any F, resampling gene copies breaks the genotypes up and rejects
// more often when F > 0.
//
//   tarnivo_null_calibration [replicates [individuals [loci [alleles
//                             [permutations [bandwidth]]]]]]
//
// Defaults: 2000 replicates, 100 individuals, 10 loci of 5 alleles, 199
// permutations (the threshold 9.95 makes "significant" exactly a p-value
// of at most 5%), bandwidth 30.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <type_traits>
#include <vector>

#include "engine/computation_state.h"
#include "engine/local_fit.h"
#include "engine/resampling_test.h"
#include "engine/setup.h"
#include "tests/reference/generated_data.h"

namespace {

struct Options {
    int replicates = 2000;
    int individuals = 100;
    int loci = 10;
    int alleles = 5;
    int permutations = 199;
    double bandwidth = 30.0;
};

// One structure-free data set with a heterozygote deficit f.
void drawData(reference::DataRandom& random, const Options& o, double f,
              myMatrix<double>& coordinates, myMatrix<double>& genotypes) {
    const int n = o.individuals;
    coordinates = myMatrix<double>(n, 3, 1.0);
    for (int i = 0; i < n; ++i) {
        coordinates(i, 1) = 100.0 * random.Uniform();
        coordinates(i, 2) = 100.0 * random.Uniform();
    }
    genotypes = myMatrix<double>(2 * n, o.loci, 0.0);
    std::vector<double> frequencies(o.alleles);
    for (int l = 0; l < o.loci; ++l) {
        // Uniform on the simplex: normalised exponential draws.
        double total = 0.0;
        for (double& p : frequencies) {
            p = -std::log(1.0 - random.Uniform());
            total += p;
        }
        for (double& p : frequencies) p /= total;
        auto allele = [&]() {
            double u = random.Uniform();
            int a = 0;
            while (a < o.alleles - 1 && u >= frequencies[a]) {
                u -= frequencies[a];
                ++a;
            }
            return 100.0 + a;
        };
        for (int i = 0; i < n; ++i) {
            const double first = allele();
            genotypes(i, l) = first;
            genotypes(n + i, l) = random.Uniform() < f ? first : allele();
        }
    }
}

// The share of replicates whose test is significant.
double rejectionRate(const Options& o, double f, Resampling resampling) {
    // The same data sets for both resamplings.
    reference::DataRandom random(12345 + static_cast<std::uint64_t>(f * 1000.0));
    int rejected = 0;
    int tested = 0;
    for (int r = 0; r < o.replicates; ++r) {
        myMatrix<double> coordinates, genotypes;
        drawData(random, o, f, coordinates, genotypes);
        EngineSettings settings;
        settings.nbLines = 1;
        settings.nbColumns = 1;
        settings.nbPermutations = o.permutations;
        settings.confidenceLevel = 5.0;
        settings.precision = 1.0;
        settings.maxBandwidth = o.bandwidth;
        settings.seed = static_cast<unsigned int>(r + 1);
        settings.threads = 1;
        settings.resampling = resampling;
        ComputationState s;
        std::streambuf* out = std::cout.rdbuf(nullptr);
        initComputation(s, settings, coordinates, genotypes);
        std::cout.rdbuf(out);
        squaredDistances(s.data.points.data(), o.individuals, s.workspace.distances.data(), 50.0,
                         50.0, 0);
        if (testBandwidth(s, 50.0, 50.0, o.bandwidth)) ++rejected;
        ++tested;
    }
    return tested > 0 ? static_cast<double>(rejected) / tested : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    auto arg = [&](int k, auto& value) {
        if (argc > k) value = static_cast<std::decay_t<decltype(value)>>(std::atof(argv[k]));
    };
    arg(1, o.replicates);
    arg(2, o.individuals);
    arg(3, o.loci);
    arg(4, o.alleles);
    arg(5, o.permutations);
    arg(6, o.bandwidth);
    if (o.replicates < 1 || o.individuals < 3 || o.loci < 1 || o.alleles < 2 ||
        o.permutations < 1 || !(o.bandwidth > 0.0)) {
        std::fprintf(stderr,
                     "usage: tarnivo_null_calibration [replicates [individuals [loci [alleles "
                     "[permutations [bandwidth]]]]]] (at least 1, 3, 1, 2, 1, > 0)\n");
        return 2;
    }
    std::printf("Rejections at the 5%% level without spatial structure: %d replicates, %d "
                "individuals, %d loci x %d alleles, %d permutations, bandwidth %g at the centre\n",
                o.replicates, o.individuals, o.loci, o.alleles, o.permutations, o.bandwidth);
    const double se = std::sqrt(0.05 * 0.95 / o.replicates);
    std::printf("(binomial standard error at 5%%: %.2f%%)\n\n", 100.0 * se);
    std::printf("     F    gene copies    whole individuals\n");
    for (double f : {0.0, 0.05, 0.1, 0.2}) {
        const double copies = rejectionRate(o, f, Resampling::geneCopies);
        const double individuals = rejectionRate(o, f, Resampling::individuals);
        std::printf("  %4.2f   %10.2f%%   %16.2f%%\n", f, 100.0 * copies, 100.0 * individuals);
        std::fflush(stdout);
    }
    return 0;
}
