#include "maps/colour_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

bool parseScaleKind(const std::string& text, ScaleKind& out) {
    if (text == "full") out = ScaleKind::Full;
    else if (text == "percentile") out = ScaleKind::Percentile;
    else if (text == "log") out = ScaleKind::Log;
    else return false;
    return true;
}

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

double ColourScale::valueAt(double p) const {
    p = std::min(1.0, std::max(0.0, p));
    if (kind == ScaleKind::Log && low > 0.0 && high > low)
        return std::pow(10.0, std::log10(low) + p * (std::log10(high) - std::log10(low)));
    return low + p * (high - low);
}

Rgb ColourScale::colour(double value) const {
    const double p = position(value);
    return rampColour(inverted ? 1.0 - p : p);
}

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
    const double first = std::ceil(low / step - 1e-9);
    for (double k = first; k * step <= high + step * 1e-9; k += 1.0) {
        double v = k * step;
        if (std::fabs(v) < step * 1e-9) v = 0.0;  // no "-0" or 1e-17
        out.push_back(std::min(std::max(v, low), high));
        if (out.size() > 100) break;
    }
    return out;
}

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
    if (out.size() < 2) out = {low, high};
    return out;
}

ColourScale makeColourScale(const std::vector<double>& input, ScaleKind kind, bool inverted) {
    ColourScale s;
    s.kind = kind;
    s.inverted = inverted;
    std::vector<double> values;
    for (double v : input)
        if (std::isfinite(v)) values.push_back(v);
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.low = values.front();
    s.high = values.back();
    if (kind == ScaleKind::Percentile) {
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

std::string tickText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    std::string out = text;
    // "." whatever the locale.
    for (char& c : out)
        if (c == ',') c = '.';
    return out;
}
