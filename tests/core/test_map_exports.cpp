// The exports of the maps: colour scales, figures read back as pixels,
// rasters read back through GDAL, the CSV table, and tarnivo-cli export
// end to end.
#include <gtest/gtest.h>

#include <cairo.h>
#include <cpl_conv.h>
#include <dirent.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "maps/colour_scale.h"
#include "maps/map_figure.h"
#include "maps/map_source.h"
#include "maps/raster_export.h"
#include "maps/table_export.h"
#include "common/text_file.h"
#include "project/computation_record.h"
#include "project/grid_section.h"
#include "tests/support/scratch_folder.h"

namespace {

using support::put;
using support::slurp;

// Collects a folder's entry names as a sorted set, leaving out "." and ".." and any name starting
// with ".cli-". A folder that cannot be opened gives an empty set. Tests compare the result with
// an exact set of names, so any leftover file makes them fail.
std::set<std::string> folderEntries(const std::string& dir) {
    std::set<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // rfind from position 0 can only match at the start, so this is a prefix test for
            // ".cli-".
            if (name != "." && name != ".." && name.rfind(".cli-", 0) != 0) out.insert(name);
        }
        closedir(d);
    }
    return out;
}

// ---- Scales ---------------------------------------------------------------

TEST(ColourScale, RampIsTheMapWindowsAndClamped) {
    // These pin exact bytes of the classic ramp at positions 0, 0.25, 0.75 and 1, so a change to
    // the ramp shows up here first.
    EXPECT_EQ(rampColour(0.0), (Rgb{0, 166, 0}));
    EXPECT_EQ(rampColour(0.25), (Rgb{115, 198, 0}));
    EXPECT_EQ(rampColour(0.75), (Rgb{236, 193, 121}));
    EXPECT_EQ(rampColour(1.0), (Rgb{242, 241, 242}));
    // Beyond the ends: the ends, never a wrapped byte.
    EXPECT_EQ(rampColour(-3.0), rampColour(0.0));
    EXPECT_EQ(rampColour(7.5), rampColour(1.0));
    // A NaN position falls to the ramp's start, just like a position below 0.
    EXPECT_EQ(rampColour(std::nan("")), rampColour(0.0));
}

// There are 100 ordinary values, 1 to 100, plus one outlier. Percentile bounds must leave the
// outlier out of the range, so it cannot flatten the colours of the others.
TEST(ColourScale, PercentileClampsValuesBeyond) {
    std::vector<double> values;
    for (int i = 1; i <= 100; ++i) values.push_back(i);
    values.push_back(1e12);  // one wild value
    const ColourScale s = makeColourScale(values, ScaleKind::Percentile, false, Ramp::classic);
    EXPECT_EQ(s.kind, ScaleKind::Percentile);
    EXPECT_DOUBLE_EQ(s.low, 3.0);    // 0.02 x 100 = rank 2 -> value 3
    EXPECT_DOUBLE_EQ(s.high, 99.0);  // 0.98 x 100 = rank 98 -> value 99
    // Values above high clamp to the ramp's end and values below low clamp to its start. 51 lies
    // halfway between 3 and 99, since (51-3)/(99-3) = 0.5, so it takes the middle colour.
    EXPECT_EQ(s.colour(1e12), rampColour(1.0));
    EXPECT_EQ(s.colour(1.0), rampColour(0.0));
    EXPECT_EQ(s.colour(-1e300), rampColour(0.0));
    EXPECT_EQ(s.colour(51.0), rampColour(0.5));
    EXPECT_NE(s.note.find("percentile"), std::string::npos);
    // Every tick must fall inside [low, high], so the legend never labels a value that the scale
    // clamps away.
    for (double t : s.ticks()) {
        EXPECT_GE(t, s.low);
        EXPECT_LE(t, s.high);
    }
    // The full range puts the wild value at the top and squeezes the rest.
    const ColourScale full = makeColourScale(values, ScaleKind::Full, false, Ramp::classic);
    EXPECT_DOUBLE_EQ(full.low, 1.0);
    EXPECT_DOUBLE_EQ(full.high, 1e12);
    // All equal: no percentile range, the full one.
    const ColourScale flat = makeColourScale({4, 4, 4}, ScaleKind::Percentile, false, Ramp::classic);
    EXPECT_EQ(flat.kind, ScaleKind::Full);
    EXPECT_EQ(flat.colour(4), rampColour(0.5));
    EXPECT_EQ(flat.ticks(), std::vector<double>{4});
}

TEST(ColourScale, InvertedPutsTheLargestAtTheRampStart) {
    // The third argument inverts the scale: 30, the largest value, takes position 0 and 10 takes
    // position 1.
    const ColourScale s = makeColourScale({10, 20, 30}, ScaleKind::Full, true, Ramp::classic);
    EXPECT_EQ(s.colour(30), rampColour(0.0));
    EXPECT_EQ(s.colour(10), rampColour(1.0));
}

TEST(ColourScale, LogarithmicTicksAndNonPositiveValues) {
    // Each case gives the input values, the kind the scale must end up with after Log is
    // requested, the expected ticks, and a substring the note must contain.
    struct Case {
        std::vector<double> values;
        ScaleKind kind;
        std::vector<double> ticks;
        const char* note;
    } cases[] = {
        {{0.5, 3, 700}, ScaleKind::Log, {1, 10, 100}, "logarithmic"},
        {{0.001, 0.05, 2000}, ScaleKind::Log, {0.001, 0.01, 0.1, 1, 10, 100, 1000}, "logarithmic"},
        {{-2, 0, 0.5, 3, 700}, ScaleKind::Log, {1, 10, 100}, "2 cells at 0 or below"},
        {{2, 3, 7}, ScaleKind::Log, {2, 5}, "logarithmic"},  // within one decade: 1-2-5
        {{-1, 0}, ScaleKind::Full, {-1, -0.8, -0.6, -0.4, -0.2, 0}, "linear scale"},
    };
    // Every case requests Log, and the expected kind shows when it falls back. Log ticks are
    // powers of ten over the positive values. Values within one decade (2 to 7) get 1-2-5 ticks,
    // here 2 and 5. Non-positive values are counted in the note. With no positive value at all
    // ({-1, 0}), the scale becomes linear, with ticks in steps of 0.2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const ColourScale s = makeColourScale(c.values, ScaleKind::Log, false, Ramp::classic);
        EXPECT_EQ(s.kind, c.kind);
        const std::vector<double> ticks = s.ticks();
        ASSERT_EQ(ticks.size(), c.ticks.size());
        // The tolerance is relative plus a tiny absolute term, so the linear tick 0 still compares
        // tightly.
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12 * std::fabs(c.ticks[i]) + 1e-15);
        EXPECT_NE(s.note.find(c.note), std::string::npos) << s.note;
    }
    // Low is the smallest positive value, 1. With position(10) = 0.5 on a log scale, (log 10 - log
    // 1)/(log high - log 1) = 0.5 gives high = 100. Values at 0 or below clamp to the ramp's
    // start, and valueAt inverts position, mapping 0.5 back to 10.
    const ColourScale s = makeColourScale({-2, 0, 1, 10, 100}, ScaleKind::Log, false, Ramp::classic);
    EXPECT_DOUBLE_EQ(s.low, 1);
    EXPECT_DOUBLE_EQ(s.position(10), 0.5);
    EXPECT_EQ(s.colour(-2), rampColour(0.0));
    EXPECT_EQ(s.colour(0), rampColour(0.0));
    EXPECT_NEAR(s.valueAt(0.5), 10, 1e-12);
}

// ---- A small source ---------------------------------------------------------

// 3 columns x 4 lines of distinct values; the cell (1, 2) not computed.
MapSource smallSource(bool geographic = false) {
    // The grids are indexed [x][y], that is column then line. The xs are spaced 10 apart and the
    // ys 2 apart, which fixes the raster and figure geometry checked below.
    MapSource s;
    s.projectName = "Small";
    s.geographic = geographic;
    s.columns = 3;
    s.lines = 4;
    s.xs = {0, 10, 20};
    s.ys = {40, 42, 44, 46};
    s.bandwidth.assign(3, std::vector<double>(4));
    s.systemic.assign(3, std::vector<double>(4));
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 4; ++y) {
            // 10x + y + 1 gives 1-4, 11-14 and 21-24, so every cell has a distinct value. For
            // example, (2, 3) gives 24.
            s.bandwidth[x][y] = 10 * x + y + 1;
            // Thirds such as (0*4+1)/3 + 0.1 = 0.4333... need full precision to round-trip through
            // text, which the CSV check relies on.
            s.systemic[x][y] = (x * 4 + y) / 3.0 + 0.1;
        }
    s.sampleX = {0, 20, 5};
    s.sampleY = {40, 46, 43};
    s.nothingSignificant = 568;
    // Only (1, 2) is uncomputed. The exports must show it as kNotComputedColour in figures, as
    // kRasterNoData in rasters, and as empty fields in the table.
    s.cellComputed = [](int x, int y) { return !(x == 1 && y == 2); };
    return s;
}

class MapExportTest : public support::ScratchFolderTest {};

// Holds what GDAL reports for band 1. transform is the six-term geotransform: origin x, pixel
// width, row rotation, origin y, column rotation, pixel height.
struct Raster {
    int width = 0, height = 0;
    double transform[6] = {};
    double noData = 0;
    int hasNoData = 0;
    std::string wkt;  // empty without a CRS
    std::vector<double> values;  // row by row
};

// The EPSG code ("4326") of the coordinate system in wkt among a few
// candidates, "" for none, "?" for another one. An .asc's side file holds
// ESRI's WKT, without authority codes: the systems are compared.
std::string epsgOf(const std::string& wkt) {
    // A source with no CRS gives "". Otherwise the system is compared with each candidate in turn,
    // and a matching code replaces "?".
    if (wkt.empty()) return "";
    OGRSpatialReferenceH srs = OSRNewSpatialReference(wkt.c_str());
    std::string found = "?";
    for (int code : {4326, 32631, 2154}) {
        OGRSpatialReferenceH candidate = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(candidate, code);
        // A WKT that GDAL cannot parse leaves srs null, so no candidate matches and "?" is
        // returned.
        if (srs != nullptr && OSRIsSame(srs, candidate)) found = std::to_string(code);
        OSRDestroySpatialReference(candidate);
    }
    OSRDestroySpatialReference(srs);
    return found;
}

Raster readRaster(const std::string& path) {
    GDALAllRegister();
    // Without this option the AAIGrid driver may read an .asc as integers or single floats.
    // Float64 keeps the exact comparisons with the source's doubles valid.
    CPLSetConfigOption("AAIGRID_DATATYPE", "Float64");
    Raster r;
    GDALDatasetH d = GDALOpen(path.c_str(), GA_ReadOnly);
    // A failed open returns a zero-sized Raster, so the callers' width assertions fail instead of
    // reading garbage.
    if (d == nullptr) return r;
    r.width = GDALGetRasterXSize(d);
    r.height = GDALGetRasterYSize(d);
    GDALGetGeoTransform(d, r.transform);
    GDALRasterBandH band = GDALGetRasterBand(d, 1);
    r.noData = GDALGetRasterNoDataValue(band, &r.hasNoData);
    const char* wkt = GDALGetProjectionRef(d);
    if (wkt != nullptr) r.wkt = wkt;
    // Space for width x height doubles, filled row by row from the top row down.
    r.values.resize(static_cast<std::size_t>(r.width) * r.height);
    if (GDALRasterIO(band, GF_Read, 0, 0, r.width, r.height, r.values.data(), r.width, r.height,
                     GDT_Float64, 0, 0) != CE_None)
        r.values.clear();
    GDALClose(d);
    return r;
}

// Expected geometry: the xs 0, 10, 20 have a step of 10, so the left edge is 0 - 10/2 = -5. The ys
// 40 to 46 have a step of 2, so the top edge is 46 + 1 = 47 and the pixel height is -2.
TEST_F(MapExportTest, RastersReadBackNorthUpWithTheirGeometry) {
    for (const char* ext : {"tif", "asc"}) {
        for (MapKind kind : {MapKind::Bandwidth, MapKind::Systemic}) {
            SCOPED_TRACE(ext);
            const MapSource s = smallSource();
            const std::string out = path(std::string("map.") + ext);
            std::string error;
            ASSERT_TRUE(exportMapRaster(s, kind, out, "", error)) << error;
            const Raster r = readRaster(out);
            ASSERT_EQ(r.width, 3);
            ASSERT_EQ(r.height, 4);
            const double expected[6] = {-5, 10, 0, 47, 0, -2};
            for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(r.transform[i], expected[i]) << i;
            EXPECT_TRUE(r.hasNoData);
            EXPECT_EQ(r.noData, kRasterNoData);
            // The source is not geographic, has no genotype path and is given no --crs, so no
            // system is written.
            EXPECT_EQ(r.wkt, "");
            ASSERT_EQ(r.values.size(), 12u);
            for (int row = 0; row < 4; ++row)
                for (int x = 0; x < 3; ++x) {
                    // Raster row 0 is the northernmost line, so line index y = 3 - row.
                    const int y = 3 - row;
                    const double want = s.computed(x, y) ? s.values(kind)[x][y] : kRasterNoData;
                    EXPECT_EQ(r.values[row * 3 + x], want) << "x " << x << " y " << y;
                }
        }
    }
    // Only the rasters (and the .asc's side file when there is a CRS): no
    // temporary left.
    EXPECT_EQ(folderEntries(dir_), (std::set<std::string>{"map.asc", "map.tif"}));
}

TEST_F(MapExportTest, RasterCoordinateSystems) {
    // An empty genotype file gives the .prj names next to it something to hang on.
    put(path("genotypes.txt"), "");
    struct Case {
        bool geographic;
        std::string crs;
        std::string prj;  // written beside the genotype file
        std::string authority;
    } cases[] = {
        {true, "", "", "4326"},
        {true, "EPSG:4326", "", "4326"},
        {false, "EPSG:32631", "", "32631"},
        {false, "", "", ""},
        {false, "", "genotypes.prj", "2154"},
        {false, "EPSG:32631", "genotypes.prj", "32631"},  // --crs wins over the .prj
        {false, "", "genotypes.txt.prj", "2154"},
    };
    // The EPSG:2154 WKT is written as a .prj beside the genotype file. The cases show the order of
    // precedence: --crs first, then a .prj named genotypes.prj or genotypes.txt.prj, then WGS 84
    // for geographic sources, otherwise none.
    OGRSpatialReferenceH lambert = OSRNewSpatialReference(nullptr);
    ASSERT_EQ(OSRImportFromEPSG(lambert, 2154), OGRERR_NONE);
    char* lambertWkt = nullptr;
    OSRExportToWkt(lambert, &lambertWkt);
    const std::string wkt = lambertWkt;
    CPLFree(lambertWkt);
    OSRDestroySpatialReference(lambert);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crs + " " + c.prj);
        // Both side files are removed before each case, so one case's .prj cannot affect the next.
        std::remove(path("genotypes.prj").c_str());
        std::remove(path("genotypes.txt.prj").c_str());
        if (!c.prj.empty()) put(path(c.prj), wkt);
        MapSource s = smallSource(c.geographic);
        s.genotypePath = path("genotypes.txt");
        for (const char* name : {"crs.tif", "crs.asc"}) {
            std::string error;
            ASSERT_TRUE(exportMapRaster(s, MapKind::Bandwidth, path(name), c.crs, error)) << error;
            EXPECT_EQ(epsgOf(readRaster(path(name)).wkt), c.authority) << name;
        }
        // crs.prj must exist exactly when a system is known. It is removed so the next case starts
        // without it.
        EXPECT_EQ(support::exists(path("crs.prj")), !c.authority.empty());
        std::remove(path("crs.prj").c_str());
    }
    std::string wktOut, error;
    MapSource s = smallSource(true);
    // A geographic source is in WGS 84, so a projected CRS given with it is refused.
    EXPECT_FALSE(rasterCrsWkt(s, "EPSG:32631", wktOut, error)) << "geographic is WGS 84";
    s.geographic = false;
    // Each bad value must be refused with a message: the bare number without the prefix, an empty
    // code, non-digits, and an unknown code.
    for (const char* bad : {"32631", "EPSG:", "EPSG:12x", "EPSG:999999"}) {
        error.clear();
        EXPECT_FALSE(rasterCrsWkt(s, bad, wktOut, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST_F(MapExportTest, RasterOfASinglePositionTakesTheOtherStep) {
    MapSource s = smallSource();
    // With a single column there is no x step, so the line step of 2 is used: the origin is 7 - 1
    // = 6 and the pixel width is 2.
    s.columns = 1;
    s.xs = {7};
    s.bandwidth.resize(1);
    s.systemic.resize(1);
    std::array<double, 6> t = rasterGeoTransform(s);
    EXPECT_DOUBLE_EQ(t[0], 6);
    EXPECT_DOUBLE_EQ(t[1], 2);
    // With a single line as well there is no step at all, so 1 is used: the origin is 7 - 0.5 =
    // 6.5, the top is 3 + 0.5 = 3.5, and the height is -1.
    s.lines = 1;
    s.ys = {3};
    t = rasterGeoTransform(s);
    EXPECT_DOUBLE_EQ(t[0], 6.5);
    EXPECT_DOUBLE_EQ(t[1], 1);
    EXPECT_DOUBLE_EQ(t[3], 3.5);
    EXPECT_DOUBLE_EQ(t[5], -1);
}

// After the header, rows run x-major: count / 4 is the column index and count % 4 the line index.
// An uncomputed cell leaves both map fields empty.
TEST_F(MapExportTest, TableHoldsBothMapsAtFullPrecision) {
    const MapSource s = smallSource();
    const std::string out = path("maps.csv");
    std::string error;
    ASSERT_TRUE(exportMapTable(s, out, error)) << error;
    std::istringstream in(slurp(out));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "x,y,bandwidth,statistic");
    int count = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) f.push_back(field);
        // getline with ',' drops a final empty field. So "10,44,," yields "10", "44", "", and the
        // fourth, empty field is added back here.
        if (line.back() == ',') f.push_back("");
        ASSERT_EQ(f.size(), 4u) << line;
        const int x = count / 4, y = count % 4;
        // Exact equality after strtod requires the written numbers to round-trip to the same
        // doubles.
        EXPECT_EQ(std::strtod(f[0].c_str(), nullptr), s.xs[x]);
        EXPECT_EQ(std::strtod(f[1].c_str(), nullptr), s.ys[y]);
        if (s.computed(x, y)) {
            EXPECT_EQ(std::strtod(f[2].c_str(), nullptr), s.bandwidth[x][y]);
            EXPECT_EQ(std::strtod(f[3].c_str(), nullptr), s.systemic[x][y]) << f[3];
        } else {
            EXPECT_EQ(f[2], "");
            EXPECT_EQ(f[3], "");
        }
        ++count;
    }
    EXPECT_EQ(count, 12);
}

// ---- Figures ------------------------------------------------------------------

Rgb pixel(cairo_surface_t* image, double x, double y) {
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const auto* p = reinterpret_cast<const uint32_t*>(data + static_cast<int>(y) * stride) +
                    static_cast<int>(x);
    return Rgb{static_cast<unsigned char>(*p >> 16), static_cast<unsigned char>(*p >> 8),
               static_cast<unsigned char>(*p)};
}

// For every scale kind and map kind, the cell centres must show exactly the scale's colour, the
// legend must match at its ticks, and the swatch must show the not-computed colour.
TEST_F(MapExportTest, FigureCellsAndLegendOnPixels) {
    for (ScaleKind scaleKind : {ScaleKind::Full, ScaleKind::Percentile, ScaleKind::Log}) {
        for (MapKind kind : {MapKind::Bandwidth, MapKind::Systemic}) {
            const MapSource s = smallSource();
            FigureOptions o;
            o.kind = kind;
            o.scale = scaleKind;
            const std::string out = path("figure.png");
            std::string error;
            ASSERT_TRUE(exportMapFigure(s, o, out, error)) << error;
            cairo_surface_t* image = cairo_image_surface_create_from_png(out.c_str());
            ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
            const FigureLayout l = figureLayout(s);
            const ColourScale scale = figureScale(s, o);
            // The layout width is fractional, and the PNG rounds it up.
            EXPECT_EQ(cairo_image_surface_get_width(image), static_cast<int>(std::ceil(l.width)));
            // The study area's shape: 30 x 8 units.
            EXPECT_NEAR(l.map.w / l.map.h, 30.0 / 8.0, 0.02);
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 4; ++y) {
                    const Rgb want = s.computed(x, y) ? scale.colour(s.values(kind)[x][y])
                                                      : kNotComputedColour;
                    EXPECT_EQ(pixel(image, l.cellCentreX(s, x), l.cellCentreY(s, y)), want)
                        << x << " " << y;
                }
            // North up: the cell of the largest Y is at the top.
            EXPECT_LT(l.cellCentreY(s, 3), l.cellCentreY(s, 0));
            // The legend strip at its ticks shows the tick's colour, give
            // or take a slice of the strip.
            for (double t : scale.ticks()) {
                // The tick at the strip's edge is pulled onto the strip's last pixel row, so
                // sampling stays inside the strip.
                const double y = std::min(l.legendY(scale, t), l.legend.y + l.legend.h - 1);
                const Rgb got = pixel(image, l.legend.x + l.legend.w / 2, y);
                bool near = false;
                for (int k = -2; k <= 2 && !near; ++k) {
                    // k / legend.h turns k pixel rows into a position offset, so colours up to two
                    // rows away are accepted, each channel within one.
                    const Rgb want = scale.colour(scale.valueAt(scale.position(t) + k / l.legend.h));
                    near = std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 &&
                           std::abs(got.b - want.b) <= 1;
                }
                EXPECT_TRUE(near) << "tick " << t << " shows " << int(got.r) << "," << int(got.g)
                                  << "," << int(got.b);
            }
            EXPECT_EQ(pixel(image, l.swatch.x + l.swatch.w / 2, l.swatch.y + l.swatch.h / 2),
                      kNotComputedColour);
            cairo_surface_destroy(image);
        }
    }
}

TEST_F(MapExportTest, FigurePointsAndGeographicAspect) {
    MapSource s = smallSource();
    FigureOptions o;
    // With points on, the samples are drawn in black at their own coordinates, not at cell
    // centres.
    o.points = true;
    std::string error;
    ASSERT_TRUE(exportMapFigure(s, o, path("p.png"), error)) << error;
    cairo_surface_t* image = cairo_image_surface_create_from_png(path("p.png").c_str());
    const FigureLayout l = figureLayout(s);
    // The sample at (5, 43) is inside cell (0, 1)... at its own place.
    const double px = l.map.x + (5 - l.minX) / (l.maxX - l.minX) * l.map.w;
    const double py = l.map.y + (l.maxY - 43) / (l.maxY - l.minY) * l.map.h;
    EXPECT_EQ(pixel(image, px, py), (Rgb{0, 0, 0}));
    cairo_surface_destroy(image);

    // At latitude 43 a degree of longitude is cos(43°) of one of latitude.
    s.geographic = true;
    const FigureLayout g = figureLayout(s);
    EXPECT_NEAR(g.map.w / g.map.h, 30.0 * std::cos(43 * M_PI / 180) / 8.0, 0.02);
}

TEST_F(MapExportTest, FigureFormats) {
    const MapSource s = smallSource();
    struct Case {
        const char* name;
        std::string head;
    } cases[] = {{"f.png", "\x89PNG\r\n"}, {"f.svg", "<?xml"}, {"f.pdf", "%PDF-"}, {"F.PDF", "%PDF-"}};
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(exportMapFigure(s, FigureOptions{}, path(c.name), error)) << error;
        const std::string bytes = slurp(path(c.name));
        // More than 1000 bytes means real drawing, not an empty document.
        EXPECT_GT(bytes.size(), 1000u) << c.name;
        EXPECT_EQ(bytes.compare(0, c.head.size(), c.head), 0) << c.name;
    }
    EXPECT_NE(slurp(path("f.svg")).find("<svg"), std::string::npos);
    // The title joins the map name and the project name with an em dash, U+2014.
    EXPECT_EQ(figureTitle(s, MapKind::Bandwidth), "Bandwidth map \u2014 Small");
    EXPECT_EQ(figureTitle(s, MapKind::Systemic), "Systemic map \u2014 Small");
}

TEST_F(MapExportTest, RefusalsLeaveNothingBehind) {
    const MapSource s = smallSource();
    // Mode 0500 allows reading and listing but not writing.
    ASSERT_EQ(mkdir(path("locked").c_str(), 0500), 0);
    // Root can write despite the mode, so the cases that rely on it are skipped when access
    // reports writable.
    const bool rootIgnoresModes = access(path("locked").c_str(), W_OK) == 0;
    struct Case {
        std::string target;
        bool needsModes;
    } cases[] = {
        {"map.bmp", false},         {"map", false},         {"missing/map.png", false},
        {"missing/map.tif", false}, {"missing/m.csv", false}, {"locked/map.png", true},
        {"locked/map.asc", true},   {"locked/map.csv", true},
    };
    for (const Case& c : cases) {
        if (c.needsModes && rootIgnoresModes) continue;
        SCOPED_TRACE(c.target);
        const std::string target = path(c.target);
        // The dispatch follows the exports' split: csv goes to the table, tif or asc to the
        // raster, and anything else to the figure, which must refuse .bmp and a bare name.
        const std::string ext = lowerExtension(target);
        std::string error;
        bool ok;
        if (ext == "csv") ok = exportMapTable(s, target, error);
        else if (ext == "tif" || ext == "asc") ok = exportMapRaster(s, MapKind::Bandwidth, target, "", error);
        else ok = exportMapFigure(s, FigureOptions{}, target, error);
        EXPECT_FALSE(ok);
        // Every refusal's message must name the full target path.
        EXPECT_NE(error.find(target), std::string::npos) << error;
    }
    // After every refusal, only the locked folder remains and it stays empty: no partial file or
    // temporary is left.
    EXPECT_EQ(folderEntries(dir_), (std::set<std::string>{"locked"}));
    EXPECT_TRUE(folderEntries(path("locked")).empty());
}

// ---- tarnivo-cli export -------------------------------------------------------

class CliExportTest : public support::ScratchFolderTest {
protected:
    // The bundled example on a 5 x 6 grid with few resamples, computed.
    void SetUp() override {
        ScratchFolderTest::SetUp();
        // TARNIVO_SOURCE_DIR locates the bundled example genotype file.
        put(path("example.txt"), slurp(std::string(TARNIVO_SOURCE_DIR) + "/examples/example.txt"));
        std::string project = slurp(std::string(TARNIVO_SOURCE_DIR) + "/examples/example.tnv");
        std::vector<std::string> header = splitLines(project);
        header.resize(13);
        header[4] = "20";  // resamples
        header[8] = "6";   // lines
        header[9] = "5";   // columns
        std::string text;
        // The header is written back with CRLF line endings.
        for (const std::string& line : header) text += line + "\r\n";
        // empty.tnv is never computed and serves the "no computed maps" refusal. example.tnv is
        // computed by the CLI just below.
        put(path("empty.tnv"), text);
        put(path("example.tnv"), text);
        const support::CliResult r = runCli({"compute", "example.tnv"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(CliExportTest, EveryFormatEndToEnd) {
    GridSection bandwidth, systemic;
    // Section 1 holds the bandwidth grid and section 2 the systemic grid. Both are indexed [x][y],
    // with 5 x positions and 6 y positions.
    ASSERT_EQ(loadGridSection(1, path("example.tnv"), bandwidth), SectionStatus::Ok);
    ASSERT_EQ(loadGridSection(2, path("example.tnv"), systemic), SectionStatus::Ok);
    ASSERT_EQ(bandwidth.rows, 5);
    ASSERT_EQ(bandwidth.columns, 6);
    for (const char* name : {"b.png", "b.svg", "b.pdf", "b.tif", "b.asc", "s.tif", "s.png"}) {
        const std::string map = name[0] == 'b' ? "bandwidth" : "systemic";
        std::vector<std::string> args{"export", "example.tnv", "--map", map, "--output", name};
        // The PNGs also take --points and --scale log, so those options go through the CLI too.
        if (lowerExtension(name) == "png") args.insert(args.end(), {"--points", "--scale", "log"});
        const support::CliResult r = runCli(args);
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        // A successful export prints nothing on stdout.
        EXPECT_EQ(r.out, "");
        EXPECT_GT(slurp(path(name)).size(), 100u) << name;
    }
    for (const char* name : {"b.tif", "b.asc", "s.tif"}) {
        const GridSection& grid = name[0] == 'b' ? bandwidth : systemic;
        const Raster r = readRaster(path(name));
        ASSERT_EQ(r.width, 5) << name;
        ASSERT_EQ(r.height, 6) << name;
        for (int row = 0; row < 6; ++row)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(r.values[row * 5 + x], grid.grid[x][5 - row]) << name << " " << x << " " << row;
    }
    // Without --map, the CSV holds both maps in its third and fourth fields.
    const support::CliResult r = runCli({"export", "example.tnv", "--output", "both.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(slurp(path("both.csv")));
    std::string line;
    std::getline(in, line);
    int k = 0;
    while (std::getline(in, line)) {
        double x, y, b, st;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &x, &y, &b, &st), 4) << line;
        // Rows run x-major: k / 6 is x and k % 6 is y, which gives 5 x 6 = 30 rows.
        EXPECT_EQ(b, bandwidth.grid[k / 6][k % 6]);
        EXPECT_EQ(st, systemic.grid[k / 6][k % 6]);
        ++k;
    }
    EXPECT_EQ(k, 30);
}

// Status 2 marks arguments refused on their own. Status 1 marks failures found on acting: CRS
// lookups, sizes, missing or unreadable projects, and unwritable outputs. Every message goes to
// stderr with the command's prefix.
TEST_F(CliExportTest, Refusals) {
    const support::CliResult help = runCli({"export", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: tarnivo-cli export"), std::string::npos);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"example.tnv", "--map", "bandwidth", "--output", "m.bmp"}, 2, "unknown format"},
        {{"example.tnv", "--map", "bandwidth"}, 2, "--output FILE is needed"},
        {{"example.tnv", "--output", "m.png"}, 2, "--map bandwidth|systemic is needed"},
        {{"example.tnv", "--map", "other", "--output", "m.png"}, 2, "unknown map 'other'"},
        {{"example.tnv", "--map", "systemic", "--output", "m.png", "--scale", "sqrt"}, 2, "unknown scale"},
        {{"example.tnv", "--map", "systemic", "--output", "m.tif", "--scale", "log"}, 2, "--scale applies"},
        {{"example.tnv", "--map", "systemic", "--output", "m.csv", "--points"}, 2, "--points applies"},
        {{"example.tnv", "--map", "systemic", "--output", "m.png", "--ramp", "jet"}, 2, "unknown ramp 'jet'"},
        {{"example.tnv", "--map", "systemic", "--output", "m.tif", "--ramp", "cividis"}, 2, "--ramp applies"},
        {{"example.tnv", "--map", "systemic", "--output", "m.png", "--mask", "square"}, 2, "unknown mask"},
        {{"example.tnv", "--map", "systemic", "--output", "m.png", "--mask", "distance"}, 2, "needs a distance"},
        {{"example.tnv", "--map", "systemic", "--output", "m.png", "--mask", "distance -3"}, 2, "needs a distance"},
        {{"example.tnv", "--map", "systemic", "--output", "m.pdf", "--dpi", "300"}, 2, "--dpi applies to a .png"},
        {{"example.tnv", "--map", "systemic", "--output", "m.png", "--width", "0"}, 2, "--width needs a number"},
        {{"example.tnv", "--map", "systemic", "--output", "m.png", "--dpi", "300", "--width", "9"}, 2, "either --dpi"},
        {{"example.tnv", "--map", "systemic", "--output", "m.tif", "--labels"}, 2, "--labels applies"},
        {{"example.tnv", "--map", "systemic", "--output", "m.gpkg"}, 2, "needs --contours"},
        {{"example.tnv", "--map", "systemic", "--output", "m.gpkg", "--contours", "1,x"}, 2, "not a list of values"},
        {{"example.tnv", "--map", "systemic", "--output", "m.png", "--contours", "auto"}, 2, "--contours applies"},
        {{"example.tnv", "--map", "systemic", "--output", "m.png", "--crs", "EPSG:0"}, 1, "EPSG:CODE"},
        {{"example.tnv", "--map", "systemic", "--output", "m.png", "--dpi", "90000"}, 1, "too large"},
        {{"example.tnv", "--map", "systemic", "--output", "no/m.gpkg", "--contours", "auto"}, 1, "no/m.gpkg"},
        {{"--map", "systemic", "--output", "m.png"}, 2, "give one project file"},
        {{"example.tnv", "--map", "systemic", "--output", "m.tif", "--crs", "4326"}, 1, "EPSG:CODE"},
        {{"example.tnv", "--map", "systemic", "--output", "m.tif", "--crs", "EPSG:999999"}, 1, "not a known"},
        {{"empty.tnv", "--map", "systemic", "--output", "m.png"}, 1, "no computed maps"},
        {{"missing.tnv", "--map", "systemic", "--output", "m.png"}, 1, "missing.tnv"},
        {{"example.txt", "--map", "systemic", "--output", "m.png"}, 1, "example.txt"},
        {{"example.tnv", "--map", "systemic", "--output", "no/m.png"}, 1, "no/m.png"},
        {{"example.tnv", "--map", "systemic", "--output", "no/m.asc"}, 1, "no/m.asc"},
    };
    // Snapshots the folder so that no refused run may leave an output or partial file behind.
    const std::set<std::string> before = folderEntries(dir_);
    for (const Case& c : cases) {
        std::vector<std::string> args{"export"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const support::CliResult r = runCli(args);
        EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // rfind from position 0 is a prefix test: each message must start with "tarnivo-cli
        // export: ".
        EXPECT_EQ(r.err.rfind("tarnivo-cli export: ", 0), 0u) << r.err;
    }
    EXPECT_EQ(folderEntries(dir_), before);
}

}  // namespace

namespace {

// A computation stopped at the second cell of grid row 2: the exports leave
// the cells it did not reach out, as its record says.
TEST_F(CliExportTest, CellsAStoppedComputationDidNotReachAreLeftOut) {
    const std::string text = slurp(path("example.tnv"));
    ComputationRecord stopped;
    // nextLine 2 with nextCell 1 means x indices 0 and 1 are done in full, plus y 0 of x index 2:
    // 6 + 6 + 1 = 13 cells.
    stopped.complete = false;
    stopped.nextLine = 2;
    stopped.nextCell = 1;
    // The record is appended after the computed project text, and it decides which cells count as
    // computed.
    put(path("stopped.tnv"), text + formatComputationRecord(stopped));
    MapSource source;
    std::string error;
    ASSERT_TRUE(loadMapSource(path("stopped.tnv"), source, error)) << error;
    EXPECT_TRUE(source.computed(1, 5));
    EXPECT_TRUE(source.computed(2, 0));
    EXPECT_FALSE(source.computed(2, 1));
    EXPECT_FALSE(source.computed(4, 5));

    const support::CliResult r = runCli({"export", "stopped.tnv", "--output", "stopped.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(slurp(path("stopped.csv")));
    std::string line;
    std::getline(in, line);
    int k = 0, empty = 0;
    while (std::getline(in, line)) {
        // k / 6 is x and k % 6 is y, so a cell is reached when x < 2, or when x == 2 and y == 0.
        const bool reached = k / 6 < 2 || (k / 6 == 2 && k % 6 < 1);
        // An unreached cell's row ends in two empty fields, for example "20,42,,".
        const bool blank = line.size() >= 2 && line.substr(line.size() - 2) == ",,";
        EXPECT_EQ(!reached, blank) << line;
        empty += blank ? 1 : 0;
        ++k;
    }
    // 30 cells minus the 13 reached leaves 17 blank rows.
    EXPECT_EQ(30 - 13, empty);
    // A raster gives them as nodata.
    ASSERT_EQ(runCli({"export", "stopped.tnv", "--map", "bandwidth", "--output", "s.tif"}).status, 0);
    const Raster raster = readRaster(path("s.tif"));
    // The raster index is (5 - y) * 5 + x, because row 0 holds y = 5. The unreached cell (2, 1)
    // reads -9999.
    EXPECT_NE(-9999.0, raster.values[(5 - 0) * 5 + 2]);  // (2, 0) computed
    EXPECT_EQ(-9999.0, raster.values[(5 - 1) * 5 + 2]);  // (2, 1) not
}

}  // namespace
