// Units, ticks, ramps, the sampled area and the contour layers of the maps:
// the core functions on small fixtures, then tarnivo-cli export end to end
// on a projected copy of the bundled example, its GeoPackage read back with
// ogrinfo.
#include <gtest/gtest.h>

#include <cairo.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <cpl_conv.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "maps/colour_scale.h"
#include "maps/contour_export.h"
#include "maps/map_export.h"
#include "maps/map_figure.h"
#include "maps/map_report.h"
#include "maps/map_source.h"
#include "maps/map_units.h"
#include "maps/raster_export.h"
#include "maps/sampled_area.h"
#include "maps/table_export.h"
#include "tarnivo_version.h"
#include "tests/support/scratch_folder.h"

namespace {

using support::put;
using support::slurp;

// Builds the WKT text for an EPSG code through the OGR C API. It frees both the exported string
// and the reference object, and it gives an empty string when the export leaves the pointer null.
std::string wktOf(int epsg) {
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, epsg);
    char* text = nullptr;
    OSRExportToWkt(srs, &text);
    std::string out = text != nullptr ? text : "";
    CPLFree(text);
    OSRDestroySpatialReference(srs);
    return out;
}

// Runs a shell command and returns all of its standard output as one string. The result is empty
// if popen fails. Error output is caught only when the command itself redirects it with 2>&1, as
// the ogrinfo calls below do.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        // The exit status from pclose is discarded, so callers judge success only by what the
        // command printed.
        pclose(p);
    }
    return out;
}

// Counts occurrences that may overlap, because the search moves on by one character and not by the
// length of the match. For example, "aa" is found twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// ---- Units ------------------------------------------------------------------

TEST(MapUnits, NamesAndFactorsFromTheCoordinateSystem) {
    // Each row pairs a coordinate system, given as WKT plus the geographic-mode flag, with the
    // labels and factors expected from it. The UTM row's factor of 0.001 turns axis and bandwidth
    // values from metres to km, so 500000 m shows as 500. Feet, an empty system and unparsable WKT
    // all fall back to generic names with a factor of 1.
    struct Case {
        const char* what;
        std::string wkt;
        bool geographicMode;
        std::string x, y, bandwidth, tableX, tableBandwidth;
        double axisFactor, bandwidthFactor;
    } cases[] = {
        {"UTM metres", wktOf(32631), false, "Easting (km)", "Northing (km)", "Bandwidth (km)",
         "easting_m", "bandwidth_m", 0.001, 0.001},
        {"geographic mode", "", true, "Longitude (\xC2\xB0" "E)", "Latitude (\xC2\xB0" "N)",
         "Bandwidth (km)", "longitude", "bandwidth_km", 1, 1},
        {"WGS 84 .prj, plane computation", wktOf(4326), false, "Longitude (\xC2\xB0" "E)",
         "Latitude (\xC2\xB0" "N)", "Bandwidth (\xC2\xB0)", "longitude", "bandwidth_deg", 1, 1},
        {"no system", "", false, "X", "Y", "Bandwidth (coordinate units)", "x", "bandwidth", 1, 1},
        {"US survey feet", wktOf(2227), false, "X", "Y", "Bandwidth (coordinate units)", "x",
         "bandwidth", 1, 1},
        {"not WKT", "PROJCS[nonsense", false, "X", "Y", "Bandwidth (coordinate units)", "x",
         "bandwidth", 1, 1},
    };
    // tableName(0) is the X column and tableName(2) the bandwidth column. The plain EXPECT_EQ on
    // the factors is exact because every expected factor is a constant.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MapUnits u = mapUnitsFromWkt(c.wkt, c.geographicMode);
        EXPECT_EQ(u.axisName(true), c.x);
        EXPECT_EQ(u.axisName(false), c.y);
        EXPECT_EQ(u.bandwidthName(), c.bandwidth);
        EXPECT_EQ(u.tableName(0), c.tableX);
        EXPECT_EQ(u.tableName(2), c.tableBandwidth);
        EXPECT_EQ(u.axisFactor(), c.axisFactor);
        EXPECT_EQ(u.bandwidthFactor(), c.bandwidthFactor);
    }
}

TEST(MapUnits, NumbersNeverInScientificNotation) {
    struct Case {
        double value;
        const char* text;
    } plain[] = {
        {5042543.7, "5042544"}, {0.00512923, "0.00512923"}, {20644.8, "20644.8"}, {-3.5, "-3.5"},
        {0.0, "0"},            {1e-7, "0.0000001"},         {2.5e9, "2500000000"}, {-0.0000001, "-0.0000001"},
    };
    for (const Case& c : plain) EXPECT_EQ(plainNumber(c.value), c.text) << c.value;

    // In a linear set, every tick shares one count of decimals: {0, 0.05, 0.1, 0.15} gives "0.00"
    // and "0.10". Logarithmic ticks are each written with only the digits they need.
    struct Ticks {
        std::vector<double> values;
        bool logarithmic;
        std::vector<std::string> texts;
    } ticks[] = {
        {{5020, 5025, 5030}, false, {"5020", "5025", "5030"}},
        {{0, 0.05, 0.1, 0.15}, false, {"0.00", "0.05", "0.10", "0.15"}},
        {{-0.2, 0, 0.2}, false, {"-0.2", "0.0", "0.2"}},
        {{1000000, 2000000}, false, {"1000000", "2000000"}},
        {{0.001, 0.01, 0.1, 1}, true, {"0.001", "0.01", "0.1", "1"}},
    };
    for (const Ticks& t : ticks) EXPECT_EQ(tickTexts(t.values, t.logarithmic), t.texts);
}

// The width lambda stands in for a font metric, so a tick text of five characters counts as 30
// units wide.
TEST(MapUnits, AxisTicksAreRoundAndLeaveRoomBetweenTheirTexts) {
    // 6 units of width per character.
    const auto width = [](const std::string& s) { return 6.0 * static_cast<double>(s.size()); };
    struct Case {
        double low, high, length;
    } cases[] = {
        {5020.254, 5045.3, 500}, {5020.254, 5045.3, 60},  {83, 975, 420},   {0.5, 10.5, 420},
        {-180, 180, 300},        {0.00012, 0.00093, 400}, {1e6, 9.9e6, 200}, {-3.2, -3.1, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " .. " + std::to_string(c.high));
        const std::vector<AxisTick> ticks = axisTicks(c.low, c.high, c.length, width);
        ASSERT_FALSE(ticks.empty());
        // With a single tick there is no step. Zero then keeps the tolerance on the parsed text
        // near its absolute term.
        const double step = ticks.size() > 1 ? ticks[1].value - ticks[0].value : 0;
        if (ticks.size() > 1) {
            // Reduces the step to its leading digit. For example, 0.0002 gives floor(log10) = -4
            // and a mantissa of 2. The 1e-9 keeps a power of ten such as 1000 from flooring one
            // decade too low when log10 comes out just under an integer.
            const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
            EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 ||
                        std::fabs(mantissa - 5) < 1e-6)
                << step;
        }
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i].value, c.low);
            EXPECT_LE(ticks[i].value, c.high);
            EXPECT_EQ(ticks[i].text.find('e'), std::string::npos) << ticks[i].text;
            // Reading the text back must recover the tick value to within a millionth of a step.
            // This proves the label is not rounded to a different number.
            EXPECT_NEAR(std::strtod(ticks[i].text.c_str(), nullptr), ticks[i].value,
                        step * 1e-6 + 1e-12);
            if (i == 0) continue;
            // Converts the gap between neighbouring ticks from data units to drawing length. That
            // gap must fit half of each text's width plus a 6-unit margin, so labels never touch.
            const double apart = (ticks[i].value - ticks[i - 1].value) / (c.high - c.low) * c.length;
            EXPECT_GE(apart, (width(ticks[i].text) + width(ticks[i - 1].text)) / 2 + 6)
                << ticks[i - 1].text << " and " << ticks[i].text;
        }
    }
    // Room for many: more than two ticks.
    EXPECT_GE(axisTicks(83, 975, 420, width).size(), 4u);
}

// ---- Ramps ------------------------------------------------------------------

TEST(Ramps, KeyColoursAndEvenLightness) {
    struct Case {
        Ramp ramp;
        double t;
        Rgb reference;
    } cases[] = {
        {Ramp::viridis, 0.0, {0x44, 0x01, 0x54}},  {Ramp::viridis, 0.25, {0x3B, 0x52, 0x8B}},
        {Ramp::viridis, 0.5, {0x21, 0x91, 0x8C}},  {Ramp::viridis, 0.75, {0x5E, 0xC9, 0x62}},
        {Ramp::viridis, 1.0, {0xFD, 0xE7, 0x25}},  {Ramp::cividis, 0.0, {0x00, 0x20, 0x4D}},
        {Ramp::cividis, 0.5, {0x7C, 0x7B, 0x78}},  {Ramp::cividis, 1.0, {0xFF, 0xEA, 0x46}},
        {Ramp::classic, 0.25, {115, 198, 0}},      {Ramp::classic, 0.5, {230, 177, 0}},
    };
    for (const Case& c : cases) {
        // The classic ramp must match its reference colours exactly. The two perceptual ramps may
        // differ by up to 10 per channel from the published key colours.
        const Rgb got = rampColour(c.ramp, c.t);
        const int tolerance = c.ramp == Ramp::classic ? 0 : 10;
        EXPECT_LE(std::abs(got.r - c.reference.r), tolerance) << rampName(c.ramp) << " " << c.t;
        EXPECT_LE(std::abs(got.g - c.reference.g), tolerance) << rampName(c.ramp) << " " << c.t;
        EXPECT_LE(std::abs(got.b - c.reference.b), tolerance) << rampName(c.ramp) << " " << c.t;
    }
    // Lightness rises with t in even steps: no edge anywhere. The classic
    // ramp's drop at the middle is what they replace.
    for (Ramp ramp : {Ramp::viridis, Ramp::cividis}) {
        // Samples 200 steps and requires two things: lightness must rise at every step, and each
        // rise must stay within 0.6 of the average rise from t = 0 to t = 1.
        const int steps = 200;
        const double first = lightnessOf(rampColour(ramp, 0)), last = lightnessOf(rampColour(ramp, 1));
        const double even = (last - first) / steps;
        double before = first;
        for (int i = 1; i <= steps; ++i) {
            const double l = lightnessOf(rampColour(ramp, static_cast<double>(i) / steps));
            EXPECT_GT(l, before) << rampName(ramp) << " at " << i;
            EXPECT_LT(std::fabs((l - before) - even), 0.6) << rampName(ramp) << " at " << i;
            before = l;
        }
    }
    // The classic ramp jumps by more than 10 in lightness across t = 0.5, which is the edge the
    // monotonic checks above rule out for the other ramps.
    EXPECT_GT(std::fabs(lightnessOf(rampColour(Ramp::classic, 0.4999)) -
                        lightnessOf(rampColour(Ramp::classic, 0.5))),
              10.0);
    // Clamped like the classic ramp.
    EXPECT_EQ(rampColour(Ramp::viridis, -1), rampColour(Ramp::viridis, 0));
    EXPECT_EQ(rampColour(Ramp::cividis, std::nan("")), rampColour(Ramp::cividis, 0));
    EXPECT_EQ(rampColour(Ramp::viridis, 9), rampColour(Ramp::viridis, 1));

    Ramp parsed;
    // Ramp names are matched case-sensitively: "cividis" parses, but "Viridis" is refused.
    EXPECT_TRUE(parseRamp("cividis", parsed));
    EXPECT_EQ(parsed, Ramp::cividis);
    EXPECT_FALSE(parseRamp("Viridis", parsed));
    // A colour scale made without naming a ramp uses viridis.
    EXPECT_EQ(makeColourScale({1, 2}, ScaleKind::Full, false).ramp, Ramp::viridis);
}

// ---- The sampled area ---------------------------------------------------------

TEST(SampledArea, HullAndDistanceMasks) {
    // Samples at the corners of the square 0..10; grid positions -10 .. 20
    // by 5 along both axes.
    const std::vector<double> sx{0, 10, 0, 10, 5}, sy{0, 0, 10, 10, 5};
    // The same seven positions serve as both the X and the Y grid, so grid index i stands for
    // coordinate -10 + 5 i.
    const std::vector<double> positions{-10, -5, 0, 5, 10, 15, 20};
    struct Case {
        std::string spec;
        double x, y;
        bool outside;
    } cases[] = {
        {"hull", 5, 5, false},        // inside
        {"hull", 15, 5, true},        // 5 beyond the edge, margin 2 (the precision)
        {"hull", 10, 10, false},      // a corner
        {"hull 6", 15, 5, false},     // within a margin of 6
        {"hull 6", 15, 15, true},     // 7.07 from the corner
        {"distance 3", 0, 0, false},  // on a sample
        {"distance 3", 0, 5, true},   // 5 from the nearest
        {"distance 5", 0, 5, false},  // at exactly D
        {"distance 5", 20, 20, true},
        {"none", 20, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        MaskSpec spec;
        std::string error;
        ASSERT_TRUE(parseMaskSpec(c.spec, spec, error)) << error;
        // The last argument, 2.0, acts as the hull margin when the spec gives none, which is what
        // the "hull" rows rely on. The flag before it is false, so distances are in plain
        // coordinate units.
        const auto outside = sampledAreaOutside(positions, positions, sx, sy, false, spec, 2.0);
        // A "none" mask yields an empty grid rather than one filled with zeros, so it must not be
        // indexed.
        if (spec.kind == MaskKind::none) {
            EXPECT_TRUE(outside.empty());
            continue;
        }
        // Maps a coordinate back to its grid index; for example, x = 15 gives (15 + 10) / 5 = 5.
        // The mask is indexed [x][y].
        const int x = static_cast<int>((c.x + 10) / 5), y = static_cast<int>((c.y + 10) / 5);
        EXPECT_EQ(outside[x][y] != 0, c.outside);
    }
    // Samples on a line: the hull is the segment grown by the margin.
    const auto line = sampledAreaOutside(positions, positions, {0, 10}, {0, 0}, false,
                                         MaskSpec{MaskKind::hull, 5}, 0);
    // Two collinear samples still give an area: the segment from (0,0) to (10,0) is grown by the
    // margin of 5. That keeps (5,5) but leaves out (5,10).
    EXPECT_EQ(line[3][3], 0);  // (5, 5): 5 from the segment
    EXPECT_EQ(line[3][4], 1);  // (5, 10)
    // In geographic mode the margin is km: at 60° N a degree of longitude is
    // about 55.6 km, of latitude 111.2 km.
    const std::vector<double> lon{0, 1, 2}, lat{60};
    // In geographic mode, distances are great-circle km. At 60 N one degree of longitude, about
    // 55.6 km, lies within 60 km of the sample, while two degrees, about 111 km, do not.
    const auto geo = sampledAreaOutside(lon, lat, {0}, {60}, true, MaskSpec{MaskKind::distance, 60}, 0);
    EXPECT_EQ(geo[1][0], 0);
    EXPECT_EQ(geo[2][0], 1);

    // Each malformed spec must be refused with a non-empty message. The bad cases are a negative
    // margin, a missing or non-numeric distance, an unknown kind, and a number after none.
    struct Bad {
        const char* text;
    } bad[] = {{"hull -1"}, {"distance"}, {"distance x"}, {"circle 3"}, {"none 3"}};
    for (const Bad& b : bad) {
        MaskSpec spec;
        std::string error;
        EXPECT_FALSE(parseMaskSpec(b.text, spec, error)) << b.text;
        EXPECT_FALSE(error.empty());
    }
}

// 4 columns x 3 lines, bandwidths rising along X: 10, 20, 30, 40.
MapSource gradientSource() {
    // Grids are indexed [column][line]. Bandwidth rises with the column (10 to 40 m), and the
    // systemic value rises with the line as 0.5 y. The three samples sit at two grid corners and
    // between cells.
    MapSource s;
    s.projectName = "Gradient";
    s.columns = 4;
    s.lines = 3;
    s.xs = {500000, 501000, 502000, 503000};
    s.ys = {5000000, 5001000, 5002000};
    s.bandwidth.assign(4, std::vector<double>(3));
    s.systemic.assign(4, std::vector<double>(3));
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y) {
            s.bandwidth[x][y] = 10.0 * (x + 1);
            s.systemic[x][y] = 0.5 * y;
        }
    s.sampleX = {500000, 503000, 501500};
    s.sampleY = {5000000, 5002000, 5001000};
    s.sampleIds = {"a1", "b2", "c3"};
    s.nothingSignificant = 100;
    s.precision = 500;
    s.units = mapUnitsFromWkt(wktOf(32631), false);
    return s;
}

class MapUnitsExportTest : public support::ScratchFolderTest {};

TEST_F(MapUnitsExportTest, MaskedCellsLeaveRastersTablesAndScales) {
    MapSource s = gradientSource();
    // The mask has the same [column][line] shape as the value grids. A non-zero entry marks a cell
    // outside the sampled area.
    s.outside.assign(4, std::vector<unsigned char>(3, 0));
    s.outside[3][0] = 1;  // the cell of 40 at the bottom right
    s.outside[0][2] = 1;  // a 10 at the top left
    std::string error;
    FigureOptions o;
    ASSERT_TRUE(exportMap(s, o, "EPSG:32631", path("m.tif"), error)) << error;
    GDALAllRegister();
    GDALDatasetH d = GDALOpen(path("m.tif").c_str(), GA_ReadOnly);
    ASSERT_NE(d, nullptr);
    std::vector<double> v(12);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(d, 1), GF_Read, 0, 0, 4, 3, v.data(), 4, 3,
                           GDT_Float64, 0, 0),
              CE_None);
    GDALClose(d);
    EXPECT_EQ(v[0 * 4 + 0], kRasterNoData);  // top row, x 0
    EXPECT_EQ(v[2 * 4 + 3], kRasterNoData);  // bottom row, x 3
    EXPECT_EQ(v[1 * 4 + 3], 40.0);

    const std::string table = formatMapTable(s);
    EXPECT_EQ(table.substr(0, table.find('\n')), "easting_m,northing_m,bandwidth_m,statistic");
    EXPECT_NE(table.find("\n503000,5000000,,\n"), std::string::npos);
    EXPECT_NE(table.find("\n503000,5001000,40,0.5\n"), std::string::npos);

    // The scale spans the shown values in km: 0.01 .. 0.04 even with a 10
    // masked; with both 40s masked... the largest shown stays 0.04.
    const ColourScale scale = figureScale(s, o);
    EXPECT_DOUBLE_EQ(scale.low, 0.01);
    EXPECT_DOUBLE_EQ(scale.high, 0.04);
    // With outside[3][0] already set, this masks all three cells of 40, so the top of the scale
    // drops to 30 m, or 0.03 km.
    s.outside[3][1] = s.outside[3][2] = 1;
    EXPECT_DOUBLE_EQ(figureScale(s, o).high, 0.03);

    // A masked cell is not drawn in a ramp colour.
    ASSERT_TRUE(exportMap(s, o, "", path("m.png"), error)) << error;
    cairo_surface_t* image = cairo_image_surface_create_from_png(path("m.png").c_str());
    const FigureLayout l = figureLayout(s, o);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // Reads one pixel of the ARGB32 surface as a native 32-bit word and splits it into its red,
    // green and blue bytes, dropping alpha.
    auto at = [&](double x, double y) {
        const auto* p = reinterpret_cast<const uint32_t*>(data + static_cast<int>(y) * stride) +
                        static_cast<int>(x);
        return Rgb{static_cast<unsigned char>(*p >> 16), static_cast<unsigned char>(*p >> 8),
                   static_cast<unsigned char>(*p)};
    };
    const Rgb masked = at(l.cellCentreX(s, 3) + 2, l.cellCentreY(s, 1) + 2);
    EXPECT_GT(lightnessOf(masked), 70) << int(masked.r) << "," << int(masked.g) << "," << int(masked.b);
    EXPECT_LT(std::abs(masked.r - masked.g) + std::abs(masked.g - masked.b), 6);  // grey or white
    EXPECT_GT(l.outsideSwatch.w, 0);
    cairo_surface_destroy(image);
}

TEST_F(MapUnitsExportTest, FigureSizesScaleBarAndCaption) {
    MapSource s = gradientSource();
    s.settings = {{"permutations", "200"}, {"level", "5 %"}, {"seed", "7"}};
    FigureOptions o;
    const FigureLayout l = figureLayout(s, o);
    // The caption joins the settings as "name value" pairs in their given order, separated by
    // commas, on one line.
    ASSERT_EQ(l.caption.size(), 1u);
    EXPECT_EQ(l.caption[0], "permutations 200, level 5 %, seed 7");
    struct Case {
        const char* name;
        double width, height, dpi;
        int wantW, wantH;  // 0: the natural size times dpi / 72
    } cases[] = {
        {"natural.png", 0, 0, 0, 0, 0}, {"w.png", 1500, 0, 0, 1500, 0},
        {"h.png", 0, 400, 0, 0, 400},   {"wh.png", 800, 800, 0, 800, 800},
        {"dpi.png", 0, 0, 144, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        o.width = c.width;
        o.height = c.height;
        o.dpi = c.dpi;
        std::string error;
        ASSERT_TRUE(exportMap(s, o, "", path(c.name), error)) << error;
        cairo_surface_t* image = cairo_image_surface_create_from_png(path(c.name).c_str());
        // Derives the expected scale from the options. Any dpi gives dpi / 72, so 144 doubles the
        // natural size. A width alone sets the factor to width / natural width, and the other side
        // follows it.
        const double factor = c.dpi > 0 ? c.dpi / 72 : c.wantW > 0 ? c.wantW / l.width
                              : c.wantH > 0                        ? c.wantH / l.height
                                                                   : 1.0;
        const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
        // The 1e-9 keeps an exact product from being rounded up one extra pixel by ceil. When both
        // sides are given, as in wh.png, each must match its request exactly.
        EXPECT_EQ(w, c.wantW > 0 ? c.wantW : static_cast<int>(std::ceil(l.width * factor - 1e-9)));
        EXPECT_EQ(h, c.wantH > 0 ? c.wantH : static_cast<int>(std::ceil(l.height * factor - 1e-9)));
        cairo_surface_destroy(image);
    }
    // scaleBarLength picks a round bar length for a given map extent, for example 3000 → 500, 9000
    // → 2000 and 0.3 → 0.05.
    EXPECT_EQ(scaleBarLength(3000), 500);
    EXPECT_EQ(scaleBarLength(4000), 1000);
    EXPECT_EQ(scaleBarLength(9000), 2000);
    EXPECT_EQ(scaleBarLength(0.3), 0.05);

    // The scale bar's black half on projected data, none without units.
    for (bool projected : {true, false}) {
        if (!projected) s.units = MapUnits{};
        std::string error;
        o = FigureOptions{};
        ASSERT_TRUE(exportMap(s, o, "", path("bar.png"), error)) << error;
        cairo_surface_t* image = cairo_image_surface_create_from_png(path("bar.png").c_str());
        const FigureLayout b = figureLayout(s, o);
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        // Samples a pixel 12 px above the map's bottom edge and 14 px in from its left edge. That
        // spot is black only when the scale bar is drawn, which needs known units.
        const auto* p = reinterpret_cast<const uint32_t*>(
                            data + static_cast<int>(b.map.y + b.map.h - 12) * stride) +
                        static_cast<int>(b.map.x + 14);
        EXPECT_EQ((*p & 0xFFFFFF) == 0, projected);
        cairo_surface_destroy(image);
    }
}

TEST_F(MapUnitsExportTest, ContoursAndSamplesInAGeoPackage) {
    // The check reads the GeoPackage back through the ogrinfo tool, so it is skipped where that
    // tool is absent.
    if (run("command -v ogrinfo").empty()) GTEST_SKIP() << "ogrinfo is not installed";
    const MapSource s = gradientSource();
    FigureOptions o;
    o.contours = {15, 25};
    std::string error;
    ASSERT_TRUE(exportMap(s, o, "EPSG:32631", path("c.gpkg"), error)) << error;
    const std::string summary = run("ogrinfo -ro -so -al '" + path("c.gpkg") + "' 2>&1");
    EXPECT_NE(summary.find("Layer name: contours"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Layer name: samples"), std::string::npos) << summary;
    EXPECT_NE(summary.find("UTM zone 31N"), std::string::npos) << summary;
    EXPECT_NE(summary.find("bandwidth_m: Real"), std::string::npos) << summary;
    const std::string all = run("ogrinfo -ro -al '" + path("c.gpkg") + "' 2>&1");
    // Only the requested levels of 15 and 25 may appear. 35 lies inside the data range but was not
    // asked for.
    EXPECT_GE(count(all, "bandwidth_m (Real) = 15"), 1) << all;
    EXPECT_GE(count(all, "bandwidth_m (Real) = 25"), 1) << all;
    EXPECT_EQ(count(all, "bandwidth_m (Real) = 35"), 0);
    EXPECT_NE(all.find("id (String) = b2"), std::string::npos) << all;
    EXPECT_NE(all.find("POINT (503000 5002000)"), std::string::npos) << all;
    // A contour at 15 runs north-south halfway between X 500000 and 501000.
    const std::size_t line = all.find("LINESTRING (");
    ASSERT_NE(line, std::string::npos) << all;
    EXPECT_NEAR(std::strtod(all.c_str() + line + 12, nullptr), 500500, 0.01) << all.substr(line, 80);

    // Automatic levels for bandwidths of 10 to 40 run from 15 to 35 in steps of 5.
    EXPECT_EQ(autoContourValues(s, MapKind::Bandwidth), (std::vector<double>{15, 20, 25, 30, 35}));
    std::vector<double> values;
    bool automatic = false;
    // Parsing sorts the values and drops duplicates, so "30,-2.5,30,10" becomes -2.5, 10, 30, and
    // the values are marked as not automatic.
    ASSERT_TRUE(parseContourValues("30,-2.5,30,10", values, automatic, error));
    EXPECT_EQ(values, (std::vector<double>{-2.5, 10, 30}));
    EXPECT_FALSE(automatic);
    // Nothing left behind by a refused export.
    EXPECT_FALSE(exportMap(s, o, "EPSG:32631", path("missing/c.gpkg"), error));
    EXPECT_NE(error.find("missing/c.gpkg"), std::string::npos) << error;
}

// ---- tarnivo-cli export on a projected project ----------------------------------

class ProjectedExportTest : public support::ScratchFolderTest {
protected:
    // The bundled example moved to UTM 31N metres (X x 100 + 400000,
    // Y x 100 + 5000000) with its .prj, on a 5 x 6 grid with few resamples.
    void SetUp() override {
        // Each test in this fixture gets its own scratch copy of the example, computed afresh.
        ScratchFolderTest::SetUp();
        std::string genotypes;
        // Lines of the example are tab-separated, with integer X and Y in the second and third
        // fields. For example, X 3 becomes 400300. std::stol throws on a field that is not an
        // integer.
        for (const std::string& line :
             splitLines(slurp(std::string(TARNIVO_SOURCE_DIR) + "/examples/example.txt"))) {
            if (line.empty()) continue;
            std::vector<std::string> fields;
            std::stringstream in(line);
            std::string field;
            while (std::getline(in, field, '\t')) fields.push_back(field);
            fields[1] = std::to_string(std::stol(fields[1]) * 100 + 400000);
            fields[2] = std::to_string(std::stol(fields[2]) * 100 + 5000000);
            std::string joined;
            for (std::size_t i = 0; i < fields.size(); ++i) joined += (i ? "\t" : "") + fields[i];
            genotypes += joined + "\n";
        }
        put(path("utm.txt"), genotypes);
        put(path("utm.prj"), wktOf(32631));
        const std::vector<std::string> header{"utm", "utm.txt", "false", "0", "20", "5", "56000",
                                              "800", "6", "5", "30", "1", "#"};
        std::string text;
        // Project files are written with CRLF line ends.
        for (const std::string& line : header) text += line + "\r\n";
        put(path("utm.tnv"), text);
        // The compute run must succeed, because the tests that follow read its results through
        // utm.tnv.
        const support::CliResult r = runCli({"compute", "utm.tnv"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(ProjectedExportTest, UnitsMasksContoursAndFigures) {
    MapSource source;
    std::string error;
    ASSERT_TRUE(loadMapSource(path("utm.tnv"), source, error)) << error;
    // The metres unit comes from the .prj placed beside the genotype file.
    EXPECT_EQ(source.units.unit, CoordinateUnit::metres);
    EXPECT_EQ(source.sampleIds.front(), "ind01");
    EXPECT_NE(settingsCaption(source).find("permutations 20, level 5 %"), std::string::npos)
        << settingsCaption(source);

    ASSERT_EQ(runCli({"export", "utm.tnv", "--output", "t.csv"}).status, 0);
    const std::string table = slurp(path("t.csv"));
    EXPECT_EQ(table.substr(0, table.find('\n')), "easting_m,northing_m,bandwidth_m,statistic");

    // The hull leaves some cells out of the raster and the table, a
    // distance of 0 all but those on a sample, none keeps them all.
    struct Mask {
        std::vector<std::string> args;
        bool someOut, allOut;
    } masks[] = {
        {{"--mask", "none"}, false, false},
        {{"--mask", "hull"}, true, false},
        {{"--mask", "distance", "0"}, true, true},
    };
    for (const Mask& m : masks) {
        SCOPED_TRACE(m.args.back());
        std::vector<std::string> args{"export", "utm.tnv", "--output", "m.csv"};
        args.insert(args.end(), m.args.begin(), m.args.end());
        const support::CliResult r = runCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Counts rows whose bandwidth and statistic are both empty, that is, masked cells. The
        // value 30 is the whole 5 x 6 grid. A distance of 0 is expected to mask all 30, so no cell
        // centre falls exactly on a sample here.
        const int empty = count(slurp(path("m.csv")), ",,\n");
        EXPECT_EQ(empty > 0, m.someOut) << empty;
        EXPECT_EQ(empty == 30, m.allOut) << empty;
    }
    ASSERT_EQ(runCli({"export", "utm.tnv", "--map", "bandwidth", "--mask", "hull", "--output",
                      "h.tif"})
                  .status,
              0);

    // The GeoPackage part is optional and runs only where ogrinfo exists.
    if (!run("command -v ogrinfo").empty()) {
        const support::CliResult r = runCli({"export", "utm.tnv", "--map", "systemic", "--output",
                                             "s.gpkg", "--contours", "auto", "--mask", "hull"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string all = run("ogrinfo -ro -al '" + path("s.gpkg") + "' 2>&1");
        EXPECT_NE(all.find("UTM zone 31N"), std::string::npos);
        EXPECT_NE(all.find("statistic (Real) = "), std::string::npos) << all;
        // The two leading spaces match only attribute lines, which should count 60 sample
        // features, one for each individual.
        EXPECT_EQ(count(all, "  id (String) = "), 60);
        EXPECT_NE(all.find("id (String) = ind01"), std::string::npos);
    }

    for (const std::vector<std::string>& extra :
         std::vector<std::vector<std::string>>{{"--labels", "--ramp", "cividis", "--dpi", "150"},
                                               {"--width", "500", "--height", "300"}}) {
        std::vector<std::string> args{"export", "utm.tnv", "--map", "bandwidth", "--output",
                                      extra[0] == "--labels" ? "f.png" : "f.pdf"};
        args.insert(args.end(), extra.begin(), extra.end());
        const support::CliResult r = runCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    cairo_surface_t* image = cairo_image_surface_create_from_png(path("f.png").c_str());
    const FigureLayout l = figureLayout(source, FigureOptions{});
    // The PNG's width is the default layout's width scaled by 150 / 72, with the same guard
    // against ceil rounding up an exact value.
    EXPECT_EQ(cairo_image_surface_get_width(image),
              static_cast<int>(std::ceil(l.width * 150 / 72 - 1e-9)));
    cairo_surface_destroy(image);
    // A PDF given a width and height has a page of exactly 500 by 300 points.
    EXPECT_NE(slurp(path("f.pdf")).find("MediaBox [ 0 0 500 300 ]"), std::string::npos);
}

TEST_F(ProjectedExportTest, ReportPagesReadBack) {
    // The report is read back through the pdftotext and pdfinfo tools, so it is skipped without
    // them.
    if (run("command -v pdftotext").empty() || run("command -v pdfinfo").empty())
        GTEST_SKIP() << "poppler-utils are not installed";
    const support::CliResult r =
        runCli({"report", "utm.tnv", "--output", "r.pdf", "--mask", "hull", "--ramp", "cividis"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A successful report prints nothing to standard output.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(run("pdfinfo '" + path("r.pdf") + "'").find("Pages:           3"), std::string::npos);
    const std::string first = run("pdftotext -f 1 -l 1 -layout '" + path("r.pdf") + "' -");
    for (const char* line :
         {"Tarnivo report", "Individuals: 60", "Loci: 8", "Alleles per locus:", "Missing alleles:",
          "Heterozygote deficit F_IS", "Number of permutations: 20", "Confidence level: 5 %",
          "Random seed: 30", "projected, metres", "Resampling: gene-copies",
          "Search start: previous", "No map-wide check", "Cells shown: the sampled area (hull"}) {
        EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;
    }
    EXPECT_NE(first.find(std::string("Program: Tarnivo ") + TARNIVO_VERSION), std::string::npos);
    const std::string maps = run("pdftotext -f 2 -l 3 '" + path("r.pdf") + "' -");
    for (const char* text : {"Bandwidth map", "Systemic map", "Easting (km)", "Northing (km)",
                             "Bandwidth (km)", "outside the sampled area", "permutations 20"})
        EXPECT_NE(maps.find(text), std::string::npos) << text << "\n" << maps;
    // No number on the map pages may be printed in scientific notation.
    EXPECT_EQ(maps.find("e+0"), std::string::npos) << maps;

    struct Refusal {
        std::vector<std::string> args;
        int status;
        std::string message;
    } refusals[] = {
        {{"report", "utm.tnv", "--output", "r.png"}, 2, "written as .pdf"},
        {{"report", "utm.tnv"}, 2, "--output REPORT.pdf"},
        {{"report", "utm.tnv", "--output", "x.pdf", "--ramp", "jet"}, 2, "unknown ramp"},
        {{"report", "missing.tnv", "--output", "x.pdf"}, 1, "missing.tnv"},
    };
    // Usage errors exit with status 2 and a missing project exits with status 1. Each must print a
    // message naming the problem.
    for (const Refusal& f : refusals) {
        const support::CliResult e = runCli(f.args);
        EXPECT_EQ(e.status, f.status) << e.err;
        EXPECT_NE(e.err.find(f.message), std::string::npos) << e.err;
    }
    // None of the refused runs may leave an x.pdf behind.
    EXPECT_FALSE(support::exists(path("x.pdf")));
}

}  // namespace
