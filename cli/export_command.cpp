/*
 * Runs the "export" command. It joins the two-word mask values and parses the options. It then
 * checks each option against the format chosen from the output file's extension. Every option
 * fault is reported as a usage error before the project is read. It then loads the project's maps
 * as a MapSource, marks the cells the mask leaves out, and passes everything to exportMap; load
 * and write failures go to stderr with exit status 1.
 */
#include <iostream>
#include <string>

#include "cli/cli.h"
#include "common/number_text.h"
#include "maps/contour_export.h"
#include "maps/map_export.h"
#include "maps/sampled_area.h"

namespace {

const char* const kHelp =
    "Usage: tarnivo-cli export PROJECT.tnv --map bandwidth|systemic --output FILE\n"
    "           [--scale full|percentile|log] [--ramp viridis|cividis|classic]\n"
    "           [--mask none|hull [M]|distance D] [--points] [--labels]\n"
    "           [--width PIXELS] [--height PIXELS] [--dpi DPI]\n"
    "           [--contours V1,V2,...|auto] [--crs EPSG:CODE]\n"
    "\n"
    "Writes a computed map of a project to FILE, the format chosen by its extension:\n"
    "  .png .svg .pdf   a figure: title, axes named with their units, the legend and\n"
    "                   its scale, on projected data a scale bar and a north arrow,\n"
    "                   and a caption line with the settings that reproduce the map\n"
    "  .tif .asc        a GeoTIFF or ESRI ASCII grid, one value per grid position,\n"
    "                   north up, cells not computed or masked as nodata (-9999)\n"
    "  .csv             both maps as a table x,y,bandwidth,statistic (--map may be\n"
    "                   left out; with a known coordinate system the names carry the\n"
    "                   units: easting_m,northing_m,bandwidth_m,statistic)\n"
    "  .gpkg            a GeoPackage: layer \"contours\", the lines where the map\n"
    "                   crosses the --contours values, the value as an attribute;\n"
    "                   layer \"samples\", the sampled locations (id, x, y)\n"
    "The file is written whole or not at all.\n"
    "\n"
    "Options:\n"
    "  --map NAME       bandwidth or systemic\n"
    "  --output FILE    the file to write\n"
    "  --scale NAME     colours of a figure: full (smallest to largest value, the\n"
    "                   default), percentile (2nd to 98th percentile, values beyond\n"
    "                   at the ends), log (logarithmic; values at 0 or below at the\n"
    "                   low end)\n"
    "  --ramp NAME      colours of a figure: viridis (the default) or cividis, both\n"
    "                   even in lightness and readable with any colour vision, or\n"
    "                   classic (green to yellow to white)\n"
    "  --mask KIND      leave out the cells far from every sample: none (the\n"
    "                   default), hull (outside the convex hull of the samples grown\n"
    "                   by M, by default the precision), distance D (farther than D\n"
    "                   from every sample); M and D in the bandwidths' units (km in\n"
    "                   geographic mode). Masked cells are hatched in figures,\n"
    "                   nodata in rasters, empty in tables, outside the colour scale\n"
    "  --points         draw the sampled locations on a figure\n"
    "  --labels         draw the sampled locations with their identifiers\n"
    "  --width N, --height N\n"
    "                   the size of a figure: pixels for .png, points (1/72 inch)\n"
    "                   for .pdf and .svg\n"
    "  --dpi N          a .png at the resolution N of the natural size in points\n"
    "  --contours LIST  the values of the contours of a .gpkg, in the map's own\n"
    "                   units (those of the raster), or auto for round values\n"
    "  --crs EPSG:CODE  coordinate system of the coordinates when the project is not\n"
    "                   geographic (a geographic one is WGS 84, EPSG:4326); without\n"
    "                   it, the .prj beside the genotype file if any. It names the\n"
    "                   units of every format and goes into rasters and GeoPackages\n"
    "  --help           show this help\n"
    "Along an axis with a single grid position, a raster cell is as wide as\n"
    "along the other axis (1 when both have one).\n";

// An absent option leaves out untouched. A present one must be a decimal above 0 and at most
// 100000: "1.5" is accepted, while "0" and "200000" are not. The form !(x > 0) also rejects a NaN.
bool readSize(const Arguments& a, const std::string& option, double& out, std::string& error) {
    const std::string* text = a.value(option);
    if (text == nullptr) return true;
    if (!isNumberText(*text, kOptionDecimal) || !(floatingFromText(*text) > 0) ||
        floatingFromText(*text) > 100000) {
        error = option + " needs a number above 0 (at most 100000), not '" + *text + "'";
        return false;
    }
    out = floatingFromText(*text);
    return true;
}

}  // namespace

// Arguments::parse gives each option a single value, so in "--mask distance 5" the "5" would
// become positional; joining makes the value "distance 5". Only a numeric third word is joined: in
// "--mask hull --points" the value stays "hull".
std::vector<std::string> joinMaskDistance(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        out.push_back(args[i]);
        if (args[i] == "--mask" && i + 2 < args.size() &&
            (args[i + 1] == "distance" || args[i + 1] == "hull") &&
            isNumberText(args[i + 2], kOptionDecimal)) {
            out.push_back(args[i + 1] + " " + args[i + 2]);
            // Both joined words are skipped.
            i += 2;
        }
    }
    return out;
}

int runExport(const std::vector<std::string>& rawArgs) {
    const std::string name = "export";
    const std::vector<std::string> args = joinMaskDistance(rawArgs);
    Arguments a;
    std::string error;
    if (!a.parse(args,
                 {"--map", "--output", "--scale", "--crs", "--ramp", "--mask", "--width",
                  "--height", "--dpi", "--contours"},
                 {"--points", "--labels", "--help"}, error))
        return usageError(name, error);
    if (a.has("--help")) {
        std::cout << kHelp;
        return kExitOk;
    }
    if (a.positional().size() != 1) return usageError(name, "give one project file");
    const std::string project = a.positional().front();
    const std::string* output = a.value("--output");
    if (output == nullptr || output->empty()) return usageError(name, "--output FILE is needed");
    // The format is taken from the output's extension alone, before any other option is checked.
    const ExportFormat format = exportFormatOf(*output);
    const bool figure = format == ExportFormat::figure;
    const bool table = format == ExportFormat::table;
    const bool vector = format == ExportFormat::vector;
    if (format == ExportFormat::unknown)
        return usageError(name, "unknown format of '" + *output +
                                    "': use .png, .svg, .pdf, .tif, .asc, .csv or .gpkg");
    FigureOptions options;
    const std::string* map = a.value("--map");
    // Only a table may leave out --map, because it writes both maps.
    if (map == nullptr) {
        if (!table) return usageError(name, "--map bandwidth|systemic is needed");
    } else if (*map == "bandwidth") {
        options.kind = MapKind::Bandwidth;
    } else if (*map == "systemic") {
        options.kind = MapKind::Systemic;
    } else {
        return usageError(name, "unknown map '" + *map + "': use bandwidth or systemic");
    }
    const std::string figureOnly = " applies to a figure (.png, .svg, .pdf)";
    if (const std::string* scale = a.value("--scale")) {
        // The value is checked first and the format second, so an unknown value is reported even
        // for a format that does not take the option.
        if (!parseScaleKind(*scale, options.scale))
            return usageError(name, "unknown scale '" + *scale + "': use full, percentile or log");
        if (!figure) return usageError(name, "--scale" + figureOnly);
    }
    if (const std::string* ramp = a.value("--ramp")) {
        if (!parseRamp(*ramp, options.ramp))
            return usageError(name, "unknown ramp '" + *ramp + "': use viridis, cividis or classic");
        if (!figure) return usageError(name, "--ramp" + figureOnly);
    }
    // These options are refused for any format other than a figure, even when they are given
    // without a value.
    for (const char* flag : {"--points", "--labels", "--width", "--height", "--dpi"})
        if (a.has(flag) && !figure) return usageError(name, flag + figureOnly);
    options.points = a.has("--points");
    options.labels = a.has("--labels");
    if (!readSize(a, "--width", options.width, error) ||
        !readSize(a, "--height", options.height, error) ||
        !readSize(a, "--dpi", options.dpi, error))
        return usageError(name, error);
    // A figure may also be .svg or .pdf, but only a .png takes --dpi.
    if (a.has("--dpi") && lowerExtension(*output) != "png")
        return usageError(name, "--dpi applies to a .png; give .pdf and .svg sizes in points");
    if (a.has("--dpi") && (a.has("--width") || a.has("--height")))
        return usageError(name, "give either --dpi or --width/--height");
    // Contours are required for a GeoPackage and refused for every other format.
    if (const std::string* contours = a.value("--contours")) {
        if (!vector) return usageError(name, "--contours applies to a GeoPackage (.gpkg)");
        if (!parseContourValues(*contours, options.contours, options.autoContours, error))
            return usageError(name, error);
    } else if (vector) {
        return usageError(name, "a GeoPackage needs --contours V1,V2,... or --contours auto");
    }
    // MaskSpec stays default-constructed when --mask is absent.
    MaskSpec mask;
    if (const std::string* text = a.value("--mask")) {
        if (!parseMaskSpec(*text, mask, error)) return usageError(name, error);
    }
    const std::string* crs = a.value("--crs");

    MapSource source;
    if (!loadMapSource(project, source, error)) {
        std::cerr << "tarnivo-cli export: " << error << "\n";
        return kExitBadInput;
    }
    // The cells to leave out are derived from the grid positions and the sample positions;
    // precision sets the default hull margin.
    source.outside = sampledAreaOutside(source.xs, source.ys, source.sampleX, source.sampleY,
                                        source.geographic, mask, source.precision);
    // An absent --crs is passed as an empty string.
    if (!exportMap(source, options, crs ? *crs : "", *output, error)) {
        std::cerr << "tarnivo-cli export: " << error << "\n";
        return kExitBadInput;
    }
    return kExitOk;
}
