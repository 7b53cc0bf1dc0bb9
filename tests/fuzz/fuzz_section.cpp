// Result sections of a project file: the scan and the read.
//
// The first byte picks the mode.
// - Even: the rest is the file as it may lie on a disk. Whatever the scan
//   reports, the read fills exactly that many rows and columns, and the
//   smallest and largest values it reports bound what the read gives.
// - Odd: the rest describes two small grids of numbers, written out with
//   varied spacing, line ends, blank lines and number spellings after a
//   valid header; both sections load with exactly the values written.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "project/grid_section.h"
#include "fuzz_support.h"

namespace {

const char* const kHeader =
    "my_project\r\n/data/genotypes.txt\r\nfalse\r\n0\r\n200\r\n5\r\n573\r\n20\r\n"
    "3\r\n2\r\n0\r\n15000\r\n#\r\n";

void checkSection(int section, const std::string& path) {
    int rows = -7, columns = -7;
    double smallest = -7, largest = -7;
    const SectionStatus scan = scanGridSection(section, path, rows, columns, smallest, largest);
    GridSection loaded;
    const SectionStatus load = loadGridSection(section, path, loaded);
    FUZZ_CHECK(scan == load, "section %d: scan and load disagree on the status", section);
    FUZZ_CHECK(scan != SectionStatus::CannotOpen, "section %d: an existing file cannot be opened",
               section);
    if (scan != SectionStatus::Ok) return;

    FUZZ_CHECK(rows >= 0, "section %d: %d rows", section, rows);
    FUZZ_CHECK((rows == 0) == (columns == -1) && (rows == 0 || columns > 0),
               "section %d: %d rows of %d columns", section, rows, columns);
    FUZZ_CHECK(largest >= 0.0, "section %d: largest %g below 0", section, largest);
    // A line cut short by text that is not a number ends the section; its
    // numbers still count for smallest and largest, as the scan reads them
    // one by one, so an empty section may report other bounds than -1 and 0.

    std::vector<std::vector<double>> grid(rows, std::vector<double>(columns > 0 ? columns : 0));
    const SectionStatus read = readGridSection(section, path, grid, rows, columns);
    FUZZ_CHECK(read == SectionStatus::Ok, "section %d: scanned %d x %d, then the read failed",
               section, rows, columns);
    FUZZ_CHECK(static_cast<int>(grid.size()) == rows, "section %d: scanned %d rows, read %zu",
               section, rows, grid.size());
    for (int r = 0; r < rows; ++r) {
        FUZZ_CHECK(static_cast<int>(grid[r].size()) == columns,
                   "section %d row %d: scanned %d columns, read %zu", section, r, columns,
                   grid[r].size());
        for (int c = 0; c < columns; ++c) {
            const double v = grid[r][c];
            FUZZ_CHECK(std::isnan(v) || v <= largest, "section %d: %g beyond largest %g", section,
                       v, largest);
        }
    }
    FUZZ_CHECK(loaded.rows == rows && loaded.columns == columns && loaded.grid.size() == grid.size(),
               "section %d: load and read disagree on the shape", section);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            FUZZ_CHECK(loaded.grid[r][c] == grid[r][c] ||
                           (std::isnan(loaded.grid[r][c]) && std::isnan(grid[r][c])),
                       "section %d (%d, %d): load and read disagree", section, r, c);
}

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
};

// One number as a writer or a hand edit may spell it; `value` gets what
// the text means.
std::string spell(Bytes& in, double& value) {
    const uint8_t kind = in.byte();
    int32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw = static_cast<int32_t>((static_cast<uint32_t>(raw) << 8) | in.byte());
    char text[64];
    switch (kind % 5) {
        case 0:  // an integer
            std::snprintf(text, sizeof text, "%d", raw);
            break;
        case 1:  // six significant digits, as the writer does
            std::snprintf(text, sizeof text, "%g", raw / 1024.0);
            break;
        case 2:  // scientific with a long exponent
            std::snprintf(text, sizeof text, "%.3e", std::ldexp(static_cast<double>(raw), (kind / 5) % 64 - 32));
            break;
        case 3:  // a leading plus sign
            std::snprintf(text, sizeof text, "+%u", static_cast<unsigned>(raw) % 100000u);
            break;
        default:  // full precision
            std::snprintf(text, sizeof text, "%.17g", raw / 7.0);
            break;
    }
    value = std::strtod(text, nullptr);
    return text;
}

std::string blanks(Bytes& in, bool atLeastOne) {
    const uint8_t b = in.byte();
    std::string s;
    const int count = (b & 3) + (atLeastOne ? 1 : 0);
    for (int i = 0; i < count; ++i) s += (b >> (2 + i)) & 1 ? '\t' : ' ';
    return s;
}

std::string lineEnd(Bytes& in) {
    switch (in.byte() % 4) {
        case 0: return "\r\n";
        case 1: return "\n";
        case 2: return "\r";
        default: return "\r\n\r\n";  // with a blank line
    }
}

void structuredMode(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    const int rows[2] = {in.byte() % 6, in.byte() % 6};
    const int columns[2] = {1 + in.byte() % 6, 1 + in.byte() % 6};
    std::vector<std::vector<double>> expected[2];
    std::string text = kHeader;
    for (int s = 0; s < 2; ++s) {
        if (s == 1) text += "#" + blanks(in, false) + lineEnd(in);
        for (int r = 0; r < rows[s]; ++r) {
            std::vector<double> row;
            text += blanks(in, false);
            for (int c = 0; c < columns[s]; ++c) {
                double v = 0;
                text += spell(in, v);
                row.push_back(v);
                text += blanks(in, c + 1 < columns[s]);
            }
            text += lineEnd(in);
            expected[s].push_back(row);
        }
    }
    const std::string path = writeScratchFile("structured.tnv", text);
    for (int s = 0; s < 2; ++s) {
        checkSection(s + 1, path);
        GridSection loaded;
        FUZZ_CHECK(loadGridSection(s + 1, path, loaded) == SectionStatus::Ok,
                   "section %d of a well-formed file does not load", s + 1);
        FUZZ_CHECK(loaded.rows == rows[s] && (rows[s] == 0 || loaded.columns == columns[s]),
                   "section %d: wrote %d x %d, loaded %d x %d", s + 1, rows[s], columns[s],
                   loaded.rows, loaded.columns);
        double smallest = -1.0, largest = 0.0;
        for (int r = 0; r < rows[s]; ++r)
            for (int c = 0; c < columns[s]; ++c) {
                const double v = expected[s][r][c];
                FUZZ_CHECK(loaded.grid[r][c] == v, "section %d (%d, %d): wrote %.17g, loaded %.17g",
                           s + 1, r, c, v, loaded.grid[r][c]);
                if (smallest == -1.0 || smallest > v) smallest = v;
                if (largest < v) largest = v;
            }
        FUZZ_CHECK(loaded.smallest == smallest && loaded.largest == largest,
                   "section %d: smallest %g largest %g, expected %g and %g", s + 1, loaded.smallest,
                   loaded.largest, smallest, largest);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        structuredMode(data + 1, size - 1);
    } else {
        const std::string path = writeScratchFile("stored.tnv", data + 1, size - 1);
        checkSection(1, path);
        checkSection(2, path);
    }
    return 0;
}
