// tarnivo-mpi: computes the maps of a project with one random stream per
// grid row on the processes of an MPI job. Process 0 reads the project,
// hands the grid rows out in ascending order as the processes ask for
// them, computes rows itself on a thread of its own, gathers the finished
// rows and writes the project after each one; the other processes compute
// the rows they are given. The maps equal those of 'tarnivo-cli compute'
// byte for byte, for any number of processes.
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/number_text.h"
#include "engine/computation.h"
#include "engine/computation_state.h"
#include "engine/row_sweep.h"
#include "project/computation_job.h"
#include "project/computation_record.h"
#include "mpi/mpi_job.h"
#include "project/map_wide_check_job.h"
#include "project/project_file.h"
#include "tarnivo_version.h"

// Set by the signal handler; the workers and process 0 read it between cells and between messages.
volatile std::sig_atomic_t stopSignal = 0;

// SIGTERM gives 128 + 15 = 143, the status a shell reports for that signal; any other stop gives
// kExitInterrupted.
int stoppedStatus() { return stopSignal == SIGTERM ? 128 + SIGTERM : kExitInterrupted; }

// Polls instead of calling MPI_Wait. Sleeping 200 µs between tests keeps a waiting process mostly
// idle, at the cost of up to about that much delay per message. It returns only once the request
// completes.
void waitQuietly(MPI_Request& request, MPI_Status* status) {
    for (;;) {
        int done = 0;
        MPI_Test(&request, &done, status);
        if (done) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

namespace {

const char* const kHelp =
    "Usage: mpirun -np N tarnivo-mpi PROJECT.tnv [--resume | --restart]\n"
    "       mpirun -np N tarnivo-mpi PROJECT.tnv --null K [--lines N --columns N] [--fdr P]\n"
    "                                [--resume]\n"
    "\n"
    "Computes the bandwidth and systemic maps of a project on the N processes of an MPI\n"
    "job, one map column at a time per process (the map has lines along Y and columns\n"
    "along X). The project must compute its map with one random stream per map column\n"
    "(create it with 'tarnivo-cli new ... --streams columns'); the maps are then exactly\n"
    "those 'tarnivo-cli compute' gives, for any N.\n"
    "Every process reads the project and its genotype file (line 2, a relative path is\n"
    "taken from the project's folder): they must lie on a file system all of them see.\n"
    "Process 0 hands the map columns out, computes some too, and writes the project with\n"
    "both result grids back to PROJECT.tnv after every finished map column; progress is\n"
    "shown on its stderr. Ctrl-C (or SIGTERM to mpirun) stops the job with the finished\n"
    "map columns saved\n"
    "(exit status 130); so does a process that dies; --resume goes on from there.\n"
    "\n"
    "Options:\n"
    "  --resume   go on with the computation the project file records as stopped;\n"
    "             refused when the data or settings changed\n"
    "  --restart  compute from the start even though the project file holds a\n"
    "             computation stopped part-way, or maps that cannot be read: without\n"
    "             it, such a file is left as it is\n"
    "  --help     show this help\n"
    "  --version  show the version\n"
    "\n"
    "\n"
    "With --null K: the map-wide check of the project's computed map against K null\n"
    "maps (see 'tarnivo-cli null --help'), the null maps shared out among the\n"
    "processes, whole maps at a time. Process 0 keeps the finished ones in\n"
    "PROJECT.tnv.null, writes the result into the project and prints the report on\n"
    "its standard output: the same report, byte for byte, as 'tarnivo-cli null'.\n"
    "  --null K     the null maps (1 to 99999)\n"
    "  --lines N    map lines and map columns of the check's own grid (default the\n"
    "  --columns N  project's)\n"
    "  --fdr P      false discovery rate of the cells in percent (default 5)\n"
    "  --resume     go on with the null maps PROJECT.tnv.null keeps\n"
    "\n"
    "Exit status: 0 success, 1 bad input, 2 bad usage, 130 interrupted.\n";

// The messages between the processes.
enum Tag {
    // Protocol of a worker: one Request, then a Row in reply. After each Result it gets another
    // Row, until the Row is -1. A Quit instead of a Result gets no reply. Every worker then waits
    // for End.
    kTagRequest = 1,  // a process asks for its first row (no data)
    kTagResult = 2,   // a finished row: its index, then its bandwidths and systemic values
    kTagQuit = 3,     // a process stopped by a signal gives its row back (no data)
    kTagRow = 4,      // process 0: the row to compute, -1 for none
    kTagEnd = 5,      // process 0: the job is over, with its exit status
};

// Set in main once the rank is known; the signal handler reads it so that only process 0 writes
// the stop note.
bool coordinator = false;
// What process 0 says when a signal stops the job.
const char* stopNote = "\nStopping: the map columns finished so far are saved.\n";

// Calls only write(2), which may be used inside a signal handler; the loops react to stopSignal
// later.
extern "C" void onStopSignal(int signal) {
    stopSignal = signal;
    if (!coordinator) return;
    ssize_t ignored = ::write(STDERR_FILENO, stopNote, std::strlen(stopNote));
    (void)ignored;
}

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // The handler runs once: a second Ctrl-C or SIGTERM takes the default action and ends the
    // process at once.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Before MPI is set up: whether this process is process 0 of its job (or
// runs without mpirun), from the variables the launchers set.
bool firstProcessBeforeInit() {
    // The first of these variables that is set and not empty decides. With none set, the process
    // counts as process 0, as when it runs without mpirun.
    for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::atoi(value) == 0;
    }
    return true;
}

int usageError(const std::string& message) {
    // Every process parses the same arguments and fails the same way, so only process 0 prints;
    // MPI is not started yet, so the rank comes from the environment.
    if (firstProcessBeforeInit()) {
        std::cerr << "tarnivo-mpi: " << message << "\n"
                  << "Try 'tarnivo-mpi --help' for more information.\n";
    }
    return kExitUsage;
}

// The engine's working state for the job: the data laid out, nothing
// computed.
std::unique_ptr<Computation> prepareComputation(const ComputationJob& job) {
    EngineSettings settings = job.engine;
    // One engine thread per process. Process 0 computes on a thread of its own next to its MPI
    // loop.
    settings.threads = 1;
    return std::make_unique<Computation>(settings, job.data.coordinates, job.data.genotypes);
}

// A process other than 0: asks for rows, computes them and sends them back
// until process 0 has none left; returns the job's exit status.
int runWorker(const ComputationJob& job) {
    const std::unique_ptr<Computation> computation = prepareComputation(job);
    RowComputer computer(computation->state());
    const int lines = job.settings.nbLines;
    // Layout: [row, lines bandwidths, lines systemic values]. With 3 lines the message holds 7
    // doubles, bandwidths at 1..3 and systemic values at 4..6. A row index as a double is exact
    // for any int.
    std::vector<double> message(2 * static_cast<std::size_t>(lines) + 1);
    // Sent once; after this, each Result also counts as the request for the next row.
    MPI_Send(nullptr, 0, MPI_INT, 0, kTagRequest, MPI_COMM_WORLD);
    for (;;) {
        int row = -1;
        MPI_Request request;
        MPI_Irecv(&row, 1, MPI_INT, 0, kTagRow, MPI_COMM_WORLD, &request);
        waitQuietly(request, MPI_STATUS_IGNORE);
        if (row < 0) break;
        computer.startRow(row);
        while (!computer.rowDone() && stopSignal == 0) computer.computeCell();
        // The partial row is dropped and Quit carries no data; process 0 puts that row back among
        // the pending ones.
        if (!computer.rowDone()) {
            MPI_Send(nullptr, 0, MPI_INT, 0, kTagQuit, MPI_COMM_WORLD);
            break;
        }
        message[0] = row;
        std::copy(computer.bandwidth().begin(), computer.bandwidth().end(), message.begin() + 1);
        std::copy(computer.systemic().begin(), computer.systemic().end(),
                  message.begin() + 1 + lines);
        MPI_Send(message.data(), static_cast<int>(message.size()), MPI_DOUBLE, 0, kTagResult,
                 MPI_COMM_WORLD);
    }
    // Every path out of the loop ends here, so each worker returns the status process 0 decides.
    int status = kExitOk;
    MPI_Request request;
    MPI_Irecv(&status, 1, MPI_INT, 0, kTagEnd, MPI_COMM_WORLD, &request);
    waitQuietly(request, MPI_STATUS_IGNORE);
    return status;
}

// Process 0 once the job is set up: the rows handed out, gathered, saved,
// and computed on a thread of its own.
class Coordinator {
public:
    Coordinator(const ComputationJob& job, int processes, std::vector<char> rowsDone,
                myMatrix<double> bandwidth, myMatrix<double> systemic)
        : job_(job),
          processes_(processes),
          lines_(job.settings.nbLines),
          rowsDone_(std::move(rowsDone)),
          bandwidth_(std::move(bandwidth)),
          systemic_(std::move(systemic)),
          assigned_(static_cast<std::size_t>(processes), -1),
          terminal_(::isatty(STDERR_FILENO) != 0) {
        // Rows already done, from a resumed record, count in done_; all the others start as
        // pending.
        for (int x = 0; x < static_cast<int>(rowsDone_.size()); ++x) {
            if (rowsDone_[x])
                ++done_;
            else
                pending_.insert(x);
        }
        // Lets status() estimate the remaining time from the rows of this run only.
        doneBefore_ = done_;
    }

    int run(const std::string& command) {
        start_ = std::chrono::steady_clock::now();
        const std::unique_ptr<Computation> computation = prepareComputation(job_);
        // Only this thread makes MPI calls, as MPI_THREAD_FUNNELED requires. The local thread
        // touches only pending_, localRows_ and the atomics.
        std::thread local([this, &computation]() { computeHere(computation->state()); });

        // Counts the workers not yet sent -1 and not yet quit. The loop runs until every worker is
        // out and the local thread has ended.
        int workers = processes_ - 1;
        std::vector<double> message(2 * static_cast<std::size_t>(lines_) + 1);
        auto lastDraw = std::chrono::steady_clock::now();
        while (workers > 0 || !localEnded_.load()) {
            bool busy = false;
            int arrived = 0;
            MPI_Status status;
            // Non-blocking, so the same loop can also take the local thread's rows and notice a
            // stop signal.
            MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &arrived, &status);
            if (arrived) {
                busy = true;
                const int from = status.MPI_SOURCE;
                if (status.MPI_TAG == kTagResult) {
                    MPI_Recv(message.data(), static_cast<int>(message.size()), MPI_DOUBLE, from,
                             kTagResult, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
                    // Messages from one sender arrive in order, and each worker holds at most one
                    // row, so assigned_[from] is that row until here.
                    const int row = static_cast<int>(message[0]);
                    rowFinished(row, message.data() + 1, message.data() + 1 + lines_);
                    assigned_[from] = -1;
                } else {
                    // Request and Quit carry no data and are received with a count of 0.
                    MPI_Recv(nullptr, 0, MPI_INT, from, status.MPI_TAG, MPI_COMM_WORLD,
                             MPI_STATUS_IGNORE);
                }
                // A worker that quit gets no reply; its row becomes pending again and it no longer
                // counts.
                if (status.MPI_TAG == kTagQuit) {
                    giveBack(assigned_[from]);
                    assigned_[from] = -1;
                    --workers;
                } else {
                    // Request and Result are answered with the next row, possibly -1. A -1 makes
                    // the worker leave its loop, so it no longer counts.
                    int row = -1;
                    if (status.MPI_TAG == kTagRequest || status.MPI_TAG == kTagResult)
                        row = nextRow();
                    assigned_[from] = row;
                    MPI_Send(&row, 1, MPI_INT, from, kTagRow, MPI_COMM_WORLD);
                    if (row < 0) --workers;
                }
            }
            // Local rows are folded in on this thread, so the grids and the project file are
            // written from one thread only.
            if (takeLocalRows()) busy = true;
            // Once stopping_ is set, nextRow gives -1 to everyone and the local thread stops
            // between cells.
            if (stopSignal != 0) stopping_.store(true);
            if (!busy) {
                const auto now = std::chrono::steady_clock::now();
                // On a terminal, the bar is redrawn at most once a second while idle, so the
                // elapsed time keeps moving between rows.
                if (terminal_ && now - lastDraw > std::chrono::seconds(1)) {
                    draw();
                    lastDraw = now;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        local.join();
        // The rows the thread finished after the last look.
        takeLocalRows();
        if (terminal_) {
            draw();
            std::cerr << "\n";
        }
        return finish(command);
    }

private:
    struct LocalRow {
        int row;
        std::vector<double> bandwidth, systemic;
    };

    // The rows the thread of process 0 finished into the grids; whether
    // there were any.
    bool takeLocalRows() {
        std::vector<LocalRow> rows;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Swapping under the lock keeps it held briefly; rowFinished, which writes the project
            // file, runs outside it.
            rows.swap(localRows_);
        }
        for (const LocalRow& row : rows)
            rowFinished(row.row, row.bandwidth.data(), row.systemic.data());
        return !rows.empty();
    }

    // The lowest row no one computes, or -1 (none left, or stopping).
    int nextRow() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_.load() || pending_.empty()) return -1;
        // std::set is ordered, so rows are handed out lowest first, to whichever thread or process
        // asks.
        const int row = *pending_.begin();
        pending_.erase(pending_.begin());
        return row;
    }
    void giveBack(int row) {
        // -1 comes from a worker that quit without a row; nothing is given back.
        if (row < 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.insert(row);
    }

    // The thread of process 0 that computes rows.
    void computeHere(const ComputationState& prepared) {
        RowComputer computer(prepared);
        for (;;) {
            const int row = nextRow();
            if (row < 0) break;
            computer.startRow(row);
            while (!computer.rowDone() && !stopping_.load()) computer.computeCell();
            // A row interrupted by a stop goes back to pending and the thread ends; its partial
            // values are dropped.
            if (!computer.rowDone()) {
                giveBack(row);
                break;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            // The row's values are copied, because the computer's buffers are reused for the next
            // row.
            localRows_.push_back({row, computer.bandwidth(), computer.systemic()});
        }
        localEnded_.store(true);
    }

    // A finished row into the grids, and the project saved.
    void rowFinished(int row, const double* bandwidth, const double* systemic) {
        // An index out of range, or a row already done, is ignored, so a duplicate result cannot
        // count twice. The grids are indexed (column, line).
        if (row < 0 || row >= static_cast<int>(rowsDone_.size()) || rowsDone_[row]) return;
        for (int y = 0; y < lines_; ++y) {
            bandwidth_(row, y) = bandwidth[y];
            systemic_(row, y) = systemic[y];
        }
        rowsDone_[row] = 1;
        ++done_;
        // Saving after every row means the file always holds every finished row, which --resume
        // goes on from.
        save();
    }

    ComputationRecord record() const {
        SweepProgress progress;
        progress.streams = RandomStreams::rows;
        progress.rowsDone = rowsDone_;
        progress.complete = done_ == static_cast<int>(rowsDone_.size());
        // Every finished map column has all its lines: 3 of 10 columns done with 50 lines gives
        // 150 cells.
        progress.cellsDone = static_cast<long long>(done_) * lines_;
        return job_.recordAt(progress);
    }

    void save() {
        // After one failed write, no further writes are tried. stopping_ then winds the job down,
        // and finish saves the results elsewhere.
        if (!writeError_.empty()) return;
        const ComputationRecord now = record();
        std::string error;
        if (!writeProjectFile(job_.projectPath, job_.record, &bandwidth_, &systemic_,
                              std::string(), &error, &now)) {
            writeError_ = error;
            stopping_.store(true);
            return;
        }
        if (terminal_)
            draw();
        else
            std::cerr << status() << "\n";
    }

    int finish(const std::string& command) {
        const int rows = static_cast<int>(rowsDone_.size());
        // A complete run was already saved by its last row; a stopped run is saved once more to
        // record where it stopped.
        if (writeError_.empty() && done_ < rows) save();  // where it stopped
        if (!writeError_.empty()) {
            std::cerr << writeError_ << "\n";
            const std::string elsewhere =
                saveProjectElsewhere(job_.projectPath, job_.record, bandwidth_, systemic_,
                                     record());
            if (!elsewhere.empty()) {
                std::cerr << "The results computed so far were saved to " << elsewhere << ".\n";
            } else {
                std::cerr << "The results could not be saved anywhere.\n";
            }
            // A failed write always ends in kExitBadInput, even when the results could be saved
            // elsewhere.
            return kExitBadInput;
        }
        if (done_ == rows) {
            std::cerr << "Completed: both maps are stored in " << job_.projectPath << ".\n";
            return kExitOk;
        }
        std::cerr << "Stopped: " << done_ << " of " << rows
                  << " map columns computed, saved in " << job_.projectPath << "; '"
                  << command << " --resume' goes on.\n";
        return stoppedStatus();
    }

    std::string status() const {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const long long rows = static_cast<long long>(rowsDone_.size());
        const double fraction = rows > 0 ? static_cast<double>(done_) / rows : 1.0;
        // From the rows of this run alone: a resumed run's earlier rows
        // took no time here.
        const long long doneHere = done_ - doneBefore_;
        // Example: 10 rows were done before this run; now 30 of 100 are done after 40 s. That is
        // 20 rows here, so the remaining time is 40 × 70 / 20 = 140 s. With no row finished yet,
        // it is -1.
        const double remaining = doneHere > 0 ? elapsed * (rows - done_) / doneHere : -1.0;
        // Shows the column being worked on, never more than the total.
        const long long shownRow = std::min<long long>(done_ + 1, rows);
        char text[160];
        std::snprintf(text, sizeof text, "map column %lld of %lld  %5.1f%%  elapsed %s  remaining %s",
                      shownRow, rows, 100.0 * fraction, clockText(elapsed).c_str(),
                      clockText(remaining).c_str());
        return text;
    }

    void draw() const {
        const long long rows = static_cast<long long>(rowsDone_.size());
        const int width = 24;
        // 25 of 100 rows gives 24 × 25 / 100 = 6 '#'. "\r" rewrites the same line and "\033[K"
        // clears what is left of the longer old one.
        const int filled = rows > 0 ? static_cast<int>(width * done_ / rows) : width;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(width - filled), '-');
        std::cerr << "\r[" << bar << "] " << status() << "\033[K" << std::flush;
    }

    // A reference: the job in runJob must outlive the Coordinator.
    const ComputationJob& job_;
    const int processes_;
    const int lines_;
    std::vector<char> rowsDone_;
    myMatrix<double> bandwidth_, systemic_;
    int done_ = 0, doneBefore_ = 0;
    // The row each process computes (-1: none).
    std::vector<int> assigned_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    std::string writeError_;

    std::mutex mutex_;
    // Under mutex_: the rows no one computes yet, and the rows the thread of
    // process 0 finished.
    std::set<int> pending_;
    std::vector<LocalRow> localRows_;
    // Read by both threads without the mutex. It is set by a stop signal or by a failed write.
    std::atomic<bool> stopping_{false};
    // Set by the local thread when it ends; run() keeps looping until it is set.
    std::atomic<bool> localEnded_{false};
};

// What process 0 tells the others once it has read the project.
struct Start {
    std::uint32_t go = 0;          // 1: compute; 0: end with `status`
    std::uint32_t status = 0;
    std::uint32_t seed = 0;        // the seed in use
    // Process 0's fingerprint of the data and settings; each other process compares its own with
    // it.
    std::uint32_t fingerprint = 0;
};

void broadcast(Start& start) {
    // All four fields travel as one array of 32-bit words in a single collective call; the other
    // processes' values are overwritten.
    std::uint32_t words[4] = {start.go, start.status, start.seed, start.fingerprint};
    MPI_Bcast(words, 4, MPI_UINT32_T, 0, MPI_COMM_WORLD);
    start = Start{words[0], words[1], words[2], words[3]};
}

// Process 0: reads the project and decides whether and from where the job
// computes. false (with `start` telling the status) when it does not.
bool readJob(const std::string& path, bool resume, bool restart, ComputationJob& job, Start& start,
             std::vector<char>& rowsDone, myMatrix<double>& bandwidth,
             myMatrix<double>& systemic) {
    std::string error;
    // A refusal may carry kExitOk, as for "already complete"; go = 0 then ends every process with
    // that status.
    auto refuse = [&](const std::string& message, int status) {
        std::cerr << message << "\n";
        start.go = 0;
        start.status = static_cast<std::uint32_t>(status);
        return false;
    };
    if (!openComputationJob(path, resume, job, error)) return refuse(error, kExitBadInput);
    const ComputationSettings& s = job.settings;
    // Only one random stream per map column makes a column's values independent of which process
    // computes it.
    if (s.streams != RandomStreams::rows) {
        return refuse("The project " + path +
                          " computes its map as one random sequence: the processes of an MPI "
                          "job, like slices, need one stream per map column (create the project "
                          "with 'tarnivo-cli new ... --streams columns').",
                      kExitBadInput);
    }
    // Without --resume or --restart, restartRefusal checks whether the file holds a computation
    // stopped part-way or maps that cannot be read.
    if (!resume && !restart) {
        const std::string refusal =
            restartRefusal(job.contents, s.nbColumns, s.nbLines, "The project ");
        if (!refusal.empty()) return refuse(refusal, kExitBadInput);
    }
    // Fresh grids start at zero; a resume overwrites them with the stored maps.
    rowsDone.assign(static_cast<std::size_t>(s.nbColumns), 0);
    bandwidth = myMatrix<double>(s.nbColumns, s.nbLines, 0.0);
    systemic = myMatrix<double>(s.nbColumns, s.nbLines, 0.0);
    if (resume) {
        SweepProgress from;
        bool complete = false;
        const std::string already =
            "The computation stored in " + path + " is already complete: nothing to resume.";
        if (!storedResumePoint(job, path, from, bandwidth, systemic, &complete, error))
            return complete ? refuse(already, kExitOk) : refuse(error, kExitBadInput);
        // The stored record must fit the settings before its rows and grids are used.
        if (from.streams != RandomStreams::rows || from.rowsDone.size() != rowsDone.size() ||
            bandwidth.nx != s.nbColumns || bandwidth.ny != s.nbLines ||
            systemic.nx != s.nbColumns || systemic.ny != s.nbLines) {
            return refuse("Cannot resume the computation of " + path +
                              ": its record does not fit its settings.",
                          kExitBadInput);
        }
        rowsDone = from.rowsDone;
        if (std::all_of(rowsDone.begin(), rowsDone.end(), [](char d) { return d != 0; }))
            return refuse(already, kExitOk);
    }
    start.go = 1;
    start.status = kExitOk;
    // The other processes take this seed in place of the one they read themselves.
    start.seed = job.engine.seed;
    start.fingerprint = job.fingerprint;
    return true;
}

int runJob(const std::string& path, bool resume, bool restart, int rank, int processes) {
    ComputationJob job;
    Start start;
    std::vector<char> rowsDone;
    myMatrix<double> bandwidth, systemic;
    // Only process 0 reads at first. broadcast is collective, so every process reaches it, even
    // when process 0 refuses.
    if (rank == 0) readJob(path, resume, restart, job, start, rowsDone, bandwidth, systemic);
    broadcast(start);
    if (!start.go) return static_cast<int>(start.status);

    // Every process reads the project itself, with process 0's seed, and
    // must find the same data and settings.
    int problem = 0;
    if (rank != 0) {
        std::string error;
        if (!openComputationJob(path, resume, job, error)) {
            std::cerr << "tarnivo-mpi (process " << rank << "): " << error << "\n";
            problem = 1;
        } else {
            // The seed is replaced before the fingerprint is recomputed, so the comparison covers
            // data and settings under the same seed.
            job.engine.seed = start.seed;
            job.fingerprint =
                computationFingerprint(job.engine, job.data.coordinates, job.data.genotypes);
            if (job.fingerprint != start.fingerprint) {
                std::cerr << "tarnivo-mpi (process " << rank << "): the project " << path
                          << " or its genotype file reads otherwise here than on process 0: "
                             "every process must see the same files.\n";
                problem = 1;
            }
        }
    }
    int problems = 0;
    // Every process learns the same total and leaves together, so no worker waits for a row that
    // will never come.
    MPI_Allreduce(&problem, &problems, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
    if (problems != 0) {
        if (rank == 0)
            std::cerr << "Not computed: " << problems << " of " << processes
                      << " processes could not read the project as process 0 did.\n";
        return kExitBadInput;
    }

    if (rank != 0) return runWorker(job);

    const ComputationSettings& s = job.settings;
    std::cerr << "Computing a map of " << s.nbLines << " lines and " << s.nbColumns
              << " columns for " << s.nbIndividuals << " individuals and " << s.nbLoci
              << " loci on " << processes << (processes == 1 ? " process" : " processes")
              << ".\n";
    if (resume) {
        // Counts the finished columns; each one holds all the lines.
        long long done = 0;
        for (char d : rowsDone) done += d ? 1 : 0;
        std::cerr << "Resuming: " << done * s.nbLines << " of "
                  << static_cast<long long>(s.nbColumns) * s.nbLines << " cells were computed.\n";
    }
    Coordinator coordinator(job, processes, std::move(rowsDone), std::move(bandwidth),
                            std::move(systemic));
    const std::string command =
        "mpirun -np " + std::to_string(processes) + " tarnivo-mpi " + path;
    int status = coordinator.run(command);
    // Every worker is waiting for this End message in runWorker and returns its status.
    for (int r = 1; r < processes; ++r) MPI_Send(&status, 1, MPI_INT, r, kTagEnd, MPI_COMM_WORLD);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Progress written to a reader that went away must not end a computation.
    std::signal(SIGPIPE, SIG_IGN);
    // The arguments are the same on every process: each decides alone, and
    // only process 0 speaks.
    std::string project;
    bool resume = false;
    bool restart = false;
    bool optionsEnded = false;
    int positional = 0;
    bool nullCheck = false;
    bool checkOptions = false;
    MapWideCheckRequest request;
    // 1 MPI process computes each map on one thread.
    request.threads = 1;
    // After "--", every argument counts as positional.
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        // "--name value" or "--name=value".
        std::string name = arg, value;
        bool hasValue = false;
        const std::size_t equals = arg.find('=');
        // Only arguments starting with "--" are split, at their first '='.
        if (!optionsEnded && arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        const bool takesValue =
            !optionsEnded && (name == "--null" || name == "--lines" || name == "--columns" ||
                              name == "--fdr");
        // The next argument is taken as the value even if it starts with '-'.
        if (takesValue && !hasValue) {
            if (k + 1 >= argc) return usageError("option " + name + " needs a value");
            value = argv[++k];
        }
        auto whole = [&](int lowest, int highest, int& out) {
            // At most 9 characters, so atoi stays within an int; the range check follows.
            if (value.size() > 9 || !isNumberText(value, kOptionWhole)) return false;
            out = std::atoi(value.c_str());
            return out >= lowest && out <= highest;
        };
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            if (firstProcessBeforeInit()) std::cout << kHelp;
            return kExitOk;
        } else if (!optionsEnded && arg == "--version") {
            if (firstProcessBeforeInit()) std::cout << "tarnivo-mpi " << tarnivoVersion() << std::endl;
            // The status reports whether the version reached stdout.
            return std::cout ? kExitOk : kExitBadInput;
        } else if (!optionsEnded && arg == "--resume") {
            resume = true;
        } else if (!optionsEnded && arg == "--restart") {
            restart = true;
        } else if (takesValue && name == "--null") {
            nullCheck = true;
            if (!whole(1, kMaxNullMaps, request.maps))
                return usageError("--null expects a whole number of null maps from 1 to " +
                                  std::to_string(kMaxNullMaps) + ", not '" + value + "'");
        } else if (takesValue && name == "--lines") {
            checkOptions = true;
            if (!whole(2, 999999999, request.lines))
                return usageError("--lines expects a whole number of map lines of at least 2, not '" +
                                  value + "'");
        } else if (takesValue && name == "--columns") {
            checkOptions = true;
            if (!whole(2, 999999999, request.columns))
                return usageError("--columns expects a whole number of map columns of at least 2, "
                                  "not '" + value + "'");
        } else if (takesValue && name == "--fdr") {
            checkOptions = true;
            const double percent = std::atof(value.c_str());
            // "5" gives 0.05. Both bounds are excluded, and so are 0 and 100 themselves.
            if (value.size() > 12 || !isNumberText(value, kOptionDecimal) || !(percent > 0.0) ||
                !(percent < 100.0))
                return usageError("--fdr expects a false discovery rate in percent, above 0 and "
                                  "below 100 (5 for 5 %), not '" + value + "'");
            request.fdr = percent / 100.0;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option '" + arg + "'");
        } else {
            ++positional;
            project = arg;
        }
    }
    if (positional != 1)
        return usageError(positional == 0 ? "missing PROJECT.tnv file" : "too many arguments");
    if (resume && restart)
        return usageError("--resume continues a computation, --restart starts it again: give "
                          "one of them");
    if (restart && nullCheck) return usageError("--restart belongs to the computation of the maps");
    if (checkOptions && !nullCheck)
        return usageError("--lines, --columns and --fdr belong to the map-wide check (--null K)");

    int provided = 0;
    // FUNNELED is enough because only the main thread of process 0 calls MPI.
    if (MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
        std::cerr << "tarnivo-mpi: MPI could not be started.\n";
        return kExitBadInput;
    }
    int rank = 0, processes = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &processes);
    coordinator = rank == 0;
    if (provided < MPI_THREAD_FUNNELED) {
        if (rank == 0)
            std::cerr << "tarnivo-mpi: this MPI library does not let process 0 compute on a "
                         "thread of its own.\n";
        MPI_Finalize();
        return kExitBadInput;
    }
    // The note is chosen before the handlers are installed, so a signal always finds the right
    // text.
    if (nullCheck) stopNote = "\nStopping: the null maps finished so far are kept.\n";
    catchStopSignals();
    int status = kExitBadInput;
    try {
        status = nullCheck ? runNullJob(project, request, resume, rank, processes)
                           : runJob(project, resume, restart, rank, processes);
    } catch (const std::bad_alloc&) {
        std::cerr << "tarnivo-mpi (process " << rank
                  << "): not enough memory for this data and these settings.\n";
        // MPI_Abort ends every process of the job, which would otherwise wait for messages from
        // this one.
        MPI_Abort(MPI_COMM_WORLD, kExitBadInput);
    }
    MPI_Finalize();
    return status;
}
