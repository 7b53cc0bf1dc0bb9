// One map as a GIS raster through GDAL: GeoTIFF (".tif") or ESRI ASCII
// grid (".asc"), one Float64 band. The first raster row is the largest Y
// (north up), the first column the smallest X; each cell is centred on its
// grid position, so the raster reaches half a grid step beyond the
// outermost positions. Along an axis with a single position the step is
// the other axis's step, or 1 when both have one position. Cells not
// computed or outside the sampled area hold the nodata value.
#pragma once

#include <array>
#include <string>

#include "maps/map_source.h"

constexpr double kRasterNoData = -9999.0;

// The geotransform (origin X, step X, 0, origin Y, 0, -step Y) of a source.
std::array<double, 6> rasterGeoTransform(const MapSource& source);

// The coordinate reference system written into the raster, as WKT (empty:
// none): WGS 84 longitude/latitude (EPSG:4326) in geographic mode;
// otherwise `crs` ("EPSG:CODE") when given; otherwise the WKT of a ".prj"
// beside the genotype file (the genotype file's name with its extension
// replaced, or with ".prj" added). false with a message when `crs` is
// not a known EPSG code or geographic mode meets another `crs`.
bool rasterCrsWkt(const MapSource& source, const std::string& crs, std::string& wkt,
                  std::string& error);

// Writes the raster (format by the extension of `path`) through a
// temporary file; for ".asc" the ".prj" side file GDAL writes with it is
// renamed alongside. false with a message.
bool exportMapRaster(const MapSource& source, MapKind kind, const std::string& path,
                     const std::string& crs, std::string& error);
