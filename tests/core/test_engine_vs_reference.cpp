// The engine's fast path against the straightforward reference engine:
// identical grids, bit for bit, and the same position in the random
// sequence afterwards, for several data sets and any number of threads,
// also when the sweep is paused and resumed, and when two computations
// run at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include "engine/computation.h"
#include "engine/computation_state.h"
#include "engine/resampling_test.h"
#include "engine/setup.h"
#include "engine/statistic.h"
#include "tests/reference/generated_data.h"
#include "tests/reference/reference_engine.h"
#include "tests/support/engine_forms.h"

namespace {

struct DataCase {
    const char* name;
    reference::DataOptions data;
    reference::SweepSettings sweep;
    // Every test has the same outcome by design: one bandwidth everywhere.
    bool constantMap = false;
    // > 0: the genotypes of the first `genotyped` individuals only (the
    // others keep their coordinates, which still enter the fit).
    int genotyped = 0;
    // >= 0: this locus gets about 300 alleles (codes wider than a byte),
    // some missing.
    int manyAllelesLocus = -1;
};

reference::GeneratedData caseData(const DataCase& c) {
    reference::GeneratedData data = reference::generateData(c.data);
    if (c.genotyped > 0 && c.genotyped < data.nbIndividuals) {
        const int n = data.nbIndividuals;
        myMatrix<double> kept(2 * c.genotyped, data.nbLoci, 0.0);
        for (int i = 0; i < c.genotyped; ++i)
            for (int l = 0; l < data.nbLoci; ++l) {
                kept(i, l) = data.genotypes(i, l);
                kept(c.genotyped + i, l) = data.genotypes(n + i, l);
            }
        data.genotypes = kept;
    }
    if (c.manyAllelesLocus >= 0 && c.manyAllelesLocus < data.nbLoci) {
        // Along X, so that the locus still follows the cline a little.
        const int n = data.nbIndividuals;
        for (int j = 0; j < 2 * n; ++j) {
            const int i = j % n;
            // 273 distinct alleles in the first 290 gene copies at least.
            const int value = j < 290 ? j : static_cast<int>(data.coordinates(i, 1) * 3.0);
            data.genotypes(j, c.manyAllelesLocus) = j % 17 == 5 ? -1.0 : 1000.0 + value;
        }
    }
    return data;
}

std::vector<DataCase> dataCases() {
    std::vector<DataCase> cases;
    reference::DataOptions base;
    base.individuals = 60;
    base.loci = 5;
    base.alleles = 6;
    base.seed = 3;
    reference::SweepSettings sweep;
    sweep.nbPermutations = 99;
    sweep.maxBandwidth = 40.0;
    sweep.precision = 3.0;
    sweep.nbColumns = 5;
    sweep.nbLines = 4;
    sweep.randomSeed = 17;

    cases.push_back({"plain", base, sweep});

    DataCase missing{"missing alleles", base, sweep};
    missing.data.missingRate = 0.25;
    missing.data.seed = 4;
    cases.push_back(missing);

    DataCase shared{"shared locations", base, sweep};
    shared.data.sites = 9;
    shared.data.seed = 5;
    cases.push_back(shared);

    DataCase allMissing{"all-missing locus", base, sweep};
    allMissing.data.allMissingLocus = true;
    allMissing.data.missingRate = 0.05;
    cases.push_back(allMissing);

    DataCase geographic{"geographic", base, sweep};
    geographic.data.geographic = true;
    geographic.sweep.geographic = 1;
    geographic.sweep.maxBandwidth = 300.0;
    geographic.sweep.precision = 20.0;
    cases.push_back(geographic);

    // Narrow kernels: far individuals get weights of exactly 0 (and some
    // subnormal ones), which the fast path leaves out of the sums.
    DataCase narrow{"narrow kernels", base, sweep};
    narrow.sweep.maxBandwidth = 9.0;
    narrow.sweep.precision = 1.5;
    narrow.data.individuals = 120;
    cases.push_back(narrow);

    DataCase oneLocus{"one locus, many alleles", base, sweep};
    oneLocus.data.loci = 1;
    oneLocus.data.alleles = 40;
    oneLocus.data.individuals = 35;
    cases.push_back(oneLocus);

    // More loci than the unrolled passes cover: the general loop.
    DataCase manyLoci{"many loci", base, sweep};
    manyLoci.data.loci = 19;
    manyLoci.data.alleles = 4;
    manyLoci.data.individuals = 40;
    cases.push_back(manyLoci);

    // A SNP panel: many biallelic loci, some alleles missing; the loci
    // fill several blocks of the compact codes, the last one partly.
    DataCase snps{"SNP panel", base, sweep};
    snps.data.loci = 300;
    snps.data.alleles = 2;
    snps.data.missingRate = 0.03;
    snps.data.individuals = 70;
    snps.data.seed = 8;
    cases.push_back(snps);

    // One locus of about 300 alleles among biallelic ones: its codes take
    // two bytes, in a block of their own between the others'.
    DataCase wide{"a locus of more than 255 alleles", base, sweep};
    wide.data.loci = 40;
    wide.data.alleles = 3;
    wide.data.individuals = 200;
    wide.data.missingRate = 0.01;
    wide.data.seed = 9;
    wide.manyAllelesLocus = 22;
    wide.sweep.nbColumns = 3;
    wide.sweep.nbLines = 3;
    cases.push_back(wide);

    DataCase few{"few individuals", base, sweep};
    few.data.individuals = 6;
    few.data.loci = 3;
    few.sweep.nbPermutations = 19;
    cases.push_back(few);

    DataCase strict{"odd threshold, small precision", base, sweep};
    strict.sweep.nbPermutations = 57;
    strict.sweep.confidenceLevel = 7.0;
    strict.sweep.precision = 0.75;
    strict.sweep.maxBandwidth = 30.0;
    strict.data.individuals = 80;
    cases.push_back(strict);

    // More resamples than the threads take in one batch: tests that run
    // on over several batches (and stop in any of them).
    DataCase manyResamples{"several batches of resamples", base, sweep};
    manyResamples.sweep.nbPermutations = 1100;
    manyResamples.sweep.confidenceLevel = 1.0;
    manyResamples.sweep.nbColumns = 3;
    manyResamples.sweep.nbLines = 3;
    manyResamples.data.individuals = 30;
    cases.push_back(manyResamples);

    // A threshold of 420 of 700: a significant test's count can no longer
    // reach it after about 300 resamples, and the remaining batches are
    // drawn without being computed.
    DataCase decided{"outcome decided batches early", base, sweep};
    decided.sweep.nbPermutations = 700;
    decided.sweep.confidenceLevel = 60.0;
    decided.sweep.nbColumns = 3;
    decided.sweep.nbLines = 2;
    decided.data.individuals = 30;
    cases.push_back(decided);

    // A threshold above the number of resamples: every outcome is known
    // before the first resample.
    DataCase known{"outcome known before any resample", base, sweep};
    known.sweep.nbPermutations = 20;
    known.sweep.confidenceLevel = 150.0;
    known.sweep.nbColumns = 3;
    known.sweep.nbLines = 2;
    known.constantMap = true;
    cases.push_back(known);

    // A threshold of 0: no resample is ever drawn.
    DataCase noResample{"no resample", base, sweep};
    noResample.sweep.confidenceLevel = 0.0;
    noResample.sweep.nbColumns = 3;
    noResample.sweep.nbLines = 3;
    noResample.constantMap = true;
    cases.push_back(noResample);
    return cases;
}

// The cases again with whole individuals resampled, and two where the
// shuffle draws one word or none: two and one genotyped individuals among
// individuals whose coordinates still make the fit.
std::vector<DataCase> individualCases() {
    std::vector<DataCase> cases = dataCases();
    // Half the resamples (or all of them) are the data itself, at least as
    // extreme: the count reaches the threshold, no bandwidth is
    // significant.
    DataCase two{"two genotyped individuals", cases[0].data, cases[0].sweep};
    two.genotyped = 2;
    two.sweep.nbColumns = 3;
    two.sweep.nbLines = 2;
    two.constantMap = true;
    cases.push_back(two);
    DataCase one = two;
    one.name = "one genotyped individual";
    one.genotyped = 1;
    cases.push_back(one);
    for (DataCase& c : cases) {
        c.sweep.resampling = Resampling::individuals;
        // Fewer cells are significant than with gene copies drawn with
        // replacement: more individuals, so that these maps still hold
        // several bandwidths.
        const std::string name = c.name;
        if (name == "narrow kernels") c.data.individuals = 200;
        if (name == "few individuals") c.data.individuals = 12;
        // Its only locus has no cline: no cell is significant.
        if (name == "one locus, many alleles") c.constantMap = true;
    }
    return cases;
}

struct Grids {
    myMatrix<double> bandwidth;
    myMatrix<double> systemic;
    std::vector<int> nextDraws;  // the generator's next values after the sweep
};

Grids referenceGrids(const DataCase& c) {
    reference::GeneratedData data = caseData(c);
    Grids g;
    ComputationState s;
    reference::setUp(s, data, c.sweep);
    reference::computeGrids(s);
    g.bandwidth = s.grids.bandwidth;
    g.systemic = s.grids.systemic;
    for (int k = 0; k < 3; ++k) g.nextDraws.push_back(std::rand());
    return g;
}

// Asks for a pause after the cells listed (counted from the first call).
class PausingReceiver : public ComputationReceiver {
public:
    std::vector<int> pauses;
    int cells = 0;
    Computation* computation = nullptr;
    void cellComputed(int, int) override {
        ++cells;
        for (int p : pauses)
            if (p == cells) computation->requestPause();
    }
};

// A computation of the fast path set up, on `threads` threads, with the
// AVX2 builds where the processor has them unless `wide` is false.
struct FastRun {
    reference::GeneratedData data;
    PausingReceiver receiver;
    std::unique_ptr<Computation> computation;
    int nbColumns = 0;
    int totalCells = 0;

    FastRun(const DataCase& c, int threads, const std::vector<int>& pauses, bool wide,
            bool compact = true)
        : data(caseData(c)),
          nbColumns(c.sweep.nbColumns),
          totalCells(c.sweep.nbColumns * c.sweep.nbLines) {
        receiver.pauses = pauses;
        EngineSettings settings = reference::engineSettings(c.sweep, threads);
        settings.adaptiveThreads = false;
        settings.wideInstructions = wide;
        settings.compactCodes = compact;
        computation = reference::makeComputation(data, settings, &receiver);
        receiver.computation = computation.get();
    }

    // Runs it to the end, resuming after every pause.
    Grids finish() {
        Grids g;
        int runs = 0;
        while (computation->run() == Computation::RunResult::paused) ++runs;
        // Every pause but one at the last cell (the grid is complete then).
        int pauses = 0;
        for (int cell : receiver.pauses) pauses += cell < totalCells ? 1 : 0;
        EXPECT_EQ(runs, pauses);
        EXPECT_TRUE(computation->complete());
        EXPECT_EQ(computation->position().line, nbColumns);
        for (int k = 0; k < 3; ++k)
            g.nextDraws.push_back(computation->state().position.random.Next());
        computation->takeGrids(g.bandwidth, g.systemic);
        return g;
    }
};

Grids fastGrids(const DataCase& c, int threads, const std::vector<int>& pauses = {},
                bool wide = true, bool compact = true) {
    FastRun run(c, threads, pauses, wide, compact);
    return run.finish();
}

void expectSameGrids(const Grids& a, const Grids& b) {
    ASSERT_EQ(a.bandwidth.nx, b.bandwidth.nx);
    ASSERT_EQ(a.bandwidth.ny, b.bandwidth.ny);
    for (int x = 0; x < a.bandwidth.nx; ++x)
        for (int y = 0; y < a.bandwidth.ny; ++y) {
            // Bit-identical: compare the doubles exactly.
            EXPECT_EQ(a.bandwidth(x, y), b.bandwidth(x, y)) << "cell " << x << ", " << y;
            EXPECT_EQ(a.systemic(x, y), b.systemic(x, y)) << "cell " << x << ", " << y;
        }
    EXPECT_EQ(a.nextDraws, b.nextDraws);
}

TEST(EngineVsReference, SameGridsAsTheReferenceForAnyThreadCount) {
    for (const DataCase& c : dataCases()) {
        const Grids expected = referenceGrids(c);
        for (int threads : {1, 2, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            expectSameGrids(fastGrids(c, threads), expected);
        }
    }
}

TEST(EngineVsReference, WholeIndividualsGiveTheReferenceGridsForAnyThreadCount) {
    for (const DataCase& c : individualCases()) {
        const Grids expected = referenceGrids(c);
        for (int threads : {1, 2, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", whole individuals, threads " +
                         std::to_string(threads));
            expectSameGrids(fastGrids(c, threads), expected);
        }
    }
}

TEST(EngineVsReference, PortableResampleLoopGivesTheReferenceGrids) {
    // The builds of the resample loop and of the generator's jumps for
    // processors without AVX2 (the ones used here otherwise when the
    // processor has it).
    std::vector<DataCase> cases = dataCases();
    for (const DataCase& c : individualCases()) cases.push_back(c);
    for (const DataCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) +
                     (c.sweep.resampling == Resampling::individuals ? ", whole individuals" : ""));
        expectSameGrids(fastGrids(c, 2, {}, false), referenceGrids(c));
    }
}

// The compact codes hold the codes of the plain recoding, less each
// locus's offset; expanded again they are those codes.
TEST(EngineVsReference, CompactCodesExpandToThePlainRecoding) {
    for (const DataCase& c : dataCases()) {
        SCOPED_TRACE(c.name);
        const reference::GeneratedData data = caseData(c);
        const int n = data.genotypes.nx / 2;
        DataLayout plain;
        plain.nbIndividuals = n;
        plain.nbLoci = data.nbLoci;
        myMatrix<int> codes(2 * n, data.nbLoci, 0);
        testing::internal::CaptureStdout();
        recodeAlleles(plain, data.genotypes, codes);
        testing::internal::GetCapturedStdout();
        CompactCodes compact;
        std::vector<int> offsets;
        EXPECT_EQ(plain.nbAlleles,
                  buildCompactCodes(data.genotypes, n, data.nbLoci, offsets, compact));
        EXPECT_EQ(plain.alleleOffsets, offsets);
        const myMatrix<int> expanded = expandCompactCodes(compact, offsets);
        ASSERT_EQ(expanded.nx, codes.nx);
        ASSERT_EQ(expanded.ny, codes.ny);
        bool same = true;
        for (int j = 0; j < codes.nx && same; ++j)
            for (int i = 0; i < codes.ny && same; ++i) same = expanded(j, i) == codes(j, i);
        EXPECT_TRUE(same);
        // A copy holds the same codes in storage of its own.
        const CompactCodes copy = compact;
        EXPECT_NE(copy.data(), compact.data());
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(copy.data()) % 64);
        const myMatrix<int> copied = expandCompactCodes(copy, offsets);
        for (int j = 0; j < codes.nx && same; ++j)
            for (int i = 0; i < codes.ny && same; ++i) same = copied(j, i) == codes(j, i);
        EXPECT_TRUE(same);
        // Recoded codes compacted give the same layout.
        CompactCodes again;
        compactRecodedCodes(codes, offsets, again);
        EXPECT_EQ(0, std::memcmp(compact.data(), again.data(),
                                 std::min(compact.bytes(), again.bytes()) - 64));
        // One byte a code unless a locus has more than 255 alleles.
        int widest = 1;
        for (const CodeBlock& b : compact.blocks) widest = std::max(widest, b.width);
        EXPECT_EQ(c.manyAllelesLocus >= 0 ? 2 : 1, widest);
    }
}

// Many loci in either layout of the codes: 32-bit codes one resample at a
// time, or compact codes several resamples at a time.
TEST(EngineVsReference, BothLayoutsOfManyLociGiveTheReferenceGrids) {
    std::vector<DataCase> cases;
    for (const DataCase& c : dataCases())
        if (c.data.loci > 16) cases.push_back(c);
    for (DataCase c : individualCases())
        if (c.data.loci > 16 && std::string(c.name) == "SNP panel") cases.push_back(c);
    ASSERT_EQ(4u, cases.size());
    for (const DataCase& c : cases) {
        const Grids expected = referenceGrids(c);
        for (bool compact : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (compact ? ", compact" : ", 32-bit") +
                         (c.sweep.resampling == Resampling::individuals ? ", whole individuals"
                                                                        : ""));
            expectSameGrids(fastGrids(c, 1, {}, true, compact), expected);
            expectSameGrids(fastGrids(c, 1, {2, 5}, false, compact), expected);
        }
    }
}

TEST(EngineVsReference, WholeIndividualsDrawOneWordPerIndividualButOne) {
    // A test whose outcome is known before any resample still draws its
    // resamples' words: nbPermutations x (individuals - 1) of them.
    DataCase c = individualCases()[0];
    c.sweep.confidenceLevel = 150.0;
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        ComputationState s;
        reference::setUp(s, caseData(c), c.sweep);
        s.scheduler.threads = threads;
        s.scheduler.adaptiveThreads = false;
        support::squaredDistances(s.data.coordinates, s.workspace.distances.data(), 50.0, 50.0,
                                  0);
        GlibcRandom expected = s.position.random;
        ASSERT_TRUE(testBandwidth(s, 50.0, 50.0, 30.0));
        EXPECT_EQ(computedResamples(s), 0);
        for (int k = 0; k < c.sweep.nbPermutations * (s.data.nbIndividuals - 1); ++k)
            expected.Next();
        EXPECT_TRUE(s.position.random == expected);
    }
    // The same sweeps with gene copies resampled leave the generator
    // elsewhere.
    for (const DataCase& individuals : individualCases()) {
        if (individuals.constantMap || individuals.genotyped > 0) continue;
        SCOPED_TRACE(individuals.name);
        DataCase copies = individuals;
        copies.sweep.resampling = Resampling::geneCopies;
        EXPECT_NE(referenceGrids(individuals).nextDraws, referenceGrids(copies).nextDraws);
    }
}

TEST(EngineVsReference, PausedAndResumedGivesTheReferenceGrids) {
    const DataCase c = dataCases()[1];
    const Grids expected = referenceGrids(c);
    // Middle of a row, last cell of a row, two pauses in a row, last cell.
    const std::vector<std::vector<int>> pauseSets = {{2}, {4, 5}, {7, 8, 13}, {20}};
    for (const auto& pauses : pauseSets)
        for (int threads : {1, 3}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", first pause " +
                         std::to_string(pauses[0]));
            expectSameGrids(fastGrids(c, threads, pauses), expected);
        }
}

TEST(EngineVsReference, TheGridsAreNotTrivial) {
    // Guards the comparisons above: the data sets give maps with several
    // bandwidths, so the tests and their early stops really differ.
    std::vector<DataCase> cases = dataCases();
    for (const DataCase& c : individualCases()) cases.push_back(c);
    for (const DataCase& c : cases) {
        if (c.constantMap) continue;
        const Grids g = referenceGrids(c);
        const myMatrix<double> values = g.bandwidth.DistinctValues();
        EXPECT_GE(values.ny, 2) << c.name << ": " << g.bandwidth;
    }
}

TEST(EngineVsReference, ResampleDrawsMatchTheRemainder) {
    for (int rows : {1, 2, 3, 7, 120, 400, 65537, 1000003}) {
        GlibcRandom random(static_cast<unsigned int>(rows));
        GlibcRandom copy = random;
        std::vector<int> offsets(rows > 4096 ? 4096 : rows);
        for (int round = 0; round < 200; ++round) {
            const int count = static_cast<int>(offsets.size());
            support::resampleRows(random, count, 3, offsets.data());
            for (int j = 0; j < count; ++j) ASSERT_EQ(offsets[j], (copy.Next() % count) * 3);
        }
    }
}

TEST(EngineVsReference, RowRemainderIsExactForLargeDivisors) {
    GlibcRandom random(4);
    for (int rows : {1, 2, 3, 400, 46341, 1 << 20, 999999937, 1073741824, 2147483646, 2147483647}) {
        const RowRemainder remainder(rows);
        std::vector<int> values = {0, 1, rows - 1, 2147483647, 2147483646, 2147483647 - rows};
        for (int k = 0; k < 20000; ++k) values.push_back(random.Next());
        // Values next to multiples of the divisor, where the estimate is off.
        for (long long m = rows; m <= 2147483647LL && values.size() < 60000; m += rows / 7 + 1) {
            const long long base = (m / rows) * rows;
            for (long long v = base - 2; v <= base + 2; ++v)
                if (v >= 0 && v <= 2147483647LL) values.push_back(static_cast<int>(v));
        }
        for (int v : values)
            ASSERT_EQ(static_cast<int>(remainder.Row(static_cast<std::uint32_t>(v))), v % rows)
                << v << " mod " << rows;
    }
}

TEST(EngineVsReference, RowOffsetsMatchTheRemainderForEveryDivisor) {
    GlibcRandom random(11);
    for (int rows : {1, 2, 3, 7, 400, 401, 46341, 1 << 20, 999999937, 1073741824, 2147483646,
                     2147483647}) {
        // Words whose rand() values sit next to multiples of the divisor
        // (where a quotient estimate is off by one), the extremes, and
        // generator words; the word's low bit must not matter.
        std::vector<std::uint32_t> words = {0u, 1u, 0xfffffffeu, 0xffffffffu};
        for (long long m = 0; m <= 2147483647LL && words.size() < 40000; m += rows / 5 + 1) {
            const long long base = (m / rows) * rows;
            for (long long v = base - 2; v <= base + 2; ++v)
                if (v >= 0 && v <= 2147483647LL) {
                    words.push_back(static_cast<std::uint32_t>(v) << 1);
                    words.push_back((static_cast<std::uint32_t>(v) << 1) | 1u);
                }
        }
        for (int k = 0; k < 20001; ++k) words.push_back(static_cast<std::uint32_t>(random.Next()) * 2u + (k & 1));
        const int stride = rows <= 400 ? 13 : 1;
        std::vector<int> offsets(words.size());
        // An odd count: the last word goes through the one-at-a-time path.
        const int count = static_cast<int>(words.size()) | 1;
        words.resize(count, 12345u);
        offsets.resize(count);
        // Both builds: eight at a time with AVX2, four at a time without.
        for (bool wide : {true, false}) {
            statisticKernels(wide).rowOffsets(words.data(), count, rows, stride, offsets.data());
            for (int j = 0; j < count; ++j)
                ASSERT_EQ(offsets[j], static_cast<int>((words[j] >> 1) % static_cast<std::uint32_t>(rows)) * stride)
                    << "word " << words[j] << " rows " << rows << (wide ? " (wide)" : "");
        }
    }
}

// The shuffle of whole individuals in both builds against the shuffle
// done plainly with the generator's values and the statistic of the rows
// it gives: for counts of individuals around the eight draws worked out
// at a time and large ones (whose remainders need long shifts), every
// individual contributing and only some.
TEST(EngineVsReference, ShuffledIndividualsMatchAPlainShuffle) {
    for (int n : {1, 2, 3, 8, 9, 10, 17, 100, 4099, 300007}) {
        SCOPED_TRACE(n);
        const int loci = 2;
        const int nbAlleles = 6;
        reference::DataRandom data(static_cast<std::uint64_t>(n));
        std::vector<int> codes(2 * static_cast<std::size_t>(n) * loci);
        for (int r = 0; r < 2 * n; ++r)
            for (int l = 0; l < loci; ++l)
                codes[static_cast<std::size_t>(r) * loci + l] =
                    2 * (1 + 3 * l + static_cast<int>(data.Next() % 3));
        std::vector<int> rowStarts(2 * n);
        for (int r = 0; r < 2 * n; ++r) rowStarts[r] = r * loci;
        std::vector<double> coefficients(2 * static_cast<std::size_t>(n));
        for (double& c : coefficients) c = data.Uniform() - 0.5;
        ShuffleDivisors divisors;
        divisors.Prepare(n);
        ASSERT_EQ(divisors.Draws(), n > 1 ? n - 1 : 0);
        std::vector<int> all(n), some;
        for (int i = 0; i < n; ++i) {
            all[i] = i;
            if (i % 3 != 1) some.push_back(i);
        }
        GlibcRandom random(static_cast<unsigned int>(n) + 7u);
        std::vector<std::uint32_t> words(GlibcRandom::kDegree + n);
        for (const std::vector<int>* active : {&all, &some}) {
            std::vector<double> pairs;
            for (int i : *active) {
                pairs.push_back(coefficients[2 * i]);
                pairs.push_back(coefficients[2 * i + 1]);
            }
            const int count = static_cast<int>(active->size());
            for (int round = 0; round < 3; ++round) {
                random.History(words.data());
                GlibcRandom::Extend(words.data(), divisors.Draws());
                // The plain shuffle, drawing from the generator itself.
                std::vector<int> order(n);
                for (int i = 0; i < n; ++i) order[i] = i;
                for (int i = n - 1; i >= 1; --i) std::swap(order[i], order[random.Next() % (i + 1)]);
                std::vector<int> offsets(2 * n);
                for (int i = 0; i < n; ++i) {
                    offsets[i] = rowStarts[order[i]];
                    offsets[n + i] = rowStarts[n + order[i]];
                }
                std::vector<double> sums(2 * (nbAlleles + 1));
                const double expected =
                    gradientStatistic(codes.data(), loci, n, nbAlleles, offsets.data(),
                                      coefficients.data(), active->data(), count, sums.data());
                for (bool wide : {true, false}) {
                    std::vector<int> scratch(2 * n);
                    const double statistic = statisticKernels(wide).individualResampleStatistic(
                        codes.data(), loci, n, nbAlleles, words.data() + GlibcRandom::kDegree,
                        rowStarts.data(), divisors, pairs.data(), active->data(), count,
                        scratch.data(), sums.data());
                    ASSERT_EQ(statistic, expected) << (wide ? "wide" : "portable") << ", "
                                                   << count << " contributing";
                }
            }
        }
    }
}

TEST(EngineVsReference, ResamplesFromGeneratorWordsMatchTheGenerator) {
    GlibcRandom random(99);
    std::vector<std::uint32_t> words(31 + 3 * 120);
    random.History(words.data());
    GlibcRandom::Extend(words.data(), 3 * 120);
    std::vector<int> fromWords(120), fromGenerator(120), rowStarts(120);
    for (int r = 0; r < 120; ++r) rowStarts[r] = 7 * r;
    for (int k = 0; k < 3; ++k) {
        support::resampleRows(words.data() + 31 + k * 120, 120, rowStarts.data(), fromWords.data());
        support::resampleRows(random, 120, 7, fromGenerator.data());
        EXPECT_EQ(fromWords, fromGenerator);
    }
}

TEST(EngineVsReference, WorkingStorageDoesNotGrowWithResamples) {
    const DataCase c = dataCases()[0];
    reference::GeneratedData data = reference::generateData(c.data);
    const int n = data.nbIndividuals;
    // The words of one resample: one per gene copy, or one per individual
    // but the first.
    const struct {
        Resampling resampling;
        int words;
    } settingsTable[] = {{Resampling::geneCopies, 2 * n}, {Resampling::individuals, n - 1}};
    for (const auto& row : settingsTable) {
        SCOPED_TRACE(row.words);
        EngineSettings settings = reference::engineSettings(c.sweep, 3);
        settings.adaptiveThreads = false;
        settings.resampling = row.resampling;
        std::unique_ptr<Computation> computation = reference::makeComputation(data, settings);
        ASSERT_EQ(computation->run(), Computation::RunResult::completed);
        ComputationState& s = computation->state();
        const Scheduler& t = s.scheduler;
        EXPECT_EQ(resampleWords(s), row.words);
        // Per thread the words, sums and row offsets of one resample; the
        // results of one batch and the jump matrices up to one batch:
        // nothing grows with the resamples or the cells.
        ASSERT_EQ(t.scratch.size(), 3u);
        for (const ThreadScratch& w : t.scratch) {
            EXPECT_EQ(w.words.size(), static_cast<std::size_t>(row.words) + 31u);
            EXPECT_EQ(w.offsets.size(), 2u * n);
            EXPECT_EQ(w.sums.size(), 2u * (s.data.nbAlleles + 1));
        }
        // At most 256 resamples at a time, no more than a test has.
        EXPECT_EQ(t.maxBatch, std::min(256, c.sweep.nbPermutations));
        EXPECT_TRUE(t.jumps.Prepared(row.words, t.maxBatch));
        EXPECT_GT(computation->computedResamples(), 1000);
        freeComputation(s);
        EXPECT_EQ(t.pool, nullptr);
        EXPECT_TRUE(t.scratch.empty());
        EXPECT_EQ(t.results, nullptr);
        EXPECT_EQ(s.data.shuffleDivisors.Draws(), 0);
    }
}

#if defined(__linux__)
// By default the engine takes every core the process may run on: set up
// and computed on a thread restricted to one processor, it starts no pool.
TEST(EngineVsReference, DefaultThreadsFollowTheProcessorsAllowed) {
    const DataCase c = dataCases()[0];
    reference::GeneratedData data = reference::generateData(c.data);
    int threads = 0;
    bool pool = true;
    std::thread t([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        ASSERT_EQ(sched_getaffinity(0, sizeof one, &one), 0);
        int first = 0;
        while (!CPU_ISSET(first, &one)) ++first;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
        std::unique_ptr<Computation> computation =
            reference::makeComputation(data, reference::engineSettings(c.sweep));
        ComputationState& s = computation->state();
        ASSERT_EQ(s.scheduler.threads, 0);
        threads = resolvedThreads(s);
        computation->run();
        pool = s.scheduler.pool != nullptr;
    });
    t.join();
    EXPECT_EQ(threads, 1);
    EXPECT_FALSE(pool);
}
#endif

}  // namespace
