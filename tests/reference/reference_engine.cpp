#include "tests/reference/reference_engine.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace reference {

myMatrix<double> squaredDistances(const myMatrix<double>& coordinates, double x0, double y0,
                                  int geographic) {
    myMatrix<double> d(coordinates.nx, 1, 0.0);
    const double c = std::cos((3.141592653589793 * x0) * 0.005555555555555556);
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
    myMatrix<double> m(3, n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 3; ++j) m(j, i) = design(i, j) * weights(i, 0);
    const myMatrix<double> normal = m * design;
    if (normal.Determinant() == 0.0) return std::nullopt;
    const myMatrix<double> inverse = normal.Inverse();
    myMatrix<double> c(2, n, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            c(0, i) = c(0, i) + m(k, i) * inverse(1, k);
            c(1, i) = c(1, i) + m(k, i) * inverse(2, k);
        }
    }
    return c;
}

double gradientStatistic(const myMatrix<double>* coefficients, const myMatrix<int>& codes,
                         int nbAlleles) {
    if (coefficients == nullptr) return 0.0;
    const int n = codes.nx / 2;
    std::vector<double> g1(nbAlleles + 1, 0.0);
    std::vector<double> g2(nbAlleles + 1, 0.0);
    const myMatrix<double>& c = *coefficients;
    for (int i = 0; i < codes.ny; ++i) {
        for (int j = 0; j < n; ++j) {
            const int a = codes(j, i);
            g1[a] += c(0, j);
            g2[a] += c(1, j);
            const int b = codes(n + j, i);
            g1[b] += c(0, j);
            g2[b] += c(1, j);
        }
    }
    double statistic = 0.0;
    for (int a = 1; a <= nbAlleles; ++a) statistic += std::sqrt(g1[a] * g1[a] + g2[a] * g2[a]);
    return statistic;
}

void resampleRows(myMatrix<int>& target, const myMatrix<int>& source) {
    const int rows = target.nx;
    for (int j = 0; j < rows; ++j) {
        const int s = std::rand() % rows;
        for (int i = 0; i < target.ny; ++i) target(j, i) = source(s, i);
    }
}

bool testBandwidth(ComputationState& s, const myMatrix<double>& distances, double x0, double y0,
                   double h) {
    myMatrix<double> design(*s.coordinates);
    const myMatrix<int> codes(s.alleleCodes);
    const myMatrix<double> weights = gaussianWeights(distances, h);
    for (int i = 0; i < design.nx; ++i) {
        design(i, 1) = design(i, 1) - x0;
        design(i, 2) = design(i, 2) - y0;
    }
    const std::optional<myMatrix<double>> coefficients = gradientCoefficients(design, weights);
    if (!coefficients) return false;
    const double observed = gradientStatistic(&*coefficients, codes, s.nbAlleles);
    myMatrix<int> resample(codes.nx, codes.ny, 0);
    int count = 0;
    for (int k = 0; k < s.nbPermutations && count < s.nbPermutations * s.alpha; ++k) {
        resampleRows(resample, codes);
        const double t = gradientStatistic(&*coefficients, resample, s.nbAlleles);
        if (t >= observed) ++count;
    }
    s.observedStatistic = observed;
    return count < s.nbPermutations * s.alpha;
}

double searchBandwidth(ComputationState& s, const myMatrix<double>& distances, double x0,
                       double y0, double start, double limit) {
    const double p = s.precision;
    double h = start;
    while (reference::testBandwidth(s, distances, x0, y0, h)) {
        if (h <= p) return 0.0;
        limit = h;
        h = (h > 4 * p) ? h - 4 * p : h - p;
    }
    for (;;) {
        h = p + h;
        if (h >= limit) return limit;
        if (reference::testBandwidth(s, distances, x0, y0, h)) return h;
    }
}

void computeGrids(ComputationState& s) {
    std::srand(static_cast<unsigned int>(s.randomSeed));
    const double p = s.precision;
    for (int x = 0; x < s.nbColumns; ++x) {
        for (int y = 0; y < s.nbLines; ++y) {
            double start = s.maxBandwidth;
            if (y > 0) {
                const double b = (*s.bandwidthGrid)(x, y - 1);
                start = (b > p) ? b - p : b;
            }
            const myMatrix<double> distances =
                squaredDistances(*s.coordinates, s.xGrid(x, 0), s.yGrid(y, 0), s.geographic);
            const double result = reference::searchBandwidth(s, distances, s.xGrid(x, 0),
                                                             s.yGrid(y, 0), start, p + s.maxBandwidth);
            (*s.bandwidthGrid)(x, y) = result;
            (*s.systemicGrid)(x, y) = s.observedStatistic;
        }
    }
}

void setUp(ComputationState& s, myMatrix<double>& bandwidthGrid, myMatrix<double>& systemicGrid,
           GeneratedData& data, const SweepSettings& w, MapReceiver* mainWindow,
           SweepReceiver* dialog) {
    bandwidthGrid = myMatrix<double>(w.nbColumns, w.nbLines, 0.0);
    systemicGrid = myMatrix<double>(w.nbColumns, w.nbLines, 0.0);
    std::streambuf* out = std::cout.rdbuf(nullptr);
    initComputation(s, bandwidthGrid, systemicGrid, data.coordinates, data.genotypes, 1,
                    mainWindow, dialog, w.nbPermutations, static_cast<int>(w.maxBandwidth),
                    w.precision, w.nbColumns, w.nbLines, w.confidenceLevel, 0.0, w.maxBandwidth,
                    w.geographic, data.nbIndividuals, data.nbLoci, w.randomSeed);
    std::cout.rdbuf(out);
}

}  // namespace reference
