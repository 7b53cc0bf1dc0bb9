// The cells found significant by a map's map-wide check, as the exports
// hold them: the mask a raster band and the GeoPackage's polygons are made
// of, and the texts that name them. No GDAL here: the polygons themselves
// are drawn in vector_export.cpp.
#include <cstdio>
#include <string>
#include <vector>

#include "maps/raster_export.h"
#include "maps/vector_export.h"

const char* const kSignificantLayer = "significant_cells";
const char* const kNoCellCheck =
    "the project holds no map-wide check on its map's grid, so no cell is known to be "
    "significant: run tarnivo-cli null on it first (on the map's own grid)";

std::vector<unsigned char> significanceMask(const MapSource& source) {
    std::vector<unsigned char> mask;
    if (source.significant.size() != static_cast<std::size_t>(source.columns)) return mask;
    const int width = source.columns, height = source.lines;
    mask.assign(static_cast<std::size_t>(width) * height, 0);
    for (int r = 0; r < height; ++r) {
        const int y = height - 1 - r;  // north up
        for (int x = 0; x < width; ++x) {
            const std::vector<unsigned char>& column = source.significant[x];
            if (y < static_cast<int>(column.size()) && column[y] != 0 && source.shown(x, y))
                mask[static_cast<std::size_t>(r) * width + x] = 1;
        }
    }
    return mask;
}

std::string significantBandDescription(const MapSource& source) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", source.significanceFdr * 100.0);
    return std::string("significant (Benjamini-Hochberg, false discovery rate ") + rate + " %, " +
           std::to_string(source.nullMaps) + " null maps)";
}
