#include <unistd.h>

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
#include "project/project_file.h"
#include "project/settings.h"

namespace {

const char* const kHelp =
    "Usage: tarnivo-cli compute PROJECT.tnv [--threads N]\n"
    "\n"
    "Computes the bandwidth and systemic maps of a project: reads its settings and the\n"
    "genotype file named on its line 2 (a relative path is taken from the project's\n"
    "folder), and writes the project with both result grids back to PROJECT.tnv after\n"
    "every grid line and at the end, as the desktop application does.\n"
    "Progress is shown on stderr. Ctrl-C stops after the current cell and saves what\n"
    "is done (exit status 130).\n"
    "\n"
    "Options:\n"
    "  --threads N    threads computing the resamples (default 0: every core\n"
    "                 this process may use); the maps do not depend on it\n"
    "  --help         show this help\n";

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) {
    stopSignal = signal;
    static const char note[] =
        "\nStopping after the current cell; press Ctrl-C again to quit at once.\n";
    ssize_t ignored = ::write(STDERR_FILENO, note, sizeof note - 1);
    (void)ignored;
}

std::string clock(double seconds) {
    if (!(seconds >= 0) || seconds > 359999999) return "--:--:--";
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

// Receives the sweep's calls: progress on stderr, the project written at
// every checkpoint, and a pause asked after a signal or a failed write.
class CommandLineReceiver : public ComputationReceiver {
public:
    CommandLineReceiver(const std::string& path, const ProjectRecord& record, int gridLines,
                        int cellsPerLine)
        : path_(path),
          record_(record),
          gridLines_(gridLines),
          cellsPerLine_(cellsPerLine),
          terminal_(::isatty(STDERR_FILENO) != 0),
          start_(std::chrono::steady_clock::now()) {}

    // The computation whose pause a signal or a failed write asks.
    void attach(Computation* computation) { computation_ = computation; }
    // The seed in use, kept in the project when its setting is 0 (clock).
    void keepSeed(std::uint32_t seed) {
        progress_.hasSeed = true;
        progress_.seed = seed;
    }
    // How far the computation got, as the project file keeps it.
    const ComputationRecord& progress() const { return progress_; }

    void cellComputed(int cell, int line) override {
        setProgress(cell, line);
        if ((stopSignal != 0 || !writeError_.empty()) && computation_ != nullptr)
            computation_->requestPause();
    }
    void checkpoint(int cell, int line, const myMatrix<double>& bandwidth,
                    const myMatrix<double>& systemic) override {
        progress_.complete = line >= gridLines_;
        progress_.nextLine = progress_.complete ? 0 : line;
        progress_.nextCell = progress_.complete ? 0 : cell;
        save(bandwidth, systemic);
        setProgress(cell, line);
    }
    void completed() override { completed_ = true; }

    void finish() {
        if (terminal_) {
            draw();
            std::cerr << "\n";
        }
    }
    bool isCompleted() const { return completed_; }
    const std::string& writeError() const { return writeError_; }
    long long cellsDone() const {
        if (line_ >= gridLines_) return totalCells();  // complete: the position stays at the end
        return static_cast<long long>(line_) * cellsPerLine_ + cell_;
    }
    int line() const { return line_; }
    int cell() const { return cell_; }

private:
    void setProgress(int cell, int line) {
        cell_ = cell;
        line_ = line;
        if (!terminal_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        draw();
    }

    void save(const myMatrix<double>& bandwidth, const myMatrix<double>& systemic) {
        std::string error;
        if (!writeProjectFile(path_, record_, &bandwidth, &systemic, std::string(), &error,
                              &progress_)) {
            writeError_ = error;
            return;
        }
        ++saves_;
        if (terminal_) {
            draw();
        } else {
            std::cerr << status() << "\n";
        }
    }

    long long totalCells() const { return static_cast<long long>(gridLines_) * cellsPerLine_; }

    std::string status() const {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const long long done = cellsDone(), total = totalCells();
        const double fraction = total > 0 ? static_cast<double>(done) / total : 1.0;
        const double remaining = done > 0 ? elapsed * (total - done) / done : -1.0;
        const int shownLine = line_ < gridLines_ ? line_ + 1 : gridLines_;
        char text[160];
        std::snprintf(text, sizeof text, "line %d of %d  %5.1f%%  elapsed %s  remaining %s",
                      shownLine, gridLines_, 100.0 * fraction, clock(elapsed).c_str(),
                      clock(remaining).c_str());
        return text;
    }

    void draw() {
        const long long done = cellsDone(), total = totalCells();
        const int width = 24;
        const int filled = total > 0 ? static_cast<int>(width * done / total) : width;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(width - filled), '-');
        std::cerr << "\r[" << bar << "] " << status() << "\033[K" << std::flush;
    }

    std::string path_;
    const ProjectRecord& record_;
    Computation* computation_ = nullptr;
    ComputationRecord progress_;
    int gridLines_, cellsPerLine_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
    int cell_ = 0, line_ = 0;
    int saves_ = 0;
    bool completed_ = false;
    std::string writeError_;
};

// After a failed write: the results go next to the project, or into the
// temporary folder when that folder cannot be written either.
std::string saveElsewhere(const std::string& projectPath, ProjectRecord record,
                          const myMatrix<double>& bandwidth, const myMatrix<double>& systemic,
                          const ComputationRecord& progress) {
    // The copy may lie in another folder: name the genotype file absolutely.
    const std::string input = resolveInputPath(projectPath, record.inputFile);
    if (!input.empty()) record.inputFile = absolutePath(input);
    const std::size_t slash = projectPath.find_last_of('/');
    const std::string name = slash == std::string::npos ? projectPath : projectPath.substr(slash + 1);
    const char* tmp = std::getenv("TMPDIR");
    const std::string candidates[] = {
        projectPath + ".recovered-" + std::to_string(::getpid()) + ".tnv",
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name + ".recovered-" +
            std::to_string(::getpid()) + ".tnv",
    };
    for (const std::string& candidate : candidates) {
        if (writeProjectFile(candidate, record, &bandwidth, &systemic, std::string(), nullptr,
                             &progress))
            return candidate;
    }
    return std::string();
}

}  // namespace

int runCompute(const std::vector<std::string>& args) {
    Arguments arguments;
    std::string error;
    if (!arguments.parse(args, {"--threads"}, {"--help"}, error)) return usageError("compute", error);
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
        if (value->size() > 6 || !isNumberText(*value, kOptionWhole)) {
            return usageError("compute", "--threads expects a whole number (0: every core), not '" +
                                             *value + "'");
        }
        threads = std::atoi(value->c_str());
    }
    const std::string projectPath = arguments.positional()[0];

    ProjectHeader header;
    if (!readProjectHeader(projectPath, header, &error)) {
        std::cerr << error << "\n";
        return kExitBadInput;
    }
    ProjectRecord record;
    applyProjectHeader(header, record);
    record.workingFile = projectPath;

    GenotypeCheck check;
    GenotypeData data;
    if (!loadGenotypes(resolveInputPath(projectPath, header.inputFile), check, data)) {
        return kExitBadInput;
    }
    record.nbIndividuals = intToString(check.individuals);
    record.nbLoci = intToString(check.loci);

    const ComputationSettings s = convertSettings(record);
    const std::string problem = validateSettings(record, &data.coordinates, &data.genotypes);
    if (!problem.empty()) {
        std::cerr << "The project " << projectPath << " cannot be computed: " << problem << "\n";
        return kExitBadInput;
    }

    // Map columns are the grid's rows, map lines its columns.
    CommandLineReceiver receiver(projectPath, record, s.nbColumns, s.nbLines);

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    struct sigaction previousInt {}, previousTerm {};
    stopSignal = 0;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);

    EngineSettings engineSettings = s;
    engineSettings.threads = threads;
    engineSettings.seed = seedInUse(s.randomSeed);
    if (s.randomSeed == 0) receiver.keepSeed(engineSettings.seed);
    std::cerr << "Computing a map of " << s.nbLines << " lines and " << s.nbColumns
              << " columns for " << s.nbIndividuals << " individuals and " << s.nbLoci
              << " loci.\n";
    Computation computation(engineSettings, data.coordinates, data.genotypes, &receiver);
    receiver.attach(&computation);
    computation.run();
    receiver.finish();
    const myMatrix<double>& bandwidthGrid = computation.bandwidthGrid();
    const myMatrix<double>& systemicGrid = computation.systemicGrid();

    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);

    if (!receiver.writeError().empty()) {
        std::cerr << receiver.writeError() << "\n";
        const std::string elsewhere =
            saveElsewhere(projectPath, record, bandwidthGrid, systemicGrid, receiver.progress());
        if (!elsewhere.empty()) {
            std::cerr << "The results computed so far (" << receiver.cellsDone() << " of "
                      << static_cast<long long>(s.nbColumns) * s.nbLines
                      << " cells) were saved to " << elsewhere << ".\n";
        } else {
            std::cerr << "The results could not be saved anywhere.\n";
        }
        return kExitBadInput;
    }
    if (receiver.isCompleted()) {
        std::cerr << "Completed: both maps are stored in " << projectPath << ".\n";
        return kExitOk;
    }
    const long long total = static_cast<long long>(s.nbColumns) * s.nbLines;
    std::cerr << "Stopped before line " << receiver.line() + 1 << " of " << s.nbColumns
              << ", cell " << receiver.cell() + 1 << " of " << s.nbLines << ": "
              << receiver.cellsDone() << " of " << total << " cells computed, saved in "
              << projectPath << " (the other cells hold 0).\n";
    return stopSignal == SIGTERM ? 128 + SIGTERM : kExitInterrupted;
}
