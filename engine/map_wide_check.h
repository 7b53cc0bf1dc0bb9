// The map-wide check of a bandwidth map: K null maps of the same data and
// settings, each with the coordinates permuted among the individuals, and
// the map compared with them as a whole (its count of significant cells,
// its median bandwidth) and cell by cell.
//
// The work is cut into units: unit 0 the observed map when it is computed
// here on a grid of the check's own (a grid other than the stored map's),
// units 1 .. K the null maps. Every unit depends on nothing but the data,
// the settings and its number, so units are computed in any order, on any
// thread, process or machine, and their tallies add up to the same result.
// A check runs like a Computation: run() until complete or paused,
// requestPause() from any thread, resumeFrom() a tally it reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/computation.h"
#include "engine/my_matrix.h"

// What the check measures of one bandwidth map.
struct MapMeasures {
    // Cells where the search found a significant bandwidth.
    long long significant = 0;
    // The median of the cells' bandwidths.
    double median = 0.0;
    // Every cell is significant.
    bool everyCell = false;
};

// A grid value as the project file keeps it (six significant digits): maps
// are measured and compared as a stored map is.
double storedGridValue(double value);

// A cell is significant when the search found a significant bandwidth: then
// it is at most the maximum bandwidth, while a cell without one holds the
// search's limit, precision + maximum bandwidth. Halfway between the two
// tells them apart whatever the rounding of the stored values.
MapMeasures measureBandwidthMap(const myMatrix<double>& bandwidth, double precision,
                                double maxBandwidth);

// The 64-bit word null map k (1 .. K) draws from: splitmix64(splitmix64(seed) + k).
std::uint64_t nullMapWord(std::uint32_t seed, int k);
// The coordinates of the individuals permuted by the word's stream:
// Fisher-Yates from the last individual down, individual i swapping places
// with j = floor(draw x (i + 1) / 2^64), draw number d (0, 1, ...) being
// splitmix64(word + d x 0x9E3779B97F4A7C15). Individual i gets the
// coordinates of individual order[i]; the first column (1) stays.
myMatrix<double> permutedCoordinates(const myMatrix<double>& coordinates, std::uint64_t word);
// The engine settings of null map k: those of the check's grid, one random
// stream per row, seeded with the high half of the map's word.
EngineSettings nullMapSettings(const EngineSettings& check, int k);

// Per cell, p = (1 + null maps whose bandwidth there is at most the
// observed one) / (K + 1), from those counts.
std::vector<double> cellPValues(const std::vector<int>& hits, int maps);
// The Benjamini-Hochberg step-up procedure at false discovery rate q (a
// fraction) over the p-values: with p(1) <= ... <= p(m) sorted, the largest
// r with p(r) <= r q / m, and every p-value at most p(r) is significant
// (1); none when there is no such r.
std::vector<unsigned char> benjaminiHochberg(const std::vector<double>& pValues, double q);

// What a check is asked to do.
struct MapWideCheckSettings {
    // The project's engine settings with the seed in use, and the check's
    // grid in nbLines and nbColumns. The threads compute the rows of one
    // map (the results do not depend on them).
    EngineSettings engine;
    // K, the null maps.
    int maps = 99;
};

// Where a check stands: what the units of its range gave. Tallies of the
// same check over other units (slices, a cluster's processes) add up.
struct MapWideTally {
    int maps = 0;
    // The units this tally covers: [firstUnit, endUnit).
    int firstUnit = 1;
    int endUnit = 1;
    // Per unit of the range (index unit - firstUnit): done, and its measures.
    std::vector<char> done;
    std::vector<MapMeasures> measures;
    // With the observed map given: per cell (x * nbLines + y), the null
    // maps done whose bandwidth there is at most the observed one.
    std::vector<int> cellHits;

    int unitsDone() const;
    bool complete() const { return unitsDone() == endUnit - firstUnit; }
    bool hasUnit(int unit) const { return unit >= firstUnit && unit < endUnit; }
    bool unitDone(int unit) const { return hasUnit(unit) && done[unit - firstUnit] != 0; }
};

// Adds a part's units to `total` (a tally over a range that holds the
// part's, with the same K and cells); false, nothing changed, when the
// part does not fit or holds a unit `total` already has.
bool addTally(MapWideTally& total, const MapWideTally& part);

// The outcome of a complete check.
struct MapWideResult {
    int maps = 0;
    MapMeasures observed;
    // Null maps with at least as many significant cells as the map, and
    // with a median bandwidth at most the map's.
    int hitsCells = 0;
    int hitsMedian = 0;
    // Null maps significant in every cell.
    int everyCell = 0;
    // On the stored map's grid: per cell (x * nbLines + y), as in the tally.
    std::vector<int> cellHits;

    double pCells() const { return (1.0 + hitsCells) / (maps + 1.0); }
    double pMedian() const { return (1.0 + hitsMedian) / (maps + 1.0); }
};

// The receiver of a check's calls, made on the thread that runs it.
class MapWideCheckReceiver {
public:
    virtual ~MapWideCheckReceiver() = default;
    // Unit `unit` is under way and `cells` of its cells are done (counted
    // as ComputationReceiver::cellComputed counts them).
    virtual void cellComputed(int /*unit*/, long long /*cells*/) {}
    // Unit `unit` is done and in the tally.
    virtual void unitDone(int /*unit*/, const MapWideTally& /*tally*/) {}
};

class MapWideCheck {
public:
    // The data as Computation takes them (copied). `observed`: the stored
    // bandwidth map, on the check's grid, the cells compared with; nullptr
    // when the check's grid is another one: the observed map is then
    // computed as unit 0 with the settings' own random streams.
    MapWideCheck(const MapWideCheckSettings& settings, const myMatrix<double>& coordinates,
                 const GenotypeTable& genotypes, const myMatrix<double>* observed,
                 MapWideCheckReceiver* receiver = nullptr);
    ~MapWideCheck();
    MapWideCheck(const MapWideCheck&) = delete;
    MapWideCheck& operator=(const MapWideCheck&) = delete;

    // The units of the whole check: [firstUnit(), maps + 1).
    int firstUnit() const { return observedGiven_ ? 1 : 0; }
    int endUnit() const { return settings_.maps + 1; }
    // Before the first run: computes units [first, end) only (a slice).
    bool limitUnits(int first, int end);
    // Before the first run: goes on from a tally of this check over the
    // same units; false (nothing changed) when it does not fit.
    bool resumeFrom(const MapWideTally& tally);

    // Computes the units not done, in ascending order, until all are or a
    // pause is asked. A pause stops the map in progress after its cells in
    // progress; the next run goes on with it.
    Computation::RunResult run();
    // Any thread.
    void requestPause();
    void setReceiver(MapWideCheckReceiver* receiver) { receiver_ = receiver; }

    // Where the check stands (not while it runs: the receiver's calls tell
    // that).
    struct Position {
        int unitsDone = 0;
        int unit = -1;        // the unit in progress, -1 for none
        long long cells = 0;  // its cells done
    };
    Position position() const;
    bool complete() const { return tally_.complete(); }
    const MapWideTally& tally() const { return tally_; }
    const MapWideCheckSettings& settings() const { return settings_; }
    long long cellsPerMap() const;

    // One unit computed on its own (for a cluster's processes), with
    // `threads` threads: its bandwidth grid; a grid without storage (0 x 0)
    // when `stop` returned true after a cell. Does not touch the tally.
    myMatrix<double> computeUnit(int unit, int threads, const std::function<bool()>& stop) const;
    // A unit's bandwidth grid into the tally; false when the unit is not in
    // the range, is done already, or the grid is not of the check's grid.
    bool recordUnit(int unit, const myMatrix<double>& bandwidth);

    // The result, once every unit of the whole check is in the tally.
    MapWideResult result() const;

private:
    std::unique_ptr<Computation> makeUnit(int unit, int threads) const;

    MapWideCheckSettings settings_;
    myMatrix<double> coordinates_;
    GenotypeTable genotypes_;
    bool observedGiven_;
    myMatrix<double> observed_;
    MapMeasures observedMeasures_;
    MapWideCheckReceiver* receiver_;
    MapWideTally tally_;
    bool started_ = false;
    bool running_ = false;
    std::atomic<bool> pauseRequested_{false};
    // The unit in progress, kept over a pause (replaced under currentMutex_
    // by the running thread; requestPause reads it under the mutex).
    std::mutex currentMutex_;
    int currentUnit_ = -1;
    std::unique_ptr<Computation> current_;
    std::atomic<long long> currentCells_{0};
};

// The result of a check from a complete tally over all of its units: the
// observed map's measures are those of unit 0 when the tally has it,
// otherwise `observed`.
MapWideResult mapWideResult(const MapWideTally& tally, const MapMeasures& observed);
