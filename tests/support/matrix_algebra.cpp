// The straightforward elimination-based inverse and determinant of a
// myMatrix<double>, against which the engine's 3 x 3 inversion is checked
// bit for bit, and which the reference engine's fit uses.
#include "tests/support/matrix_algebra.h"

#include <cmath>
#include <iostream>
#include <vector>

namespace {

// First column of row k holding a non-zero number; a NaN counts as zero.
// Returns -1 when the row has none.
int firstPivot(const myMatrix<double>& w, int k) {
    for (int c = 0; c < w.ny; ++c) {
        const double v = w.data[k][c];
        if (v != 0.0 && !std::isnan(v)) return c;
    }
    return -1;
}

// Forward elimination shared by inverse and determinant. When `identity`
// is given the same row operations are applied to it first.
// Returns false when a row without pivot is met.
bool forwardEliminate(myMatrix<double>& w, myMatrix<double>* identity) {
    const int n = w.nx;
    for (int k = 0; k <= n - 2; ++k) {
        const int j = firstPivot(w, k);
        if (j < 0) return false;
        const double a = w.data[k][j];
        for (int i = k + 1; i < n; ++i) {
            const double f = w.data[i][j];
            for (int c = 0; c < n; ++c) {
                if (identity != nullptr) {
                    double** id = identity->data;
                    id[i][c] = id[i][c] - (f * id[k][c]) / a;
                }
                w.data[i][c] = w.data[i][c] - (f * w.data[k][c]) / a;
            }
            w.data[i][j] = 0.0;
        }
    }
    return true;
}

}  // namespace

myMatrix<double> inverse(const myMatrix<double>& m) {
    if (m.nx != m.ny) {
        std::cerr << "inversion impossible: nx!=ny" << std::endl;
        return m;
    }
    const int n = m.nx;
    myMatrix<double> w(m);
    myMatrix<double> id(n, n, 0.0);
    for (int i = 0; i < n; ++i) id.data[i][i] = 1.0;
    if (!forwardEliminate(w, &id)) {
        std::cerr << "matrice non inversible(1)" << std::endl;
        return m;
    }
    std::vector<int> pivotColumn(n > 0 ? n : 0, 0);
    for (int k = n - 1; k >= 0; --k) {
        const int j = firstPivot(w, k);
        if (j < 0) {
            std::cerr << "matrice non inversible(2)" << std::endl;
            return m;
        }
        pivotColumn[k] = j;
        const double a = w.data[k][j];
        for (int c = 0; c < n; ++c) id.data[k][c] = id.data[k][c] / a;
        for (int r = k - 1; r >= 0; --r) {
            for (int c = 0; c < n; ++c) id.data[r][c] = id.data[r][c] - id.data[k][c] * w.data[r][j];
            w.data[r][j] = 0.0;
        }
    }
    myMatrix<double> result(n, n, 0.0);
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < n; ++c) result.data[pivotColumn[k]][c] = id.data[k][c];
    return result;
}

double determinant(const myMatrix<double>& m) {
    if (m.nx != m.ny) {
        std::cerr << "inversion impossible: nx!=ny" << std::endl;
        return 0.0;
    }
    const int n = m.nx;
    myMatrix<double> w(m);
    if (!forwardEliminate(w, nullptr)) return 0.0;
    std::vector<int> pivotColumn(n > 0 ? n : 0, 0);
    double d = 1.0;
    for (int k = n - 1; k >= 0; --k) {
        const int j = firstPivot(w, k);
        if (j < 0) return 0.0;
        pivotColumn[k] = j;
        d = d * w.data[k][j];
        for (int r = k - 1; r >= 0; --r) w.data[r][j] = 0.0;
    }
    // Parity of the permutation formed by the pivot columns in row order.
    int inversions = 0;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            if (pivotColumn[a] > pivotColumn[b]) ++inversions;
    return (inversions % 2 == 0) ? d : -d;
}
