// One random stream per grid row: the streams' seeds, the engine against a
// straightforward sweep that reseeds at every row, rows computed by any
// number of threads, in slices, and computations continued from where they
// stood.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/computation.h"
#include "engine/computation_state.h"
#include "engine/row_sweep.h"
#include "project/project_file.h"
#include "tests/reference/generated_data.h"
#include "tests/reference/reference_engine.h"

namespace {

struct RowCase {
    const char* name;
    reference::DataOptions data;
    reference::SweepSettings sweep;
};

std::vector<RowCase> rowCases() {
    reference::DataOptions base;
    base.individuals = 50;
    base.loci = 4;
    base.alleles = 5;
    base.seed = 21;
    reference::SweepSettings sweep;
    sweep.nbPermutations = 60;
    sweep.maxBandwidth = 40.0;
    sweep.precision = 3.0;
    sweep.nbColumns = 5;
    sweep.nbLines = 4;
    sweep.randomSeed = 23;
    std::vector<RowCase> cases;
    cases.push_back({"plain", base, sweep});
    RowCase missing{"missing alleles", base, sweep};
    missing.data.missingRate = 0.2;
    missing.data.seed = 22;
    cases.push_back(missing);
    // Bandwidths so small that the fits fail wherever no individual is
    // near: rows start without a successful fit.
    RowCase failing{"fits failing at row starts", base, sweep};
    failing.sweep.maxBandwidth = 1.5;
    failing.sweep.precision = 0.5;
    failing.data.individuals = 12;
    cases.push_back(failing);
    RowCase maximum{"search from the maximum", base, sweep};
    maximum.sweep.searchStart = SearchStart::maximum;
    cases.push_back(maximum);
    RowCase individuals{"whole individuals, from the maximum", base, sweep};
    individuals.sweep.resampling = Resampling::individuals;
    individuals.sweep.searchStart = SearchStart::maximum;
    individuals.data.missingRate = 0.1;
    cases.push_back(individuals);
    RowCase negativeSeed{"negative seed", base, sweep};
    negativeSeed.sweep.randomSeed = -5;
    cases.push_back(negativeSeed);
    return cases;
}

struct Grids {
    myMatrix<double> bandwidth;
    myMatrix<double> systemic;
};

// The sweep as plainly as it can be written: at the first cell of every
// grid row the C library generator is seeded with the row's seed and the
// observed statistic restarts at 0 (with one sequence: seeded once).
Grids referenceRows(const RowCase& c, bool oneSequence = false) {
    const reference::GeneratedData data = reference::generateData(c.data);
    ComputationState s;
    reference::setUp(s, data, c.sweep);
    const double p = s.settings.precision;
    const double maxBandwidth = s.settings.maxBandwidth;
    if (oneSequence) std::srand(static_cast<unsigned>(c.sweep.randomSeed));
    for (int x = 0; x < s.settings.nbColumns; ++x) {
        if (!oneSequence) {
            std::srand(rowSeed(c.sweep.randomSeed, x));
            s.workspace.observedStatistic = 0.0;
        }
        for (int y = 0; y < s.settings.nbLines; ++y) {
            const double start =
                reference::searchStart(s.settings, y, y > 0 ? s.grids.bandwidth(x, y - 1) : 0.0);
            const double x0 = s.data.xGrid(x, 0), y0 = s.data.yGrid(y, 0);
            const myMatrix<double> distances =
                reference::squaredDistances(s.data.coordinates, x0, y0, s.settings.geographic);
            s.grids.bandwidth(x, y) =
                reference::searchBandwidth(s, distances, x0, y0, start, p + maxBandwidth);
            s.grids.systemic(x, y) = s.workspace.observedStatistic;
        }
    }
    return {s.grids.bandwidth, s.grids.systemic};
}

EngineSettings rowSettings(const RowCase& c, int threads) {
    EngineSettings settings = reference::engineSettings(c.sweep, threads);
    settings.streams = RandomStreams::rows;
    settings.adaptiveThreads = false;
    return settings;
}

// Asks for a pause once the listed numbers of cells are done (rows
// computed together may finish several cells between two calls).
class PausingReceiver : public ComputationReceiver {
public:
    std::vector<int> pauses;
    int nbLines = 0;
    long long reached = 0;
    Computation* computation = nullptr;
    std::vector<int> rowsHandedOver;
    void cellComputed(int cell, int line) override {
        const long long cells = static_cast<long long>(line) * nbLines + cell;
        for (int p : pauses)
            if (p > reached && p <= cells) computation->requestPause();
        reached = cells;
    }
    void checkpoint(const SweepProgress& progress, const myMatrix<double>&,
                    const myMatrix<double>&) override {
        rowsHandedOver.insert(rowsHandedOver.end(), progress.changedRows.begin(),
                              progress.changedRows.end());
    }
};

Grids engineRows(const RowCase& c, int threads, const std::vector<int>& pauses = {},
                 int first = 0, int end = -1) {
    const reference::GeneratedData data = reference::generateData(c.data);
    PausingReceiver receiver;
    receiver.pauses = pauses;
    receiver.nbLines = c.sweep.nbLines;
    auto computation = reference::makeComputation(data, rowSettings(c, threads), &receiver);
    receiver.computation = computation.get();
    if (end >= 0) {
        EXPECT_TRUE(computation->limitRows(first, end));
    }
    int runs = 0;
    while (computation->run() == Computation::RunResult::paused) ++runs;
    EXPECT_LE(runs, static_cast<int>(pauses.size()));
    EXPECT_TRUE(computation->complete());
    Grids g;
    computation->takeGrids(g.bandwidth, g.systemic);
    return g;
}

void expectSameGrids(const Grids& a, const Grids& b, int first = 0, int end = -1) {
    ASSERT_EQ(a.bandwidth.nx, b.bandwidth.nx);
    ASSERT_EQ(a.bandwidth.ny, b.bandwidth.ny);
    if (end < 0) end = a.bandwidth.nx;
    for (int x = first; x < end; ++x)
        for (int y = 0; y < a.bandwidth.ny; ++y) {
            EXPECT_EQ(a.bandwidth(x, y), b.bandwidth(x, y)) << "cell " << x << ", " << y;
            EXPECT_EQ(a.systemic(x, y), b.systemic(x, y)) << "cell " << x << ", " << y;
        }
}

TEST(RowStreams, RowSeedsAreTheHighHalfOfSplitMix64) {
    // Values computed independently of this code.
    struct Case {
        int seed, x;
        std::uint32_t expected;
    };
    const Case cases[] = {{0, 0, 3793791033u},
                          {1, 0, 3291240986u},
                          {17, 3, 1473253281u},
                          {-1, 5, 1628834995u},
                          {2147483647, 99, 2873833702u}};
    for (const Case& c : cases) EXPECT_EQ(c.expected, rowSeed(c.seed, c.x)) << c.seed << "," << c.x;
}

TEST(RowStreams, SameGridsAsAPlainSweepThatReseedsEveryRow) {
    for (const RowCase& c : rowCases()) {
        SCOPED_TRACE(c.name);
        const Grids expected = referenceRows(c);
        expectSameGrids(expected, engineRows(c, 1));
    }
}

TEST(RowStreams, OneSequenceWithEveryOptionAsAPlainSweep) {
    for (const RowCase& c : rowCases()) {
        SCOPED_TRACE(c.name);
        EngineSettings settings = rowSettings(c, 2);
        settings.streams = RandomStreams::sequence;
        const reference::GeneratedData data = reference::generateData(c.data);
        auto computation = reference::makeComputation(data, settings);
        computation->run();
        Grids g;
        computation->takeGrids(g.bandwidth, g.systemic);
        expectSameGrids(referenceRows(c, true), g);
    }
}

// The search one step below the previous cell's bandwidth but never below
// the precision, on every data set above, with one stream per row and with
// one sequence, against the plain sweep; with the cases' precision and
// with coarse steps, where results fall to a step or two and the start
// differs from the warm start down to 0.
TEST(RowStreams, SearchNeverBelowThePrecisionAsAPlainSweepInBothStreamModes) {
    bool differs = false;
    for (const RowCase& base : rowCases()) {
        for (double precision : {base.sweep.precision, 9.0}) {
            RowCase c = base;
            SCOPED_TRACE(std::string(c.name) + ", precision " + std::to_string(precision));
            c.sweep.precision = precision;
            c.sweep.searchStart = SearchStart::belowPrevious;
            const Grids rows = referenceRows(c);
            expectSameGrids(rows, engineRows(c, 1));
            expectSameGrids(rows, engineRows(c, 3, {2, 7}));
            EngineSettings settings = rowSettings(c, 2);
            settings.streams = RandomStreams::sequence;
            const reference::GeneratedData data = reference::generateData(c.data);
            auto computation = reference::makeComputation(data, settings);
            computation->run();
            Grids sequence;
            computation->takeGrids(sequence.bandwidth, sequence.systemic);
            expectSameGrids(referenceRows(c, true), sequence);
            // The cases reach cells where the two starts part.
            RowCase previous = c;
            previous.sweep.searchStart = SearchStart::previous;
            const Grids old = referenceRows(previous);
            for (int x = 0; x < old.bandwidth.nx; ++x)
                for (int y = 0; y < old.bandwidth.ny; ++y)
                    differs = differs || old.bandwidth(x, y) != rows.bandwidth(x, y);
        }
    }
    EXPECT_TRUE(differs);
}

TEST(RowStreams, RowsStartWithoutAnObservedStatistic) {
    // The case is chosen so that a row starts without a successful fit
    // after a row that had one: with one sequence its first cells inherit
    // that statistic, with one stream per row they hold 0.
    const RowCase c = rowCases()[2];
    const Grids rows = referenceRows(c);
    bool found = false;
    for (int x = 1; x < rows.systemic.nx && !found; ++x)
        found = rows.systemic(x, 0) == 0.0 && rows.systemic(x - 1, rows.systemic.ny - 1) != 0.0;
    EXPECT_TRUE(found);
}

TEST(RowStreams, IdenticalGridsForAnyThreadCountAndPauses) {
    struct Run {
        int threads;
        std::vector<int> pauses;
    };
    const Run runs[] = {{2, {}}, {3, {}}, {8, {}}, {1, {1, 5, 6}}, {2, {2, 3, 11}}, {3, {1, 4}}};
    for (const RowCase& c : rowCases()) {
        SCOPED_TRACE(c.name);
        const Grids expected = engineRows(c, 1);
        for (const Run& run : runs) {
            SCOPED_TRACE(run.threads);
            expectSameGrids(expected, engineRows(c, run.threads, run.pauses));
        }
    }
}

TEST(RowStreams, SlicesComputeTheirRowsAlone) {
    const RowCase c = rowCases()[0];
    const Grids whole = engineRows(c, 1);
    const int rows = c.sweep.nbColumns;
    for (int count : {1, 2, 3, 7}) {
        for (int k = 1; k <= count; ++k) {
            const int first = rows * (k - 1) / count, end = rows * k / count;
            const Grids part = engineRows(c, 2, {}, first, end);
            expectSameGrids(whole, part, first, end);
            // The other rows are left alone.
            for (int x = 0; x < rows; ++x) {
                if (x >= first && x < end) continue;
                for (int y = 0; y < c.sweep.nbLines; ++y) EXPECT_EQ(0.0, part.bandwidth(x, y));
            }
        }
    }
}

// Runs until the pause after `stopAfter` cells, takes the progress and the
// grids as a project file keeps them (six digits), and continues in a new
// computation.
Grids stoppedAndContinued(const RowCase& c, RandomStreams streams, int threads, int stopAfter) {
    const reference::GeneratedData data = reference::generateData(c.data);
    EngineSettings settings = rowSettings(c, threads);
    settings.streams = streams;
    PausingReceiver receiver;
    receiver.pauses = {stopAfter};
    receiver.nbLines = c.sweep.nbLines;
    SweepProgress progress;
    myMatrix<double> bandwidth, systemic;
    {
        auto first = reference::makeComputation(data, settings, &receiver);
        receiver.computation = first.get();
        const Computation::RunResult result = first->run();
        // Several threads may finish the rows before they see the pause.
        if (threads == 1) {
            EXPECT_EQ(Computation::RunResult::paused, result);
        }
        progress = first->progress();
        EXPECT_EQ(result == Computation::RunResult::completed, progress.complete);
        // Through the text of a project file.
        auto roundTrip = [](const myMatrix<double>& grid) {
            myMatrix<double> read(grid.nx, grid.ny, 0.0);
            std::istringstream text(formatSection(grid));
            for (int x = 0; x < grid.nx; ++x)
                for (int y = 0; y < grid.ny; ++y) text >> read(x, y);
            return read;
        };
        bandwidth = roundTrip(first->bandwidthGrid());
        systemic = roundTrip(first->systemicGrid());
    }
    auto second = reference::makeComputation(data, settings);
    EXPECT_TRUE(second->resumeFrom(progress, bandwidth, systemic));
    EXPECT_EQ(Computation::RunResult::completed, second->run());
    EXPECT_TRUE(second->complete());
    Grids g;
    second->takeGrids(g.bandwidth, g.systemic);
    return g;
}

// The grids as a project file keeps them.
std::string asText(const Grids& g) { return formatSection(g.bandwidth) + formatSection(g.systemic); }

TEST(RowStreams, ContinuedFromAStopGivesTheUninterruptedGrids) {
    for (const RowCase& c : rowCases()) {
        SCOPED_TRACE(c.name);
        const int cells = c.sweep.nbColumns * c.sweep.nbLines;
        for (RandomStreams streams : {RandomStreams::sequence, RandomStreams::rows}) {
            EngineSettings settings = rowSettings(c, 1);
            settings.streams = streams;
            const reference::GeneratedData data = reference::generateData(c.data);
            auto whole = reference::makeComputation(data, settings);
            whole->run();
            Grids expected;
            whole->takeGrids(expected.bandwidth, expected.systemic);
            for (int stop : {1, 3, c.sweep.nbLines, cells / 2}) {
                for (int threads : {1, 2}) {
                    SCOPED_TRACE(std::to_string(stop) + " cells, " + std::to_string(threads) +
                                 " threads, " +
                                 (streams == RandomStreams::rows ? "rows" : "sequence"));
                    EXPECT_EQ(asText(expected),
                              asText(stoppedAndContinued(c, streams, threads, stop)));
                }
            }
        }
    }
}

TEST(RowStreams, AProgressOfOtherSettingsIsRefused) {
    const RowCase c = rowCases()[0];
    const reference::GeneratedData data = reference::generateData(c.data);
    auto rows = reference::makeComputation(data, rowSettings(c, 1));
    SweepProgress sequence;
    myMatrix<double> grid(c.sweep.nbColumns, c.sweep.nbLines, 0.0);
    EXPECT_FALSE(rows->resumeFrom(sequence, grid, grid));
    SweepProgress wrongRows;
    wrongRows.streams = RandomStreams::rows;
    wrongRows.rowsDone.assign(c.sweep.nbColumns + 1, 0);
    EXPECT_FALSE(rows->resumeFrom(wrongRows, grid, grid));
    myMatrix<double> small(2, 2, 0.0);
    wrongRows.rowsDone.assign(c.sweep.nbColumns, 0);
    EXPECT_FALSE(rows->resumeFrom(wrongRows, small, small));
    EXPECT_TRUE(rows->resumeFrom(wrongRows, grid, grid));
}

}  // namespace
