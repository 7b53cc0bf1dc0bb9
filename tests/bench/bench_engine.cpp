// Times the grid sweep on generated data: 200 individuals, 10 loci with 10
// alleles each, a 20 x 20 grid, 200 permutations, seed 1.
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

#include "engine/engine_internal.h"
#include "tests/reference/generated_data.h"

namespace {

const reference::GeneratedData& benchData() {
    static const reference::GeneratedData data = reference::generateData(reference::DataOptions{});
    return data;
}

void BM_Sweep(benchmark::State& st) {
    const reference::GeneratedData& d = benchData();
    const reference::SweepSettings w;
    myMatrix<double> coordinates(d.coordinates);
    for (auto _ : st) {
        myMatrix<double> bw(w.nbColumns, w.nbLines, 0.0), sg(w.nbColumns, w.nbLines, 0.0);
        ComputationState s;
        std::streambuf* old = std::cout.rdbuf(nullptr);
        initComputation(s, bw, sg, coordinates, d.genotypes, 1, nullptr, nullptr, w.nbPermutations,
                        static_cast<int>(w.maxBandwidth), w.precision, w.nbColumns, w.nbLines,
                        w.confidenceLevel, 0.0, w.maxBandwidth, w.geographic, d.nbIndividuals,
                        d.nbLoci, w.randomSeed);
        std::cout.rdbuf(old);
        computeMap(s);
        benchmark::DoNotOptimize(bw(0, 0));
    }
}
BENCHMARK(BM_Sweep)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
