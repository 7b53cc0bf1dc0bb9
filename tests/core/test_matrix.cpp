// Dense matrix: construction, elimination-based inverse and determinant,
// column, distinct values, extremes, text output and the diagnostics.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/my_matrix.h"

namespace {

using Rows = std::vector<std::vector<double>>;

myMatrix<double> make(const Rows& rows) {
    const int nx = static_cast<int>(rows.size());
    const int ny = nx > 0 ? static_cast<int>(rows[0].size()) : 0;
    myMatrix<double> m(nx, ny, 0.0);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) m(i, j) = rows[i][j];
    return m;
}

void expectRows(const myMatrix<double>& m, const Rows& rows, double tolerance = 0.0) {
    ASSERT_EQ(m.nx, static_cast<int>(rows.size()));
    for (int i = 0; i < m.nx; ++i) {
        ASSERT_EQ(m.ny, static_cast<int>(rows[i].size()));
        for (int j = 0; j < m.ny; ++j) {
            if (tolerance == 0.0)
                EXPECT_EQ(m(i, j), rows[i][j]) << "at (" << i << ", " << j << ")";
            else
                EXPECT_NEAR(m(i, j), rows[i][j], tolerance) << "at (" << i << ", " << j << ")";
        }
    }
}

TEST(Matrix, DefaultIsOneByOneZero) {
    myMatrix<double> m;
    expectRows(m, {{0.0}});
}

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

TEST(Matrix, SetIdentityReplacesContents) {
    myMatrix<double> m(2, 5, 9.0);
    m.SetIdentity(3);
    expectRows(m, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
}

struct DeterminantCase {
    const char* name;
    Rows rows;
    double expected;
};

TEST(Matrix, DeterminantExamples) {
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
        const double d = make(c.rows).Determinant();
        const std::string err = testing::internal::GetCapturedStderr();
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(d)) << c.name;
        else
            EXPECT_EQ(d, c.expected) << c.name;
        EXPECT_EQ(err, "") << c.name;
    }
}

TEST(Matrix, DeterminantOfNonSquareIsZeroWithMessage) {
    testing::internal::CaptureStderr();
    const double d = myMatrix<double>(2, 3, 1.0).Determinant();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "inversion impossible: nx!=ny\n");
    EXPECT_EQ(d, 0.0);
}

struct InverseCase {
    const char* name;
    Rows rows;
    Rows expected;
};

TEST(Matrix, InverseExamples) {
    const std::vector<InverseCase> cases = {
        {"symmetric", {{2, 1}, {1, 3}}, {{0.6, -0.2}, {-0.2, 0.4}}},
        {"swap", {{0, 1}, {1, 0}}, {{0, 1}, {1, 0}}},
        {"permuted diagonal", {{0, 2, 0}, {1, 0, 0}, {0, 0, 4}}, {{0, 1, 0}, {0.5, 0, 0}, {0, 0, 0.25}}},
        {"1x1", {{4}}, {{0.25}}},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const myMatrix<double> inverse = make(c.rows).Inverse();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        SCOPED_TRACE(c.name);
        expectRows(inverse, c.expected, 1e-15);
    }
}

TEST(Matrix, InverseTimesMatrixIsIdentity) {
    const myMatrix<double> m = make({{4, 1, 2}, {1, 5, 3}, {2, 3, 6}});
    expectRows(m * m.Inverse(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1e-14);
}

TEST(Matrix, InverseFailuresWriteTheirMessageAndReturnTheMatrix) {
    const std::vector<std::pair<Rows, std::string>> cases = {
        {{{0, 0}, {1, 1}}, "matrice non inversible(1)\n"},
        {{{1, 2}, {2, 4}}, "matrice non inversible(2)\n"},
        {{{1, 2, 3}, {4, 5, 6}}, "inversion impossible: nx!=ny\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const myMatrix<double> result = make(c.first).Inverse();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.second);
        expectRows(result, c.first);
    }
}

TEST(Matrix, MultiplicationSumsInOrder) {
    const myMatrix<double> a = make({{1, 2, 3}, {4, 5, 6}});
    const myMatrix<double> b = make({{1, 0}, {0, 1}, {2, -1}});
    expectRows(a * b, {{7, -1}, {16, -1}});
}

TEST(Matrix, MultiplicationShapeMismatchReturnsLeftOperand) {
    const myMatrix<double> a = make({{1, 2, 3}, {4, 5, 6}});
    testing::internal::CaptureStderr();
    const myMatrix<double> r = a * a;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dimensions incompatibles");
    expectRows(r, {{1, 2, 3}, {4, 5, 6}});
}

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

TEST(Matrix, StreamOutputIsGeneralNotationWithTrailingSpaces) {
    std::ostringstream out;
    out << make({{1, 0.5}, {2, 3}});
    EXPECT_EQ(out.str(), "1 0.5 \n2 3 \n");
    std::ostringstream big;
    big << make({{573, 0.05, 1234567}});
    EXPECT_EQ(big.str(), "573 0.05 1.23457e+06 \n");
}

}  // namespace
