#include "maps/table_export.h"

#include <charconv>
#include <cstdio>

#include "common/replacing_file.h"
#include "maps/output_file.h"

namespace {

void append(std::string& out, double value) {
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

}  // namespace

std::string formatMapTable(const MapSource& source) {
    std::string out = "x,y,bandwidth,statistic\n";
    for (int x = 0; x < source.columns; ++x) {
        for (int y = 0; y < source.lines; ++y) {
            append(out, source.xs[x]);
            out += ',';
            append(out, source.ys[y]);
            out += ',';
            if (source.computed(x, y)) {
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
    std::string reason;
    if (!replaceFileContents(path, text, reason)) {
        error = "cannot write " + path + ": " + reason;
        return false;
    }
    return true;
}
