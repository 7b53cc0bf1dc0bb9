// The double operations of myMatrix: multiplication, the elimination-based
// inverse and determinant, column extraction, distinct values, extremes and
// the text output form.
#include "engine/my_matrix.h"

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

// Forward elimination shared by Inverse and Determinant. When `identity`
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

myMatrix<double> operator*(const myMatrix<double>& a, const myMatrix<double>& b) {
    if (a.ny != b.nx) {
        std::cerr << "dimensions incompatibles";
        return a;
    }
    myMatrix<double> r(a.nx, b.ny, 0.0);
    for (int i = 0; i < a.nx; ++i)
        for (int j = 0; j < b.ny; ++j)
            for (int k = 0; k < a.ny; ++k) r.data[i][j] = a.data[i][k] * b.data[k][j] + r.data[i][j];
    return r;
}

template <>
myMatrix<double> myMatrix<double>::Inverse() const {
    if (nx != ny) {
        std::cerr << "inversion impossible: nx!=ny" << std::endl;
        return *this;
    }
    const int n = nx;
    myMatrix<double> w(*this);
    myMatrix<double> id;
    id.SetIdentity(n);
    if (!forwardEliminate(w, &id)) {
        std::cerr << "matrice non inversible(1)" << std::endl;
        return *this;
    }
    std::vector<int> pivotColumn(n > 0 ? n : 0, 0);
    for (int k = n - 1; k >= 0; --k) {
        const int j = firstPivot(w, k);
        if (j < 0) {
            std::cerr << "matrice non inversible(2)" << std::endl;
            return *this;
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

template <>
double myMatrix<double>::Determinant() const {
    if (nx != ny) {
        std::cerr << "inversion impossible: nx!=ny" << std::endl;
        return 0.0;
    }
    const int n = nx;
    myMatrix<double> w(*this);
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

template <>
myMatrix<double> myMatrix<double>::Column(int j) const {
    myMatrix<double> column(nx, 1, 0.0);
    if (data != nullptr)
        for (int i = 0; i < nx; ++i) column.data[i][0] = data[i][j];
    return column;
}

template <>
myMatrix<double> myMatrix<double>::DistinctValues() const {
    std::vector<double> values;
    if (data != nullptr) {
        for (int i = 0; i < nx; ++i) {
            for (int j = 0; j < ny; ++j) {
                const double v = data[i][j];
                bool seen = false;
                for (double known : values) {
                    if (known == v) {
                        seen = true;
                        break;
                    }
                }
                if (!seen) values.push_back(v);
            }
        }
    }
    myMatrix<double> result(1, static_cast<int>(values.size()), 0.0);
    for (std::size_t k = 0; k < values.size(); ++k) result.data[0][k] = values[k];
    return result;
}

template <>
double myMatrix<double>::Max() const {
    if (data == nullptr) return 0.0;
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
        if (m.data != nullptr)
            for (int j = 0; j < m.ny; ++j) out << m.data[i][j] << ' ';
        out << std::endl;
    }
    return out;
}
