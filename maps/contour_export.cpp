/*
 * Writes a map's contour lines and its sampled locations into a GeoPackage through GDAL.
 * exportMapContours checks the path, gets the coordinate system's WKT and creates the package at a
 * temporary path with GDAL's messages silenced. It then lets fillPackage fill the package inside
 * one transaction. fillPackage creates both layers and their fields, copies the map into an
 * in-memory raster, traces the given levels on it into "contours" and adds one point per location
 * to "samples". Only a package that commits and closes without error is passed to commitTemporary;
 * on any failure the temporary and its SQLite side files are deleted.
 */
#include "maps/contour_export.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/number_text.h"
#include "maps/colour_scale.h"
#include "maps/output_file.h"
#include "maps/raster_export.h"

namespace {

// Falls back to the given text when GDAL left no message, so a reported error never ends in an
// empty reason.
std::string lastGdalError(const std::string& fallback) {
    const char* message = CPLGetLastErrorMsg();
    return message != nullptr && *message != '\0' ? std::string(message) : fallback;
}

// A bandwidth map names the field after the units' table column 2; every other kind uses
// "statistic".
std::string valueFieldName(const MapSource& source, MapKind kind) {
    return kind == MapKind::Bandwidth ? source.units.tableName(2) : "statistic";
}

// Fills the layers; false with a message.
bool fillPackage(GDALDatasetH package, const MapSource& source, MapKind kind,
                 const std::vector<double>& values, const std::string& wkt, std::string& error) {
    // The spatial reference is only needed to create the two layers and is destroyed right after.
    // With no WKT, or WKT that GDAL cannot read, the layers have none.
    OGRSpatialReferenceH srs = nullptr;
    if (!wkt.empty()) {
        srs = OSRNewSpatialReference(wkt.c_str());
        if (srs != nullptr) OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    }
    bool ok = true;
    OGRLayerH contours = GDALDatasetCreateLayer(package, "contours", srs, wkbLineString, nullptr);
    OGRLayerH samples = GDALDatasetCreateLayer(package, "samples", srs, wkbPoint, nullptr);
    if (srs != nullptr) OSRDestroySpatialReference(srs);
    if (contours == nullptr || samples == nullptr) {
        error = "the layers cannot be created: " + lastGdalError("GDAL error");
        return false;
    }
    const std::string valueName = valueFieldName(source, kind);
    // Field order matters: in contours "id" is field 0 and the value is field 1, the indices that
    // ID_FIELD and ELEV_FIELD give below. In samples the identifier, X and Y are fields 0, 1 and
    // 2, as the feature loop sets them.
    OGRFieldDefnH id = OGR_Fld_Create("id", OFTInteger);
    OGRFieldDefnH value = OGR_Fld_Create(valueName.c_str(), OFTReal);
    ok = OGR_L_CreateField(contours, id, TRUE) == OGRERR_NONE &&
         OGR_L_CreateField(contours, value, TRUE) == OGRERR_NONE;
    OGR_Fld_Destroy(id);
    OGR_Fld_Destroy(value);
    OGRFieldDefnH name = OGR_Fld_Create("id", OFTString);
    OGRFieldDefnH fx = OGR_Fld_Create("x", OFTReal);
    OGRFieldDefnH fy = OGR_Fld_Create("y", OFTReal);
    ok = ok && OGR_L_CreateField(samples, name, TRUE) == OGRERR_NONE &&
         OGR_L_CreateField(samples, fx, TRUE) == OGRERR_NONE &&
         OGR_L_CreateField(samples, fy, TRUE) == OGRERR_NONE;
    OGR_Fld_Destroy(name);
    OGR_Fld_Destroy(fx);
    OGR_Fld_Destroy(fy);
    if (!ok) {
        error = "the layers' fields cannot be created: " + lastGdalError("GDAL error");
        return false;
    }

    // The map as a raster in memory, cells not shown as nodata.
    GDALDriverH memory = GDALGetDriverByName("MEM");
    // One Float64 band the size of the map; cells that are not shown hold kRasterNoData, so the
    // contour generator leaves them out.
    GDALDatasetH grid =
        memory != nullptr ? GDALCreate(memory, "", source.columns, source.lines, 1, GDT_Float64, nullptr)
                          : nullptr;
    if (grid == nullptr) {
        error = "not enough memory for the map's raster.";
        return false;
    }
    std::array<double, 6> transform = rasterGeoTransform(source);
    GDALSetGeoTransform(grid, transform.data());
    GDALRasterBandH band = GDALGetRasterBand(grid, 1);
    GDALSetRasterNoDataValue(band, kRasterNoData);
    const auto& cells = source.values(kind);
    std::vector<double> row(static_cast<std::size_t>(source.columns));
    for (int r = 0; r < source.lines && ok; ++r) {
        const int y = source.lines - 1 - r;
        for (int x = 0; x < source.columns; ++x)
            row[static_cast<std::size_t>(x)] = source.shown(x, y) ? cells[x][y] : kRasterNoData;
        ok = GDALRasterIO(band, GF_Write, 0, r, source.columns, 1, row.data(), source.columns, 1,
                          GDT_Float64, 0, 0) == CE_None;
    }
    // Levels are passed as text with 17 significant digits, so each double reads back unchanged.
    // With no levels the contour layer stays empty, and the samples are still written.
    if (ok && !values.empty()) {
        std::string levels;
        for (double v : values) {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", v);
            if (!levels.empty()) levels += ",";
            levels += text;
        }
        char** options = nullptr;
        options = CSLSetNameValue(options, "FIXED_LEVELS", levels.c_str());
        options = CSLSetNameValue(options, "NODATA", "-9999");
        options = CSLSetNameValue(options, "ID_FIELD", "0");
        options = CSLSetNameValue(options, "ELEV_FIELD", "1");
        ok = GDALContourGenerateEx(band, contours, options, nullptr, nullptr) == CE_None;
        CSLDestroy(options);
        if (!ok) error = "the contours cannot be traced: " + lastGdalError("GDAL error");
    }
    // The raster is closed on every path. A failed row write leaves error empty, hence the generic
    // message below.
    GDALClose(grid);
    if (!ok) {
        if (error.empty()) error = "the map's raster cannot be filled.";
        return false;
    }

    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(samples);
    // Runs over the shorter of the X and Y lists. A location without an identifier gets its
    // 1-based position as text, so the fifth one gets "5".
    for (std::size_t p = 0; p < source.sampleX.size() && p < source.sampleY.size() && ok; ++p) {
        OGRFeatureH feature = OGR_F_Create(definition);
        OGR_F_SetFieldString(feature, 0,
                             p < source.sampleIds.size() ? source.sampleIds[p].c_str()
                                                         : std::to_string(p + 1).c_str());
        OGR_F_SetFieldDouble(feature, 1, source.sampleX[p]);
        OGR_F_SetFieldDouble(feature, 2, source.sampleY[p]);
        OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(point, 0, source.sampleX[p], source.sampleY[p]);
        OGR_F_SetGeometryDirectly(feature, point);
        ok = OGR_L_CreateFeature(samples, feature) == OGRERR_NONE;
        OGR_F_Destroy(feature);
    }
    if (!ok) error = "the sampled locations cannot be written: " + lastGdalError("GDAL error");
    return ok;
}

}  // namespace

// Ticks equal to the smallest or largest computed value are dropped, so the levels lie strictly
// inside the range. An empty map, or one whose largest value is not above its smallest, gives no
// levels.
std::vector<double> autoContourValues(const MapSource& source, MapKind kind, int wanted) {
    const std::vector<double> values = source.computedValues(kind);
    if (values.empty()) return {};
    const auto range = std::minmax_element(values.begin(), values.end());
    const double lo = *range.first, hi = *range.second;
    std::vector<double> out;
    if (!(hi > lo)) return out;
    for (double v : niceTicks(lo, hi, wanted))
        if (v > lo && v < hi) out.push_back(v);
    return out;
}

// values is cleared first; after a bad piece it still holds the pieces read before it. The pieces
// are sorted and deduplicated, so "3,1,3" gives {1, 3}. automatic is true only for the exact text
// "auto".
bool parseContourValues(const std::string& text, std::vector<double>& values, bool& automatic,
                        std::string& error) {
    values.clear();
    automatic = text == "auto";
    if (automatic) return true;
    std::size_t start = 0;
    const NumberSyntax syntax{true, true, true, false, false, false};
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                                : comma - start);
        if (!isNumberText(piece, syntax)) {
            error = "'" + text + "' is not a list of values V1,V2,... nor auto";
            return false;
        }
        values.push_back(floatingFromText(piece));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return true;
}

bool exportMapContours(const MapSource& source, MapKind kind, const std::vector<double>& values,
                       const std::string& crs, const std::string& path, std::string& error) {
    if (lowerExtension(path) != "gpkg") {
        error = path + ": contours are written as a GeoPackage (.gpkg).";
        return false;
    }
    std::string wkt;
    if (!rasterCrsWkt(source, crs, wkt, error)) return false;  // registers GDAL too
    GDALDriverH driver = GDALGetDriverByName("GPKG");
    if (driver == nullptr) {
        error = "the GDAL driver GPKG is not available.";
        return false;
    }
    const std::string temporary = temporaryPathFor(path, error);
    if (temporary.empty()) return false;
    std::remove(temporary.c_str());  // GDAL creates it itself
    // Clearing GDAL's error state here means that lastGdalError reports only what this export
    // raised. Every path after the push reaches the pop below.
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH package = GDALCreate(driver, temporary.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    bool ok = package != nullptr;
    if (!ok) error = "cannot write " + path + ": " + lastGdalError("GDAL error");
    if (ok) {
        GDALDatasetStartTransaction(package, FALSE);
        ok = fillPackage(package, source, kind, values, wkt, error);
        if (ok && GDALDatasetCommitTransaction(package) != OGRERR_NONE) {
            ok = false;
            error = "cannot write " + path + ": " + lastGdalError("GDAL error");
        }
        // Resetting before the close lets a failure raised while GDAL flushes the package show up
        // in CPLGetLastErrorType.
        CPLErrorReset();
        GDALClose(package);
        if (ok && CPLGetLastErrorType() >= CE_Failure) {
            ok = false;
            error = "cannot write " + path + ": " + lastGdalError("GDAL error");
        }
    }
    CPLPopErrorHandler();
    // A GeoPackage is an SQLite file, which can leave -wal, -shm or -journal files beside it; all
    // of them are removed as well.
    if (!ok) {
        std::remove(temporary.c_str());
        for (const char* side : {"-wal", "-shm", "-journal"})
            std::remove((temporary + side).c_str());
        return false;
    }
    return commitTemporary(temporary, path, error);
}
