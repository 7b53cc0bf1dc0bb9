// tarnivo-cli null: the map-wide check of a computed map against null maps
// of the same data with the coordinates permuted among the individuals.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <numeric>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "common/number_text.h"
#include "common/text_file.h"
#include "engine/computation.h"
#include "engine/row_sweep.h"
#include "project/computation_job.h"
#include "project/grid_section.h"
#include "project/project_file.h"

namespace {

const char* const kHelp =
    "Usage: tarnivo-cli null PROJECT.tnv [--maps K] [--threads N] [--resume]\n"
    "\n"
    "The map-wide check of a computed project: computes K null maps of the same\n"
    "genotype data and settings, each with the coordinates permuted among the\n"
    "individuals (every individual gets another one's X and Y), and compares the\n"
    "project's map with them:\n"
    "  significant cells  p = (1 + null maps with at least as many) / (K + 1)\n"
    "  median bandwidth   p = (1 + null maps with a median at most as large) / (K + 1)\n"
    "A small p: the map shows structure; a large p: its patches may be chance.\n"
    "The result is printed and kept in the project file's record.\n"
    "\n"
    "Null map k (1..K) draws from its own 64-bit word w = splitmix64(splitmix64(S) + k),\n"
    "S the project's seed in use: the permutation (Fisher-Yates from the last\n"
    "individual down, draw j = splitmix64(w + j x 0x9E3779B97F4A7C15), j = 0, 1, ...)\n"
    "and the map, computed with one random stream per row from the seed w >> 32.\n"
    "The p-values do not depend on the number of threads.\n"
    "Progress is shown on stderr. Ctrl-C stops and keeps the finished null maps in\n"
    "PROJECT.tnv.null (exit status 130); --resume goes on from there.\n"
    "\n"
    "Options:\n"
    "  --maps K         null maps (default 99; the smallest p is 1 / (K + 1))\n"
    "  --threads N      threads computing the rows of a null map (default 0: every\n"
    "                   core this process may use)\n"
    "  --resume         go on with the null maps PROJECT.tnv.null keeps; refused when\n"
    "                   the data, the settings, the seed or K differ\n"
    "  --help           show this help\n";

const int kMaxMaps = 99999;

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onNullStopSignal(int signal) {
    stopSignal = signal;
    static const char note[] =
        "\nStopping: the null maps finished so far are kept; press Ctrl-C again to quit at "
        "once.\n";
    ssize_t ignored = ::write(STDERR_FILENO, note, sizeof note - 1);
    (void)ignored;
}

// A stream buffer that drops everything: the engine's word on standard
// output when it sets a computation up has no place in the report.
class DiscardBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The 64-bit word null map k draws from: splitmix64(splitmix64(seed) + k).
std::uint64_t nullMapWord(std::uint32_t seed, int k) {
    return splitmix64(splitmix64(seed) + static_cast<std::uint64_t>(k));
}

// The coordinates of the individuals permuted by the word's stream:
// Fisher-Yates from the last individual down, individual i swapping places
// with j = floor(draw x (i + 1) / 2^64), draw number d (0, 1, ...) being
// splitmix64(word + d x 0x9E3779B97F4A7C15). Individual i gets the
// coordinates of individual order[i]; the first column (1) stays.
myMatrix<double> permutedCoordinates(const myMatrix<double>& coordinates, std::uint64_t word) {
    const int n = coordinates.nx;
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::uint64_t state = word;
    for (int i = n - 1; i > 0; --i) {
        const std::uint64_t draw = splitmix64(state);
        state += 0x9E3779B97F4A7C15ULL;
        const int j = static_cast<int>(
            (static_cast<unsigned __int128>(draw) * static_cast<unsigned>(i + 1)) >> 64);
        std::swap(order[i], order[j]);
    }
    myMatrix<double> permuted = coordinates;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < coordinates.ny; ++c) permuted(i, c) = coordinates(order[i], c);
    return permuted;
}

// A grid value as the project file keeps it (six significant digits), so
// that the null maps are measured as the stored map is.
double asStored(double value) {
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    double read = value;
    std::from_chars(text, written.ptr, read);
    return read;
}

struct MapMeasures {
    long long significant = 0;
    double median = 0.0;
};

// A cell is significant when the search found a significant bandwidth:
// then it is at most the maximum bandwidth, while a cell without one holds
// the search's limit, precision + maximum bandwidth. Halfway between the
// two tells them apart whatever the rounding of the stored values.
MapMeasures measure(const myMatrix<double>& bandwidth, double precision, double maxBandwidth) {
    MapMeasures m;
    const double threshold = maxBandwidth + 0.5 * precision;
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(bandwidth.nx) * bandwidth.ny);
    for (int x = 0; x < bandwidth.nx; ++x) {
        for (int y = 0; y < bandwidth.ny; ++y) {
            const double v = asStored(bandwidth(x, y));
            values.push_back(v);
            if (v < threshold) ++m.significant;
        }
    }
    if (values.empty()) return m;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    m.median = n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    return m;
}

std::string shortest(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

// The side file of a check in progress: the job's fingerprint, K and the
// finished null maps' measures, one line each:
//
//     tarnivo-null 1 for=FINGERPRINT maps=K
//     k S_k M_k
struct NullProgress {
    std::vector<MapMeasures> done;  // null maps 1 .. done.size()
};

std::string progressText(std::uint32_t fingerprint, int maps, const NullProgress& progress) {
    std::string text = "tarnivo-null 1 for=" + hex32(fingerprint) + " maps=" +
                       std::to_string(maps) + "\n";
    for (std::size_t k = 0; k < progress.done.size(); ++k) {
        text += std::to_string(k + 1) + " " + std::to_string(progress.done[k].significant) + " " +
                shortest(progress.done[k].median) + "\n";
    }
    return text;
}

bool writeAtomically(const std::string& path, const std::string& content, std::string& error) {
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    auto fail = [&](int code) {
        error = "Could not write " + path + ": " + std::strerror(code);
        return false;
    };
    if (fd < 0) return fail(errno);
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temporary.c_str());
            return fail(code);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return fail(code);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return fail(code);
    }
    return true;
}

// Reads the side file; false with a reason when it is not one of this job.
bool readProgress(const std::string& path, std::uint32_t fingerprint, int maps,
                  NullProgress& progress, std::string& error) {
    std::string text;
    if (!readWholeFile(path, text)) {
        error = "Cannot resume: there is no map-wide check in progress (" + path +
                " cannot be read).";
        return false;
    }
    const std::vector<std::string> lines = splitLines(text);
    const std::string head =
        "tarnivo-null 1 for=" + hex32(fingerprint) + " maps=" + std::to_string(maps);
    if (lines.empty() || lines[0] != head) {
        error = "Cannot resume: " + path +
                " is the check of other data, settings, seed or number of null maps (run it "
                "again without --resume).";
        return false;
    }
    progress.done.clear();
    for (std::size_t k = 1; k < lines.size(); ++k) {
        if (lines[k].empty()) continue;
        long long index = 0, significant = 0;
        double median = 0.0;
        char extra = 0;
        char medianText[64] = {0};
        if (std::sscanf(lines[k].c_str(), "%lld %lld %63s %c", &index, &significant, medianText,
                        &extra) != 3 ||
            index != static_cast<long long>(progress.done.size()) + 1 || index > maps ||
            significant < 0) {
            error = "Cannot resume: " + path + " is damaged (line " + std::to_string(k + 1) + ").";
            return false;
        }
        const char* end = medianText + std::strlen(medianText);
        const auto result = std::from_chars(medianText, end, median);
        if (result.ec != std::errc() || result.ptr != end) {
            error = "Cannot resume: " + path + " is damaged (line " + std::to_string(k + 1) + ").";
            return false;
        }
        progress.done.push_back({significant, median});
    }
    return true;
}

// Progress on stderr: a bar on a terminal, a line per null map otherwise.
class NullReceiver : public ComputationReceiver {
public:
    NullReceiver(int maps, int nbLines, long long cellsPerMap)
        : maps_(maps), nbLines_(nbLines), cellsPerMap_(cellsPerMap), terminal_(::isatty(STDERR_FILENO) != 0) {}
    void startMap(int k, Computation* computation) {
        map_ = k;
        computation_ = computation;
        cells_ = 0;
    }
    void cellComputed(int cell, int line) override {
        cells_ = static_cast<long long>(line) * nbLines_ + cell;
        if (stopSignal != 0 && computation_ != nullptr) computation_->requestPause();
        draw(false);
    }
    void mapDone() {
        cells_ = cellsPerMap_;
        if (terminal_) {
            draw(true);
        } else {
            std::cerr << "null map " << map_ << " of " << maps_ << " done\n";
        }
    }
    void finish() {
        if (terminal_ && drawn_) std::cerr << "\n";
    }

private:
    void draw(bool force) {
        if (!terminal_) return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        drawn_ = true;
        const double total = static_cast<double>(maps_) * cellsPerMap_;
        const double done = static_cast<double>(map_ - 1) * cellsPerMap_ + cells_;
        const double fraction = total > 0 ? std::min(1.0, done / total) : 1.0;
        const int width = 24;
        const int filled = static_cast<int>(width * fraction);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(width - filled), '-');
        char text[96];
        std::snprintf(text, sizeof text, "null map %d of %d  %5.1f%%", map_, maps_,
                      100.0 * fraction);
        std::cerr << "\r[" << bar << "] " << text << "\033[K" << std::flush;
    }

    int maps_;
    int nbLines_;
    long long cellsPerMap_;
    bool terminal_;
    int map_ = 0;
    long long cells_ = 0;
    Computation* computation_ = nullptr;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// Reads a whole number option in [1, limit] or [0, limit].
bool wholeOption(const std::string& text, int lowest, int limit, int& value) {
    if (text.size() > 6 || !isNumberText(text, kOptionWhole)) return false;
    value = std::atoi(text.c_str());
    return value >= lowest && value <= limit;
}

std::string pText(double p) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", p);
    return text;
}

}  // namespace

int runNull(const std::vector<std::string>& args) {
    Arguments arguments;
    std::string error;
    if (!arguments.parse(args, {"--maps", "--threads"}, {"--resume", "--help"}, error))
        return usageError("null", error);
    if (arguments.has("--help")) {
        std::cout << kHelp;
        return kExitOk;
    }
    if (arguments.positional().size() != 1) {
        return usageError("null", arguments.positional().empty() ? "missing PROJECT.tnv file"
                                                                 : "too many arguments");
    }
    int maps = 99;
    if (const std::string* value = arguments.value("--maps")) {
        if (!wholeOption(*value, 1, kMaxMaps, maps)) {
            return usageError("null", "--maps expects a whole number of null maps from 1 to " +
                                          std::to_string(kMaxMaps) + ", not '" + *value + "'");
        }
    }
    int threads = 0;
    if (const std::string* value = arguments.value("--threads")) {
        if (!wholeOption(*value, 0, 999999, threads)) {
            return usageError("null", "--threads expects a whole number (0: every core), not '" +
                                          *value + "'");
        }
    }
    const bool resume = arguments.has("--resume");
    const std::string projectPath = arguments.positional()[0];
    const std::string sidePath = projectPath + ".null";

    ComputationJob job;
    if (!openComputationJob(projectPath, true, job, error)) {
        std::cerr << error << "\n";
        return kExitBadInput;
    }
    const ComputationSettings& s = job.settings;
    // The project's map: complete, and of these data and settings.
    const std::string notComputed = "The map of " + projectPath +
                                    " is not computed yet: compute it first ('tarnivo-cli "
                                    "compute " +
                                    projectPath + "'), then check it.";
    if (job.storedStatus == RecordStatus::damaged || job.storedStatus == RecordStatus::unknown) {
        std::cerr << "The map of " << projectPath << " cannot be checked: " << job.storedProblem
                  << ".\n";
        return kExitBadInput;
    }
    if (job.storedStatus == RecordStatus::ok &&
        (!job.stored.complete || job.stored.sliceCount > 0)) {
        std::cerr << "The map of " << projectPath
                  << " is not complete: finish it first ('tarnivo-cli compute " << projectPath
                  << " --resume'), then check it.\n";
        return kExitBadInput;
    }
    if (job.storedStatus == RecordStatus::ok && job.stored.hasFingerprint &&
        job.stored.fingerprint != job.fingerprint) {
        std::cerr << "The map of " << projectPath
                  << " was computed from other genotype data or settings: compute it again "
                     "('tarnivo-cli compute "
                  << projectPath << "'), then check it.\n";
        return kExitBadInput;
    }
    myMatrix<double> bandwidth, systemic;
    if (!readStoredGrids(projectPath, s.nbColumns, s.nbLines, bandwidth, systemic)) {
        std::cerr << notComputed << "\n";
        return kExitBadInput;
    }

    const double precision = job.engine.precision, maxBandwidth = job.engine.maxBandwidth;
    const MapMeasures observed = measure(bandwidth, precision, maxBandwidth);

    NullProgress progress;
    if (resume) {
        if (!readProgress(sidePath, job.fingerprint, maps, progress, error)) {
            std::cerr << error << "\n";
            return kExitBadInput;
        }
        std::cerr << "Resuming: " << progress.done.size() << " of " << maps
                  << " null maps were computed.\n";
    }

    std::cerr << "Checking the map of " << projectPath << " (" << s.nbColumns << " x "
              << s.nbLines << " cells) against " << maps
              << " null maps with the coordinates permuted among " << s.nbIndividuals
              << " individuals.\n";

    struct sigaction action {};
    action.sa_handler = onNullStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    struct sigaction previousInt {}, previousTerm {};
    stopSignal = 0;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);

    const long long cellsPerMap = static_cast<long long>(s.nbColumns) * s.nbLines;
    NullReceiver receiver(maps, s.nbLines, cellsPerMap);
    std::string writeError;
    DiscardBuffer discard;
    while (static_cast<int>(progress.done.size()) < maps && stopSignal == 0) {
        const int k = static_cast<int>(progress.done.size()) + 1;
        const std::uint64_t word = nullMapWord(job.engine.seed, k);
        EngineSettings settings = job.engine;
        settings.streams = RandomStreams::rows;
        settings.seed = static_cast<std::uint32_t>(word >> 32);
        settings.threads = threads;
        const myMatrix<double> coordinates = permutedCoordinates(job.data.coordinates, word);
        std::streambuf* out = std::cout.rdbuf(&discard);
        Computation computation(settings, coordinates, job.data.genotypes);
        std::cout.rdbuf(out);
        receiver.startMap(k, &computation);
        computation.setReceiver(&receiver);
        if (computation.run() != Computation::RunResult::completed) break;
        progress.done.push_back(measure(computation.bandwidthGrid(), precision, maxBandwidth));
        receiver.mapDone();
        if (!writeAtomically(sidePath, progressText(job.fingerprint, maps, progress),
                             writeError))
            break;
    }
    receiver.finish();
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);

    if (!writeError.empty()) {
        std::cerr << writeError << "\n";
        return kExitBadInput;
    }
    const int done = static_cast<int>(progress.done.size());
    if (done < maps) {
        std::cerr << "Stopped: " << done << " of " << maps << " null maps computed, kept in "
                  << sidePath << "; 'tarnivo-cli null " << projectPath << " --maps " << maps
                  << " --resume' goes on.\n";
        return stopSignal == SIGTERM ? 128 + SIGTERM : kExitInterrupted;
    }

    ComputationRecord::NullCheck check;
    check.maps = maps;
    check.significant = observed.significant;
    check.median = observed.median;
    for (const MapMeasures& m : progress.done) {
        if (m.significant >= observed.significant) ++check.hitsCells;
        if (m.median <= observed.median) ++check.hitsMedian;
    }

    ComputationRecord record;
    if (job.storedStatus == RecordStatus::ok) {
        record = job.stored;
    } else {
        record.options = job.record.options;
    }
    record.hasNull = true;
    record.null = check;
    if (!writeProjectFile(projectPath, job.record, &bandwidth, &systemic, std::string(), &error,
                          &record)) {
        std::cerr << error << "\nThe null maps stay in " << sidePath
                  << "; 'tarnivo-cli null " << projectPath << " --maps " << maps
                  << " --resume' writes the result.\n";
        return kExitBadInput;
    }
    ::unlink(sidePath.c_str());

    std::cout << "Map-wide check of " << projectPath << " against " << maps
              << " null maps (coordinates permuted among the individuals):\n"
              << "  significant cells: " << check.significant << " of " << cellsPerMap
              << "; null maps with as many or more: " << check.hitsCells << " of " << maps
              << "; p = " << pText(check.pCells()) << "\n"
              << "  median bandwidth: " << shortest(check.median)
              << "; null maps with a median as small or smaller: " << check.hitsMedian << " of "
              << maps << "; p = " << pText(check.pMedian()) << "\n"
              << "A small p: the map shows structure; a large p: its patches may be chance.\n";
    std::cerr << "The result is stored in " << projectPath << ".\n";
    return std::cout ? kExitOk : kExitBadInput;
}
