// Dense matrix: construction, multiplication, column, distinct values,
// extremes, text output and the diagnostics.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/my_matrix.h"
#include "tests/support/matrices.h"

namespace {

using support::expectRows;
using support::make;

// Whatever else the constructor sets up, a default matrix has exactly one cell and that cell is
// zero.
TEST(Matrix, DefaultIsOneByOneZero) {
    myMatrix<double> m;
    expectRows(m, {{0.0}});
}

// A zero in either dimension gives no storage. A copy of such a matrix has none either, and
// assigning a filled 1 x 1 matrix afterwards must give it storage of its own.
TEST(Matrix, EmptyShapesHoldNoStorage) {
    myMatrix<double> a(0, 5, 1.0);
    myMatrix<int> b(3, 0, 1);
    EXPECT_FALSE(a.hasStorage());
    EXPECT_FALSE(b.hasStorage());
    myMatrix<double> c(a);
    EXPECT_FALSE(c.hasStorage());
    c = make({{1.0}});
    EXPECT_TRUE(c.hasStorage());
}

// a is changed after both copies are made, so b and c keep 7 only if they own their cells. c
// starts as 1 x 1, so nx == 2 also shows that assignment takes the source's shape.
TEST(Matrix, CopiesAreDeep) {
    myMatrix<int> a(2, 2, 7);
    myMatrix<int> b(a);
    myMatrix<int> c(1, 1, 0);
    c = a;
    a(0, 0) = 1;
    EXPECT_EQ(b(0, 0), 7);
    EXPECT_EQ(c(0, 0), 7);
    EXPECT_EQ(c.nx, 2);
}

// Row 0 (1,2,3) times column 0 (1,0,2) gives 1 + 0 + 6 = 7. Row 1 (4,5,6) times column 1 (0,1,-1)
// gives 0 + 5 - 6 = -1.
TEST(Matrix, MultiplicationSumsInOrder) {
    const myMatrix<double> a = make({{1, 2, 3}, {4, 5, 6}});
    const myMatrix<double> b = make({{1, 0}, {0, 1}, {2, -1}});
    expectRows(a * b, {{7, -1}, {16, -1}});
}

// a is 2 x 3, so a * a pairs 3 columns with 2 lines. The product comes back as a itself, with no
// message.
TEST(Matrix, MultiplicationShapeMismatchReturnsLeftOperand) {
    const myMatrix<double> a = make({{1, 2, 3}, {4, 5, 6}});
    testing::internal::CaptureStderr();
    const myMatrix<double> r = a * a;
    // The core prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expectRows(r, {{1, 2, 3}, {4, 5, 6}});
}

// Column(1) is the second column as a 2 x 1 matrix. DistinctValues drops repeats and keeps
// first-seen order in one row: 3, 1, 1, 2 becomes 3, 1, 2. With all-negative values, a zero
// starting point for Max would show up as a wrong answer.
TEST(Matrix, ColumnDistinctValuesAndExtremes) {
    const myMatrix<double> m = make({{3, 1}, {1, 2}});
    expectRows(m.Column(1), {{1}, {2}});
    expectRows(m.DistinctValues(), {{3, 1, 2}});
    expectRows(myMatrix<double>(3, 4, 7.5).DistinctValues(), {{7.5}});
    EXPECT_EQ(m.Max(), 3.0);
    EXPECT_EQ(m.Min(), 1.0);
    const myMatrix<double> negative = make({{-1, -5}, {-3, -2}});
    EXPECT_EQ(negative.Max(), -1.0);
    EXPECT_EQ(negative.Min(), -5.0);
}

// Each value is followed by a space and each row by a newline. At six significant digits, 1234567
// switches to exponent form.
TEST(Matrix, StreamOutputIsGeneralNotationWithTrailingSpaces) {
    std::ostringstream out;
    out << make({{1, 0.5}, {2, 3}});
    EXPECT_EQ(out.str(), "1 0.5 \n2 3 \n");
    std::ostringstream big;
    big << make({{573, 0.05, 1234567}});
    EXPECT_EQ(big.str(), "573 0.05 1.23457e+06 \n");
}

}  // namespace
