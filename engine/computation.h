// One computation of the bandwidth and systemic maps: built from its
// settings, the genotype data and a receiver, it sweeps the grid cell by
// cell from where it stands until the grid is complete or a pause is asked.
// Every computation keeps all of its state to itself: several may run at
// once, each on its own thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/genotype_table.h"
#include "engine/my_matrix.h"

// Where the random values of the map come from: one sequence through the
// whole sweep, or one stream per grid row seeded from the seed and the
// row (rows are then independent: computed in any order, anywhere).
enum class RandomStreams { sequence, rows };
// What a resample permutes: gene copies one by one, or whole individuals
// (both gene copies of an individual move together).
enum class Resampling { geneCopies, individuals };
// Where the bandwidth search of a cell starts (a row's first cell always
// starts at the maximum bandwidth). With b the bandwidth of the cell before
// it in its grid row and p the precision:
// - previous: b - p when b > p, else b. After a cell of 0 the next search
//   starts at 0, where the fit always fails: it climbs to p, finds it
//   significant and returns p, and the cell after starts at p and returns
//   0 again, so a region of small bandwidths comes out as stripes of 0 and
//   p. Kept because stored projects were computed with it;
// - maximum: at the maximum bandwidth, whatever the cell before gave;
// - belowPrevious: one step below b but never below p,
//   (b - p > p) ? b - p : p, so a search never starts where no fit exists.
enum class SearchStart { previous, maximum, belowPrevious };

// Everything a computation needs besides the data.
struct EngineSettings {
    // The grid: nbColumns grid rows (map columns, X) of nbLines cells (map
    // lines, Y).
    int nbLines = 0;
    int nbColumns = 0;
    int nbPermutations = 0;
    // Percent: a bandwidth is significant when fewer than nbPermutations x
    // confidenceLevel / 100 resamples are at least as extreme.
    double confidenceLevel = 0.0;
    // The step of the bandwidth search.
    double precision = 0.0;
    double maxBandwidth = 0.0;
    // Not 0: coordinates in degrees, distances in km.
    int geographic = 0;
    // The generator's seed, used as it is (0 included): a caller that offers
    // a clock seed picks it and reports it.
    unsigned int seed = 0;
    // Threads computing the resamples of one test: 0 every core this
    // process may use (all of the machine's unless restricted by taskset,
    // a job scheduler or a CPU quota), 1 the computing thread alone. The
    // grids do not depend on it.
    int threads = 0;
    RandomStreams streams = RandomStreams::sequence;
    Resampling resampling = Resampling::geneCopies;
    SearchStart searchStart = SearchStart::previous;

    // Only the speed depends on these two (tests switch them off).
    // Computes with AVX2 where the processor has it.
    bool wideInstructions = true;
    // Goes on with the computing thread alone for a while when the other
    // threads are found waiting for a processor.
    bool adaptiveThreads = true;
    // Lays the allele codes of more than 16 loci out compactly (a byte a
    // code for loci of up to 255 alleles) and computes several resamples
    // of a test together, block of loci by block; otherwise one 32-bit
    // code per allele, a resample at a time.
    bool compactCodes = true;
};

// Where a sweep stands: the next cell to compute.
struct GridPosition {
    int line = 0;  // grid row (X index)
    int cell = 0;  // cell of that row (Y index)
};

// Where a computation stands: enough to continue it later, in another
// process, with the very same result.
struct SweepProgress {
    RandomStreams streams = RandomStreams::sequence;
    // Every cell (of the rows this computation computes) is done.
    bool complete = false;
    // Cells done, those of rows in progress included.
    long long cellsDone = 0;
    // The grid rows whose cells changed since the last checkpoint (each
    // handed over whole).
    std::vector<int> changedRows;

    // One sequence: the next cell, the generator's last 31 words there, the
    // observed statistic a cell without a successful fit inherits, and the
    // bandwidth of the cell before the next one in its row, exactly (the
    // grids keep six digits).
    GridPosition next;
    std::array<std::uint32_t, 31> generator{};
    double observedStatistic = 0.0;
    double previousBandwidth = 0.0;

    // One stream per row: per grid row, whether it is done (rows stopped
    // in the middle start again from their first cell).
    std::vector<char> rowsDone;
};

// The receiver of a computation's calls, all made on the thread that runs
// it.
class ComputationReceiver {
public:
    virtual ~ComputationReceiver() = default;
    // After every cell: `cell` cells of grid row `line` are done. With one
    // stream per row, rows are computed several at a time: (cell, line)
    // then counts the finished cells as if they were the first ones in the
    // sweep's order (line x nbLines + cell of them). A pause asked from
    // here (Computation::requestPause) stops the sweep after the cells in
    // progress.
    virtual void cellComputed(int /*cell*/, int /*line*/) {}
    // At the end of a grid row (one sequence) or whenever rows were
    // finished (one stream per row), and where a pause stops the sweep: the
    // grids hold every cell computed so far in a finished row or, with one
    // sequence, before progress.next (the others as they were), and
    // `progress` where the computation stands. Then completed() or paused()
    // follows when the run ends here.
    virtual void checkpoint(const SweepProgress& /*progress*/,
                            const myMatrix<double>& /*bandwidth*/,
                            const myMatrix<double>& /*systemic*/) {}
    virtual void completed() {}
    virtual void paused() {}
};

// The working state of a computation (engine/computation_state.h).
struct ComputationState;
// The rows of a computation with one stream per row (engine/row_sweep.h).
class RowSweep;

class Computation {
public:
    // The data: coordinates individuals x 3 (1, X, Y), genotypes
    // 2 x individuals rows (every individual's first gene copy, then every
    // second one) x loci, -1 missing (a matrix of doubles converts to a
    // table). Both are copied, the genotypes recoded for the engine; the
    // receiver, when given, must outlive the computation. Prints nothing.
    Computation(const EngineSettings& settings, const myMatrix<double>& coordinates,
                const GenotypeTable& genotypes, ComputationReceiver* receiver = nullptr);
    ~Computation();
    Computation(const Computation&) = delete;
    Computation& operator=(const Computation&) = delete;

    enum class RunResult {
        completed,  // the grid is complete (also when it already was)
        paused,     // a pause was asked; run() goes on from position()
        busy,       // called from inside its own run (a receiver's call): nothing done
    };
    // Computes from the stored position until the grid is complete or a
    // pause is asked, then returns which. At least one cell is computed
    // when the grid is not complete: a pause asked while not running stops
    // the next run after its first cell.
    RunResult run();
    // Asks the running sweep to stop after the cell in progress. Any thread.
    void requestPause();
    // Replaces the receiver (not while running).
    void setReceiver(ComputationReceiver* receiver) { receiver_ = receiver; }

    // Continues from a checkpoint of a computation of the same data and
    // settings, with the grids it reported: before the first run. false
    // (nothing changed) when the progress does not fit these settings.
    bool resumeFrom(const SweepProgress& progress, const myMatrix<double>& bandwidth,
                    const myMatrix<double>& systemic);
    // One stream per row: computes grid rows first .. end - 1 only (a
    // slice of the map); complete once they are. Before the first run.
    bool limitRows(int first, int end);
    // Where the computation stands.
    SweepProgress progress() const;

    // One sequence: the next cell. One stream per row: the finished cells
    // counted as in cellComputed.
    GridPosition position() const;
    bool complete() const;
    // nbColumns x nbLines, 0 where no cell was computed yet.
    const myMatrix<double>& bandwidthGrid() const;
    const myMatrix<double>& systemicGrid() const;
    // Hands both grids over; the computation is left with empty grids and
    // computes nothing more.
    void takeGrids(myMatrix<double>& bandwidth, myMatrix<double>& systemic);

    // Resample statistics computed so far, on every thread (read between
    // runs).
    long long computedResamples() const;
    // The working state, for tests and benchmarks.
    ComputationState& state() { return *state_; }
    const ComputationState& state() const { return *state_; }

private:
    std::unique_ptr<ComputationState> state_;
    std::unique_ptr<RowSweep> rows_;
    long long rowResamples_ = 0;
    ComputationReceiver* receiver_;
    std::atomic<bool> pauseRequested_{false};
    bool running_ = false;
};
