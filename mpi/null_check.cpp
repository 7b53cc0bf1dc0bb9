// tarnivo-mpi --null K: the map-wide check with the null maps shared out
// among the processes of an MPI job, whole maps at a time. Process 0 hands
// the maps out in ascending order, computes maps itself on a thread of its
// own, adds every finished map to the check's tally and keeps the tally in
// PROJECT.tnv.null; at the end it writes the result into the project and
// prints the report, the same as 'tarnivo-cli null' prints.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "common/number_text.h"
#include "engine/map_wide_check.h"
#include "mpi/mpi_job.h"
#include "project/computation_record.h"

namespace {

// The messages of the check, apart from those of the map's computation.
enum Tag {
    // Each worker sends kTagRequest once, at its start; after that every kTagResult doubles as the
    // request for the next map. Process 0 answers each Request or Result with one kTagUnit, so a
    // worker never holds more than one map.
    kTagRequest = 11,  // a process asks for its first map (no data)
    kTagResult = 12,   // a finished map: its unit, then its bandwidths row by row
    kTagQuit = 13,     // a process stopped by a signal gives its map back (no data)
    kTagUnit = 14,     // process 0: the unit to compute, -1 for none
    kTagEnd = 15,      // process 0: the job is over, with its exit status
};

// The cancel callback handed to computeUnit on the workers. It reads the flag the signal handler
// sets, so a worker's computation sees SIGINT or SIGTERM without any message from process 0.
bool stopAsked() { return stopSignal != 0; }

// A process other than 0: asks for maps, computes them and sends them back
// until process 0 has none left; returns the job's exit status.
int runWorker(const MapWideCheck& check) {
    // One message is the unit number in slot 0 followed by one double per cell. For example, a
    // grid of 3 columns and 2 lines gives 6 cells and a message of 7 doubles.
    const std::size_t cells = static_cast<std::size_t>(check.cellsPerMap());
    std::vector<double> message(cells + 1);
    // This first request carries no data. From here on, each result the worker sends also asks for
    // its next map.
    MPI_Send(nullptr, 0, MPI_INT, 0, kTagRequest, MPI_COMM_WORLD);
    for (;;) {
        int unit = -1;
        MPI_Request request;
        // Irecv followed by waitQuietly instead of a blocking MPI_Recv, so a worker waiting for
        // its next map leaves the processor to the others.
        MPI_Irecv(&unit, 1, MPI_INT, 0, kTagUnit, MPI_COMM_WORLD, &request);
        waitQuietly(request, MPI_STATUS_IGNORE);
        // Process 0 sends -1 once nothing is pending or once it is stopping. The worker then
        // leaves the loop and only waits for the end status.
        if (unit < 0) break;
        const myMatrix<double> bandwidth = check.computeUnit(unit, 1, stopAsked);
        // A map without storage, or with a cell count other than cellsPerMap, is not sent.
        // kTagQuit goes instead, so process 0 puts the unit back among the pending ones and stops
        // counting this worker.
        if (!bandwidth.hasStorage() ||
            static_cast<std::size_t>(bandwidth.nx) * bandwidth.ny != cells) {
            MPI_Send(nullptr, 0, MPI_INT, 0, kTagQuit, MPI_COMM_WORLD);
            break;
        }
        message[0] = unit;
        // Cells are packed with x outer and y inner. Process 0 unpacks them in the same order, so
        // both loops must keep it.
        std::size_t c = 1;
        for (int x = 0; x < bandwidth.nx; ++x)
            for (int y = 0; y < bandwidth.ny; ++y) message[c++] = bandwidth(x, y);
        MPI_Send(message.data(), static_cast<int>(message.size()), MPI_DOUBLE, 0, kTagResult,
                 MPI_COMM_WORLD);
    }
    // Every worker waits here, whether it was told -1 or quit, until process 0 sends the job's
    // status after the coordinator ends. The worker then returns that same status.
    int status = kExitOk;
    MPI_Request request;
    MPI_Irecv(&status, 1, MPI_INT, 0, kTagEnd, MPI_COMM_WORLD, &request);
    waitQuietly(request, MPI_STATUS_IGNORE);
    return status;
}

// Process 0: the maps handed out, gathered into the tally, kept, and
// computed on a thread of its own.
class Coordinator {
public:
    // assigned_ holds one slot per rank, -1 for no map out. pending_ gets every unit in
    // [firstUnit, endUnit) the tally lacks. For example, units 0 to 10 with 3 done on resume
    // leaves 8 pending. doneBefore_ lets draw time only this run's maps.
    Coordinator(const MapWideCheckJob& job, MapWideCheck& check, int processes,
                const std::string& tallyPath)
        : job_(job),
          check_(check),
          processes_(processes),
          tallyPath_(tallyPath),
          assigned_(static_cast<std::size_t>(processes), -1),
          terminal_(::isatty(STDERR_FILENO) != 0) {
        const MapWideTally& tally = check_.tally();
        for (int unit = tally.firstUnit; unit < tally.endUnit; ++unit)
            if (!tally.unitDone(unit)) pending_.insert(unit);
        units_ = tally.endUnit - tally.firstUnit;
        doneBefore_ = tally.unitsDone();
    }

    // Runs the job; false when a write failed (the message is printed).
    bool run() {
        start_ = std::chrono::steady_clock::now();
        // The local thread takes units through nextUnit like any worker. It only queues its
        // finished maps, so recordUnit and the tally writes happen on this thread alone.
        std::thread local([this]() { computeHere(); });
        int workers = processes_ - 1;
        const int cells = static_cast<int>(check_.cellsPerMap());
        std::vector<double> message(static_cast<std::size_t>(cells) + 1);
        auto lastDraw = std::chrono::steady_clock::now();
        // workers counts the ranks still expected to send. A rank leaves the count when it is
        // answered -1 or when it quits. The loop also waits for the local thread to end.
        while (workers > 0 || !localEnded_.load()) {
            bool busy = false;
            int arrived = 0;
            MPI_Status status;
            // Polling instead of blocking lets one loop also drain local maps, notice the stop
            // signal and redraw the bar.
            MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &arrived, &status);
            if (arrived) {
                busy = true;
                const int from = status.MPI_SOURCE;
                if (status.MPI_TAG == kTagResult) {
                    MPI_Recv(message.data(), cells + 1, MPI_DOUBLE, from, kTagResult,
                             MPI_COMM_WORLD, MPI_STATUS_IGNORE);
                    // The grid is rebuilt with nbColumns as nx and nbLines as ny, read in the
                    // order the worker packed it.
                    myMatrix<double> grid(job_.settings.engine.nbColumns,
                                          job_.settings.engine.nbLines, 0.0);
                    std::size_t c = 1;
                    for (int x = 0; x < grid.nx; ++x)
                        for (int y = 0; y < grid.ny; ++y) grid(x, y) = message[c++];
                    unitFinished(static_cast<int>(message[0]), grid);
                    assigned_[from] = -1;
                } else {
                    // Request and Quit messages carry no data but must still be received;
                    // otherwise Iprobe would report the same message again on every pass.
                    MPI_Recv(nullptr, 0, MPI_INT, from, status.MPI_TAG, MPI_COMM_WORLD,
                             MPI_STATUS_IGNORE);
                }
                if (status.MPI_TAG == kTagQuit) {
                    // The quitter's unit goes back to pending, where the local thread or another
                    // worker can take it. The quitter is sent no kTagUnit.
                    giveBack(assigned_[from]);
                    assigned_[from] = -1;
                    --workers;
                } else {
                    int unit = -1;
                    // Any tag other than Request or Result is answered -1, which retires that
                    // sender as well.
                    if (status.MPI_TAG == kTagRequest || status.MPI_TAG == kTagResult)
                        unit = nextUnit();
                    assigned_[from] = unit;
                    MPI_Send(&unit, 1, MPI_INT, from, kTagUnit, MPI_COMM_WORLD);
                    if (unit < 0) --workers;
                }
            }
            if (takeLocalUnits()) busy = true;
            // The signal only sets stopping_. From then on nextUnit hands out -1 and the local
            // thread's computation sees it through its callback; maps already recorded stay in the
            // tally.
            if (stopSignal != 0) stopping_.store(true);
            if (!busy) {
                const auto now = std::chrono::steady_clock::now();
                if (terminal_ && now - lastDraw > std::chrono::seconds(1)) {
                    draw();
                    lastDraw = now;
                }
                // A short sleep when nothing happened keeps the polling loop from spinning at full
                // speed.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        local.join();
        // After the join, this collects the maps the local thread queued after the loop's last
        // drain.
        takeLocalUnits();
        if (terminal_) {
            draw();
            std::cerr << "\n";
        }
        if (!writeError_.empty()) {
            std::cerr << writeError_ << "\n";
            return false;
        }
        return true;
    }

private:
    struct LocalUnit {
        int unit;
        myMatrix<double> bandwidth;
    };

    // The queue is swapped out under the lock, so recording and writing the tally happen outside
    // the mutex and never hold up the local thread. A true return counts as busy.
    bool takeLocalUnits() {
        std::vector<LocalUnit> units;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            units.swap(localUnits_);
        }
        for (const LocalUnit& u : units) unitFinished(u.unit, u.bandwidth);
        return !units.empty();
    }

    // Hands out the smallest pending unit, which sends the maps out in ascending order. It returns
    // -1 once stopping or when nothing is pending. The main loop and the local thread both call
    // it, hence the lock.
    int nextUnit() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_.load() || pending_.empty()) return -1;
        const int unit = *pending_.begin();
        pending_.erase(pending_.begin());
        return unit;
    }
    void giveBack(int unit) {
        // -1 means the rank held no map, so there is nothing to give back.
        if (unit < 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.insert(unit);
    }

    // The thread of process 0 that computes maps.
    void computeHere() {
        for (;;) {
            const int unit = nextUnit();
            if (unit < 0) break;
            myMatrix<double> bandwidth =
                check_.computeUnit(unit, 1, [this]() { return stopping_.load(); });
            // A short or empty map is given back and the thread ends. localEnded_ then lets the
            // main loop finish once the workers are done.
            if (!bandwidth.hasStorage() || bandwidth.nx * bandwidth.ny != check_.cellsPerMap()) {
                giveBack(unit);
                break;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            localUnits_.push_back({unit, std::move(bandwidth)});
        }
        localEnded_.store(true);
    }

    // A finished map into the tally, and the tally kept.
    void unitFinished(int unit, const myMatrix<double>& bandwidth) {
        // When recordUnit refuses the map, nothing is written or reported. After the first failed
        // write no further write is tried; run prints that first error.
        if (!check_.recordUnit(unit, bandwidth)) return;
        if (!writeError_.empty()) return;
        if (!writeMapWideTally(tallyPath_, job_, check_.tally(), 0, 0, writeError_)) {
            // A failed write stops handing out maps, so no further work is done that could not be
            // kept.
            stopping_.store(true);
            return;
        }
        if (terminal_) {
            draw();
        } else if (unit == 0) {
            std::cerr << "the map on the check's grid done\n";
        } else {
            std::cerr << "null map " << unit << " of " << job_.settings.maps << " done\n";
        }
    }

    void draw() const {
        const int done = check_.tally().unitsDone();
        const int width = 24;
        // For example, 5 of 20 done gives 24*5/20 = 6 '#' and 18 '-'. With no units at all, the
        // bar is full.
        const int filled = units_ > 0 ? width * done / units_ : width;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(width - filled), '-');
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const int doneHere = done - doneBefore_;
        // The estimate uses this run's rate. For example, 60 s elapsed with 4 maps done here and
        // 16 left gives 60*16/4 = 240 s. The value is -1 until this run has finished a map.
        const double remaining = doneHere > 0 ? elapsed * (units_ - done) / doneHere : -1.0;
        // The carriage return and ESC[K redraw the bar on one line and clear whatever the previous
        // draw left behind.
        std::cerr << "\r[" << bar << "] maps " << done << " of " << units_ << "  elapsed "
                  << clockText(elapsed) << "  remaining " << clockText(remaining) << "\033[K"
                  << std::flush;
    }

    const MapWideCheckJob& job_;
    MapWideCheck& check_;
    const int processes_;
    const std::string tallyPath_;
    int units_ = 0, doneBefore_ = 0;
    std::vector<int> assigned_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    std::string writeError_;

    std::mutex mutex_;
    // Under mutex_: the units no one computes yet, and those the thread of
    // process 0 finished.
    std::set<int> pending_;
    std::vector<LocalUnit> localUnits_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> localEnded_{false};
};

// What process 0 tells the others once it has opened the check.
struct Start {
    // When go is 0, every process returns `status` before any of them opens the check.
    std::uint32_t go = 0;  // 1: compute; 0: end with `status`
    std::uint32_t status = 0;
    std::uint32_t seed = 0;
    std::uint32_t fingerprint = 0;
};

void broadcast(Start& start) {
    // All four fields travel in one broadcast. Every rank must call it, and rank 0's values
    // replace the others'.
    std::uint32_t words[4] = {start.go, start.status, start.seed, start.fingerprint};
    MPI_Bcast(words, 4, MPI_UINT32_T, 0, MPI_COMM_WORLD);
    start = Start{words[0], words[1], words[2], words[3]};
}

}  // namespace

int runNullJob(const std::string& path, const MapWideCheckRequest& request, bool resume, int rank,
               int processes) {
    // No process writes to standard output but process 0 its report.

    MapWideCheckJob job;
    std::string error;
    Start start;
    const std::string tallyPath = mapWideProgressPath(path);
    std::unique_ptr<MapWideCheck> check;
    if (rank == 0) {
        // Only process 0 opens the check and reads the stored tally first. Any failure there ends
        // every process, through the broadcast, with kExitBadInput.
        if (!openMapWideCheck(path, request, job, error)) {
            std::cerr << error << "\n";
            start.status = kExitBadInput;
        } else {
            check = makeMapWideCheck(job);
            start.go = 1;
            if (resume) {
                StoredTally stored;
                if (!readMapWideTally(tallyPath, job, stored, error)) {
                    // The trailing period is dropped so the error reads as one sentence with the
                    // parenthesis that follows.
                    if (!error.empty() && error.back() == '.') error.pop_back();
                    std::cerr << "Cannot resume: " << error << " (run it again without --resume).\n";
                    start.go = 0;
                    start.status = kExitBadInput;
                } else if (stored.sliceCount > 0 || !check->resumeFrom(stored.tally)) {
                    std::cerr << "Cannot resume: " << tallyPath
                              << " holds a slice of the check (run it again without --resume).\n";
                    start.go = 0;
                    start.status = kExitBadInput;
                }
            }
            start.seed = job.project.engine.seed;
            start.fingerprint = job.project.fingerprint;
        }
    }
    broadcast(start);
    // Every process returns the same status here, since go and status both come from the
    // broadcast.
    if (!start.go) return static_cast<int>(start.status);

    // Every process opens the check itself, with process 0's seed, and must
    // find the same data and settings.
    int problem = 0;
    if (rank != 0) {
        if (!openMapWideCheck(path, request, job, error)) {
            std::cerr << "tarnivo-mpi (process " << rank << "): " << error << "\n";
            problem = 1;
        } else {
            // The other processes take process 0's seed, then recompute the fingerprint from their
            // own settings, coordinates and genotypes. A different value means they read different
            // files.
            job.project.engine.seed = start.seed;
            job.settings.engine.seed = start.seed;
            job.project.fingerprint = computationFingerprint(
                job.project.engine, job.project.data.coordinates, job.project.data.genotypes);
            if (job.project.fingerprint != start.fingerprint) {
                std::cerr << "tarnivo-mpi (process " << rank << "): the project " << path
                          << " or its genotype file reads otherwise here than on process 0: "
                             "every process must see the same files.\n";
                problem = 1;
            }
            check = makeMapWideCheck(job);
        }
    }
    int problems = 0;
    // The sum reaches every process, so all of them return together. Otherwise process 0 could
    // wait for ranks that had already left.
    MPI_Allreduce(&problem, &problems, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
    if (problems != 0) {
        if (rank == 0)
            std::cerr << "Not checked: " << problems << " of " << processes
                      << " processes could not read the project as process 0 did.\n";
        return kExitBadInput;
    }
    // Workers stay in runWorker until process 0 sends kTagEnd.
    if (rank != 0) return runWorker(*check);

    const ComputationSettings& s = job.project.settings;
    std::cerr << "Checking the map of " << path << " (" << s.nbLines << " lines, "
              << s.nbColumns << " columns) against " << request.maps
              << " null maps with the coordinates permuted among " << s.nbIndividuals
              << " individuals";
    if (!job.onMapGrid)
        std::cerr << ", on a grid of " << job.settings.engine.nbLines << " lines and "
                  << job.settings.engine.nbColumns << " columns";
    std::cerr << ", on " << processes << (processes == 1 ? " process" : " processes") << ".\n";
    if (resume)
        std::cerr << "Resuming: " << check->tally().unitsDone() << " of "
                  << check->endUnit() - check->firstUnit() << " maps were computed.\n";

    Coordinator coordinator(job, *check, processes, tallyPath);
    int status = kExitOk;
    if (!coordinator.run()) {
        status = kExitBadInput;
    } else if (!check->complete()) {
        std::cerr << "Stopped: " << check->tally().unitsDone() << " of "
                  << check->endUnit() - check->firstUnit() << " maps computed, kept in "
                  << tallyPath << "; 'mpirun -np " << processes << " tarnivo-mpi " << path
                  << " --null " << request.maps
                  << (job.onMapGrid ? std::string()
                                    : " --lines " + std::to_string(job.settings.engine.nbLines) +
                                          " --columns " +
                                          std::to_string(job.settings.engine.nbColumns))
                  << " --resume' goes on.\n";
        status = stoppedStatus();
    } else {
        const MapWideResult result = check->result();
        if (!storeMapWideResult(job, result, error)) {
            std::cerr << error << "\nThe null maps stay in " << tallyPath
                      << "; the same command with --resume writes the result.\n";
            status = kExitBadInput;
        } else {
            ::unlink(tallyPath.c_str());
            std::cout << mapWideReport(job, result) << std::flush;
            std::cerr << "The result is stored in " << path << ".\n";
        }
    }
    // kTagEnd goes to every worker in each of the three outcomes, matching the last Irecv in
    // runWorker.
    for (int r = 1; r < processes; ++r) MPI_Send(&status, 1, MPI_INT, r, kTagEnd, MPI_COMM_WORLD);
    return status;
}
