// How often the resampling test and the map-wide check reject data without
// any spatial structure, with gene copies resampled one by one and with
// whole individuals resampled.
//
// Each replicate draws individuals at random places on a 100 x 100 square
// and their genotypes in one of three ways, none of them tied to the
// places:
//   F = 0      every gene copy an independent draw (Hardy-Weinberg);
//   F = 0.1    a heterozygote deficit: with probability F both gene copies
//              are one draw (identical by descent);
//   Wahlund    two groups with allele frequencies of their own, every
//              individual in one of them at random, Hardy-Weinberg within
//              its group: the deficit a sample of several groups shows.
// The allele frequencies of every locus are uniform on the simplex.
//
// Then, per replicate and resampling:
//   - the single test: one resampling test at the middle of the square at
//     one bandwidth (significant at the 5 % level);
//   - the map-wide check: the bandwidth map on a small grid against K null
//     maps of permuted coordinates; its p of the median bandwidth and of
//     the count of significant cells at most 0.05; how many cells are
//     significant after Benjamini-Hochberg at 5 %; how many null maps are
//     significant in every cell.
// Without structure, a test at the 5 % level should reject 5 % of the
// replicates. Resampling whole individuals keeps every genotype as it is
// and should hold that level for any data; resampling gene copies breaks
// the genotypes up and rejects more often when the data lack
// heterozygotes. Permuting coordinates among individuals is exact for any
// genotypes, so the map-wide check should hold its level either way.
//
//   tarnivo_null_calibration [--replicates N] [--map-replicates N]
//       [--individuals N] [--loci N] [--alleles N] [--permutations N]
//       [--bandwidth B] [--maps K] [--grid G] [--map-permutations N]
//       [--threads T]
//
// The replicates are shared among T threads (default 2); the table does
// not depend on T.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/computation_state.h"
#include "engine/local_fit.h"
#include "engine/map_wide_check.h"
#include "engine/resampling_test.h"
#include "engine/setup.h"
#include "tests/reference/generated_data.h"

namespace {

struct Options {
    int replicates = 2000;     // of the single test
    int mapReplicates = 200;   // of the map-wide check
    int individuals = 100;
    int loci = 10;
    int alleles = 5;
    int permutations = 199;    // of the single test: exactly p <= 5 %
    double bandwidth = 30.0;
    int maps = 19;             // K: p <= 0.05 is no null map coming near
    int grid = 4;              // G x G cells
    int mapPermutations = 39;  // of every test of a map's search
    int threads = 2;
};

enum class Kind { hardyWeinberg, deficit, wahlund };

struct DataKind {
    const char* name;
    Kind kind;
    double f;
};

const DataKind kKinds[] = {
    {"F = 0", Kind::hardyWeinberg, 0.0},
    {"F = 0.1", Kind::deficit, 0.1},
    {"Wahlund", Kind::wahlund, 0.0},
};

std::vector<double> simplexDraw(reference::DataRandom& random, int alleles) {
    // Uniform on the simplex: normalised exponential draws.
    std::vector<double> p(alleles);
    double total = 0.0;
    for (double& v : p) {
        v = -std::log(1.0 - random.Uniform());
        total += v;
    }
    for (double& v : p) v /= total;
    return p;
}

double alleleOf(reference::DataRandom& random, const std::vector<double>& frequencies) {
    double u = random.Uniform();
    int a = 0;
    while (a < static_cast<int>(frequencies.size()) - 1 && u >= frequencies[a]) {
        u -= frequencies[a];
        ++a;
    }
    return 100.0 + a;
}

// One structure-free data set of that kind from the replicate's own stream.
void drawData(std::uint64_t seed, const Options& o, const DataKind& kind,
              myMatrix<double>& coordinates, myMatrix<double>& genotypes) {
    reference::DataRandom random(seed);
    const int n = o.individuals;
    coordinates = myMatrix<double>(n, 3, 1.0);
    for (int i = 0; i < n; ++i) {
        coordinates(i, 1) = std::floor(1000.0 * random.Uniform()) / 10.0;
        coordinates(i, 2) = std::floor(1000.0 * random.Uniform()) / 10.0;
    }
    std::vector<int> group(n, 0);
    if (kind.kind == Kind::wahlund)
        for (int& g : group) g = random.Uniform() < 0.5 ? 0 : 1;
    genotypes = myMatrix<double>(2 * n, o.loci, 0.0);
    for (int l = 0; l < o.loci; ++l) {
        const std::vector<double> first = simplexDraw(random, o.alleles);
        const std::vector<double> second =
            kind.kind == Kind::wahlund ? simplexDraw(random, o.alleles) : first;
        for (int i = 0; i < n; ++i) {
            const std::vector<double>& frequencies = group[i] == 0 ? first : second;
            const double a = alleleOf(random, frequencies);
            genotypes(i, l) = a;
            genotypes(n + i, l) =
                kind.kind == Kind::deficit && random.Uniform() < kind.f ? a
                                                                       : alleleOf(random, frequencies);
        }
    }
}

EngineSettings baseSettings(const Options& o, Resampling resampling) {
    EngineSettings s;
    s.nbPermutations = o.permutations;
    s.confidenceLevel = 5.0;
    s.precision = 10.0;
    s.maxBandwidth = 50.0;
    s.threads = 1;
    s.resampling = resampling;
    s.streams = RandomStreams::rows;
    return s;
}

// The single test at the middle at one bandwidth.
bool singleTest(const Options& o, const myMatrix<double>& coordinates,
                const myMatrix<double>& genotypes, Resampling resampling, unsigned seed) {
    EngineSettings settings = baseSettings(o, resampling);
    settings.nbLines = 1;
    settings.nbColumns = 1;
    settings.precision = 1.0;
    settings.maxBandwidth = o.bandwidth;
    settings.seed = seed;
    settings.streams = RandomStreams::sequence;
    ComputationState s;
    initComputation(s, settings, coordinates, genotypes);
    squaredDistances(s.data.points.data(), o.individuals, s.workspace.distances.data(), 50.0, 50.0,
                     0);
    const bool significant = testBandwidth(s, 50.0, 50.0, o.bandwidth);
    freeComputation(s);
    return significant;
}

struct CheckOutcome {
    bool median = false;        // p of the median at most 0.05
    bool cells = false;         // p of the significant cells at most 0.05
    bool anyCell = false;       // some cell significant after Benjamini-Hochberg at 5 %
    int everyCell = 0;          // null maps significant in every cell
    long long significant = 0;  // significant cells of the map
};

CheckOutcome mapWideCheck(const Options& o, const myMatrix<double>& coordinates,
                          const myMatrix<double>& genotypes, Resampling resampling,
                          unsigned seed) {
    MapWideCheckSettings settings;
    settings.engine = baseSettings(o, resampling);
    settings.engine.nbPermutations = o.mapPermutations;
    settings.engine.nbLines = o.grid;
    settings.engine.nbColumns = o.grid;
    settings.engine.seed = seed;
    settings.maps = o.maps;
    Computation observed(settings.engine, coordinates, genotypes);
    observed.run();
    MapWideCheck check(settings, coordinates, genotypes, &observed.bandwidthGrid());
    check.run();
    const MapWideResult r = check.result();
    CheckOutcome out;
    out.median = r.pMedian() <= 0.05;
    out.cells = r.pCells() <= 0.05;
    for (unsigned char s : benjaminiHochberg(cellPValues(r.cellHits, r.maps), 0.05))
        out.anyCell = out.anyCell || s != 0;
    out.everyCell = r.everyCell;
    out.significant = r.observed.significant;
    return out;
}

// Runs work(r) for r = 0 .. count - 1 on `threads` threads.
template <class Work>
void shareOut(int count, int threads, Work work) {
    std::atomic<int> next{0};
    std::vector<std::thread> team;
    for (int t = 0; t < std::max(1, threads); ++t) {
        team.emplace_back([&]() {
            for (int r = next++; r < count; r = next++) work(r);
        });
    }
    for (std::thread& thread : team) thread.join();
}

std::uint64_t replicateSeed(int kind, int r) {
    return 0x5EEDULL * 1000003ULL + static_cast<std::uint64_t>(kind) * 1000000ULL +
           static_cast<std::uint64_t>(r);
}

double percent(long long count, long long total) {
    return total > 0 ? 100.0 * static_cast<double>(count) / static_cast<double>(total) : 0.0;
}

bool readOptions(int argc, char** argv, Options& o) {
    struct Named {
        const char* name;
        int* whole;
        double* decimal;
    };
    const Named named[] = {
        {"--replicates", &o.replicates, nullptr},   {"--map-replicates", &o.mapReplicates, nullptr},
        {"--individuals", &o.individuals, nullptr}, {"--loci", &o.loci, nullptr},
        {"--alleles", &o.alleles, nullptr},         {"--permutations", &o.permutations, nullptr},
        {"--bandwidth", nullptr, &o.bandwidth},     {"--maps", &o.maps, nullptr},
        {"--grid", &o.grid, nullptr},               {"--map-permutations", &o.mapPermutations, nullptr},
        {"--threads", &o.threads, nullptr},
    };
    for (int k = 1; k < argc; ++k) {
        bool known = false;
        for (const Named& n : named) {
            if (std::strcmp(argv[k], n.name) != 0 || k + 1 >= argc) continue;
            if (n.whole != nullptr) *n.whole = std::atoi(argv[k + 1]);
            if (n.decimal != nullptr) *n.decimal = std::atof(argv[k + 1]);
            ++k;
            known = true;
            break;
        }
        if (!known) return false;
    }
    return o.replicates >= 0 && o.mapReplicates >= 0 && o.individuals >= 3 && o.loci >= 1 &&
           o.alleles >= 2 && o.permutations >= 1 && o.bandwidth > 0.0 && o.maps >= 1 &&
           o.grid >= 2 && o.mapPermutations >= 1 && o.threads >= 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!readOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: tarnivo_null_calibration [--replicates N] [--map-replicates N] "
                     "[--individuals N] [--loci N] [--alleles N] [--permutations N] "
                     "[--bandwidth B] [--maps K] [--grid G] [--map-permutations N] "
                     "[--threads T]\n");
        return 2;
    }
    std::printf("Rejections at the 5%% level of data without spatial structure: %d individuals on "
                "a 100 x 100 square, %d loci x %d alleles\n",
                o.individuals, o.loci, o.alleles);
    std::printf("single test: %d replicates, %d permutations, bandwidth %g at the centre "
                "(binomial standard error at 5%%: %.2f%%)\n",
                o.replicates, o.permutations, o.bandwidth,
                100.0 * std::sqrt(0.05 * 0.95 / std::max(1, o.replicates)));
    std::printf("map-wide check: %d replicates, %d x %d map, %d permutations per test, K = %d "
                "null maps (binomial standard error at 5%%: %.2f%%)\n\n",
                o.mapReplicates, o.grid, o.grid, o.mapPermutations, o.maps,
                100.0 * std::sqrt(0.05 * 0.95 / std::max(1, o.mapReplicates)));
    std::printf("| data | resampling | single test | p_median <= 0.05 | p_cells <= 0.05 | "
                "some cell (BH 5%%) | null maps significant everywhere |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (int kindIndex = 0; kindIndex < 3; ++kindIndex) {
        const DataKind& kind = kKinds[kindIndex];
        for (Resampling resampling : {Resampling::geneCopies, Resampling::individuals}) {
            std::atomic<long long> single{0}, median{0}, cells{0}, anyCell{0}, every{0};
            const int total = std::max(o.replicates, o.mapReplicates);
            shareOut(total, o.threads, [&](int r) {
                myMatrix<double> coordinates, genotypes;
                drawData(replicateSeed(kindIndex, r), o, kind, coordinates, genotypes);
                const unsigned seed = static_cast<unsigned>(r + 1);
                if (r < o.replicates && singleTest(o, coordinates, genotypes, resampling, seed))
                    ++single;
                if (r < o.mapReplicates) {
                    const CheckOutcome c = mapWideCheck(o, coordinates, genotypes, resampling, seed);
                    median += c.median ? 1 : 0;
                    cells += c.cells ? 1 : 0;
                    anyCell += c.anyCell ? 1 : 0;
                    every += c.everyCell;
                }
            });
            std::printf("| %s | %s | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %.2f %% |\n",
                        kind.name,
                        resampling == Resampling::geneCopies ? "gene copies" : "individuals",
                        percent(single, o.replicates), percent(median, o.mapReplicates),
                        percent(cells, o.mapReplicates), percent(anyCell, o.mapReplicates),
                        percent(every, static_cast<long long>(o.mapReplicates) * o.maps));
            std::fflush(stdout);
        }
    }
    return 0;
}
