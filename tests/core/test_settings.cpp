// Text-to-number conversions of "Compute map" and the settings validation.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <ctime>
#include <string>

#include "project/settings.h"

namespace {

TEST(Settings, IntegerFromText) {
    const struct {
        const char* text;
        // The int minimum is written as -2147483647 - 1 because the literal 2147483648 does not
        // fit an int, so -2147483648 would not have type int.
        int value;
    } cases[] = {
        {"100", 100},  {"  42abc", 42},        {"-7", -7},         {"+5", 5},
        {"12.7", 12},  {"", 0},                {"abc", 0},         {"- 5", 0},
        {"\t\n 3", 3}, {"2147483647", 2147483647}, {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},     {"-99999999999999999999", -2147483647 - 1},
    };
    // The cases show how the conversion works: it skips leading white space, takes an optional
    // sign and reads digits up to the first other character, so "12.7" gives 12 and "42abc" gives
    // 42. Text without digits, or with a space after the sign as in "- 5", gives 0. Out-of-range
    // values clamp to the int limits, so "2147483648" gives 2147483647.
    for (const auto& c : cases) EXPECT_EQ(integerFromText(c.text), c.value) << c.text;
}

TEST(Settings, FloatingFromTextIgnoresTheLocale) {
    // Passing nullptr queries the current numeric locale without changing it. The result is copied
    // into a string because a later setlocale call may overwrite the returned text.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // A locale with a decimal comma, when the machine has one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    // If neither locale is installed, both setlocale calls fail and the cases run under the
    // previous locale. Under a decimal-comma locale, a locale-following parser such as strtod
    // would read "2.5" as 2. Here "3,5" must give 3.0, because the comma ends the number.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"2.5", 2.5}, {" 5", 5.0}, {"1e-3x", 0.001}, {"", 0.0}, {"abc", 0.0}, {"-0.25", -0.25},
        {"3,5", 3.0},
    };
    // Doubles are compared exactly, so each text must give the same double as the literal; "1e-3x"
    // stops at the x.
    for (const auto& c : cases) EXPECT_EQ(floatingFromText(c.text), c.value) << c.text;
    // Overflow gives infinity, not a clamped value or 0, and "nan" yields NaN. Validation refuses
    // both later, as the Validation cases show.
    EXPECT_TRUE(std::isinf(floatingFromText("1e999")));
    EXPECT_TRUE(std::isnan(floatingFromText("nan")));
    // Restores the saved locale so that later tests in the same process see the original numeric
    // locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// This record passes validation, and each test changes one field of it. Its bandwidth and delta
// texts carry fractions so that the tests can show where conversion drops them.
ProjectRecord goodRecord() {
    ProjectRecord r;
    r.nbLines = "100";
    r.nbColumns = "50";
    r.nbPermutations = "200";
    r.maxBandwidth = "12.7";
    r.precision = "0.5";
    r.confidenceLevel = "5";
    // Delta is a double setting, but it is read as a whole number, so this gives 15000.0.
    r.delta = "15000.9";
    r.randomSeed = "";
    r.nbIndividuals = "30";
    r.nbLoci = "4";
    // The geographic flag is stored as an int, not as text, so it needs no conversion.
    r.geographic = 1;
    return r;
}

TEST(Settings, ConvertAsComputeMap) {
    const ComputationSettings s = convertSettings(goodRecord());
    EXPECT_EQ(s.nbLines, 100);
    EXPECT_EQ(s.nbColumns, 50);
    EXPECT_EQ(s.nbPermutations, 200);
    EXPECT_EQ(s.maxBandwidthInt, 12);
    EXPECT_EQ(s.maxBandwidth, 12.0);  // integer conversion drops the fraction
    EXPECT_EQ(s.precision, 0.5);
    EXPECT_EQ(s.confidenceLevel, 5.0);
    // The fraction .9 is dropped, not rounded, which shows that delta goes through
    // integerFromText.
    EXPECT_EQ(s.delta, 15000.0);
    EXPECT_EQ(s.randomSeed, 0);  // empty seed: 0, the clock
    EXPECT_EQ(s.seed, 0u);       // the caller picks the clock's seed
    EXPECT_EQ(s.threads, 0);     // every core
    EXPECT_EQ(s.geographic, 1);
    EXPECT_EQ(s.nbIndividuals, 30);
    EXPECT_EQ(s.nbLoci, 4);
    // An empty message means the settings are accepted.
    EXPECT_EQ(validateSettings(s), "");

    ProjectRecord seeded = goodRecord();
    seeded.randomSeed = "-3";
    // A negative seed is kept bit for bit as unsigned. With a 32-bit unsigned int, -3 becomes
    // 4294967293.
    EXPECT_EQ(convertSettings(seeded).seed, static_cast<unsigned int>(-3));
}

// A nonzero randomSeed passes through as unsigned, so -1 gives 4294967295. Only 0 is replaced by
// the clock.
TEST(Settings, SeedInUseIsTheClockOnlyForZero) {
    EXPECT_EQ(seedInUse(17), 17u);
    EXPECT_EQ(seedInUse(-1), 4294967295u);
    // The clock is read before and after the call, so the seed only has to lie between the two
    // readings. An exact comparison could fail when the second changes during the call.
    const unsigned int before = static_cast<unsigned int>(std::time(nullptr));
    const unsigned int clock = seedInUse(0);
    const unsigned int after = static_cast<unsigned int>(std::time(nullptr));
    EXPECT_GE(clock, before);
    EXPECT_LE(clock, after);
}

TEST(Settings, Validation) {
    // An empty text reads as 0, so empty map columns fail the at-least-2 rule. Zero permutations
    // and a zero bandwidth are accepted, and a confidence level of -4 passes, so validation puts
    // no range on it.
    const struct {
        const char* name;
        void (*change)(ProjectRecord&);
        const char* message;  // empty: accepted
    } cases[] = {
        {"one map line", [](ProjectRecord& r) { r.nbLines = "1"; },
         "\"Map nb of lines\" must be at least 2; it is 1."},
        {"empty map columns", [](ProjectRecord& r) { r.nbColumns = ""; },
         "\"Map nb of columns\" must be at least 2; it is 0."},
        {"two lines and two columns", [](ProjectRecord& r) { r.nbLines = r.nbColumns = "2"; }, ""},
        {"map too large", [](ProjectRecord& r) { r.nbLines = r.nbColumns = "100000"; },
         "The map of 100000 lines and 100000 columns is too large: \"Map nb of lines\" times "
         "\"Map nb of columns\" must not exceed 100000000."},
        {"negative permutations", [](ProjectRecord& r) { r.nbPermutations = "-1"; },
         "\"Number of permutations\" must not be negative; it is -1."},
        {"zero permutations", [](ProjectRecord& r) { r.nbPermutations = "0"; }, ""},
        {"negative maximum bandwidth", [](ProjectRecord& r) { r.maxBandwidth = "-3"; },
         "\"Max bandwidth\" must not be negative; it is -3."},
        {"zero maximum bandwidth", [](ProjectRecord& r) { r.maxBandwidth = "0"; }, ""},
        {"zero precision", [](ProjectRecord& r) { r.precision = "0"; },
         "\"Precision\" must be a number greater than 0; it is 0."},
        {"negative precision", [](ProjectRecord& r) { r.precision = "-0.5"; },
         "\"Precision\" must be a number greater than 0; it is -0.5."},
        {"precision not a number", [](ProjectRecord& r) { r.precision = "nan"; },
         "\"Precision\" must be a number greater than 0; it is nan."},
        {"infinite precision", [](ProjectRecord& r) { r.precision = "inf"; },
         "\"Precision\" must be a number greater than 0; it is inf."},
        {"precision too small to ever step", [](ProjectRecord& r) {
             // With these values the search needs 1000 / 1e-300 = 1e303 steps per cell, far above
             // the limit of 10000000. For "map too large", 100000 x 100000 = 1e10 is above
             // 100000000.
             r.precision = "1e-300";
             r.maxBandwidth = "1000";
         },
         "\"Precision\" (1e-300) is too small for \"Max bandwidth\" (1000): the bandwidth search "
         "would need more than 10000000 steps per map cell."},
        {"no individuals", [](ProjectRecord& r) { r.nbIndividuals = ""; },
         "The project holds no individuals: choose a genotype file first."},
        {"no loci", [](ProjectRecord& r) { r.nbLoci = "0"; },
         "The project holds no loci: choose a genotype file first."},
        {"any confidence level", [](ProjectRecord& r) { r.confidenceLevel = "-4"; }, ""},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the case name to any failure in this iteration.
        SCOPED_TRACE(c.name);
        // A fresh good record for each case keeps exactly one change in effect.
        ProjectRecord r = goodRecord();
        c.change(r);
        EXPECT_EQ(validateSettings(convertSettings(r)), c.message);
    }
}

// This overload checks the raw texts before conversion. Whole-number fields refuse trailing
// letters and exponents, and decimal fields refuse a comma and "nan". Surrounding white space and
// an empty seed pass, while white space alone is reported as empty. A text that parses then goes
// on to the numeric rules, as the last case shows.
TEST(Settings, EverySettingTextMustBeANumber) {
    const struct {
        const char* name;
        // A pointer to a data member lets one table choose which string field to overwrite. The
        // assignment goes through it with r.*(c.field).
        std::string ProjectRecord::*field;
        const char* text;
        const char* message;  // empty: accepted
    } cases[] = {
        {"letters", &ProjectRecord::nbPermutations, "abc",
         "\"Number of permutations\" must be a whole number; it is \"abc\"."},
        {"digits then letters", &ProjectRecord::nbLines, "30x",
         "\"Map nb of lines\" must be a whole number; it is \"30x\"."},
        {"exponent in a whole number", &ProjectRecord::nbColumns, "1e3",
         "\"Map nb of columns\" must be a whole number; it is \"1e3\"."},
        {"letters in the seed", &ProjectRecord::randomSeed, "seven",
         "\"Random seed\" must be a whole number; it is \"seven\"."},
        {"letters in delta", &ProjectRecord::delta, "abc",
         "\"Delta\" must be a whole number; it is \"abc\"."},
        {"comma in the precision", &ProjectRecord::precision, "0,5",
         "\"Precision\" must be a number; it is \"0,5\"."},
        {"nan confidence level", &ProjectRecord::confidenceLevel, "nan",
         "\"Confidence level (%)\" must be a number; it is \"nan\"."},
        {"fraction dropped from the maximum bandwidth", &ProjectRecord::maxBandwidth, "12.7", ""},
        {"empty seed reads as 0", &ProjectRecord::randomSeed, "", ""},
        {"white space alone", &ProjectRecord::precision, "  ",
         "\"Precision\" must be a number; it is empty."},
        {"negative seed", &ProjectRecord::randomSeed, "-5", ""},
        {"white space around", &ProjectRecord::nbPermutations, " 99 ", ""},
        {"exponent in the precision", &ProjectRecord::precision, "2.5e-1", ""},
        {"fraction alone", &ProjectRecord::confidenceLevel, ".5", ""},
        {"a number, then checked as a number", &ProjectRecord::nbLines, "1",
         "\"Map nb of lines\" must be at least 2; it is 1."},
    };
    // The good record must pass the text-level checks too; otherwise every case below would fail
    // for the wrong reason.
    EXPECT_EQ(validateSettings(goodRecord()), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectRecord r = goodRecord();
        r.*(c.field) = c.text;
        EXPECT_EQ(validateSettings(r), c.message);
    }
}

// The three-argument overload compares the settings' counts with the loaded data. Coordinates of
// 30 by 3 and genotypes of 30 individuals by 4 loci match the good record. One individual fewer, a
// fifth locus or an empty matrix is each refused. Only a nonempty message is required here, not
// its exact text.
TEST(Settings, DataMustMatchTheCounts) {
    const ComputationSettings s = convertSettings(goodRecord());  // 30 individuals, 4 loci
    const myMatrix<double> coordinates(30, 3, 1.0);
    const GenotypeTable genotypes(30, 4, 0.0);
    EXPECT_EQ(validateSettings(s, &coordinates, &genotypes), "");
    const myMatrix<double> fewer(29, 3, 1.0), none(0, 0, 0.0);
    const GenotypeTable otherLoci(30, 5, 0.0);
    EXPECT_NE(validateSettings(s, &fewer, &genotypes), "");
    EXPECT_NE(validateSettings(s, &coordinates, &otherLoci), "");
    EXPECT_NE(validateSettings(s, &none, &genotypes), "");
}

}  // namespace
