// Whole-number coordinates from what the input gives: longitudes and
// latitudes projected with PROJ to metres, other decimals scaled by a
// power of ten.
#include <proj.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "common/number_text.h"
#include "genotypes/import.h"

namespace {

// The most decimals the unprojected path turns into whole numbers; its failure message writes 6
// and 1000000 out itself, so both change with this value.
constexpr int kMaxDecimals = 6;

// A decimal number text: an optional sign, digits, an optional fraction.
struct DecimalText {
    bool negative = false;
    // Trailing zeros are dropped so they do not raise the common scale: "2.50" keeps fraction "5".
    std::string whole, fraction;  // fraction without its trailing zeros
};

// After trimming, accepts an optional sign, digits, and an optional '.' with digits, and needs at
// least one digit on either side of the point. " -3.140 " gives negative, whole "3" and fraction
// "14"; ".5" and "5." pass; "-", "1e5" and "1,5" fail. out is set only on success.
bool parseDecimal(const std::string& raw, DecimalText& out) {
    const std::string text = trimmed(raw);
    std::size_t k = 0;
    DecimalText d;
    if (k < text.size() && (text[k] == '-' || text[k] == '+')) d.negative = text[k++] == '-';
    while (k < text.size() && text[k] >= '0' && text[k] <= '9') d.whole.push_back(text[k++]);
    if (k < text.size() && text[k] == '.') {
        ++k;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') d.fraction.push_back(text[k++]);
    }
    if (k != text.size() || (d.whole.empty() && d.fraction.empty())) return false;
    while (!d.fraction.empty() && d.fraction.back() == '0') d.fraction.pop_back();
    out = d;
    return true;
}

struct ContextDeleter {
    void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using Context = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using Pj = std::unique_ptr<PJ, PjDeleter>;

bool isGeographic(const PJ* crs) {
    const PJ_TYPE type = proj_get_type(crs);
    return type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS ||
           type == PJ_TYPE_GEOGRAPHIC_CRS;
}

// option names the flag in the error. The error is raised both when PROJ builds nothing from the
// text and when what it builds is not a coordinate reference system.
Pj createCrs(PJ_CONTEXT* ctx, const std::string& name, const std::string& option) {
    Pj crs(proj_create(ctx, name.c_str()));
    if (!crs || !proj_is_crs(crs.get())) {
        throw ImportError(option + " " + name +
                          ": not a coordinate reference system PROJ knows (give EPSG:CODE)");
    }
    return crs;
}

// Keeps the first form PROJ can write, trying ESRI WKT1, then GDAL WKT1, then WKT2 2019, and gives
// an empty string when none works; the text is copied while crs is still alive.
std::string wktOf(PJ_CONTEXT* ctx, const PJ* crs) {
    const char* wkt = proj_as_wkt(ctx, crs, PJ_WKT1_ESRI, nullptr);
    if (wkt == nullptr) wkt = proj_as_wkt(ctx, crs, PJ_WKT1_GDAL, nullptr);
    if (wkt == nullptr) wkt = proj_as_wkt(ctx, crs, PJ_WKT2_2019, nullptr);
    return wkt == nullptr ? std::string() : std::string(wkt);
}

}  // namespace

// Two paths turn each individual's x and y text into whole numbers. Unprojected decimals are
// scaled by one common power of ten. Projected values are read as floating point, transformed with
// PROJ and rounded to whole units of a target in metres. Every text is checked as a decimal first,
// whichever path follows.
ResolvedCoordinates resolveCoordinates(const ImportedGenotypes& data,
                                       const CoordinateOptions& options,
                                       const std::string& sourcePath) {
    const std::size_t n = data.ids.size();
    // x and y must run parallel to ids; any other size means the input held no coordinates.
    if (data.x.size() != n || data.y.size() != n) {
        throw ImportError(sourcePath +
                          ": holds no coordinates; give them with --coordinates TABLE");
    }
    // After attachCoordinates this names the coordinates table, so messages and line numbers point
    // into that table.
    const std::string& where = data.coordinateSource.empty() ? sourcePath : data.coordinateSource;
    auto lineOf = [&](std::size_t i) -> long {
        return i < data.coordinateLines.size() ? data.coordinateLines[i] : 0;
    };
    std::vector<DecimalText> xs(n), ys(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (int axis = 0; axis < 2; ++axis) {
            const std::string& text = axis == 0 ? data.x[i] : data.y[i];
            if (!parseDecimal(text, axis == 0 ? xs[i] : ys[i])) {
                importFail(where, lineOf(i),
                           "individual '" + data.ids[i] + "': " + (axis == 0 ? "x" : "y") +
                               " coordinate '" + text + "' is not a decimal number" +
                               (text.find(',') != std::string::npos ? " (use '.' as the decimal point)" : ""));
            }
        }
    }

    ResolvedCoordinates result;
    result.x.resize(n);
    result.y.resize(n);
    Context ctx(proj_context_create());
    // PROJ's own messages would go to standard error: the faults are told
    // by the exceptions below instead.
    proj_log_func(ctx.get(), nullptr, [](void*, int, const char*) {});
    Pj source;
    // A given --crs decides by its type whether the values are degrees, and it overrides
    // data.lonLat. Otherwise longitude-latitude input is taken as WGS 84 (EPSG:4326); with
    // neither, there is no source system.
    bool geographic = data.lonLat;
    if (!options.crs.empty()) {
        source = createCrs(ctx.get(), options.crs, "--crs");
        geographic = isGeographic(source.get());
        result.fromCrs = options.crs;
    } else if (data.lonLat) {
        source = createCrs(ctx.get(), "EPSG:4326", "--crs");
        result.fromCrs = "EPSG:4326";
    }
    // Projection happens for degrees or when a target is asked for; --crs EPSG:32631 alone leaves
    // the values as given, scaled if needed, and passes that system on as the result's.
    const bool project = geographic || !options.toCrs.empty();

    if (!project) {
        // Whole numbers as given; decimals scaled by the smallest power of ten.
        std::size_t decimals = 0;
        // decimals is the longest fraction over both axes of all individuals: x "1.5" and y "2.25"
        // give 2, so factor becomes 100.
        for (std::size_t i = 0; i < n; ++i)
            decimals = std::max(decimals, std::max(xs[i].fraction.size(), ys[i].fraction.size()));
        if (decimals > static_cast<std::size_t>(kMaxDecimals)) {
            for (std::size_t i = 0; i < n; ++i) {
                if (std::max(xs[i].fraction.size(), ys[i].fraction.size()) == decimals) {
                    importFail(where, lineOf(i),
                               "individual '" + data.ids[i] + "': coordinates with " +
                                   std::to_string(decimals) +
                                   " decimals; at most 6 can be made whole (multiplied by at most "
                                   "1000000). Round them, or give --crs for coordinates in degrees");
                }
            }
        }
        for (std::size_t k = 0; k < decimals; ++k) result.factor *= 10;
        for (std::size_t i = 0; i < n; ++i) {
            for (int axis = 0; axis < 2; ++axis) {
                const DecimalText& d = axis == 0 ? xs[i] : ys[i];
                // The fraction is padded to the common length and joined to the whole part: "1.5"
                // with 2 decimals gives "150", and ".5" gives "50".
                std::string digits = d.whole + d.fraction + std::string(decimals - d.fraction.size(), '0');
                long long value = 0;
                for (char c : digits) {
                    // Because the bound is tested after each digit, value never passes
                    // INT_MAX*10+9 and fits in long long; "2147483648" fails at its last digit.
                    value = value * 10 + (c - '0');
                    if (value > INT_MAX) {
                        importFail(where, lineOf(i),
                                   "individual '" + data.ids[i] + "': coordinate '" +
                                       (axis == 0 ? data.x[i] : data.y[i]) + "'" +
                                       (decimals > 0 ? " multiplied by " + std::to_string(result.factor) : std::string()) +
                                       " is beyond " + std::to_string(INT_MAX) + ", the largest value a genotype file holds");
                    }
                }
                (axis == 0 ? result.x : result.y)[i] = d.negative ? -value : value;
            }
        }
        // The system becomes the output system only for unscaled values; once multiplied by a
        // factor, the values are no longer in its units.
        if (source && result.factor == 1) {
            result.toCrs = options.crs;
            const char* name = proj_get_name(source.get());
            result.toCrsName = name == nullptr ? "" : name;
            result.wkt = wktOf(ctx.get(), source.get());
        }
        return result;
    }

    if (!source) {
        throw ImportError("--to-crs needs --crs: the system of the coordinates x and y of " + where);
    }
    std::vector<double> px(n), py(n);
    for (std::size_t i = 0; i < n; ++i) {
        px[i] = floatingFromText(trimmed(data.x[i]));
        py[i] = floatingFromText(trimmed(data.y[i]));
        if (geographic && (std::fabs(px[i]) > 180.0 || std::fabs(py[i]) > 90.0)) {
            importFail(where, lineOf(i),
                       "individual '" + data.ids[i] + "': longitude " + trimmed(data.x[i]) +
                           ", latitude " + trimmed(data.y[i]) +
                           " is not a place on Earth (longitude -180 to 180, latitude -90 to 90)");
        }
    }
    std::string target = options.toCrs;
    // An empty target, or "utm" in any case, picks the UTM zone of the data's centre, which needs
    // degrees.
    if (target.empty() || lowercase(target) == "utm") {
        if (!geographic) {
            throw ImportError("--to-crs utm needs longitudes and latitudes; give --to-crs EPSG:CODE");
        }
        double minX = px[0], maxX = px[0], minY = py[0], maxY = py[0];
        for (std::size_t i = 1; i < n; ++i) {
            minX = std::min(minX, px[i]);
            maxX = std::max(maxX, px[i]);
            minY = std::min(minY, py[i]);
            maxY = std::max(maxY, py[i]);
        }
        // The centre is the middle of the bounding box, and the zone is floor((lon + 180) / 6) + 1
        // clamped to 1..60. Longitudes 2..8 give centre 5 and zone 31, and latitude 45 then gives
        // EPSG:32631 (326xx north, 327xx south). Longitude 180 gives 61, which is clamped to 60.
        const double lon = (minX + maxX) / 2, lat = (minY + maxY) / 2;
        int zone = static_cast<int>(std::floor((lon + 180.0) / 6.0)) + 1;
        zone = std::min(60, std::max(1, zone));
        target = "EPSG:" + std::to_string((lat >= 0 ? 32600 : 32700) + zone);
    }
    Pj targetCrs = createCrs(ctx.get(), target, "--to-crs");
    if (isGeographic(targetCrs.get())) {
        throw ImportError("--to-crs " + target +
                          ": a system in degrees; the genotype file needs one in metres");
    }
    // Normalizing for visualization makes PROJ take longitude before latitude and give easting
    // before northing, so x goes first whatever axis order the EPSG definition declares.
    Pj raw(proj_create_crs_to_crs(ctx.get(), result.fromCrs.c_str(), target.c_str(), nullptr));
    Pj transform(raw ? proj_normalize_for_visualization(ctx.get(), raw.get()) : nullptr);
    if (!transform) {
        throw ImportError("no transformation from " + result.fromCrs + " to " + target +
                          " is known to PROJ");
    }
    for (std::size_t i = 0; i < n; ++i) {
        const PJ_COORD out = proj_trans(transform.get(), PJ_FWD, proj_coord(px[i], py[i], 0, 0));
        const double ox = out.xy.x, oy = out.xy.y;
        // PROJ marks a point it cannot transform with infinite values; the INT_MAX bound keeps the
        // rounded numbers within the range a genotype file holds.
        if (!std::isfinite(ox) || !std::isfinite(oy) || std::fabs(ox) > INT_MAX ||
            std::fabs(oy) > INT_MAX) {
            importFail(where, lineOf(i),
                       "individual '" + data.ids[i] + "': " + trimmed(data.x[i]) + ", " +
                           trimmed(data.y[i]) + " cannot be projected to " + target);
        }
        result.x[i] = std::llround(ox);
        result.y[i] = std::llround(oy);
    }
    result.projected = true;
    result.toCrs = target;
    const char* name = proj_get_name(targetCrs.get());
    result.toCrsName = name == nullptr ? "" : name;
    result.wkt = wktOf(ctx.get(), targetCrs.get());
    return result;
}
