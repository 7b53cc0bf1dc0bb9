/*
 * Runs the "compute" command. It validates the options and opens the project as a ComputationJob,
 * and it refuses to overwrite a stopped or unreadable computation unless --resume or --restart is
 * given. It can resume from the stored progress, then runs a Computation with a
 * CommandLineReceiver attached. The receiver turns the sweep's callbacks into a progress bar or
 * status lines, writes the project or part file when the CheckpointSchedule says a checkpoint is
 * due, and writes any pending one on pause or completion. SIGINT and SIGTERM set stopSignal, which
 * the receiver turns into a pause request, and the exit status tells how the run ended.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cli/cli.h"
#include "common/number_text.h"
#include "genotypes/genotype_file.h"
#include "engine/computation.h"
#include "project/checkpoint_schedule.h"
#include "project/computation_job.h"
#include "project/project_file.h"
#include "project/settings.h"

namespace {

const char* const kHelp =
    "Usage: tarnivo-cli compute PROJECT.tnv [--threads N] [--resume | --restart] [--checkpoint S]\n"
    "       tarnivo-cli compute PROJECT.tnv --slice K/N --output PART.tnv [--resume | --restart]\n"
    "\n"
    "Computes the bandwidth and systemic maps of a project: reads its settings and the\n"
    "genotype file named on its line 2 (a relative path is taken from the project's\n"
    "folder), and writes the project with both result grids back to PROJECT.tnv at\n"
    "the end of a map column at most every 30 seconds (--checkpoint), and where it\n"
    "stops or ends, as the desktop application does. The map has lines (along Y) and\n"
    "columns (along X); the engine computes it a map column at a time.\n"
    "Progress is shown on stderr. Ctrl-C stops after the current cell and saves what\n"
    "is done (exit status 130); --resume goes on from there, also after a crash or a\n"
    "power cut, with the very maps an uninterrupted run gives.\n"
    "\n"
    "Options:\n"
    "  --threads N      threads (default 0: every core this process may use); with\n"
    "                   one stream per map column (--streams columns) N map columns at\n"
    "                   once, otherwise\n"
    "                   the resamples of one test; the maps do not depend on it\n"
    "  --checkpoint S   write the project at most every S seconds while computing\n"
    "                   (default 30, or $TARNIVO_CHECKPOINT_SECONDS; 0: after every\n"
    "                   map column); a crash loses at most the map columns since the\n"
    "                   last write\n"
    "  --resume         go on with the computation the project file (or PART.tnv)\n"
    "                   records as stopped; refused when the data or settings changed\n"
    "  --restart        compute from the start even though the project file (or\n"
    "                   PART.tnv) holds a computation stopped part-way, or maps that\n"
    "                   cannot be read: without it, such a file is left as it is\n"
    "  --slice K/N      compute only the K-th of N near-equal runs of map columns (one\n"
    "                   stream per map column only), into the part file PART.tnv; join the\n"
    "                   parts with 'tarnivo-cli merge PROJECT.tnv PART.tnv...'\n"
    "  --output PART.tnv\n"
    "                   the part file of a slice\n"
    "  --help           show this help\n";

// Set by the signal handler and read by the receiver and at exit; volatile sig_atomic_t makes a
// plain store from a handler well defined.
volatile std::sig_atomic_t stopSignal = 0;

// The handler does only async-signal-safe work: a store and write(2), never iostreams. It is
// installed with SA_RESETHAND, so a second Ctrl-C gets the default action and ends the process at
// once.
extern "C" void onStopSignal(int signal) {
    stopSignal = signal;
    static const char note[] =
        "\nStopping after the current cell; press Ctrl-C again to quit at once.\n";
    // sizeof note - 1 leaves out the terminating NUL, and a failed write of the note is ignored.
    ssize_t ignored = ::write(STDERR_FILENO, note, sizeof note - 1);
    (void)ignored;
}

// Receives the sweep's calls: progress on stderr, the project (or part)
// written at every checkpoint, and a pause asked after a signal or a failed
// write.
class CommandLineReceiver : public ComputationReceiver {
public:
    // cellsDone_ starts at cellsBefore so that a resumed run's bar starts where the stored run
    // stopped; terminal_ chooses between a redrawn bar and one status line per save.
    CommandLineReceiver(const std::string& path, const ProjectRecord& record,
                        const ComputationJob& job, long long totalCells, long long cellsBefore,
                        double checkpointSeconds)
        : schedule_(checkpointSeconds),
          path_(path),
          record_(record),
          job_(job),
          totalCells_(totalCells),
          cellsBefore_(cellsBefore),
          cellsDone_(cellsBefore),
          terminal_(::isatty(STDERR_FILENO) != 0),
          start_(std::chrono::steady_clock::now()) {}

    // The computation whose pause a signal or a failed write asks.
    void attach(Computation* computation) { computation_ = computation; }
    // A part file: the slice it holds.
    void setSlice(int index, int count) {
        sliceIndex_ = index;
        sliceCount_ = count;
    }
    // How far the computation got, as the project file keeps it.
    const ComputationRecord& progress() const { return progress_; }

    void cellComputed(int cell, int line) override {
        setProgress(static_cast<long long>(line) * job_.settings.nbLines + cell);
        // A pause is asked after each cell while a stop signal is pending or a save has failed,
        // and never before attach() has given a computation.
        if ((stopSignal != 0 || !writeError_.empty()) && computation_ != nullptr)
            computation_->requestPause();
    }
    void checkpoint(const SweepProgress& progress, const myMatrix<double>& bandwidth,
                    const myMatrix<double>& systemic) override {
        // recordAt turns the sweep's progress into the record kept in the file, and the slice
        // numbers are added so that --resume can tell which slice a part file holds.
        progress_ = job_.recordAt(progress);
        progress_.sliceIndex = sliceIndex_;
        progress_.sliceCount = sliceCount_;
        if (sliceCount_ > 0) {
            // A part holds its own rows only, finished or not.
            progress_.complete = false;
            progress_.rowsDone = progress.rowsDone;
        }
        // Counts the finished map columns for the "Stopped" message.
        rowsDone_ = 0;
        for (char done : progress.rowsDone) rowsDone_ += done ? 1 : 0;
        // Only pointers are kept: save() reads the grids through them later, also from paused() or
        // completed(), so they must stay alive until then.
        bandwidth_ = &bandwidth;
        systemic_ = &systemic;
        // A paused() or completed() that follows writes a checkpoint left
        // pending.
        if (schedule_.Due()) save();
        setProgress(progress.cellsDone);
    }
    void completed() override {
        // Set before the save so that cellsDone(), and with it the bar and status line, show the
        // full total.
        completed_ = true;
        if (schedule_.Pending()) save();
    }
    void paused() override {
        if (schedule_.Pending()) save();
    }

    void finish() {
        if (terminal_) {
            draw();
            std::cerr << "\n";
        }
    }
    bool isCompleted() const { return completed_; }
    const std::string& writeError() const { return writeError_; }
    // After completion the total is reported, whatever the last per-cell count was.
    long long cellsDone() const { return completed_ ? totalCells_ : cellsDone_; }
    int rowsDone() const { return rowsDone_; }

private:
    void setProgress(long long cells) {
        cellsDone_ = cells;
        if (!terminal_) return;
        const auto now = std::chrono::steady_clock::now();
        // The bar is redrawn at most every 100 ms; lastDraw_ starts value-initialised, so the
        // first call draws.
        if (now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        draw();
    }

    // The grids and progress of the last checkpoint.
    void save() {
        std::string error;
        // The schedule is reset before the write, so a failed write is not retried at once; the
        // failure is kept in writeError_, which makes cellComputed() ask for a pause.
        schedule_.Written();
        // progress_ is written with the grids so that a later --resume knows where to go on.
        if (!writeProjectFile(path_, record_, bandwidth_, systemic_, std::string(), &error,
                              &progress_)) {
            writeError_ = error;
            return;
        }
        if (terminal_) {
            draw();
        } else {
            // Without a terminal each save prints one whole line, so a log gets a line per
            // checkpoint instead of carriage returns.
            std::cerr << status() << "\n";
        }
    }

    std::string status() const {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const long long done = cellsDone(), total = totalCells_;
        const double fraction = total > 0 ? static_cast<double>(done) / total : 1.0;
        // From the cells of this run alone: a resumed run's earlier cells
        // took no time here.
        const long long doneHere = done - cellsBefore_;
        // The remaining time is estimated from this run's pace: with 4000 cells stored before,
        // 6000 done, 10000 in total and 100 s elapsed, doneHere is 2000 and remaining is
        // 100*4000/2000 = 200 s. It is -1 when this run has finished no cell yet.
        const double remaining = doneHere > 0 ? elapsed * (total - done) / doneHere : -1.0;
        // The map columns the finished cells make up.
        const int lines = std::max(job_.settings.nbLines, 1);
        // A map column holds nbLines cells: 10000 cells with 50 lines make 200 columns, 6000 done
        // cells show column 121, and the min keeps the last one at 200. The max guards against a
        // division by zero.
        const long long rows = total / lines;
        const long long shownRow = std::min(done / lines + 1, rows);
        char text[160];
        std::snprintf(text, sizeof text, "map column %lld of %lld  %5.1f%%  elapsed %s  remaining %s",
                      shownRow, rows, 100.0 * fraction, clockText(elapsed).c_str(),
                      clockText(remaining).c_str());
        return text;
    }

    void draw() {
        const long long done = cellsDone(), total = totalCells_;
        const int width = 24;
        // A 24-character bar: 6000 of 10000 cells gives 14 '#' and 10 '-', and a total of 0 gives
        // a full bar.
        const int filled = total > 0 ? static_cast<int>(width * done / total) : width;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(width - filled), '-');
        // "\r" returns to the start of the line, and "\033[K" erases whatever a longer earlier
        // line left.
        std::cerr << "\r[" << bar << "] " << status() << "\033[K" << std::flush;
    }

    CheckpointSchedule schedule_;
    const myMatrix<double>* bandwidth_ = nullptr;
    const myMatrix<double>* systemic_ = nullptr;
    std::string path_;
    // record_ and job_ are references, so the receiver must not outlive the record and job it was
    // built with.
    const ProjectRecord& record_;
    const ComputationJob& job_;
    Computation* computation_ = nullptr;
    ComputationRecord progress_;
    long long totalCells_, cellsBefore_, cellsDone_;
    int rowsDone_ = 0;
    int sliceIndex_ = 0, sliceCount_ = 0;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
    bool completed_ = false;
    std::string writeError_;
};


}  // namespace

int runCompute(const std::vector<std::string>& args) {
    Arguments arguments;
    std::string error;
    // The first list takes values and the second holds flags.
    if (!arguments.parse(args, {"--threads", "--slice", "--output", "--checkpoint"},
                         {"--resume", "--restart", "--help"},
                         error))
        return usageError("compute", error);
    if (arguments.has("--help")) {
        std::cout << kHelp;
        return kExitOk;
    }
    if (arguments.positional().size() != 1) {
        return usageError("compute", arguments.positional().empty() ? "missing PROJECT.tnv file"
                                                                    : "too many arguments");
    }
    int threads = 0;
    if (const std::string* value = arguments.value("--threads")) {
        // At most six characters keeps the atoi below within int range.
        if (value->size() > 6 || !isNumberText(*value, kOptionWhole)) {
            return usageError("compute", "--threads expects a whole number (0: every core), not '" +
                                             *value + "'");
        }
        threads = std::atoi(value->c_str());
    }
    double checkpointSeconds = defaultCheckpointSeconds();
    if (const std::string* value = arguments.value("--checkpoint")) {
        if (!readCheckpointSeconds(*value, checkpointSeconds)) {
            return usageError("compute", "--checkpoint expects seconds from 0 to 86400, such as "
                                         "30 or 0.5, not '" + *value + "'");
        }
    }
    int sliceIndex = 0, sliceCount = 0;
    const std::string* slice = arguments.value("--slice");
    const std::string* output = arguments.value("--output");
    if (slice != nullptr && !readSliceOption(*slice, sliceIndex, sliceCount)) {
        return usageError("compute", "--slice expects K/N with 1 <= K <= N, such as 2/8, not '" +
                                         *slice + "'");
    }
    // --slice and --output must come together: one without the other is a usage error.
    if ((slice != nullptr) != (output != nullptr)) {
        return usageError("compute", slice != nullptr
                                         ? "--slice needs --output PART.tnv (the part file)"
                                         : "--output is for the part file of a --slice");
    }
    const bool resume = arguments.has("--resume");
    const bool restart = arguments.has("--restart");
    if (resume && restart)
        return usageError("compute", "--resume continues a computation, --restart starts it "
                                     "again: give one of them");
    const std::string projectPath = arguments.positional()[0];
    // Comparing absolute paths also catches two spellings of the same file, such as "p.tnv" and
    // "./p.tnv".
    if (output != nullptr && absolutePath(*output) == absolutePath(projectPath)) {
        return usageError("compute", "the part file must not be the project file itself");
    }

    ComputationJob job;
    if (!openComputationJob(projectPath, resume || slice != nullptr, job, error)) {
        std::cerr << error << "\n";
        return kExitBadInput;
    }
    const ComputationSettings& s = job.settings;
    if (slice != nullptr) {
        if (s.streams != RandomStreams::rows) {
            std::cerr << "The project " << projectPath
                      << " computes its map as one random sequence: slices need one stream per "
                         "map column (create the project with 'tarnivo-cli new ... --streams "
                         "columns').\n";
            return kExitBadInput;
        }
        // A project that draws its seed from the clock passes only when its stored record reads ok
        // and holds a seed.
        if (job.clockSeed && !(job.storedStatus == RecordStatus::ok && job.stored.hasSeed)) {
            std::cerr << "The project " << projectPath
                      << " draws its seed from the clock (random seed 0): the slices of one map "
                         "need one seed. Set a seed in the project (tarnivo-cli new ... --seed "
                         "N).\n";
            return kExitBadInput;
        }
    }
    const std::string outputPath = output != nullptr ? *output : projectPath;
    if (!resume && !restart) {
        // Hours of work are not thrown away unasked: a computation stopped
        // part-way, or maps that cannot be read, stay until --resume or
        // --restart says what to do with them.
        const ProjectContents partRead =
            output != nullptr ? readProjectFile(outputPath) : ProjectContents();
        const ProjectContents& stored = output != nullptr ? partRead : job.contents;
        const std::string refusal = restartRefusal(
            stored, s.nbColumns, s.nbLines, output != nullptr ? "The part file " : "The project ");
        if (!refusal.empty()) {
            std::cerr << refusal << "\n";
            return kExitBadInput;
        }
    }
    // A part may lie in another folder: it names the genotype file absolutely.
    ProjectRecord written = job.record;
    if (output != nullptr) {
        const std::string input = resolveInputPath(projectPath, written.inputFile);
        if (!input.empty()) written.inputFile = absolutePath(input);
        written.workingFile = outputPath;
    }

    EngineSettings engineSettings = job.engine;
    // The thread count comes only from the command line, and 0 is passed on as it is.
    engineSettings.threads = threads;
    std::cerr << "Computing a map of " << s.nbLines << " lines and " << s.nbColumns
              << " columns for " << s.nbIndividuals << " individuals and " << s.nbLoci
              << " loci";
    if (slice != nullptr) std::cerr << ", slice " << sliceIndex << " of " << sliceCount;
    std::cerr << ".\n";
    Computation computation(engineSettings, job.data.coordinates, job.data.genotypes);
    // The computation holds its own (compact) copy of the alleles.
    job.data.genotypes = GenotypeTable();
    int firstRow = 0, endRow = s.nbColumns;
    if (slice != nullptr) {
        // sliceRows sets the half-open range [firstRow, endRow) of map columns for this slice, and
        // limitRows keeps the computation to it.
        sliceRows(s.nbColumns, sliceIndex, sliceCount, firstRow, endRow);
        computation.limitRows(firstRow, endRow);
    }
    if (resume) {
        SweepProgress from;
        myMatrix<double> bandwidth, systemic;
        bool complete = false;
        if (!storedResumePoint(job, outputPath, from, bandwidth, systemic, &complete, error)) {
            // A stored computation that is already complete is not an error: the command exits
            // with 0.
            if (complete) {
                std::cerr << "The computation stored in " << outputPath
                          << " is already complete: nothing to resume.\n";
                return kExitOk;
            }
            std::cerr << error << "\n";
            return kExitBadInput;
        }
        ComputationRecord part;
        // For a slice, the part file must record the same K and N, so one slice is never resumed
        // from another slice's part.
        if (slice != nullptr &&
            (readComputationRecord(outputPath, s.nbColumns, s.nbLines, part) != RecordStatus::ok ||
             part.sliceIndex != sliceIndex || part.sliceCount != sliceCount)) {
            std::cerr << "Cannot resume: " << outputPath << " is not the part file of slice "
                      << sliceIndex << "/" << sliceCount << ".\n";
            return kExitBadInput;
        }
        if (!computation.resumeFrom(from, bandwidth, systemic)) {
            std::cerr << "Cannot resume the computation of " << outputPath
                      << ": its record does not fit its settings.\n";
            return kExitBadInput;
        }
        // A stored point that already covers every cell of this run also ends here with 0.
        if (computation.complete()) {
            std::cerr << "The computation stored in " << outputPath
                      << " is already complete: nothing to resume.\n";
            return kExitOk;
        }
    }
    // Counts only this run's range: a slice of 25 map columns with 50 lines gives 1250 cells.
    const long long total =
        static_cast<long long>(endRow - firstRow) * s.nbLines;
    const long long before = computation.progress().cellsDone;
    if (resume) {
        std::cerr << "Resuming: " << before << " of " << total << " cells were computed.\n";
    }
    // The receiver lives on after computation.run(), so its write error, progress and counts can
    // still be read below.
    CommandLineReceiver receiver(outputPath, written, job, total, before, checkpointSeconds);
    if (slice != nullptr) receiver.setSlice(sliceIndex, sliceCount);
    computation.setReceiver(&receiver);
    // Both links are made before run(), so that the first cell can already pass on a pause
    // request.
    receiver.attach(&computation);

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action after the first signal; the previous actions are
    // saved and put back after the run.
    action.sa_flags = SA_RESETHAND;
    struct sigaction previousInt {}, previousTerm {};
    // Cleared before the handlers are installed, so only a signal during this run counts.
    stopSignal = 0;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);

    computation.run();
    receiver.finish();
    const myMatrix<double>& bandwidthGrid = computation.bandwidthGrid();
    const myMatrix<double>& systemicGrid = computation.systemicGrid();

    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);

    // A failed write has stopped the run through a pause; saveProjectElsewhere then tries another
    // place and returns the path it used, or an empty string.
    if (!receiver.writeError().empty()) {
        std::cerr << receiver.writeError() << "\n";
        const std::string elsewhere =
            saveProjectElsewhere(outputPath, written, bandwidthGrid, systemicGrid,
                                 receiver.progress());
        if (!elsewhere.empty()) {
            std::cerr << "The results computed so far were saved to " << elsewhere << ".\n";
        } else {
            std::cerr << "The results could not be saved anywhere.\n";
        }
        return kExitBadInput;
    }
    if (receiver.isCompleted()) {
        if (slice != nullptr) {
            std::cerr << "Completed slice " << sliceIndex << " of " << sliceCount << " (map columns "
                      << firstRow + 1 << " to " << endRow << "): stored in " << outputPath
                      << ".\n";
        } else {
            std::cerr << "Completed: both maps are stored in " << projectPath << ".\n";
        }
        return kExitOk;
    }
    const SweepProgress stopped = computation.progress();
    // With one stream per map column the progress is counted in whole map columns; otherwise the
    // stop point is one cell within a column.
    if (s.streams == RandomStreams::rows) {
        std::cerr << "Stopped: " << receiver.rowsDone() << " of " << s.nbColumns
                  << " map columns computed, saved in " << outputPath
                  << "; 'tarnivo-cli compute " << projectPath
                  << (slice != nullptr ? " --slice " + *slice + " --output " + outputPath
                                       : std::string())
                  << " --resume' goes on.\n";
    } else {
        std::cerr << "Stopped in map column " << stopped.next.line + 1 << " of " << s.nbColumns
                  << ", before map line " << stopped.next.cell + 1 << " of " << s.nbLines << ": "
                  << stopped.cellsDone << " of " << total << " cells computed, saved in "
                  << projectPath << " (the other cells hold 0); 'tarnivo-cli compute "
                  << projectPath << " --resume' goes on.\n";
    }
    // SIGTERM gives 128+15 = 143; SIGINT, or a stop with no signal, gives 130.
    return stopSignal == SIGTERM ? 128 + SIGTERM : kExitInterrupted;
}
