/*
 * Finds which grid cells lie outside the sampled area. parseMaskSpec and maskSpecText turn mask
 * settings into text and back. sampledAreaOutside scales the sample locations and grid positions
 * into one plane: km in geographic mode, coordinate units otherwise. It then tests each cell
 * either against the convex hull of the samples grown by a margin, or against the distance to the
 * nearest sample. The hull comes from convexHull, and its containment and margin tests come from
 * nearHull and segmentDistance.
 */
#include "maps/sampled_area.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/number_text.h"
#include "maps/map_units.h"

namespace {

struct Point {
    double x, y;
};

// The z part of (a - o) × (b - o): positive when o, a, b turn counter-clockwise, 0 when they are
// collinear. For o = (0,0), a = (1,0), b = (0,1) it is 1 × 1 - 0 × 0 = 1.
double cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull, counter-clockwise, without repeated points (Andrew's
// monotone chain); one or two points when the locations are one point or
// lie on a line.
std::vector<Point> convexHull(std::vector<Point> p) {
    // Sorting by x, then by y, puts exact duplicates next to each other, so std::unique can remove
    // all of them.
    std::sort(p.begin(), p.end(),
              [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    p.erase(std::unique(p.begin(), p.end(),
                        [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
            p.end());
    // One or two distinct points are returned as they are. Three or more collinear points come out
    // of the chains below as their two end points.
    if (p.size() < 3) return p;
    // The two chains together hold at most 2n points, so h never grows.
    std::vector<Point> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // Upper chain from the second-to-last point back to the first. t = k + 1 keeps the lower
    // chain's points from being removed.
    for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The upper chain ends on the first point again, so that repeat is dropped.
    h.resize(k - 1);
    return h;
}

// Projects p onto the segment and clamps the parameter to [0, 1]. For p = (1,1), a = (0,0), b =
// (2,0): t = 0.5, the nearest point is (1,0) and the distance is 1. A segment of length 0 measures
// to a.
double segmentDistance(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Within the hull or at most `margin` from its edges.
bool nearHull(const std::vector<Point>& hull, const Point& p, double margin) {
    // The inside test relies on the counter-clockwise order convexHull gives: p is inside when it
    // lies left of, or on, every edge. One- and two-point hulls skip this test and use only the
    // distance to their degenerate edges.
    if (hull.size() >= 3) {
        bool inside = true;
        for (std::size_t i = 0; i < hull.size() && inside; ++i)
            inside = cross(hull[i], hull[(i + 1) % hull.size()], p) >= 0;
        if (inside) return true;
    }
    for (std::size_t i = 0; i < hull.size(); ++i)
        if (segmentDistance(p, hull[i], hull[(i + 1) % hull.size()]) <= margin) return true;
    return false;
}

}  // namespace

bool parseMaskSpec(const std::string& text, MaskSpec& out, std::string& error) {
    std::string word = text, number;
    // The word and the number are split at the first space, ':' or '='. "hull 2", "hull:2" and
    // "distance=5" are all read.
    const std::size_t split = text.find_first_of(" :=");
    if (split != std::string::npos) {
        word = text.substr(0, split);
        number = text.substr(split + 1);
    }
    MaskSpec spec;
    // "none" followed by a number is not accepted here; it then falls through to the unknown-mask
    // error.
    if (word == "none" && number.empty()) {
        out = spec;
        return true;
    }
    if (word != "hull" && word != "distance") {
        error = "unknown mask '" + text + "': use none, hull or distance D";
        return false;
    }
    spec.kind = word == "hull" ? MaskKind::hull : MaskKind::distance;
    // "hull" alone keeps distance -1, which later means the project's precision. "distance" always
    // needs its number, so "distance" alone is refused.
    if (!number.empty() || spec.kind == MaskKind::distance) {
        if (!isNumberText(number, kOptionDecimal)) {
            error = "the mask '" + word + "' needs a distance of 0 or more, not '" + number + "'";
            return false;
        }
        spec.distance = floatingFromText(number);
    }
    out = spec;
    return true;
}

std::string maskSpecText(const MaskSpec& spec) {
    switch (spec.kind) {
        case MaskKind::none: return "none";
        case MaskKind::hull:
            // A hull without a margin of its own prints as "hull", so the text reads back to
            // distance -1.
            return spec.distance < 0 ? "hull" : "hull " + plainNumber(spec.distance);
        case MaskKind::distance: return "distance " + plainNumber(spec.distance);
    }
    // Reached only by a MaskKind value outside the enumerators.
    return "none";
}

std::vector<std::vector<unsigned char>> sampledAreaOutside(
    const std::vector<double>& xs, const std::vector<double>& ys,
    const std::vector<double>& sampleX, const std::vector<double>& sampleY, bool geographic,
    const MaskSpec& spec, double precision) {
    std::vector<std::vector<unsigned char>> out;
    // Only pairs present in both coordinate lists count.
    const std::size_t n = std::min(sampleX.size(), sampleY.size());
    if (spec.kind == MaskKind::none || n == 0) return out;
    // The plane of the distances.
    double kx = 1.0, ky = 1.0;
    // In geographic mode, X is scaled by the cosine of the middle latitude of the samples. Samples
    // between 40 and 50 degrees give cos 45° ≈ 0.707, so one degree of longitude counts as about
    // 78.6 km and one of latitude as about 111.2 km.
    if (geographic) {
        double lo = sampleY[0], hi = sampleY[0];
        for (std::size_t i = 0; i < n; ++i) {
            lo = std::min(lo, sampleY[i]);
            hi = std::max(hi, sampleY[i]);
        }
        ky = 6371.0 * M_PI / 180.0;  // km per degree of latitude
        kx = ky * std::cos((lo + hi) / 2 * M_PI / 180.0);
    }
    std::vector<Point> samples;
    for (std::size_t i = 0; i < n; ++i) samples.push_back({sampleX[i] * kx, sampleY[i] * ky});
    // A negative distance takes the precision, for either kind of mask.
    const double margin = spec.distance >= 0 ? spec.distance : precision;
    // The hull is built once and only for the hull kind; the distance kind compares each cell with
    // every sample.
    const std::vector<Point> hull = spec.kind == MaskKind::hull ? convexHull(samples)
                                                                : std::vector<Point>();
    // Indexed out[x][y], matching xs and ys; every cell starts at 0.
    out.assign(xs.size(), std::vector<unsigned char>(ys.size(), 0));
    for (std::size_t x = 0; x < xs.size(); ++x) {
        for (std::size_t y = 0; y < ys.size(); ++y) {
            const Point p{xs[x] * kx, ys[y] * ky};
            bool inside = false;
            if (spec.kind == MaskKind::hull) {
                inside = nearHull(hull, p, margin);
            } else {
                // Comparing squared distances avoids a square root per pair. The cost is cells ×
                // samples.
                const double d2 = margin * margin;
                for (const Point& s : samples) {
                    const double dx = p.x - s.x, dy = p.y - s.y;
                    if (dx * dx + dy * dy <= d2) {
                        inside = true;
                        break;
                    }
                }
            }
            out[x][y] = inside ? 0 : 1;
        }
    }
    return out;
}
