// The map-wide check against a straightforward one: the null maps, their
// measures, the per-cell p-values and Benjamini-Hochberg; its tallies added
// over slices, units computed in any order, pauses and threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/map_wide_check.h"
#include "tests/reference/generated_data.h"
#include "tests/reference/map_wide_reference.h"
#include "tests/reference/reference_engine.h"

namespace {

TEST(MapWideCheck, BenjaminiHochbergAsItsDefinition) {
    struct Case {
        const char* name;
        std::vector<double> p;
        double q;
        std::vector<unsigned char> expected;
    };
    const Case cases[] = {
        {"none", {}, 0.05, {}},
        // Sorted .005 .01 .03 .04 against .0125 .025 .0375 .05: all four.
        {"all", {0.01, 0.04, 0.03, 0.005}, 0.05, {1, 1, 1, 1}},
        // Step-up: equal p-values at the rate itself are all significant,
        // where one test at q / m each would find none.
        {"ties at the rate", {0.04, 0.04, 0.04, 0.04}, 0.05, {1, 1, 1, 1}},
        // Every p(r) just above r q / m.
        {"each just above", {0.01, 0.02, 0.03, 0.04, 0.05, 0.5}, 0.05, {0, 0, 0, 0, 0, 0}},
        // The second smallest passes (0.022 <= 2 x 0.1 / 5) and takes the
        // smallest along, which alone would not (0.021 > 0.1 / 5).
        {"step up lifts", {0.5, 0.021, 0.022, 0.9, 0.3}, 0.1, {0, 1, 1, 0, 0}},
        {"largest ranks", {0.2, 0.01, 1.0, 0.3}, 0.5, {1, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, benjaminiHochberg(c.p, c.q));
        EXPECT_EQ(c.expected, reference::benjaminiHochberg(c.p, c.q));
    }
    // Discrete p-values of K null maps, many of them tied, as maps give.
    reference::DataRandom random(5);
    for (int trial = 0; trial < 200; ++trial) {
        const int maps = 1 + static_cast<int>(random.Next() % 60);
        const int cells = static_cast<int>(random.Next() % 80);
        std::vector<int> hits(cells);
        for (int& h : hits)
            h = random.Uniform() < 0.5 ? static_cast<int>(random.Next() % 3)
                                       : static_cast<int>(random.Next() % (maps + 1));
        const std::vector<double> p = cellPValues(hits, maps);
        for (std::size_t c = 0; c < hits.size(); ++c)
            ASSERT_EQ((1.0 + hits[c]) / (maps + 1.0), p[c]);
        const double q = 0.01 + 0.2 * random.Uniform();
        ASSERT_EQ(reference::benjaminiHochberg(p, q), benjaminiHochberg(p, q))
            << "trial " << trial << " K " << maps << " q " << q;
    }
}

// A small structured data set, its map and the check's settings.
struct Fixture {
    reference::GeneratedData data;
    EngineSettings engine;
    myMatrix<double> observed{0, 0, 0.0};

    explicit Fixture(int size = 5, RandomStreams streams = RandomStreams::sequence) {
        reference::DataOptions o;
        o.individuals = 40;
        o.loci = 5;
        o.alleles = 4;
        o.seed = 21;
        data = reference::generateData(o);
        reference::SweepSettings w;
        w.nbPermutations = 20;
        w.maxBandwidth = 40;
        w.precision = 4;
        w.nbColumns = size;
        w.nbLines = size;
        w.randomSeed = 9;
        engine = reference::engineSettings(w, 1);
        engine.streams = streams;
        auto computation = reference::makeComputation(data, engine);
        computation->run();
        observed = computation->bandwidthGrid();
    }
    MapWideCheckSettings settings(int maps, int threads = 1) const {
        MapWideCheckSettings s;
        s.engine = engine;
        s.engine.threads = threads;
        s.maps = maps;
        return s;
    }
    std::unique_ptr<MapWideCheck> check(int maps, bool onMapGrid = true, int threads = 1) const {
        auto made = std::make_unique<MapWideCheck>(settings(maps, threads), data.coordinates,
                                                   data.genotypes,
                                                   onMapGrid ? &observed : nullptr);
        return made;
    }
};

// Runs a check.
Computation::RunResult quietRun(MapWideCheck& check) { return check.run(); }

void expectSameTally(const MapWideTally& a, const MapWideTally& b) {
    ASSERT_EQ(a.maps, b.maps);
    ASSERT_EQ(a.firstUnit, b.firstUnit);
    ASSERT_EQ(a.endUnit, b.endUnit);
    EXPECT_EQ(a.done, b.done);
    EXPECT_EQ(a.cellHits, b.cellHits);
    ASSERT_EQ(a.measures.size(), b.measures.size());
    for (std::size_t k = 0; k < a.measures.size(); ++k) {
        EXPECT_EQ(a.measures[k].significant, b.measures[k].significant) << "unit " << k;
        EXPECT_EQ(a.measures[k].median, b.measures[k].median) << "unit " << k;
        EXPECT_EQ(a.measures[k].everyCell, b.measures[k].everyCell) << "unit " << k;
    }
}

TEST(MapWideCheck, SameAsAStraightforwardCheck) {
    const Fixture f;
    const int maps = 6;
    auto check = f.check(maps);
    ASSERT_EQ(Computation::RunResult::completed, quietRun(*check));
    const MapWideResult result = check->result();

    // The null maps as their recipe says, computed one by one.
    std::vector<myMatrix<double>> nullMaps;
    for (int k = 1; k <= maps; ++k) {
        EngineSettings s = f.engine;
        s.streams = RandomStreams::rows;
        s.seed = static_cast<std::uint32_t>(reference::nullWord(f.engine.seed, k) >> 32);
        reference::GeneratedData permuted = f.data;
        permuted.coordinates = reference::permuteCoordinates(
            f.data.coordinates, reference::nullWord(f.engine.seed, k));
        auto computation = reference::makeComputation(permuted, s);
        computation->run();
        nullMaps.push_back(computation->bandwidthGrid());
    }
    const reference::Measures observed =
        reference::measure(f.observed, f.engine.precision, f.engine.maxBandwidth);
    int hitsCells = 0, hitsMedian = 0, everyCell = 0;
    for (const myMatrix<double>& map : nullMaps) {
        const reference::Measures m = reference::measure(map, f.engine.precision, f.engine.maxBandwidth);
        hitsCells += m.significant >= observed.significant ? 1 : 0;
        hitsMedian += m.median <= observed.median ? 1 : 0;
        everyCell += m.significant == map.nx * map.ny ? 1 : 0;
    }
    EXPECT_EQ(maps, result.maps);
    EXPECT_EQ(observed.significant, result.observed.significant);
    EXPECT_EQ(observed.median, result.observed.median);
    EXPECT_EQ(hitsCells, result.hitsCells);
    EXPECT_EQ(hitsMedian, result.hitsMedian);
    EXPECT_EQ(everyCell, result.everyCell);
    EXPECT_EQ(reference::cellHits(f.observed, nullMaps), result.cellHits);
    // The data show structure and the null maps differ from one another:
    // the comparison is not between empty counts.
    EXPECT_GT(observed.significant, 0);
    const std::vector<int>& hits = result.cellHits;
    EXPECT_NE(*std::min_element(hits.begin(), hits.end()), *std::max_element(hits.begin(), hits.end()));
}

TEST(MapWideCheck, ObservedMapOnAGridOfItsOwnIsTheMapOfThatGrid) {
    const Fixture f(5);
    const Fixture coarse(3);
    auto check = coarse.check(3, false);
    EXPECT_EQ(0, check->firstUnit());
    ASSERT_EQ(Computation::RunResult::completed, quietRun(*check));
    const MapWideResult result = check->result();
    const reference::Measures observed =
        reference::measure(coarse.observed, f.engine.precision, f.engine.maxBandwidth);
    EXPECT_EQ(observed.significant, result.observed.significant);
    EXPECT_EQ(observed.median, result.observed.median);
    EXPECT_TRUE(result.cellHits.empty());
    // Unit 0 does not count among the null maps.
    auto onGrid = coarse.check(3, true);
    ASSERT_EQ(Computation::RunResult::completed, quietRun(*onGrid));
    EXPECT_EQ(onGrid->result().hitsCells, result.hitsCells);
    EXPECT_EQ(onGrid->result().hitsMedian, result.hitsMedian);
}

// Pauses its check after a number of cell calls.
class PauseAfter : public MapWideCheckReceiver {
public:
    explicit PauseAfter(int calls) : left_(calls) {}
    MapWideCheck* check = nullptr;
    void cellComputed(int, long long) override {
        if (--left_ == 0) check->requestPause();
    }

private:
    int left_;
};

TEST(MapWideCheck, TalliesDoNotDependOnOrderSlicesPausesOrThreads) {
    for (bool onMapGrid : {true, false}) {
        SCOPED_TRACE(onMapGrid ? "map's grid" : "own grid");
        const Fixture f(4, RandomStreams::rows);
        const int maps = 7;
        auto whole = f.check(maps, onMapGrid);
        ASSERT_EQ(Computation::RunResult::completed, quietRun(*whole));
        const MapWideTally& expected = whole->tally();

        // Three slices, each its own check, added up.
        MapWideTally total = f.check(maps, onMapGrid)->tally();
        for (auto [first, end] : {std::pair<int, int>{whole->firstUnit(), 3}, {3, 6}, {6, 8}}) {
            auto slice = f.check(maps, onMapGrid);
            ASSERT_TRUE(slice->limitUnits(first, end));
            ASSERT_EQ(Computation::RunResult::completed, quietRun(*slice));
            ASSERT_TRUE(addTally(total, slice->tally()));
            // A part added twice overlaps.
            if (first == 3) {
                EXPECT_FALSE(addTally(total, slice->tally()));
            }
        }
        expectSameTally(expected, total);

        // Units computed apart, as a cluster's processes do, recorded in
        // reverse order; on two threads.
        auto apart = f.check(maps, onMapGrid, 2);
        for (int unit = apart->endUnit() - 1; unit >= apart->firstUnit(); --unit)
            ASSERT_TRUE(apart->recordUnit(unit, apart->computeUnit(unit, 2, [] { return false; })));
        EXPECT_FALSE(apart->recordUnit(1, f.observed)) << "a unit recorded twice";
        expectSameTally(expected, apart->tally());

        // Paused in the middle of a map, then taken over by another check.
        PauseAfter pause(20);
        auto first = f.check(maps, onMapGrid);
        pause.check = first.get();
        first->setReceiver(&pause);
        ASSERT_EQ(Computation::RunResult::paused, quietRun(*first));
        ASSERT_FALSE(first->complete());
        EXPECT_EQ(Computation::RunResult::completed, quietRun(*first));
        expectSameTally(expected, first->tally());

        PauseAfter again(40);
        auto stopped = f.check(maps, onMapGrid);
        again.check = stopped.get();
        stopped->setReceiver(&again);
        ASSERT_EQ(Computation::RunResult::paused, quietRun(*stopped));
        auto resumed = f.check(maps, onMapGrid);
        ASSERT_TRUE(resumed->resumeFrom(stopped->tally()));
        EXPECT_EQ(Computation::RunResult::completed, quietRun(*resumed));
        expectSameTally(expected, resumed->tally());
    }
}

TEST(MapWideCheck, TalliesThatDoNotFitAreRefused) {
    const Fixture f(4);
    auto check = f.check(5);
    MapWideTally other = f.check(6)->tally();
    EXPECT_FALSE(check->resumeFrom(other));
    MapWideTally own = f.check(5, false)->tally();  // another range: unit 0
    EXPECT_FALSE(check->resumeFrom(own));
    EXPECT_FALSE(addTally(other, check->tally()));
    EXPECT_FALSE(check->limitUnits(0, 3));  // no unit 0 on the map's grid
    EXPECT_FALSE(check->limitUnits(2, 7));
    EXPECT_FALSE(check->recordUnit(1, myMatrix<double>(3, 4, 0.0)));
    // A map stopped before its end is no map.
    const myMatrix<double> stopped = check->computeUnit(1, 1, [] { return true; });
    EXPECT_FALSE(stopped.hasStorage());
    EXPECT_FALSE(check->recordUnit(1, stopped));
    EXPECT_EQ(0, check->tally().unitsDone());
}

}  // namespace
