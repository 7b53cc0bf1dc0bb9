// Building small matrices in tests from rows written out in the code.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/my_matrix.h"

namespace support {

using Rows = std::vector<std::vector<double>>;

// The matrix of the rows (all as long as the first).
inline myMatrix<double> make(const Rows& rows) {
    const int nx = static_cast<int>(rows.size());
    const int ny = nx > 0 ? static_cast<int>(rows[0].size()) : 0;
    myMatrix<double> m(nx, ny, 0.0);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) m(i, j) = rows[i][j];
    return m;
}

// Every element equal to the rows' (within tolerance when it is not 0).
inline void expectRows(const myMatrix<double>& m, const Rows& rows, double tolerance = 0.0) {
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

}  // namespace support
