// Result sections of a project file, as the one reader gives them.
//
// The first byte picks the mode.
// - Even: the rest is the file as it may lie on a disk. Maps the reader's
//   verdict accepts have the shape the settings give, within the bounds it
//   reports, and the map windows' entry point agrees with the verdict.
// - Odd: the rest describes two small grids of numbers, written out with
//   varied spacing, line ends, blank lines and number spellings after a
//   valid header of their shape; both sections read with exactly the values
//   written.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "project/grid_section.h"
#include "project/project_reader.h"
#include "fuzz_support.h"

namespace {

std::string header(int lines, int columns) {
    return "my_project\r\n/data/genotypes.txt\r\nfalse\r\n0\r\n200\r\n5\r\n573\r\n20\r\n" +
           std::to_string(lines) + "\r\n" + std::to_string(columns) + "\r\n0\r\n15000\r\n#\r\n";
}

// Whatever the bytes, the reader's verdict holds together: maps it lets
// be shown have the shape the settings give, within the bounds it reports,
// and the entry point of the map windows agrees with it.
void checkFile(const std::string& path) {
    const ProjectContents contents = readProjectFile(path);
    FUZZ_CHECK(contents.readable, "an existing file cannot be read");
    FUZZ_CHECK(contents.faults.size() <= ProjectContents::kMaxFaults, "%zu faults listed",
               contents.faults.size());
    for (const ProjectFault& fault : contents.faults)
        FUZZ_CHECK(fault.line >= 0 && !fault.what.empty(), "a fault without line or text");
    GridSection loaded;
    const SectionStatus status = loadGridSection(1, path, loaded);
    if (!contents.mapsCanBeShown()) {
        FUZZ_CHECK(status == SectionStatus::Ok ? loaded.rows == 0 : !contents.faults.empty(),
                   "maps refused by the verdict, but section 1 loads");
        return;
    }
    FUZZ_CHECK(status == SectionStatus::Ok, "maps the verdict accepts do not load");
    const int lines = std::atoi(contents.header.nbLines.c_str());
    const int columns = std::atoi(contents.header.nbColumns.c_str());
    for (const GridSection* section : {&contents.bandwidth, &contents.systemic}) {
        FUZZ_CHECK(section->rows == columns && section->columns == lines,
                   "a section of %d x %d for a map of %d columns and %d lines", section->rows,
                   section->columns, columns, lines);
        FUZZ_CHECK(static_cast<int>(section->grid.size()) == section->rows, "rows and grid differ");
        for (const auto& row : section->grid) {
            FUZZ_CHECK(static_cast<int>(row.size()) == lines, "a row of %zu values", row.size());
            for (double v : row)
                FUZZ_CHECK(std::isfinite(v) && v <= section->largest &&
                               v >= section->smallest,
                           "%g outside the bounds reported", v);
        }
    }
    FUZZ_CHECK(loaded.grid == contents.bandwidth.grid, "the map windows' entry point differs");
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
    const int rows = 1 + in.byte() % 6;      // map columns
    const int columns = 1 + in.byte() % 6;   // values per row: map lines
    std::vector<std::vector<double>> expected[2];
    std::string text = header(columns, rows);
    for (int s = 0; s < 2; ++s) {
        if (s == 1) text += "#" + blanks(in, false) + lineEnd(in);
        for (int r = 0; r < rows; ++r) {
            std::vector<double> row;
            text += blanks(in, false);
            for (int c = 0; c < columns; ++c) {
                double v = 0;
                text += spell(in, v);
                row.push_back(v);
                text += blanks(in, c + 1 < columns);
            }
            text += lineEnd(in);
            expected[s].push_back(row);
        }
    }
    const std::string path = writeScratchFile("structured.tnv", text);
    checkFile(path);
    const ProjectContents contents = readProjectFile(path);
    FUZZ_CHECK(contents.mapsCanBeShown(), "a well-formed file is refused: %s",
               contents.faultReport().c_str());
    for (int s = 0; s < 2; ++s) {
        const GridSection& loaded = s == 0 ? contents.bandwidth : contents.systemic;
        double smallest = -1.0, largest = 0.0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const double v = expected[s][r][c];
                FUZZ_CHECK(loaded.grid[r][c] == v, "section %d (%d, %d): wrote %.17g, loaded %.17g",
                           s + 1, r, c, v, loaded.grid[r][c]);
                if ((r == 0 && c == 0) || smallest > v) smallest = v;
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
        checkFile(writeScratchFile("stored.tnv", data + 1, size - 1));
    }
    return 0;
}
