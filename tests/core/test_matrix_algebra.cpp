// The elimination-based inverse and determinant the reference engine and
// the check of the engine's 3 x 3 inversion rely on.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/matrices.h"
#include "tests/support/matrix_algebra.h"

namespace {

using support::expectRows;
using support::make;
using support::Rows;

// One determinant case: a name for failure messages, the rows and the exact expected value.
struct DeterminantCase {
    const char* name;
    Rows rows;
    double expected;
};

// The comparison is exact, so elimination has to give these doubles bit for bit. A row swap flips
// the sign: in the odd-permutation case, swapping rows 0 and 1 leaves the diagonal 1, 2, 4, whose
// product 8 becomes -8. The cyclic case needs two swaps, so the sign is restored to +1. A NaN in
// the pivot place is not taken as a pivot, and the result is 0.
TEST(MatrixAlgebra, DeterminantExamples) {
    const std::vector<DeterminantCase> cases = {
        {"1x1", {{5}}, 5.0},
        {"identity", {{1, 0}, {0, 1}}, 1.0},
        {"symmetric", {{2, 1}, {1, 3}}, 5.0},
        {"swap", {{0, 1}, {1, 0}}, -1.0},
        {"zero first row", {{0, 0}, {1, 1}}, 0.0},
        {"dependent rows", {{1, 2}, {2, 4}}, 0.0},
        {"odd permutation 3x3", {{0, 2, 0}, {1, 0, 0}, {0, 0, 4}}, -8.0},
        {"cyclic 3x3", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, 1.0},
        {"NaN is no pivot", {{std::nan(""), 1}, {1, 0}}, 0.0},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const double d = determinant(make(c.rows));
        const std::string err = testing::internal::GetCapturedStderr();
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(d)) << c.name;
        else
            EXPECT_EQ(d, c.expected) << c.name;
        // Square inputs, singular ones included, write nothing to standard error. The only message
        // is the one for a non-square shape.
        EXPECT_EQ(err, "") << c.name;
    }
}

// With a shape mismatch the determinant is 0, and the message is written once, with its newline.
TEST(MatrixAlgebra, DeterminantOfNonSquareIsZeroWithMessage) {
    testing::internal::CaptureStderr();
    const double d = determinant(myMatrix<double>(2, 3, 1.0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "inversion impossible: nx!=ny\n");
    EXPECT_EQ(d, 0.0);
}

struct InverseCase {
    const char* name;
    Rows rows;
    Rows expected;
};

// For {{2,1},{1,3}} the determinant is 5, so the inverse is (1/5){{3,-1},{-1,2}}, that is 0.6,
// -0.2, -0.2, 0.4, within 1e-15.
TEST(MatrixAlgebra, InverseExamples) {
    const std::vector<InverseCase> cases = {
        {"symmetric", {{2, 1}, {1, 3}}, {{0.6, -0.2}, {-0.2, 0.4}}},
        {"swap", {{0, 1}, {1, 0}}, {{0, 1}, {1, 0}}},
        {"permuted diagonal", {{0, 2, 0}, {1, 0, 0}, {0, 0, 4}}, {{0, 1, 0}, {0.5, 0, 0}, {0, 0, 0.25}}},
        {"1x1", {{4}}, {{0.25}}},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const myMatrix<double> result = inverse(make(c.rows));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        SCOPED_TRACE(c.name);
        expectRows(result, c.expected, 1e-15);
    }
}

// A symmetric 3 x 3 with a nonzero determinant: the product must be within 1e-14 of the identity
// in every cell.
TEST(MatrixAlgebra, InverseTimesMatrixIsIdentity) {
    const myMatrix<double> m = make({{4, 1, 2}, {1, 5, 3}, {2, 3, 6}});
    expectRows(m * inverse(m), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1e-14);
}

// Each failure writes its own exact message, and the two singular cases have differently numbered
// ones.
TEST(MatrixAlgebra, InverseFailuresWriteTheirMessageAndReturnTheMatrix) {
    const std::vector<std::pair<Rows, std::string>> cases = {
        {{{0, 0}, {1, 1}}, "matrice non inversible(1)\n"},
        {{{1, 2}, {2, 4}}, "matrice non inversible(2)\n"},
        {{{1, 2, 3}, {4, 5, 6}}, "inversion impossible: nx!=ny\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const myMatrix<double> result = inverse(make(c.first));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.second);
        // On failure the returned matrix equals the input, cell for cell and in shape.
        expectRows(result, c.first);
    }
}

}  // namespace
