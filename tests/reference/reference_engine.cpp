/*
 * Computes the grids in the plain way. For each grid point it takes the squared distances to every
 * individual, then searches over bandwidths, testing each candidate with a Gaussian-weighted local
 * fit and a permutation test of an allele-gradient statistic. computeGrids seeds rand once and
 * walks columns, then lines, starting each search just below the bandwidth found on the previous
 * line. testBandwidth leaves its observed statistic in s.workspace, and computeGrids reads it
 * right after the search. Every draw comes from rand, so the order of points, tests and resamples
 * fixes every result.
 */
#include "tests/reference/reference_engine.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <utility>
#include <vector>

#include "engine/local_fit.h"
#include "engine/setup.h"
#include "tests/support/matrix_algebra.h"

namespace reference {

myMatrix<double> squaredDistances(const myMatrix<double>& coordinates, double x0, double y0,
                                  int geographic) {
    myMatrix<double> d(coordinates.nx, 1, 0.0);
    // c is the cosine of y0 taken in degrees (pi times y0 over 180), which shrinks east-west
    // differences at that latitude; it is computed even when geographic is 0.
    const double c = std::cos((3.141592653589793 * y0) * 0.005555555555555556);
    for (int i = 0; i < coordinates.nx; ++i) {
        const double dy = coordinates(i, 2) - y0;
        if (geographic == 0) {
            const double dx = coordinates(i, 1) - x0;
            d(i, 0) = dy * dy + dx * dx;
        } else {
            const double dx = c * (coordinates(i, 1) - x0);
            d(i, 0) = degreeScale * (dy * dy + dx * dx);
        }
    }
    return d;
}

myMatrix<double> gaussianWeights(const myMatrix<double>& distances, double h) {
    myMatrix<double> weights(distances.nx, 1, 0.0);
    for (int i = 0; i < distances.nx; ++i)
        weights(i, 0) = std::exp(-(distances(i, 0) / ((h * h) * 2.0)));
    return weights;
}

std::optional<myMatrix<double>> gradientCoefficients(const myMatrix<double>& design,
                                                     const myMatrix<double>& weights) {
    const int n = design.nx;
    // m is the transposed design with column i scaled by weight i, so the design must have exactly
    // three columns: column 0, X and Y.
    myMatrix<double> m(3, n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 3; ++j) m(j, i) = design(i, j) * weights(i, 0);
    const myMatrix<double> normal = m * design;
    // Only an exactly zero determinant from elimination is refused; a nearly singular matrix still
    // gets inverted.
    if (determinant(normal) == 0.0) return std::nullopt;
    const myMatrix<double> inverse = ::inverse(normal);
    myMatrix<double> c(2, n, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            // The two rows are rows 1 and 2 of inverse(XᵀWX) times XᵀW, so each individual's
            // column gives its share of the fitted X and Y slopes.
            c(0, i) = c(0, i) + m(k, i) * inverse(1, k);
            c(1, i) = c(1, i) + m(k, i) * inverse(2, k);
        }
    }
    return c;
}

double gradientStatistic(const myMatrix<double>* coefficients, const myMatrix<int>& codes,
                         int nbAlleles) {
    if (coefficients == nullptr) return 0.0;
    // codes holds 2n rows, with copies j and n + j belonging to individual j, so both copies use
    // column j of the coefficients.
    const int n = codes.nx / 2;
    std::vector<double> g1(nbAlleles + 1, 0.0);
    std::vector<double> g2(nbAlleles + 1, 0.0);
    const myMatrix<double>& c = *coefficients;
    for (int i = 0; i < codes.ny; ++i) {
        for (int j = 0; j < n; ++j) {
            const int a = codes(j, i);
            // Codes must lie in 0..nbAlleles. Code 0 is summed into slot 0 but never enters the
            // statistic.
            g1[a] += c(0, j);
            g2[a] += c(1, j);
            const int b = codes(n + j, i);
            g1[b] += c(0, j);
            g2[b] += c(1, j);
        }
    }
    double statistic = 0.0;
    // Each allele adds the length of its summed slope vector: sums of 3 and 4 add 5.
    for (int a = 1; a <= nbAlleles; ++a) statistic += std::sqrt(g1[a] * g1[a] + g2[a] * g2[a]);
    return statistic;
}

void resampleRows(myMatrix<int>& target, const myMatrix<int>& source) {
    const int rows = target.nx;
    for (int j = 0; j < rows; ++j) {
        // Draws with replacement, one rand per row, so gene copies of one individual are drawn
        // apart.
        const int s = std::rand() % rows;
        for (int i = 0; i < target.ny; ++i) target(j, i) = source(s, i);
    }
}

void permuteIndividuals(myMatrix<int>& target, const myMatrix<int>& source) {
    const int n = target.nx / 2;
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    // This is a Fisher-Yates shuffle using n - 1 rand calls: for n = 3, position 2 swaps with
    // rand() % 3, then position 1 with rand() % 2.
    for (int i = n - 1; i >= 1; --i) {
        const int j = std::rand() % (i + 1);
        std::swap(order[i], order[j]);
    }
    for (int i = 0; i < n; ++i)
        for (int l = 0; l < target.ny; ++l) {
            target(i, l) = source(order[i], l);
            target(n + i, l) = source(n + order[i], l);
        }
}

bool testBandwidth(ComputationState& s, const myMatrix<double>& distances, double x0, double y0,
                   double h) {
    myMatrix<double> design(s.data.coordinates);
    const myMatrix<int> codes(s.data.alleleCodes);
    const myMatrix<double> weights = gaussianWeights(distances, h);
    for (int i = 0; i < design.nx; ++i) {
        // The copy is centred on the grid point, so the fit is made around (x0, y0).
        design(i, 1) = design(i, 1) - x0;
        design(i, 2) = design(i, 2) - y0;
    }
    const std::optional<myMatrix<double>> coefficients = gradientCoefficients(design, weights);
    // A singular fit counts as not significant, runs no resamples and leaves observedStatistic
    // unchanged.
    if (!coefficients) return false;
    const double observed = gradientStatistic(&*coefficients, codes, s.data.nbAlleles);
    myMatrix<int> resample(codes.nx, codes.ny, 0);
    const int permutations = s.settings.nbPermutations;
    // confidenceLevel is a percentage: 5 gives 0.05, so with 1000 permutations the loop stops once
    // 50 resamples reach the observed value.
    const double alpha = s.settings.confidenceLevel * 0.01;
    int count = 0;
    for (int k = 0; k < permutations && count < permutations * alpha; ++k) {
        if (s.settings.resampling == Resampling::individuals)
            permuteIndividuals(resample, codes);
        else
            resampleRows(resample, codes);
        const double t = gradientStatistic(&*coefficients, resample, s.data.nbAlleles);
        // Ties count against significance.
        if (t >= observed) ++count;
    }
    s.workspace.observedStatistic = observed;
    return count < permutations * alpha;
}

double searchBandwidth(ComputationState& s, const myMatrix<double>& distances, double x0,
                       double y0, double start, double limit) {
    const double p = s.settings.precision;
    double h = start;
    // Shrinks while the test holds. With p = 1 and start 10, it tests 10, 6 and 2, where the step
    // drops to p because 2 ≤ 4p, then 1, and returns 0. If 6 fails instead, it climbs through 7, 8
    // and 9, then returns limit 10 untested.
    while (reference::testBandwidth(s, distances, x0, y0, h)) {
        if (h <= p) return 0.0;
        limit = h;
        h = (h > 4 * p) ? h - 4 * p : h - p;
    }
    for (;;) {
        h = p + h;
        // limit is the last significant h, or the caller's bound, and is returned without being
        // tested again.
        if (h >= limit) return limit;
        if (reference::testBandwidth(s, distances, x0, y0, h)) return h;
    }
}

void computeGrids(ComputationState& s) {
    // Seeding once makes the whole sweep one rand sequence, so visiting points in another order
    // changes results.
    std::srand(s.settings.seed);
    const double p = s.settings.precision;
    const double maxBandwidth = s.settings.maxBandwidth;
    const myMatrix<double>& xGrid = s.data.xGrid;
    const myMatrix<double>& yGrid = s.data.yGrid;
    myMatrix<double>& bandwidth = s.grids.bandwidth;
    myMatrix<double>& systemic = s.grids.systemic;
    for (int x = 0; x < s.settings.nbColumns; ++x) {
        for (int y = 0; y < s.settings.nbLines; ++y) {
            double start = maxBandwidth;
            if (y > 0) {
                const double b = bandwidth(x, y - 1);
                // A previous value at or below p, such as 0, is kept as the start rather than
                // going negative.
                start = (b > p) ? b - p : b;
            }
            const myMatrix<double> distances = squaredDistances(
                s.data.coordinates, xGrid(x, 0), yGrid(y, 0), s.settings.geographic);
            const double result = reference::searchBandwidth(s, distances, xGrid(x, 0),
                                                             yGrid(y, 0), start, p + maxBandwidth);
            bandwidth(x, y) = result;
            // This holds the statistic of the last non-singular test made during the search, which
            // may be from an earlier point.
            systemic(x, y) = s.workspace.observedStatistic;
        }
    }
}

EngineSettings engineSettings(const SweepSettings& w, int threads) {
    EngineSettings e;
    e.nbLines = w.nbLines;
    e.nbColumns = w.nbColumns;
    e.nbPermutations = w.nbPermutations;
    e.confidenceLevel = w.confidenceLevel;
    e.precision = w.precision;
    e.maxBandwidth = w.maxBandwidth;
    e.geographic = w.geographic;
    // The seed is converted unchanged to unsigned int for srand.
    e.seed = static_cast<unsigned int>(w.randomSeed);
    e.threads = threads;
    e.resampling = w.resampling;
    return e;
}

void setUp(ComputationState& s, const GeneratedData& data, const SweepSettings& w) {
    initComputation(s, engineSettings(w), data.coordinates, data.genotypes);
}

std::unique_ptr<Computation> makeComputation(const GeneratedData& data,
                                             const EngineSettings& settings,
                                             ComputationReceiver* receiver) {
    return std::make_unique<Computation>(settings, data.coordinates, data.genotypes, receiver);
}

}  // namespace reference
