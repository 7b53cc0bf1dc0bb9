// The computation of the main window, on a worker thread of its own: the
// window starts and pauses it, and hears from it on the GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/computation.h"
#include "engine/my_matrix.h"

class wxEvtHandler;

// Where the computation stands, as the window shows it.
enum class RunState {
    ready,      // set up, not started
    running,    // cells are being computed
    pausing,    // a pause is asked; the cell in progress is being finished
    paused,     // stopped between two cells; can go on
    completed,  // every cell is computed
};

// What the worker reports, delivered on the GUI thread in the order it
// happened.
class RunListener {
public:
    virtual ~RunListener() = default;
    // `cell` cells of grid row `line` are done.
    virtual void RunProgress(int cell, int line) = 0;
    // Where the computation stands (its progress.changedRows, copied here:
    // bandwidthRows[k] and systemicRows[k] are grid row changedRows[k]),
    // whenever rows were finished or a pause stopped the sweep.
    virtual void RunCheckpoint(const SweepProgress& progress,
                               const std::vector<std::vector<double>>& bandwidthRows,
                               const std::vector<std::vector<double>>& systemicRows) = 0;
    // The run has returned: the state is paused or completed.
    virtual void RunEnded(RunState state) = 0;
};

class ComputationRunner : private ComputationReceiver {
public:
    // The data are copied. Reports go to `listener` through `target`'s
    // event queue; both must outlive the runner.
    ComputationRunner(const EngineSettings& settings, const myMatrix<double>& coordinates,
                      const GenotypeTable& genotypes, wxEvtHandler* target,
                      RunListener* listener);
    // Before the first Start: goes on from a stopped computation's progress
    // and grids (Computation::resumeFrom).
    bool ResumeFrom(const SweepProgress& progress, const myMatrix<double>& bandwidth,
                    const myMatrix<double>& systemic);
    // Where the computation stands (not while it runs).
    SweepProgress Progress() const { return computation_->progress(); }
    // Asks a running computation to pause and waits for its thread.
    ~ComputationRunner() override;
    ComputationRunner(const ComputationRunner&) = delete;
    ComputationRunner& operator=(const ComputationRunner&) = delete;

    // GUI thread. Starts (or resumes) the run on the worker thread when it is
    // ready or paused; false otherwise.
    bool Start();
    // GUI thread. Asks a running computation to pause after the cell in
    // progress; false when none runs.
    bool Pause();
    // Any thread (tests call it from the worker's cell hook, before the
    // other threads of a team compute further cells): asks the computation
    // to stop after the cells in progress, as Pause() does, leaving the
    // state to the GUI thread (Pause() or the end of the run).
    void RequestPause() { computation_->requestPause(); }
    RunState State() const { return state_; }
    // True while the worker computes (running or pausing).
    bool Busy() const { return state_ == RunState::running || state_ == RunState::pausing; }

    // Called on the worker thread after every cell, before the computation
    // looks for a pause request (tests use it to act at a chosen cell; a
    // pause asked from it stops the sweep after that cell).
    void SetWorkerCellHook(std::function<void(int cell, int line)> hook);

private:
    // On the worker thread.
    void cellComputed(int cell, int line) override;
    void checkpoint(const SweepProgress& progress, const myMatrix<double>& bandwidth,
                    const myMatrix<double>& systemic) override;
    void Post(std::function<void()> call);
    // On the GUI thread: the run returned.
    void Ended(Computation::RunResult result);

    std::unique_ptr<Computation> computation_;
    wxEvtHandler* target_;
    RunListener* listener_;
    std::thread worker_;
    RunState state_ = RunState::ready;
    std::mutex hookMutex_;
    std::function<void(int, int)> cellHook_;
    // Reports posted but not yet delivered hold this token; a report whose
    // runner is gone finds it expired and does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
