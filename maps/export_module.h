// The exports' functions that live in the import and export module
// (common/io_module.h): figures and the report through Cairo, rasters,
// contours and coordinate systems through GDAL. maps/export_module.cpp
// forwards the declarations of maps/map_figure.h, maps/contour_export.h,
// maps/map_report.h, maps/raster_export.h and maps/map_units.h to them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "maps/contour_export.h"
#include "maps/map_figure.h"
#include "maps/map_report.h"
#include "maps/map_units.h"
#include "maps/raster_export.h"

// A table of plain function pointers, one per forwarded function, filled by position by the
// aggregate in io_module_entry.cpp. The order of the fields there must match the order here, and a
// field added here needs its entry there, or later slots shift or stay null. The core and the
// module exchange this layout across the shared-library boundary, so both must be built from the
// same header.
struct ExportModuleFunctions {
    // maps/map_figure.h
    double (*cellCentreX)(const FigureLayout& layout, const MapSource& s, int x);
    // The first three slots stand for FigureLayout's member functions and take the layout
    // explicitly; the module fills them with lambdas that call the members.
    double (*cellCentreY)(const FigureLayout& layout, const MapSource& s, int y);
    double (*legendY)(const FigureLayout& layout, const ColourScale& scale, double value);
    FigureLayout (*figureLayout)(const MapSource& source, const FigureOptions& options);
    ColourScale (*figureScale)(const MapSource& source, const FigureOptions& options);
    double (*shownValue)(const MapSource& source, MapKind kind, double value);
    double (*scaleBarLength)(double mapWidth);
    void (*figureSurfaceSize)(const FigureLayout& layout, const FigureOptions& options, bool png,
                              int& width, int& height, double& factor);
    void (*drawMapFigure)(cairo_t* cr, const MapSource& source, const FigureOptions& options,
                          const FigureLayout& layout);
    std::string (*figureTitle)(const MapSource& source, MapKind kind);
    bool (*exportMapFigure)(const MapSource& source, const FigureOptions& options,
                            const std::string& path, std::string& error);
    // maps/contour_export.h
    std::vector<double> (*autoContourValues)(const MapSource& source, MapKind kind, int wanted);
    bool (*parseContourValues)(const std::string& text, std::vector<double>& values,
                               bool& automatic, std::string& error);
    // Slots with a std::string& error report failure as false with a message, and the core's
    // wrappers use that same channel for a module that fails to load. The other slots return their
    // result directly, and their wrappers throw instead.
    bool (*exportMapContours)(const MapSource& source, MapKind kind,
                              const std::vector<double>& values, const std::string& crs,
                              const std::string& path, std::string& error);
    // maps/map_report.h
    bool (*reportSummary)(const std::string& projectPath, const MapSource& source,
                          std::vector<std::pair<std::string, std::vector<std::string>>>& sections,
                          std::string& error);
    bool (*exportReport)(const std::string& projectPath, const ReportOptions& options,
                         const std::string& path, std::string& error);
    // maps/raster_export.h
    bool (*rasterCrsWkt)(const MapSource& source, const std::string& crs, std::string& wkt,
                         std::string& error);
    bool (*exportMapRaster)(const MapSource& source, MapKind kind, const std::string& path,
                            const std::string& crs, std::string& error);
    // maps/map_units.h
    CoordinateUnit (*wktCoordinateUnit)(const std::string& wkt);
};

// The module's entry that returns them.
constexpr const char* kExportModuleEntry = "tarnivo_io_export_functions";
