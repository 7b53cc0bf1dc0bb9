// The bandwidth search of one cell and the sweep over the grid.
#pragma once

#include <atomic>
#include <functional>

#include "engine/computation_state.h"

// The search's walk over bandwidths with step `precision` from `start`,
// deciding each bandwidth with `test` (true: significant): down by four
// steps (one near 0) while significant, then up by one until significant
// or at the limit.
double searchBandwidth(const std::function<bool(double)>& test, double precision, double start,
                       double limit);
// The search at (x0, y0) with the resampling test of s; s.workspace.distances
// must hold the squared distances to that point.
double searchBandwidth(ComputationState& s, double x0, double y0, double start, double limit);

// Where the search of cell y of a grid row starts: the maximum bandwidth
// at a row's first cell or with SearchStart::maximum, otherwise a step
// below the bandwidth of the cell before (SearchStart says how far).
double searchStartOf(const EngineSettings& settings, int y, double previousBandwidth);
// The bandwidth of grid cell (x, y), searched from `start`; the cell's
// observed statistic is then s.workspace.observedStatistic.
double computeCell(ComputationState& s, int x, int y, double start);
// Where a sweep with one sequence stands.
SweepProgress sequenceProgress(const ComputationState& s);

// How a sweep ended.
enum class SweepEnd { completed, paused };
// Computes cells from the stored position until the grid is complete or
// pauseRequested is found set after a cell (then cleared), calling the
// receiver (when not null) as ComputationReceiver describes. Returns at once
// (completed) when the grid is already complete or s is not set up.
SweepEnd computeMap(ComputationState& s, ComputationReceiver* receiver,
                    std::atomic<bool>& pauseRequested);
