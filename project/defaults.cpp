#include "project/defaults.h"

#include <climits>
#include <cmath>
#include <cstdio>

const char* const kAllLocationsEqualMessage = "Warning:all locations are equal.";
const char* const kAllLocationsEqualCaption = "Warning";

namespace {

// The decimal text of a value truncated toward zero: intToString of it
// when it fits an int, its exact whole digits otherwise.
std::string truncatedText(double value) {
    const double whole = std::trunc(value);
    if (whole >= static_cast<double>(INT_MIN) && whole <= static_cast<double>(INT_MAX)) {
        return intToString(static_cast<int>(whole));
    }
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", whole);
    return text;
}

}  // namespace

void applyFixedDefaults(ProjectRecord& record) {
    record.nbPermutations = "200";
    record.confidenceLevel = "5";
    record.nbLines = "100";
    record.nbColumns = "100";
    record.maxBandwidth = "573";
}

DataDefaultsResult computeDataDefaults(const myMatrix<double>& coordinates, int nbIndividuals) {
    DataDefaultsResult result;
    if (!coordinates.hasStorage() || coordinates.ny < 3) return result;
    const int n = nbIndividuals < coordinates.nx ? nbIndividuals : coordinates.nx;
    auto squared = [&](int i, int j) {
        const double dx = coordinates(i, 1) - coordinates(j, 1);
        const double dy = coordinates(i, 2) - coordinates(j, 2);
        return dx * dx + dy * dy;
    };
    bool differ = false;
    for (int i = 1; i < n && !differ; ++i) differ = squared(0, i) != 0;
    if (!differ) return result;

    bool first = true;
    double dMax = 0.0, dMin = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const double d = squared(i, j);
            if (d == 0) continue;
            if (first || d > dMax) dMax = d;
            if (first || d < dMin) dMin = d;
            first = false;
        }
    }
    const double s = std::sqrt(dMax);
    result.maxBandwidth = truncatedText(s * 0.5);
    const double r = dMax / dMin;
    if (r > 4096) {
        result.precision = truncatedText(s * 0.0078125);
        result.delta = truncatedText(s * 0.0625);
    } else {
        result.precision = truncatedText(std::sqrt(dMin));
        result.delta = truncatedText(std::sqrt(r) * 0.0625);
    }
    result.randomSeed = "0";
    result.ok = true;
    return result;
}

void applyDataDefaults(ProjectRecord& record, const DataDefaultsResult& defaults) {
    if (!defaults.ok) return;
    record.maxBandwidth = defaults.maxBandwidth;
    record.precision = defaults.precision;
    record.delta = defaults.delta;
    record.randomSeed = defaults.randomSeed;
}
