// One random stream per grid row: the rows' computers and the team of
// threads that computes the rows of a map.
#include "engine/row_sweep.h"

#include <algorithm>
#include <thread>

#include "engine/processors.h"
#include "engine/resampling_test.h"
#include "engine/setup.h"

// Mixes a 64-bit key into a 64-bit output with SplitMix64's output function, so keys that differ
// in one bit, such as neighbouring rows, give unrelated outputs.
std::uint64_t splitmix64(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The seed's 32 bits go high and x low, so each (seed, row) pair gives its own key; seed 7 and row
// 3 give 0x0000000700000003. A negative seed keeps its bit pattern. Only the high 32 bits of the
// mix become the generator's seed.
std::uint32_t rowSeed(int seed, int x) {
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed)) << 32) |
                              static_cast<std::uint32_t>(x);
    return static_cast<std::uint32_t>(splitmix64(key) >> 32);
}

// Builds a single-threaded copy of the prepared state. It copies the layout and the kernels, and
// points at the set-up's allele codes rather than copying them. Its bandwidth and systemic buffers
// hold one value per cell of a row, with a negative nbLines treated as 0.
RowComputer::RowComputer(const ComputationState& prepared) {
    ComputationState& s = state_;
    s.settings = prepared.settings;
    // The rows are the parallel work: each test on this thread alone.
    s.settings.threads = 1;
    // The layout of the data, its allele codes read where they are: every
    // row's computer shares the set-up computation's (which outlives them).
    const DataLayout& from = prepared.data;
    DataLayout& d = s.data;
    d.nbIndividuals = from.nbIndividuals;
    d.nbLoci = from.nbLoci;
    d.coordinates = from.coordinates;
    d.points = from.points;
    d.alleleOffsets = from.alleleOffsets;
    d.nbAlleles = from.nbAlleles;
    d.identityOffsets = from.identityOffsets;
    d.shuffleDivisors = from.shuffleDivisors;
    // Pointers into the set-up computation's storage: that computation must stay alive and keep
    // its codes while this computer runs.
    d.sharedCodes = from.codes();
    d.sharedCompact = from.compactCodes();
    d.xGrid = from.xGrid;
    d.yGrid = from.yGrid;
    s.workspace.kernels = prepared.workspace.kernels;
    // Must follow the copy of points, since the workspace is sized from points.size() / 3.
    sizeWorkspace(s);
    Scheduler& t = s.scheduler;
    t.threads = 1;
    t.adaptiveThreads = false;
    t.jumps.AllowWide(s.settings.wideInstructions);
    s.active = prepared.active;
    const int cells = std::max(s.settings.nbLines, 0);
    bandwidth_.assign(cells, 0.0);
    systemic_.assign(cells, 0.0);
}

// Resets all per-row state, including the previous bandwidth and the buffers, so a row never
// carries values from the row this computer ran before.
void RowComputer::startRow(int x) {
    row_ = x;
    cell_ = 0;
    // The seed as an int, as the settings give it to srand.
    state_.position.random.Seed(rowSeed(static_cast<int>(state_.settings.seed), x));
    state_.position.xIndex = x;
    state_.position.yIndex = 0;
    state_.position.previousBandwidth = 0.0;
    state_.workspace.observedStatistic = 0.0;
    std::fill(bandwidth_.begin(), bandwidth_.end(), 0.0);
    std::fill(systemic_.begin(), systemic_.end(), 0.0);
}

void RowComputer::computeCell() {
    // Does nothing before startRow or after the row's last cell, so extra calls are harmless.
    if (row_ < 0 || rowDone()) return;
    // The search start comes from the previous cell of this same row, or 0 at cell 0, so each row
    // depends only on its own cells.
    const double start =
        searchStartOf(state_.settings, cell_, cell_ > 0 ? bandwidth_[cell_ - 1] : 0.0);
    // An inactive state gives a bandwidth of 0 for every cell.
    const double result = state_.active ? ::computeCell(state_, row_, cell_, start) : 0.0;
    bandwidth_[cell_] = result;
    systemic_[cell_] = state_.workspace.observedStatistic;
    ++cell_;
    state_.position.yIndex = cell_;
}

void RowComputer::computeRow(int x) {
    startRow(x);
    while (!rowDone()) computeCell();
}

long long RowComputer::computedResamples() const { return ::computedResamples(state_); }

struct RowSweep::Worker {
    std::unique_ptr<RowComputer> computer;
    std::thread thread;
};

// One row per grid column index, nbColumns of them with a negative count clamped to 0. The range
// starts as every row.
RowSweep::RowSweep(ComputationState& main) : main_(main) {
    end_ = std::max(main.settings.nbColumns, 0);
    done_.assign(end_, 0);
    claimed_.assign(end_, 0);
}

RowSweep::~RowSweep() {
    // Running workers see stop_ before their next cell, so each finishes only the cell in hand
    // before it is joined.
    stop_.store(true);
    for (auto& worker : workers_)
        if (worker->thread.joinable()) worker->thread.join();
}

bool RowSweep::limitRows(int first, int end) {
    const int rows = static_cast<int>(done_.size());
    // Refused out of range, or while workers exist. Workers are cleared only when a run completes,
    // so a paused sweep cannot be re-ranged.
    if (first < 0 || end > rows || first > end || !workers_.empty()) return false;
    first_ = first;
    end_ = end;
    long long cells = 0;
    // Recounts the cells already done in the new range: with rows 2 to 5, only row 3 done and
    // nbLines 10, cellsDone_ becomes 10.
    for (int x = first_; x < end_; ++x)
        if (done_[x]) cells += std::max(main_.settings.nbLines, 0);
    cellsDone_.store(cells);
    return true;
}

bool RowSweep::setRowsDone(const std::vector<char>& done) {
    if (done.size() != done_.size() || !workers_.empty()) return false;
    // Any nonzero flag counts as done. The range is reapplied so that cellsDone_ matches the new
    // flags.
    for (std::size_t x = 0; x < done.size(); ++x) done_[x] = done[x] != 0;
    return limitRows(first_, end_);
}

// An empty range is complete.
bool RowSweep::complete() const {
    for (int x = first_; x < end_; ++x)
        if (!done_[x]) return false;
    return true;
}

SweepProgress RowSweep::progress() const {
    SweepProgress progress;
    progress.streams = RandomStreams::rows;
    progress.complete = complete();
    // Carries the flags of every grid row, not just those in the range.
    progress.rowsDone = done_;
    progress.cellsDone = cellsDone_;
    return progress;
}

long long RowSweep::computedResamples() const {
    // Includes the counts of workers dropped at completed runs and of workers kept across a pause.
    long long total = resamplesOfGone_;
    for (const auto& worker : workers_) total += worker->computer->computedResamples();
    return total;
}

int RowSweep::threadCount() const {
    int n = main_.settings.threads;
    // A count of 0 or less means the available cores, and the result is kept between 1 and 256.
    if (n <= 0) n = availableCores();
    return std::clamp(n, 1, 256);
}

// Hands out the lowest row in range that is neither done nor claimed. A claim lasts until ended()
// resets it.
int RowSweep::claimRow() {
    for (int x = first_; x < end_; ++x) {
        if (!done_[x] && !claimed_[x]) {
            claimed_[x] = 1;
            return x;
        }
    }
    return -1;
}

void RowSweep::work(Worker& worker, const std::atomic<bool>& pauseRequested) {
    RowComputer& computer = *worker.computer;
    for (;;) {
        // A pause asked from another thread stops every thread after its
        // cell at once, without waiting for the calling thread to see it.
        if (stop_.load() || pauseRequested.load()) break;
        // A computer that kept an unfinished row from a paused run resumes that row instead of
        // claiming a new one.
        if (computer.row() < 0 || computer.rowDone()) {
            std::lock_guard<std::mutex> lock(mutex_);
            const int row = claimRow();
            if (row < 0) break;
            computer.startRow(row);
        }
        // Computed outside the lock, so workers block each other only to claim rows and to report.
        computer.computeCell();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++cellsDone_;
            if (computer.rowDone())
                finished_.push_back({computer.row(), computer.bandwidth(), computer.systemic()});
        }
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // running_ falling to 0 is what lets run() leave its wait, so this must be notified after the
    // decrement.
    --running_;
    changed_.notify_all();
}

void RowSweep::rowFinished(const RowComputer& computer, ComputationReceiver* receiver) {
    const int nbLines = std::max(main_.settings.nbLines, 0);
    const int row = computer.row();
    for (int y = 0; y < nbLines; ++y) {
        // Grid cells are indexed (row, y), with y running over nbLines.
        main_.grids.bandwidth(row, y) = computer.bandwidth()[y];
        main_.grids.systemic(row, y) = computer.systemic()[y];
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_[row] = 1;
    }
    if (receiver != nullptr) {
        SweepProgress now = progress();
        now.changedRows.push_back(row);
        // The progress already counts this row as done, and changedRows names it so the receiver
        // can save just that row.
        receiver->checkpoint(now, main_.grids.bandwidth, main_.grids.systemic);
    }
}

SweepEnd RowSweep::ended(bool paused, ComputationReceiver* receiver) {
    const bool completed = complete();
    if (!completed) {
        // Rows in progress keep their computer; the others claim afresh.
        for (int x = first_; x < end_; ++x) claimed_[x] = 0;
        for (auto& worker : workers_) {
            const RowComputer& computer = *worker->computer;
            if (computer.row() >= 0 && !computer.rowDone()) claimed_[computer.row()] = 1;
        }
    } else {
        // Dropping the workers on completion is what allows limitRows and setRowsDone again. Their
        // resample counts are kept in resamplesOfGone_ first.
        for (auto& worker : workers_) resamplesOfGone_ += worker->computer->computedResamples();
        workers_.clear();
    }
    if (receiver != nullptr) {
        if (completed) {
            receiver->completed();
        } else if (paused) {
            receiver->checkpoint(progress(), main_.grids.bandwidth, main_.grids.systemic);
            receiver->paused();
        }
    }
    return completed ? SweepEnd::completed : SweepEnd::paused;
}

// Used when only one worker exists: its computer runs on the calling thread, so no other thread
// touches claimed_ or done_.
SweepEnd RowSweep::runHere(ComputationReceiver* receiver, std::atomic<bool>& pauseRequested) {
    const int nbLines = std::max(main_.settings.nbLines, 0);
    RowComputer& computer = *workers_.front()->computer;
    bool paused = false;
    while (!paused) {
        if (computer.row() < 0 || computer.rowDone()) {
            const int row = claimRow();
            if (row < 0) break;
            computer.startRow(row);
        }
        computer.computeCell();
        ++cellsDone_;
        // The count is passed as (count mod nbLines, count / nbLines): with nbLines 10 and 23
        // cells done, that is (3, 2).
        if (receiver != nullptr && nbLines > 0)
            receiver->cellComputed(static_cast<int>(cellsDone_.load() % nbLines),
                                   static_cast<int>(cellsDone_.load() / nbLines));
        // exchange consumes the request, so the next run does not pause at once. The row is still
        // handed over below if this cell ended it.
        if (pauseRequested.exchange(false)) paused = true;
        if (computer.rowDone()) rowFinished(computer, receiver);
    }
    return ended(paused, receiver);
}

SweepEnd RowSweep::run(ComputationReceiver* receiver, std::atomic<bool>& pauseRequested) {
    // Returns without calling the receiver when there is nothing to compute.
    if (!main_.active || complete()) return SweepEnd::completed;
    const int nbLines = std::max(main_.settings.nbLines, 0);
    // Rows left, those in progress included: no more threads than that.
    int rowsLeft = 0;
    for (int x = first_; x < end_; ++x) rowsLeft += done_[x] ? 0 : 1;
    // rowsLeft is at least 1 here, because complete() failed. Workers from a paused run are kept,
    // even beyond this count, since they may hold rows in progress.
    const int wanted = std::min(threadCount(), rowsLeft);
    while (static_cast<int>(workers_.size()) < wanted) {
        workers_.push_back(std::make_unique<Worker>());
        workers_.back()->computer = std::make_unique<RowComputer>(main_);
    }
    stop_.store(false);
    if (workers_.size() == 1) return runHere(receiver, pauseRequested);
    // Set before any thread starts, so the wait below cannot see 0 too early.
    running_ = static_cast<int>(workers_.size());
    for (auto& worker : workers_) {
        Worker* w = worker.get();
        // pauseRequested is captured by reference: every thread is joined before run returns, so
        // the reference stays valid.
        w->thread = std::thread([this, w, &pauseRequested]() { work(*w, pauseRequested); });
    }

    bool paused = false;
    // -1 matches no count, so the first wake reports the current count at once, including cells
    // marked done before the run.
    long long reported = -1;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&]() {
            return !finished_.empty() || cellsDone_ != reported || running_ == 0;
        });
        std::vector<FinishedRow> rows;
        // Finished rows are taken and marked done under the lock. The grid copies and receiver
        // calls then happen unlocked, so workers are not held up.
        rows.swap(finished_);
        for (const FinishedRow& row : rows) done_[row.row] = 1;
        const long long cells = cellsDone_.load();
        const bool ended = running_ == 0;
        lock.unlock();

        if (cells != reported) {
            reported = cells;
            if (receiver != nullptr && nbLines > 0)
                receiver->cellComputed(static_cast<int>(cells % nbLines),
                                       static_cast<int>(cells / nbLines));
        }
        if (pauseRequested.exchange(false)) {
            paused = true;
            // stop_ makes every worker quit after its current cell; their unfinished rows stay
            // with their computers.
            stop_.store(true);
        }
        if (!rows.empty()) {
            SweepProgress now = progress();
            for (FinishedRow& row : rows) {
                for (int y = 0; y < nbLines; ++y) {
                    main_.grids.bandwidth(row.row, y) = row.bandwidth[y];
                    main_.grids.systemic(row.row, y) = row.systemic[y];
                }
                now.changedRows.push_back(row.row);
            }
            if (receiver != nullptr)
                receiver->checkpoint(now, main_.grids.bandwidth, main_.grids.systemic);
        }
        lock.lock();
        // Leaves only when no worker runs and no row awaits. A worker can push a row while the
        // lock is released, hence the check after relocking.
        if (ended && finished_.empty()) break;
    }
    lock.unlock();
    for (auto& worker : workers_) worker->thread.join();
    return ended(paused, receiver);
}
