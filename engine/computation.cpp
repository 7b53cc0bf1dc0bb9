// The computation object: its state, its receiver and its pause request.
#include "engine/computation.h"

#include "engine/computation_state.h"
#include "engine/resampling_test.h"
#include "engine/row_sweep.h"
#include "engine/setup.h"
#include "engine/sweep.h"

Computation::Computation(const EngineSettings& settings, const myMatrix<double>& coordinates,
                         const GenotypeTable& genotypes, ComputationReceiver* receiver)
    : state_(std::make_unique<ComputationState>()), receiver_(receiver) {
    // initComputation sets the state up first, and the row sweep is built on that set-up state
    // afterwards; with one sequence rows_ stays null and every method below falls back to the
    // state's own sweep functions.
    initComputation(*state_, settings, coordinates, genotypes);
    if (settings.streams == RandomStreams::rows) rows_ = std::make_unique<RowSweep>(*state_);
}

Computation::~Computation() {
    // The row sweep is dropped before freeComputation releases the state it was built on.
    rows_.reset();
    freeComputation(*state_);
}

Computation::RunResult Computation::run() {
    // A receiver's call made during run() lands here and gets busy with nothing touched.
    if (running_) return RunResult::busy;
    running_ = true;
    const SweepEnd end = rows_ ? rows_->run(receiver_, pauseRequested_)
                               : computeMap(*state_, receiver_, pauseRequested_);
    running_ = false;
    // Any end other than completed is reported as paused.
    return end == SweepEnd::completed ? RunResult::completed : RunResult::paused;
}

void Computation::requestPause() { pauseRequested_.store(true); }

bool Computation::resumeFrom(const SweepProgress& progress, const myMatrix<double>& bandwidth,
                             const myMatrix<double>& systemic) {
    ComputationState& s = *state_;
    const int columns = s.settings.nbColumns, lines = s.settings.nbLines;
    // Any mismatch returns false before anything is written: running, not set up, another stream
    // mode, or grids that are not nbColumns x nbLines.
    if (running_ || !s.active || progress.streams != s.settings.streams ||
        bandwidth.nx != columns || bandwidth.ny != lines || systemic.nx != columns ||
        systemic.ny != lines)
        return false;
    if (rows_) {
        if (!rows_->setRowsDone(progress.rowsDone)) return false;
    } else {
        const GridPosition next = progress.next;
        // Only an unfinished sweep needs a valid next cell; a complete one is placed at
        // (nbColumns, nbLines), which complete() reads as done.
        if (!progress.complete &&
            (next.line < 0 || next.line >= columns || next.cell < 0 || next.cell >= lines))
            return false;
        SweepPosition& at = s.position;
        at.xIndex = progress.complete ? columns : next.line;
        at.yIndex = progress.complete ? lines : next.cell;
        at.random.SetHistory(progress.generator.data());
        at.previousBandwidth = progress.previousBandwidth;
        // Rows before the resumed row count as already handed over whole, so later checkpoints
        // report rows from this one on.
        at.firstChangedRow = at.xIndex;
        s.workspace.observedStatistic = progress.observedStatistic;
    }
    // The grids are copied only once every check above has passed.
    s.grids.bandwidth = bandwidth;
    s.grids.systemic = systemic;
    return true;
}

bool Computation::limitRows(int first, int end) {
    // Slices exist only with one stream per row, and never during a run.
    return rows_ != nullptr && !running_ && rows_->limitRows(first, end);
}

SweepProgress Computation::progress() const {
    return rows_ ? rows_->progress() : sequenceProgress(*state_);
}

GridPosition Computation::position() const {
    if (rows_) {
        const long long cells = rows_->progress().cellsDone;
        const int lines = state_->settings.nbLines;
        GridPosition p;
        if (lines > 0) {
            p.line = static_cast<int>(cells / lines);
            p.cell = static_cast<int>(cells % lines);
        }
        return p;
    }
    GridPosition p;
    p.line = state_->position.xIndex;
    p.cell = state_->position.yIndex;
    return p;
}

bool Computation::complete() const {
    if (rows_) return rows_->complete();
    return state_->position.xIndex >= state_->settings.nbColumns;
}

const myMatrix<double>& Computation::bandwidthGrid() const { return state_->grids.bandwidth; }

const myMatrix<double>& Computation::systemicGrid() const { return state_->grids.systemic; }

void Computation::takeGrids(myMatrix<double>& bandwidth, myMatrix<double>& systemic) {
    bandwidth = std::move(state_->grids.bandwidth);
    systemic = std::move(state_->grids.systemic);
    // After the move the state holds fresh empty grids.
    state_->grids = ResultGrids();
    if (rows_) {
        // The row sweep's count is kept before it is destroyed, so computedResamples() still
        // includes its resamples.
        rowResamples_ = rows_->computedResamples();
        rows_.reset();
    }
    freeComputation(*state_);
}

long long Computation::computedResamples() const {
    // The state's own count plus the live row sweep's, or the count saved when the grids were
    // taken.
    return ::computedResamples(*state_) + (rows_ ? rows_->computedResamples() : rowResamples_);
}
