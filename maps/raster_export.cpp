/*
 * Writes one map of a MapSource as a GeoTIFF or ESRI ASCII grid through GDAL. exportMapRaster
 * chooses the driver from the file extension and gets the coordinate system from rasterCrsWkt. It
 * fills a Float64 in-memory dataset north up, placed by rasterGeoTransform, then copies that
 * dataset to a temporary path with the target driver. commitTemporary moves the result, and for
 * ".asc" its ".prj" side file, into place. initGdal must run before any driver lookup. GDAL's own
 * messages are silenced around the calls and read back with CPLGetLastErrorMsg to build the error
 * texts.
 */
#include "maps/raster_export.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "maps/output_file.h"

namespace {

// Registers the GDAL drivers once per process; std::call_once also makes concurrent first calls
// wait for the one that runs. The PAM option is set before any dataset exists, so it holds for
// every export.
void initGdal() {
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        // No ".aux.xml" files beside the exports.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    });
}

// Mean spacing from the two ends: positions 10, 20, 40 give (40 - 10) / 2 = 15. Fewer than two
// positions give 0. A descending or constant series gives 0 or less; rasterGeoTransform replaces
// any value that is not above 0.
double stepOf(const std::vector<double>& positions) {
    if (positions.size() < 2) return 0.0;
    return (positions.back() - positions.front()) / static_cast<double>(positions.size() - 1);
}

// F_OK tests only that the path exists, not that it can be read.
bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Reads the whole file as raw bytes, with no newline translation.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// OSRExportToWkt allocates the text, and CPLFree releases it whether or not the export succeeded.
// A failed export returns an empty string, which callers treat as a refusal.
std::string exportWkt(OGRSpatialReferenceH srs) {
    char* text = nullptr;
    std::string out;
    if (OSRExportToWkt(srs, &text) == OGRERR_NONE && text != nullptr) out = text;
    CPLFree(text);
    return out;
}

// Callers run CPLErrorReset before the calls they report on, so the message belongs to those
// calls; when GDAL recorded none, the fallback is used.
std::string lastGdalError(const std::string& fallback) {
    const char* message = CPLGetLastErrorMsg();
    return message != nullptr && *message != '\0' ? std::string(message) : fallback;
}

}  // namespace

// Cells are centred on the grid positions. With xs = 0, 10, 20 and ys = 5, 15, both steps are 10,
// the origin is (-5, 20) and the raster spans X -5..25 and Y 0..20. A single position along X
// takes the Y step; single positions on both axes give 1.
std::array<double, 6> rasterGeoTransform(const MapSource& source) {
    double sx = stepOf(source.xs), sy = stepOf(source.ys);
    // `!(sx > 0.0)` also catches NaN, which a plain `sx <= 0` test would let through.
    if (!(sx > 0.0)) sx = sy > 0.0 ? sy : 1.0;
    if (!(sy > 0.0)) sy = sx;
    const double minX = source.xs.empty() ? 0.0 : source.xs.front();
    const double maxY = source.ys.empty() ? 0.0 : source.ys.back();
    // GDAL's order: origin X, pixel width, row rotation, origin Y, column rotation, pixel height.
    // The height is negative because raster rows run from north to south.
    return {minX - sx / 2, sx, 0.0, maxY + sy / 2, 0.0, -sy};
}

bool rasterCrsWkt(const MapSource& source, const std::string& crs, std::string& wkt,
                  std::string& error) {
    // Registers the drivers here too, because exportSignificantCells reaches GDAL first through
    // this function.
    initGdal();
    wkt.clear();
    int code = 0;
    if (!crs.empty()) {
        const std::string prefix = "EPSG:";
        // Only "EPSG:" or "epsg:" is accepted, and at least one character must follow it.
        // "EPSG:32633" gives 32633. "EPSG:12a" is refused because strtol stops at 'a', so *end is
        // not '\0'.
        const bool prefixed = crs.size() > prefix.size() &&
                              (crs.compare(0, prefix.size(), prefix) == 0 ||
                               crs.compare(0, prefix.size(), "epsg:") == 0);
        char* end = nullptr;
        const long value = prefixed ? std::strtol(crs.c_str() + prefix.size(), &end, 10) : 0;
        if (!prefixed || end == nullptr || *end != '\0' || value <= 0 || value > 999999) {
            error = "'" + crs + "' is not a coordinate system of the form EPSG:CODE.";
            return false;
        }
        code = static_cast<int>(value);
    }
    // Geographic projects are always written as EPSG:4326. Giving that code, or no code, is
    // accepted; any other code is refused.
    if (source.geographic) {
        if (code != 0 && code != 4326) {
            error = "a geographic project is in WGS 84 longitude/latitude (EPSG:4326), not " + crs + ".";
            return false;
        }
        code = 4326;
    }
    if (code != 0) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        // The quiet handler keeps GDAL from printing its own text for an unknown code; the reset
        // discards older errors.
        CPLErrorReset();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        const OGRErr status = OSRImportFromEPSG(srs, code);
        CPLPopErrorHandler();
        if (status == OGRERR_NONE) wkt = exportWkt(srs);
        OSRDestroySpatialReference(srs);
        if (status != OGRERR_NONE || wkt.empty()) {
            error = "EPSG:" + std::to_string(code) + " is not a known coordinate system.";
            return false;
        }
        return true;
    }
    // A ".prj" beside the genotype file, when there is one.
    if (source.genotypePath.empty()) return true;
    // Tries the genotype file's name with its extension replaced first, then the name with ".prj"
    // added. The first file that exists decides: if it cannot be read as WKT, that is an error,
    // and the second name is not tried.
    for (const std::string& prj :
         {replaceExtension(source.genotypePath, "prj"), source.genotypePath + ".prj"}) {
        if (!fileExists(prj)) continue;
        const std::string text = readText(prj);
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        const char* cursor = text.c_str();
        // OSRImportFromWkt advances this pointer past the text it reads; the characters themselves
        // are only read.
        char* writable = const_cast<char*>(cursor);
        CPLPushErrorHandler(CPLQuietErrorHandler);
        const OGRErr status = OSRImportFromWkt(srs, &writable);
        CPLPopErrorHandler();
        if (status == OGRERR_NONE) wkt = exportWkt(srs);
        OSRDestroySpatialReference(srs);
        if (status != OGRERR_NONE || wkt.empty()) {
            error = prj + ": not a coordinate system in WKT.";
            return false;
        }
        return true;
    }
    return true;
}

bool exportMapRaster(const MapSource& source, MapKind kind, const std::string& path,
                     const std::string& crs, std::string& error) {
    initGdal();
    const std::string ext = lowerExtension(path);
    // Both "tif" and "tiff" select GTiff; "asc" selects AAIGrid; any other extension selects
    // nothing.
    const char* driverName = ext == "tif" || ext == "tiff" ? "GTiff" : ext == "asc" ? "AAIGrid" : nullptr;
    if (driverName == nullptr) {
        error = path + ": a raster is written as .tif or .asc.";
        return false;
    }
    std::string wkt;
    // The coordinate system is checked before anything is created, so a refused `crs` leaves no
    // file behind.
    if (!rasterCrsWkt(source, crs, wkt, error)) return false;
    // The grid is built in memory and then copied. The ASCII grid driver can only write by copying
    // an existing dataset, and copying serves both formats the same way.
    GDALDriverH memory = GDALGetDriverByName("MEM");
    GDALDriverH driver = GDALGetDriverByName(driverName);
    if (memory == nullptr || driver == nullptr) {
        error = std::string("the GDAL driver ") + driverName + " is not available.";
        return false;
    }
    const int width = source.columns, height = source.lines;
    // Columns run along X and lines along Y, so width is the number of X positions and height the
    // number of Y positions.
    GDALDatasetH grid = GDALCreate(memory, "", width, height, 1, GDT_Float64, nullptr);
    if (grid == nullptr) {
        error = "not enough memory for the raster.";
        return false;
    }
    std::array<double, 6> transform = rasterGeoTransform(source);
    GDALSetGeoTransform(grid, transform.data());
    if (!wkt.empty()) GDALSetProjection(grid, wkt.c_str());
    GDALRasterBandH band = GDALGetRasterBand(grid, 1);
    GDALSetRasterNoDataValue(band, kRasterNoData);
    const auto& values = source.values(kind);
    std::vector<double> row(static_cast<std::size_t>(width));
    bool ok = true;
    for (int r = 0; r < height && ok; ++r) {
        const int y = height - 1 - r;  // north up
        for (int x = 0; x < width; ++x)
            row[static_cast<std::size_t>(x)] = source.shown(x, y) ? values[x][y] : kRasterNoData;
        ok = GDALRasterIO(band, GF_Write, 0, r, width, 1, row.data(), width, 1, GDT_Float64, 0, 0) ==
             CE_None;
    }
    if (!ok) {
        GDALClose(grid);
        error = "the raster could not be filled: " + lastGdalError("GDAL error");
        return false;
    }

    // temporaryPathFor has already set `error` when it returns an empty path.
    const std::string temporary = temporaryPathFor(path, error);
    if (temporary.empty()) {
        GDALClose(grid);
        return false;
    }
    std::remove(temporary.c_str());  // GDAL creates it itself
    std::vector<const char*> options;
    // With 17 significant digits, every double in the ASCII grid reads back exactly.
    if (ext == "asc") options.push_back("SIGNIFICANT_DIGITS=17");
    options.push_back(nullptr);
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // FALSE lets the driver adjust what it cannot store exactly rather than refuse. The quiet
    // handler keeps GDAL's messages off stderr; they are read back by lastGdalError.
    GDALDatasetH written = GDALCreateCopy(driver, temporary.c_str(), grid, FALSE,
                                          const_cast<char**>(options.data()), nullptr, nullptr);
    bool writtenOk = written != nullptr;
    if (written != nullptr) {
        GDALClose(written);
        // The last writes happen at the close; a failure there is reported
        // as an error.
        if (CPLGetLastErrorType() >= CE_Failure) writtenOk = false;
    }
    CPLPopErrorHandler();
    GDALClose(grid);
    // For ".asc", the ASCII grid driver writes the system as a ".prj" next to the temporary grid,
    // named after it.
    const std::string sideTemporary = replaceExtension(temporary, "prj");
    const bool hasSide = ext == "asc" && fileExists(sideTemporary);
    if (!writtenOk) {
        error = "cannot write " + path + ": " + lastGdalError("GDAL error");
        std::remove(temporary.c_str());
        if (hasSide) std::remove(sideTemporary.c_str());
        return false;
    }
    // The side file is committed before the grid. If that commit fails, the temporary grid is
    // removed and nothing new appears at `path`.
    if (hasSide) {
        const std::string side = replaceExtension(path, "prj");
        if (!commitTemporary(sideTemporary, side, error)) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return commitTemporary(temporary, path, error);
}
