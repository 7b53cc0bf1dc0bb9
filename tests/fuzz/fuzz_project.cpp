// Project file: the writer, the header reader and the stored sections.
//
// The first byte picks the mode.
// - Even: the rest is a project file as it may lie on a disk (truncated,
//   edited, binary). Reading it never crashes; a header that reads is
//   written back with the stored sections and reads back the same, and the
//   sections still load with the same values.
// - Odd: the rest describes a project record (ten texts separated by NUL
//   bytes, then flags and two small result grids). A record whose values
//   hold a line break is caught by fieldWithLineBreak; any other record
//   written and read back gives the same header, and the sections give the
//   values that "%g" with six significant digits makes of the grids.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "project/grid_section.h"
#include "fuzz_support.h"
#include "project/project_file.h"

namespace {

// A cursor over the remaining fuzz input, with n counting the bytes left. Once the input is used
// up, byte() returns 0, so reading past the end never fails and just yields zeros.
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    // Builds a T from the next sizeof(T) bytes, in memory order, through memcpy. Missing bytes are
    // zero, so with 3 bytes left an int takes those 3 as its first bytes and 0 for the fourth.
    template <typename T>
    T value() {
        T v{};
        unsigned char buf[sizeof(T)] = {};
        for (size_t i = 0; i < sizeof(T); ++i) buf[i] = byte();
        std::memcpy(&v, buf, sizeof(T));
        return v;
    }
};

// Copies every header field into a record so that a header read from disk can be written back.
// Record fields not named here keep their defaults.
ProjectRecord recordFrom(const ProjectHeader& h) {
    ProjectRecord r;
    r.projectName = h.projectName;
    r.inputFile = h.inputFile;
    r.projectFlag = h.projectFlag;
    r.geographic = h.geographic;
    r.nbPermutations = h.nbPermutations;
    r.confidenceLevel = h.confidenceLevel;
    r.maxBandwidth = h.maxBandwidth;
    r.precision = h.precision;
    r.nbLines = h.nbLines;
    r.nbColumns = h.nbColumns;
    r.randomSeed = h.randomSeed;
    r.delta = h.delta;
    return r;
}

// The eight text settings are compared through two pointer arrays listed in the same order. The
// failure message numbers them 5 + i from that order.
void expectSameHeader(const ProjectHeader& a, const ProjectHeader& b) {
    FUZZ_CHECK(a.projectName == b.projectName, "project name '%s' read back as '%s'",
               a.projectName.c_str(), b.projectName.c_str());
    FUZZ_CHECK(a.inputFile == b.inputFile, "input file '%s' read back as '%s'", a.inputFile.c_str(),
               b.inputFile.c_str());
    FUZZ_CHECK(a.projectFlag == b.projectFlag, "project flag changed");
    FUZZ_CHECK(a.geographic == b.geographic, "geographic %d read back as %d", a.geographic,
               b.geographic);
    const std::string* x[] = {&a.nbPermutations, &a.confidenceLevel, &a.maxBandwidth, &a.precision,
                              &a.nbLines, &a.nbColumns, &a.randomSeed, &a.delta};
    const std::string* y[] = {&b.nbPermutations, &b.confidenceLevel, &b.maxBandwidth, &b.precision,
                              &b.nbLines, &b.nbColumns, &b.randomSeed, &b.delta};
    for (int i = 0; i < 8; ++i)
        FUZZ_CHECK(*x[i] == *y[i], "setting on line %d '%s' read back as '%s'", 5 + i,
                   x[i]->c_str(), y[i]->c_str());
}

// NaN counts as equal to NaN, so a section holding NaN still matches itself after a resave; all
// other values must be identical.
bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Shapes, row counts and row lengths are compared first, so the element loop never indexes beyond
// a shorter row.
bool sameSection(const GridSection& a, const GridSection& b) {
    if (a.rows != b.rows || a.columns != b.columns || a.grid.size() != b.grid.size()) return false;
    for (size_t r = 0; r < a.grid.size(); ++r) {
        if (a.grid[r].size() != b.grid[r].size()) return false;
        for (size_t c = 0; c < a.grid[r].size(); ++c)
            if (!sameNumber(a.grid[r][c], b.grid[r][c])) return false;
    }
    return sameNumber(a.smallest, b.smallest) && sameNumber(a.largest, b.largest);
}

void storedFileMode(const uint8_t* data, size_t size) {
    const std::string path = writeScratchFile("stored.tnv", data, size);
    ProjectHeader header;
    std::string error;
    const bool ok = readProjectHeader(path, header, &error);
    // The stored sections and both grid sections are read even when the header is refused, so the
    // loaders still meet arbitrary bytes. Their state from before the resave is kept for
    // comparison.
    const std::string stored = readStoredSections(path);
    GridSection before[2];
    SectionStatus statusBefore[2];
    for (int s = 0; s < 2; ++s) statusBefore[s] = loadGridSection(s + 1, path, before[s]);
    if (!ok) {
        // A refused header must come with a reason, and nothing is written.
        FUZZ_CHECK(!error.empty(), "header refused without a reason");
        return;
    }
    // Opened, then saved before any new computation: the header and the
    // stored results survive.
    const std::string copy = fuzzScratchDir() + "/resaved.tnv";
    std::string writeError;
    const ProjectRecord record = recordFrom(header);
    // The header is read line by line, so none of its fields can hold a line break, and the writer
    // cannot refuse the record for one.
    FUZZ_CHECK(fieldWithLineBreak(record).empty(), "a header read from lines holds a line break");
    // With null grids, the sections in the copy come only from the stored text of the original
    // file.
    FUZZ_CHECK(writeProjectFile(copy, record, nullptr, nullptr, stored, &writeError),
               "resaving failed: %s", writeError.c_str());
    ProjectHeader again;
    FUZZ_CHECK(readProjectHeader(copy, again, &error), "resaved header refused: %s", error.c_str());
    expectSameHeader(header, again);
    for (int s = 0; s < 2; ++s) {
        GridSection after;
        const SectionStatus status = loadGridSection(s + 1, copy, after);
        // Each status must survive, failures included; the values are compared only for sections
        // that loaded.
        FUZZ_CHECK(status == statusBefore[s], "section %d status changed on resaving", s + 1);
        FUZZ_CHECK(status != SectionStatus::Ok || sameSection(before[s], after),
                   "section %d changed on resaving (%d x %d before, %d x %d after)", s + 1,
                   before[s].rows, before[s].columns, after.rows, after.columns);
    }
}

// Gives the value a reader gets back from "%g" text, which has six significant digits. For
// example, 1234567 prints as "1.23457e+06" and reads back as 1234570.
double asWritten(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return std::strtod(text, nullptr);
}

void recordMode(const uint8_t* data, size_t size) {
    std::vector<std::string> texts;
    size_t start = 0;
    // The condition start <= size lets a trailing NUL give one last empty text. For example,
    // "a\0b" gives "a" and "b", and resize pads the list with eight empty texts.
    while (texts.size() < 10 && start <= size) {
        const void* nul = std::memchr(data + start, 0, size - start);
        size_t end = nul ? static_cast<const uint8_t*>(nul) - data : size;
        texts.emplace_back(reinterpret_cast<const char*>(data + start), end - start);
        start = end + 1;
    }
    texts.resize(10);
    // When the last text had no NUL after it, start is size + 1, so it is capped at size before
    // the flag and grid bytes are read.
    Bytes rest{data + std::min(start, size), size - std::min(start, size)};

    ProjectRecord record;
    std::string* fields[] = {&record.projectName,    &record.inputFile,   &record.nbPermutations,
                             &record.confidenceLevel, &record.maxBandwidth, &record.precision,
                             &record.nbLines,         &record.nbColumns,   &record.randomSeed,
                             &record.delta};
    bool hasBreak = false;
    for (int i = 0; i < 10; ++i) {
        *fields[i] = texts[i];
        // Any CR or LF in a text is the expected answer for fieldWithLineBreak.
        hasBreak = hasBreak || texts[i].find_first_of("\r\n") != std::string::npos;
    }
    record.projectFlag = rest.byte() & 1;
    record.geographic = rest.value<int>();
    const std::string broken = fieldWithLineBreak(record);
    // fieldWithLineBreak must return an empty string exactly when no text holds a break.
    FUZZ_CHECK(broken.empty() != hasBreak, "fieldWithLineBreak gave '%s' for a record %s a line break",
               broken.c_str(), hasBreak ? "with" : "without");
    if (hasBreak) return;

    // Each grid dimension lies between 0 and 8.
    const int rows = rest.byte() % 9, columns = rest.byte() % 9;
    // Grids are written with the map size they have (lines 10 and 9).
    const bool withGrids = rest.n > 0 && rows > 0 && columns > 0;
    if (withGrids) {
        // The map size texts are overwritten so the header agrees with the grids' shape. nbColumns
        // takes rows and nbLines takes columns.
        record.nbColumns = std::to_string(rows);
        record.nbLines = std::to_string(columns);
    }
    myMatrix<double> bandwidth(rows, columns, 0.0), systemic(rows, columns, 0.0);
    for (int g = 0; g < 2 && withGrids; ++g) {
        myMatrix<double>& m = g == 0 ? bandwidth : systemic;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                double v = rest.value<double>();
                // Results are finite numbers; the engine never stores others.
                m(r, c) = std::isfinite(v) ? v : 0.0;
            }
    }

    const std::string path = fuzzScratchDir() + "/record.tnv";
    // Removes any file left from an earlier input so that the write starts fresh.
    std::remove(path.c_str());
    std::string error;
    FUZZ_CHECK(writeProjectFile(path, record, withGrids ? &bandwidth : nullptr,
                                withGrids ? &systemic : nullptr, std::string(), &error),
               "writing failed: %s", error.c_str());
    ProjectHeader header;
    FUZZ_CHECK(readProjectHeader(path, header, &error), "written header refused: %s", error.c_str());
    // The expected header is built here field by field, not through recordFrom, so a slip in that
    // helper cannot hide a mismatch.
    ProjectHeader expected;
    expected.projectName = record.projectName;
    expected.inputFile = record.inputFile;
    expected.projectFlag = record.projectFlag;
    expected.geographic = record.geographic;
    expected.nbPermutations = record.nbPermutations;
    expected.confidenceLevel = record.confidenceLevel;
    expected.maxBandwidth = record.maxBandwidth;
    expected.precision = record.precision;
    expected.nbLines = record.nbLines;
    expected.nbColumns = record.nbColumns;
    expected.randomSeed = record.randomSeed;
    expected.delta = record.delta;
    expectSameHeader(expected, header);

    const bool filled = withGrids && rows > 0 && columns > 0;
    for (int g = 0; g < 2; ++g) {
        const myMatrix<double>& m = g == 0 ? bandwidth : systemic;
        GridSection section;
        const SectionStatus status = loadGridSection(g + 1, path, section);
        FUZZ_CHECK(status == SectionStatus::Ok, "section %d of a written file does not load", g + 1);
        if (!filled) {
            // When no grids are written, each section still loads Ok, as 0 rows by -1 columns.
            FUZZ_CHECK(section.rows == 0 && section.columns == -1,
                       "section %d of a file without results is %d x %d", g + 1, section.rows,
                       section.columns);
            continue;
        }
        FUZZ_CHECK(section.rows == rows && section.columns == columns,
                   "section %d of a %d x %d grid loads as %d x %d", g + 1, rows, columns,
                   section.rows, section.columns);
        // The largest value starts at 0, so for a grid of only negative values, such as -2 and -5,
        // the expected largest is 0.
        double largest = 0.0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                // The check is exact, because the stored text and asWritten both come from "%g"
                // text parsed back.
                const double want = asWritten(m(r, c));
                FUZZ_CHECK(section.grid[r][c] == want, "section %d (%d, %d): %.17g read as %.17g",
                           g + 1, r, c, want, section.grid[r][c]);
                if (want > largest) largest = want;
            }
        FUZZ_CHECK(section.largest == largest, "section %d largest %.17g, expected %.17g", g + 1,
                   section.largest, largest);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The low bit of the first byte picks the mode, and the remaining bytes go to that mode.
    if (data[0] & 1)
        recordMode(data + 1, size - 1);
    else
        storedFileMode(data + 1, size - 1);
    return 0;
}
