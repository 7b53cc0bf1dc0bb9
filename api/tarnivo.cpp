// The C interface of libtarnivo (api/tarnivo.h) over the core: every
// function turns the core's results and exceptions into a status and a
// message kept by its handle; nothing but C types leaves this file.
#include "api/tarnivo.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/io_module.h"
#include "common/number_text.h"
#include "common/text_file.h"
#include "engine/computation.h"
#include "engine/map_wide_check.h"
#include "genotypes/genotype_file.h"
#include "genotypes/heterozygote_deficit.h"
#include "genotypes/import.h"
#include "maps/map_export.h"
#include "maps/map_source.h"
#include "maps/raster_export.h"
#include "project/computation_job.h"
#include "project/defaults.h"
#include "project/grid_section.h"
#include "project/map_wide_check_job.h"
#include "project/project_file.h"
#include "project/settings.h"
#include "tarnivo_version.h"

namespace {

// Given back by every *_message getter in place of a message when its handle is NULL; being a
// string literal, it stays valid for as long as the caller keeps it.
const char* const kNullHandle = "no handle (NULL)";

// A failure with its status, thrown inside this file only.
struct Failure {
    // One of the TARNIVO_ status codes; guarded returns it to the C caller unchanged.
    int status;
    std::string message;
};

// Never returns: each check in this file depends on the throw to leave the lambda, so no step
// after a failed check runs and the handle's state stays as it was.
[[noreturn]] void fail(int status, const std::string& message) { throw Failure{status, message}; }

// Runs `body`, turning every exception into a status and the handle's
// message; the message is cleared on success.
template <typename Body>
int guarded(std::string& message, Body body) {
    // The handlers run from the most specific to the most general. Because std::bad_alloc derives
    // from std::exception, putting the std::exception handler first would report running out of
    // memory as an internal error.
    try {
        // The message is cleared before the body runs, so an earlier failure's text does not
        // outlive a later success. A body may still set its own message after this, as the compute
        // and map-wide check calls do when they are stopped.
        message.clear();
        // The body returns either a TARNIVO_ status or an int; either way the result passes
        // through as the return value of the C call.
        return static_cast<int>(body());
    } catch (const Failure& f) {
        message = f.message;
        return f.status;
    } catch (const ImportError& e) {
        message = e.what();
        return TARNIVO_ERROR_DATA;
    } catch (const std::bad_alloc&) {
        message = "Not enough memory for this data and these settings.";
        return TARNIVO_ERROR_MEMORY;
    } catch (const std::exception& e) {
        message = std::string("Internal error: ") + e.what();
        return TARNIVO_ERROR_INTERNAL;
    } catch (...) {
        message = "Internal error: an unknown exception.";
        return TARNIVO_ERROR_INTERNAL;
    }
}

// The name/value pairs of an options list, each name checked against
// `known`; `flags` take "1" or "0".
struct Options {
    // The pairs are kept in the order given, duplicates included.
    std::vector<std::pair<std::string, std::string>> pairs;
    // Returns the last pair with that name, so a repeated option takes its last value:
    // {"crs","A","crs","B"} gives "B". The pointer points into `pairs` and is valid only while
    // this Options object lives.
    const std::string* value(const std::string& name) const {
        const std::string* found = nullptr;
        for (const auto& p : pairs)
            if (p.first == name) found = &p.second;
        return found;
    }
    // An absent flag and a flag given as "0" both read as false.
    bool flag(const std::string& name) const {
        const std::string* v = value(name);
        return v != nullptr && *v == "1";
    }
};

Options readOptions(const char* const* list, const std::vector<std::string>& known,
                    const std::vector<std::string>& flags = {}) {
    // The list is a NULL-terminated run of name, value pairs: names sit at even positions and
    // values at odd ones. A NULL list means no options.
    Options out;
    if (list == nullptr) return out;
    // The loop stops at a NULL name. Because k advances by 2, a NULL in a value position is caught
    // below instead of being read past.
    for (std::size_t k = 0; list[k] != nullptr; k += 2) {
        const std::string name = list[k];
        // An odd-length list such as {"crs", NULL} ends here with an argument error, before
        // anything is read beyond the terminator.
        if (list[k + 1] == nullptr) fail(TARNIVO_ERROR_ARGUMENT, "The option '" + name + "' has no value.");
        const std::string value = list[k + 1];
        bool isFlag = false, isKnown = false;
        // A name may be a flag or an ordinary option. Flags must have the value "0" or "1"; any
        // other value for a flag is refused.
        for (const std::string& f : flags) isFlag = isFlag || f == name;
        for (const std::string& n : known) isKnown = isKnown || n == name;
        if (!isFlag && !isKnown) fail(TARNIVO_ERROR_ARGUMENT, "Unknown option '" + name + "'.");
        if (isFlag && value != "0" && value != "1")
            fail(TARNIVO_ERROR_ARGUMENT, "The option '" + name + "' takes 1 or 0, not '" + value + "'.");
        // Only names that passed both checks are kept, so every later value() lookup sees options
        // that are known and well formed.
        out.pairs.emplace_back(name, value);
    }
    return out;
}

bool fileExists(const std::string& path) {
    // Any stat failure counts as "does not exist", including a permission error. A directory
    // counts as existing.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string trimmedEnd(std::string text) {
    // Strips trailing line breaks, spaces and tabs, so a .prj text of "WKT\r\n" becomes "WKT".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '\t'))
        text.pop_back();
    return text;
}

// ------------------------------------------------------------------ data

// The individuals as the genotype file holds them, and where they came from.
struct DataSet {
    // The number of identifiers is the number of individuals; x, y and alleles must be sized to
    // match it.
    std::vector<std::string> ids;
    // Whole-number coordinates, one pair per individual.
    std::vector<long long> x, y;
    // Individual i's alleles start at i*2*loci, and locus l's pair sits at offsets 2l and 2l+1.
    // With 3 loci, individual 2 starts at index 12 and its locus-1 pair is at indexes 14 and 15.
    std::vector<int> alleles;  // individuals x 2 x loci
    int loci = 0;
    // Set only from an import preview's coordinate factor; data read from a genotype file keep
    // 1.0.
    double factor = 1.0;
    // Coordinate-system text; empty when the data have none.
    std::string wkt;
    std::string path;  // absolute, empty when none
    // The matrices the core works on. They must mirror ids, x, y and alleles, so they are rebuilt
    // by build() or taken straight from the loaded file.
    GenotypeData genotype;

    int individuals() const { return static_cast<int>(ids.size()); }

    // The matrices the computation takes.
    void build() {
        // Column 0 of the coordinates keeps the fill value 1.0, and x and y go in columns 1 and 2.
        // The genotype table has 2n rows: first alleles in rows 0 to n-1, second alleles in rows n
        // to 2n-1. With n=4, individual 1's second allele is in row 5.
        const int n = individuals();
        GenotypeData g;
        g.coordinates = myMatrix<double>(n, 3, 1.0);
        g.genotypes = GenotypeTable(n, loci, 0.0);
        for (int i = 0; i < n; ++i) {
            const double xi = static_cast<double>(x[i]), yi = static_cast<double>(y[i]);
            g.coordinates(i, 1) = xi;
            g.coordinates(i, 2) = yi;
            // The first individual seeds all four bounds; each later one widens them. With no
            // individuals, the bounds stay as GenotypeData sets them.
            if (i == 0 || xi < g.minX) g.minX = xi;
            if (i == 0 || xi > g.maxX) g.maxX = xi;
            if (i == 0 || yi < g.minY) g.minY = yi;
            if (i == 0 || yi > g.maxY) g.maxY = yi;
            const int* a = alleles.data() + static_cast<std::size_t>(i) * 2 * loci;
            for (int l = 0; l < loci; ++l) {
                g.genotypes.set(i, l, a[2 * l]);
                g.genotypes.set(n + i, l, a[2 * l + 1]);
            }
        }
        // The new matrices are built in a local object and moved in only at the end, so `genotype`
        // is replaced in one step.
        genotype = std::move(g);
    }

    // What the import's writer takes.
    void asImported(ImportedGenotypes& data, ResolvedCoordinates& coordinates) const {
        // Copies the data into the import writer's form. Loci are named "1" to "loci", since a
        // data set keeps no locus names.
        const int n = individuals();
        data.ids = ids;
        data.alleles.resize(n);
        for (int i = 0; i < n; ++i) {
            const int* a = alleles.data() + static_cast<std::size_t>(i) * 2 * loci;
            // Row i receives exactly 2*loci alleles in the data set's own pair order.
            data.alleles.assign(i, a, a + 2 * loci);
        }
        for (int l = 0; l < loci; ++l) data.loci.push_back(std::to_string(l + 1));
        coordinates.x = x;
        coordinates.y = y;
        coordinates.wkt = wkt;
    }
};

// The identifiers of a genotype file that passed the check, as its reader
// takes the lines.
std::vector<std::string> genotypeFileIds(const std::string& path, int individuals) {
    // Takes each individual's identifier straight from the file text. For each of `individuals`
    // lines, it skips leading CRs, takes the characters up to the first space, tab, CR or newline,
    // then skips the rest of the line. Line k is read as individual k. If the text runs out early,
    // the remaining identifiers are empty strings.
    std::string raw, reason;
    if (!readWholeFile(path, raw, &reason))
        fail(TARNIVO_ERROR_FILE, "Could not read the genotype file " + path + ": " + reason);
    std::vector<std::string> ids;
    std::size_t pos = 0;
    const std::size_t size = raw.size();
    for (int i = 0; i < individuals; ++i) {
        while (pos < size && raw[pos] == '\r') ++pos;
        std::string id;
        while (pos < size) {
            const char c = raw[pos++];
            // The identifier ends at the first separator. For "a1 10 20 ..." the result is "a1".
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                // A newline that ends the identifier is stepped back over, so the skip loop below
                // consumes it as this line's end. Without this, the loop would skip the whole next
                // line and misalign every identifier after it.
                if (c == '\n') --pos;
                break;
            }
            id.push_back(c);
        }
        // Consumes characters up to and including the next newline.
        while (pos < size && raw[pos++] != '\n') {
        }
        ids.push_back(id);
    }
    return ids;
}

// Reads a genotype file (checked first) into a data set.
DataSet readGenotypeFile(const std::string& path) {
    // The file is checked and loaded first; the identifiers are read separately only once that
    // check has passed.
    GenotypeLoad load = loadGenotypeFile(path);
    if (!load.check.ok) {
        // A failed check with no message means the file could not be read at all, so the system's
        // error text is reported as a file error.
        if (load.check.message.empty())
            fail(TARNIVO_ERROR_FILE,
                 "Error : your input file " + path + " cannot be read: " + load.check.systemError);
        // Otherwise the check's own message is used. It counts as a file error only when the
        // caption says the file could not be opened; every other fault in the check is bad data.
        fail(load.check.caption == "Could not open file" ? TARNIVO_ERROR_FILE : TARNIVO_ERROR_DATA,
             load.check.message);
    }
    // The check passed but the data could not be read from the file.
    if (!load.readError.empty()) fail(TARNIVO_ERROR_FILE, load.readError);
    DataSet d;
    const int n = load.check.individuals;
    d.loci = load.check.loci;
    d.ids = genotypeFileIds(path, n);
    d.x.resize(n);
    d.y.resize(n);
    d.alleles.resize(static_cast<std::size_t>(n) * 2 * d.loci);
    for (int i = 0; i < n; ++i) {
        // Columns 1 and 2 of the loaded coordinates become x and y; the cast truncates any
        // fraction toward zero.
        d.x[i] = static_cast<long long>(load.data.coordinates(i, 1));
        d.y[i] = static_cast<long long>(load.data.coordinates(i, 2));
        int* a = d.alleles.data() + static_cast<std::size_t>(i) * 2 * d.loci;
        for (int l = 0; l < d.loci; ++l) {
            // The second allele comes from row n+i, the same split build() uses, so the two
            // layouts match.
            a[2 * l] = static_cast<int>(load.data.genotypes(i, l));
            a[2 * l + 1] = static_cast<int>(load.data.genotypes(n + i, l));
        }
    }
    // The loaded matrices are kept as they are rather than rebuilt from the arrays.
    d.genotype = std::move(load.data);
    d.path = absolutePath(path);
    // A sibling coordinate-system file is read only if it exists. If reading it fails, wkt stays
    // empty and no error is raised.
    const std::string prj = prjPathFor(path);
    std::string text;
    if (fileExists(prj) && readWholeFile(prj, text)) d.wkt = trimmedEnd(text);
    return d;
}

// Writes the data set as a genotype file; the data then remember it.
void writeDataSet(DataSet& d, const std::string& path, bool replace) {
    // Writing fails on a data set with no individuals, before any file is touched.
    if (d.ids.empty()) fail(TARNIVO_ERROR_STATE, "There are no data to write.");
    ImportedGenotypes imported;
    ResolvedCoordinates coordinates;
    // The data set is converted to the form writeImportedGenotypes expects; import errors from
    // writing become file errors.
    d.asImported(imported, coordinates);
    try {
        writeImportedGenotypes(imported, coordinates, path, replace);
    } catch (const ImportError& e) {
        fail(TARNIVO_ERROR_FILE, e.what());
    }
    // The path is updated only after a successful write, so a failed write leaves the data tied to
    // their earlier file.
    d.path = absolutePath(path);
}

// A coordinate as the shortest decimal text that reads back as it.
std::string decimalText(double value) {
    // Fixed notation with no precision gives the shortest digits that read back to the same
    // double: 0.1 gives "0.1" and 1e20 gives "100000000000000000000".
    char text[512];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (result.ec != std::errc()) fail(TARNIVO_ERROR_DATA, "A coordinate is too large.");
    return std::string(text, result.ptr);
}

// Fills a data set from an import's preview.
DataSet fromPreview(const ImportPreview& preview) {
    // Copies the preview into a data set, then checks it. The path stays empty because the data do
    // not come from a genotype file.
    DataSet d;
    const ImportedGenotypes& data = preview.data;
    d.ids = data.ids;
    d.loci = static_cast<int>(data.loci.size());
    d.x = preview.coordinates.x;
    d.y = preview.coordinates.y;
    d.alleles.reserve(d.ids.size() * 2 * d.loci);
    for (std::size_t i = 0; i < d.ids.size(); ++i) {
        // Every individual must have exactly two alleles per locus. A mismatch means the preview
        // breaks its own rule, which is reported as an internal error.
        if (data.alleles.rowSize(i) != static_cast<std::size_t>(2 * d.loci))
            fail(TARNIVO_ERROR_INTERNAL, "an individual's alleles do not match the loci.");
        for (std::size_t k = 0; k < data.alleles.rowSize(i); ++k)
            d.alleles.push_back(data.alleles.at(i, k));
    }
    d.factor = static_cast<double>(preview.coordinates.factor);
    d.wkt = preview.coordinates.wkt;
    for (std::size_t i = 0; i < d.ids.size(); ++i) {
        // Each coordinate must lie within ±2147483647 to fit a genotype file. For example, x =
        // 3000000000 is refused, and so is -2147483648.
        if (d.x[i] < -2147483647LL || d.x[i] > 2147483647LL || d.y[i] < -2147483647LL ||
            d.y[i] > 2147483647LL)
            fail(TARNIVO_ERROR_DATA, "The coordinates of individual '" + d.ids[i] +
                                         "' are too large for a genotype file (at most 2147483647 "
                                         "in magnitude once made whole).");
    }
    // The matrices are built from the copied arrays, so the computation sees exactly what would be
    // written.
    d.build();
    return d;
}

// The settings' names, in the header's order.
const char* const kSettingNames[] = {"name",      "lines",      "columns",      "permutations",
                                     "confidence", "max-bandwidth", "precision", "seed",
                                     "delta",     "geographic", "streams",      "resampling",
                                     "search-start"};
// Counted from the array, so it follows any name added to it; tarnivo_settings_name uses it as its
// bound.
constexpr int kSettingCount = sizeof kSettingNames / sizeof kSettingNames[0];

std::string* settingText(ProjectRecord& r, const std::string& name) {
    // Maps nine setting names to their text fields. It returns NULL for any other name, including
    // geographic, streams, resampling and search-start, which callers handle before asking here.
    if (name == "name") return &r.projectName;
    if (name == "lines") return &r.nbLines;
    if (name == "columns") return &r.nbColumns;
    if (name == "permutations") return &r.nbPermutations;
    if (name == "confidence") return &r.confidenceLevel;
    if (name == "max-bandwidth") return &r.maxBandwidth;
    if (name == "precision") return &r.precision;
    if (name == "seed") return &r.randomSeed;
    if (name == "delta") return &r.delta;
    return nullptr;
}

bool isDecimalSetting(const std::string& name) {
    // Only these two settings accept decimals; the other text settings accept whole numbers only.
    return name == "confidence" || name == "precision";
}

// The import and export module, which the imports, the coordinates of
// arrays and the exports need.
void requireModule() {
    // Fails with the module's own explanation of why it is not available.
    std::string error;
    if (!ioModuleAvailable(error)) fail(TARNIVO_ERROR_MODULE, error);
}

// A grid value as the project file keeps it.
double stored(double value) { return storedGridValue(value); }

}  // namespace

// ------------------------------------------------------------ the handles

struct tarnivo_data {
    // The handle's own copy of the data; the map handle copies it again at setup, so the two
    // change independently.
    DataSet set;
    // Text of the last failure on this handle, read through tarnivo_data_message.
    std::string message;
};

struct tarnivo_settings {
    // Settings kept as text in a project record. tarnivo_settings_set checks only their form;
    // ranges are checked by tarnivo_settings_check or at map setup.
    ProjectRecord record;
    std::string message;
    // The pointer tarnivo_settings_get returns points into this string, so each later get call
    // overwrites it.
    std::string text;  // the last value tarnivo_settings_get returned
};

namespace {

// Receives a computation's calls for tarnivo_map_compute.
class ApiReceiver : public ComputationReceiver {
public:
    // `total` is the cell count passed to the progress callback with each reported cell.
    ApiReceiver(tarnivo_map* map, tarnivo_progress_fn progress, void* user, long long total)
        : map_(map), progress_(progress), user_(user), total_(total) {}
    void cellComputed(int cell, int line) override;
    void checkpoint(const SweepProgress& progress, const myMatrix<double>&,
                    const myMatrix<double>&) override;
    void completed() override { completed_ = true; }
    bool isCompleted() const { return completed_; }
    // Assigned after construction. While it is NULL, a cancel or a nonzero callback return cannot
    // pause anything.
    Computation* computation = nullptr;

private:
    // The map whose cancel flag is read and whose progress record the checkpoints update.
    tarnivo_map* map_;
    tarnivo_progress_fn progress_;
    void* user_;
    long long total_;
    bool completed_ = false;
};

}  // namespace

struct tarnivo_map {
    std::string message;
    bool ready = false;
    DataSet data;
    ComputationJob job;
    // The computation, once started; its thread count.
    std::unique_ptr<Computation> computation;
    // -1 means no computation exists. A compute call with a different thread count builds a new
    // computation and carries the progress over.
    int computationThreads = -1;
    // The grids when no computation holds them (a project read).
    myMatrix<double> bandwidth{0, 0, 0.0};
    // Meaningful only while haveGrids is set; emptied once a computation holds the grids.
    myMatrix<double> systemic{0, 0, 0.0};
    // True when the two grids above hold a project's stored values.
    bool haveGrids = false;
    // A stopped computation of a project read, to go on from.
    bool pendingResume = false;
    // Where a resumed run starts; its cellsDone is set to the count the map reports.
    SweepProgress pendingFrom;
    // Why the stopped computation of a project read cannot go on.
    std::string resumeProblem;
    // The record of how far the computation got (and of a map-wide check).
    ComputationRecord progress;
    // Cells finished so far, updated at checkpoints and set to the total on completion.
    long long cellsDone = 0;
    // Once set, compute returns at once and the map-wide check can run.
    bool complete = false;
    // Set by tarnivo_map_cancel and read by both receivers at each reported cell. It is reset to 0
    // after each run, so a cancel made between runs stays set and stops the next run at its first
    // reported cell.
    std::atomic<int> cancel{0};
    // Set only during a run, so that calls made from the progress callback fail with a state error
    // instead of changing the map under the run.
    bool running = false;
    // The map-wide check in progress, and what it was asked.
    std::unique_ptr<MapWideCheckJob> nullJob;
    // Kept after a stopped check so that a repeat call with the same key goes on from where it
    // stopped.
    std::unique_ptr<MapWideCheck> nullCheck;
    // The map-wide check's request written as text; see tarnivo_map_null.
    std::string nullKey;
    // Files the exports and the map-wide check work on.
    std::string tempDir, tempGenotypes;
    // Backs the pointer tarnivo_map_crs returns; each later call overwrites it.
    std::string text;  // the last text a getter returned

    ~tarnivo_map() {
        // The temporary folder is removed with everything in it; any error in removing it is
        // ignored.
        if (!tempDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(tempDir, ignored);
        }
    }

    long long totalCells() const {
        // Multiplied in long long so that large grids do not overflow int: 50000 × 50000 gives
        // 2500000000.
        return static_cast<long long>(job.settings.nbColumns) * job.settings.nbLines;
    }
    const myMatrix<double>& bandwidthGrid() const {
        // While a computation exists, its live grids are used; otherwise the grids read from a
        // project are used.
        return computation ? computation->bandwidthGrid() : bandwidth;
    }
    const myMatrix<double>& systemicGrid() const {
        return computation ? computation->systemicGrid() : systemic;
    }
    // True once any cell is computed; this decides whether grids are written and whether exports
    // are allowed.
    bool anyCell() const { return complete || cellsDone > 0; }

    void reset() {
        // Clears all map state except tempDir, the message, the getter text and the running flag.
        // The temporary folder is reused, but tempGenotypes is cleared so that new data are
        // written afresh.
        ready = false;
        data = DataSet();
        job = ComputationJob();
        computation.reset();
        computationThreads = -1;
        bandwidth = myMatrix<double>(0, 0, 0.0);
        systemic = myMatrix<double>(0, 0, 0.0);
        haveGrids = false;
        pendingResume = false;
        pendingFrom = SweepProgress();
        resumeProblem.clear();
        progress = ComputationRecord();
        cellsDone = 0;
        complete = false;
        nullJob.reset();
        nullCheck.reset();
        nullKey.clear();
        tempGenotypes.clear();
        cancel.store(0);
    }

    // The project record as written, naming `genotypes`.
    ProjectRecord recordFor(const std::string& genotypes) const {
        // Copies the job's record and names the genotype file the project should refer to.
        ProjectRecord r = job.record;
        r.inputFile = genotypes;
        return r;
    }

    void write(const std::string& path, const std::string& genotypes) const {
        std::string error;
        const ProjectRecord r = recordFor(genotypes);
        bool ok;
        // A map with no computed cell is written without grids or a progress record; otherwise
        // both grids and the progress record are written.
        if (!anyCell()) {
            ok = writeProjectFile(path, r, nullptr, nullptr, std::string(), &error);
        } else {
            ok = writeProjectFile(path, r, &bandwidthGrid(), &systemicGrid(), std::string(), &error,
                                  &progress);
        }
        if (!ok) fail(TARNIVO_ERROR_FILE, error);
    }

    // The map as a project file in a folder of its own, for the exports
    // and the map-wide check.
    std::string temporaryProject() {
        // The folder is made once per map, under TMPDIR if it is set and not empty, otherwise
        // under /tmp.
        if (tempDir.empty()) {
            const char* base = std::getenv("TMPDIR");
            std::string pattern =
                std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tarnivo-XXXXXX";
            // mkdtemp rewrites its template in place, so it needs a writable, NUL-terminated
            // buffer rather than the string's own storage.
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back('\0');
            if (::mkdtemp(name.data()) == nullptr)
                fail(TARNIVO_ERROR_FILE, "Could not make a temporary folder in " +
                                             pattern.substr(0, pattern.rfind('/')) + ": " +
                                             std::strerror(errno));
            tempDir = name.data();
        }
        // The map's own genotype file is used while it still exists. Otherwise a copy is written
        // once into the folder; a copy is used so that the map's recorded path is not changed.
        std::string genotypes = data.path;
        if (genotypes.empty() || !fileExists(genotypes)) {
            if (tempGenotypes.empty()) {
                DataSet copy = data;
                writeDataSet(copy, tempDir + "/genotypes.txt", true);
                tempGenotypes = copy.path;
            }
            genotypes = tempGenotypes;
        }
        // The project is rewritten on every call, so exports and checks always see the current
        // grids and record.
        const std::string project = tempDir + "/map.tnv";
        write(project, genotypes);
        return project;
    }
};

namespace {

void ApiReceiver::cellComputed(int cell, int line) {
    const long long done = static_cast<long long>(line) * map_->job.settings.nbLines + cell;
    bool stop = map_->cancel.load() != 0;
    // A cancel flag or a nonzero return from the callback asks the computation to pause; its run
    // then ends without completing, and compute reports cancelled.
    if (progress_ != nullptr && progress_(user_, done, total_) != 0) stop = true;
    if (stop && computation != nullptr) computation->requestPause();
}

void ApiReceiver::checkpoint(const SweepProgress& progress, const myMatrix<double>&,
                             const myMatrix<double>&) {
    // Each checkpoint rewrites the map's progress record. The grids passed in are not needed,
    // since the map reads them from the computation itself.
    map_->progress = map_->job.recordAt(progress);
    // A complete sweep counts every cell; otherwise the sweep's own count is used.
    map_->cellsDone = progress.complete ? map_->totalCells() : progress.cellsDone;
}

// Receives a map-wide check's calls for tarnivo_map_null.
class NullReceiver : public MapWideCheckReceiver {
public:
    NullReceiver(tarnivo_map* map, MapWideCheck* check, tarnivo_progress_fn progress, void* user)
        : map_(map), check_(check), progress_(progress), user_(user) {
        perMap_ = check->cellsPerMap();
        total_ = static_cast<long long>(check->endUnit() - check->firstUnit()) * perMap_;
        unitsDone_ = check->tally().unitsDone();
    }
    void cellComputed(int, long long cells) override {
        // Progress is the finished units times the cells per map, plus the cells done in the
        // current map: 10 units of 1000 cells and 250 more cells give 10250.
        const long long done = unitsDone_ * perMap_ + cells;
        bool stop = map_->cancel.load() != 0;
        if (progress_ != nullptr && progress_(user_, done, total_) != 0) stop = true;
        if (stop) check_->requestPause();
    }
    // Counts each finished unit, so progress moves on by one map's cells.
    void unitDone(int, const MapWideTally&) override { ++unitsDone_; }

private:
    tarnivo_map* map_;
    MapWideCheck* check_;
    tarnivo_progress_fn progress_;
    void* user_;
    long long perMap_ = 0, total_ = 0, unitsDone_ = 0;
};

// Sets the map up from data and a settings record.
void setUpMap(tarnivo_map& map, DataSet data, const ProjectRecord& settings) {
    // The data arrive by value, so the map keeps its own copy, separate from the data handle.
    if (data.ids.empty()) fail(TARNIVO_ERROR_DATA, "The data hold no individuals.");
    ComputationJob job;
    job.record = settings;
    // The record takes its input path and its individual and locus counts from the data,
    // overriding whatever the settings held.
    job.record.inputFile = data.path;
    job.record.nbIndividuals = intToString(data.individuals());
    job.record.nbLoci = intToString(data.loci);
    const std::string problem =
        validateSettings(job.record, &data.genotype.coordinates, &data.genotype.genotypes);
    if (!problem.empty()) fail(TARNIVO_ERROR_DATA, problem);
    job.settings = convertSettings(job.record);
    // The thread count is left at 0 here; each compute call sets the real count.
    job.engine = job.settings;
    job.engine.threads = 0;
    // A seed of 0 asks for a clock seed. seedInUse gives the seed actually used, which is what
    // tarnivo_map_seed reports.
    job.clockSeed = job.settings.randomSeed == 0;
    job.engine.seed = seedInUse(job.settings.randomSeed);
    // The fingerprint covers the engine settings and both matrices; tarnivo_map_write_project
    // compares another file against it.
    job.fingerprint = computationFingerprint(job.engine, data.genotype.coordinates,
                                             data.genotype.genotypes);
    // The map is reset only after every check and conversion above has succeeded, so a failed
    // setup leaves the previous map untouched.
    map.reset();
    map.data = std::move(data);
    map.job = std::move(job);
    // Progress starts from an empty sweep and is marked explicitly as not complete.
    map.progress = map.job.recordAt(SweepProgress());
    map.progress.complete = false;
    map.ready = true;
}

void requireReady(const tarnivo_map& map) {
    // The running flag is tested first, so a call from a progress callback gets that reason rather
    // than a setup message.
    if (map.running)
        fail(TARNIVO_ERROR_STATE, "The map is computing: this call cannot be made from its progress callback.");
    if (!map.ready) fail(TARNIVO_ERROR_STATE, "The map is not set up: set it up from data and settings or read a project first.");
}

// Reads a whole number option in [lowest, limit].
int wholeOption(const Options& options, const std::string& name, int lowest, int limit, int fallback) {
    const std::string* text = options.value(name);
    // An absent option gives the fallback, which need not lie within the range.
    if (text == nullptr) return fallback;
    // More than nine characters is refused before conversion, which keeps the value within int.
    // The range is inclusive: with lowest 2, "1" is refused and "2" is accepted.
    if (text->size() > 9 || !isNumberText(*text, kOptionWhole) ||
        integerFromText(*text) < lowest || integerFromText(*text) > limit)
        fail(TARNIVO_ERROR_ARGUMENT, "The option '" + name + "' expects a whole number from " +
                                         std::to_string(lowest) + " to " + std::to_string(limit) +
                                         ", not '" + *text + "'.");
    return integerFromText(*text);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- general

const char* tarnivo_status_text(int status) {
    // Each text is a string literal, so the pointer stays valid; any status not listed gives
    // "unknown status".
    switch (status) {
        case TARNIVO_OK: return "ok";
        case TARNIVO_CANCELLED: return "cancelled";
        case TARNIVO_ERROR_ARGUMENT: return "bad argument";
        case TARNIVO_ERROR_DATA: return "bad data";
        case TARNIVO_ERROR_FILE: return "file error";
        case TARNIVO_ERROR_STATE: return "wrong state";
        case TARNIVO_ERROR_MEMORY: return "out of memory";
        case TARNIVO_ERROR_MODULE: return "module not loaded";
        case TARNIVO_ERROR_INTERNAL: return "internal error";
        default: return "unknown status";
    }
}

const char* tarnivo_version(void) { return TARNIVO_VERSION; }

// ------------------------------------------------------------------- data

tarnivo_data* tarnivo_data_new(void) { return new (std::nothrow) tarnivo_data(); }

// Deleting a NULL handle does nothing.
void tarnivo_data_free(tarnivo_data* data) { delete data; }

const char* tarnivo_data_message(const tarnivo_data* data) {
    // The pointer is valid until the next call that changes this handle's message.
    return data == nullptr ? kNullHandle : data->message.c_str();
}

int tarnivo_data_set_arrays(tarnivo_data* data, int individuals, int loci,
                            const char* const* ids, const double* x, const double* y,
                            const int* alleles, const char* const* options) {
    // A NULL handle has nowhere to keep a message, so only the status is returned; every call
    // below does the same.
    if (data == nullptr) return TARNIVO_ERROR_ARGUMENT;
    return guarded(data->message, [&] {
        // The arrays must hold individuals values for x and y and individuals×2×loci alleles, laid
        // out as in the data set.
        if (individuals < 1 || loci < 1)
            fail(TARNIVO_ERROR_ARGUMENT, "The data need at least 1 individual and 1 locus.");
        if (x == nullptr || y == nullptr || alleles == nullptr)
            fail(TARNIVO_ERROR_ARGUMENT, "The coordinates and the alleles are needed.");
        // Only a source and a target coordinate system may be given.
        const Options o = readOptions(options, {"crs", "to-crs"});
        // The module is needed even for arrays, because resolving coordinates goes through it.
        requireModule();
        ImportedGenotypes imported;
        imported.ids.resize(individuals);
        imported.x.resize(individuals);
        imported.y.resize(individuals);
        imported.alleles.resize(individuals);
        for (int l = 0; l < loci; ++l) imported.loci.push_back(std::to_string(l + 1));
        for (int i = 0; i < individuals; ++i) {
            // Identifiers default to 1-based numbers, so a NULL ids array gives "1", "2", and so
            // on.
            std::string id = std::to_string(i + 1);
            if (ids != nullptr) {
                // When ids is given, each of its `individuals` entries must be non-NULL.
                if (ids[i] == nullptr)
                    fail(TARNIVO_ERROR_ARGUMENT, "Identifier " + std::to_string(i + 1) + " is NULL.");
                id = ids[i];
                if (id.find_first_of("\t\r\n") != std::string::npos)
                    fail(TARNIVO_ERROR_DATA, "The identifier of individual " + std::to_string(i + 1) +
                                                 " holds a TAB or a line break.");
            }
            imported.ids[i] = id;
            const std::string label = "individual '" + id + "'";
            // Infinite and NaN coordinates are refused before they are turned into text.
            if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
                fail(TARNIVO_ERROR_DATA, "The coordinates of " + label + " are not finite numbers.");
            // The coordinates become decimal text, as if they had been read from a file, so they
            // pass through the same resolveCoordinates step as an import.
            imported.x[i] = decimalText(x[i]);
            imported.y[i] = decimalText(y[i]);
            const int* a = alleles + static_cast<std::size_t>(i) * 2 * loci;
            for (int k = 0; k < 2 * loci; ++k) {
                // k%2+1 is the allele and k/2+1 is the locus, so k=5 is allele 2 of locus 3. -1
                // marks a missing allele; values below -1 are refused, and no upper bound is
                // checked here.
                if (a[k] < -1)
                    fail(TARNIVO_ERROR_DATA, "Allele " + std::to_string(k % 2 + 1) + " of locus " +
                                                 std::to_string(k / 2 + 1) + " of " + label +
                                                 " is " + std::to_string(a[k]) +
                                                 ": alleles are whole numbers from 0, -1 for a "
                                                 "missing allele.");
            }
            imported.alleles.assign(i, a, a + 2 * loci);
        }
        CoordinateOptions crs;
        if (const std::string* v = o.value("crs")) crs.crs = *v;
        if (const std::string* v = o.value("to-crs")) crs.toCrs = *v;
        ImportPreview preview;
        // Coordinates are resolved first, then the identifiers are normalised, and only then is
        // the data moved into the preview.
        preview.coordinates = resolveCoordinates(imported, crs, "the coordinates");
        normaliseIdentifiers(imported, "the identifiers");
        preview.data = std::move(imported);
        // The data set is built in a local object and assigned at the end, so any failure leaves
        // the handle's earlier data as they were.
        DataSet d = fromPreview(preview);
        data->set = std::move(d);
        return TARNIVO_OK;
    });
}

int tarnivo_data_read(tarnivo_data* data, const char* path) {
    if (data == nullptr) return TARNIVO_ERROR_ARGUMENT;
    return guarded(data->message, [&] {
        if (path == nullptr) fail(TARNIVO_ERROR_ARGUMENT, "No file name (NULL).");
        // The assignment happens only once reading has succeeded, so a failed read keeps the
        // earlier data.
        data->set = readGenotypeFile(path);
        return TARNIVO_OK;
    });
}

int tarnivo_data_import(tarnivo_data* data, const char* path, const char* const* options) {
    if (data == nullptr) return TARNIVO_ERROR_ARGUMENT;
    return guarded(data->message, [&] {
        if (path == nullptr) fail(TARNIVO_ERROR_ARGUMENT, "No file name (NULL).");
        // Five options take values, and the two structure flags take 1 or 0.
        const Options o = readOptions(options,
                                      {"format", "coordinates", "crs", "to-crs",
                                       "structure-extra-columns"},
                                      {"structure-one-row", "structure-locus-names"});
        ImportRequest request;
        request.input = path;
        if (const std::string* v = o.value("format")) {
            // The format must be named by one of the names importFormatFromName accepts; otherwise
            // formatGiven stays false and prepareImport decides.
            if (!importFormatFromName(*v, request.format))
                fail(TARNIVO_ERROR_ARGUMENT,
                     "Unknown format '" + *v + "' (genepop, structure, table or vcf).");
            request.formatGiven = true;
        }
        if (const std::string* v = o.value("coordinates")) request.coordinates = *v;
        if (const std::string* v = o.value("crs")) request.crs.crs = *v;
        if (const std::string* v = o.value("to-crs")) request.crs.toCrs = *v;
        request.structure.oneRow = o.flag("structure-one-row");
        request.structure.locusNames = o.flag("structure-locus-names");
        if (const std::string* v = o.value("structure-extra-columns")) {
            // At most four digits, so the count of extra columns is at most 9999.
            if (!isNumberText(*v, kOptionWhole) || v->size() > 4)
                fail(TARNIVO_ERROR_ARGUMENT, "structure-extra-columns needs a whole number.");
            request.structure.extraColumns = integerFromText(*v);
        }
        requireModule();
        // The genotype file and any coordinates file must be readable before the import starts. An
        // empty coordinates path is skipped, and errno comes from access.
        for (const std::string& file : {request.input, request.coordinates}) {
            if (!file.empty() && ::access(file.c_str(), R_OK) != 0)
                fail(TARNIVO_ERROR_FILE, file + ": cannot be read: " + std::strerror(errno));
        }
        const ImportPreview preview = prepareImport(request);
        // The handle's data are replaced only after the preview has been made and checked.
        data->set = fromPreview(preview);
        return TARNIVO_OK;
    });
}

int tarnivo_data_write(tarnivo_data* data, const char* path, int replace) {
    if (data == nullptr) return TARNIVO_ERROR_ARGUMENT;
    return guarded(data->message, [&] {
        if (path == nullptr) fail(TARNIVO_ERROR_ARGUMENT, "No file name (NULL).");
        // A nonzero replace allows overwriting an existing file; on success the data remember the
        // new path.
        writeDataSet(data->set, path, replace != 0);
        return TARNIVO_OK;
    });
}

int tarnivo_data_individuals(const tarnivo_data* data) {
    // -1 for a NULL handle.
    return data == nullptr ? -1 : data->set.individuals();
}

int tarnivo_data_loci(const tarnivo_data* data) {
    // 0 loci when there are no individuals, whatever the loci field holds.
    return data == nullptr ? -1 : (data->set.ids.empty() ? 0 : data->set.loci);
}

const char* tarnivo_data_id(const tarnivo_data* data, int i) {
    // NULL for a NULL handle or an index outside 0 to individuals-1. The pointer is valid until
    // the data change.
    if (data == nullptr || i < 0 || i >= data->set.individuals()) return nullptr;
    return data->set.ids[i].c_str();
}

int tarnivo_data_coordinates(const tarnivo_data* data, double* x, double* y) {
    // Each array must hold individuals() values; the stored whole-number coordinates are returned
    // as doubles.
    if (data == nullptr || x == nullptr || y == nullptr) return TARNIVO_ERROR_ARGUMENT;
    for (int i = 0; i < data->set.individuals(); ++i) {
        x[i] = static_cast<double>(data->set.x[i]);
        y[i] = static_cast<double>(data->set.y[i]);
    }
    return TARNIVO_OK;
}

double tarnivo_data_factor(const tarnivo_data* data) {
    // 0.0 for a NULL handle; data read from a genotype file give 1.0.
    return data == nullptr ? 0.0 : data->set.factor;
}

int tarnivo_data_alleles(const tarnivo_data* data, int* alleles) {
    // The array must hold individuals×2×loci ints; it is filled in the data set's layout. Empty
    // data copy nothing.
    if (data == nullptr || alleles == nullptr) return TARNIVO_ERROR_ARGUMENT;
    if (!data->set.alleles.empty())
        std::memcpy(alleles, data->set.alleles.data(), data->set.alleles.size() * sizeof(int));
    return TARNIVO_OK;
}

const char* tarnivo_data_crs(const tarnivo_data* data) {
    // An empty string when the data have no coordinate system; NULL only for a NULL handle.
    return data == nullptr ? nullptr : data->set.wkt.c_str();
}

const char* tarnivo_data_path(const tarnivo_data* data) {
    // Empty when the data were not read from or written to a genotype file.
    return data == nullptr ? nullptr : data->set.path.c_str();
}

int tarnivo_data_deficit(const tarnivo_data* data, double* fis, double* observed,
                         double* expected) {
    if (data == nullptr) return TARNIVO_ERROR_ARGUMENT;
    // The handle is const for the caller, but a failure message is still written to it. Each
    // output pointer is optional.
    tarnivo_data* self = const_cast<tarnivo_data*>(data);
    return guarded(self->message, [&] {
        if (data->set.ids.empty()) fail(TARNIVO_ERROR_DATA, "The data hold no individuals.");
        const HeterozygoteDeficit d = heterozygoteDeficit(data->set.genotype.genotypes);
        // When the deficit is unavailable, its explanation from deficitLine becomes the message.
        if (!d.available) fail(TARNIVO_ERROR_DATA, deficitLine(d));
        if (fis != nullptr) *fis = d.fis;
        if (observed != nullptr) *observed = d.observed;
        if (expected != nullptr) *expected = d.expected;
        return TARNIVO_OK;
    });
}

// --------------------------------------------------------------- settings

tarnivo_settings* tarnivo_settings_new(void) {
    tarnivo_settings* s = new (std::nothrow) tarnivo_settings();
    if (s == nullptr) return nullptr;
    // New-project defaults are applied first, then the fixed defaults, so the fixed defaults win
    // where both set the same field.
    applyNewProjectSettings(s->record);
    applyFixedDefaults(s->record);
    return s;
}

// Deleting a NULL handle does nothing.
void tarnivo_settings_free(tarnivo_settings* settings) { delete settings; }

const char* tarnivo_settings_message(const tarnivo_settings* settings) {
    // The pointer is valid until the next call that changes this handle's message.
    return settings == nullptr ? kNullHandle : settings->message.c_str();
}

int tarnivo_settings_derive(tarnivo_settings* settings, const tarnivo_data* data) {
    if (settings == nullptr) return TARNIVO_ERROR_ARGUMENT;
    return guarded(settings->message, [&] {
        if (data == nullptr) fail(TARNIVO_ERROR_ARGUMENT, "No data (NULL).");
        if (data->set.ids.empty()) fail(TARNIVO_ERROR_DATA, "The data hold no individuals.");
        const DataDefaultsResult defaults =
            computeDataDefaults(data->set.genotype.coordinates, data->set.individuals());
        if (!defaults.ok) fail(TARNIVO_ERROR_DATA, kAllLocationsEqualMessage);
        applyDataDefaults(settings->record, defaults);
        return TARNIVO_OK;
    });
}

int tarnivo_settings_set(tarnivo_settings* settings, const char* name, const char* value) {
    if (settings == nullptr) return TARNIVO_ERROR_ARGUMENT;
    return guarded(settings->message, [&] {
        if (name == nullptr || value == nullptr) fail(TARNIVO_ERROR_ARGUMENT, "No name or value (NULL).");
        const std::string n = name, v = value;
        ProjectRecord& r = settings->record;
        if (n == "name") {
            // A line break would split the name across lines of the project text, so it is
            // refused.
            if (v.find_first_of("\r\n") != std::string::npos)
                fail(TARNIVO_ERROR_ARGUMENT, "The project name must not contain a line break.");
            r.projectName = v;
        } else if (n == "streams") {
            // The three option settings must use the names optionFromName accepts; a failed lookup
            // is reported as an argument error.
            if (!optionFromName(v, r.options.streams))
                fail(TARNIVO_ERROR_ARGUMENT, "streams expects sequence or rows, not '" + v + "'.");
        } else if (n == "resampling") {
            if (!optionFromName(v, r.options.resampling))
                fail(TARNIVO_ERROR_ARGUMENT,
                     "resampling expects gene-copies or individuals, not '" + v + "'.");
        } else if (n == "search-start") {
            if (!optionFromName(v, r.options.searchStart))
                fail(TARNIVO_ERROR_ARGUMENT,
                     "search-start expects previous or maximum, not '" + v + "'.");
        } else if (n == "geographic") {
            // At most nine digits, so the value fits in int; 0 means plane coordinates.
            if (v.size() > 9 || !isNumberText(v, kOptionWhole))
                fail(TARNIVO_ERROR_ARGUMENT,
                     "geographic expects a whole number (0: plane coordinates), not '" + v + "'.");
            r.geographic = integerFromText(v);
        } else if (std::string* text = settingText(r, n)) {
            const bool decimal = isDecimalSetting(n);
            if (!isNumberText(v, decimal ? kOptionDecimal : kOptionWhole))
                fail(TARNIVO_ERROR_ARGUMENT, n + " expects " +
                                                 (decimal ? "a number such as 5 or 0.5"
                                                          : "a whole number such as 100") +
                                                 ", not '" + v + "'.");
            *text = v;
        } else {
            fail(TARNIVO_ERROR_ARGUMENT, "Unknown setting '" + n + "'.");
        }
        return TARNIVO_OK;
    });
}

const char* tarnivo_settings_get(const tarnivo_settings* settings, const char* name) {
    // NULL for a NULL handle or an unknown name; the text returned is overwritten by the next get
    // call.
    if (settings == nullptr || name == nullptr) return nullptr;
    tarnivo_settings* self = const_cast<tarnivo_settings*>(settings);
    const std::string n = name;
    ProjectRecord& r = self->record;
    if (n == "streams") self->text = optionName(r.options.streams);
    else if (n == "resampling") self->text = optionName(r.options.resampling);
    else if (n == "search-start") self->text = optionName(r.options.searchStart);
    else if (n == "geographic") self->text = intToString(r.geographic);
    else if (std::string* text = settingText(r, n)) self->text = *text;
    else return nullptr;
    return self->text.c_str();
}

const char* tarnivo_settings_name(int index) {
    // Indexes 0 to 12 give names in header order; anything else gives NULL.
    return index >= 0 && index < kSettingCount ? kSettingNames[index] : nullptr;
}

int tarnivo_settings_check(tarnivo_settings* settings, const tarnivo_data* data) {
    if (settings == nullptr) return TARNIVO_ERROR_ARGUMENT;
    return guarded(settings->message, [&] {
        // The check works on a copy, so filling in counts never changes the handle's settings.
        ProjectRecord r = settings->record;
        std::string problem;
        if (data != nullptr) {
            r.nbIndividuals = intToString(data->set.individuals());
            // With data, the real counts and matrices take part. An empty data set counts as 0
            // individuals and 0 loci.
            r.nbLoci = intToString(data->set.ids.empty() ? 0 : data->set.loci);
            problem = validateSettings(r, &data->set.genotype.coordinates,
                                       &data->set.genotype.genotypes);
        } else {
            // Without data, the counts are set to 1, and only checks that need no matrices take
            // part.
            r.nbIndividuals = "1";
            r.nbLoci = "1";
            problem = validateSettings(r);
        }
        if (!problem.empty()) fail(TARNIVO_ERROR_DATA, problem);
        return TARNIVO_OK;
    });
}

// ------------------------------------------------------------------- maps

tarnivo_map* tarnivo_map_new(void) { return new (std::nothrow) tarnivo_map(); }

// Deleting a NULL handle does nothing.
void tarnivo_map_free(tarnivo_map* map) { delete map; }

const char* tarnivo_map_message(const tarnivo_map* map) {
    // The pointer is valid until the next call that changes this handle's message.
    return map == nullptr ? kNullHandle : map->message.c_str();
}

int tarnivo_map_setup(tarnivo_map* map, const tarnivo_data* data,
                      const tarnivo_settings* settings) {
    if (map == nullptr) return TARNIVO_ERROR_ARGUMENT;
    return guarded(map->message, [&] {
        if (map->running) fail(TARNIVO_ERROR_STATE, "The map is computing.");
        if (data == nullptr || settings == nullptr)
            fail(TARNIVO_ERROR_ARGUMENT, "No data or settings (NULL).");
        // The data handle's set is copied, so later changes to either handle do not affect the
        // other.
        setUpMap(*map, data->set, settings->record);
        return TARNIVO_OK;
    });
}

int tarnivo_map_read_project(tarnivo_map* map, const char* path) {
    if (map == nullptr) return TARNIVO_ERROR_ARGUMENT;
    return guarded(map->message, [&] {
        if (map->running) fail(TARNIVO_ERROR_STATE, "The map is computing.");
        if (path == nullptr) fail(TARNIVO_ERROR_ARGUMENT, "No file name (NULL).");
        const std::string projectPath = path;
        ProjectHeader header;
        std::string error;
        // A header that cannot be read counts as bad data when the file exists, and as a file
        // error when it does not.
        if (!readProjectHeader(projectPath, header, &error))
            fail(fileExists(projectPath) ? TARNIVO_ERROR_DATA : TARNIVO_ERROR_FILE, error);
        // The data first: their faults are told in the check's words.
        DataSet data = readGenotypeFile(resolveInputPath(projectPath, header.inputFile));
        ComputationJob job;
        // The map is reset only after the header, the data and the job have all been read.
        if (!openComputationJob(projectPath, true, job, error)) fail(TARNIVO_ERROR_DATA, error);
        map->reset();
        map->data = std::move(data);
        map->job = std::move(job);
        map->ready = true;
        ComputationJob& j = map->job;
        const int columns = j.settings.nbColumns, lines = j.settings.nbLines;
        // The problem is recorded, but completed grids found below can still clear it.
        if (j.storedStatus == RecordStatus::damaged || j.storedStatus == RecordStatus::unknown) {
            map->resumeProblem = "The project " + projectPath + " cannot be continued: " + j.storedProblem;
        }
        // Grids count as complete when there is no record at all, or when the record is sound and
        // marked complete.
        const bool completeRecord =
            j.storedStatus == RecordStatus::absent || (j.storedStatus == RecordStatus::ok && j.stored.complete);
        // If reading the grids fails here, the chain below treats the map as never computed.
        if (completeRecord &&
            readStoredGrids(projectPath, columns, lines, map->bandwidth, map->systemic)) {
            // Complete maps.
            map->haveGrids = true;
            map->complete = true;
            map->cellsDone = map->totalCells();
            if (j.storedStatus == RecordStatus::ok) {
                map->progress = j.stored;
            } else {
                // Maps without a record: complete, the options of the header.
                map->progress = ComputationRecord();
                map->progress.options = j.record.options;
            }
            map->resumeProblem.clear();
        } else if (j.storedStatus == RecordStatus::ok && !j.stored.complete) {
            SweepProgress from;
            myMatrix<double> bandwidth, systemic;
            bool complete = false;
            if (storedResumePoint(j, projectPath, from, bandwidth, systemic, &complete, error)) {
                map->pendingResume = true;
                map->pendingFrom = from;
                map->bandwidth = std::move(bandwidth);
                map->systemic = std::move(systemic);
                map->haveGrids = true;
                map->progress = j.stored;
                long long done = 0;
                if (from.streams == RandomStreams::rows) {
                    for (char r : from.rowsDone) done += r ? lines : 0;
                } else {
                    done = static_cast<long long>(from.next.line) * lines + from.next.cell;
                }
                map->cellsDone = done;
                // The same count goes into the resume point, so the resumed computation and the
                // map agree.
                map->pendingFrom.cellsDone = done;
            } else {
                // The map stays set up and readable, but compute will refuse with this reason.
                map->resumeProblem = error;
            }
        } else {
            // Never computed: from the first cell.
            map->progress = j.recordAt(SweepProgress());
            map->progress.complete = false;
        }
        return TARNIVO_OK;
    });
}

int tarnivo_map_write_project(tarnivo_map* map, const char* path, const char* genotypes) {
    if (map == nullptr) return TARNIVO_ERROR_ARGUMENT;
    return guarded(map->message, [&] {
        requireReady(*map);
        if (path == nullptr) fail(TARNIVO_ERROR_ARGUMENT, "No file name (NULL).");
        std::string input;
        // Without a file name, the data must already have their own genotype file.
        if (genotypes == nullptr) {
            if (map->data.path.empty())
                fail(TARNIVO_ERROR_STATE,
                     "The data were not read from a genotype file: name one to write them to.");
            input = map->data.path;
        } else {
            input = absolutePath(genotypes);
            if (fileExists(input)) {
                // An existing file other than the map's own is accepted only if it holds the same
                // number of individuals and loci and gives the same fingerprint under the map's
                // engine settings.
                if (input != map->data.path) {
                    GenotypeLoad load = loadGenotypeFile(input);
                    const GenotypeData& mine = map->data.genotype;
                    const bool same = load.ok() &&
                                      load.data.coordinates.nx == mine.coordinates.nx &&
                                      load.data.genotypes.loci() == mine.genotypes.loci() &&
                                      computationFingerprint(map->job.engine, load.data.coordinates,
                                                             load.data.genotypes) ==
                                          map->job.fingerprint;
                    if (!same)
                        fail(TARNIVO_ERROR_FILE, "The file " + input +
                                                     " holds other genotype data: choose another "
                                                     "name, or remove it first.");
                }
            } else {
                // A new file is written without replacing anything. From then on the data's path
                // points at it.
                writeDataSet(map->data, input, false);
            }
            map->data.path = input;
        }
        // The project names the chosen genotype file and holds grids only if any cell is computed.
        map->write(path, input);
        return TARNIVO_OK;
    });
}

int tarnivo_map_compute(tarnivo_map* map, int threads, tarnivo_progress_fn progress, void* user) {
    if (map == nullptr) return TARNIVO_ERROR_ARGUMENT;
    return guarded(map->message, [&]() -> int {
        requireReady(*map);
        // Zero threads is passed through to the engine.
        if (threads < 0) fail(TARNIVO_ERROR_ARGUMENT, "The number of threads must not be negative.");
        // A complete map returns at once, without calling the callback.
        if (map->complete) return TARNIVO_OK;
        if (!map->resumeProblem.empty()) fail(TARNIVO_ERROR_DATA, map->resumeProblem);
        EngineSettings engine = map->job.engine;
        engine.threads = threads;
        // A new computation is built when none exists or when the thread count changes; the old
        // computation's progress and grids are carried over into it.
        if (!map->computation || map->computationThreads != threads) {
            // A new computation goes on from where the map stands.
            SweepProgress from;
            myMatrix<double> bandwidth, systemic;
            bool resume = false;
            if (map->computation) {
                from = map->computation->progress();
                bandwidth = map->computation->bandwidthGrid();
                systemic = map->computation->systemicGrid();
                // An old computation is resumed from only if it had finished at least one cell.
                resume = from.cellsDone > 0;
            } else if (map->pendingResume) {
                // A project's stopped computation goes on from its stored resume point and grids.
                from = map->pendingFrom;
                bandwidth = map->bandwidth;
                systemic = map->systemic;
                resume = true;
            }
            auto computation = std::make_unique<Computation>(engine, map->data.genotype.coordinates,
                                                             map->data.genotype.genotypes);
            if (resume && !computation->resumeFrom(from, bandwidth, systemic))
                fail(TARNIVO_ERROR_INTERNAL, "the stopped computation does not fit its settings.");
            map->computation = std::move(computation);
            map->computationThreads = threads;
            // From here on the grids live in the computation, so the stored copies are dropped.
            map->pendingResume = false;
            map->haveGrids = false;
            map->bandwidth = myMatrix<double>(0, 0, 0.0);
            map->systemic = myMatrix<double>(0, 0, 0.0);
        }
        // The receiver lives only for this call. It is detached on both the normal and the
        // exception path, so the computation never keeps a pointer to it after the call.
        ApiReceiver receiver(map, progress, user, map->totalCells());
        receiver.computation = map->computation.get();
        map->computation->setReceiver(&receiver);
        map->running = true;
        Computation::RunResult result;
        try {
            result = map->computation->run();
        } catch (...) {
            map->running = false;
            map->computation->setReceiver(nullptr);
            throw;
        }
        map->running = false;
        map->computation->setReceiver(nullptr);
        // The cancel flag is cleared so the next run is not stopped by it.
        map->cancel.store(0);
        if (result == Computation::RunResult::completed) {
            map->complete = true;
            map->cellsDone = map->totalCells();
            return TARNIVO_OK;
        }
        // This is set after guarded has cleared the message, so it reaches the caller; the count
        // comes from the last checkpoint.
        map->message = "The computation was stopped after " + std::to_string(map->cellsDone) +
                       " of " + std::to_string(map->totalCells()) + " cells.";
        return TARNIVO_CANCELLED;
    });
}

void tarnivo_map_cancel(tarnivo_map* map) {
    // Only sets the flag. It may be called from another thread or from the progress callback, and
    // takes effect at the next reported cell.
    if (map != nullptr) map->cancel.store(1);
}

int tarnivo_map_complete(const tarnivo_map* map) {
    // -1 for a NULL handle; a map that is not set up reads as not complete.
    if (map == nullptr) return -1;
    return map->ready && map->complete ? 1 : 0;
}

long long tarnivo_map_cells_done(const tarnivo_map* map) {
    if (map == nullptr) return -1;
    return map->ready ? map->cellsDone : 0;
}

// Either output pointer may be NULL.
int tarnivo_map_size(const tarnivo_map* map, int* lines, int* columns) {
    if (map == nullptr) return TARNIVO_ERROR_ARGUMENT;
    tarnivo_map* self = const_cast<tarnivo_map*>(map);
    return guarded(self->message, [&] {
        if (!map->ready) fail(TARNIVO_ERROR_STATE, "The map is not set up.");
        if (lines != nullptr) *lines = map->job.settings.nbLines;
        if (columns != nullptr) *columns = map->job.settings.nbColumns;
        return TARNIVO_OK;
    });
}

int tarnivo_map_grid(const tarnivo_map* map, int which, double* values) {
    if (map == nullptr) return TARNIVO_ERROR_ARGUMENT;
    tarnivo_map* self = const_cast<tarnivo_map*>(map);
    return guarded(self->message, [&] {
        if (values == nullptr) fail(TARNIVO_ERROR_ARGUMENT, "No array to fill (NULL).");
        if (which < TARNIVO_BANDWIDTH || which > TARNIVO_SIGNIFICANT)
            fail(TARNIVO_ERROR_ARGUMENT, "Unknown grid " + std::to_string(which) + ".");
        if (!map->ready) fail(TARNIVO_ERROR_STATE, "The map is not set up.");
        const int columns = map->job.settings.nbColumns, lines = map->job.settings.nbLines;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        if (which == TARNIVO_BANDWIDTH || which == TARNIVO_SYSTEMIC) {
            // The bandwidth and systemic grids need at least one computed cell.
            if (!map->anyCell())
                fail(TARNIVO_ERROR_STATE, "The map holds no computed cell yet.");
            const myMatrix<double>& grid =
                which == TARNIVO_BANDWIDTH ? map->bandwidthGrid() : map->systemicGrid();
            // The array must hold columns×lines doubles, ordered column by column: with 10 lines,
            // cell x=2, y=3 goes to index 23.
            for (int x = 0; x < columns; ++x)
                for (int y = 0; y < lines; ++y)
                    values[static_cast<std::size_t>(x) * lines + y] =
                        map->complete || map->progress.cellComputed(x, y) ? stored(grid(x, y)) : nan;
            return TARNIVO_OK;
        }
        const ComputationRecord::NullCheck& check = map->progress.null;
        const std::size_t cells = static_cast<std::size_t>(columns) * lines;
        // The p-value and significance grids need a detailed map-wide check made on this map's own
        // grid, with one hit count per cell.
        if (!map->progress.hasNull || !check.detailed || !check.onMapGrid() ||
            check.cellHits.size() != cells)
            fail(TARNIVO_ERROR_STATE,
                 "The map holds no map-wide check made on its own grid: run one first.");
        // Each cell's p-value comes from its hits and the number of maps. Significance is the
        // Benjamini–Hochberg result at the check's false discovery rate, given as 1.0 or 0.0.
        const std::vector<double> p = cellPValues(check.cellHits, check.maps);
        if (which == TARNIVO_CELL_P_VALUE) {
            for (std::size_t c = 0; c < cells; ++c) values[c] = p[c];
        } else {
            const std::vector<unsigned char> s = benjaminiHochberg(p, check.fdr);
            for (std::size_t c = 0; c < cells; ++c) values[c] = s[c] ? 1.0 : 0.0;
        }
        return TARNIVO_OK;
    });
}

int tarnivo_map_positions(const tarnivo_map* map, double* x, double* y) {
    if (map == nullptr) return TARNIVO_ERROR_ARGUMENT;
    tarnivo_map* self = const_cast<tarnivo_map*>(map);
    return guarded(self->message, [&] {
        if (x == nullptr || y == nullptr) fail(TARNIVO_ERROR_ARGUMENT, "No array to fill (NULL).");
        if (!map->ready) fail(TARNIVO_ERROR_STATE, "The map is not set up.");
        const GenotypeData& g = map->data.genotype;
        // x must hold nbColumns values and y must hold nbLines values, spread between the data's
        // bounds.
        const std::vector<double> xs = gridPositions(g.minX, g.maxX, map->job.settings.nbColumns);
        const std::vector<double> ys = gridPositions(g.minY, g.maxY, map->job.settings.nbLines);
        std::copy(xs.begin(), xs.end(), x);
        std::copy(ys.begin(), ys.end(), y);
        return TARNIVO_OK;
    });
}

double tarnivo_map_nothing_significant(const tarnivo_map* map) {
    // NaN for a NULL handle or a map that is not set up.
    if (map == nullptr || !map->ready) return std::numeric_limits<double>::quiet_NaN();
    return map->job.settings.precision + map->job.settings.maxBandwidth;
}

long long tarnivo_map_seed(const tarnivo_map* map) {
    if (map == nullptr || !map->ready) return -1;
    // The seed in use, which is the clock-derived one when the setting was 0; -1 when there is
    // none.
    return static_cast<long long>(map->job.engine.seed);
}

int tarnivo_map_settings(const tarnivo_map* map, tarnivo_settings* settings) {
    if (map == nullptr || settings == nullptr) return TARNIVO_ERROR_ARGUMENT;
    tarnivo_map* self = const_cast<tarnivo_map*>(map);
    return guarded(self->message, [&] {
        if (!map->ready) fail(TARNIVO_ERROR_STATE, "The map is not set up.");
        // The data-specific fields are cleared, so the settings can be set up again with other
        // data.
        ProjectRecord r = map->job.record;
        r.inputFile.clear();
        r.nbIndividuals.clear();
        r.nbLoci.clear();
        r.workingFile.clear();
        settings->record = r;
        settings->message.clear();
        return TARNIVO_OK;
    });
}

int tarnivo_map_data(const tarnivo_map* map, tarnivo_data* data) {
    if (map == nullptr || data == nullptr) return TARNIVO_ERROR_ARGUMENT;
    tarnivo_map* self = const_cast<tarnivo_map*>(map);
    return guarded(self->message, [&] {
        if (!map->ready) fail(TARNIVO_ERROR_STATE, "The map is not set up.");
        // A full copy of the map's data, including its path and matrices.
        data->set = map->data;
        data->message.clear();
        return TARNIVO_OK;
    });
}

const char* tarnivo_map_crs(tarnivo_map* map) {
    if (map == nullptr) return nullptr;
    const int status = guarded(map->message, [&] {
        requireReady(*map);
        MapSource source;
        // For plane coordinates without a genotype file, the data's own coordinate-system text is
        // returned, which may be empty.
        source.geographic = map->job.record.geographic != 0;
        if (!source.geographic && map->data.path.empty()) {
            // Data from arrays or an import: their own system, if any.
            map->text = map->data.wkt;
            return TARNIVO_OK;
        }
        source.genotypePath = map->data.path;
        requireModule();
        std::string wkt, error;
        // Otherwise the module works out the raster's system from the genotype file.
        if (!rasterCrsWkt(source, "", wkt, error)) fail(TARNIVO_ERROR_DATA, error);
        map->text = wkt;
        return TARNIVO_OK;
    });
    // NULL on failure, with the reason in the map's message; otherwise the pointer is valid until
    // the next call.
    return status == TARNIVO_OK ? map->text.c_str() : nullptr;
}

int tarnivo_map_export(tarnivo_map* map, const char* path, const char* const* options) {
    if (map == nullptr) return TARNIVO_ERROR_ARGUMENT;
    return guarded(map->message, [&] {
        requireReady(*map);
        if (path == nullptr) fail(TARNIVO_ERROR_ARGUMENT, "No file name (NULL).");
        // Three options take values; points is a flag.
        const Options o = readOptions(options, {"map", "scale", "crs"}, {"points"});
        const std::string output = path;
        const ExportFormat format = exportFormatOf(output);
        if (format == ExportFormat::unknown)
            fail(TARNIVO_ERROR_ARGUMENT, "Unknown format of '" + output +
                                             "': use .png, .svg, .pdf, .tif, .asc or .csv.");
        FigureOptions figure;
        const std::string* kind = o.value("map");
        // A table may leave out 'map'; figures and rasters must name one.
        if (kind == nullptr) {
            if (format != ExportFormat::table)
                fail(TARNIVO_ERROR_ARGUMENT, "The option 'map' (bandwidth or systemic) is needed.");
        } else if (*kind == "bandwidth") {
            figure.kind = MapKind::Bandwidth;
        } else if (*kind == "systemic") {
            figure.kind = MapKind::Systemic;
        } else {
            fail(TARNIVO_ERROR_ARGUMENT, "Unknown map '" + *kind + "': use bandwidth or systemic.");
        }
        if (const std::string* scale = o.value("scale")) {
            if (!parseScaleKind(*scale, figure.scale))
                fail(TARNIVO_ERROR_ARGUMENT, "Unknown scale '" + *scale + "': use full, percentile or log.");
            // The scale and points options apply only to figures, and crs applies only to rasters.
            if (format != ExportFormat::figure)
                fail(TARNIVO_ERROR_ARGUMENT, "The option 'scale' applies to a figure (.png, .svg, .pdf).");
        }
        if (o.value("points") != nullptr && format != ExportFormat::figure)
            fail(TARNIVO_ERROR_ARGUMENT, "The option 'points' applies to a figure (.png, .svg, .pdf).");
        figure.points = o.flag("points");
        const std::string* crs = o.value("crs");
        if (crs != nullptr && format != ExportFormat::raster)
            fail(TARNIVO_ERROR_ARGUMENT, "The option 'crs' applies to a raster (.tif, .asc).");
        if (!map->anyCell()) fail(TARNIVO_ERROR_STATE, "The map holds no computed cell yet.");
        // Figures and rasters are the module's; a table is not.
        if (format != ExportFormat::table) requireModule();
        MapSource source;
        std::string error;
        // The current map is written as a temporary project and loaded back as the export's
        // source.
        if (!loadMapSource(map->temporaryProject(), source, error)) fail(TARNIVO_ERROR_DATA, error);
        if (!exportMap(source, figure, crs != nullptr ? *crs : "", output, error))
            fail(TARNIVO_ERROR_FILE, error);
        return TARNIVO_OK;
    });
}

int tarnivo_map_null(tarnivo_map* map, int maps, const char* const* options, int threads,
                     tarnivo_progress_fn progress, void* user) {
    if (map == nullptr) return TARNIVO_ERROR_ARGUMENT;
    return guarded(map->message, [&]() -> int {
        requireReady(*map);
        if (maps < 1 || maps > kMaxNullMaps)
            fail(TARNIVO_ERROR_ARGUMENT, "The number of null maps must be from 1 to " +
                                             std::to_string(kMaxNullMaps) + ".");
        if (threads < 0) fail(TARNIVO_ERROR_ARGUMENT, "The number of threads must not be negative.");
        const Options o = readOptions(options, {"lines", "columns", "fdr"});
        MapWideCheckRequest request;
        request.maps = maps;
        request.threads = threads;
        // The lines and columns options must be at least 2 when given; when absent, they are 0.
        request.lines = wholeOption(o, "lines", 2, 999999999, 0);
        request.columns = wholeOption(o, "columns", 2, 999999999, 0);
        if (const std::string* value = o.value("fdr")) {
            // The text is converted before it is validated, but any text that is not a number is
            // refused before the value is used. At most 12 characters are accepted, and "5" gives
            // 0.05.
            const double percent = floatingFromText(*value);
            if (value->size() > 12 || !isNumberText(*value, kOptionDecimal) || !(percent > 0.0) ||
                !(percent < 100.0))
                fail(TARNIVO_ERROR_ARGUMENT, "The option 'fdr' expects a false discovery rate in "
                                             "percent, above 0 and below 100 (5 for 5 %), not '" +
                                                 *value + "'.");
            request.fdr = percent / 100.0;
        }
        // Argument errors are reported before this state check.
        if (!map->complete)
            fail(TARNIVO_ERROR_STATE, "The map is not complete: compute it first.");
        // A stopped check is resumed only when the maps, lines, columns, rate and threads all
        // match; for example, 100 maps, fdr 5 and 4 threads produce a key containing "0.050000".
        // Any difference starts a new check.
        const std::string key = std::to_string(maps) + " " + std::to_string(request.lines) + " " +
                                std::to_string(request.columns) + " " +
                                std::to_string(request.fdr) + " " + std::to_string(threads);
        if (!map->nullCheck || map->nullKey != key) {
            map->nullCheck.reset();
            auto job = std::make_unique<MapWideCheckJob>();
            std::string error;
            // The check works on a temporary project holding the current grids.
            if (!openMapWideCheck(map->temporaryProject(), request, *job, error))
                fail(TARNIVO_ERROR_DATA, error);
            map->nullJob = std::move(job);
            map->nullCheck = makeMapWideCheck(*map->nullJob);
            map->nullKey = key;
        }
        MapWideCheck& check = *map->nullCheck;
        NullReceiver receiver(map, &check, progress, user);
        check.setReceiver(&receiver);
        // Calls from the progress callback fail while this flag is set.
        map->running = true;
        try {
            check.run();
        } catch (...) {
            map->running = false;
            check.setReceiver(nullptr);
            throw;
        }
        map->running = false;
        check.setReceiver(nullptr);
        map->cancel.store(0);
        // A stopped check keeps its job, check and key, so a call with the same request goes on
        // from where it stopped.
        if (!check.complete()) {
            map->message = "The map-wide check was stopped after " +
                           std::to_string(check.tally().unitsDone()) + " of " +
                           std::to_string(check.endUnit() - check.firstUnit()) + " maps.";
            return TARNIVO_CANCELLED;
        }
        const MapWideResult result = check.result();
        // The result becomes part of the map's progress record, and the finished check is let go.
        map->progress = recordWithMapWideResult(*map->nullJob, result);
        map->nullCheck.reset();
        map->nullJob.reset();
        map->nullKey.clear();
        return TARNIVO_OK;
    });
}

int tarnivo_map_null_value(const tarnivo_map* map, const char* name, double* value) {
    if (map == nullptr) return TARNIVO_ERROR_ARGUMENT;
    tarnivo_map* self = const_cast<tarnivo_map*>(map);
    return guarded(self->message, [&] {
        if (name == nullptr || value == nullptr) fail(TARNIVO_ERROR_ARGUMENT, "No name or value (NULL).");
        const std::string n = name;
        const ComputationRecord::NullCheck& c = map->progress.null;
        double v;
        // The value is looked up by name first, so an unknown name is an argument error even when
        // the map holds no check.
        if (n == "maps") v = c.maps;
        else if (n == "cells") v = static_cast<double>(c.significant);
        else if (n == "median") v = c.median;
        else if (n == "hits-cells") v = c.hitsCells;
        else if (n == "hits-median") v = c.hitsMedian;
        else if (n == "p-cells") v = c.pCells();
        else if (n == "p-median") v = c.pMedian();
        else fail(TARNIVO_ERROR_ARGUMENT, "Unknown value '" + n + "'.");
        // A map that is not set up, or that holds no map-wide check, gives a state error and
        // leaves *value unchanged.
        if (!map->ready || !map->progress.hasNull)
            fail(TARNIVO_ERROR_STATE, "The map holds no map-wide check.");
        *value = v;
        return TARNIVO_OK;
    });
}

}  // extern "C"
