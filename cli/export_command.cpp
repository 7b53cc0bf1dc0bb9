#include <iostream>
#include <string>

#include "cli/cli.h"
#include "maps/map_export.h"

namespace {

const char* const kHelp =
    "Usage: tarnivo-cli export PROJECT.tnv --map bandwidth|systemic --output FILE\n"
    "                          [--scale full|percentile|log] [--points] [--crs EPSG:CODE]\n"
    "                          [--significant]\n"
    "       tarnivo-cli export PROJECT.tnv --output CELLS.gpkg --significant [--crs EPSG:CODE]\n"
    "\n"
    "Writes a computed map of a project to FILE, the format chosen by its extension:\n"
    "  .png .svg .pdf   a figure: title, axes, the legend and its scale\n"
    "  .tif .asc        a GeoTIFF or ESRI ASCII grid, one value per grid position,\n"
    "                   north up, cells not computed as nodata (-9999)\n"
    "  .csv             both maps as a table x,y,bandwidth,statistic (--map may be\n"
    "                   left out)\n"
    "  .gpkg            the cells found significant by the project's map-wide check\n"
    "                   (tarnivo-cli null), after the Benjamini-Hochberg procedure at\n"
    "                   its false discovery rate, as polygons in a GeoPackage (layer\n"
    "                   significant_cells); needs --significant, not --map\n"
    "When the project holds a map-wide check on its map's grid, a .tif has a second\n"
    "band (1 where the cell is significant, 0 elsewhere) and a .csv two more columns,\n"
    "p_cell (the cell's p-value against the null maps) and significant (1 or 0).\n"
    "The file is written whole or not at all.\n"
    "\n"
    "Options:\n"
    "  --map NAME       bandwidth or systemic\n"
    "  --output FILE    the file to write\n"
    "  --scale NAME     colours of a figure: full (smallest to largest value, the\n"
    "                   default), percentile (2nd to 98th percentile, values beyond\n"
    "                   at the ends), log (logarithmic; values at 0 or below at the\n"
    "                   low end)\n"
    "  --points         draw the sampled locations on a figure\n"
    "  --crs EPSG:CODE  coordinate system of a raster when the project is not\n"
    "                   geographic (a geographic one is WGS 84, EPSG:4326);\n"
    "                   without it, the .prj beside the genotype file if any;\n"
    "                   also the coordinate system of a .gpkg\n"
    "  --significant    write the significant cells of the map-wide check (needed\n"
    "                   for a .gpkg; with a .tif or .csv, refused when the project\n"
    "                   holds no check on its map's grid)\n"
    "  --help           show this help\n"
    "Along an axis with a single grid position, a raster cell is as wide as\n"
    "along the other axis (1 when both have one).\n";

}  // namespace

int runExport(const std::vector<std::string>& args) {
    const std::string name = "export";
    Arguments a;
    std::string error;
    if (!a.parse(args, {"--map", "--output", "--scale", "--crs"},
                 {"--points", "--significant", "--help"}, error))
        return usageError(name, error);
    if (a.has("--help")) {
        std::cout << kHelp;
        return kExitOk;
    }
    if (a.positional().size() != 1) return usageError(name, "give one project file");
    const std::string project = a.positional().front();
    const std::string* output = a.value("--output");
    if (output == nullptr || output->empty()) return usageError(name, "--output FILE is needed");
    const ExportFormat format = exportFormatOf(*output);
    const bool figure = format == ExportFormat::figure;
    const bool raster = format == ExportFormat::raster;
    const bool table = format == ExportFormat::table;
    const bool cells = format == ExportFormat::cells;
    if (!figure && !raster && !table && !cells)
        return usageError(name, "unknown format of '" + *output +
                                    "': use .png, .svg, .pdf, .tif, .asc, .csv or .gpkg");
    FigureOptions options;
    options.significant = a.has("--significant");
    if (cells && !options.significant)
        return usageError(name, "a .gpkg holds the significant cells: add --significant");
    if (options.significant && !cells && !table && lowerExtension(*output) != "tif" &&
        lowerExtension(*output) != "tiff")
        return usageError(name, "--significant applies to a .gpkg, a .tif or a .csv");
    const std::string* map = a.value("--map");
    if (cells && map != nullptr)
        return usageError(name, "--map does not apply to a .gpkg: it holds the significant cells");
    if (map == nullptr) {
        if (!table && !cells) return usageError(name, "--map bandwidth|systemic is needed");
    } else if (*map == "bandwidth") {
        options.kind = MapKind::Bandwidth;
    } else if (*map == "systemic") {
        options.kind = MapKind::Systemic;
    } else {
        return usageError(name, "unknown map '" + *map + "': use bandwidth or systemic");
    }
    if (const std::string* scale = a.value("--scale")) {
        if (!parseScaleKind(*scale, options.scale))
            return usageError(name, "unknown scale '" + *scale + "': use full, percentile or log");
        if (!figure) return usageError(name, "--scale applies to a figure (.png, .svg, .pdf)");
    }
    if (a.has("--points") && !figure)
        return usageError(name, "--points applies to a figure (.png, .svg, .pdf)");
    options.points = a.has("--points");
    const std::string* crs = a.value("--crs");
    if (crs != nullptr && !raster && !cells)
        return usageError(name, "--crs applies to a raster (.tif, .asc) or a .gpkg");

    MapSource source;
    if (!loadMapSource(project, source, error)) {
        std::cerr << "tarnivo-cli export: " << error << "\n";
        return kExitBadInput;
    }
    if (!exportMap(source, options, crs ? *crs : "", *output, error)) {
        std::cerr << "tarnivo-cli export: " << error << "\n";
        return kExitBadInput;
    }
    return kExitOk;
}
