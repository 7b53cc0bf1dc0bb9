/*
 * Builds the texts and factors for map axes, legends and tables from a coordinate unit, and turns
 * numbers into plain decimal text. mapUnitsFromWkt decides the unit: degrees in geographic mode,
 * otherwise whatever OGR reads from the WKT. MapUnits derives names, suffixes and scale factors
 * from that unit, and metres are always shown as km. plainNumber and tickTexts both format through
 * fixedText, and axisTicks pairs niceTicks values with tickTexts, using fewer ticks until their
 * labels fit.
 */
#include "maps/map_units.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "maps/colour_scale.h"

namespace {

const char* const kDegree = "\xC2\xB0";

// Fixed-point text with `decimals` decimals, "." whatever the locale and no
// "-0".
std::string fixedText(double value, int decimals) {
    char text[400];
    // Decimals are clamped to 0 through 30, so a negative count prints a whole number.
    std::snprintf(text, sizeof text, "%.*f", std::max(0, std::min(decimals, 30)), value);
    std::string out = text;
    for (char& c : out)
        if (c == ',') c = '.';
    // A negative value that rounds to zero, such as -0.001 at 2 decimals giving "-0.00", loses its
    // sign.
    if (!out.empty() && out[0] == '-' &&
        out.find_first_not_of("0.", 1) == std::string::npos)
        out.erase(0, 1);
    return out;
}

}  // namespace

std::string MapUnits::axisName(bool isX) const {
    switch (unit) {
        case CoordinateUnit::metres: return isX ? "Easting (km)" : "Northing (km)";
        case CoordinateUnit::degrees:
            return isX ? std::string("Longitude (") + kDegree + "E)"
                       : std::string("Latitude (") + kDegree + "N)";
        case CoordinateUnit::unknown: break;
    }
    return isX ? "X" : "Y";
}

std::string MapUnits::axisWord(bool isX) const {
    switch (unit) {
        case CoordinateUnit::metres: return isX ? "Easting" : "Northing";
        case CoordinateUnit::degrees: return isX ? "Longitude" : "Latitude";
        case CoordinateUnit::unknown: break;
    }
    return isX ? "X" : "Y";
}

std::string MapUnits::axisSuffix(bool isX) const {
    switch (unit) {
        case CoordinateUnit::metres: return " km";
        case CoordinateUnit::degrees: return std::string(kDegree) + (isX ? "E" : "N");
        case CoordinateUnit::unknown: break;
    }
    return "";
}

// Metres are shown as km; degrees and unknown units are shown as they are.
double MapUnits::axisFactor() const { return unit == CoordinateUnit::metres ? 0.001 : 1.0; }

double MapUnits::axisValue(double coordinate) const { return coordinate * axisFactor(); }

std::string MapUnits::bandwidthUnit() const {
    // Geographic-mode bandwidths are km whatever the coordinates, so that flag is checked first.
    if (bandwidthInKm || unit == CoordinateUnit::metres) return "km";
    if (unit == CoordinateUnit::degrees) return kDegree;
    return "coordinate units";
}

std::string MapUnits::bandwidthName() const { return "Bandwidth (" + bandwidthUnit() + ")"; }

double MapUnits::bandwidthFactor() const {
    // In km mode nothing is scaled, even with metre coordinates, because the computation's
    // distances are already km.
    return !bandwidthInKm && unit == CoordinateUnit::metres ? 0.001 : 1.0;
}

std::string MapUnits::tableName(int column) const {
    if (column == 2) {
        if (bandwidthInKm) return "bandwidth_km";
        if (unit == CoordinateUnit::metres) return "bandwidth_m";
        if (unit == CoordinateUnit::degrees) return "bandwidth_deg";
        return "bandwidth";
    }
    // Any column other than 0 and 2 is named as y.
    const bool isX = column == 0;
    switch (unit) {
        case CoordinateUnit::metres: return isX ? "easting_m" : "northing_m";
        case CoordinateUnit::degrees: return isX ? "longitude" : "latitude";
        case CoordinateUnit::unknown: break;
    }
    return isX ? "x" : "y";
}

MapUnits mapUnitsFromWkt(const std::string& wkt, bool geographicMode) {
    MapUnits units;
    units.bandwidthInKm = geographicMode;
    // Geographic mode wins over any WKT: degrees, with bandwidths in km.
    if (geographicMode) {
        units.unit = CoordinateUnit::degrees;
        return units;
    }
    if (wkt.empty()) return units;
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    // OSRImportFromWkt takes a char pointer that it moves along the text, so it is given a
    // writable copy rather than the caller's string.
    std::string copy = wkt;
    char* cursor = &copy[0];
    // The quiet handler keeps unreadable WKT from printing GDAL errors, and it is popped straight
    // after the import.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const OGRErr status = OSRImportFromWkt(srs, &cursor);
    CPLPopErrorHandler();
    if (status == OGRERR_NONE) {
        if (OSRIsGeographic(srs)) {
            units.unit = CoordinateUnit::degrees;
        } else if (OSRIsProjected(srs)) {
            char* name = nullptr;
            const double toMetres = OSRGetLinearUnits(srs, &name);
            // Only a linear unit of one metre counts as metres; projected systems in other units
            // stay unknown.
            if (std::fabs(toMetres - 1.0) < 1e-12) units.unit = CoordinateUnit::metres;
        }
    }
    OSRDestroySpatialReference(srs);
    return units;
}

std::string plainNumber(double value, int significant) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0.0) return "0";
    significant = std::max(1, significant);
    // The magnitude is the power of ten of the leading digit, and decimals = significant - 1 -
    // magnitude. For 0.00512923 the magnitude is -3, giving 8 decimals; for 5042540 it is 6,
    // giving -1, which prints with 0 decimals and keeps all seven digits.
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    std::string out = fixedText(value, significant - 1 - magnitude);
    // Trailing zeros are stripped only after a decimal point, so "5000" keeps its zeros.
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    if (out == "-0" || out.empty()) out = "0";
    return out;
}

std::vector<std::string> tickTexts(const std::vector<double>& values, bool logarithmic) {
    std::vector<std::string> out;
    double gap = 0.0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double d = std::fabs(values[i] - values[i - 1]);
        if (d > 0.0 && (gap == 0.0 || d < gap)) gap = d;
    }
    // With a single value, identical values or a log scale there is no common step, so each value
    // gets its own significant-digit text.
    if (logarithmic || !(gap > 0.0) || !std::isfinite(gap)) {
        for (double v : values) out.push_back(plainNumber(v));
        return out;
    }
    // The smallest positive gap sets the decimals: gap 0.05 has log10 about -1.3 and floor -2,
    // giving 2 decimals ("0.05", "0.10"), while gap 10 gives none. The 1e-9 keeps a gap of exactly
    // 0.1 at one decimal when its log10 comes out just below -1.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(gap) + 1e-9)));
    for (double v : values) out.push_back(fixedText(v, decimals));
    return out;
}

std::vector<AxisTick> axisTicks(double low, double high, double length,
                                const std::function<double(const std::string&)>& extent,
                                double gap, int most) {
    std::vector<AxisTick> best;
    if (!std::isfinite(low) || !std::isfinite(high)) return best;
    // Tries from the most ticks down and keeps the first set whose labels fit.
    for (int wanted = std::max(1, most); wanted >= 1; --wanted) {
        const std::vector<double> values = niceTicks(low, high, wanted);
        const std::vector<std::string> texts = tickTexts(values);
        std::vector<AxisTick> ticks;
        for (std::size_t i = 0; i < values.size(); ++i) ticks.push_back({values[i], texts[i]});
        // Zero or one tick cannot overlap, so that set is returned as it is.
        if (ticks.size() <= 1) return ticks;
        bool fits = true;
        for (std::size_t i = 1; i < ticks.size() && fits; ++i) {
            // The distance between neighbours in drawn units is compared with half of both labels'
            // extents plus gap. For a range of 0 to 100 drawn 300 long with ticks 20 apart, the
            // distance is 60; two 20-wide labels need 26, so they fit.
            const double apart = (ticks[i].value - ticks[i - 1].value) / (high - low) * length;
            const double needed = (extent(ticks[i].text) + extent(ticks[i - 1].text)) / 2 + gap;
            fits = apart >= needed;
        }
        if (fits) return ticks;
        best = ticks;
    }
    // Not even two round values fit: the first alone.
    if (!best.empty()) best.resize(1);
    return best;
}
