// One export of a map, its format chosen by the file name's extension: the
// command line's export and the map windows' File > Save both call it.
#pragma once

#include <string>

#include "maps/map_figure.h"
#include "maps/map_source.h"

enum class ExportFormat {
    unknown,
    figure,  // .png .svg .pdf
    raster,  // .tif .tiff .asc
    table,   // .csv (both maps)
    cells,   // .gpkg (the significant cells as polygons)
};
ExportFormat exportFormatOf(const std::string& path);

// Writes the map (options.kind; both maps for a table) to path: a figure
// with options.scale and options.points, a raster with `crs` (empty: the
// project's own or none), the significant cells of a map-wide check as
// polygons with `crs` likewise. false with a message a user can read;
// nothing is left at path then.
bool exportMap(const MapSource& source, const FigureOptions& options, const std::string& crs,
               const std::string& path, std::string& error);
