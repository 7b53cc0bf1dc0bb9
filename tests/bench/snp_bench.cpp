// The resample loop at SNP scale, one configuration per process (so that
// its peak memory is its own): a single grid cell over generated data,
// the allele codes in the compact layout or as 32-bit codes, on one
// thread. Prints one line: the layout, the sizes, the resamples computed,
// the nanoseconds (of processor time) per gene copy and locus of the
// cell's search (its fits included), the set-up's seconds and the
// process's peak memory.
//
//   tarnivo_snp_bench cell INDIVIDUALS LOCI compact|packed [PERMUTATIONS]
//   tarnivo_snp_bench microsatellites compact|packed
//   tarnivo_snp_bench write INDIVIDUALS LOCI MISSING GENOTYPES.txt
//   tarnivo_snp_bench vcf INDIVIDUALS LOCI MISSING SNPS.vcf PLACES.csv
//   tarnivo_snp_bench write-microsatellites GENOTYPES.txt
//   tarnivo_snp_bench literal PROJECT.tnv
//
// 'microsatellites' is the engine benchmark's data set (200 individuals,
// 10 loci of 10 alleles, 20 x 20 cells, 200 permutations). 'write' writes
// a generated SNP panel as a genotype file (for whole-process runs of
// tarnivo-cli); 'vcf' writes it as a VCF and its places as a table (for
// tarnivo-cli import); 'write-microsatellites' writes the engine
// benchmark's data set with its coordinates times 10 (whole numbers: a map
// with maximum bandwidth 500 and precision 20 is then that benchmark's map).
// 'literal' computes a project's maps as the literal design
// does (the reference engine of tests/reference, one thread, from the
// project's settings and genotype file), the whole-process counterpart of
// `tarnivo-cli compute PROJECT.tnv --threads 1`; it writes nothing.
// tests/bench/snp_bench.sh runs them in alternation.
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "engine/computation.h"
#include "engine/computation_state.h"
#include "engine/setup.h"
#include "project/computation_job.h"
#include "tests/reference/reference_engine.h"
#include "tests/reference/generated_data.h"
#include "tests/support/snp_data.h"

namespace {

// Seconds of processor time this process used: on a shared machine the
// wall clock also counts the time other programs had the processor.
double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int usage() {
    std::cerr << "usage: tarnivo_snp_bench cell INDIVIDUALS LOCI compact|packed [PERMUTATIONS]\n"
                 "       tarnivo_snp_bench microsatellites compact|packed\n"
                 "       tarnivo_snp_bench write INDIVIDUALS LOCI MISSING GENOTYPES.txt\n"
                 "       tarnivo_snp_bench vcf INDIVIDUALS LOCI MISSING SNPS.vcf PLACES.csv\n"
                 "       tarnivo_snp_bench write-microsatellites GENOTYPES.txt\n"
                 "       tarnivo_snp_bench literal PROJECT.tnv\n";
    return 2;
}

int run(const reference::GeneratedData& data, EngineSettings settings, const char* name) {
    const auto start = std::chrono::steady_clock::now();
    std::streambuf* out = std::cout.rdbuf(nullptr);
    auto computation =
        std::make_unique<Computation>(settings, data.coordinates, data.genotypes);
    std::cout.rdbuf(out);
    const auto set = std::chrono::steady_clock::now();
    const double before = processorSeconds();
    computation->run();
    const double seconds = processorSeconds() - before;
    const long long resamples = computation->computedResamples();
    const double copies = 2.0 * data.nbIndividuals * data.nbLoci;
    std::printf("%-8s %6d x %6d  %8lld resamples  %7.3f ns per gene copy and locus  "
                "set-up %6.2f s  peak %8.1f MiB\n",
                name, data.nbIndividuals, data.nbLoci, resamples,
                resamples > 0 ? seconds * 1e9 / (static_cast<double>(resamples) * copies) : 0.0,
                std::chrono::duration<double>(set - start).count(), peakMiB());
    return 0;
}

// The panel of "MODE INDIVIDUALS LOCI MISSING ...".
support::SnpOptions panelOptions(char** argv) {
    support::SnpOptions o;
    o.individuals = std::atoi(argv[2]);
    o.loci = std::atoi(argv[3]);
    o.missing = std::atof(argv[4]);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    if (mode == "write") {
        if (argc != 6) return usage();
        if (!support::writeGenotypeFile(argv[5], support::generateSnpData(panelOptions(argv)))) {
            std::cerr << "cannot write " << argv[5] << "\n";
            return 1;
        }
        return 0;
    }
    if (mode == "write-microsatellites") {
        if (argc != 3) return usage();
        reference::GeneratedData d = reference::generateData(reference::DataOptions{});
        for (int i = 0; i < d.nbIndividuals; ++i)
            for (int c : {1, 2}) d.coordinates(i, c) = std::round(d.coordinates(i, c) * 10.0);
        if (!support::writeGenotypeFile(argv[2], d)) {
            std::cerr << "cannot write " << argv[2] << "\n";
            return 1;
        }
        return 0;
    }
    if (mode == "vcf") {
        if (argc != 7) return usage();
        if (!support::writeVcf(argv[5], argv[6], support::generateSnpData(panelOptions(argv)))) {
            std::cerr << "cannot write " << argv[5] << " or " << argv[6] << "\n";
            return 1;
        }
        return 0;
    }
    if (mode == "literal") {
        if (argc != 3) return usage();
        ComputationJob job;
        std::string error;
        if (!openComputationJob(argv[2], false, job, error)) {
            std::cerr << error << "\n";
            return 1;
        }
        EngineSettings engine = job.engine;
        engine.threads = 1;
        ComputationState s;
        initComputation(s, engine, job.data.coordinates, job.data.genotypes);
        job.data = GenotypeData();
        const double before = processorSeconds();
        reference::computeGrids(s);
        std::printf("literal  %d x %d cells  %7.2f s  peak %8.1f MiB\n", engine.nbColumns,
                    engine.nbLines, processorSeconds() - before, peakMiB());
        return 0;
    }
    EngineSettings settings;
    settings.threads = 1;
    settings.seed = 1;
    settings.confidenceLevel = 5.0;
    if (mode == "microsatellites") {
        if (argc != 3) return usage();
        const std::string layout = argv[2];
        if (layout != "compact" && layout != "packed") return usage();
        settings.compactCodes = layout == "compact";
        // The data have 10 loci: the 32-bit codes either way unless told
        // to lay out every locus count compactly, which only more loci do.
        settings.nbColumns = 20;
        settings.nbLines = 20;
        settings.nbPermutations = 200;
        settings.maxBandwidth = 50.0;
        settings.precision = 2.0;
        return run(reference::generateData(reference::DataOptions{}), settings, argv[2]);
    }
    if (mode != "cell" || argc < 5 || argc > 6) return usage();
    const std::string layout = argv[4];
    if (layout != "compact" && layout != "packed") return usage();
    support::SnpOptions o;
    o.individuals = std::atoi(argv[2]);
    o.loci = std::atoi(argv[3]);
    settings.compactCodes = layout == "compact";
    // One cell in the middle of the area, its search from 60 by steps of
    // 10 (the figure is per resample computed, wherever a test stops).
    settings.nbColumns = 1;
    settings.nbLines = 1;
    settings.nbPermutations = argc == 6 ? std::atoi(argv[5]) : 100;
    settings.maxBandwidth = 60.0;
    settings.precision = 10.0;
    return run(support::generateSnpData(o), settings, argv[4]);
}
