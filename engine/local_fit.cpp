// The local fit: distances, Gaussian weights and the weighted
// least-squares plane of every tested bandwidth.
#include "engine/local_fit.h"

#include <cmath>
#include <cstddef>

#include "engine/instruction_sets.h"

const double degreeScale = (3.141592653589793 * 3.141592653589793) * 1255.5211111111112;

namespace {

constexpr double kPi = 3.141592653589793;

// The individuals' rows (1, X, Y), one after the other.
struct PackedRows {
    const double* points;
    const double* operator()(int i) const { return points + 3 * static_cast<std::size_t>(i); }
};

// The weighted design matrix M (its rows m0, m1, m2) and the normal matrix
// N = M * D, every element of N summed over the individuals in ascending
// order (the nine sums are independent of each other).
template <class Rows>
TARNIVO_INLINE void normalMatrixOf(const Rows& rowOf, int n, double x0, double y0,
                                   const double* w, double* m0, double* m1, double* m2,
                                   double normal[3][3]) {
    double n00 = 0.0, n01 = 0.0, n02 = 0.0, n10 = 0.0, n11 = 0.0, n12 = 0.0, n20 = 0.0,
           n21 = 0.0, n22 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double* row = rowOf(i);
        const double d0 = row[0];
        const double d1 = row[1] - x0;
        const double d2 = row[2] - y0;
        const double a0 = d0 * w[i];
        const double a1 = d1 * w[i];
        const double a2 = d2 * w[i];
        m0[i] = a0;
        m1[i] = a1;
        m2[i] = a2;
        n00 = a0 * d0 + n00;
        n01 = a0 * d1 + n01;
        n02 = a0 * d2 + n02;
        n10 = a1 * d0 + n10;
        n11 = a1 * d1 + n11;
        n12 = a1 * d2 + n12;
        n20 = a2 * d0 + n20;
        n21 = a2 * d1 + n21;
        n22 = a2 * d2 + n22;
    }
    const double sums[3][3] = {{n00, n01, n02}, {n10, n11, n12}, {n20, n21, n22}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) normal[r][c] = sums[r][c];
}

#if defined(TARNIVO_AVX2_DISPATCH)
// As normalMatrixOf, a row of N at a time: lane j of row r receives
// a_r x d_j, the same products added in the same order.
template <class Rows>
__attribute__((target("avx2"))) void normalMatrixAvx2(const Rows& rowOf, int n, double x0,
                                                      double y0, const double* w, double* m0,
                                                      double* m1, double* m2,
                                                      double normal[3][3]) {
    const __m256d origin = _mm256_set_pd(0.0, y0, x0, 0.0);
    __m256d row0 = _mm256_setzero_pd();
    __m256d row1 = _mm256_setzero_pd();
    __m256d row2 = _mm256_setzero_pd();
    for (int i = 0; i < n; ++i) {
        const double* row = rowOf(i);
        // (d0, d1, d2, 0): the first column less 0 is itself.
        const __m256d d = _mm256_sub_pd(_mm256_set_pd(0.0, row[2], row[1], row[0]), origin);
        const __m256d a = _mm256_mul_pd(d, _mm256_set1_pd(w[i]));
        const __m128d a01 = _mm256_castpd256_pd128(a);
        _mm_store_sd(m0 + i, a01);
        _mm_storeh_pd(m1 + i, a01);
        _mm_store_sd(m2 + i, _mm256_extractf128_pd(a, 1));
        row0 = _mm256_add_pd(_mm256_mul_pd(_mm256_permute4x64_pd(a, 0x00), d), row0);
        row1 = _mm256_add_pd(_mm256_mul_pd(_mm256_permute4x64_pd(a, 0x55), d), row1);
        row2 = _mm256_add_pd(_mm256_mul_pd(_mm256_permute4x64_pd(a, 0xAA), d), row2);
    }
    double lanes[3][4];
    _mm256_storeu_pd(lanes[0], row0);
    _mm256_storeu_pd(lanes[1], row1);
    _mm256_storeu_pd(lanes[2], row2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) normal[r][c] = lanes[r][c];
}
#endif

template <class Rows>
bool gradientCoefficientsOf(const Rows& rowOf, int n, double x0, double y0, LocalFit& fit,
                            bool wide) {
    const double* w = fit.weights.data();
    double* m0 = fit.weighted.data();
    double* m1 = m0 + n;
    double* m2 = m1 + n;
    double normal[3][3];
#if defined(TARNIVO_AVX2_DISPATCH)
    if (wide)
        normalMatrixAvx2(rowOf, n, x0, y0, w, m0, m1, m2, normal);
    else
#endif
        normalMatrixOf(rowOf, n, x0, y0, w, m0, m1, m2, normal);
    double inverse[3][3];
    if (!invertNormalMatrix(normal, inverse)) return false;
    const double x0k = inverse[1][0], x1k = inverse[1][1], x2k = inverse[1][2];
    const double y0k = inverse[2][0], y1k = inverse[2][1], y2k = inverse[2][2];
    double* c = fit.coefficients.data();
    // Room for every individual, trimmed to those contributing after.
    fit.active.resize(n);
    fit.activePairs.resize(2 * static_cast<std::size_t>(n));
    int* active = fit.active.data();
    double* pairs = fit.activePairs.data();
    int contributing = 0;
#if defined(__SSE2__)
    // The X and Y coefficients side by side, as one pair: the same
    // products and sums in the same order in each half.
    const __m128d k0 = _mm_set_pd(y0k, x0k);
    const __m128d k1 = _mm_set_pd(y1k, x1k);
    const __m128d k2 = _mm_set_pd(y2k, x2k);
    const __m128d zero = _mm_setzero_pd();
    for (int i = 0; i < n; ++i) {
        __m128d v = _mm_add_pd(zero, _mm_mul_pd(_mm_set1_pd(m0[i]), k0));
        v = _mm_add_pd(v, _mm_mul_pd(_mm_set1_pd(m1[i]), k1));
        v = _mm_add_pd(v, _mm_mul_pd(_mm_set1_pd(m2[i]), k2));
        _mm_storeu_pd(c + 2 * i, v);
        active[contributing] = i;
        _mm_storeu_pd(pairs + 2 * contributing, v);
        // Either coefficient not 0 (NaN included).
        contributing += _mm_movemask_pd(_mm_cmpneq_pd(v, zero)) != 0 ? 1 : 0;
    }
#else
    for (int i = 0; i < n; ++i) {
        double cx = 0.0;
        double cy = 0.0;
        cx = cx + m0[i] * x0k;
        cy = cy + m0[i] * y0k;
        cx = cx + m1[i] * x1k;
        cy = cy + m1[i] * y1k;
        cx = cx + m2[i] * x2k;
        cy = cy + m2[i] * y2k;
        c[2 * i] = cx;
        c[2 * i + 1] = cy;
        active[contributing] = i;
        pairs[2 * contributing] = cx;
        pairs[2 * contributing + 1] = cy;
        contributing += (cx != 0.0 || cy != 0.0) ? 1 : 0;
    }
#endif
    fit.active.resize(contributing);
    fit.activePairs.resize(2 * static_cast<std::size_t>(contributing));
    return true;
}

}  // namespace

void squaredDistances(const double* points, int n, double* distances, double x0, double y0,
                      int geographic) {
    const PackedRows row{points};
    if (geographic == 0) {
        for (int i = 0; i < n; ++i) {
            const double dx = row(i)[1] - x0;
            const double dy = row(i)[2] - y0;
            distances[i] = dy * dy + dx * dx;
        }
    } else {
        // X is the longitude, Y the latitude (degrees): the longitude
        // difference shrinks with the cosine of the grid point's latitude.
        const double c = std::cos((kPi * y0) * 0.005555555555555556);
        for (int i = 0; i < n; ++i) {
            const double dx = c * (row(i)[1] - x0);
            const double dy = row(i)[2] - y0;
            distances[i] = degreeScale * (dy * dy + dx * dx);
        }
    }
}

void gaussianWeights(const double* distances, int n, double h, double* weights) {
    const double twiceSquare = (h * h) * 2.0;
    for (int i = 0; i < n; ++i) weights[i] = std::exp(-(distances[i] / twiceSquare));
}

bool invertNormalMatrix(const double normal[3][3], double inverse[3][3]) {
    // The straightforward elimination (determinant, then inverse) on the stack: the
    // same operations in the same order, so the same bits, without the
    // dozen allocations of the matrix copies. The two share the forward
    // elimination and the pivots of the backward pass, so one pass gives
    // the determinant's product of pivots and the inverse; the product's
    // sign does not matter for the test against 0.
    double w[3][3];
    double id[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            w[r][c] = normal[r][c];
            id[r][c] = r == c ? 1.0 : 0.0;
        }
    auto firstPivot = [&w](int k) {
        for (int c = 0; c < 3; ++c) {
            const double v = w[k][c];
            if (v != 0.0 && !std::isnan(v)) return c;
        }
        return -1;
    };
    for (int k = 0; k <= 1; ++k) {
        const int j = firstPivot(k);
        if (j < 0) return false;
        const double a = w[k][j];
        for (int i = k + 1; i < 3; ++i) {
            const double f = w[i][j];
            for (int c = 0; c < 3; ++c) {
                id[i][c] = id[i][c] - (f * id[k][c]) / a;
                w[i][c] = w[i][c] - (f * w[k][c]) / a;
            }
            w[i][j] = 0.0;
        }
    }
    int pivotColumn[3];
    double d = 1.0;
    for (int k = 2; k >= 0; --k) {
        const int j = firstPivot(k);
        if (j < 0) return false;
        pivotColumn[k] = j;
        const double a = w[k][j];
        d = d * a;
        for (int c = 0; c < 3; ++c) id[k][c] = id[k][c] / a;
        for (int r = k - 1; r >= 0; --r) {
            for (int c = 0; c < 3; ++c) id[r][c] = id[r][c] - id[k][c] * w[r][j];
            w[r][j] = 0.0;
        }
    }
    if (d == 0.0) return false;
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) inverse[pivotColumn[k]][c] = id[k][c];
    return true;
}


bool gradientCoefficients(const double* points, int n, double x0, double y0, LocalFit& fit,
                          bool wide) {
#if !defined(TARNIVO_AVX2_DISPATCH)
    wide = false;
#endif
    return gradientCoefficientsOf(PackedRows{points}, n, x0, y0, fit, wide);
}
