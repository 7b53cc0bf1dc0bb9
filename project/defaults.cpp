#include "project/defaults.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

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

// Whole coordinates up to 2^25 in magnitude: every difference (up to 2^26),
// square (up to 2^52) and sum of two squares (up to 2^53) is exact both in
// double and in int64, so integer geometry finds the very doubles that the
// pairwise loop finds.
constexpr double kExactCoordinateLimit = 33554432.0;

// Convex hulls with more vertices than this are searched for their
// farthest pair with rotating calipers instead of all vertex pairs.
constexpr std::size_t kHullPairsLimit = 4096;

struct Point {
    std::int64_t x, y;
    bool operator<(const Point& o) const { return x < o.x || (x == o.x && y < o.y); }
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

std::int64_t squaredDistance(const Point& a, const Point& b) {
    const std::int64_t dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// (b - a) x (c - a); each factor is below 2^26, the result below 2^53.
std::int64_t cross(const Point& a, const Point& b, const Point& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Largest integer whose square is at most v (v >= 0, v <= 2^53).
std::int64_t integerSqrt(std::int64_t v) {
    std::int64_t r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
    while (r > 0 && r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// The largest squared distance between two of the sorted, distinct points
// (at least two): it is reached between two vertices of their convex hull.
std::int64_t farthestPair(const std::vector<Point>& p) {
    // Monotone chain; collinear points on edges are dropped.
    std::vector<Point> hull(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    hull.resize(k - 1);  // the last point repeats the first
    const std::size_t h = hull.size();
    std::int64_t best = 0;
    if (h <= kHullPairsLimit) {
        for (std::size_t i = 0; i < h; ++i) {
            for (std::size_t j = i + 1; j < h; ++j) best = std::max(best, squaredDistance(hull[i], hull[j]));
        }
        return best;
    }
    // Rotating calipers over the counter-clockwise, strictly convex hull:
    // for each edge, advance the antipodal vertex while the area grows and
    // compare both ends of the edge with every vertex it passes.
    std::size_t j = 1;
    for (std::size_t i = 0; i < h; ++i) {
        const Point& a = hull[i];
        const Point& b = hull[(i + 1) % h];
        while (cross(a, b, hull[(j + 1) % h]) > cross(a, b, hull[j])) j = (j + 1) % h;
        best = std::max(best, squaredDistance(a, hull[j]));
        best = std::max(best, squaredDistance(b, hull[j]));
    }
    return best;
}

// The smallest squared distance between two of the sorted, distinct points
// (at least two): a sweep in x keeping the points within the best distance
// so far in a set ordered by y.
std::int64_t closestPair(const std::vector<Point>& p) {
    std::int64_t best = squaredDistance(p[0], p[1]);
    std::set<std::pair<std::int64_t, std::int64_t>> strip;  // (y, x)
    std::size_t left = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (left < i) {
            const std::int64_t dx = p[i].x - p[left].x;
            if (dx * dx < best) break;
            strip.erase({p[left].y, p[left].x});
            ++left;
        }
        const std::int64_t reach = integerSqrt(best);
        for (auto it = strip.lower_bound({p[i].y - reach, INT64_MIN}); it != strip.end() && it->first <= p[i].y + reach; ++it) {
            const std::int64_t dx = p[i].x - it->second, dy = p[i].y - it->first;
            best = std::min(best, dx * dx + dy * dy);
        }
        strip.insert({p[i].y, p[i].x});
    }
    return best;
}

}  // namespace

void applyNewProjectSettings(ProjectRecord& record) {
    record.projectName = "my_project";
    record.inputFile.clear();
    record.projectFlag = false;
    record.geographic = 0;
    record.randomSeed = "0";
    record.delta = "15000";
    record.options = newProjectOptions();
}

void applyFixedDefaults(ProjectRecord& record) {
    record.nbPermutations = "200";
    record.confidenceLevel = "5";
    record.nbLines = "100";
    record.nbColumns = "100";
    record.maxBandwidth = "573";
}

bool dataDistanceExtremes(const myMatrix<double>& coordinates, int nbIndividuals, double& dMax, double& dMin,
                          int pairwiseLimit) {
    if (!coordinates.hasStorage() || coordinates.ny < 3) return false;
    const int n = nbIndividuals < coordinates.nx ? nbIndividuals : coordinates.nx;
    auto squared = [&](int i, int j) {
        const double dx = coordinates(i, 1) - coordinates(j, 1);
        const double dy = coordinates(i, 2) - coordinates(j, 2);
        return dx * dx + dy * dy;
    };
    bool differ = false;
    for (int i = 1; i < n && !differ; ++i) differ = squared(0, i) != 0;
    if (!differ) return false;

    // Whole coordinates in the exact range take the geometric way; anything
    // else (fractions, huge values, few individuals) compares every pair.
    std::vector<Point> points;
    if (n > pairwiseLimit) {
        points.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double x = coordinates(i, 1), y = coordinates(i, 2);
            if (!(std::fabs(x) <= kExactCoordinateLimit && std::fabs(y) <= kExactCoordinateLimit &&
                  x == std::trunc(x) && y == std::trunc(y))) {
                points.clear();
                break;
            }
            points.push_back({static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)});
        }
    }

    if (!points.empty()) {
        // Individuals at one location add nothing: keep each location once.
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        dMax = static_cast<double>(farthestPair(points));
        dMin = static_cast<double>(closestPair(points));
        return true;
    }
    bool first = true;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const double d = squared(i, j);
            if (d == 0) continue;
            if (first || d > dMax) dMax = d;
            if (first || d < dMin) dMin = d;
            first = false;
        }
    }
    return true;
}

DataDefaultsResult computeDataDefaults(const myMatrix<double>& coordinates, int nbIndividuals, int pairwiseLimit) {
    DataDefaultsResult result;
    double dMax = 0.0, dMin = 0.0;
    if (!dataDistanceExtremes(coordinates, nbIndividuals, dMax, dMin, pairwiseLimit)) return result;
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
