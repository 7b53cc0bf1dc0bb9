// When a running computation writes its project file. Every write replaces
// the whole file (both grids), so writing after every finished grid row
// would cost more the larger the map; instead the file is written at most
// once per interval, and always where the run stops (a pause, a signal, the
// end). A crash then loses at most the rows finished since the last write.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>

// The interval of a computation that is not told otherwise: 30 seconds, or
// the seconds in the environment variable TARNIVO_CHECKPOINT_SECONDS when it
// holds a number that readCheckpointSeconds accepts.
double defaultCheckpointSeconds();

// Seconds from text: a decimal number from 0 to 86400 (0: write at every
// finished row). false for anything else.
bool readCheckpointSeconds(const std::string& text, double& seconds);

class CheckpointSchedule {
public:
    using Clock = std::chrono::steady_clock;

    explicit CheckpointSchedule(double seconds = defaultCheckpointSeconds())
        : interval_(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(seconds > 0.0 ? seconds : 0.0))),
          last_(Clock::now()) {}

    // A checkpoint was reached: whether to write now (the interval has
    // passed since the last write, or since the schedule began). When not,
    // the checkpoint is remembered as pending.
    bool Due() {
        if (Clock::now() - last_ >= interval_) return true;
        pending_ = true;
        return false;
    }
    // Like Due, with an interval of its own (no longer than the schedule's):
    // for a program that shows the map while it grows.
    bool DueWithin(double seconds) {
        const auto shorter = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(seconds > 0.0 ? seconds : 0.0));
        if (Clock::now() - last_ >= std::min(shorter, interval_)) return true;
        pending_ = true;
        return false;
    }
    // The file was written with everything reached so far.
    void Written() {
        last_ = Clock::now();
        pending_ = false;
    }
    // A checkpoint since the last write was not written.
    bool Pending() const { return pending_; }
    double Seconds() const { return std::chrono::duration<double>(interval_).count(); }

private:
    Clock::duration interval_;
    Clock::time_point last_;
    bool pending_ = false;
};
