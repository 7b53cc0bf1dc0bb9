/*
 * Runs one Computation on a worker thread and relays what it reports to the GUI thread. Start
 * launches the thread, which calls run() and posts its result to Ended; Ended joins the thread and
 * sets the state to paused or completed. The worker-side callbacks cellComputed and checkpoint
 * reach the listener only through Post, which queues the call on the target's event queue behind
 * the alive_ token. state_ changes only in Start, Pause and Ended, which all run on the GUI
 * thread.
 */
#include "gui/computation_runner.h"

#include <algorithm>

#include <wx/event.h>

ComputationRunner::ComputationRunner(const EngineSettings& settings,
                                     const myMatrix<double>& coordinates,
                                     const GenotypeTable& genotypes, wxEvtHandler* target,
                                     RunListener* listener)
    : computation_(std::make_unique<Computation>(settings, coordinates, genotypes,
                                                 static_cast<ComputationReceiver*>(this))),
      target_(target),
      listener_(listener) {}

ComputationRunner::~ComputationRunner() {
    // The pause request comes before the join: without it, the join would wait for the whole
    // sweep. Reports still queued when the runner goes are skipped, because alive_ is released
    // with the runner.
    if (worker_.joinable()) {
        computation_->requestPause();
        worker_.join();
    }
}

bool ComputationRunner::Start() {
    if (state_ != RunState::ready && state_ != RunState::paused) return false;
    if (worker_.joinable()) worker_.join();  // the last run has returned
    state_ = RunState::running;
    worker_ = std::thread([this]() {
        const Computation::RunResult result = computation_->run();
        // The result travels by value into the posted call, so Ended reads it on the GUI thread
        // after run() has returned.
        Post([this, result]() { Ended(result); });
    });
    return true;
}

bool ComputationRunner::Pause() {
    if (state_ != RunState::running) return false;
    state_ = RunState::pausing;
    computation_->requestPause();
    return true;
}

void ComputationRunner::SetWorkerCellHook(std::function<void(int, int)> hook) {
    std::lock_guard<std::mutex> lock(hookMutex_);
    cellHook_ = std::move(hook);
}

void ComputationRunner::Post(std::function<void()> call) {
    // Only a weak reference is queued. Once alive_ is released, the call finds the token expired
    // and does nothing.
    std::weak_ptr<int> token = alive_;
    target_->CallAfter([token, call = std::move(call)]() {
        if (!token.expired()) call();
    });
}

void ComputationRunner::cellComputed(int cell, int line) {
    Post([this, cell, line]() { listener_->RunProgress(cell, line); });
    // The hook is copied under the lock and called after the lock is released. A hook can then
    // call RequestPause, and SetWorkerCellHook is not blocked while the hook runs.
    std::function<void(int, int)> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex_);
        hook = cellHook_;
    }
    if (hook) hook(cell, line);
}

void ComputationRunner::checkpoint(const SweepProgress& progress,
                                   const myMatrix<double>& bandwidth,
                                   const myMatrix<double>& systemic) {
    // The rows changed, copied here: the worker goes on writing its own
    // grids while the window saves these.
    std::vector<std::vector<double>> bandwidthRows, systemicRows;
    for (int row : progress.changedRows) {
        if (row < 0 || row >= bandwidth.nx) continue;
        bandwidthRows.emplace_back(bandwidth.data[row], bandwidth.data[row] + bandwidth.ny);
        systemicRows.emplace_back(systemic.data[row], systemic.data[row] + systemic.ny);
    }
    SweepProgress report = progress;
    report.changedRows.clear();
    // This uses the same bounds test as the first loop, so changedRows[k] stays paired with
    // bandwidthRows[k]. For example, rows {2, -1, 5} with nx 4 give report rows {2} and one copied
    // row of each grid.
    for (int row : progress.changedRows)
        if (row >= 0 && row < bandwidth.nx) report.changedRows.push_back(row);
    Post([this, report = std::move(report), bandwidthRows = std::move(bandwidthRows),
          systemicRows = std::move(systemicRows)]() {
        listener_->RunCheckpoint(report, bandwidthRows, systemicRows);
    });
}

bool ComputationRunner::ResumeFrom(const SweepProgress& progress,
                                   const myMatrix<double>& bandwidth,
                                   const myMatrix<double>& systemic) {
    if (state_ != RunState::ready) return false;
    return computation_->resumeFrom(progress, bandwidth, systemic);
}

void ComputationRunner::Ended(Computation::RunResult result) {
    if (worker_.joinable()) worker_.join();
    // Any result other than completed leaves the run paused, and Start can resume it.
    state_ = result == Computation::RunResult::completed ? RunState::completed : RunState::paused;
    listener_->RunEnded(state_);
}
