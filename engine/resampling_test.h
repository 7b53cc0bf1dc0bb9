// The resampling test of one bandwidth at one grid cell.
#pragma once

#include "engine/computation_state.h"

// Resampling test of bandwidth h at (x0, y0); s.workspace.distances must
// hold the squared distances to that point. true when significant (fewer
// resamples at least as extreme as the observed statistic than the
// threshold). Writes the observed statistic when the fit succeeds.
bool testBandwidth(ComputationState& s, double x0, double y0, double h);
// Generator words one resample draws: 2 x nbIndividuals (one per gene
// copy), or nbIndividuals - 1 (the shuffle of whole individuals, none for
// fewer than two) with Resampling::individuals.
int resampleWords(const ComputationState& s);
// Threads the tests of s use: the settings' count, 0 = the processors this
// process may use (looked up at the first test that needs them).
int resolvedThreads(ComputationState& s);
// Resample statistics computed since the set-up, on every thread (read
// while no test runs).
long long computedResamples(const ComputationState& s);
