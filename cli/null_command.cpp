// tarnivo-cli null: the map-wide check of a computed map against null maps
// of the same data with the coordinates permuted among the individuals.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "common/number_text.h"
#include "engine/map_wide_check.h"
#include "project/map_wide_check_job.h"
#include "project/project_file.h"

namespace {

// Printed whole on --help, before the project file or any other option is looked at.
const char* const kHelp =
    "Usage: tarnivo-cli null PROJECT.tnv [--maps K] [--lines N --columns N] [--fdr P]\n"
    "                        [--threads N] [--resume]\n"
    "       tarnivo-cli null PROJECT.tnv --slice I/N --output PART [options] [--resume]\n"
    "\n"
    "The map-wide check of a computed project: computes K null maps of the same\n"
    "genotype data and settings, each with the coordinates permuted among the\n"
    "individuals (every individual gets another one's X and Y), and compares the\n"
    "project's map with them:\n"
    "  median bandwidth   p = (1 + null maps with a median at most as large) / (K + 1)\n"
    "  significant cells  p = (1 + null maps with at least as many) / (K + 1)\n"
    "and counts the null maps significant in every cell. On the map's own grid it\n"
    "also compares every cell: p = (1 + null maps whose bandwidth there is at most\n"
    "the map's) / (K + 1), and the cells significant after the Benjamini-Hochberg\n"
    "procedure at the false discovery rate P.\n"
    "A small p: the map shows structure; a large p: its patches may be chance.\n"
    "The result is printed and kept in the project file.\n"
    "\n"
    "Null map k (1..K) draws from its own 64-bit word w = splitmix64(splitmix64(S) + k),\n"
    "S the project's seed in use: the permutation (Fisher-Yates from the last\n"
    "individual down, draw j = splitmix64(w + j x 0x9E3779B97F4A7C15), j = 0, 1, ...)\n"
    "and the map, computed with one random stream per map column from the seed w >> 32.\n"
    "The result does not depend on the number of threads, processes or slices.\n"
    "Progress is shown on stderr. Ctrl-C stops and keeps the finished null maps in\n"
    "PROJECT.tnv.null (exit status 130); --resume goes on from there.\n"
    "\n"
    "Options:\n"
    "  --maps K         null maps (default 99; the smallest p is 1 / (K + 1))\n"
    "  --lines N        map lines and map columns of the check's own grid (default\n"
    "  --columns N      the project's); on another grid than the map's the map is\n"
    "                   computed again on it, and cells are not compared one by one\n"
    "  --fdr P          false discovery rate of the cells in percent (default 5)\n"
    "  --threads N      threads computing the map columns of a map (default 0: every core\n"
    "                   this process may use)\n"
    "  --slice I/N      compute only the I-th of N near-equal runs of the null maps,\n"
    "                   into the part file PART (for job arrays); join the parts with\n"
    "                   'tarnivo-cli merge PROJECT.tnv PART...'\n"
    "  --output PART    the part file of a slice\n"
    "  --resume         go on with the null maps PROJECT.tnv.null (or PART) keeps;\n"
    "                   refused when the data, the settings, the seed, K or the grid\n"
    "                   differ\n"
    "  --help           show this help\n";

// Set only by the signal handler, to the number of the signal caught. The receiver polls it
// between cells to ask for a pause. runNull reads it before the run, to skip the run, and at the
// end, to choose the exit status.
volatile std::sig_atomic_t stopSignal = 0;

// Installed with SA_RESETHAND, so the first SIGINT or SIGTERM only records itself and writes the
// note. The disposition is then back to the default, so a second Ctrl-C ends the process at once.
// Only write(2) is used here because a handler may call only async-signal-safe functions.
extern "C" void onNullStopSignal(int signal) {
    stopSignal = signal;
    static const char note[] =
        "\nStopping: the null maps finished so far are kept; press Ctrl-C again to quit at "
        "once.\n";
    // sizeof note - 1 leaves out the terminating NUL. A short or failed write is ignored, since
    // nothing more can be done about it inside a handler.
    ssize_t ignored = ::write(STDERR_FILENO, note, sizeof note - 1);
    (void)ignored;
}

// Progress on stderr (a bar on a terminal, a line per map otherwise), the
// tally file written after every map, and a pause asked after a signal or
// a failed write.
class NullReceiver : public MapWideCheckReceiver {
public:
    // units is the number of maps this run or slice covers. unitsBefore is the number a resumed
    // tally already holds, so the bar starts where the earlier run stopped. Whether stderr is a
    // terminal is tested once, here.
    NullReceiver(const MapWideCheckJob& job, const std::string& tallyPath, int sliceIndex,
                 int sliceCount, int units, int unitsBefore, long long cellsPerMap)
        : job_(job),
          tallyPath_(tallyPath),
          sliceIndex_(sliceIndex),
          sliceCount_(sliceCount),
          units_(units),
          unitsDone_(unitsBefore),
          cellsPerMap_(cellsPerMap),
          terminal_(::isatty(STDERR_FILENO) != 0) {}
    // Must be called before the check runs: until then check_ is null and the callbacks cannot ask
    // for a pause.
    void attach(MapWideCheck* check) { check_ = check; }
    // Called as cells are computed, so a Ctrl-C pauses the check at the next cell rather than at
    // the end of the map in progress. The bar is redrawn at most every 100 ms.
    void cellComputed(int unit, long long cells) override {
        unit_ = unit;
        cells_ = cells;
        if (stopSignal != 0 && check_ != nullptr) check_->requestPause();
        draw(false);
    }
    // Unit 0 is the map computed again on the check's own grid; units 1..K are the null maps. The
    // tally file is rewritten after each map, so a stop loses at most the map in progress. After
    // the first failed write, no more writes are tried, the run is paused, and the message is kept
    // for runNull.
    void unitDone(int unit, const MapWideTally& tally) override {
        unit_ = unit;
        cells_ = 0;
        ++unitsDone_;
        if (writeError_.empty() &&
            !writeMapWideTally(tallyPath_, job_, tally, sliceIndex_, sliceCount_, writeError_) &&
            check_ != nullptr)
            check_->requestPause();
        // Forced, so a finished map shows even when the last draw was less than 100 ms ago.
        if (terminal_) {
            draw(true);
        } else if (unit == 0) {
            std::cerr << "the map on the check's grid done\n";
        } else {
            std::cerr << "null map " << unit << " of " << job_.settings.maps << " done\n";
        }
    }
    // The bar redraws one line with carriage returns; this ends that line so later messages start
    // on a new one.
    void finish() {
        if (terminal_ && drawn_) std::cerr << "\n";
    }
    const std::string& writeError() const { return writeError_; }

private:
    // The fraction counts cells over all maps of the run. Example: 3 maps of 1000 cells, 1 done
    // and 250 cells into the next, gives (1000 + 250) / 3000 = 41.7 %, which is 10 of the 24
    // marks.
    void draw(bool force) {
        if (!terminal_) return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        drawn_ = true;
        const double total = static_cast<double>(units_) * cellsPerMap_;
        const double done = static_cast<double>(unitsDone_) * cellsPerMap_ + cells_;
        // A total of 0, with no maps or no cells, shows a full bar instead of dividing by zero.
        // min keeps the bar from going past full.
        const double fraction = total > 0 ? std::min(1.0, done / total) : 1.0;
        const int width = 24;
        const int filled = static_cast<int>(width * fraction);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(width - filled), '-');
        char text[96];
        if (unit_ == 0)
            std::snprintf(text, sizeof text, "the map on the check's grid  %5.1f%%",
                          100.0 * fraction);
        else
            std::snprintf(text, sizeof text, "null map %d of %d  %5.1f%%", unit_,
                          job_.settings.maps, 100.0 * fraction);
        // \r returns to the start of the line, and ESC[K clears what a longer earlier text left
        // behind.
        std::cerr << "\r[" << bar << "] " << text << "\033[K" << std::flush;
    }

    // Held by reference: the job must outlive the receiver, as it does in runNull.
    const MapWideCheckJob& job_;
    std::string tallyPath_;
    int sliceIndex_, sliceCount_;
    int units_;
    int unitsDone_;
    long long cellsPerMap_;
    bool terminal_;
    MapWideCheck* check_ = nullptr;
    int unit_ = 0;
    long long cells_ = 0;
    bool drawn_ = false;
    std::string writeError_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// Reads a whole number option in [lowest, limit].
bool wholeOption(const std::string& text, int lowest, int limit, int& value) {
    // More than 9 characters is refused before atoi, so the value always fits in an int.
    // kOptionWhole accepts digits only, so a sign, a space or a point is refused. Example: "0" for
    // --maps passes the syntax but fails the lowest value of 1.
    if (text.size() > 9 || !isNumberText(text, kOptionWhole)) return false;
    value = std::atoi(text.c_str());
    return value >= lowest && value <= limit;
}

// What the command line adds to the core's refusal: the command that helps.
std::string refusalHint(MapWideRefusal refusal, const std::string& projectPath) {
    // Only the refusals that a compute run can clear get a hint. Every other refusal gets an empty
    // string, and runNull then leaves the core's message as it is.
    switch (refusal) {
        case MapWideRefusal::notComputed:
        case MapWideRefusal::otherData:
            return " ('tarnivo-cli compute " + projectPath + "')";
        case MapWideRefusal::notComplete:
            return " ('tarnivo-cli compute " + projectPath + " --resume')";
        default:
            return std::string();
    }
}

// The check's request from the options.
bool nullRequestOptions(const Arguments& arguments, const std::string& command,
                        MapWideCheckRequest& request, int& status) {
    // An option left out keeps the request's default. The first bad option sets status through
    // usageError and ends the parsing.
    if (const std::string* value = arguments.value("--maps")) {
        if (!wholeOption(*value, 1, kMaxNullMaps, request.maps)) {
            status = usageError(command, "--maps expects a whole number of null maps from 1 to " +
                                             std::to_string(kMaxNullMaps) + ", not '" + *value +
                                             "'");
            return false;
        }
    }
    const std::string* lines = arguments.value("--lines");
    const std::string* columns = arguments.value("--columns");
    // --lines and --columns are each checked alone; nothing here requires that they come together.
    if (lines != nullptr && !wholeOption(*lines, 2, 999999999, request.lines)) {
        status = usageError(command, "--lines expects a whole number of map lines of at least 2, "
                                     "not '" + *lines + "'");
        return false;
    }
    if (columns != nullptr && !wholeOption(*columns, 2, 999999999, request.columns)) {
        status = usageError(command, "--columns expects a whole number of map columns of at "
                                     "least 2, not '" + *columns + "'");
        return false;
    }
    if (const std::string* value = arguments.value("--fdr")) {
        // atof runs before the syntax test, but its value is used only once the test passes. Both
        // bounds are exclusive: "5" becomes 0.05, while "0" and "100" are refused.
        const double percent = std::atof(value->c_str());
        if (value->size() > 12 || !isNumberText(*value, kOptionDecimal) || !(percent > 0.0) ||
            !(percent < 100.0)) {
            status = usageError(command, "--fdr expects a false discovery rate in percent, above "
                                         "0 and below 100 (5 for 5 %), not '" + *value + "'");
            return false;
        }
        request.fdr = percent / 100.0;
    }
    return true;
}

}  // namespace

// Parses the options and opens the project's check. The check may be narrowed to a slice and may
// resume a stored tally. It then runs with Ctrl-C turned into a pause. When complete, a slice's
// tally goes into its part file; otherwise the result is stored in the project and the progress
// file is removed.
int runNull(const std::vector<std::string>& args) {
    Arguments arguments;
    std::string error;
    if (!arguments.parse(args, {"--maps", "--threads", "--lines", "--columns", "--fdr", "--slice",
                                "--output"},
                         {"--resume", "--help"}, error))
        return usageError("null", error);
    if (arguments.has("--help")) {
        std::cout << kHelp;
        return kExitOk;
    }
    if (arguments.positional().size() != 1) {
        return usageError("null", arguments.positional().empty() ? "missing PROJECT.tnv file"
                                                                 : "too many arguments");
    }
    MapWideCheckRequest request;
    int status = kExitOk;
    if (!nullRequestOptions(arguments, "null", request, status)) return status;
    // --threads is parsed here rather than in nullRequestOptions; 0 is allowed.
    if (const std::string* value = arguments.value("--threads")) {
        if (!wholeOption(*value, 0, 999999, request.threads)) {
            return usageError("null", "--threads expects a whole number (0: every core), not '" +
                                          *value + "'");
        }
    }
    int sliceIndex = 0, sliceCount = 0;
    const std::string* slice = arguments.value("--slice");
    const std::string* output = arguments.value("--output");
    if (slice != nullptr && !readSliceOption(*slice, sliceIndex, sliceCount)) {
        return usageError("null", "--slice expects I/N with 1 <= I <= N, such as 2/8, not '" +
                                      *slice + "'");
    }
    // A slice and a part file come only together. Comparing the two null tests catches either one
    // given alone.
    if ((slice != nullptr) != (output != nullptr)) {
        return usageError("null", slice != nullptr ? "--slice needs --output PART (the part file)"
                                                   : "--output is for the part file of a --slice");
    }
    const bool resume = arguments.has("--resume");
    const std::string projectPath = arguments.positional()[0];
    // If the part file were the project file, the tally writes would replace the project itself.
    if (output != nullptr && absolutePath(*output) == absolutePath(projectPath))
        return usageError("null", "the part file must not be the project file itself");
    // Without a slice, the finished maps are kept in the progress file beside the project; with a
    // slice, they go straight into the part file.
    const std::string tallyPath = output != nullptr ? *output : mapWideProgressPath(projectPath);

    MapWideCheckJob job;
    MapWideRefusal refusal = MapWideRefusal::none;
    // On a refusal, the hint goes before the message's final period: "...X." becomes "...X
    // ('tarnivo-cli compute P')." A message without a final period, or a refusal without a hint,
    // is printed unchanged.
    if (!openMapWideCheck(projectPath, request, job, error, &refusal)) {
        if (!error.empty() && error.back() == '.' &&
            !refusalHint(refusal, projectPath).empty()) {
            error.pop_back();
            error += refusalHint(refusal, projectPath) + ".";
        }
        std::cerr << error << "\n";
        return kExitBadInput;
    }
    const std::unique_ptr<MapWideCheck> check = makeMapWideCheck(job);
    // The slice's range is worked out relative to the check's units, then shifted by firstUnit.
    // limitUnits makes the check compute only that range.
    int firstUnit = check->firstUnit(), endUnit = check->endUnit();
    if (slice != nullptr) {
        int first = 0, end = 0;
        sliceRows(check->endUnit() - check->firstUnit(), sliceIndex, sliceCount, first, end);
        firstUnit = check->firstUnit() + first;
        endUnit = check->firstUnit() + end;
        check->limitUnits(firstUnit, endUnit);
    }
    // The command shown in the stop and failure messages. It repeats K, the grid only when it
    // differs from the map's, and the slice options, so that adding --resume matches the stored
    // tally.
    const std::string again = "tarnivo-cli null " + projectPath + " --maps " +
                              std::to_string(request.maps) +
                              (job.onMapGrid ? std::string()
                                             : " --lines " + std::to_string(job.settings.engine.nbLines) +
                                                   " --columns " +
                                                   std::to_string(job.settings.engine.nbColumns)) +
                              (slice != nullptr ? " --slice " + *slice + " --output " + *output
                                                : std::string());
    // Resuming is refused in three cases, tested in turn: no tally file, a tally that cannot be
    // read for this job, and a tally from another slice or one that resumeFrom rejects.
    if (resume) {
        StoredTally stored;
        // Tested first, so that a missing file gets its own message instead of a read error.
        if (::access(tallyPath.c_str(), F_OK) != 0) {
            std::cerr << "Cannot resume: there is no map-wide check in progress (" << tallyPath
                      << " cannot be read).\n";
            return kExitBadInput;
        }
        if (!readMapWideTally(tallyPath, job, stored, error)) {
            if (!error.empty() && error.back() == '.') error.pop_back();
            std::cerr << "Cannot resume: " << error << " (run it again without --resume).\n";
            return kExitBadInput;
        }
        // Both slice values stay 0 without --slice, so a tally stored by an unsliced run resumes
        // only an unsliced run, and a sliced tally only the same slice.
        if (stored.sliceIndex != sliceIndex || stored.sliceCount != sliceCount ||
            !check->resumeFrom(stored.tally)) {
            std::cerr << "Cannot resume: " << tallyPath
                      << " holds another slice of the check (run it again without --resume).\n";
            return kExitBadInput;
        }
        std::cerr << "Resuming: " << stored.tally.unitsDone() << " of " << endUnit - firstUnit
                  << " maps were computed.\n";
    }

    // The grid shown first is the project's map; the check's own grid is added only when it
    // differs.
    std::cerr << "Checking the map of " << projectPath << " (" << job.project.settings.nbLines
              << " lines, " << job.project.settings.nbColumns << " columns) against "
              << request.maps << " null maps with the coordinates permuted among "
              << job.project.settings.nbIndividuals << " individuals";
    if (!job.onMapGrid)
        std::cerr << ", on a grid of " << job.settings.engine.nbLines << " lines and "
                  << job.settings.engine.nbColumns << " columns";
    if (slice != nullptr) std::cerr << ", slice " << sliceIndex << " of " << sliceCount;
    std::cerr << ".\n";

    // The handlers are installed only after every check has passed, and the previous ones are put
    // back after the run. stopSignal is reset so that a signal from an earlier call does not pause
    // this one.
    struct sigaction action {};
    action.sa_handler = onNullStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    struct sigaction previousInt {}, previousTerm {};
    stopSignal = 0;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);

    // The done count is read after any resume, so the bar starts at the maps the tally already
    // holds.
    NullReceiver receiver(job, tallyPath, sliceIndex, sliceCount, endUnit - firstUnit,
                          check->tally().unitsDone(), check->cellsPerMap());
    receiver.attach(check.get());
    check->setReceiver(&receiver);
    // A signal caught before this point skips the run. The check is then incomplete, and the stop
    // message follows.
    if (stopSignal == 0) check->run();
    receiver.finish();
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);

    // A failed tally write decides the outcome before completeness is looked at, since the file on
    // disk may then lag behind the maps computed.
    if (!receiver.writeError().empty()) {
        std::cerr << receiver.writeError() << "\n";
        return kExitBadInput;
    }
    const int done = check->tally().unitsDone();
    if (!check->complete()) {
        std::cerr << "Stopped: " << done << " of " << endUnit - firstUnit
                  << " maps computed, kept in " << tallyPath << "; '" << again
                  << " --resume' goes on.\n";
        // Example: SIGTERM gives 128 + 15 = 143; a Ctrl-C gives kExitInterrupted.
        return stopSignal == SIGTERM ? 128 + SIGTERM : kExitInterrupted;
    }
    if (slice != nullptr) {
        // Also when the part was complete already: the file says so.
        if (!writeMapWideTally(tallyPath, job, check->tally(), sliceIndex, sliceCount, error)) {
            std::cerr << error << "\n";
            return kExitBadInput;
        }
        // Each slice stops here; only a run without --slice computes and stores the result.
        std::cerr << "Slice " << sliceIndex << " of " << sliceCount << " done: its " << done
                  << " maps are in " << tallyPath << "; 'tarnivo-cli merge " << projectPath
                  << " PART...' joins the parts.\n";
        return kExitOk;
    }

    // The result is stored before the progress file is removed, so a failed store still leaves the
    // null maps for a later --resume.
    const MapWideResult result = check->result();
    if (!storeMapWideResult(job, result, error)) {
        std::cerr << error << "\nThe null maps stay in " << tallyPath << "; '" << again
                  << " --resume' writes the result.\n";
        return kExitBadInput;
    }
    ::unlink(tallyPath.c_str());
    std::cout << mapWideReport(job, result);
    std::cerr << "The result is stored in " << projectPath << ".\n";
    // The exit status also reports whether the report reached stdout, for example when stdout is a
    // closed pipe.
    return std::cout ? kExitOk : kExitBadInput;
}
