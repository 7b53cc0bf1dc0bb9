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
    vector,  // .gpkg (contours and sampled locations)
};
ExportFormat exportFormatOf(const std::string& path);

// Writes the map (options.kind; both maps for a table) to path: a figure
// with the options' scale, ramp, points, labels and size, a raster, a
// table, or contours at the options' values (or round ones) with the
// sampled locations. `crs` (empty: the project's own or none) is written
// into rasters and GeoPackages and decides the units of every format.
// Cells the source marks outside the sampled area are left out of all of
// them. false with a message a user can read; nothing is left at path then.
bool exportMap(const MapSource& source, const FigureOptions& options, const std::string& crs,
               const std::string& path, std::string& error);
