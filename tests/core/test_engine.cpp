// Computation engine: allele recoding, grid coordinates, distances, the
// local gradient statistic, the resampling test, the bandwidth search and
// the resumable grid sweep with its receiver calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/computation.h"
#include "engine/computation_state.h"
#include "engine/local_fit.h"
#include "engine/resampling_test.h"
#include "engine/setup.h"
#include "engine/statistic.h"
#include "engine/sweep.h"
#include "tests/reference/generated_data.h"
#include "tests/reference/reference_engine.h"
#include "tests/support/engine_forms.h"
#include "tests/support/matrices.h"
#include "tests/support/matrix_algebra.h"

namespace {

using support::make;
using support::Rows;

// ------------------------------------------------------------ recoding

struct RecodeCase {
    const char* name;
    Rows genotypes;  // first alleles of every individual, then second alleles
    // Total number of allele slots over all loci.
    int nbAlleles;
    // Start of each locus's slots, with the total at the end.
    std::vector<int> offsets;
    // Expected code per genotype row and locus, where 0 stands for a missing value.
    std::vector<std::vector<int>> codes;
};

TEST(EngineSetUp, RecodesAllelesPerLocus) {
    // Codes are the locus offset plus the order in which a value first appears, and -1 takes a
    // slot too but is written 0. In the first case locus 1 meets -1, 7, 8, so these take slots 4,
    // 5 and 6 after offset 3, and 7 becomes 5. In the last case 1.25 gets 2 after 1.5 although it
    // is smaller.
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
        DataLayout d;
        const myMatrix<double> genotypes = make(c.genotypes);
        // Rows hold first alleles and then second alleles, so half the rows are individuals.
        d.nbIndividuals = genotypes.nx / 2;
        d.nbLoci = genotypes.ny;
        // Every cell starts at -7, so any cell recodeAlleles leaves unwritten shows up in the
        // check below.
        myMatrix<int> codes(genotypes.nx, genotypes.ny, -7);
        // Recoding must print nothing.
        testing::internal::CaptureStdout();
        recodeAlleles(d, genotypes, codes);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(d.nbAlleles, c.nbAlleles);
        EXPECT_EQ(d.alleleOffsets, c.offsets);
        for (int j = 0; j < codes.nx; ++j)
            for (int i = 0; i < codes.ny; ++i)
                EXPECT_EQ(codes(j, i), c.codes[j][i]) << "row " << j << " locus " << i;
    }
}

TEST(EngineSetUp, GridCoordinatesSpanTheSampledRange) {
    const myMatrix<double> spread = make({{2}, {10}, {6}});
    // Five positions are spread evenly from the smallest value 2 to the largest 10, in steps of
    // (10 - 2) / 4 = 2.
    const myMatrix<double> grid = gridCoordinates(spread, 5);
    ASSERT_EQ(grid.nx, 5);
    ASSERT_EQ(grid.ny, 1);
    const double expected[] = {2, 4, 6, 8, 10};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(grid(i, 0), expected[i]);

    // With no spread, every position is the common value.
    const myMatrix<double> same = gridCoordinates(make({{3}, {3}, {3}}), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(same(i, 0), 3.0);

    // A single position (refused by the settings check) is the middle.
    EXPECT_EQ(gridCoordinates(spread, 1)(0, 0), 6.0);
}

TEST(EngineSetUp, DegreeScaleIsSquaredKmPerSquareDegree) {
    // Compared exactly, so the constant must keep every bit.
    EXPECT_EQ(degreeScale, 12391.496683882824);
}

TEST(EngineSetUp, ManyLociInTheCompactLayoutAreSetUpWithoutAWord) {
    // More loci than the 32-bit layout takes: the compact codes are built.
    std::vector<std::vector<double>> rows(6, std::vector<double>(40));
    for (std::size_t j = 0; j < rows.size(); ++j)
        for (std::size_t i = 0; i < rows[j].size(); ++i) rows[j][i] = double(1 + (i + j) % 3);
    ComputationState s;
    EngineSettings settings;
    settings.nbPermutations = 9;
    settings.precision = 0.5;
    settings.nbColumns = 2;
    settings.nbLines = 2;
    settings.maxBandwidth = 7.0;
    settings.seed = 1;
    testing::internal::CaptureStdout();
    // Coordinate rows are (1, X, Y).
    initComputation(s, settings, make({{1, 2, 5}, {1, 10, 1}, {1, 6, 3}}), make(rows));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(s.data.nbLoci, 40);
    // A non-empty compact shows the compact layout was built.
    EXPECT_FALSE(s.data.compact.empty());
}

TEST(EngineSetUp, InitComputationPreparesTheState) {
    ComputationState s;
    // X is {2, 10, 6} and Y is {5, 1, 3}. Four grid columns run from 2 to 10 and three lines from
    // 1 to 5, so yGrid(1) is 3.
    const myMatrix<double> coordinates = make({{1, 2, 5}, {1, 10, 1}, {1, 6, 3}});
    // Six rows give three individuals at one locus with alleles 1, 2 and 3 and none missing, hence
    // three alleles.
    const myMatrix<double> genotypes = make({{1}, {2}, {3}, {1}, {2}, {2}});
    EngineSettings settings;
    settings.nbPermutations = 99;
    settings.precision = 0.5;
    settings.nbColumns = 4;
    settings.nbLines = 3;
    settings.confidenceLevel = 5.0;
    settings.maxBandwidth = 7.0;
    settings.seed = 42;
    settings.threads = 2;
    testing::internal::CaptureStdout();
    initComputation(s, settings, coordinates, genotypes);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.data.nbIndividuals, 3);
    EXPECT_EQ(s.data.nbLoci, 1);
    EXPECT_EQ(s.data.nbAlleles, 3);
    EXPECT_EQ(s.data.xGrid.nx, 4);
    EXPECT_EQ(s.data.xGrid(0, 0), 2.0);
    EXPECT_EQ(s.data.xGrid(3, 0), 10.0);
    EXPECT_EQ(s.data.yGrid.nx, 3);
    EXPECT_EQ(s.data.yGrid(1, 0), 3.0);
    // One squared distance per individual.
    EXPECT_EQ(s.workspace.distances.size(), 3u);
    EXPECT_EQ(s.data.points.size(), 9u);
    EXPECT_EQ(s.position.xIndex, 0);
    EXPECT_EQ(s.position.yIndex, 0);
    EXPECT_EQ(s.workspace.observedStatistic, 0.0);
    // The generator is seeded from settings.seed and has not been drawn yet.
    EXPECT_EQ(s.position.random, GlibcRandom(42));
    EXPECT_EQ(s.scheduler.threads, 2);
    // Both result grids are nbColumns by nbLines and start at 0.
    for (const myMatrix<double>* grid : {&s.grids.bandwidth, &s.grids.systemic}) {
        ASSERT_EQ(grid->nx, 4);
        ASSERT_EQ(grid->ny, 3);
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 3; ++y) EXPECT_EQ((*grid)(x, y), 0.0);
    }
    // Freeing releases the storage and marks the state inactive.
    freeComputation(s);
    EXPECT_FALSE(s.active);
    EXPECT_FALSE(s.data.alleleCodes.hasStorage());
    EXPECT_TRUE(s.workspace.distances.empty());
    EXPECT_TRUE(s.data.points.empty());
}

// The individuals are those both matrices hold.
TEST(EngineSetUp, IndividualsAreThoseOfBothMatrices) {
    struct Case {
        const char* name;
        Rows coordinates;
        int genotypeRows;
        int individuals;
    };
    // nbIndividuals is the smaller of the coordinate rows and half the genotype rows: 2 locations
    // with 6 rows give 2, and 4 locations with 4 rows give 2. Coordinates without a Y column give
    // none, while nbLoci follows the genotype columns either way.
    const std::vector<Case> cases = {
        {"fewer locations than individuals", {{1, 0, 0}, {1, 1, 1}}, 6, 2},
        {"more locations than individuals", {{1, 0, 0}, {1, 1, 1}, {1, 2, 0}, {1, 0, 3}}, 4, 2},
        {"locations without Y", {{1, 0}, {1, 1}, {1, 2}}, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComputationState s;
        EngineSettings settings;
        settings.nbColumns = 2;
        settings.nbLines = 2;
        testing::internal::CaptureStdout();
        initComputation(s, settings, make(c.coordinates), myMatrix<double>(c.genotypeRows, 2, 1.0));
        // Output is captured and ignored here.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(s.data.nbIndividuals, c.individuals);
        EXPECT_EQ(s.data.nbLoci, 2);
        EXPECT_EQ(s.data.alleleCodes.nx, 2 * c.individuals);
    }
}

// ----------------------------------------------------------- statistic

TEST(EngineStatistic, PlaneAndGeographicDistances) {
    // Rows are (1, X, Y); from (0, 0) the plane squared distance of (3, 4) is 25.
    const myMatrix<double> coordinates = make({{1, 3, 4}, {1, 0, 0}, {1, 2, 45}});
    std::vector<double> distances(3, -1.0);
    // Reads distances[i] and ignores the second argument.
    auto d = [&](int i, int) { return distances[i]; };
    // The last argument picks plane (0) or geographic (1) distances.
    support::squaredDistances(coordinates, distances.data(), 0.0, 0.0, 0);
    EXPECT_EQ(d(0, 0), 25.0);
    EXPECT_EQ(d(1, 0), 0.0);
    EXPECT_EQ(reference::squaredDistances(coordinates, 0.0, 0.0, 0)(0, 0), 25.0);
    support::squaredDistances(coordinates, distances.data(), 2.0, 44.0, 1);
    // The longitude difference is scaled by the cosine of the reference latitude 44 degrees (π ·
    // 44 / 180). The squared sum is then multiplied by degreeScale.
    const double c = std::cos((3.141592653589793 * 44.0) * 0.005555555555555556);
    const double dx = c * (3.0 - 2.0);
    const double dy = 4.0 - 44.0;
    EXPECT_EQ(d(0, 0), degreeScale * (dy * dy + dx * dx));
    // (2, 45) seen from (2, 44) is one degree of latitude with no longitude difference.
    EXPECT_EQ(d(2, 0), degreeScale * 1.0);
    // One degree of latitude is about 111.3 km.
    EXPECT_NEAR(std::sqrt(d(2, 0)), 111.32, 0.01);
    const myMatrix<double> r = reference::squaredDistances(coordinates, 2.0, 44.0, 1);
    // The reference's myMatrix version must give the same doubles.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r(i, 0), d(i, 0));
}

// X is the longitude and Y the latitude: at 60 degrees north one degree of
// longitude is half a degree of latitude, whatever the longitude.
TEST(EngineStatistic, GeographicDistanceScalesLongitudeByTheLatitude) {
    const myMatrix<double> coordinates = make({{1, 11, 60}, {1, 10, 61}, {1, 100, 60}});
    std::vector<double> distances(3, -1.0);
    // From (10, 60), cos 60° is 0.5, so (11, 60) is half a scaled degree away, 0.25 squared.
    support::squaredDistances(coordinates, distances.data(), 10.0, 60.0, 1);
    // One degree of latitude: about 111.32 km; one of longitude at 60 N: half that.
    EXPECT_NEAR(std::sqrt(distances[0]), 55.66, 0.01);
    EXPECT_NEAR(std::sqrt(distances[1]), 111.32, 0.01);
    EXPECT_NEAR(std::sqrt(distances[2]), 90 * 55.66, 1.0);
    EXPECT_NEAR(distances[0], degreeScale * 0.25, 1e-9 * distances[0]);
    // The same point seen from the equator: a full degree.
    support::squaredDistances(coordinates, distances.data(), 10.0, 0.0, 1);
    EXPECT_NEAR(distances[0], degreeScale * (1.0 + 60.0 * 60.0), 1e-9 * distances[0]);
    const myMatrix<double> r = reference::squaredDistances(coordinates, 10.0, 0.0, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r(i, 0), distances[i]);
}

TEST(EngineStatistic, WeightsAreGaussianInTheDistance) {
    const myMatrix<double> d = make({{0}, {2}, {8}});
    const double distances[3] = {0, 2, 8};
    double w[3];
    // Inputs are squared distances and the weights are exp(-d / (2 h²)). With h = 2, d = 2 gives
    // exp(-2/8) and d = 8 gives exp(-1).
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
    // ok is false when the fit is refused; xRow and yRow are the fitted X and Y coefficients per
    // individual.
    bool ok = false;
    std::vector<double> xRow, yRow;
    double statistic = 0.0;
};

// Follows the engine's own path: plane distances to (x0, y0), Gaussian weights, and coefficients
// in a LocalFit whose buffers the caller sizes (n weights, 3n weighted values, 2n coefficients),
// then the statistic. wide picks the AVX2 summation where the processor has it.
FitResult engineFit(const myMatrix<double>& coordinates, const myMatrix<int>& codes, double x0,
                    double y0, double h, int nbAlleles, bool wide = true) {
    const int n = coordinates.nx;
    std::vector<double> d(n, 0.0);
    support::squaredDistances(coordinates, d.data(), x0, y0, 0);
    LocalFit fit;
    fit.weights.assign(n, 0.0);
    fit.weighted.assign(3 * n, 0.0);
    fit.coefficients.assign(2 * n, 0.0);
    gaussianWeights(d.data(), n, h, fit.weights.data());
    FitResult r;
    r.ok = support::gradientCoefficients(coordinates, x0, y0, fit, wide);
    if (!r.ok) return r;
    std::vector<int> packed, offsets;
    for (int j = 0; j < codes.nx; ++j) {
        offsets.push_back(static_cast<int>(packed.size()));
        // Each code is doubled, so code k points at entries 2k and 2k + 1 of sums, which has room
        // for codes 0 to nbAlleles.
        for (int i = 0; i < codes.ny; ++i) packed.push_back(2 * codes(j, i));
    }
    std::vector<double> sums(2 * (nbAlleles + 1));
    const int individuals = codes.nx / 2;
    // fit.active is sorted, so lower_bound counts its entries below the number of individuals.
    const int active = static_cast<int>(
        std::lower_bound(fit.active.begin(), fit.active.end(), individuals) - fit.active.begin());
    r.statistic = gradientStatistic(packed.data(), codes.ny, individuals, nbAlleles, offsets.data(),
                                    fit.coefficients.data(), fit.active.data(), active, sums.data());
    for (int i = 0; i < n; ++i) {
        // Coefficients are interleaved, with X at 2i and Y at 2i + 1.
        r.xRow.push_back(fit.coefficients[2 * i]);
        r.yRow.push_back(fit.coefficients[2 * i + 1]);
    }
    return r;
}

FitResult referenceFit(const myMatrix<double>& coordinates, const myMatrix<int>& codes, double x0,
                       double y0, double h, int nbAlleles) {
    const myMatrix<double> d = reference::squaredDistances(coordinates, x0, y0, 0);
    // Shifts X and Y so that (x0, y0) becomes the origin, leaving column 0 alone.
    myMatrix<double> design(coordinates);
    for (int i = 0; i < design.nx; ++i) {
        design(i, 1) -= x0;
        design(i, 2) -= y0;
    }
    // An empty optional marks a refused fit.
    const auto c = reference::gradientCoefficients(design, reference::gaussianWeights(d, h));
    FitResult r;
    r.ok = c.has_value();
    if (!r.ok) return r;
    r.statistic = reference::gradientStatistic(&*c, codes, nbAlleles);
    for (int i = 0; i < coordinates.nx; ++i) {
        // Row 0 of the coefficients holds the X slopes and row 1 the Y slopes.
        r.xRow.push_back((*c)(0, i));
        r.yRow.push_back((*c)(1, i));
    }
    return r;
}

// Four individuals around the origin; the one at (1, 0) carries allele 1
// twice, the others allele 2 twice.
struct CrossFixture {
    myMatrix<double> coordinates = make({{1, 1, 0}, {1, 0, 1}, {1, -1, 0}, {1, 0, -1}});
    // 8 rows (two alleles for each of 4 individuals) by one locus, all code 2.
    myMatrix<int> codes{8, 1, 2};
    CrossFixture() {
        // Rows 0 and 4 are both alleles of the individual at (1, 0).
        codes(0, 0) = 1;
        codes(4, 0) = 1;
    }
};

TEST(EngineStatistic, CrossExampleGivesStatisticTwo) {
    CrossFixture f;
    myMatrix<int> missing(f.codes);
    // Rows 1 and 5 are both alleles of the individual at (0, 1), now missing.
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
            // Weighting each individual's two copies by these coefficients gives allele 1 the
            // vector (1, 0) and allele 2 (-1, 0), whose lengths add to 2. Without (0, 1), allele 2
            // becomes (-1, -1), of length √2.
            const double row0[] = {0.5, 0, -0.5, 0};
            const double row1[] = {0, 0.5, 0, -0.5};
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(r.xRow[i], row0[i], 1e-12);
                EXPECT_NEAR(r.yRow[i], row1[i], 1e-12);
            }
            EXPECT_NEAR(r.statistic, c.statistic, 1e-12);
        }
    }
    // Without coefficients the reference statistic is 0.
    EXPECT_EQ(reference::gradientStatistic(nullptr, f.codes, 2), 0.0);
}

TEST(EngineStatistic, FitAndStatisticMatchTheReferenceBitForBit) {
    reference::DataOptions o;
    o.individuals = 50;
    o.loci = 4;
    o.alleles = 5;
    o.missingRate = 0.1;
    // 50 individuals with 4 loci and 5 alleles, a tenth of the values missing; setUp recodes them
    // into s.data.
    reference::GeneratedData d = reference::generateData(o);
    ComputationState s;
    reference::SweepSettings w;
    reference::setUp(s, d, w);
    const myMatrix<int>& codes = s.data.alleleCodes;
    // Each row is X, Y and bandwidth. Both sides must agree on any refusal, and at least three of
    // the four must fit.
    const double points[][3] = {{0, 0, 20}, {50, 50, 5}, {99.9, 10, 37.5}, {30, 70, 1}};
    int fitted = 0;
    for (const auto& p : points) {
        const FitResult b = referenceFit(d.coordinates, codes, p[0], p[1], p[2], s.data.nbAlleles);
        // The normal matrix summed with AVX2 (where the processor has it)
        // and without.
        for (bool wide : {true, false}) {
            const FitResult a =
                engineFit(d.coordinates, codes, p[0], p[1], p[2], s.data.nbAlleles, wide);
            ASSERT_EQ(a.ok, b.ok);
            // The vectors of doubles are compared exactly.
            EXPECT_EQ(a.xRow, b.xRow);
            EXPECT_EQ(a.yRow, b.yRow);
            EXPECT_EQ(a.statistic, b.statistic);
        }
        fitted += b.ok ? 1 : 0;
    }
    EXPECT_GE(fitted, 3);
}

// The fit's 3 x 3 inversion on the stack against the straightforward
// elimination's determinant and inverse: the same refusal and the same
// bits, singular, tiny, huge, NaN and infinite entries included.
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
    // rand is seeded with 5, and entries are multiples of 1/37 between about -27 and 27. Every
    // third matrix gets row 2 = 2 · row 0 - row 1, singular in exact arithmetic though maybe not
    // in doubles; only agreement is checked.
    for (int k = 0; k < 3000; ++k) {
        std::vector<std::vector<double>> m(3, std::vector<double>(3));
        for (auto& row : m)
            for (double& v : row) v = (std::rand() % 2001 - 1000) / 37.0;
        if (k % 3 == 0)
            for (int c = 0; c < 3; ++c) m[2][c] = m[0][c] * 2.0 - m[1][c];
        cases.push_back(m);
    }
    // Anything written to stderr during the loop is captured and dropped.
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        myMatrix<double> m(3, 3, 0.0);
        double normal[3][3];
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) m(r, col) = normal[r][col] = c[r][col];
        double inverse[3][3];
        const bool ok = invertNormalMatrix(normal, inverse);
        // The fit refuses exactly when the elimination's determinant is 0. A NaN determinant
        // compares unequal to 0, so NaN input must be inverted, not refused.
        ASSERT_EQ(ok, determinant(m) != 0.0) << m;
        if (!ok) continue;
        const myMatrix<double> expected = ::inverse(m);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                const double e = expected(r, col);
                const double g = inverse[r][col];
                // Two NaNs count as equal whatever their bits; otherwise the bytes must match, so
                // 0 and -0 differ.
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
    // Collinear points and two individuals leave the 3 x 3 normal matrix singular, and a zero
    // bandwidth divides by 0 in the weights.
    const std::vector<Case> cases = {
        {"collinear", {{1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {1, 3, 3}}, 5.0},
        {"two individuals", {{1, 0, 0}, {1, 1, 0}}, 5.0},
        {"zero bandwidth", {{1, 1, 0}, {1, 0, 1}, {1, -1, 0}, {1, 0, -1}}, 0.0},
        {"zero bandwidth, one on the point", {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, -1, -1}}, 0.0},
    };
    for (const auto& c : cases) {
        const myMatrix<double> coordinates = make(c.coordinates);
        // Two rows per individual, one locus, all code 1.
        const myMatrix<int> codes(2 * coordinates.nx, 1, 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(engineFit(coordinates, codes, 0, 0, c.h, 1).ok) << c.name;
        EXPECT_FALSE(referenceFit(coordinates, codes, 0, 0, c.h, 1).ok) << c.name;
        // Both sides refuse without writing to stderr.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    }
}

// A test whose fit fails draws nothing and keeps the previous statistic.
TEST(EngineStatistic, FailedFitLeavesObservedStatisticAndGenerator) {
    CrossFixture f;
    ComputationState s;
    // The state is filled by hand in this order: data, kernels, seed and workspace, and then the
    // distances to (0, 0), written after prepareWorkspace into its distances buffer.
    s.data.coordinates = f.coordinates;
    s.data.alleleCodes = f.codes;
    s.data.nbAlleles = 2;
    s.data.nbIndividuals = 4;
    s.data.nbLoci = 1;
    s.settings.nbPermutations = 20;
    s.settings.confidenceLevel = 50.0;
    s.workspace.kernels = statisticKernels(true);
    s.position.random.Seed(3);
    prepareWorkspace(s);
    support::squaredDistances(f.coordinates, s.workspace.distances.data(), 0.0, 0.0, 0);
    // A sentinel that the failed test must not overwrite.
    s.workspace.observedStatistic = 123.0;
    const GlibcRandom before = s.position.random;
    // Bandwidth 0 refuses the fit, so no permutation is drawn and the generator stays equal.
    EXPECT_FALSE(testBandwidth(s, 0.0, 0.0, 0.0));
    EXPECT_EQ(s.workspace.observedStatistic, 123.0);
    EXPECT_EQ(s.position.random, before);

    // h = 1 is the cross fit with statistic 2, and its permutations move the generator.
    testBandwidth(s, 0.0, 0.0, 1.0);
    EXPECT_NEAR(s.workspace.observedStatistic, 2.0, 1e-12);
    EXPECT_NE(s.position.random, before);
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
    // Arguments are (test, step, start, value when nothing is significant). "climb finds 5" tests
    // 10, steps down by 4 to 6 and 2, finds 2 not significant and climbs by 1 through 3 and 4 to
    // 5. "climb reaches the known one" stops at 9 and returns 10 without testing it again. "all
    // significant" returns 0 untested, while a start at 0 does test 0.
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
                // Bandwidth 0 is never significant here.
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
    // A step of 0, a negative step or a NaN step returns the last argument at once, without any
    // test.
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
    // Even with nothing significant, the stalled step ends the search after a few calls.
    EXPECT_EQ(searchBandwidth(never, 1e-30, 5.0, 10.0), 10.0);
    EXPECT_LT(calls, 10);
}

// --------------------------------------------------------------- sweep

// Records every call of the sweep; asks for a pause after `pauseAfter`
// cells (counted over the receiver's life).
class RecordingReceiver : public ComputationReceiver {
public:
    // Every receiver call in order, as text.
    std::vector<std::string> calls;
    // Counts cellComputed calls; the default pauseAfter of -1 never matches.
    int cells = 0;
    int pauseAfter = -1;
    // Set after the computation is built; used to ask for a pause and to check the grids' address.
    Computation* computation = nullptr;
    // Called after every cell's record (the run is still going on).
    std::function<void()> onCell;

    // A pause asked here stops the run right after this cell.
    void cellComputed(int cell, int line) override {
        calls.push_back("cell " + std::to_string(cell) + " " + std::to_string(line));
        ++cells;
        if (cells == pauseAfter) computation->requestPause();
        if (onCell) onCell();
    }
    void checkpoint(const SweepProgress& progress, const myMatrix<double>& bandwidth,
                    const myMatrix<double>&) override {
        // A complete sweep is recorded at (ny, nx), the far corner; otherwise at the next position
        // to compute.
        const int cell = progress.complete ? bandwidth.ny : progress.next.cell;
        const int line = progress.complete ? bandwidth.nx : progress.next.line;
        calls.push_back("checkpoint " + std::to_string(cell) + " " + std::to_string(line));
        // The grids handed over are the computation's own.
        EXPECT_EQ(&bandwidth, &computation->bandwidthGrid());
    }
    void completed() override { calls.push_back("completed"); }
    void paused() override { calls.push_back("paused"); }
};

struct SweepFixture {
    reference::GeneratedData data;
    RecordingReceiver receiver;
    std::unique_ptr<Computation> computation;
    int nbColumns;
    int nbLines;

    // The data are fixed by their own seed 11, and seed drives only the engine's generator.
    // Precision 5 and maxBandwidth 40 bound every result by 45.
    SweepFixture(int columns, int lines, int permutations = 40, unsigned int seed = 7)
        : nbColumns(columns), nbLines(lines) {
        reference::DataOptions o;
        o.individuals = 30;
        o.loci = 3;
        o.alleles = 4;
        o.seed = 11;
        data = reference::generateData(o);
        EngineSettings settings;
        settings.nbPermutations = permutations;
        settings.precision = 5.0;
        settings.nbColumns = columns;
        settings.nbLines = lines;
        settings.confidenceLevel = 5.0;
        settings.maxBandwidth = 40.0;
        settings.seed = seed;
        testing::internal::CaptureStdout();
        computation =
            std::make_unique<Computation>(settings, data.coordinates, data.genotypes, &receiver);
        // Construction must print nothing.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Set only now that the computation exists.
        receiver.computation = computation.get();
    }
    const myMatrix<double>& bandwidth() const { return computation->bandwidthGrid(); }
    const myMatrix<double>& systemic() const { return computation->systemicGrid(); }
    const GlibcRandom& random() const { return computation->state().position.random; }
};

std::string cellCall(int cell, int line) {
    return "cell " + std::to_string(cell) + " " + std::to_string(line);
}

std::string checkpointCall(int cell, int line) {
    return "checkpoint " + std::to_string(cell) + " " + std::to_string(line);
}

TEST(EngineSweep, UninterruptedCallOrder) {
    SweepFixture f(2, 3);
    EXPECT_EQ(f.computation->run(), Computation::RunResult::completed);
    std::vector<std::string> expected;
    for (int x = 0; x < 2; ++x) {
        // Each line x reports its three cells with counts 1 to 3, then a checkpoint at the start
        // of the next line. After the last line the checkpoint is the complete corner (3, 2).
        for (int y = 1; y <= 3; ++y) expected.push_back(cellCall(y, x));
        expected.push_back(x == 1 ? checkpointCall(3, 2) : checkpointCall(0, x + 1));
    }
    expected.push_back("completed");
    EXPECT_EQ(f.receiver.calls, expected);
    EXPECT_EQ(f.computation->position().line, 2);
    EXPECT_EQ(f.computation->position().cell, 3);
    EXPECT_TRUE(f.computation->complete());

    // A run after completion makes no call at all.
    f.receiver.calls.clear();
    EXPECT_EQ(f.computation->run(), Computation::RunResult::completed);
    EXPECT_TRUE(f.receiver.calls.empty());

    // Every value is a bandwidth between 0 and precision + maxBandwidth.
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 3; ++y) {
            EXPECT_GE(f.bandwidth()(x, y), 0.0);
            // 45 is precision 5 plus maxBandwidth 40, the value a cell gets when nothing is
            // significant.
            EXPECT_LE(f.bandwidth()(x, y), 45.0);
            EXPECT_GE(f.systemic()(x, y), 0.0);
        }
}

TEST(EngineSweep, PausesAndResumesToTheSameGrids) {
    const int columns = 3, lines = 4;
    SweepFixture whole(columns, lines);
    whole.computation->run();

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
        const Computation::RunResult first = f.computation->run();
        EXPECT_EQ(first, std::string(c.report) == "paused" ? Computation::RunResult::paused
                                                           : Computation::RunResult::completed);
        EXPECT_EQ(f.computation->position().line, c.xAfter);
        EXPECT_EQ(f.computation->position().cell, c.yAfter);
        // The cell count equals pauseAfter, so the run stopped right after the asking cell.
        EXPECT_EQ(f.receiver.cells, c.pauseAfter);
        // After the cell's own call: the checkpoint at the new position and
        // the report.
        const std::vector<std::string> tail(f.receiver.calls.end() - 2, f.receiver.calls.end());
        const std::vector<std::string> expectedTail = {checkpointCall(c.yAfter, c.xAfter),
                                                       c.report};
        EXPECT_EQ(tail, expectedTail);
        EXPECT_EQ(f.receiver.calls[f.receiver.calls.size() - 3].rfind("cell ", 0), 0u);
        // Resuming must finish the grids to the same bits and leave the generator where an
        // uninterrupted run leaves it.
        EXPECT_EQ(f.computation->run(), Computation::RunResult::completed);
        EXPECT_TRUE(f.computation->complete());
        for (int x = 0; x < columns; ++x)
            for (int y = 0; y < lines; ++y) {
                EXPECT_EQ(f.bandwidth()(x, y), whole.bandwidth()(x, y));
                EXPECT_EQ(f.systemic()(x, y), whole.systemic()(x, y));
            }
        EXPECT_EQ(f.random(), whole.random());
    }
}

// A pause asked while no run goes on stops the next run after its first
// cell; the pause is then used up.
TEST(EngineSweep, PauseAskedBetweenRunsStopsAfterOneCell) {
    SweepFixture f(2, 3);
    // No run is going on; the request waits for the next run.
    f.computation->requestPause();
    EXPECT_EQ(f.computation->run(), Computation::RunResult::paused);
    EXPECT_EQ(f.receiver.cells, 1);
    EXPECT_EQ(f.computation->run(), Computation::RunResult::completed);
    // One cell, then the remaining five.
    EXPECT_EQ(f.receiver.cells, 6);
}

// A pause asked from another thread while the run goes on stops it after
// the cell in progress (here the second, whose receiver call waits for the
// other thread's request); resumed, it gives the grids of a run alone.
TEST(EngineSweep, PauseAskedFromAnotherThread) {
    SweepFixture whole(2, 3);
    whole.computation->run();
    SweepFixture f(2, 3);
    std::atomic<bool> reachedSecond{false}, asked{false};
    // The second cell's callback spins until the other thread has asked for the pause, so the
    // request lands while that cell is in progress.
    f.receiver.onCell = [&] {
        if (f.receiver.cells != 2) return;
        reachedSecond.store(true);
        while (!asked.load()) std::this_thread::yield();
    };
    // Waits for the second cell before asking.
    std::thread other([&] {
        while (!reachedSecond.load()) std::this_thread::yield();
        f.computation->requestPause();
        asked.store(true);
    });
    EXPECT_EQ(f.computation->run(), Computation::RunResult::paused);
    other.join();
    EXPECT_EQ(f.receiver.cells, 2);
    EXPECT_EQ(f.computation->position().cell, 2);
    EXPECT_EQ(f.computation->run(), Computation::RunResult::completed);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(f.bandwidth()(x, y), whole.bandwidth()(x, y));
            EXPECT_EQ(f.systemic()(x, y), whole.systemic()(x, y));
        }
}

// A run asked from inside the computation's own run (a receiver letting
// other events run) does nothing; the outer run goes on.
TEST(EngineSweep, RunFromInsideItsOwnRunIsRefused) {
    SweepFixture f(2, 2);
    std::vector<Computation::RunResult> inner;
    // Each cell's callback tries to start a run; all four get busy, and the outer run goes on.
    f.receiver.onCell = [&] { inner.push_back(f.computation->run()); };
    EXPECT_EQ(f.computation->run(), Computation::RunResult::completed);
    EXPECT_EQ(inner, std::vector<Computation::RunResult>(4, Computation::RunResult::busy));
    EXPECT_EQ(f.receiver.cells, 4);
}

TEST(EngineSweep, SameSeedSameGridsOtherSeedOtherDraws) {
    // a and b share seed 5 and c has 6, all on the same data.
    SweepFixture a(3, 3, 60, 5), b(3, 3, 60, 5), c(3, 3, 60, 6);
    a.computation->run();
    b.computation->run();
    c.computation->run();
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(a.bandwidth()(x, y), b.bandwidth()(x, y));
            EXPECT_EQ(a.systemic()(x, y), b.systemic()(x, y));
        }
    EXPECT_EQ(a.random(), b.random());
    // Another seed leaves the generator elsewhere.
    EXPECT_NE(a.random(), c.random());
}

TEST(EngineSweep, NoPermutationsMeansNothingSignificant) {
    SweepFixture f(2, 2, 0);
    f.computation->run();
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y) EXPECT_EQ(f.bandwidth()(x, y), 45.0);
    EXPECT_EQ(f.random(), GlibcRandom(7));
}

TEST(EngineSweep, CellsBeforeAnySuccessfulFitGetZero) {
    // Two individuals: every fit fails.
    const myMatrix<double> coordinates = make({{1, 0, 0}, {1, 4, 4}});
    const myMatrix<double> genotypes = make({{1}, {2}, {1}, {2}});
    EngineSettings settings;
    settings.nbPermutations = 10;
    settings.precision = 1.0;
    settings.nbColumns = 2;
    settings.nbLines = 2;
    settings.confidenceLevel = 5.0;
    settings.maxBandwidth = 3.0;
    settings.seed = 1;
    testing::internal::CaptureStdout();
    Computation computation(settings, coordinates, genotypes);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(computation.run(), Computation::RunResult::completed);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y) {
            // 4 is maxBandwidth 3 plus precision 1, the nothing-significant value; systemic stays
            // 0.
            EXPECT_EQ(computation.bandwidthGrid()(x, y), 4.0);
            EXPECT_EQ(computation.systemicGrid()(x, y), 0.0);
        }
}

TEST(EngineSweep, GridsCanBeTakenOver) {
    SweepFixture whole(2, 3);
    whole.computation->run();
    SweepFixture f(2, 3);
    // Pauses after 4 of the 6 cells.
    f.receiver.pauseAfter = 4;
    EXPECT_EQ(f.computation->run(), Computation::RunResult::paused);
    myMatrix<double> bandwidth, systemic;
    // Moves both grids out; the computation keeps no storage and has nothing left to run.
    f.computation->takeGrids(bandwidth, systemic);
    ASSERT_EQ(bandwidth.nx, 2);
    ASSERT_EQ(bandwidth.ny, 3);
    // Four cells done, the others 0.
    for (int k = 0; k < 6; ++k) {
        // Cells go along y within a line x, so the first four are (0, 0), (0, 1), (0, 2) and (1,
        // 0).
        const int x = k / 3, y = k % 3;
        EXPECT_EQ(bandwidth(x, y), k < 4 ? whole.bandwidth()(x, y) : 0.0) << k;
        EXPECT_EQ(systemic(x, y), k < 4 ? whole.systemic()(x, y) : 0.0) << k;
    }
    EXPECT_FALSE(f.computation->bandwidthGrid().hasStorage());
    // Nothing more is computed.
    f.receiver.calls.clear();
    EXPECT_EQ(f.computation->run(), Computation::RunResult::completed);
    EXPECT_TRUE(f.receiver.calls.empty());
}

// A start bandwidth per search start: the first cell of a row at the
// maximum, the others from the previous cell's result b with precision 2.
TEST(EngineSweep, SearchStartOfEveryKind) {
    struct Case {
        SearchStart start;
        int y;
        double b, expected;
    };
    // Under previous, the first line starts at 40; 7 and 3 lose one precision (5 and 1), while 2
    // and 0 are kept. Under belowPrevious the start stays between the precision 2 and the maximum
    // 40 (3 → 2, 0 → 2, 42 → 40). maximum always starts at 40.
    const Case cases[] = {
        {SearchStart::previous, 0, 7, 40},      {SearchStart::previous, 1, 7, 5},
        {SearchStart::previous, 1, 3, 1},       {SearchStart::previous, 1, 2, 2},
        {SearchStart::previous, 1, 0, 0},       {SearchStart::maximum, 1, 0, 40},
        {SearchStart::belowPrevious, 0, 0, 40}, {SearchStart::belowPrevious, 1, 7, 5},
        {SearchStart::belowPrevious, 1, 4, 2},  {SearchStart::belowPrevious, 1, 3, 2},
        {SearchStart::belowPrevious, 1, 2, 2},  {SearchStart::belowPrevious, 1, 0, 2},
        {SearchStart::belowPrevious, 1, 42, 40},
    };
    for (const Case& c : cases) {
        EngineSettings settings;
        settings.precision = 2.0;
        settings.maxBandwidth = 40.0;
        settings.searchStart = c.start;
        EXPECT_EQ(c.expected, searchStartOf(settings, c.y, c.b))
            << static_cast<int>(c.start) << " y " << c.y << " b " << c.b;
        // The reference must give the same start.
        EXPECT_EQ(c.expected, reference::searchStart(settings, c.y, c.b));
    }
}

// Two groups that share no allele, left and right of x = 45 on a 10 x 10
// lattice: along the map column on the border every bandwidth down to the
// precision is significant. Started down to 0 after a 0, the search there
// fails at 0 (no fit), climbs to the precision and returns it, and the cell
// after it starts at the precision and returns 0 again: stripes of 0 and
// the precision. Never started below the precision, every cell is 0, as
// from the maximum.
TEST(EngineSweep, TheWarmStartDownToZeroPaintsStripesAlongABorder) {
    Rows coordinates, first, second;
    // A 10 x 10 lattice with spacing 10. Individuals with X below 50 carry allele 1 at all three
    // loci on both copies; the others carry allele 2.
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            coordinates.push_back({1, 10.0 * i, 10.0 * j});
            const double allele = i < 5 ? 1 : 2;
            first.push_back({allele, allele, allele});
            second.push_back({allele, allele, allele});
        }
    // First-allele rows come before second-allele rows.
    Rows genotypes = first;
    genotypes.insert(genotypes.end(), second.begin(), second.end());
    auto borderColumn = [&](SearchStart start, Resampling resampling) {
        EngineSettings settings;
        settings.nbPermutations = 99;
        settings.confidenceLevel = 5.0;
        settings.precision = 20.0;
        settings.maxBandwidth = 80.0;
        settings.nbColumns = 3;  // x = 0, 45, 90
        settings.nbLines = 10;
        settings.seed = 3;
        settings.searchStart = start;
        settings.resampling = resampling;
        testing::internal::CaptureStdout();
        Computation computation(settings, make(coordinates), make(genotypes));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(computation.run(), Computation::RunResult::completed);
        std::vector<double> column;
        // Column 1 lies at X = 45, between the two groups.
        for (int y = 0; y < settings.nbLines; ++y) column.push_back(computation.bandwidthGrid()(1, y));
        return column;
    };
    const std::vector<double> stripes = {0, 20, 0, 20, 0, 20, 0, 20, 0, 20};
    const std::vector<double> zeros(10, 0.0);
    // Both resampling schemes must give the same column.
    for (Resampling resampling : {Resampling::geneCopies, Resampling::individuals}) {
        SCOPED_TRACE(static_cast<int>(resampling));
        EXPECT_EQ(stripes, borderColumn(SearchStart::previous, resampling));
        EXPECT_EQ(zeros, borderColumn(SearchStart::belowPrevious, resampling));
        EXPECT_EQ(zeros, borderColumn(SearchStart::maximum, resampling));
    }
}

// Settings the settings check refuses still neither crash nor hang the
// engine; the sweep ends and reports completion.
TEST(EngineSweep, OddSettingsEndTheSweep) {
    struct Case {
        const char* name;
        int permutations, columns, lines;
        double precision, confidence, maxBandwidth;
        int individuals;  // kept of the data's coordinates
    };
    const std::vector<Case> cases = {
        {"grid of one cell", 20, 1, 1, 5.0, 5.0, 40.0, 30},
        {"zero precision", 20, 2, 2, 0.0, 5.0, 40.0, 30},
        {"negative precision", 20, 2, 2, -1.0, 5.0, 40.0, 30},
        {"tiny precision", 20, 2, 2, 1e-300, 5.0, 40.0, 30},
        {"negative permutations", -5, 2, 2, 5.0, 5.0, 40.0, 30},
        {"negative confidence", 20, 2, 2, 5.0, -5.0, 40.0, 30},
        {"confidence above 100", 20, 2, 2, 5.0, 250.0, 40.0, 30},
        {"negative bandwidth", 20, 2, 2, 5.0, 5.0, -7.0, 30},
        {"fewer locations than individuals", 20, 2, 2, 5.0, 5.0, 40.0, 7},
        {"no locations", 20, 2, 2, 5.0, 5.0, 40.0, 0},
    };
    reference::DataOptions o;
    o.individuals = 30;
    o.loci = 3;
    o.alleles = 4;
    reference::GeneratedData d = reference::generateData(o);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first c.individuals coordinate rows are kept, while the genotypes keep 30
        // individuals.
        myMatrix<double> coordinates(c.individuals, 3, 0.0);
        for (int i = 0; i < c.individuals; ++i)
            for (int k = 0; k < 3; ++k) coordinates(i, k) = d.coordinates(i, k);
        EngineSettings settings;
        settings.nbPermutations = c.permutations;
        settings.precision = c.precision;
        settings.nbColumns = c.columns;
        settings.nbLines = c.lines;
        settings.confidenceLevel = c.confidence;
        settings.maxBandwidth = c.maxBandwidth;
        settings.seed = 5;
        RecordingReceiver r;
        testing::internal::CaptureStdout();
        Computation computation(settings, coordinates, d.genotypes, &r);
        testing::internal::GetCapturedStdout();
        // Set after construction and before the run.
        r.computation = &computation;
        EXPECT_EQ(computation.run(), Computation::RunResult::completed);
        // Whatever the settings, the sweep calls the receiver and ends with completed.
        ASSERT_FALSE(r.calls.empty());
        EXPECT_EQ(r.calls.back(), "completed");
    }
}

}  // namespace
