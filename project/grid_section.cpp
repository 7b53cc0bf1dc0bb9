#include "project/grid_section.h"

#include <charconv>
#include <cmath>

#include "project/project_file.h"

namespace {


bool isSectionMark(const std::string& line) {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    return end == 1 && line[0] == '#';
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one number at pos: an optional sign, decimal digits with an
// optional fraction and exponent, as stream extraction reads it; false when
// none starts there. "inf", "nan" and values beyond the double range are
// not numbers here either.
bool readNumber(const std::string& line, std::size_t& pos, double& value) {
    std::size_t start = pos;
    if (start < line.size() && line[start] == '+') ++start;
    const char* first = line.data() + start;
    const char* last = line.data() + line.size();
    auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::invalid_argument || result.ptr == first) return false;
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the double range: keep the shape, the value is not usable.
        return false;
    }
    if (!std::isfinite(value)) return false;
    pos = start + static_cast<std::size_t>(result.ptr - first);
    return true;
}

struct ParsedSection {
    std::vector<std::vector<double>> rows;
    double smallest = -1.0;
    double largest = 0.0;
    bool consistent = true;
};

// The one parser of a section, shared by the scan and the read so that
// they always agree: lines of numbers separated by spaces or TABs, empty
// lines skipped, the first text that is not a number ends the section.
void parseLines(const std::vector<std::string>& lines, std::size_t begin, std::size_t end,
                ParsedSection& out) {
    std::vector<double> row;
    for (std::size_t k = begin; k < end; ++k) {
        const std::string& line = lines[k];
        std::size_t pos = 0;
        row.clear();
        for (;;) {
            while (pos < line.size() && isBlank(line[pos])) ++pos;
            if (pos >= line.size()) break;
            double value = 0.0;
            if (!readNumber(line, pos, value)) return;  // not a number: the section ends
            if (out.smallest == -1.0 || out.smallest > value) out.smallest = value;
            if (out.largest < value) out.largest = value;
            row.push_back(value);
        }
        if (row.empty()) continue;
        if (!out.rows.empty() && row.size() != out.rows.front().size()) {
            out.consistent = false;
            return;
        }
        out.rows.push_back(row);
    }
}

SectionStatus parseSection(int section, const std::string& path, ParsedSection& out) {
    std::string text;
    if (!readWholeFile(path, text)) return SectionStatus::CannotOpen;
    const std::vector<std::string> lines = splitLines(text);
    // Section marks: the lines that are exactly "#", from line 13 on.
    std::vector<std::size_t> marks;
    for (std::size_t k = static_cast<std::size_t>(kHeaderLines) - 1; k < lines.size() && marks.size() < 3; ++k) {
        if (isSectionMark(lines[k])) marks.push_back(k);
    }
    if (section < 1 || static_cast<std::size_t>(section) > marks.size()) return SectionStatus::Ok;
    const std::size_t begin = marks[section - 1] + 1;
    const std::size_t end =
        static_cast<std::size_t>(section) < marks.size() ? marks[section] : lines.size();
    parseLines(lines, begin, end, out);
    return out.consistent ? SectionStatus::Ok : SectionStatus::Inconsistent;
}

}  // namespace

SectionStatus scanGridSection(int section, const std::string& path, int& rows, int& columns,
                              double& smallest, double& largest) {
    ParsedSection parsed;
    const SectionStatus status = parseSection(section, path, parsed);
    if (status != SectionStatus::Ok) return status;
    rows = static_cast<int>(parsed.rows.size());
    columns = parsed.rows.empty() ? -1 : static_cast<int>(parsed.rows.front().size());
    smallest = parsed.smallest;
    largest = parsed.largest;
    return SectionStatus::Ok;
}

SectionStatus readGridSection(int section, const std::string& path,
                              std::vector<std::vector<double>>& grid, int rows, int columns) {
    ParsedSection parsed;
    const SectionStatus status = parseSection(section, path, parsed);
    if (status != SectionStatus::Ok) return status;
    const int foundColumns = parsed.rows.empty() ? -1 : static_cast<int>(parsed.rows.front().size());
    if (static_cast<int>(parsed.rows.size()) != rows || (rows > 0 && foundColumns != columns)) {
        // The file changed since the scan.
        return SectionStatus::Inconsistent;
    }
    grid = std::move(parsed.rows);
    return SectionStatus::Ok;
}

SectionStatus loadGridSection(int section, const std::string& path, GridSection& out) {
    ParsedSection parsed;
    const SectionStatus status = parseSection(section, path, parsed);
    if (status != SectionStatus::Ok) return status;
    GridSection result;
    result.rows = static_cast<int>(parsed.rows.size());
    result.columns = parsed.rows.empty() ? -1 : static_cast<int>(parsed.rows.front().size());
    result.smallest = parsed.smallest;
    result.largest = parsed.largest;
    result.grid = std::move(parsed.rows);
    out = std::move(result);
    return SectionStatus::Ok;
}

bool readStoredGrids(const std::string& path, int nbColumns, int nbLines,
                     myMatrix<double>& bandwidth, myMatrix<double>& systemic,
                     std::string* problem) {
    myMatrix<double>* grids[2] = {&bandwidth, &systemic};
    for (int section = 1; section <= 2; ++section) {
        GridSection read;
        const SectionStatus status = loadGridSection(section, path, read);
        if (status != SectionStatus::Ok || read.rows != nbColumns || read.columns != nbLines) {
            if (problem != nullptr) {
                *problem = status == SectionStatus::CannotOpen
                               ? "it cannot be read"
                               : "its " + std::string(section == 1 ? "bandwidth" : "systemic") +
                                     " map is missing or not of " + std::to_string(nbColumns) +
                                     " columns and " + std::to_string(nbLines) + " lines";
            }
            return false;
        }
        myMatrix<double> grid(nbColumns, nbLines, 0.0);
        for (int x = 0; x < nbColumns; ++x)
            for (int y = 0; y < nbLines; ++y) grid(x, y) = read.grid[x][y];
        *grids[section - 1] = std::move(grid);
    }
    return true;
}
