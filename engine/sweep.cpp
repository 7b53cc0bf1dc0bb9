// The bandwidth search and the sweep over the grid.
#include "engine/sweep.h"

#include <algorithm>
#include <tuple>

#include "engine/resampling_test.h"

// The downward walk records each significant bandwidth as the new limit, so the upward walk never
// goes past the smallest one already known to be significant.
double searchBandwidth(const std::function<bool(double)>& test, double precision, double start,
                       double limit) {
    const double p = precision;
    // A step that is not positive would never end the search.
    if (!(p > 0.0)) return limit;
    double h = start;
    while (test(h)) {
        // A significant bandwidth at or below one step gives 0; for example, with p = 0.1,
        // significant at 0.3, 0.2 and 0.1 returns 0.
        if (h <= p) return 0.0;
        limit = h;
        // The step is four precisions while that stays above 4p, then one, so the walk approaches
        // 0 without going below it; for example, with p = 0.1, 2.0 goes to 1.6.
        const double next = (h > 4.0 * p) ? h - 4.0 * p : h - p;
        // A step lost in rounding would test the same bandwidth forever.
        if (!(next < h)) return h;
        h = next;
    }
    // The walk goes up one step from the last non-significant bandwidth; for example, from 1.6
    // with limit 2.0, it tests 1.7, 1.8 and 1.9, and returns limit when none is significant.
    for (;;) {
        const double next = p + h;
        if (next >= limit) return limit;
        if (!(next > h)) return limit;
        h = next;
        if (test(h)) return h;
    }
}

double searchBandwidth(ComputationState& s, double x0, double y0, double start, double limit) {
    return searchBandwidth([&](double h) { return testBandwidth(s, x0, y0, h); },
                           s.settings.precision, start, limit);
}

double searchStartOf(const EngineSettings& settings, int y, double previousBandwidth) {
    if (y == 0 || settings.searchStart == SearchStart::maximum) return settings.maxBandwidth;
    const double p = settings.precision;
    const double b = previousBandwidth;
    // Never below one step; for example, with p = 0.1 and b = 0.15, this gives 0.1, where the
    // other mode gives 0.05.
    if (settings.searchStart == SearchStart::belowPrevious) return (b - p > p) ? b - p : p;
    return (b > p) ? b - p : b;
}

double computeCell(ComputationState& s, int x, int y, double start) {
    const double x0 = s.data.xGrid(x, 0);
    const double y0 = s.data.yGrid(y, 0);
    // Each point takes three doubles in s.data.points.
    const int n = static_cast<int>(s.data.points.size() / 3);
    // This fills the distances that the resampling test reads, so it must run before the search.
    squaredDistances(s.data.points.data(), n, s.workspace.distances.data(), x0, y0,
                     s.settings.geographic);
    // With the limit one step above maxBandwidth, the upward walk can still test maxBandwidth
    // itself; a result equal to the limit means nothing below it was significant.
    return searchBandwidth(s, x0, y0, start, s.settings.precision + s.settings.maxBandwidth);
}

SweepProgress sequenceProgress(const ComputationState& s) {
    SweepProgress progress;
    progress.streams = RandomStreams::sequence;
    const SweepPosition& at = s.position;
    progress.complete = at.xIndex >= s.settings.nbColumns;
    progress.next.line = at.xIndex;
    progress.next.cell = at.yIndex;
    // A complete grid leaves yIndex at nbLines, so the position formula would overcount; for
    // example, with nbLines = 10, position (2, 3) gives 23.
    progress.cellsDone = progress.complete
                             ? static_cast<long long>(s.settings.nbColumns) * s.settings.nbLines
                             : static_cast<long long>(at.xIndex) * s.settings.nbLines + at.yIndex;
    static_assert(std::tuple_size<decltype(progress.generator)>::value == GlibcRandom::kDegree,
                  "the progress keeps the generator's whole history");
    at.random.History(progress.generator.data());
    progress.observedStatistic = s.workspace.observedStatistic;
    progress.previousBandwidth = at.previousBandwidth;
    return progress;
}

SweepEnd computeMap(ComputationState& s, ComputationReceiver* receiver,
                    std::atomic<bool>& pauseRequested) {
    SweepPosition& at = s.position;
    const int nbColumns = s.settings.nbColumns;
    const int nbLines = s.settings.nbLines;
    if (!s.active || at.xIndex >= nbColumns) return SweepEnd::completed;
    myMatrix<double>& bandwidth = s.grids.bandwidth;
    myMatrix<double>& systemic = s.grids.systemic;
    bool stop = false;
    while (at.xIndex < nbColumns) {
        while (at.yIndex < nbLines) {
            const double start = searchStartOf(s.settings, at.yIndex, at.previousBandwidth);
            const double result = computeCell(s, at.xIndex, at.yIndex, start);
            bandwidth(at.xIndex, at.yIndex) = result;
            systemic(at.xIndex, at.yIndex) = s.workspace.observedStatistic;
            // The previous bandwidth is stored in the position, so a resumed sweep starts the next
            // cell's search from it.
            at.previousBandwidth = result;
            ++at.yIndex;
            if (receiver != nullptr) receiver->cellComputed(at.yIndex, at.xIndex);
            // exchange reads and clears the request in one step, so each pause request stops the
            // sweep only once.
            if (pauseRequested.exchange(false)) {
                stop = true;
                break;
            }
        }
        // A finished row: on to the next one (the last row's end stays
        // the position of a complete grid).
        if (at.yIndex == nbLines) {
            ++at.xIndex;
            if (at.xIndex != nbColumns) at.yIndex = 0;
        }
        if (receiver != nullptr) {
            SweepProgress progress = sequenceProgress(s);
            // The rows touched since the last checkpoint, the one in
            // progress included (handed over again once it goes on).
            const int last = std::min(at.yIndex > 0 ? at.xIndex : at.xIndex - 1, nbColumns - 1);
            for (int row = at.firstChangedRow; row <= last; ++row)
                progress.changedRows.push_back(row);
            at.firstChangedRow = at.xIndex;
            receiver->checkpoint(progress, bandwidth, systemic);
            if (at.xIndex == nbColumns && at.yIndex == nbLines)
                receiver->completed();
            else if (stop)
                receiver->paused();
        }
        if (stop) break;
    }
    return at.xIndex == nbColumns ? SweepEnd::completed : SweepEnd::paused;
}
