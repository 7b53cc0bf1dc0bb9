/*
 * Sends a map to a writer chosen by the lowercase extension of the output path: figure, raster,
 * table or contour GeoPackage. When a coordinate system is given, it is resolved first and
 * replaces the source's units, so every writer sees the same units.
 */
#include "maps/map_export.h"

#include "maps/contour_export.h"
#include "maps/raster_export.h"
#include "maps/table_export.h"

ExportFormat exportFormatOf(const std::string& path) {
    // Comparisons are against lowercase text only. Anything unmatched, including a path without an
    // extension, is unknown.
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
    // A failed lookup returns at once with rasterCrsWkt's message. On success only the units of a
    // copy change; the caller's source is left untouched.
    if (!crs.empty()) {
        std::string wkt;
        if (!rasterCrsWkt(given, crs, wkt, error)) return false;
        withCrs = given;
        withCrs.units = mapUnitsFromWkt(wkt, given.geographic);
    }
    // withCrs stays default-constructed and unread when no coordinate system is given.
    const MapSource& source = crs.empty() ? given : withCrs;
    switch (exportFormatOf(path)) {
        case ExportFormat::figure:
            return exportMapFigure(source, options, path, error);
        case ExportFormat::raster:
            return exportMapRaster(source, options.kind, path, crs, error);
        case ExportFormat::table:
            return exportMapTable(source, path, error);
        case ExportFormat::vector:
            // Round values from the map replace the listed contours when autoContours is set.
            return exportMapContours(source, options.kind,
                                     options.autoContours ? autoContourValues(source, options.kind)
                                                          : options.contours,
                                     crs, path, error);
        case ExportFormat::unknown:
            break;
    }
    // Only the unknown case falls out of the switch to this message.
    error = "unknown format of '" + path + "': use .png, .svg, .pdf, .tif, .asc, .csv or .gpkg";
    return false;
}
