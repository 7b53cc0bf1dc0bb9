// The compact genotype table: the values read back exactly as set, loci
// outgrowing a byte, and the engine's codes from it equal to those of the
// matrix of doubles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/compact_codes.h"
#include "engine/computation_state.h"
#include "engine/genotype_table.h"
#include "engine/setup.h"

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// 3 individuals x 3 loci with the values that matter: -0 beside 0 at one
// locus, -1 missing, a fractional code, and a locus of 600 distinct values
// (over 256: its places leave the byte) in a table of 300 individuals.
myMatrix<double> awkwardGenotypes(int individuals) {
    myMatrix<double> g(2 * individuals, 3, 0.0);
    for (int j = 0; j < 2 * individuals; ++j) {
        g(j, 0) = j % 3 == 0 ? -0.0 : (j % 3 == 1 ? 0.0 : 7.0);
        g(j, 1) = j % 5 == 2 ? -1.0 : (j % 2 == 0 ? 101.5 : 103.0);
        g(j, 2) = j % 11 == 4 ? -1.0 : 1000.0 + j;
    }
    return g;
}

TEST(GenotypeTable, ReadsBackEveryValueAsSet) {
    for (int individuals : {1, 3, 300}) {
        SCOPED_TRACE(individuals);
        const myMatrix<double> g = awkwardGenotypes(individuals);
        const GenotypeTable table(g);
        ASSERT_EQ(table.individuals(), individuals);
        ASSERT_EQ(table.loci(), 3);
        const myMatrix<double> back = table.matrix();
        ASSERT_EQ(back.nx, g.nx);
        for (int j = 0; j < g.nx; ++j)
            for (int l = 0; l < g.ny; ++l) {
                EXPECT_TRUE(sameBits(table(j, l), g(j, l))) << j << "," << l;
                EXPECT_TRUE(sameBits(back(j, l), g(j, l))) << j << "," << l;
            }
        // The 600-value locus has left the byte for a column of its own.
        if (individuals == 300) {
            EXPECT_GT(table.values(2).size(), 256u);
        }
    }
}

TEST(GenotypeTable, IndividualsSetOneByOneAndOverwritten) {
    GenotypeTable table(2, 2, -1.0);
    const double firsts[] = {5, 6}, seconds[] = {5, -1};
    table.setIndividual(1, firsts, seconds);
    EXPECT_EQ(table(0, 0), -1.0);
    EXPECT_EQ(table(1, 0), 5.0);
    EXPECT_EQ(table(1, 1), 6.0);
    EXPECT_EQ(table(3, 0), 5.0);
    EXPECT_EQ(table(3, 1), -1.0);
    table.set(1, 1, 9.0);
    EXPECT_EQ(table(1, 1), 9.0);
    EXPECT_EQ(table(3, 0), 5.0);
}

// The engine's compact codes from a table and the plain recoding of its
// matrix agree, -0 and 0 being one allele for the engine.
TEST(GenotypeTable, CompactCodesAreThoseOfThePlainRecoding) {
    const int individuals = 300;
    const myMatrix<double> g = awkwardGenotypes(individuals);
    DataLayout plain;
    plain.nbIndividuals = individuals;
    plain.nbLoci = g.ny;
    myMatrix<int> codes(g.nx, g.ny, 0);
    recodeAlleles(plain, g, codes);
    CompactCodes compact;
    std::vector<int> offsets;
    EXPECT_EQ(plain.nbAlleles,
              buildCompactCodes(GenotypeTable(g), individuals, g.ny, offsets, compact));
    EXPECT_EQ(plain.alleleOffsets, offsets);
    EXPECT_EQ(offsets[1] - offsets[0], 2);  // 0 (and -0), 7
    const myMatrix<int> expanded = expandCompactCodes(compact, offsets);
    for (int j = 0; j < g.nx; ++j)
        for (int l = 0; l < g.ny; ++l) EXPECT_EQ(expanded(j, l), codes(j, l)) << j << "," << l;
}

}  // namespace
