// The map-wide check: null maps of permuted coordinates, their measures
// and tallies, per-cell p-values and the Benjamini-Hochberg procedure.
#include "engine/map_wide_check.h"

#include <algorithm>
#include <charconv>
#include <numeric>

#include "engine/row_sweep.h"

// Rounds the value to six significant digits and reads it back, so grid values compare as they
// would read when written that way: 1234.5678 becomes 1234.57. If parsing fails, from_chars leaves
// read at the unrounded value.
double storedGridValue(double value) {
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    double read = value;
    std::from_chars(text, written.ptr, read);
    return read;
}

MapMeasures measureBandwidthMap(const myMatrix<double>& bandwidth, double precision,
                                double maxBandwidth) {
    MapMeasures m;
    // Cells below maxBandwidth + precision / 2 count as significant. With maxBandwidth 100 and
    // precision 1, a cell of 100.4 counts and one of 100.5 does not.
    const double threshold = maxBandwidth + 0.5 * precision;
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(bandwidth.nx) * bandwidth.ny);
    for (int x = 0; x < bandwidth.nx; ++x) {
        for (int y = 0; y < bandwidth.ny; ++y) {
            const double v = storedGridValue(bandwidth(x, y));
            values.push_back(v);
            if (v < threshold) ++m.significant;
        }
    }
    // An empty grid leaves the defaults of MapMeasures.
    if (values.empty()) return m;
    m.everyCell = m.significant == static_cast<long long>(values.size());
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // For an even count the median is the mean of the two middle values: {1, 2, 3, 4} gives 2.5.
    m.median = n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    return m;
}

// The seed is mixed, offset by the map index and mixed again, so each index draws its own word
// from one seed.
std::uint64_t nullMapWord(std::uint32_t seed, int k) {
    return splitmix64(splitmix64(seed) + static_cast<std::uint64_t>(k));
}

myMatrix<double> permutedCoordinates(const myMatrix<double>& coordinates, std::uint64_t word) {
    const int n = coordinates.nx;
    // order[i] names the input row whose coordinates row i receives. It starts as the identity.
    std::vector<int> order(static_cast<std::size_t>(n > 0 ? n : 0));
    std::iota(order.begin(), order.end(), 0);
    std::uint64_t state = word;
    // Fisher-Yates from the last row down: each step swaps row i with a row j in [0, i], drawing
    // from a counter advanced by a fixed step.
    for (int i = n - 1; i > 0; --i) {
        const std::uint64_t draw = splitmix64(state);
        state += 0x9E3779B97F4A7C15ULL;
        // The high word of the 128-bit product maps the 64-bit draw onto [0, i]: a draw of 2^63
        // with i + 1 = 10 gives j = 5.
        const int j = static_cast<int>(
            (static_cast<unsigned __int128>(draw) * static_cast<unsigned>(i + 1)) >> 64);
        std::swap(order[i], order[j]);
    }
    // Whole rows move, all columns together, so each individual's coordinates go to another
    // individual while the genotypes stay where they are.
    myMatrix<double> permuted = coordinates;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < coordinates.ny; ++c) permuted(i, c) = coordinates(order[i], c);
    return permuted;
}

EngineSettings nullMapSettings(const EngineSettings& check, int k) {
    EngineSettings settings = check;
    settings.streams = RandomStreams::rows;
    // The seed is the high 32 bits of the same word that permutes this map's coordinates.
    settings.seed = static_cast<std::uint32_t>(nullMapWord(check.seed, k) >> 32);
    return settings;
}

std::vector<double> cellPValues(const std::vector<int>& hits, int maps) {
    std::vector<double> p(hits.size());
    // Adding one to both counts keeps p above 0: 4 hits among 99 maps give 5 / 100 = 0.05.
    for (std::size_t c = 0; c < hits.size(); ++c) p[c] = (1.0 + hits[c]) / (maps + 1.0);
    return p;
}

std::vector<unsigned char> benjaminiHochberg(const std::vector<double>& pValues, double q) {
    const std::size_t m = pValues.size();
    std::vector<unsigned char> significant(m, 0);
    if (m == 0) return significant;
    std::vector<double> sorted = pValues;
    std::sort(sorted.begin(), sorted.end());
    // The largest rank r (1-based) with p(r) <= r q / m.
    double threshold = -1.0;
    // Scanning down from the largest rank stops at the first rank that passes, and the test
    // multiplies by m instead of dividing. For sorted p {0.01, 0.04, 0.3} with m = 3 and q = 0.05,
    // rank 3 fails (0.9 > 0.15) and rank 2 passes (0.08 <= 0.1), so the threshold is 0.04.
    for (std::size_t r = m; r >= 1; --r) {
        if (sorted[r - 1] * static_cast<double>(m) <= static_cast<double>(r) * q) {
            threshold = sorted[r - 1];
            break;
        }
    }
    // The threshold stays at -1 only when no rank passes, and then no cell is marked.
    if (threshold < 0.0) return significant;
    // Cells are marked in their own order: every cell whose p is at or below the threshold, ties
    // included.
    for (std::size_t c = 0; c < m; ++c) significant[c] = pValues[c] <= threshold ? 1 : 0;
    return significant;
}

int MapWideTally::unitsDone() const {
    int count = 0;
    for (char d : done) count += d != 0 ? 1 : 0;
    return count;
}

bool addTally(MapWideTally& total, const MapWideTally& part) {
    // A part fits when it counts the same maps, its units lie inside the total's, its per-cell
    // hits match in size, and its flags and measures match its own range.
    if (part.maps != total.maps || part.firstUnit < total.firstUnit ||
        part.endUnit > total.endUnit || part.cellHits.size() != total.cellHits.size() ||
        part.done.size() != static_cast<std::size_t>(part.endUnit - part.firstUnit) ||
        part.measures.size() != part.done.size())
        return false;
    // Overlap is checked over the whole range before anything is written, so a refused part leaves
    // total unchanged.
    for (int unit = part.firstUnit; unit < part.endUnit; ++unit)
        if (part.unitDone(unit) && total.unitDone(unit)) return false;
    for (int unit = part.firstUnit; unit < part.endUnit; ++unit) {
        if (!part.unitDone(unit)) continue;
        total.done[unit - total.firstUnit] = 1;
        total.measures[unit - total.firstUnit] = part.measures[unit - part.firstUnit];
    }
    // Hits are summed cell by cell, and the check above ensures both hold the same number of
    // cells.
    for (std::size_t c = 0; c < total.cellHits.size(); ++c) total.cellHits[c] += part.cellHits[c];
    return true;
}

MapWideResult mapWideResult(const MapWideTally& tally, const MapMeasures& observed) {
    MapWideResult result;
    result.maps = tally.maps;
    // Unit 0 is the observed map. When it has been recorded, its measures take precedence over the
    // ones passed in.
    result.observed = tally.unitDone(0) ? tally.measures[0 - tally.firstUnit] : observed;
    // Null maps start at unit 1. A map is a hit for the cell count when it has at least as many
    // significant cells as the observed map, and a hit for the median when its median is no
    // larger.
    for (int unit = std::max(1, tally.firstUnit); unit < tally.endUnit; ++unit) {
        if (!tally.unitDone(unit)) continue;
        const MapMeasures& m = tally.measures[unit - tally.firstUnit];
        if (m.significant >= result.observed.significant) ++result.hitsCells;
        if (m.median <= result.observed.median) ++result.hitsMedian;
        if (m.everyCell) ++result.everyCell;
    }
    result.cellHits = tally.cellHits;
    return result;
}

namespace {

// Turns a computation's cell calls into the check's.
class UnitProgress : public ComputationReceiver {
public:
    UnitProgress(int unit, int nbLines, std::atomic<long long>& cells,
                 MapWideCheckReceiver* receiver, const std::function<bool()>* stop,
                 Computation* computation)
        : unit_(unit),
          nbLines_(nbLines),
          cells_(cells),
          receiver_(receiver),
          stop_(stop),
          computation_(computation) {}
    void cellComputed(int cell, int line) override {
        // Folds the cell and line into one running count. The count is kept in the shared atomic
        // for position() and passed to the receiver.
        const long long cells = static_cast<long long>(line) * nbLines_ + cell;
        cells_.store(cells);
        if (receiver_ != nullptr) receiver_->cellComputed(unit_, cells);
        // The stop callable is asked only when it holds a target, and a true answer asks the
        // computation to pause.
        if (stop_ != nullptr && *stop_ && (*stop_)()) computation_->requestPause();
    }

private:
    int unit_;
    int nbLines_;
    std::atomic<long long>& cells_;
    MapWideCheckReceiver* receiver_;
    const std::function<bool()>* stop_;
    Computation* computation_;
};

}  // namespace

MapWideCheck::MapWideCheck(const MapWideCheckSettings& settings,
                           const myMatrix<double>& coordinates, const GenotypeTable& genotypes,
                           const myMatrix<double>* observed, MapWideCheckReceiver* receiver)
    : settings_(settings),
      coordinates_(coordinates),
      genotypes_(genotypes),
      observedGiven_(observed != nullptr),
      receiver_(receiver) {
    const EngineSettings& e = settings_.engine;
    // Without an observed grid there are no observed measures and cellHits stays empty, so no
    // per-cell hits are counted.
    if (observedGiven_) {
        observed_ = *observed;
        observedMeasures_ = measureBandwidthMap(observed_, e.precision, e.maxBandwidth);
    }
    tally_.maps = settings_.maps;
    tally_.firstUnit = firstUnit();
    tally_.endUnit = endUnit();
    // There is one done flag and one measures slot per unit in [firstUnit, endUnit).
    tally_.done.assign(static_cast<std::size_t>(tally_.endUnit - tally_.firstUnit), 0);
    tally_.measures.assign(tally_.done.size(), MapMeasures());
    if (observedGiven_) tally_.cellHits.assign(static_cast<std::size_t>(cellsPerMap()), 0);
}

MapWideCheck::~MapWideCheck() = default;

long long MapWideCheck::cellsPerMap() const {
    return static_cast<long long>(settings_.engine.nbColumns) * settings_.engine.nbLines;
}

bool MapWideCheck::limitUnits(int first, int end) {
    // Allowed only before the first run, and the new range must lie inside the full one. Done
    // flags and measures are cleared, which drops anything resumed before; per-cell hits are kept.
    if (started_ || first < firstUnit() || end > endUnit() || first > end) return false;
    tally_.firstUnit = first;
    tally_.endUnit = end;
    tally_.done.assign(static_cast<std::size_t>(end - first), 0);
    tally_.measures.assign(tally_.done.size(), MapMeasures());
    return true;
}

bool MapWideCheck::resumeFrom(const MapWideTally& tally) {
    // The tally must match this check's maps, unit range and sizes, so limitUnits, when used, has
    // to come before resumeFrom.
    if (started_ || tally.maps != tally_.maps || tally.firstUnit != tally_.firstUnit ||
        tally.endUnit != tally_.endUnit || tally.done.size() != tally_.done.size() ||
        tally.measures.size() != tally_.measures.size() ||
        tally.cellHits.size() != tally_.cellHits.size())
        return false;
    tally_ = tally;
    return true;
}

std::unique_ptr<Computation> MapWideCheck::makeUnit(int unit, int threads) const {
    // Unit 0 runs the given coordinates with the check's own settings. Unit k runs coordinates
    // permuted by word k, with a seed derived from the same word.
    if (unit == 0) {
        EngineSettings settings = settings_.engine;
        settings.threads = threads;
        return std::make_unique<Computation>(settings, coordinates_, genotypes_);
    }
    EngineSettings settings = nullMapSettings(settings_.engine, unit);
    settings.threads = threads;
    return std::make_unique<Computation>(
        settings, permutedCoordinates(coordinates_, nullMapWord(settings_.engine.seed, unit)),
        genotypes_);
}

Computation::RunResult MapWideCheck::run() {
    // A second caller during a run gets busy and changes nothing.
    if (running_) return Computation::RunResult::busy;
    running_ = true;
    started_ = true;
    Computation::RunResult outcome = Computation::RunResult::completed;
    for (;;) {
        // A computation left paused by the previous run is resumed rather than rebuilt. Otherwise
        // the lowest unit not yet done is made.
        if (!current_) {
            int next = -1;
            for (int unit = tally_.firstUnit; unit < tally_.endUnit && next < 0; ++unit)
                if (!tally_.unitDone(unit)) next = unit;
            if (next < 0) break;
            std::unique_ptr<Computation> made = makeUnit(next, settings_.engine.threads);
            // The new computation is built outside the lock and swapped in under it, so
            // requestPause sees either no computation or the whole of it.
            std::lock_guard<std::mutex> lock(currentMutex_);
            currentUnit_ = next;
            currentCells_.store(0);
            current_ = std::move(made);
        }
        UnitProgress progress(currentUnit_, settings_.engine.nbLines, currentCells_, receiver_,
                              nullptr, current_.get());
        current_->setReceiver(&progress);
        // A pause asked before this run, or between two maps.
        if (pauseRequested_.exchange(false)) current_->requestPause();
        const Computation::RunResult ran = current_->run();
        current_->setReceiver(nullptr);
        if (ran != Computation::RunResult::completed) {
            // The map stays in current_ so the next run continues it. The flag is cleared so that
            // run is not paused at once.
            pauseRequested_.store(false);
            outcome = Computation::RunResult::paused;
            break;
        }
        const int unit = currentUnit_;
        // The grid is recorded before current_ is dropped, because it is read from current_.
        recordUnit(unit, current_->bandwidthGrid());
        {
            std::lock_guard<std::mutex> lock(currentMutex_);
            current_.reset();
            currentUnit_ = -1;
            currentCells_.store(0);
        }
        if (receiver_ != nullptr) receiver_->unitDone(unit, tally_);
        // A pause asked during the last map ends the loop only if maps remain; otherwise the run
        // reports completed.
        if (pauseRequested_.exchange(false) && !tally_.complete()) {
            outcome = Computation::RunResult::paused;
            break;
        }
    }
    running_ = false;
    return outcome;
}

void MapWideCheck::requestPause() {
    // The lock keeps current_ from being replaced or reset between setting the flag and forwarding
    // the pause.
    std::lock_guard<std::mutex> lock(currentMutex_);
    pauseRequested_.store(true);
    // The map in progress stops after its cells in progress; a request
    // between two maps is taken by the flag.
    if (current_) current_->requestPause();
}

MapWideCheck::Position MapWideCheck::position() const {
    Position p;
    p.unitsDone = tally_.unitsDone();
    // currentUnit_ is -1 between maps.
    p.unit = currentUnit_;
    p.cells = currentCells_.load();
    return p;
}

myMatrix<double> MapWideCheck::computeUnit(int unit, int threads,
                                           const std::function<bool()>& stop) const {
    // Works independently of the tally: an out-of-range unit, or a run stopped by `stop`, gives a
    // 0 x 0 matrix.
    if (unit < firstUnit() || unit >= endUnit()) return myMatrix<double>(0, 0, 0.0);
    std::unique_ptr<Computation> computation = makeUnit(unit, threads);
    std::atomic<long long> cells{0};
    UnitProgress progress(unit, settings_.engine.nbLines, cells, nullptr, &stop,
                          computation.get());
    computation->setReceiver(&progress);
    if (computation->run() != Computation::RunResult::completed) return myMatrix<double>(0, 0, 0.0);
    myMatrix<double> bandwidth, systemic;
    computation->takeGrids(bandwidth, systemic);
    return bandwidth;
}

bool MapWideCheck::recordUnit(int unit, const myMatrix<double>& bandwidth) {
    const EngineSettings& e = settings_.engine;
    // Refused for a unit outside the range, a unit already recorded, or a grid without storage or
    // not sized nbColumns x nbLines.
    if (!tally_.hasUnit(unit) || tally_.unitDone(unit) || !bandwidth.hasStorage() ||
        bandwidth.nx != e.nbColumns || bandwidth.ny != e.nbLines)
        return false;
    tally_.measures[unit - tally_.firstUnit] =
        measureBandwidthMap(bandwidth, e.precision, e.maxBandwidth);
    tally_.done[unit - tally_.firstUnit] = 1;
    // Per-cell hits come from null maps only, and only with an observed grid. The index runs over
    // columns, then over lines within a column, so cell (x, y) is x * nbLines + y. A null cell
    // counts when, at six significant digits, it is not above the observed one.
    if (unit > 0 && observedGiven_) {
        std::size_t c = 0;
        for (int x = 0; x < e.nbColumns; ++x)
            for (int y = 0; y < e.nbLines; ++y, ++c)
                if (storedGridValue(bandwidth(x, y)) <= storedGridValue(observed_(x, y)))
                    ++tally_.cellHits[c];
    }
    return true;
}

MapWideResult MapWideCheck::result() const { return mapWideResult(tally_, observedMeasures_); }
