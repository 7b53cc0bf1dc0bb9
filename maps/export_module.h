// The exports' functions that live in the import and export module
// (common/io_module.h): figures through Cairo, rasters through GDAL.
// maps/export_module.cpp forwards the declarations of maps/map_figure.h and
// maps/raster_export.h to them.
#pragma once

#include <string>

#include "maps/map_figure.h"
#include "maps/raster_export.h"

struct ExportModuleFunctions {
    bool (*exportMapFigure)(const MapSource& source, const FigureOptions& options,
                            const std::string& path, std::string& error);
    bool (*rasterCrsWkt)(const MapSource& source, const std::string& crs, std::string& wkt,
                         std::string& error);
    bool (*exportMapRaster)(const MapSource& source, MapKind kind, const std::string& path,
                            const std::string& crs, std::string& error);
};

// The module's entry that returns them.
constexpr const char* kExportModuleEntry = "tarnivo_io_export_functions";
