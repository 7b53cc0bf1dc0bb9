#include "maps/map_export.h"

#include "maps/contour_export.h"
#include "maps/raster_export.h"
#include "maps/table_export.h"
#include "maps/vector_export.h"

ExportFormat exportFormatOf(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "png" || ext == "svg" || ext == "pdf") return ExportFormat::figure;
    if (ext == "tif" || ext == "tiff" || ext == "asc") return ExportFormat::raster;
    if (ext == "csv") return ExportFormat::table;
    if (ext == "gpkg") return ExportFormat::vector;
    return ExportFormat::unknown;
}

bool exportMap(const MapSource& given, const FigureOptions& options, const std::string& crs,
               const std::string& path, std::string& error) {
    // A coordinate system given here decides the units too.
    MapSource withCrs;
    if (!crs.empty()) {
        std::string wkt;
        if (!rasterCrsWkt(given, crs, wkt, error)) return false;
        withCrs = given;
        withCrs.units = mapUnitsFromWkt(wkt, given.geographic);
    }
    const MapSource& source = crs.empty() ? given : withCrs;
    const ExportFormat format = exportFormatOf(path);
    const bool holdsCells = format == ExportFormat::vector || format == ExportFormat::table ||
                            (format == ExportFormat::raster && lowerExtension(path) != "asc");
    if (options.significant && !holdsCells) {
        error = "the significant cells are written into a .gpkg, a .tif or a .csv, not into '" +
                path + "'";
        return false;
    }
    if (options.significant && significanceMask(source).empty()) {
        error = std::string(kNoCellCheck) + ".";
        return false;
    }
    if (options.significant && format == ExportFormat::vector)
        return exportSignificantCells(source, path, crs, error);
    switch (format) {
        case ExportFormat::figure:
            return exportMapFigure(source, options, path, error);
        case ExportFormat::raster:
            return exportMapRaster(source, options.kind, path, crs, error);
        case ExportFormat::table:
            return exportMapTable(source, path, error);
        case ExportFormat::vector:
            return exportMapContours(source, options.kind,
                                     options.autoContours ? autoContourValues(source, options.kind)
                                                          : options.contours,
                                     crs, path, error);
        case ExportFormat::unknown:
            break;
    }
    error = "unknown format of '" + path + "': use .png, .svg, .pdf, .tif, .asc, .csv or .gpkg";
    return false;
}
