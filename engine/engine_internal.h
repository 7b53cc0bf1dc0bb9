// The engine's module state and its building blocks, exposed for tests and
// benchmarks. The product uses only engine/engine.h.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "engine/glibc_random.h"
#include "engine/my_matrix.h"

// Everything one computation needs between initComputation and
// freeComputation. The engine keeps one instance (engineState()); tests may
// build their own and drive it with the overloads taking a state.
struct ComputationState {
    // Borrowed from the caller (the main window owns them).
    myMatrix<double>* bandwidthGrid = nullptr;
    myMatrix<double>* systemicGrid = nullptr;
    myMatrix<double>* coordinates = nullptr;
    MapReceiver* mainWindow = nullptr;
    SweepReceiver* progressDialog = nullptr;

    // Recoded alleles: 2 x nbIndividuals rows, nbLoci columns, 0 = missing.
    myMatrix<int> alleleCodes{0, 0, 0};
    // Entry i: codes taken by the loci before locus i; last entry nbAlleles.
    std::vector<int> alleleOffsets;
    int nbAlleles = 0;

    myMatrix<double> xGrid;
    myMatrix<double> yGrid;
    myMatrix<double> distances{0, 0, 0.0};
    // Observed statistic of the last test whose fit succeeded; 0 before any.
    double observedStatistic = 0.0;
    bool hasObservedStatistic = false;
    // Next cell of the sweep.
    int xIndex = 0;
    int yIndex = 0;

    int nbPermutations = 0;
    double precision = 0.0;
    int nbColumns = 0;
    int nbLines = 0;
    double alpha = 0.0;
    double maxBandwidth = 0.0;
    int geographic = 0;
    int nbIndividuals = 0;
    int nbLoci = 0;
    int randomSeed = 0;

    GlibcRandom random;

    // Set up and not yet released.
    bool active = false;
    // Inside computeMap (guards against re-entry from a nested event).
    bool sweeping = false;
};

// The engine's one module state, used by the functions of engine/engine.h.
ComputationState& engineState();

int initComputation(ComputationState& s, myMatrix<double>& bandwidthGrid,
                    myMatrix<double>& systemicGrid, myMatrix<double>& coordinates,
                    const myMatrix<double>& genotypes, int engineFlag, MapReceiver* mainWindow,
                    SweepReceiver* progressDialog, int nbPermutations, int maxBandwidthInt,
                    double precision, int nbColumns, int nbLines, double confidenceLevel,
                    double delta, double maxBandwidth, int geographic, int nbIndividuals,
                    int nbLoci, int randomSeed);
void computeMap(ComputationState& s);
void freeComputation(ComputationState& s);

// Allele lists of every locus (distinct values of its column, in order of
// first appearance, -1 included); sets nbAlleles and alleleOffsets.
std::vector<myMatrix<double>> listAlleles(ComputationState& s, const myMatrix<double>& genotypes);
// Fills alleleCodes from the genotypes and writes "ok" to standard output.
void recodeAlleles(ComputationState& s, const myMatrix<double>& genotypes,
                   myMatrix<int>& alleleCodes);
// count values evenly from values.Min() to values.Max().
myMatrix<double> gridCoordinates(const myMatrix<double>& values, int count);
void initGrid(ComputationState& s, const myMatrix<double>& coordinates);

// Squared distance of every individual to (x0, y0): plane units squared, or
// km squared when geographic is not 0 (coordinates in degrees).
void squaredDistances(const myMatrix<double>& coordinates, myMatrix<double>& distances,
                      double x0, double y0, int geographic);
myMatrix<double> gaussianWeights(const myMatrix<double>& distances, double h);
// The X and Y slope rows of the weighted least-squares plane; none when the
// normal matrix is singular.
std::optional<myMatrix<double>> gradientCoefficients(const myMatrix<double>& design,
                                                     const myMatrix<double>& weights);
// Sum over alleles of the length of the fitted gradient; 0 without
// coefficient rows.
double gradientStatistic(const myMatrix<double>* coefficients, const myMatrix<int>& codes,
                         int nbAlleles);

// One draw per target row: target row j becomes source row (draw mod rows).
void resampleRows(myMatrix<int>& target, const myMatrix<int>& source, GlibcRandom& random);
// Resampling test of bandwidth h at (x0, y0); s.distances must hold the
// squared distances to that point. Writes s.observedStatistic when the fit
// succeeds.
bool testBandwidth(ComputationState& s, double x0, double y0, double h);
// Bandwidth search from start with the limit L.
double searchBandwidth(ComputationState& s, double x0, double y0, double start, double limit);
// The search's walk over bandwidths with step `precision`, deciding each
// bandwidth with `test`.
double searchBandwidth(const std::function<bool(double)>& test, double precision, double start,
                       double limit);
