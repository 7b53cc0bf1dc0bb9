// The computation engine: set-up and allele recoding, the local gradient
// statistic, the resampling test, the bandwidth search and the grid sweep.
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>

#include "engine/engine_internal.h"

const double degreeScale = (3.141592653589793 * 3.141592653589793) * 1255.5211111111112;

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

ComputationState& engineState() {
    static ComputationState state;
    return state;
}

// ------------------------------------------------------------------ set-up

std::vector<myMatrix<double>> listAlleles(ComputationState& s, const myMatrix<double>& genotypes) {
    std::vector<myMatrix<double>> lists;
    lists.reserve(s.nbLoci > 0 ? s.nbLoci : 0);
    s.alleleOffsets.assign(s.nbLoci > 0 ? s.nbLoci + 1 : 1, 0);
    int total = 0;
    for (int i = 0; i < s.nbLoci; ++i) {
        lists.push_back(genotypes.Column(i).DistinctValues());
        s.alleleOffsets[i] = total;
        total += lists.back().ny;
    }
    s.alleleOffsets[s.nbLoci > 0 ? s.nbLoci : 0] = total;
    s.nbAlleles = total;
    return lists;
}

void recodeAlleles(ComputationState& s, const myMatrix<double>& genotypes,
                   myMatrix<int>& alleleCodes) {
    const std::vector<myMatrix<double>> lists = listAlleles(s, genotypes);
    const int rows = 2 * s.nbIndividuals;
    for (int i = 0; i < s.nbLoci; ++i) {
        const myMatrix<double>& list = lists[i];
        for (int j = 0; j < rows; ++j) {
            const double v = genotypes(j, i);
            int code = 0;
            if (v != -1.0) {
                for (int p = 0; p < list.ny; ++p) {
                    if (list(0, p) == v) {
                        code = s.alleleOffsets[i] + p + 1;
                        break;
                    }
                }
            }
            alleleCodes(j, i) = code;
        }
    }
    std::cout << "ok" << std::endl;
}

myMatrix<double> gridCoordinates(const myMatrix<double>& values, int count) {
    if (count <= 0) return myMatrix<double>(0, 1, 0.0);
    const double lo = values.Min();
    const double hi = values.Max();
    myMatrix<double> grid(count, 1, 0.0);
    if (count == 1) {
        // A single position sits in the middle of the sampled range.
        grid(0, 0) = (lo + hi) * 0.5;
        return grid;
    }
    const double step = (hi - lo) / (count - 1);
    for (int i = 0; i < count; ++i) grid(i, 0) = i * step + lo;
    return grid;
}

void initGrid(ComputationState& s, const myMatrix<double>& coordinates) {
    myMatrix<double> scratch = coordinates.Column(1);
    s.xGrid = gridCoordinates(scratch, s.nbColumns);
    scratch = coordinates.Column(2);
    s.yGrid = gridCoordinates(scratch, s.nbLines);
    s.distances = myMatrix<double>(coordinates.nx, 1, 0.0);
    s.observedStatistic = 0.0;
    s.hasObservedStatistic = false;
    s.xIndex = 0;
    s.yIndex = 0;
}

int initComputation(ComputationState& s, myMatrix<double>& bandwidthGrid,
                    myMatrix<double>& systemicGrid, myMatrix<double>& coordinates,
                    const myMatrix<double>& genotypes, int /*engineFlag*/,
                    MapReceiver* mainWindow, SweepReceiver* progressDialog, int nbPermutations,
                    int /*maxBandwidthInt*/, double precision, int nbColumns, int nbLines,
                    double confidenceLevel, double /*delta*/, double maxBandwidth, int geographic,
                    int nbIndividuals, int nbLoci, int randomSeed) {
    freeComputation(s);
    s.bandwidthGrid = &bandwidthGrid;
    s.systemicGrid = &systemicGrid;
    s.coordinates = &coordinates;
    s.mainWindow = mainWindow;
    s.progressDialog = progressDialog;
    s.nbPermutations = nbPermutations;
    s.precision = precision;
    s.alpha = confidenceLevel * 0.01;
    s.maxBandwidth = maxBandwidth;
    s.geographic = geographic;
    s.randomSeed = randomSeed;
    // The sizes come from the caller's settings; never index past the
    // matrices actually handed over.
    auto clamp = [](int wanted, int available) {
        if (wanted < 0) return 0;
        return wanted < available ? wanted : available;
    };
    s.nbColumns = clamp(nbColumns, bandwidthGrid.hasStorage() && systemicGrid.hasStorage()
                                       ? std::min(bandwidthGrid.nx, systemicGrid.nx) : 0);
    s.nbLines = clamp(nbLines, bandwidthGrid.hasStorage() && systemicGrid.hasStorage()
                                   ? std::min(bandwidthGrid.ny, systemicGrid.ny) : 0);
    int individuals = clamp(nbIndividuals, genotypes.hasStorage() ? genotypes.nx / 2 : 0);
    if (coordinates.hasStorage() && coordinates.ny >= 3)
        individuals = clamp(individuals, coordinates.nx);
    else
        individuals = 0;
    s.nbIndividuals = individuals;
    s.nbLoci = clamp(nbLoci, genotypes.hasStorage() ? genotypes.ny : 0);

    s.random.Seed(randomSeed != 0 ? static_cast<unsigned int>(randomSeed)
                                  : static_cast<unsigned int>(std::time(nullptr)));
    s.alleleCodes = myMatrix<int>(2 * s.nbIndividuals, s.nbLoci, 0);
    recodeAlleles(s, genotypes, s.alleleCodes);
    initGrid(s, coordinates);
    s.active = true;
    return 1;
}

void freeComputation(ComputationState& s) {
    s.distances = myMatrix<double>(0, 0, 0.0);
    s.alleleCodes = myMatrix<int>(0, 0, 0);
    s.alleleOffsets.clear();
    s.alleleOffsets.shrink_to_fit();
    s.nbAlleles = 0;
    s.observedStatistic = 0.0;
    s.hasObservedStatistic = false;
    s.active = false;
}

int initComputation(myMatrix<double>& bandwidthGrid, myMatrix<double>& systemicGrid,
                    myMatrix<double>& coordinates, const myMatrix<double>& genotypes,
                    int engineFlag, MapReceiver* mainWindow, SweepReceiver* progressDialog,
                    int nbPermutations, int maxBandwidthInt, double precision, int nbColumns,
                    int nbLines, double confidenceLevel, double delta, double maxBandwidth,
                    int geographic, int nbIndividuals, int nbLoci, int randomSeed) {
    return initComputation(engineState(), bandwidthGrid, systemicGrid, coordinates, genotypes,
                           engineFlag, mainWindow, progressDialog, nbPermutations,
                           maxBandwidthInt, precision, nbColumns, nbLines, confidenceLevel, delta,
                           maxBandwidth, geographic, nbIndividuals, nbLoci, randomSeed);
}

void computeMap() { computeMap(engineState()); }

void freeComputation() { freeComputation(engineState()); }

// --------------------------------------------------------------- statistic

void squaredDistances(const myMatrix<double>& coordinates, myMatrix<double>& distances,
                      double x0, double y0, int geographic) {
    if (geographic == 0) {
        for (int i = 0; i < coordinates.nx; ++i) {
            const double dx = coordinates(i, 1) - x0;
            const double dy = coordinates(i, 2) - y0;
            distances(i, 0) = dy * dy + dx * dx;
        }
    } else {
        const double c = std::cos((kPi * x0) * 0.005555555555555556);
        for (int i = 0; i < coordinates.nx; ++i) {
            const double dx = c * (coordinates(i, 1) - x0);
            const double dy = coordinates(i, 2) - y0;
            distances(i, 0) = degreeScale * (dy * dy + dx * dx);
        }
    }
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

// ------------------------------------------------------- test and search

void resampleRows(myMatrix<int>& target, const myMatrix<int>& source, GlibcRandom& random) {
    const int rows = target.nx;
    for (int j = 0; j < rows; ++j) {
        const int s = random.Next() % rows;
        for (int i = 0; i < target.ny; ++i) target(j, i) = source(s, i);
    }
}

bool testBandwidth(ComputationState& s, double x0, double y0, double h) {
    myMatrix<double> design(*s.coordinates);
    const myMatrix<int> codes(s.alleleCodes);
    const myMatrix<double> weights = gaussianWeights(s.distances, h);
    for (int i = 0; i < design.nx; ++i) {
        design(i, 1) = design(i, 1) - x0;
        design(i, 2) = design(i, 2) - y0;
    }
    const std::optional<myMatrix<double>> coefficients = gradientCoefficients(design, weights);
    if (!coefficients) return false;
    const double observed = gradientStatistic(&*coefficients, codes, s.nbAlleles);
    myMatrix<int> resample(codes.nx, codes.ny, 0);
    const double threshold = s.nbPermutations * s.alpha;
    int count = 0;
    for (int k = 0; k < s.nbPermutations && count < threshold; ++k) {
        resampleRows(resample, codes, s.random);
        const double t = gradientStatistic(&*coefficients, resample, s.nbAlleles);
        if (t >= observed) ++count;
    }
    s.observedStatistic = observed;
    s.hasObservedStatistic = true;
    return count < threshold;
}

double searchBandwidth(const std::function<bool(double)>& test, double precision, double start,
                       double limit) {
    const double p = precision;
    // A step that is not positive would never end the search.
    if (!(p > 0.0)) return limit;
    double h = start;
    while (test(h)) {
        if (h <= p) return 0.0;
        limit = h;
        const double next = (h > 4.0 * p) ? h - 4.0 * p : h - p;
        // A step lost in rounding would test the same bandwidth forever.
        if (!(next < h)) return h;
        h = next;
    }
    for (;;) {
        const double next = p + h;
        if (next >= limit) return limit;
        if (!(next > h)) return limit;
        h = next;
        if (test(h)) return h;
    }
}

double searchBandwidth(ComputationState& s, double x0, double y0, double start, double limit) {
    return searchBandwidth([&](double h) { return testBandwidth(s, x0, y0, h); }, s.precision,
                           start, limit);
}

// -------------------------------------------------------------------- sweep

void computeMap(ComputationState& s) {
    if (!s.active || s.sweeping) return;
    if (s.xIndex >= s.nbColumns) return;
    s.sweeping = true;
    SweepReceiver* dialog = s.progressDialog;
    const double p = s.precision;
    bool stop = false;
    while (s.xIndex < s.nbColumns) {
        while (s.yIndex < s.nbLines) {
            double start = s.maxBandwidth;
            if (s.yIndex > 0) {
                const double b = (*s.bandwidthGrid)(s.xIndex, s.yIndex - 1);
                start = (b > p) ? b - p : b;
            }
            const double x0 = s.xGrid(s.xIndex, 0);
            const double y0 = s.yGrid(s.yIndex, 0);
            squaredDistances(*s.coordinates, s.distances, x0, y0, s.geographic);
            const double result = searchBandwidth(s, x0, y0, start, p + s.maxBandwidth);
            (*s.bandwidthGrid)(s.xIndex, s.yIndex) = result;
            (*s.systemicGrid)(s.xIndex, s.yIndex) = s.observedStatistic;
            ++s.yIndex;
            if (dialog != nullptr) {
                dialog->SetProgress(s.yIndex, s.xIndex);
                dialog->YieldStep();
                // The computation may have been released from an event
                // handler that ran during the yield: stop touching it.
                if (!s.active) {
                    s.sweeping = false;
                    return;
                }
                if (!dialog->IsRunning()) {
                    stop = true;
                    break;
                }
            }
        }
        if (dialog != nullptr) dialog->SaveResults();
        if (s.yIndex == s.nbLines) {
            ++s.xIndex;
            if (s.xIndex != s.nbColumns) s.yIndex = 0;
        }
        if (s.mainWindow != nullptr) s.mainWindow->LoadBandwidthMap();
        if (dialog != nullptr) {
            dialog->SetProgress(s.yIndex, s.xIndex);
            if (s.xIndex == s.nbColumns && s.yIndex == s.nbLines)
                dialog->ShowCompleted();
            else if (stop)
                dialog->ShowPaused();
            dialog->Update();
        }
        if (stop) break;
    }
    s.sweeping = false;
}

// ------------------------------------------------------------------ threads

namespace {
int requestedThreads = 0;
}

void setComputationThreads(int n) { requestedThreads = n < 0 ? 0 : n; }
int computationThreads() { return requestedThreads; }
