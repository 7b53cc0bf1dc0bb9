// The sweep with one random stream per grid row: every row starts from
// its own seed, derived from the computation's seed and the row, so rows
// do not depend on each other and are computed several at a time, on any
// thread, process or machine, in any order, with the same result.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/computation_state.h"
#include "engine/sweep.h"

// SplitMix64's output function of z.
std::uint64_t splitmix64(std::uint64_t z);
// The generator's seed of grid row x: the high half of splitmix64 of the
// seed (its 32 bits) and x side by side.
std::uint32_t rowSeed(int seed, int x);

// Computes grid rows one cell at a time, each from its own stream, with a
// working state of its own (one resample thread). Reads the allele codes
// laid out by a set-up computation, which must outlive it.
class RowComputer {
public:
    explicit RowComputer(const ComputationState& prepared);
    RowComputer(const RowComputer&) = delete;
    RowComputer& operator=(const RowComputer&) = delete;

    // Starts grid row x: its stream seeded with rowSeed(seed, x), the
    // observed statistic at 0.
    void startRow(int x);
    // Computes the next cell of the row in progress.
    void computeCell();
    // Computes the whole of row x.
    void computeRow(int x);
    // The row in progress or last computed (-1 before any), its next cell.
    int row() const { return row_; }
    int nextCell() const { return cell_; }
    bool rowDone() const { return row_ >= 0 && cell_ >= state_.settings.nbLines; }
    // The row's cells, nbLines of each (those not computed yet 0).
    const std::vector<double>& bandwidth() const { return bandwidth_; }
    const std::vector<double>& systemic() const { return systemic_; }
    long long computedResamples() const;

private:
    ComputationState state_;
    int row_ = -1;
    int cell_ = 0;
    std::vector<double> bandwidth_;
    std::vector<double> systemic_;
};

// The rows of one computation with one stream per row, computed by a
// team of threads; the calling thread hands the finished rows to the
// grids and calls the receiver.
class RowSweep {
public:
    // `main` is a set-up computation with RandomStreams::rows; its grids
    // receive the rows.
    explicit RowSweep(ComputationState& main);
    ~RowSweep();
    RowSweep(const RowSweep&) = delete;
    RowSweep& operator=(const RowSweep&) = delete;

    // Computes rows until every row of the range is done or a pause is
    // asked (the cells in progress are finished; their rows go on at the
    // next run).
    SweepEnd run(ComputationReceiver* receiver, std::atomic<bool>& pauseRequested);

    // Before the first run: the rows to compute.
    bool limitRows(int first, int end);
    // Before the first run: rows marked done (one flag per grid row).
    bool setRowsDone(const std::vector<char>& done);
    bool complete() const;
    SweepProgress progress() const;
    long long computedResamples() const;

private:
    struct Worker;
    void work(Worker& worker, const std::atomic<bool>& pauseRequested);
    int threadCount() const;
    // One thread: the rows computed on the calling thread itself.
    SweepEnd runHere(ComputationReceiver* receiver, std::atomic<bool>& pauseRequested);
    // The calling thread: a finished row into the grids, and the checkpoint.
    void rowFinished(const RowComputer& computer, ComputationReceiver* receiver);
    // The end of a run: rows in progress kept for the next, the receiver told.
    SweepEnd ended(bool paused, ComputationReceiver* receiver);
    // Under mutex_: the next row no one computes, or -1.
    int claimRow();

    ComputationState& main_;
    int first_ = 0;
    int end_ = 0;
    std::vector<char> done_;
    std::vector<char> claimed_;
    std::vector<std::unique_ptr<Worker>> workers_;
    long long resamplesOfGone_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> stop_{false};
    // Written under mutex_; read anywhere.
    std::atomic<long long> cellsDone_{0};
    // Under mutex_.
    int running_ = 0;
    struct FinishedRow {
        int row;
        std::vector<double> bandwidth, systemic;
    };
    std::vector<FinishedRow> finished_;
};
