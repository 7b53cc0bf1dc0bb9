// The bandwidth search and the sweep over the grid.
#include "engine/sweep.h"

#include "engine/resampling_test.h"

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
    return searchBandwidth([&](double h) { return testBandwidth(s, x0, y0, h); },
                           s.settings.precision, start, limit);
}

SweepEnd computeMap(ComputationState& s, ComputationReceiver* receiver,
                    std::atomic<bool>& pauseRequested) {
    SweepPosition& at = s.position;
    const int nbColumns = s.settings.nbColumns;
    const int nbLines = s.settings.nbLines;
    if (!s.active || at.xIndex >= nbColumns) return SweepEnd::completed;
    myMatrix<double>& bandwidth = s.grids.bandwidth;
    myMatrix<double>& systemic = s.grids.systemic;
    const double p = s.settings.precision;
    const double maxBandwidth = s.settings.maxBandwidth;
    const double* points = s.data.points.data();
    const int n = static_cast<int>(s.data.points.size() / 3);
    bool stop = false;
    while (at.xIndex < nbColumns) {
        while (at.yIndex < nbLines) {
            double start = maxBandwidth;
            if (at.yIndex > 0) {
                const double b = bandwidth(at.xIndex, at.yIndex - 1);
                start = (b > p) ? b - p : b;
            }
            const double x0 = s.data.xGrid(at.xIndex, 0);
            const double y0 = s.data.yGrid(at.yIndex, 0);
            squaredDistances(points, n, s.workspace.distances.data(), x0, y0,
                             s.settings.geographic);
            const double result = searchBandwidth(s, x0, y0, start, p + maxBandwidth);
            bandwidth(at.xIndex, at.yIndex) = result;
            systemic(at.xIndex, at.yIndex) = s.workspace.observedStatistic;
            ++at.yIndex;
            if (receiver != nullptr) receiver->cellComputed(at.yIndex, at.xIndex);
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
            receiver->checkpoint(at.yIndex, at.xIndex, bandwidth, systemic);
            if (at.xIndex == nbColumns && at.yIndex == nbLines)
                receiver->completed();
            else if (stop)
                receiver->paused();
        }
        if (stop) break;
    }
    return at.xIndex == nbColumns ? SweepEnd::completed : SweepEnd::paused;
}
