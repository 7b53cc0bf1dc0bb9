/*
 * Writes both maps as a CSV table. formatMapTable builds the whole text in memory: columns are the
 * outer loop, lines the inner loop, one text line per cell. exportMapTable writes that text to a
 * temporary file and lets commitTemporary move it over the target. Numbers go through
 * std::to_chars, so the decimal point never depends on the locale.
 */
#include "maps/table_export.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "maps/output_file.h"

namespace {

// The shortest text that reads back to the same double, in plain decimal
// notation (no exponent) unless the value is extreme.
void append(std::string& out, double value) {
    char text[64];
    const double magnitude = std::fabs(value);
    // Zero and magnitudes from 1e-5 up to but not including 1e15 use fixed notation, so 0.1 prints
    // as "0.1". Outside that range, to_chars picks its shortest form, so 1e20 prints as "1e+20".
    const bool plain = value == 0.0 || (magnitude >= 1e-5 && magnitude < 1e15);
    const auto result = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                              : std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

}  // namespace

std::string formatMapTable(const MapSource& source) {
    const MapUnits& u = source.units;
    // The header names come from the map's units; the fourth column is always "statistic".
    std::string out = u.tableName(0) + "," + u.tableName(1) + "," + u.tableName(2) + ",statistic\n";
    for (int x = 0; x < source.columns; ++x) {
        for (int y = 0; y < source.lines; ++y) {
            append(out, source.xs[x]);
            out += ',';
            append(out, source.ys[y]);
            out += ',';
            // A cell that is not shown keeps its coordinates and gets two empty fields, "x,y,,".
            if (source.shown(x, y)) {
                append(out, source.bandwidth[x][y]);
                out += ',';
                append(out, source.systemic[x][y]);
            } else {
                out += ',';
            }
            out += '\n';
        }
    }
    return out;
}

bool exportMapTable(const MapSource& source, const std::string& path, std::string& error) {
    const std::string text = formatMapTable(source);
    const std::string temporary = temporaryPathFor(path, error);
    if (temporary.empty()) return false;
    // Binary mode writes the '\n' of each line unchanged on every platform.
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok) ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is checked because buffered data may only fail to reach the disk when the file is
    // closed.
    if (file != nullptr && std::fclose(file) != 0) ok = false;
    // On failure only the temporary file is removed; whatever is at `path` stays as it was.
    if (!ok) {
        std::remove(temporary.c_str());
        error = "cannot write " + path + ": the disk may be full or the file not writable.";
        return false;
    }
    return commitTemporary(temporary, path, error);
}
