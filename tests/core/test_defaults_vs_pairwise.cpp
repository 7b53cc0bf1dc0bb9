// The geometric way to the data defaults against comparing every pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "project/defaults.h"

namespace {

// SplitMix64: the same numbers on every platform and run.
class Numbers {
public:
    // The whole state is one 64-bit word, so a seed fixes every later draw.
    explicit Numbers(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        // Each call advances the state by a fixed increment, then scrambles it with two
        // xor-shift-and-multiply rounds and a last xor-shift: the SplitMix64 steps.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A whole number in [lo, hi].
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        // Reduces a draw modulo the span hi - lo + 1, so between(0, 9) is next() % 10. The span
        // must be positive, as it is for every call here.
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }

private:
    std::uint64_t state_;
};

// dMax and dMin hold squared distances; ok stays false when no two individuals are at different
// locations.
struct Extremes {
    bool ok = false;
    double dMax = 0.0, dMin = 0.0;
};

// Every pair, exactly as the straightforward algorithm states it.
Extremes pairwise(const myMatrix<double>& c, int n) {
    Extremes e;
    // first marks that no non-zero distance has been seen yet, so the first one sets both
    // extremes.
    bool first = true;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const double dx = c(i, 1) - c(j, 1);
            const double dy = c(i, 2) - c(j, 2);
            const double d = dx * dx + dy * dy;
            // Pairs sharing a location are skipped, so repeated locations never make dMin zero.
            if (d == 0) continue;
            if (first || d > e.dMax) e.dMax = d;
            if (first || d < e.dMin) e.dMin = d;
            first = false;
        }
    }
    // ok is false when n is below 2 or when every individual shares one location.
    e.ok = !first;
    return e;
}

std::string text(double value) {
    char buffer[400];
    // Printing the truncated value with %.0f gives the whole number with no exponent. 400 bytes
    // hold the longest such text, since the largest doubles have 309 digits.
    std::snprintf(buffer, sizeof buffer, "%.0f", std::trunc(value));
    return buffer;
}

// The strings the defaults must hold for the given extremes.
DataDefaultsResult expected(const Extremes& e) {
    DataDefaultsResult r;
    // With no usable pair, the default-constructed result is what computeDataDefaults must also
    // return.
    if (!e.ok) return r;
    r.ok = true;
    // s is the largest distance. The factors 0.5, 0.0078125 (1/128) and 0.0625 (1/16) are powers
    // of two, so each product only shifts the exponent.
    const double s = std::sqrt(e.dMax);
    r.maxBandwidth = text(s * 0.5);
    const double ratio = e.dMax / e.dMin;
    // A ratio of exactly 4096 takes the else branch.
    if (ratio > 4096) {
        r.precision = text(s * 0.0078125);
        r.delta = text(s * 0.0625);
    } else {
        r.precision = text(std::sqrt(e.dMin));
        // For example, dMin 1 and dMax 4096 give precision 1 and delta sqrt(4096) / 16 = 4.
        r.delta = text(std::sqrt(ratio) * 0.0625);
    }
    r.randomSeed = "0";
    return r;
}

myMatrix<double> fromPoints(const std::vector<std::pair<double, double>>& xy) {
    // Same layout as the defaults tests: column 0 is 1.0, and columns 1 and 2 hold X and Y.
    myMatrix<double> m(static_cast<int>(xy.size()), 3, 1.0);
    for (std::size_t i = 0; i < xy.size(); ++i) {
        m(static_cast<int>(i), 1) = xy[i].first;
        m(static_cast<int>(i), 2) = xy[i].second;
    }
    return m;
}

using Points = std::vector<std::pair<double, double>>;

Points uniform(Numbers& g, int n, std::int64_t lo, std::int64_t hi) {
    Points p;
    // Coordinates are whole numbers, drawn X then Y, so one generator state always yields the same
    // points.
    for (int i = 0; i < n; ++i) p.push_back({double(g.between(lo, hi)), double(g.between(lo, hi))});
    return p;
}

// A few sites, each shared by many individuals, some slightly scattered.
Points clustered(Numbers& g, int n, std::int64_t range) {
    // Two to thirteen sites lie within a square of half-width range, so most individuals share a
    // location with others.
    Points sites = uniform(g, 1 + static_cast<int>(g.between(1, 12)), -range, range);
    Points p;
    for (int i = 0; i < n; ++i) {
        auto site = sites[static_cast<std::size_t>(g.between(0, static_cast<std::int64_t>(sites.size()) - 1))];
        // One individual in four is moved by up to 2 on each axis, adding short non-zero distances
        // beside the many zero ones.
        if (g.between(0, 3) == 0) {
            site.first += double(g.between(-2, 2));
            site.second += double(g.between(-2, 2));
        }
        p.push_back(site);
    }
    return p;
}

// On the line through the origin with direction (a, b).
Points collinear(Numbers& g, int n, std::int64_t reach) {
    // b is zero one time in four, which gives horizontal lines. a and b can both be 0, which puts
    // every point on (ox, oy).
    const std::int64_t a = g.between(-3, 3), b = g.between(0, 3) == 0 ? 0 : g.between(-5, 5);
    const std::int64_t ox = g.between(-1000, 1000), oy = g.between(-1000, 1000);
    Points p;
    for (int i = 0; i < n; ++i) {
        const std::int64_t t = g.between(-reach, reach);
        p.push_back({double(ox + a * t), double(oy + b * t)});
    }
    return p;
}

Points grid(Numbers& g, int n) {
    // Coordinates are multiples of step in [0, side * step], so a large n repeats locations on a
    // lattice of at most 81 by 81 points.
    const std::int64_t side = g.between(2, 80), step = g.between(1, 1000);
    Points p;
    for (int i = 0; i < n; ++i) p.push_back({double(g.between(0, side) * step), double(g.between(0, side) * step)});
    return p;
}

// Every point a vertex of the convex hull: (t, t^2) on a parabola.
Points parabola(Numbers& g, int n) {
    Points p;
    for (int i = 0; i < n; ++i) {
        // 5792 squared is 33547264, so Y stays within the ±2^25 range of the other exact data.
        const std::int64_t t = g.between(-5792, 5792);  // t^2 below 2^25
        p.push_back({double(t), double(t * t)});
    }
    return p;
}

// Near a circle of radius r around a random centre: most points are hull
// vertices, at random angles.
Points circle(Numbers& g, int n, double r) {
    const double cx = double(g.between(-1000, 1000)), cy = double(g.between(-1000, 1000));
    Points p;
    for (int i = 0; i < n; ++i) {
        // The top 53 bits of a draw, divided by 2^53, give a fraction in [0, 1), which is scaled
        // to an angle in [0, 2π). Rounding keeps the coordinates whole.
        const double a = double(g.next() >> 11) * (6.283185307179586 / 9007199254740992.0);
        p.push_back({std::round(cx + r * std::cos(a)), std::round(cy + r * std::sin(a))});
    }
    return p;
}

// Both ways on the same data: the default limit and the geometric way
// forced from two individuals on.
void expectSame(const Points& xy, const std::string& what) {
    SCOPED_TRACE(what + ", n = " + std::to_string(xy.size()));
    const myMatrix<double> c = fromPoints(xy);
    const int n = static_cast<int>(xy.size());
    // want and truth both come from the pair-by-pair loop; only the limit passed on changes
    // between the two rounds.
    const DataDefaultsResult want = expected(pairwise(c, n));
    const Extremes truth = pairwise(c, n);
    // With limit 1 the geometric route is taken from two individuals on, so even small n exercises
    // it.
    for (int limit : {kDataDefaultsPairwiseLimit, 1}) {
        double dMax = -1.0, dMin = -1.0;
        // Both start at -1, so a call that reports success without writing them fails the
        // comparison.
        const bool ok = dataDistanceExtremes(c, n, dMax, dMin, limit);
        EXPECT_EQ(ok, truth.ok) << "limit " << limit;
        if (ok && truth.ok) {
            // Bit for bit: the same doubles, not merely the same texts.
            EXPECT_EQ(dMax, truth.dMax) << "limit " << limit;
            EXPECT_EQ(dMin, truth.dMin) << "limit " << limit;
        }
        const DataDefaultsResult got = computeDataDefaults(c, n, limit);
        EXPECT_EQ(got.ok, want.ok) << "limit " << limit;
        EXPECT_EQ(got.maxBandwidth, want.maxBandwidth) << "limit " << limit;
        EXPECT_EQ(got.precision, want.precision) << "limit " << limit;
        EXPECT_EQ(got.delta, want.delta) << "limit " << limit;
        EXPECT_EQ(got.randomSeed, want.randomSeed) << "limit " << limit;
    }
}

TEST(DataDefaultsFast, SameAsEveryPairOnGeneratedData) {
    // A fixed seed makes every generated set, and so every failure, repeatable.
    Numbers g(20261215);
    // Sizes run from one individual to 7000, with 1999, 2000 and 2001 straddling 2000.
    const int sizes[] = {1, 2, 3, 4, 5, 7, 10, 31, 100, 500, 1999, 2000, 2001, 3000, 4500, 7000};
    for (int n : sizes) {
        // The reference loop is quadratic and runs twice per set, so large sizes get fewer rounds.
        // At n = 7000 it covers about 24.5 million pairs per loop.
        const int rounds = n <= 100 ? 40 : (n <= 2000 ? 3 : 1);
        for (int round = 0; round < rounds; ++round) {
            expectSame(uniform(g, n, 0, 9), "small range");
            expectSame(uniform(g, n, -1000000, 1000000), "wide range");
            // ±2^25 is the widest range the exact comparison covers.
            expectSame(uniform(g, n, -33554432, 33554432), "widest exact range");
            expectSame(clustered(g, n, 50000), "clustered");
            expectSame(collinear(g, n, 2000), "collinear");
            expectSame(grid(g, n), "grid");
            expectSame(parabola(g, n), "parabola");
            // Radii run from 1000 to 30001000.
            expectSame(circle(g, n, 1000.0 + double(g.between(0, 30000000))), "circle");
        }
    }
}

// Hand-made shapes where the geometry degenerates.
TEST(DataDefaultsFast, SameAsEveryPairOnDegenerateShapes) {
    struct Case {
        const char* name;
        Points xy;
    } cases[] = {
        {"one individual", {{5, 5}}},
        {"all at one location", Points(3000, {7, -7})},
        {"two locations, many individuals", {}},
        {"three on a line, far apart", {{0, 0}, {1, 0}, {100, 0}}},
        {"ratio exactly 4096", {{0, 0}, {1, 0}, {64, 0}}},
        {"vertical line with repeats", {}},
        {"square corners repeated", {}},
        {"a hull of 6001 vertices", {}},
        {"closest pair exactly at the edge of the strip", {{0, 0}, {2, 100}, {3, 200}}},
        {"extreme exact corners", {{-33554432, -33554432}, {33554432, 33554432}, {33554432, -33554432}, {0, 1}}},
    };
    // Two thirds of the individuals sit at (-4, 9) and one third at (11, 9), giving a single
    // non-zero squared distance, 225.
    for (int i = 0; i < 2500; ++i) cases[2].xy.push_back(i % 3 ? std::make_pair(-4.0, 9.0) : std::make_pair(11.0, 9.0));
    // 37 and 501 share no factor, so the 2500 Y values cycle through every whole number from 0 to
    // 500, each four or five times.
    for (int i = 0; i < 2500; ++i) cases[5].xy.push_back({3.0, double((i * 37) % 501)});
    // The four corners of a 10 by 10 square, 625 times each.
    for (int i = 0; i < 2500; ++i) cases[6].xy.push_back({double((i % 2) * 10), double(((i / 2) % 2) * 10)});
    // t from -3000 to 3000 gives 6001 points, all on the parabola.
    for (int t = -3000; t <= 3000; ++t) cases[7].xy.push_back({double(t), double(t * t)});
    for (const Case& c : cases) expectSame(c.xy, c.name);
}

// Fractions, or coordinates past 2^25, are compared pair by pair: rounding
// there must stay that of the straightforward loop.
TEST(DataDefaultsFast, OutsideTheExactRangeEveryPairIsCompared) {
    Numbers g(77);
    for (int n : {50, 2500}) {
        expectSame(uniform(g, n, -2147483647, 2147483647), "full int range");
        Points tooFar = uniform(g, n, -1000, 1000);
        // 33554433 is 2^25 + 1, one past the exact range.
        tooFar[static_cast<std::size_t>(n / 2)].first = 33554433;
        expectSame(tooFar, "one coordinate past the exact range");
        Points fractions = uniform(g, n, -1000, 1000);
        fractions[0].second = 0.3;
        expectSame(fractions, "a fraction");
        Points nearZero;
        // Thousandths between 0 and 0.999.
        for (int i = 0; i < n; ++i) nearZero.push_back({double(g.between(0, 999)) / 1000, double(g.between(0, 999)) / 1000});
        expectSame(nearZero, "small units");
    }
}

// Fewer individuals than the matrix rows: only the first ones count.
TEST(DataDefaultsFast, OnlyTheFirstIndividualsCount) {
    Numbers g(3);
    // 2600 individuals are drawn and one far row is added after them; only the first 2600 are
    // passed.
    Points xy = uniform(g, 2600, 0, 100000);
    // Counted, this point would set dMax, so matching want shows it is left out.
    xy.push_back({-900000, 900000});
    const myMatrix<double> c = fromPoints(xy);
    const DataDefaultsResult want = expected(pairwise(c, 2600));
    const DataDefaultsResult got = computeDataDefaults(c, 2600);
    EXPECT_EQ(got.maxBandwidth, want.maxBandwidth);
    EXPECT_EQ(got.precision, want.precision);
    EXPECT_EQ(got.delta, want.delta);
}

}  // namespace
