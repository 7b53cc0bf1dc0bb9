// Computation engine: allele recoding, grid coordinates, distances, the
// local gradient statistic, the resampling test, the bandwidth search and
// the resumable grid sweep with its receiver calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "tests/reference/generated_data.h"
#include "tests/reference/reference_engine.h"

namespace {

using Rows = std::vector<std::vector<double>>;

myMatrix<double> make(const Rows& rows) {
    const int nx = static_cast<int>(rows.size());
    const int ny = nx > 0 ? static_cast<int>(rows[0].size()) : 0;
    myMatrix<double> m(nx, ny, 0.0);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) m(i, j) = rows[i][j];
    return m;
}

// ------------------------------------------------------------ recoding

struct RecodeCase {
    const char* name;
    Rows genotypes;  // first alleles of every individual, then second alleles
    int nbAlleles;
    std::vector<int> offsets;
    std::vector<std::vector<int>> codes;
};

TEST(EngineSetUp, RecodesAllelesPerLocus) {
    const std::vector<RecodeCase> cases = {
        {"two loci with missing",
         {{10, -1}, {12, 7}, {10, 7}, {-1, 8}},
         6,
         {0, 3, 6},
         {{1, 0}, {2, 5}, {1, 5}, {0, 6}}},
        {"all-missing locus",
         {{-1, 3}, {-1, 3}, {-1, 4}, {-1, 3}},
         3,
         {0, 1, 3},
         {{0, 2}, {0, 2}, {0, 3}, {0, 2}}},
        {"values told apart exactly",
         {{1.5}, {1.25}, {1.5}, {1.5}},
         2,
         {0, 2},
         {{1}, {2}, {1}, {1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComputationState s;
        const myMatrix<double> genotypes = make(c.genotypes);
        s.nbIndividuals = genotypes.nx / 2;
        s.nbLoci = genotypes.ny;
        myMatrix<int> codes(genotypes.nx, genotypes.ny, -7);
        testing::internal::CaptureStdout();
        recodeAlleles(s, genotypes, codes);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ok\n");
        EXPECT_EQ(s.nbAlleles, c.nbAlleles);
        EXPECT_EQ(s.alleleOffsets, c.offsets);
        for (int j = 0; j < codes.nx; ++j)
            for (int i = 0; i < codes.ny; ++i)
                EXPECT_EQ(codes(j, i), c.codes[j][i]) << "row " << j << " locus " << i;
    }
}

TEST(EngineSetUp, GridCoordinatesSpanTheSampledRange) {
    const myMatrix<double> spread = make({{2}, {10}, {6}});
    const myMatrix<double> grid = gridCoordinates(spread, 5);
    ASSERT_EQ(grid.nx, 5);
    ASSERT_EQ(grid.ny, 1);
    const double expected[] = {2, 4, 6, 8, 10};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(grid(i, 0), expected[i]);

    const myMatrix<double> same = gridCoordinates(make({{3}, {3}, {3}}), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(same(i, 0), 3.0);

    // A single position (refused by the settings check) is the middle.
    EXPECT_EQ(gridCoordinates(spread, 1)(0, 0), 6.0);
}

TEST(EngineSetUp, DegreeScaleIsSquaredKmPerSquareDegree) {
    EXPECT_EQ(degreeScale, 12391.496683882824);
}

TEST(EngineSetUp, InitComputationPreparesTheState) {
    ComputationState s;
    myMatrix<double> coordinates = make({{1, 2, 5}, {1, 10, 1}, {1, 6, 3}});
    const myMatrix<double> genotypes = make({{1}, {2}, {3}, {1}, {2}, {2}});
    myMatrix<double> bw(4, 3, 0.0), sg(4, 3, 0.0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(initComputation(s, bw, sg, coordinates, genotypes, 1, nullptr, nullptr, 99, 7, 0.5,
                              4, 3, 5.0, 15000.0, 7.0, 0, 3, 1, 42),
              1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ok\n");
    EXPECT_DOUBLE_EQ(s.alpha, 0.05);
    EXPECT_EQ(s.nbAlleles, 3);
    EXPECT_EQ(s.xGrid.nx, 4);
    EXPECT_EQ(s.xGrid(0, 0), 2.0);
    EXPECT_EQ(s.xGrid(3, 0), 10.0);
    EXPECT_EQ(s.yGrid.nx, 3);
    EXPECT_EQ(s.yGrid(1, 0), 3.0);
    EXPECT_EQ(s.distances.size(), 3u);
    EXPECT_EQ(s.points.size(), 9u);
    EXPECT_EQ(s.xIndex, 0);
    EXPECT_EQ(s.yIndex, 0);
    EXPECT_EQ(s.observedStatistic, 0.0);
    EXPECT_EQ(s.random, GlibcRandom(42));
    freeComputation(s);
    EXPECT_FALSE(s.alleleCodes.hasStorage());
    EXPECT_TRUE(s.distances.empty());
    EXPECT_TRUE(s.points.empty());
}

// ----------------------------------------------------------- statistic

TEST(EngineStatistic, PlaneAndGeographicDistances) {
    const myMatrix<double> coordinates = make({{1, 3, 4}, {1, 0, 0}, {1, 2, 45}});
    std::vector<double> distances(3, -1.0);
    auto d = [&](int i, int) { return distances[i]; };
    squaredDistances(coordinates, distances.data(), 0.0, 0.0, 0);
    EXPECT_EQ(d(0, 0), 25.0);
    EXPECT_EQ(d(1, 0), 0.0);
    EXPECT_EQ(reference::squaredDistances(coordinates, 0.0, 0.0, 0)(0, 0), 25.0);
    squaredDistances(coordinates, distances.data(), 2.0, 44.0, 1);
    const double c = std::cos((3.141592653589793 * 2.0) * 0.005555555555555556);
    const double dx = c * (3.0 - 2.0);
    const double dy = 4.0 - 44.0;
    EXPECT_EQ(d(0, 0), degreeScale * (dy * dy + dx * dx));
    EXPECT_EQ(d(2, 0), degreeScale * 1.0);
    // One degree of latitude is about 111.3 km.
    EXPECT_NEAR(std::sqrt(d(2, 0)), 111.32, 0.01);
    const myMatrix<double> r = reference::squaredDistances(coordinates, 2.0, 44.0, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r(i, 0), d(i, 0));
}

TEST(EngineStatistic, WeightsAreGaussianInTheDistance) {
    const myMatrix<double> d = make({{0}, {2}, {8}});
    const double distances[3] = {0, 2, 8};
    double w[3];
    gaussianWeights(distances, 3, 2.0, w);
    EXPECT_EQ(w[0], 1.0);
    EXPECT_EQ(w[1], std::exp(-(2.0 / 8.0)));
    EXPECT_EQ(w[2], std::exp(-1.0));
    const myMatrix<double> r = reference::gaussianWeights(d, 2.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r(i, 0), w[i]);
}

// The fit and the statistic of the engine, on the same inputs as the
// reference's myMatrix versions.
struct FitResult {
    bool ok = false;
    std::vector<double> xRow, yRow;
    double statistic = 0.0;
};

FitResult engineFit(const myMatrix<double>& coordinates, const myMatrix<int>& codes, double x0,
                    double y0, double h, int nbAlleles) {
    const int n = coordinates.nx;
    std::vector<double> d(n, 0.0);
    squaredDistances(coordinates, d.data(), x0, y0, 0);
    LocalFit fit;
    fit.weights.assign(n, 0.0);
    fit.weighted.assign(3 * n, 0.0);
    fit.coefficients.assign(2 * n, 0.0);
    gaussianWeights(d.data(), n, h, fit.weights.data());
    FitResult r;
    r.ok = gradientCoefficients(coordinates, x0, y0, fit);
    if (!r.ok) return r;
    std::vector<int> packed, offsets;
    for (int j = 0; j < codes.nx; ++j) {
        offsets.push_back(static_cast<int>(packed.size()));
        for (int i = 0; i < codes.ny; ++i) packed.push_back(2 * codes(j, i));
    }
    std::vector<double> sums(2 * (nbAlleles + 1));
    const int individuals = codes.nx / 2;
    const int active = static_cast<int>(
        std::lower_bound(fit.active.begin(), fit.active.end(), individuals) - fit.active.begin());
    r.statistic = gradientStatistic(packed.data(), codes.ny, individuals, nbAlleles, offsets.data(),
                                    fit.coefficients.data(), fit.active.data(), active, sums.data());
    for (int i = 0; i < n; ++i) {
        r.xRow.push_back(fit.coefficients[2 * i]);
        r.yRow.push_back(fit.coefficients[2 * i + 1]);
    }
    return r;
}

FitResult referenceFit(const myMatrix<double>& coordinates, const myMatrix<int>& codes, double x0,
                       double y0, double h, int nbAlleles) {
    const myMatrix<double> d = reference::squaredDistances(coordinates, x0, y0, 0);
    myMatrix<double> design(coordinates);
    for (int i = 0; i < design.nx; ++i) {
        design(i, 1) -= x0;
        design(i, 2) -= y0;
    }
    const auto c = reference::gradientCoefficients(design, reference::gaussianWeights(d, h));
    FitResult r;
    r.ok = c.has_value();
    if (!r.ok) return r;
    r.statistic = reference::gradientStatistic(&*c, codes, nbAlleles);
    for (int i = 0; i < coordinates.nx; ++i) {
        r.xRow.push_back((*c)(0, i));
        r.yRow.push_back((*c)(1, i));
    }
    return r;
}

// Four individuals around the origin; the one at (1, 0) carries allele 1
// twice, the others allele 2 twice.
struct CrossFixture {
    myMatrix<double> coordinates = make({{1, 1, 0}, {1, 0, 1}, {1, -1, 0}, {1, 0, -1}});
    myMatrix<int> codes{8, 1, 2};
    CrossFixture() {
        codes(0, 0) = 1;
        codes(4, 0) = 1;
    }
};

TEST(EngineStatistic, CrossExampleGivesStatisticTwo) {
    CrossFixture f;
    myMatrix<int> missing(f.codes);
    missing(1, 0) = 0;
    missing(5, 0) = 0;
    struct Case {
        const char* name;
        const myMatrix<int>* codes;
        double statistic;
    };
    // With the individual at (0, 1) missing, allele 2's Y slope is -1.
    const std::vector<Case> cases = {{"full", &f.codes, 2.0},
                                     {"missing alleles add nothing", &missing, 1.0 + std::sqrt(2.0)}};
    for (const auto& c : cases) {
        for (int which = 0; which < 2; ++which) {
            SCOPED_TRACE(std::string(c.name) + (which == 0 ? " engine" : " reference"));
            const FitResult r = which == 0 ? engineFit(f.coordinates, *c.codes, 0, 0, 1.0, 2)
                                           : referenceFit(f.coordinates, *c.codes, 0, 0, 1.0, 2);
            ASSERT_TRUE(r.ok);
            const double row0[] = {0.5, 0, -0.5, 0};
            const double row1[] = {0, 0.5, 0, -0.5};
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(r.xRow[i], row0[i], 1e-12);
                EXPECT_NEAR(r.yRow[i], row1[i], 1e-12);
            }
            EXPECT_NEAR(r.statistic, c.statistic, 1e-12);
        }
    }
    EXPECT_EQ(reference::gradientStatistic(nullptr, f.codes, 2), 0.0);
}

TEST(EngineStatistic, FitAndStatisticMatchTheReferenceBitForBit) {
    reference::DataOptions o;
    o.individuals = 50;
    o.loci = 4;
    o.alleles = 5;
    o.missingRate = 0.1;
    reference::GeneratedData d = reference::generateData(o);
    ComputationState s;
    myMatrix<double> bw, sg;
    reference::SweepSettings w;
    reference::setUp(s, bw, sg, d, w);
    const double points[][3] = {{0, 0, 20}, {50, 50, 5}, {99.9, 10, 37.5}, {30, 70, 1}};
    int fitted = 0;
    for (const auto& p : points) {
        const FitResult a = engineFit(d.coordinates, s.alleleCodes, p[0], p[1], p[2], s.nbAlleles);
        const FitResult b =
            referenceFit(d.coordinates, s.alleleCodes, p[0], p[1], p[2], s.nbAlleles);
        ASSERT_EQ(a.ok, b.ok);
        EXPECT_EQ(a.xRow, b.xRow);
        EXPECT_EQ(a.yRow, b.yRow);
        EXPECT_EQ(a.statistic, b.statistic);
        fitted += a.ok ? 1 : 0;
    }
    EXPECT_GE(fitted, 3);
}

// The fit's 3 x 3 inversion on the stack against myMatrix's Determinant and
// Inverse: the same refusal and the same bits, singular, tiny, huge, NaN and
// infinite entries included.
TEST(EngineStatistic, NormalMatrixInversionMatchesMyMatrix) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    std::vector<std::vector<std::vector<double>>> cases = {
        {{4, 1, 2}, {1, 3, 0}, {2, 0, 5}},
        {{0, 1, 2}, {1, 0, 3}, {2, 3, 0}},        // zero diagonal: later pivot columns
        {{1, 2, 3}, {2, 4, 6}, {1, 1, 1}},        // singular rows
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}},        // row without pivot
        {{1e-200, 0, 0}, {0, 1e-200, 0}, {0, 0, 1e-200}},  // determinant underflows to 0
        {{1e200, 1, 0}, {1, 1e200, 0}, {0, 0, 1e200}},     // determinant overflows
        {{nan, 1, 2}, {1, 3, 0}, {2, 0, 5}},
        {{inf, 1, 2}, {1, 3, 0}, {2, 0, 5}},
        {{1e-200, 0, 0}, {0, 1e-200, 0}, {0, 0, inf}},
        {{3, 1e-17, 2}, {1e-17, 3, 1}, {2, 1, 3}},
    };
    // And a few thousand generated matrices, a third of them singular.
    std::srand(5);
    for (int k = 0; k < 3000; ++k) {
        std::vector<std::vector<double>> m(3, std::vector<double>(3));
        for (auto& row : m)
            for (double& v : row) v = (std::rand() % 2001 - 1000) / 37.0;
        if (k % 3 == 0)
            for (int c = 0; c < 3; ++c) m[2][c] = m[0][c] * 2.0 - m[1][c];
        cases.push_back(m);
    }
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        myMatrix<double> m(3, 3, 0.0);
        double normal[3][3];
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) m(r, col) = normal[r][col] = c[r][col];
        double inverse[3][3];
        const bool ok = invertNormalMatrix(normal, inverse);
        ASSERT_EQ(ok, m.Determinant() != 0.0) << m;
        if (!ok) continue;
        const myMatrix<double> expected = m.Inverse();
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                const double e = expected(r, col);
                const double g = inverse[r][col];
                EXPECT_TRUE((std::isnan(e) && std::isnan(g)) ||
                            std::memcmp(&e, &g, sizeof e) == 0)
                    << m << " at " << r << ", " << col << ": " << g << " instead of " << e;
            }
    }
    testing::internal::GetCapturedStderr();
}

TEST(EngineStatistic, DegenerateFitsFail) {
    struct Case {
        const char* name;
        Rows coordinates;
        double h;
    };
    const std::vector<Case> cases = {
        {"collinear", {{1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {1, 3, 3}}, 5.0},
        {"two individuals", {{1, 0, 0}, {1, 1, 0}}, 5.0},
        {"zero bandwidth", {{1, 1, 0}, {1, 0, 1}, {1, -1, 0}, {1, 0, -1}}, 0.0},
        {"zero bandwidth, one on the point", {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, -1, -1}}, 0.0},
    };
    for (const auto& c : cases) {
        const myMatrix<double> coordinates = make(c.coordinates);
        const myMatrix<int> codes(2 * coordinates.nx, 1, 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(engineFit(coordinates, codes, 0, 0, c.h, 1).ok) << c.name;
        EXPECT_FALSE(referenceFit(coordinates, codes, 0, 0, c.h, 1).ok) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    }
}

// A test whose fit fails draws nothing and keeps the previous statistic.
TEST(EngineStatistic, FailedFitLeavesObservedStatisticAndGenerator) {
    CrossFixture f;
    ComputationState s;
    s.coordinates = &f.coordinates;
    s.alleleCodes = f.codes;
    s.nbAlleles = 2;
    s.nbIndividuals = 4;
    s.nbLoci = 1;
    s.nbPermutations = 20;
    s.alpha = 0.5;
    s.random.Seed(3);
    prepareWorkspace(s);
    squaredDistances(f.coordinates, s.distances.data(), 0.0, 0.0, 0);
    s.observedStatistic = 123.0;
    const GlibcRandom before = s.random;
    EXPECT_FALSE(testBandwidth(s, 0.0, 0.0, 0.0));
    EXPECT_EQ(s.observedStatistic, 123.0);
    EXPECT_EQ(s.random, before);

    testBandwidth(s, 0.0, 0.0, 1.0);
    EXPECT_NEAR(s.observedStatistic, 2.0, 1e-12);
    EXPECT_NE(s.random, before);
}

// -------------------------------------------------------------- search

TEST(EngineSearch, WalksDownByFourStepsAndClimbsByOne) {
    struct Case {
        const char* name;
        double start;
        double threshold;  // significant from this bandwidth up
        std::vector<double> tested;
        double result;
    };
    const double never = 1e300;
    const std::vector<Case> cases = {
        {"all significant", 10, 0, {10, 6, 2, 1}, 0},
        {"none significant", 10, never, {10}, 11},
        {"climb finds 5", 10, 5, {10, 6, 2, 3, 4, 5}, 5},
        {"climb finds 7", 10, 6.5, {10, 6, 7}, 7},
        {"climb reaches the known one", 10, 10, {10, 6, 7, 8, 9}, 10},
        {"start at zero", 0, 2, {0, 1, 2}, 2},
        {"warm start below", 3, 4, {3, 4}, 4},
        {"small start steps by one", 3, 0, {3, 2, 1}, 0},
    };
    for (const auto& c : cases) {
        std::vector<double> tested;
        const double result = searchBandwidth(
            [&](double h) {
                tested.push_back(h);
                return h > 0 && h >= c.threshold;
            },
            1.0, c.start, 11.0);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(tested, c.tested) << c.name;
    }
}

TEST(EngineSearch, NonPositiveOrLostStepsEndTheSearch) {
    int calls = 0;
    auto always = [&](double) {
        ++calls;
        return calls < 1000000;
    };
    EXPECT_EQ(searchBandwidth(always, 0.0, 10.0, 11.0), 11.0);
    EXPECT_EQ(searchBandwidth(always, -1.0, 10.0, 9.0), 9.0);
    EXPECT_EQ(searchBandwidth(always, std::nan(""), 10.0, 11.0), 11.0);
    EXPECT_EQ(calls, 0);
    // A step too small to change the bandwidth.
    EXPECT_EQ(searchBandwidth(always, 1e-30, 10.0, 10.0), 10.0);
    auto never = [&](double) {
        ++calls;
        return false;
    };
    EXPECT_EQ(searchBandwidth(never, 1e-30, 5.0, 10.0), 10.0);
    EXPECT_LT(calls, 10);
}

// --------------------------------------------------------------- sweep

// Records every call of the sweep; asks for a pause after `pauseAfter`
// cells (counted over the receiver's life).
class RecordingReceiver : public SweepReceiver, public MapReceiver {
public:
    std::vector<std::string> calls;
    int cells = 0;
    int pauseAfter = -1;
    ComputationState* releaseDuringYield = nullptr;

    void SetProgress(int cell, int line) override {
        calls.push_back("progress " + std::to_string(cell) + " " + std::to_string(line));
    }
    void YieldStep() override {
        calls.push_back("yield");
        ++cells;
        if (releaseDuringYield != nullptr) freeComputation(*releaseDuringYield);
    }
    bool IsRunning() override {
        calls.push_back("running");
        return cells != pauseAfter;
    }
    void SaveResults() override { calls.push_back("save"); }
    void ShowCompleted() override { calls.push_back("completed"); }
    void ShowPaused() override { calls.push_back("paused"); }
    void Update() override { calls.push_back("update"); }
    void LoadBandwidthMap() override { calls.push_back("load"); }
};

struct SweepFixture {
    reference::GeneratedData data;
    myMatrix<double> bandwidthGrid;
    myMatrix<double> systemicGrid;
    ComputationState state;
    RecordingReceiver receiver;
    int nbColumns;
    int nbLines;

    SweepFixture(int columns, int lines, int permutations = 40, int seed = 7)
        : nbColumns(columns), nbLines(lines) {
        reference::DataOptions o;
        o.individuals = 30;
        o.loci = 3;
        o.alleles = 4;
        o.seed = 11;
        data = reference::generateData(o);
        bandwidthGrid = myMatrix<double>(columns, lines, 0.0);
        systemicGrid = myMatrix<double>(columns, lines, 0.0);
        testing::internal::CaptureStdout();
        initComputation(state, bandwidthGrid, systemicGrid, data.coordinates, data.genotypes, 1,
                        &receiver, &receiver, permutations, 40, 5.0, columns, lines, 5.0, 0.0,
                        40.0, 0, data.nbIndividuals, data.nbLoci, seed);
        testing::internal::GetCapturedStdout();
    }
};

std::vector<std::string> cellCalls(int cell, int line) {
    return {"progress " + std::to_string(cell) + " " + std::to_string(line), "yield", "running"};
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

TEST(EngineSweep, UninterruptedCallOrder) {
    SweepFixture f(2, 3);
    computeMap(f.state);
    std::vector<std::string> expected;
    for (int x = 0; x < 2; ++x) {
        for (int y = 1; y <= 3; ++y) append(expected, cellCalls(y, x));
        const int nextY = x == 1 ? 3 : 0;
        append(expected, {"save", "load", "progress " + std::to_string(nextY) + " " +
                                              std::to_string(x + 1)});
        if (x == 1) expected.push_back("completed");
        expected.push_back("update");
    }
    EXPECT_EQ(f.receiver.calls, expected);
    EXPECT_EQ(f.state.xIndex, 2);
    EXPECT_EQ(f.state.yIndex, 3);

    // A call after completion makes no call at all.
    f.receiver.calls.clear();
    computeMap(f.state);
    EXPECT_TRUE(f.receiver.calls.empty());

    // Every value is a bandwidth between 0 and precision + maxBandwidth.
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 3; ++y) {
            EXPECT_GE(f.bandwidthGrid(x, y), 0.0);
            EXPECT_LE(f.bandwidthGrid(x, y), 45.0);
            EXPECT_GE(f.systemicGrid(x, y), 0.0);
        }
}

TEST(EngineSweep, PausesAndResumesToTheSameGrids) {
    const int columns = 3, lines = 4;
    SweepFixture whole(columns, lines);
    computeMap(whole.state);

    struct Case {
        const char* name;
        int pauseAfter;
        int xAfter, yAfter;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"first cell", 1, 0, 1, "paused"},
        {"middle of a row", 6, 1, 2, "paused"},
        {"last cell of a row", 8, 2, 0, "paused"},
        {"last cell of the grid", 12, 3, 4, "completed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SweepFixture f(columns, lines);
        f.receiver.pauseAfter = c.pauseAfter;
        computeMap(f.state);
        EXPECT_EQ(f.state.xIndex, c.xAfter);
        EXPECT_EQ(f.state.yIndex, c.yAfter);
        // After the cell's own calls: save, load, progress, report, update.
        std::vector<std::string> tail(f.receiver.calls.end() - 5, f.receiver.calls.end());
        const std::vector<std::string> expectedTail = {
            "save", "load",
            "progress " + std::to_string(c.yAfter) + " " + std::to_string(c.xAfter), c.report,
            "update"};
        EXPECT_EQ(tail, expectedTail);
        EXPECT_EQ(f.receiver.calls[f.receiver.calls.size() - 6], "running");
        computeMap(f.state);
        EXPECT_EQ(f.state.xIndex, columns);
        EXPECT_EQ(f.state.yIndex, lines);
        for (int x = 0; x < columns; ++x)
            for (int y = 0; y < lines; ++y) {
                EXPECT_EQ(f.bandwidthGrid(x, y), whole.bandwidthGrid(x, y));
                EXPECT_EQ(f.systemicGrid(x, y), whole.systemicGrid(x, y));
            }
        EXPECT_EQ(f.state.random, whole.state.random);
    }
}

TEST(EngineSweep, SameSeedSameGridsOtherSeedOtherDraws) {
    SweepFixture a(3, 3, 60, 5), b(3, 3, 60, 5), c(3, 3, 60, 6);
    computeMap(a.state);
    computeMap(b.state);
    computeMap(c.state);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(a.bandwidthGrid(x, y), b.bandwidthGrid(x, y));
            EXPECT_EQ(a.systemicGrid(x, y), b.systemicGrid(x, y));
        }
    EXPECT_EQ(a.state.random, b.state.random);
    EXPECT_NE(a.state.random, c.state.random);
}

TEST(EngineSweep, NoPermutationsMeansNothingSignificant) {
    SweepFixture f(2, 2, 0);
    computeMap(f.state);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y) EXPECT_EQ(f.bandwidthGrid(x, y), 45.0);
    EXPECT_EQ(f.state.random, GlibcRandom(7));
}

TEST(EngineSweep, CellsBeforeAnySuccessfulFitGetZero) {
    // Two individuals: every fit fails.
    myMatrix<double> coordinates = make({{1, 0, 0}, {1, 4, 4}});
    const myMatrix<double> genotypes = make({{1}, {2}, {1}, {2}});
    myMatrix<double> bw(2, 2, -1.0), sg(2, 2, -1.0);
    ComputationState s;
    testing::internal::CaptureStdout();
    initComputation(s, bw, sg, coordinates, genotypes, 1, nullptr, nullptr, 10, 3, 1.0, 2, 2, 5.0,
                    0.0, 3.0, 0, 2, 1, 1);
    testing::internal::GetCapturedStdout();
    computeMap(s);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(bw(x, y), 4.0);
            EXPECT_EQ(sg(x, y), 0.0);
        }
}

TEST(EngineSweep, ReleasedDuringYieldStopsWithoutFurtherCalls) {
    SweepFixture f(2, 2);
    f.receiver.releaseDuringYield = &f.state;
    computeMap(f.state);
    const std::vector<std::string> expected = {"progress 1 0", "yield"};
    EXPECT_EQ(f.receiver.calls, expected);
    f.receiver.calls.clear();
    computeMap(f.state);
    EXPECT_TRUE(f.receiver.calls.empty());
}

// A receiver whose yield sets up a new computation in the same state.
class ReplacingReceiver : public RecordingReceiver {
public:
    ComputationState* state = nullptr;
    reference::GeneratedData* data = nullptr;
    myMatrix<double> bw{2, 2, 0.0}, sg{2, 2, 0.0};
    void YieldStep() override {
        RecordingReceiver::YieldStep();
        testing::internal::CaptureStdout();
        initComputation(*state, bw, sg, data->coordinates, data->genotypes, 1, nullptr, nullptr,
                        5, 10, 5.0, 2, 2, 5.0, 0.0, 10.0, 0, data->nbIndividuals, data->nbLoci, 3);
        testing::internal::GetCapturedStdout();
    }
};

TEST(EngineSweep, ReplacedDuringYieldStopsWithoutFurtherCalls) {
    SweepFixture f(2, 2);
    ReplacingReceiver r;
    r.state = &f.state;
    r.data = &f.data;
    f.state.progressDialog = &r;
    computeMap(f.state);
    const std::vector<std::string> expected = {"progress 1 0", "yield"};
    EXPECT_EQ(r.calls, expected);
    EXPECT_EQ(f.state.xIndex, 0);
    EXPECT_EQ(f.state.yIndex, 0);
}

// Settings the settings check refuses still neither crash nor hang the
// engine; the sweep ends and reports completion.
TEST(EngineSweep, OddSettingsEndTheSweep) {
    struct Case {
        const char* name;
        int permutations, columns, lines;
        double precision, confidence, maxBandwidth;
        int individuals, loci;
    };
    const std::vector<Case> cases = {
        {"grid of one cell", 20, 1, 1, 5.0, 5.0, 40.0, 30, 3},
        {"zero precision", 20, 2, 2, 0.0, 5.0, 40.0, 30, 3},
        {"negative precision", 20, 2, 2, -1.0, 5.0, 40.0, 30, 3},
        {"tiny precision", 20, 2, 2, 1e-300, 5.0, 40.0, 30, 3},
        {"negative permutations", -5, 2, 2, 5.0, 5.0, 40.0, 30, 3},
        {"negative confidence", 20, 2, 2, 5.0, -5.0, 40.0, 30, 3},
        {"confidence above 100", 20, 2, 2, 5.0, 250.0, 40.0, 30, 3},
        {"negative bandwidth", 20, 2, 2, 5.0, 5.0, -7.0, 30, 3},
        {"sizes beyond the data", 20, 2, 2, 5.0, 5.0, 40.0, 500, 9},
        {"negative sizes", 20, 2, 2, 5.0, 5.0, 40.0, -3, -1},
        {"grid larger than the matrices", 20, 9, 9, 5.0, 5.0, 40.0, 30, 3},
    };
    reference::DataOptions o;
    o.individuals = 30;
    o.loci = 3;
    o.alleles = 4;
    reference::GeneratedData d = reference::generateData(o);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int gridColumns = c.columns > 2 ? 2 : c.columns;
        const int gridLines = c.lines > 2 ? 2 : c.lines;
        myMatrix<double> bw(gridColumns, gridLines, 0.0), sg(gridColumns, gridLines, 0.0);
        ComputationState s;
        RecordingReceiver r;
        testing::internal::CaptureStdout();
        initComputation(s, bw, sg, d.coordinates, d.genotypes, 1, &r, &r, c.permutations, 40,
                        c.precision, c.columns, c.lines, c.confidence, 0.0, c.maxBandwidth, 0,
                        c.individuals, c.loci, 5);
        testing::internal::GetCapturedStdout();
        computeMap(s);
        ASSERT_FALSE(r.calls.empty());
        EXPECT_EQ(r.calls[r.calls.size() - 2], "completed");
    }
}

TEST(EngineSweep, GlobalStateFunctions) {
    reference::DataOptions o;
    o.individuals = 20;
    o.loci = 2;
    o.alleles = 3;
    reference::GeneratedData d = reference::generateData(o);
    myMatrix<double> bw(2, 2, 0.0), sg(2, 2, 0.0);
    RecordingReceiver r;
    testing::internal::CaptureStdout();
    initComputation(bw, sg, d.coordinates, d.genotypes, 1, &r, &r, 20, 30, 3.0, 2, 2, 5.0, 0.0,
                    30.0, 0, d.nbIndividuals, d.nbLoci, 9);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ok\n");
    computeMap();
    EXPECT_EQ(r.calls.back(), "update");
    EXPECT_EQ(r.calls[r.calls.size() - 2], "completed");
    freeComputation();
    r.calls.clear();
    computeMap();
    EXPECT_TRUE(r.calls.empty());
}

}  // namespace
