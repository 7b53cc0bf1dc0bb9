/*
 * Maps numeric values to colours and legend ticks. makeColourScale sorts the finite inputs and
 * picks the bounds: the full range, the 2nd to 98th percentile, or the range from the smallest
 * positive value for a logarithmic scale. When the chosen kind cannot apply, it falls back to Full
 * and leaves a note saying why. ColourScale::position places a value at 0..1 within the bounds,
 * and colour passes that position, flipped when inverted, to rampColour. The two keyed ramps are
 * interpolated in CIE L*a*b* between five key colours and converted back to sRGB; the classic ramp
 * is a piecewise formula.
 */
#include "maps/colour_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// sRGB (D65) and CIE L*a*b*.
struct Lab {
    double l, a, b;
};

// Removes the sRGB gamma from a 0..255 channel and gives linear light in 0..1. The straight
// segment below 0.04045 avoids the power curve's infinite slope at 0.
double toLinear(double c) {
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Inverse of toLinear. Out-of-gamut results from rgbOf are rounded and then clamped, so a linear
// 1.2 gives 255 and a negative value gives 0.
double fromLinear(double c) {
    const double v = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return std::min(255.0, std::max(0.0, std::round(v * 255.0)));
}

constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;

// Takes the cube root above (6/29)^3 and follows a line below it, so dark colours stay finite and
// smooth. labFInverse switches at 6/29, which is labF of that threshold.
double labF(double t) {
    const double d = 6.0 / 29.0;
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}

double labFInverse(double t) {
    const double d = 6.0 / 29.0;
    return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
}

// Goes from sRGB to linear light, then to XYZ with the sRGB D65 matrix, then to L*a*b*. L* is 0
// for black and about 100 for white.
Lab labOf(const Rgb& c) {
    const double r = toLinear(c.r), g = toLinear(c.g), b = toLinear(c.b);
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / kWhiteX), fy = labF(y / kWhiteY), fz = labF(z / kWhiteZ);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// Reverses labOf's path; this matrix is the inverse of the one in labOf.
Rgb rgbOf(const Lab& lab) {
    const double fy = (lab.l + 16) / 116, fx = fy + lab.a / 500, fz = fy - lab.b / 200;
    const double x = kWhiteX * labFInverse(fx), y = kWhiteY * labFInverse(fy),
                 z = kWhiteZ * labFInverse(fz);
    const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    const double b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    return Rgb{static_cast<unsigned char>(fromLinear(r)), static_cast<unsigned char>(fromLinear(g)),
               static_cast<unsigned char>(fromLinear(b))};
}

// The published key colours of each ramp at t = 0, 1/4, 1/2, 3/4 and 1.
constexpr Rgb kViridisKeys[5] = {
    {0x44, 0x01, 0x54}, {0x3B, 0x52, 0x8B}, {0x21, 0x91, 0x8C}, {0x5E, 0xC9, 0x62}, {0xFD, 0xE7, 0x25}};
constexpr Rgb kCividisKeys[5] = {
    {0x00, 0x20, 0x4D}, {0x41, 0x4D, 0x6B}, {0x7C, 0x7B, 0x78}, {0xBC, 0xAF, 0x6F}, {0xFF, 0xEA, 0x46}};

// The ramp through the keys: lightness linear in t from the first key's to
// the last's, a* and b* on a Catmull-Rom spline through the keys.
Rgb keyedRamp(const Rgb (&keys)[5], double t) {
    // The keys sit in k[1..5]. k[0] and k[6] are extra points so the first and last segments also
    // have four points for the spline.
    Lab k[7];
    for (int i = 0; i < 5; ++i) k[i + 1] = labOf(keys[i]);
    // Ends continued in a straight line.
    k[0] = {2 * k[1].l - k[2].l, 2 * k[1].a - k[2].a, 2 * k[1].b - k[2].b};
    k[6] = {2 * k[5].l - k[4].l, 2 * k[5].a - k[4].a, 2 * k[5].b - k[4].b};
    // For t = 0.6, at is 2.4, so segment 2 with u = 0.4 uses k[2..5] between the keys at 1/2 and
    // 3/4. For t = 1, segment is capped at 3 and u is 1, which lands exactly on k[5].
    const double at = t * 4;
    const int segment = std::min(3, static_cast<int>(at));
    const double u = at - segment;
    // At u = 0 this returns p1 and at u = 1 it returns p2, so the curve passes through every key.
    auto spline = [u](double p0, double p1, double p2, double p3) {
        return 0.5 * ((2 * p1) + (-p0 + p2) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u +
                      (-p0 + 3 * p1 - 3 * p2 + p3) * u * u * u);
    };
    const Lab* p = k + segment;
    Lab out;
    // The middle keys' L* values are unused; only a* and b* bend through them.
    out.l = k[1].l + t * (k[5].l - k[1].l);
    out.a = spline(p[0].a, p[1].a, p[2].a, p[3].a);
    out.b = spline(p[0].b, p[1].b, p[2].b, p[3].b);
    return rgbOf(out);
}

}  // namespace

// Unknown text leaves out unchanged and returns false.
bool parseRamp(const std::string& text, Ramp& out) {
    if (text == "viridis") out = Ramp::viridis;
    else if (text == "cividis") out = Ramp::cividis;
    else if (text == "classic") out = Ramp::classic;
    else return false;
    return true;
}

// Any value not matched here is named "viridis".
const char* rampName(Ramp ramp) {
    switch (ramp) {
        case Ramp::cividis: return "cividis";
        case Ramp::classic: return "classic";
        case Ramp::viridis: break;
    }
    return "viridis";
}

double lightnessOf(const Rgb& c) { return labOf(c).l; }

Rgb rampColour(Ramp ramp, double t) {
    if (ramp == Ramp::classic) return rampColour(t);
    // Clamping is needed because keyedRamp indexes by the integer part of 4t. A negative t would
    // give a negative segment and read before the start of k.
    if (!(t >= 0.0)) t = 0.0;  // NaN too
    if (t > 1.0) t = 1.0;
    return keyedRamp(ramp == Ramp::cividis ? kCividisKeys : kViridisKeys, t);
}

// With t = 0.25, the colour is red 115, green 198, blue 0. With t = 1 (e = 0.5), it is 242, 241,
// 242.
Rgb rampColour(double t) {
    if (!(t >= 0.0)) t = 0.0;  // NaN too
    if (t > 1.0) t = 1.0;
    // The map window's ramp; within 0 .. 1 every channel fits a byte and is
    // truncated toward zero as there.
    double red, green, blue;
    if (t < 0.5) {
        red = t * 460;
        green = t * 128 + 166;
        blue = 0;
    } else {
        const double e = t - 0.5;
        red = e * 24 + 230;
        green = e * e * 256 + 177;
        blue = e * 484;
    }
    return Rgb{static_cast<unsigned char>(static_cast<int>(red)),
               static_cast<unsigned char>(static_cast<int>(green)),
               static_cast<unsigned char>(static_cast<int>(blue))};
}

// Unknown text leaves out unchanged and returns false.
bool parseScaleKind(const std::string& text, ScaleKind& out) {
    if (text == "full") out = ScaleKind::Full;
    else if (text == "percentile") out = ScaleKind::Percentile;
    else if (text == "log") out = ScaleKind::Log;
    else return false;
    return true;
}

// On a Log scale with low 10 and high 1000, value 100 gives (2 - 1) / (3 - 1) = 0.5. A value at or
// below 0 gives 0, and bounds that are not increasing give 0.5.
double ColourScale::position(double value) const {
    if (std::isnan(value)) return 0.0;
    double p;
    if (kind == ScaleKind::Log) {
        if (!(value > 0.0)) return 0.0;
        if (!(high > low)) return 0.5;
        p = (std::log10(value) - std::log10(low)) / (std::log10(high) - std::log10(low));
    } else {
        if (!(high > low)) return 0.5;
        p = (value - low) / (high - low);
    }
    return std::min(1.0, std::max(0.0, p));
}

// Inverse of position, used for legend values. A Log scale whose low is not positive falls back to
// linear.
double ColourScale::valueAt(double p) const {
    p = std::min(1.0, std::max(0.0, p));
    if (kind == ScaleKind::Log && low > 0.0 && high > low)
        return std::pow(10.0, std::log10(low) + p * (std::log10(high) - std::log10(low)));
    return low + p * (high - low);
}

Rgb ColourScale::colour(double value) const {
    const double p = position(value);
    return rampColour(ramp, inverted ? 1.0 - p : p);
}

// For low 0, high 7 and wanted 5: raw is 1.4, magnitude is 1, and step is 2, the first of 1, 2, 5
// and 10 times magnitude that is not below raw. The ticks are 0, 2, 4, 6. Non-finite bounds give
// no ticks and equal bounds give one.
std::vector<double> niceTicks(double low, double high, int wanted) {
    if (!std::isfinite(low) || !std::isfinite(high)) return {};
    if (!(high > low)) return {low};
    const double raw = (high - low) / std::max(1, wanted);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * magnitude;
        if (step >= raw) break;
    }
    std::vector<double> out;
    // The 1e-9 slack keeps a bound that is an exact multiple of step, and slightly off only
    // through rounding, as a tick.
    const double first = std::ceil(low / step - 1e-9);
    for (double k = first; k * step <= high + step * 1e-9; k += 1.0) {
        double v = k * step;
        if (std::fabs(v) < step * 1e-9) v = 0.0;  // no "-0" or 1e-17
        out.push_back(std::min(std::max(v, low), high));
        // Caps the list at 101 ticks.
        if (out.size() > 100) break;
    }
    return out;
}

// For low 3 and high 500, the powers are only 10 and 100. That is too few, so 1-2-5 values from
// decade 0 give 5, 10, 20, 50, 100, 200, 500.
std::vector<double> ColourScale::ticks() const {
    if (kind != ScaleKind::Log || !(low > 0.0) || !(high > low)) return niceTicks(low, high, 5);
    // Powers of ten, then 1-2-5 within each decade when too few.
    std::vector<double> out;
    const int a = static_cast<int>(std::ceil(std::log10(low) - 1e-9));
    const int b = static_cast<int>(std::floor(std::log10(high) + 1e-9));
    for (int k = a; k <= b; ++k) out.push_back(std::pow(10.0, k));
    if (out.size() < 3) {
        out.clear();
        for (int k = a - 1; k <= b; ++k)
            for (double m : {1.0, 2.0, 5.0}) {
                const double v = m * std::pow(10.0, k);
                if (v >= low * (1 - 1e-12) && v <= high * (1 + 1e-12)) out.push_back(v);
            }
    }
    // For low 2 and high 3, only 2 falls in range, so the ticks become {2, 3}.
    if (out.size() < 2) out = {low, high};
    return out;
}

ColourScale makeColourScale(const std::vector<double>& input, ScaleKind kind, bool inverted,
                            Ramp ramp) {
    ColourScale s;
    s.ramp = ramp;
    s.kind = kind;
    s.inverted = inverted;
    std::vector<double> values;
    for (double v : input)
        if (std::isfinite(v)) values.push_back(v);
    // With no finite value, only ramp, kind and inverted are set.
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.low = values.front();
    s.high = values.back();
    if (kind == ScaleKind::Percentile) {
        // Interpolates linearly between sorted values. With 51 values, q = 0.02 gives at = 1, the
        // second smallest value.
        auto quantile = [&](double q) {
            const double at = q * static_cast<double>(values.size() - 1);
            const std::size_t i = static_cast<std::size_t>(std::floor(at));
            const std::size_t j = std::min(i + 1, values.size() - 1);
            return values[i] + (at - static_cast<double>(i)) * (values[j] - values[i]);
        };
        const double lo = quantile(0.02), hi = quantile(0.98);
        if (hi > lo) {
            s.low = lo;
            s.high = hi;
            std::size_t below = 0, above = 0;
            for (double v : values) {
                if (v < lo) ++below;
                if (v > hi) ++above;
            }
            s.note = "2nd-98th percentile; " + std::to_string(below + above) +
                     " cells beyond shown at the ends";
        } else {
            s.kind = ScaleKind::Full;
            s.note = "full range (the 2nd and 98th percentiles are equal)";
        }
    } else if (kind == ScaleKind::Log) {
        // values is sorted, so upper_bound finds the first value above 0. Everything before it is
        // at or below 0, and position maps those cells to the low end.
        const auto firstPositive =
            std::upper_bound(values.begin(), values.end(), 0.0);
        const std::size_t nonPositive = static_cast<std::size_t>(firstPositive - values.begin());
        if (firstPositive == values.end()) {
            s.kind = ScaleKind::Full;
            s.note = "linear scale: no value above 0 for a logarithmic one";
        } else {
            s.low = *firstPositive;
            s.note = "logarithmic scale";
            if (nonPositive > 0)
                s.note += "; " + std::to_string(nonPositive) + " cells at 0 or below shown at the low end";
        }
    }
    return s;
}

// Any value not matched here is named "full".
const char* scaleName(ScaleKind kind) {
    switch (kind) {
        case ScaleKind::Percentile: return "percentile";
        case ScaleKind::Log: return "log";
        case ScaleKind::Full: break;
    }
    return "full";
}
