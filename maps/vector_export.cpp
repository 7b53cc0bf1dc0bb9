/*
 * Writes a map's significant cells as polygons in a GeoPackage layer. exportSignificantCells takes
 * the north-up byte mask from significanceMask and places it in an in-memory raster positioned by
 * rasterGeoTransform. It then creates a GeoPackage at a temporary path with the coordinate system
 * from rasterCrsWkt. GDALPolygonize turns the cells marked 1 into polygons within one transaction,
 * and commitTemporary moves the closed file to the target path.
 */
#include "maps/vector_export.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

#include "maps/output_file.h"
#include "maps/raster_export.h"

namespace {

// Callers reset GDAL's error state first, so the message comes from the calls being reported;
// otherwise the fallback is used.
std::string lastGdalError(const std::string& fallback) {
    const char* message = CPLGetLastErrorMsg();
    return message != nullptr && *message != '\0' ? std::string(message) : fallback;
}

// "5 %" for 0.05: the rate in percent with the digits it needs.
std::string percentText(double fraction) {
    // %g keeps up to six significant digits and drops trailing zeros: 0.05 gives "5 %" and 0.001
    // gives "0.1 %".
    char text[32];
    std::snprintf(text, sizeof text, "%g %%", fraction * 100.0);
    return text;
}

}  // namespace

bool exportSignificantCells(const MapSource& source, const std::string& path,
                            const std::string& crs, std::string& error) {
    const std::vector<unsigned char> mask = significanceMask(source);
    // An empty mask means the source holds no per-cell significance on its grid, so no file is
    // created.
    if (mask.empty()) {
        error = std::string(kNoCellCheck) + ".";
        return false;
    }
    std::string wkt;
    if (!rasterCrsWkt(source, crs, wkt, error)) return false;  // registers GDAL too
    GDALDriverH memory = GDALGetDriverByName("MEM");
    GDALDriverH geopackage = GDALGetDriverByName("GPKG");
    if (memory == nullptr || geopackage == nullptr) {
        error = "the GDAL driver GPKG is not available.";
        return false;
    }
    const int width = source.columns, height = source.lines;
    // One byte band of width × height cells, the same layout significanceMask uses.
    GDALDatasetH grid = GDALCreate(memory, "", width, height, 1, GDT_Byte, nullptr);
    if (grid == nullptr) {
        error = "not enough memory for the mask of the significant cells.";
        return false;
    }
    std::array<double, 6> transform = rasterGeoTransform(source);
    GDALSetGeoTransform(grid, transform.data());
    GDALRasterBandH band = GDALGetRasterBand(grid, 1);
    // The mask is already row-major and north up, so one call writes the whole band. The copy
    // gives GDALRasterIO the non-const buffer it takes.
    std::vector<unsigned char> rows = mask;
    if (GDALRasterIO(band, GF_Write, 0, 0, width, height, rows.data(), width, height, GDT_Byte, 0,
                     0) != CE_None) {
        GDALClose(grid);
        error = "the mask could not be filled: " + lastGdalError("GDAL error");
        return false;
    }

    const std::string temporary = temporaryPathFor(path, error);
    if (temporary.empty()) {
        GDALClose(grid);
        return false;
    }
    std::remove(temporary.c_str());  // GDAL creates it itself
    // Without a known system, plane coordinates of their own (a GeoPackage
    // would otherwise call them undefined geographic ones).
    OGRSpatialReferenceH srs = OSRNewSpatialReference(wkt.empty() ? nullptr : wkt.c_str());
    if (srs != nullptr && wkt.empty()) {
        OSRSetLocalCS(srs, "plane coordinates of the genotype file");
        OSRSetLinearUnits(srs, "unit of the genotype file", 1.0);
    }
    // X, easting or longitude, comes first, matching the geotransform; without this, EPSG:4326
    // would expect latitude first.
    if (srs != nullptr) OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    const std::string description =
        "DESCRIPTION=Cells of the bandwidth map of " + source.projectName +
        " significant after the Benjamini-Hochberg procedure at a false discovery rate of " +
        percentText(source.significanceFdr) + ", against " + std::to_string(source.nullMaps) +
        " null maps";
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    bool ok = false;
    // A vector-only dataset has no raster size and no bands.
    GDALDatasetH out = GDALCreate(geopackage, temporary.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (out != nullptr) {
        const char* options[] = {description.c_str(), nullptr};
        OGRLayerH layer = GDALDatasetCreateLayer(out, kSignificantLayer, srs, wkbPolygon,
                                                 const_cast<char**>(options));
        if (layer != nullptr) {
            OGRFieldDefnH field = OGR_Fld_Create("significant", OFTInteger);
            // Field index 0 passed to GDALPolygonize below makes this field hold each polygon's
            // cell value, which is always 1.
            ok = OGR_L_CreateField(layer, field, TRUE) == OGRERR_NONE;
            OGR_Fld_Destroy(field);
            // Only the cells of the mask become polygons (the band is its
            // own mask); cells that share a side make one polygon. One
            // transaction: a GeoPackage commits each feature otherwise.
            ok = ok && OGR_L_StartTransaction(layer) == OGRERR_NONE;
            // With the band as its own mask, cells holding 0 are skipped, so only significant
            // cells become polygons.
            ok = ok && GDALPolygonize(band, band, layer, 0, nullptr, nullptr, nullptr) == CE_None;
            ok = ok && OGR_L_CommitTransaction(layer) == OGRERR_NONE;
        }
        GDALClose(out);
        // The last writes happen at the close.
        if (CPLGetLastErrorType() >= CE_Failure) ok = false;
    }
    CPLPopErrorHandler();
    // The spatial reference is released only after the GeoPackage has been closed.
    if (srs != nullptr) OSRDestroySpatialReference(srs);
    GDALClose(grid);
    if (!ok) {
        error = "cannot write " + path + ": " + lastGdalError("GDAL error");
        std::remove(temporary.c_str());
        return false;
    }
    return commitTemporary(temporary, path, error);
}
