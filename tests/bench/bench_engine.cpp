// The grid sweep on generated data (200 individuals, 10 loci with 10
// alleles each, a 20 x 20 grid, 200 permutations, seed 1): the
// straightforward reference engine against the engine's fast path on one
// and on two threads, two independent one-thread sweeps at once (what the
// machine gives two threads), and the resample loop alone per gene copy
// and locus. After the runs a summary gives the medians side by side (five
// repetitions, fifteen of the fast sweeps, interleaved at random, unless
// told otherwise), and the fastest fast sweeps; the sweeps and the
// resample loops again with whole individuals resampled.
//
//   tarnivo_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/computation.h"
#include "engine/computation_state.h"
#include "tests/reference/generated_data.h"
#include "tests/reference/reference_engine.h"
#include "tests/support/engine_forms.h"

namespace {

reference::GeneratedData& benchData() {
    static reference::GeneratedData data = reference::generateData(reference::DataOptions{});
    return data;
}

// The grids of the last run of each engine, compared in the summary.
myMatrix<double> lastReference[2];
myMatrix<double> lastFast[3][2];
bool referenceRan = false;
bool fastRan[3] = {false, false, false};
long long fastResamples[3] = {0, 0, 0};

void BM_SweepReference(benchmark::State& st) {
    reference::GeneratedData& d = benchData();
    const reference::SweepSettings w;
    for (auto _ : st) {
        ComputationState s;
        reference::setUp(s, d, w);
        reference::computeGrids(s);
        lastReference[0] = s.grids.bandwidth;
        lastReference[1] = s.grids.systemic;
        referenceRan = true;
        benchmark::DoNotOptimize(lastReference[0](0, 0));
    }
}
BENCHMARK(BM_SweepReference)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SweepFast(benchmark::State& st) {
    reference::GeneratedData& d = benchData();
    const reference::SweepSettings w;
    const int threads = static_cast<int>(st.range(0));
    for (auto _ : st) {
        std::unique_ptr<Computation> computation =
            reference::makeComputation(d, reference::engineSettings(w, threads));
        computation->run();
        fastResamples[threads] = computation->computedResamples();
        computation->takeGrids(lastFast[threads][0], lastFast[threads][1]);
        fastRan[threads] = true;
        benchmark::DoNotOptimize(lastFast[threads][0](0, 0));
    }
}
// Registered in main: more repetitions than the others by default.

// Two independent one-thread sweeps at the same time, one on each of two
// threads, right after one alone: what the machine gives two busy threads
// that share nothing. On a virtual machine whose two processors share the
// host's cores with others, this drifts from about 1x to 2x one sweep, and
// one of the two often runs far slower than the other; the two-thread
// sweep (which shares its work out as the threads go) cannot do better
// than the two sweeps' rates added up.
myMatrix<double> lastSideBySide[2][2];
bool sideBySideRan = false;
// Per repetition: the two sweeps' rates added up, in sweeps alone.
std::vector<double> sideBySideCapacity;

void BM_SweepSideBySide(benchmark::State& st) {
    reference::GeneratedData& d = benchData();
    const reference::SweepSettings w;
    // Set up one after the other (the set-up silences std::cout meanwhile).
    std::unique_ptr<Computation> s[3];
    for (int k = 0; k < 3; ++k) s[k] = reference::makeComputation(d, reference::engineSettings(w, 1));
    for (auto _ : st) {
        double seconds[3] = {0.0, 0.0, 0.0};
        auto sweep = [&s, &seconds](int k) {
            const auto start = std::chrono::steady_clock::now();
            s[k]->run();
            seconds[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        sweep(2);
        const auto start = std::chrono::steady_clock::now();
        std::thread other(sweep, 1);
        sweep(0);
        other.join();
        st.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        sideBySideCapacity.push_back(seconds[2] / seconds[0] + seconds[2] / seconds[1]);
        sideBySideRan = true;
    }
    for (int k = 0; k < 2; ++k) s[k]->takeGrids(lastSideBySide[k][0], lastSideBySide[k][1]);
}

// The sweep with whole individuals resampled (Resampling::individuals),
// on one and on two threads, for its cost against the gene copies' sweep.
long long individualsResamples[3] = {0, 0, 0};
myMatrix<double> lastIndividuals[3][2];

void BM_SweepIndividuals(benchmark::State& st) {
    reference::GeneratedData& d = benchData();
    reference::SweepSettings w;
    w.resampling = Resampling::individuals;
    const int threads = static_cast<int>(st.range(0));
    for (auto _ : st) {
        std::unique_ptr<Computation> computation =
            reference::makeComputation(d, reference::engineSettings(w, threads));
        computation->run();
        individualsResamples[threads] = computation->computedResamples();
        computation->takeGrids(lastIndividuals[threads][0], lastIndividuals[threads][1]);
        benchmark::DoNotOptimize(lastIndividuals[threads][0](0, 0));
    }
}
BENCHMARK(BM_SweepIndividuals)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The resampling of the loops below: 0 gene copies, 1 whole individuals.
Resampling loopResampling(const benchmark::State& st) {
    return st.range(0) == 1 ? Resampling::individuals : Resampling::geneCopies;
}

// One fit at the middle of the sampled area, reused by every resample.
struct LoopSetUp {
    ComputationState s;
    explicit LoopSetUp(Resampling resampling = Resampling::geneCopies) {
        reference::SweepSettings w;
        w.resampling = resampling;
        reference::setUp(s, benchData(), w);
        Workspace& k = s.workspace;
        support::squaredDistances(s.data.coordinates, k.distances.data(), 50.0, 50.0, 0);
        gaussianWeights(k.distances.data(), static_cast<int>(k.distances.size()), 25.0,
                        k.fit.weights.data());
        support::gradientCoefficients(s.data.coordinates, 50.0, 50.0, k.fit);
    }
};

double copiesTimesLoci() {
    const reference::GeneratedData& d = benchData();
    return 2.0 * d.nbIndividuals * d.nbLoci;
}

void BM_ResampleLoopReference(benchmark::State& st) {
    const bool individuals = loopResampling(st) == Resampling::individuals;
    LoopSetUp u;
    myMatrix<double> design(u.s.data.coordinates);
    for (int i = 0; i < design.nx; ++i) {
        design(i, 1) -= 50.0;
        design(i, 2) -= 50.0;
    }
    const auto c = reference::gradientCoefficients(design, reference::gaussianWeights(
        reference::squaredDistances(u.s.data.coordinates, 50.0, 50.0, 0), 25.0));
    const myMatrix<int> codes(u.s.data.alleleCodes);
    myMatrix<int> resample(codes.nx, codes.ny, 0);
    std::srand(1);
    for (auto _ : st) {
        if (individuals)
            reference::permuteIndividuals(resample, codes);
        else
            reference::resampleRows(resample, codes);
        benchmark::DoNotOptimize(reference::gradientStatistic(&*c, resample, u.s.data.nbAlleles));
    }
    st.counters["per_copy_locus"] = benchmark::Counter(
        copiesTimesLoci(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResampleLoopReference)->Arg(0)->Arg(1);

// Per resample: its words drawn, its rows worked out and its statistic;
// gene copies (0) or whole individuals (1).
void BM_ResampleLoopFast(benchmark::State& st) {
    const Resampling resampling = loopResampling(st);
    LoopSetUp u(resampling);
    const DataLayout& d = u.s.data;
    const LocalFit& fit = u.s.workspace.fit;
    const StatisticKernels& kernels = u.s.workspace.kernels;
    const int rows = 2 * d.nbIndividuals;
    const int count = resampling == Resampling::individuals ? d.nbIndividuals - 1 : rows;
    std::vector<int> offsets(rows);
    std::vector<double> sums(2 * (d.nbAlleles + 1));
    // The generator's history, then the words of one resample.
    std::vector<std::uint32_t> words(GlibcRandom::kDegree + count);
    GlibcRandom(1).History(words.data());
    const int active = static_cast<int>(fit.active.size());
    for (auto _ : st) {
        GlibcRandom::Extend(words.data(), count);
        if (resampling == Resampling::individuals)
            benchmark::DoNotOptimize(kernels.individualResampleStatistic(
                d.packedCodes.data(), d.nbLoci, d.nbIndividuals, d.nbAlleles,
                words.data() + GlibcRandom::kDegree, d.identityOffsets.data(),
                d.shuffleDivisors, fit.activePairs.data(), fit.active.data(), active,
                offsets.data(), sums.data()));
        else
            benchmark::DoNotOptimize(kernels.resampleStatistic(
                d.packedCodes.data(), d.nbLoci, d.nbIndividuals, d.nbAlleles,
                words.data() + GlibcRandom::kDegree, d.identityOffsets.data(),
                fit.activePairs.data(), fit.active.data(), active, offsets.data(), sums.data()));
        std::copy(words.begin() + count, words.begin() + count + GlibcRandom::kDegree,
                  words.begin());
    }
    st.counters["per_copy_locus"] = benchmark::Counter(
        copiesTimesLoci(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResampleLoopFast)->Arg(0)->Arg(1);

// One jump over a whole resample's words (the first move of a thread that
// takes resamples not right after its previous one), portable (0) and
// AVX2 (1, where the processor has it).
void BM_GeneratorJump(benchmark::State& st) {
    GeneratorJumps jumps;
    jumps.AllowWide(st.range(0) == 1);
    jumps.Prepare(2 * benchData().nbIndividuals, 8);
    std::uint32_t history[GlibcRandom::kDegree];
    GlibcRandom(1).History(history);
    std::uint32_t out[GlibcRandom::kDegree];
    for (auto _ : st) {
        jumps.Jump(3, history, out);
        benchmark::DoNotOptimize(out);
        history[0] = out[0];
    }
}
BENCHMARK(BM_GeneratorJump)->Arg(0)->Arg(1);

bool sameGrids(const myMatrix<double>* a, const myMatrix<double>* b) {
    for (int k = 0; k < 2; ++k) {
        if (!a[k].hasStorage() || !b[k].hasStorage() || a[k].nx != b[k].nx || a[k].ny != b[k].ny)
            return false;
        for (int x = 0; x < a[k].nx; ++x)
            for (int y = 0; y < a[k].ny; ++y)
                if (a[k](x, y) != b[k](x, y)) return false;
    }
    return true;
}

// Console output as usual, and the median (or single) result of every
// benchmark kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single && !fastest) continue;
            const std::string name = run.run_name.function_name +
                                     (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            // Milliseconds for the sweeps, nanoseconds for the loops.
            const double seconds = run.GetAdjustedRealTime() /
                                   (run.time_unit == benchmark::kMillisecond ? 1e3 : 1e9);
            if (fastest) {
                fastest_[name] = seconds;
                continue;
            }
            times_[name] = seconds;
            cpuTimes_[name] = run.GetAdjustedCPUTime() /
                              (run.time_unit == benchmark::kMillisecond ? 1e3 : 1e9);
            auto counter = run.counters.find("per_copy_locus");
            if (counter != run.counters.end()) perCopyLocus_[name] = counter->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        auto get = [&](const std::string& name) {
            auto it = times_.find(name);
            return it == times_.end() ? 0.0 : it->second;
        };
        auto getCpu = [&](const std::string& name) {
            auto it = cpuTimes_.find(name);
            return it == cpuTimes_.end() ? 0.0 : it->second;
        };
        const double ref = get("BM_SweepReference");
        const double fast1 = get("BM_SweepFast/1");
        const double fast2 = get("BM_SweepFast/2");
        const double refCpu = getCpu("BM_SweepReference");
        const double fast1Cpu = getCpu("BM_SweepFast/1");
        std::printf("\nSweep, 200 individuals x 10 loci x 10 alleles, 20 x 20 grid, 200 permutations (medians)\n");
        std::printf("                            wall clock     CPU time\n");
        if (ref > 0) std::printf("  reference engine         %9.1f ms %9.1f ms\n", ref * 1e3, refCpu * 1e3);
        if (fast1 > 0) std::printf("  fast path, 1 thread      %9.1f ms %9.1f ms\n", fast1 * 1e3, fast1Cpu * 1e3);
        if (fast2 > 0) std::printf("  fast path, 2 threads     %9.1f ms\n", fast2 * 1e3);
        if (ref > 0 && fast1 > 0)
            std::printf("  speed-up on one core     %9.2f x   %9.2f x\n", ref / fast1,
                        fast1Cpu > 0 ? refCpu / fast1Cpu : 0.0);
        if (fast1 > 0 && fast2 > 0) std::printf("  scaling 1 -> 2 threads   %9.2f x\n", fast1 / fast2);
        // A machine shared with others slows some repetitions down; the
        // fastest ones show what the engine does when left alone.
        const auto min1 = fastest_.find("BM_SweepFast/1");
        const auto min2 = fastest_.find("BM_SweepFast/2");
        if (min1 != fastest_.end() && min2 != fastest_.end() && min2->second > 0)
            std::printf("  fastest sweeps           %9.1f ms / %.1f ms: %.2f x\n", min1->second * 1e3,
                        min2->second * 1e3, min1->second / min2->second);
        if (!sideBySideCapacity.empty()) {
            // 2.00 x when both threads get a core of their own.
            std::vector<double> c = sideBySideCapacity;
            std::sort(c.begin(), c.end());
            const std::size_t n = c.size();
            std::printf("  two 1-thread sweeps at once %6.2f x  (their rates added up, against one alone)\n",
                        n % 2 == 1 ? c[n / 2] : (c[n / 2 - 1] + c[n / 2]) / 2.0);
        }
        if (ref > 0 && fast2 > 0) std::printf("  speed-up, 2 threads      %9.2f x\n", ref / fast2);
        for (int t = 1; t <= 2; ++t)
            if (fastResamples[t] > 0)
                std::printf("  resamples computed, %d thread(s) %lld\n", t, fastResamples[t]);
        if (referenceRan) {
            const char* same = "identical to the reference";
            const char* differ = "DIFFER from the reference";
            for (int t = 1; t <= 2; ++t)
                if (fastRan[t])
                    std::printf("  grids, %d thread(s)       %s\n", t,
                                sameGrids(lastReference, lastFast[t]) ? same : differ);
            if (sideBySideRan)
                std::printf("  grids, side by side      %s\n",
                            sameGrids(lastReference, lastSideBySide[0]) &&
                                    sameGrids(lastReference, lastSideBySide[1])
                                ? same
                                : differ);
        }
        // Whole sweeps (the fits and the searches included) per resample
        // computed.
        if (fast1 > 0 && fastResamples[1] > 0)
            std::printf("  gene copies, 1 thread         %6.0f ns per resample in the sweep\n",
                        fast1 * 1e9 / fastResamples[1]);
        for (int t = 1; t <= 2; ++t) {
            const double seconds = get("BM_SweepIndividuals/" + std::to_string(t));
            if (seconds > 0 && individualsResamples[t] > 0)
                std::printf("  whole individuals, %d thread(s) %6.1f ms, %lld resamples, %.0f ns "
                            "per resample in the sweep\n",
                            t, seconds * 1e3, individualsResamples[t],
                            seconds * 1e9 / individualsResamples[t]);
        }
        if (individualsResamples[1] > 0 && individualsResamples[2] > 0)
            std::printf("  whole individuals, grids on 1 and 2 threads %s\n",
                        sameGrids(lastIndividuals[1], lastIndividuals[2]) ? "identical"
                                                                          : "DIFFER");
        // Loops: /0 gene copies resampled, /1 whole individuals.
        std::printf("\nResample loops (/0 gene copies, /1 whole individuals; medians)\n");
        for (const auto& [name, value] : perCopyLocus_)
            std::printf("  %-28s %9.1f ns per resample %9.3f ns per gene copy and locus\n",
                        name.c_str(), getCpu(name) * 1e9, value * 1e9);
        for (const char* arg : {"/0", "/1"}) {
            const auto r = perCopyLocus_.find(std::string("BM_ResampleLoopReference") + arg);
            const auto f = perCopyLocus_.find(std::string("BM_ResampleLoopFast") + arg);
            if (r != perCopyLocus_.end() && f != perCopyLocus_.end() && f->second > 0)
                std::printf("  resample loop speed-up%s %9.2f x\n", arg, r->second / f->second);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> cpuTimes_;
    std::map<std::string, double> fastest_;
    std::map<std::string, double> perCopyLocus_;
};

}  // namespace

int main(int argc, char** argv) {
    // Five repetitions of every benchmark (fifteen of the fast sweeps, see
    // below), run in a random interleaved order: a machine whose speed
    // drifts (other virtual machines on the same host) then weighs on
    // every engine alike. Either can be set on the command line instead.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    auto given = [&](const char* prefix) {
        for (int k = 1; k < argc; ++k)
            if (std::string(argv[k]).rfind(prefix, 0) == 0) return true;
        return false;
    };
    const bool repetitionsGiven = given("--benchmark_repetitions");
    if (!repetitionsGiven) args.push_back(repetitions.data());
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    argc = count;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The fast sweeps take a fifth of a second each: fifteen repetitions
    // of them cost less than the reference's five, and their medians then
    // hold through a few seconds of a disturbed machine.
    benchmark::internal::Benchmark* fast =
        benchmark::RegisterBenchmark("BM_SweepFast", BM_SweepFast);
    fast->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    fast->ComputeStatistics("min", [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
    });
    benchmark::internal::Benchmark* pair =
        benchmark::RegisterBenchmark("BM_SweepSideBySide", BM_SweepSideBySide);
    pair->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
    if (!repetitionsGiven) {
        fast->Repetitions(15);
        pair->Repetitions(15);
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
