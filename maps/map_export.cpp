#include "maps/map_export.h"

#include "maps/raster_export.h"
#include "maps/table_export.h"
#include "maps/vector_export.h"

ExportFormat exportFormatOf(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "png" || ext == "svg" || ext == "pdf") return ExportFormat::figure;
    if (ext == "tif" || ext == "tiff" || ext == "asc") return ExportFormat::raster;
    if (ext == "csv") return ExportFormat::table;
    if (ext == "gpkg") return ExportFormat::cells;
    return ExportFormat::unknown;
}

bool exportMap(const MapSource& source, const FigureOptions& options, const std::string& crs,
               const std::string& path, std::string& error) {
    const ExportFormat format = exportFormatOf(path);
    const bool holdsCells = format == ExportFormat::cells || format == ExportFormat::table ||
                            (format == ExportFormat::raster && lowerExtension(path) != "asc");
    if (options.significant && !holdsCells) {
        error = "the significant cells are written into a .gpkg, a .tif or a .csv, not into '" +
                path + "'";
        return false;
    }
    if ((options.significant || format == ExportFormat::cells) && significanceMask(source).empty()) {
        error = std::string(kNoCellCheck) + ".";
        return false;
    }
    switch (format) {
        case ExportFormat::figure:
            return exportMapFigure(source, options, path, error);
        case ExportFormat::raster:
            return exportMapRaster(source, options.kind, path, crs, error);
        case ExportFormat::table:
            return exportMapTable(source, path, error);
        case ExportFormat::cells:
            return exportSignificantCells(source, path, crs, error);
        case ExportFormat::unknown:
            break;
    }
    error = "unknown format of '" + path + "': use .png, .svg, .pdf, .tif, .asc, .csv or .gpkg";
    return false;
}
