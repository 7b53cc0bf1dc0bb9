// The cells of a map found significant by its map-wide check (after the
// Benjamini-Hochberg procedure) as polygons in a GeoPackage (".gpkg"):
// the mask of those cells, one raster cell per grid position as the
// raster export places them, polygonized by GDAL, in the coordinate
// system a raster export of the map would carry.
#pragma once

#include <string>

#include "maps/map_source.h"

// Why an export cannot hold the significant cells: "the project holds no
// map-wide check on its map's grid, ...".
extern const char* const kNoCellCheck;

// The layer's name in the GeoPackage.
extern const char* const kSignificantLayer;  // "significant_cells"

// The significance mask north up, row by row as a raster holds it: 1 where
// the cell is shown (computed, not outside the sampled area) and is
// significant, 0 elsewhere. Empty when the
// source holds no per-cell significance.
std::vector<unsigned char> significanceMask(const MapSource& source);

// Writes the polygons through a temporary file renamed over `path`. false
// with a message a user can read (nothing left at path) when the source
// holds no map-wide check on its grid, the coordinate system is refused
// (as rasterCrsWkt refuses it) or the file cannot be written.
bool exportSignificantCells(const MapSource& source, const std::string& path,
                            const std::string& crs, std::string& error);
