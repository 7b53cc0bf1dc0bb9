// The double operations of myMatrix: multiplication, column extraction,
// distinct values, extremes and the text output form.
#include "engine/my_matrix.h"

#include <vector>

// Each cell r(i, j) sums a(i, k) × b(k, j) over k, in ascending k; a 2 × 3 times a 3 × 4 gives a 2
// × 4 with three products per cell. Only a.ny against b.nx is checked, and on a mismatch a copy of
// `a` comes back.
myMatrix<double> operator*(const myMatrix<double>& a, const myMatrix<double>& b) {
    // Incompatible dimensions: the left operand as it is.
    if (a.ny != b.nx) return a;
    myMatrix<double> r(a.nx, b.ny, 0.0);
    for (int i = 0; i < a.nx; ++i)
        for (int j = 0; j < b.ny; ++j)
            for (int k = 0; k < a.ny; ++k) r.data[i][j] = a.data[i][k] * b.data[k][j] + r.data[i][j];
    return r;
}

template <>
myMatrix<double> myMatrix<double>::Column(int j) const {
    // A column the matrix does not have reads as zeros.
    myMatrix<double> column(nx, 1, 0.0);
    // Without storage, or with j outside [0, ny), the column stays as nx zeros.
    if (data != nullptr && j >= 0 && j < ny)
        for (int i = 0; i < nx; ++i) column.data[i][0] = data[i][j];
    return column;
}

template <>
myMatrix<double> myMatrix<double>::DistinctValues() const {
    // Values are kept in order of first appearance, each one looked for in the list so far, so the
    // work grows with cells × distinct values.
    std::vector<double> values;
    if (data != nullptr) {
        for (int i = 0; i < nx; ++i) {
            for (int j = 0; j < ny; ++j) {
                const double v = data[i][j];
                bool seen = false;
                for (double known : values) {
                    // Equality is ==: a NaN never matches, so each NaN is kept, while -0.0 matches
                    // 0.0 and only the first of them is kept.
                    if (known == v) {
                        seen = true;
                        break;
                    }
                }
                if (!seen) values.push_back(v);
            }
        }
    }
    // With no values the result is 1 × 0, which allocate leaves without storage.
    myMatrix<double> result(1, static_cast<int>(values.size()), 0.0);
    for (std::size_t k = 0; k < values.size(); ++k) result.data[0][k] = values[k];
    return result;
}

template <>
double myMatrix<double>::Max() const {
    if (data == nullptr) return 0.0;
    // The scan starts from the first cell; if that cell is NaN every comparison fails and NaN is
    // returned.
    double best = data[0][0];
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            if (best < data[i][j]) best = data[i][j];
    return best;
}

template <>
double myMatrix<double>::Min() const {
    if (data == nullptr) return 0.0;
    double best = data[0][0];
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            if (best > data[i][j]) best = data[i][j];
    return best;
}

std::ostream& operator<<(std::ostream& out, const myMatrix<double>& m) {
    for (int i = 0; i < m.nx; ++i) {
        // A matrix without storage still prints nx empty lines; std::endl flushes after each row.
        if (m.data != nullptr)
            for (int j = 0; j < m.ny; ++j) out << m.data[i][j] << ' ';
        out << std::endl;
    }
    return out;
}
