// Fixed defaults and the defaults derived from the sampled locations.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "project/defaults.h"

namespace {

// Lays each point out as a row: column 0 is filled with 1.0, column 1 holds X and column 2 holds
// Y, and row i is individual i.
myMatrix<double> locations(const std::vector<std::pair<double, double>>& xy) {
    myMatrix<double> m(static_cast<int>(xy.size()), 3, 1.0);
    for (std::size_t i = 0; i < xy.size(); ++i) {
        m(static_cast<int>(i), 1) = xy[i].first;
        m(static_cast<int>(i), 2) = xy[i].second;
    }
    return m;
}

// applyFixedDefaults sets the fixed fields, 573 among them. It must leave precision and delta as
// set here, since those come from the data.
TEST(Defaults, FixedDefaults) {
    ProjectRecord r;
    r.precision = "3";
    r.delta = "9";
    applyFixedDefaults(r);
    EXPECT_EQ(r.nbPermutations, "200");
    EXPECT_EQ(r.confidenceLevel, "5");
    EXPECT_EQ(r.nbLines, "100");
    EXPECT_EQ(r.nbColumns, "100");
    EXPECT_EQ(r.maxBandwidth, "573");
    EXPECT_EQ(r.precision, "3");
    EXPECT_EQ(r.delta, "9");
}

TEST(Defaults, FromTheLocations) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> xy;
        const char *maxBandwidth, *precision, *delta;
    } cases[] = {
        {"two individuals 10 apart", {{0, 0}, {10, 0}}, "5", "10", "0"},
        {"ratio above 4096", {{0, 0}, {1, 0}, {100, 0}}, "50", "0", "6"},
        // Dmax 4096, Dmin 1: r exactly 4096 takes the second branch.
        {"ratio exactly 4096", {{0, 0}, {1, 0}, {64, 0}}, "32", "1", "4"},
        {"shared locations do not make Dmin zero", {{0, 0}, {0, 0}, {3, 4}, {3, 4}}, "2", "5", "0"},
        {"small units", {{0, 0}, {0.3, 0}, {0.5, 0.1}}, "0", "0", "0"},
        {"just above 4096", {{0, 0}, {1, 0}, {64.01, 0}}, "32", "0", "4"},
        {"large distances", {{0, 0}, {3000, 4000}, {6000, 8000}}, "5000", "5000", "0"},
    };
    // Each string is a truncated value from the squared distances. In "ratio above 4096" these are
    // 1, 9801 and 10000, so maxBandwidth is 100 / 2 = 50. As 10000 / 1 exceeds 4096, precision is
    // 100 / 128 → 0 and delta is 100 / 16 = 6.25 → 6. In "large distances" they are 2.5e7 and 1e8,
    // a ratio of 4, so precision is 5000 and delta 2 / 16 → 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DataDefaultsResult d =
            computeDataDefaults(locations(c.xy), static_cast<int>(c.xy.size()));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.maxBandwidth, c.maxBandwidth);
        EXPECT_EQ(d.precision, c.precision);
        EXPECT_EQ(d.delta, c.delta);
        EXPECT_EQ(d.randomSeed, "0");
    }
}

// A single individual, or three at one place, leaves no pair at a non-zero distance. So ok is
// false, and applying that result must keep the fixed 573 and the hand-set precision, delta and
// randomSeed.
TEST(Defaults, AllLocationsEqualChangesNothing) {
    for (const auto& xy : {std::vector<std::pair<double, double>>{{5, 5}},
                           std::vector<std::pair<double, double>>{{5, 5}, {5, 5}, {5, 5}}}) {
        const DataDefaultsResult d = computeDataDefaults(locations(xy), static_cast<int>(xy.size()));
        EXPECT_FALSE(d.ok);
        ProjectRecord r;
        applyFixedDefaults(r);
        r.precision = "7";
        r.delta = "8";
        r.randomSeed = "9";
        applyDataDefaults(r, d);
        EXPECT_EQ(r.maxBandwidth, "573");
        EXPECT_EQ(r.precision, "7");
        EXPECT_EQ(r.delta, "8");
        EXPECT_EQ(r.randomSeed, "9");
    }
    EXPECT_STREQ(kAllLocationsEqualMessage, "Warning:all locations are equal.");
    EXPECT_STREQ(kAllLocationsEqualCaption, "Warning");
    // An empty matrix with zero individuals fails the same way.
    EXPECT_FALSE(computeDataDefaults(myMatrix<double>(0, 0, 0.0), 0).ok);
}

TEST(Defaults, ApplyWritesTheFourFields) {
    ProjectRecord r;
    applyFixedDefaults(r);
    // With ok true the four data fields overwrite the fixed ones; nbLines is not among them and
    // keeps 100.
    applyDataDefaults(r, computeDataDefaults(locations({{0, 0}, {1, 0}, {100, 0}}), 3));
    EXPECT_EQ(r.maxBandwidth, "50");
    EXPECT_EQ(r.precision, "0");
    EXPECT_EQ(r.delta, "6");
    EXPECT_EQ(r.randomSeed, "0");
    EXPECT_EQ(r.nbLines, "100");
}

// The two points are 4294967294 apart, so half of that gives 2147483647. With one pair the ratio
// is 1, so precision is the whole distance, which is past the int range and must still be printed
// in full.
TEST(Defaults, BeyondTheIntRangeIsWrittenWhole) {
    const DataDefaultsResult d =
        computeDataDefaults(locations({{-2147483647.0, 0}, {2147483647.0, 0}}), 2);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.maxBandwidth, "2147483647");
    EXPECT_EQ(d.precision, "4294967294");
}

}  // namespace
