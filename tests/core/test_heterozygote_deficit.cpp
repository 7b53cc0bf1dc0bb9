// The heterozygote deficit F_IS: small data sets worked out by hand, and
// generated data with a known inbreeding coefficient.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "genotypes/heterozygote_deficit.h"
#include "tests/reference/generated_data.h"

namespace {

using Genotype = std::pair<double, double>;

// One column of genotypes per locus, one genotype per individual.
myMatrix<double> genotypeMatrix(const std::vector<std::vector<Genotype>>& loci) {
    const int individuals = static_cast<int>(loci.front().size());
    myMatrix<double> m(2 * individuals, static_cast<int>(loci.size()), -1.0);
    for (std::size_t l = 0; l < loci.size(); ++l) {
        for (int i = 0; i < individuals; ++i) {
            m(i, static_cast<int>(l)) = loci[l][i].first;
            m(individuals + i, static_cast<int>(l)) = loci[l][i].second;
        }
    }
    return m;
}

struct HandCase {
    const char* name;
    std::vector<std::vector<Genotype>> loci;
    bool available;
    double fis, observed, expected;
    int loci_used;
};

TEST(HeterozygoteDeficit, HandComputedData) {
    const std::vector<HandCase> cases = {
        // Locus 1: (1,1) (1,2) (2,2), the fourth individual left out: Ho 1/3,
        // p = 1/2, 1/2, He 1/2. Locus 2: (3,4) (3,4) (4,4): Ho 2/3,
        // p = 1/3, 2/3, He 4/9. F = 1 - 1 / (17/18) = -1/17.
        {"one missing allele leaves the individual out",
         {{{1, 1}, {1, 2}, {2, 2}, {1, -1}}, {{3, 4}, {3, 4}, {-1, -1}, {4, 4}}},
         true, -1.0 / 17.0, 0.5, 17.0 / 36.0, 2},
        // Ho 1/5, He 1/2: F = 0.6.
        {"deficit at one locus",
         {{{1, 1}, {2, 2}, {1, 1}, {2, 2}, {1, 2}}},
         true, 0.6, 0.2, 0.5, 1},
        // Locus 2: Ho 1/5, p = 0.9, 0.1, He 0.18. The ratio of sums is
        // 1 - 0.4 / 0.68, not the mean (0.6 - 1/9) / 2 of the loci's values.
        {"loci combined as a ratio of sums",
         {{{1, 1}, {2, 2}, {1, 1}, {2, 2}, {1, 2}}, {{1, 2}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
         true, 1.0 - 0.4 / 0.68, 0.2, 0.34, 2},
        // A monomorphic locus adds 0 to both sums but counts as used.
        {"monomorphic locus",
         {{{1, 1}, {2, 2}, {1, 1}, {2, 2}, {1, 2}}, {{7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}}},
         true, 0.6, 0.1, 0.25, 2},
        // A locus without a complete individual is left out entirely.
        {"locus without a complete genotype",
         {{{1, 1}, {2, 2}, {1, 1}, {2, 2}, {1, 2}}, {{-1, 3}, {4, -1}, {-1, -1}, {5, -1}, {-1, 6}}},
         true, 0.6, 0.2, 0.5, 1},
        // Heterozygote excess: every individual heterozygous, He 1/2.
        {"excess of heterozygotes", {{{1, 2}, {1, 2}, {2, 1}}}, true, -1.0, 1.0, 0.5, 1},
        // Allele codes are told apart by value, whatever they are.
        {"any allele codes", {{{0, 0}, {250, 250}, {0, 250}, {0, 250}}}, true, 0.0, 0.5, 0.5, 1},
        {"only monomorphic loci", {{{1, 1}, {1, 1}}, {{2, 2}, {2, -1}}}, false, 0, 0, 0, 2},
        {"every allele missing", {{{-1, -1}, {-1, 5}}}, false, 0, 0, 0, 0},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HeterozygoteDeficit d = heterozygoteDeficit(genotypeMatrix(c.loci));
        EXPECT_EQ(c.available, d.available);
        EXPECT_EQ(c.loci_used, d.loci);
        if (!c.available) continue;
        EXPECT_NEAR(c.fis, d.fis, 1e-12);
        EXPECT_NEAR(c.observed, d.observed, 1e-12);
        EXPECT_NEAR(c.expected, d.expected, 1e-12);
    }
}

TEST(HeterozygoteDeficit, NoData) {
    EXPECT_FALSE(heterozygoteDeficit(myMatrix<double>(0, 0, 0.0)).available);
    EXPECT_FALSE(heterozygoteDeficit(myMatrix<double>(1, 3, 1.0)).available);
}

TEST(HeterozygoteDeficit, LociWithManyAlleles) {
    // 100 homozygotes, each for an allele of its own, at locus 1; 100
    // heterozygotes of two alleles of their own at locus 2. He 1 - 1/100 and
    // 1 - 1/200, Ho 0 and 1.
    std::vector<std::vector<Genotype>> loci(2);
    for (int i = 0; i < 100; ++i) {
        loci[0].push_back({double(i), double(i)});
        loci[1].push_back({double(2 * i), double(2 * i + 1)});
    }
    const HeterozygoteDeficit d = heterozygoteDeficit(genotypeMatrix(loci));
    ASSERT_TRUE(d.available);
    EXPECT_NEAR(1.0 - 1.0 / (0.99 + 0.995), d.fis, 1e-12);

    // The same counts in a different order of first appearance.
    std::vector<std::vector<Genotype>> mixed = {loci[0]};
    for (int i = 0; i < 100; i += 2) std::swap(mixed[0][i], mixed[0][99 - i]);
    EXPECT_NEAR(1.0, heterozygoteDeficit(genotypeMatrix(mixed)).fis, 1e-12);
}

// Individuals drawn with inbreeding coefficient F: with probability F both
// gene copies are one draw from the allele frequencies, else two
// independent draws.
myMatrix<double> inbredGenotypes(int individuals, int loci, double f, double missing,
                                 std::uint64_t seed) {
    reference::DataRandom random(seed);
    myMatrix<double> m(2 * individuals, loci, -1.0);
    for (int l = 0; l < loci; ++l) {
        const int alleles = 2 + l % 6;
        std::vector<double> weights(alleles);
        double total = 0.0;
        for (double& w : weights) total += (w = 0.2 + random.Uniform());
        auto draw = [&]() {
            double u = random.Uniform() * total;
            int a = 0;
            while (a < alleles - 1 && u >= weights[a]) u -= weights[a++];
            return 100.0 + a;
        };
        for (int i = 0; i < individuals; ++i) {
            const double first = draw();
            const double second = random.Uniform() < f ? first : draw();
            m(i, l) = random.Uniform() < missing ? -1.0 : first;
            m(individuals + i, l) = random.Uniform() < missing ? -1.0 : second;
        }
    }
    return m;
}

TEST(HeterozygoteDeficit, GeneratedDataWithKnownInbreeding) {
    for (double f : {0.0, 0.05, 0.1, 0.3, 0.8}) {
        for (double missing : {0.0, 0.1}) {
            SCOPED_TRACE("F " + std::to_string(f) + ", missing " + std::to_string(missing));
            const HeterozygoteDeficit d =
                heterozygoteDeficit(inbredGenotypes(3000, 20, f, missing, 7 + int(f * 100)));
            ASSERT_TRUE(d.available);
            EXPECT_EQ(20, d.loci);
            EXPECT_NEAR(f, d.fis, 0.015);
            EXPECT_NEAR(1.0 - d.observed / d.expected, d.fis, 1e-12);
        }
    }
}

TEST(HeterozygoteDeficit, Warning) {
    HeterozygoteDeficit d;
    EXPECT_FALSE(deficitTooLarge(d));
    d.available = true;
    d.fis = 0.05;
    EXPECT_FALSE(deficitTooLarge(d));
    d.fis = 0.0501;
    EXPECT_TRUE(deficitTooLarge(d));
    d.fis = -0.3;
    EXPECT_FALSE(deficitTooLarge(d));
}

TEST(HeterozygoteDeficit, Line) {
    HeterozygoteDeficit d;
    d.available = true;
    d.fis = 0.12345;
    d.observed = 0.3089;
    d.expected = 0.3524;
    EXPECT_EQ("Heterozygote deficit F_IS = 0.123 (observed heterozygosity 0.31, expected 0.35)",
              deficitLine(d));
    d.fis = -1.0 / 17.0;
    EXPECT_EQ("Heterozygote deficit F_IS = -0.059 (observed heterozygosity 0.31, expected 0.35)",
              deficitLine(d));
    EXPECT_EQ(0u, deficitLine(HeterozygoteDeficit()).find("Heterozygote deficit F_IS: not available"));
}

}  // namespace
