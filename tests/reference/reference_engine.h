// A straightforward engine for comparisons: per test a copy of the
// coordinates turned into the design matrix and a copy of the allele codes,
// the fit with myMatrix operations, every resample materialised row by row
// into an int matrix, and the C library's srand/rand as the generator.
// The engine's fast path must give the very same grids.
#pragma once

#include <memory>
#include <optional>

#include "engine/computation.h"
#include "engine/computation_state.h"
#include "engine/my_matrix.h"
#include "tests/reference/generated_data.h"

namespace reference {

// Squared distances to (x0, y0), one row per individual (km squared when
// geographic is not 0).
myMatrix<double> squaredDistances(const myMatrix<double>& coordinates, double x0, double y0,
                                  int geographic);
myMatrix<double> gaussianWeights(const myMatrix<double>& distances, double h);
// The 2 x n coefficient rows, none when the normal matrix is singular.
std::optional<myMatrix<double>> gradientCoefficients(const myMatrix<double>& design,
                                                     const myMatrix<double>& weights);
double gradientStatistic(const myMatrix<double>* coefficients, const myMatrix<int>& codes,
                         int nbAlleles);
// One rand() per target row: target row j becomes source row rand() % rows.
void resampleRows(myMatrix<int>& target, const myMatrix<int>& source);
// Whole individuals: an order of the n = rows / 2 individuals shuffled
// from the identity, for i from n - 1 down to 1 swapping positions i and
// rand() % (i + 1); target individual i then receives both gene copies of
// source individual order[i] (rows order[i] and n + order[i]).
void permuteIndividuals(myMatrix<int>& target, const myMatrix<int>& source);
// Uses the set-up of s (coordinates, codes, settings, the resampling
// among them), the squared distances to (x0, y0) and the C library
// generator.
bool testBandwidth(ComputationState& s, const myMatrix<double>& distances, double x0, double y0,
                   double h);
double searchBandwidth(ComputationState& s, const myMatrix<double>& distances, double x0,
                       double y0, double start, double limit);
// The whole sweep, without pauses, into s.grids from the state left by
// initComputation; seeds the C library generator with the settings' seed
// first.
void computeGrids(ComputationState& s);

// The engine's settings of a sweep (its seed used as it is), on `threads`
// threads (0 = every core).
EngineSettings engineSettings(const SweepSettings& w, int threads = 0);
// Sets up s over the data and settings.
void setUp(ComputationState& s, const GeneratedData& data, const SweepSettings& w);
// A computation over the data and settings.
std::unique_ptr<Computation> makeComputation(const GeneratedData& data,
                                             const EngineSettings& settings,
                                             ComputationReceiver* receiver = nullptr);

}  // namespace reference
