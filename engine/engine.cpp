// The computation engine: set-up and allele recoding, the local gradient
// statistic, the resampling test, the bandwidth search and the grid sweep.
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdint>
#include <iostream>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// The resample loop is compiled twice, the second time for AVX2 (chosen
// at run time): VEX encoding lets an addition take its operand from
// memory without a copy, and the row offsets go four at a time. The same
// double operations in the same order either way; no FMA.
#define TARNIVO_AVX2_DISPATCH 1
#endif
#define TARNIVO_INLINE inline __attribute__((always_inline))

#include "engine/engine_internal.h"
#include "engine/processors.h"

const double degreeScale = (3.141592653589793 * 3.141592653589793) * 1255.5211111111112;

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

ComputationState& engineState() {
    static ComputationState state;
    return state;
}

// ------------------------------------------------------------------ set-up

std::vector<myMatrix<double>> listAlleles(ComputationState& s, const myMatrix<double>& genotypes) {
    std::vector<myMatrix<double>> lists;
    lists.reserve(s.nbLoci > 0 ? s.nbLoci : 0);
    s.alleleOffsets.assign(s.nbLoci > 0 ? s.nbLoci + 1 : 1, 0);
    int total = 0;
    for (int i = 0; i < s.nbLoci; ++i) {
        lists.push_back(genotypes.Column(i).DistinctValues());
        s.alleleOffsets[i] = total;
        total += lists.back().ny;
    }
    s.alleleOffsets[s.nbLoci > 0 ? s.nbLoci : 0] = total;
    s.nbAlleles = total;
    return lists;
}

void recodeAlleles(ComputationState& s, const myMatrix<double>& genotypes,
                   myMatrix<int>& alleleCodes) {
    const std::vector<myMatrix<double>> lists = listAlleles(s, genotypes);
    const int rows = 2 * s.nbIndividuals;
    for (int i = 0; i < s.nbLoci; ++i) {
        const myMatrix<double>& list = lists[i];
        for (int j = 0; j < rows; ++j) {
            const double v = genotypes(j, i);
            int code = 0;
            if (v != -1.0) {
                for (int p = 0; p < list.ny; ++p) {
                    if (list(0, p) == v) {
                        code = s.alleleOffsets[i] + p + 1;
                        break;
                    }
                }
            }
            alleleCodes(j, i) = code;
        }
    }
    std::cout << "ok" << std::endl;
}

myMatrix<double> gridCoordinates(const myMatrix<double>& values, int count) {
    if (count <= 0) return myMatrix<double>(0, 1, 0.0);
    const double lo = values.Min();
    const double hi = values.Max();
    myMatrix<double> grid(count, 1, 0.0);
    if (count == 1) {
        // A single position sits in the middle of the sampled range.
        grid(0, 0) = (lo + hi) * 0.5;
        return grid;
    }
    const double step = (hi - lo) / (count - 1);
    for (int i = 0; i < count; ++i) grid(i, 0) = i * step + lo;
    return grid;
}

void initGrid(ComputationState& s, const myMatrix<double>& coordinates) {
    myMatrix<double> scratch = coordinates.Column(1);
    s.xGrid = gridCoordinates(scratch, s.nbColumns);
    scratch = coordinates.Column(2);
    s.yGrid = gridCoordinates(scratch, s.nbLines);
    s.distances.assign(coordinates.nx > 0 ? coordinates.nx : 0, 0.0);
    s.observedStatistic = 0.0;
    s.xIndex = 0;
    s.yIndex = 0;
}

int initComputation(ComputationState& s, myMatrix<double>& bandwidthGrid,
                    myMatrix<double>& systemicGrid, myMatrix<double>& coordinates,
                    const myMatrix<double>& genotypes, int /*engineFlag*/,
                    MapReceiver* mainWindow, SweepReceiver* progressDialog, int nbPermutations,
                    int /*maxBandwidthInt*/, double precision, int nbColumns, int nbLines,
                    double confidenceLevel, double /*delta*/, double maxBandwidth, int geographic,
                    int nbIndividuals, int nbLoci, int randomSeed) {
    freeComputation(s);
    s.bandwidthGrid = &bandwidthGrid;
    s.systemicGrid = &systemicGrid;
    s.coordinates = &coordinates;
    s.mainWindow = mainWindow;
    s.progressDialog = progressDialog;
    s.nbPermutations = nbPermutations;
    s.precision = precision;
    s.alpha = confidenceLevel * 0.01;
    s.maxBandwidth = maxBandwidth;
    s.geographic = geographic;
    s.randomSeed = randomSeed;
    // The sizes come from the caller's settings; never index past the
    // matrices actually handed over.
    auto clamp = [](int wanted, int available) {
        if (wanted < 0) return 0;
        return wanted < available ? wanted : available;
    };
    s.nbColumns = clamp(nbColumns, bandwidthGrid.hasStorage() && systemicGrid.hasStorage()
                                       ? std::min(bandwidthGrid.nx, systemicGrid.nx) : 0);
    s.nbLines = clamp(nbLines, bandwidthGrid.hasStorage() && systemicGrid.hasStorage()
                                   ? std::min(bandwidthGrid.ny, systemicGrid.ny) : 0);
    int individuals = clamp(nbIndividuals, genotypes.hasStorage() ? genotypes.nx / 2 : 0);
    if (coordinates.hasStorage() && coordinates.ny >= 3)
        individuals = clamp(individuals, coordinates.nx);
    else
        individuals = 0;
    s.nbIndividuals = individuals;
    s.nbLoci = clamp(nbLoci, genotypes.hasStorage() ? genotypes.ny : 0);

    s.random.Seed(randomSeed != 0 ? static_cast<unsigned int>(randomSeed)
                                  : static_cast<unsigned int>(std::time(nullptr)));
    s.alleleCodes = myMatrix<int>(2 * s.nbIndividuals, s.nbLoci, 0);
    recodeAlleles(s, genotypes, s.alleleCodes);
    initGrid(s, coordinates);
    prepareWorkspace(s);
    s.resamplesComputed = 0;
    s.batchesRun = 0;
    s.soloTests = 0;
    s.soloSpan = 64;
    s.availableCores = 0;
    ++s.setUps;
    s.active = true;
    return 1;
}

void freeComputation(ComputationState& s) {
    s.distances = std::vector<double>();
    s.points = std::vector<double>();
    s.alleleCodes = myMatrix<int>(0, 0, 0);
    s.alleleOffsets.clear();
    s.alleleOffsets.shrink_to_fit();
    s.nbAlleles = 0;
    s.observedStatistic = 0.0;
    s.packedCodes = std::vector<int>();
    s.identityOffsets = std::vector<int>();
    s.fit = LocalFit();
    if (s.pool != nullptr) s.pool->Stop();
    s.pool.reset();
    s.work = std::vector<ThreadWork>();
    s.jumps.Clear();
    s.maxBatch = 0;
    s.results.reset();
    s.active = false;
}

int initComputation(myMatrix<double>& bandwidthGrid, myMatrix<double>& systemicGrid,
                    myMatrix<double>& coordinates, const myMatrix<double>& genotypes,
                    int engineFlag, MapReceiver* mainWindow, SweepReceiver* progressDialog,
                    int nbPermutations, int maxBandwidthInt, double precision, int nbColumns,
                    int nbLines, double confidenceLevel, double delta, double maxBandwidth,
                    int geographic, int nbIndividuals, int nbLoci, int randomSeed) {
    return initComputation(engineState(), bandwidthGrid, systemicGrid, coordinates, genotypes,
                           engineFlag, mainWindow, progressDialog, nbPermutations,
                           maxBandwidthInt, precision, nbColumns, nbLines, confidenceLevel, delta,
                           maxBandwidth, geographic, nbIndividuals, nbLoci, randomSeed);
}

void computeMap() { computeMap(engineState()); }

void freeComputation() { freeComputation(engineState()); }

// --------------------------------------------------------------- statistic

namespace {

// The individuals' rows (column 0, X, Y), either the caller's matrix or the
// engine's contiguous copy of it.
struct MatrixRows {
    const myMatrix<double>& m;
    const double* operator()(int i) const { return m.data[i]; }
};
struct PackedRows {
    const double* points;
    const double* operator()(int i) const { return points + 3 * static_cast<std::size_t>(i); }
};

template <class Rows>
void squaredDistancesOf(const Rows& row, int n, double* distances, double x0, double y0,
                        int geographic) {
    if (geographic == 0) {
        for (int i = 0; i < n; ++i) {
            const double dx = row(i)[1] - x0;
            const double dy = row(i)[2] - y0;
            distances[i] = dy * dy + dx * dx;
        }
    } else {
        const double c = std::cos((kPi * x0) * 0.005555555555555556);
        for (int i = 0; i < n; ++i) {
            const double dx = c * (row(i)[1] - x0);
            const double dy = row(i)[2] - y0;
            distances[i] = degreeScale * (dy * dy + dx * dx);
        }
    }
}

template <class Rows>
bool gradientCoefficientsOf(const Rows& row, int n, double x0, double y0, LocalFit& fit);

}  // namespace

void squaredDistances(const myMatrix<double>& coordinates, double* distances, double x0,
                      double y0, int geographic) {
    squaredDistancesOf(MatrixRows{coordinates}, coordinates.nx, distances, x0, y0, geographic);
}

void gaussianWeights(const double* distances, int n, double h, double* weights) {
    const double twiceSquare = (h * h) * 2.0;
    for (int i = 0; i < n; ++i) weights[i] = std::exp(-(distances[i] / twiceSquare));
}

bool invertNormalMatrix(const double normal[3][3], double inverse[3][3]) {
    // myMatrix's elimination (Determinant, then Inverse) on the stack: the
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

bool gradientCoefficients(const myMatrix<double>& coordinates, double x0, double y0, LocalFit& fit) {
    return gradientCoefficientsOf(MatrixRows{coordinates}, coordinates.nx, x0, y0, fit);
}

namespace {

bool hasAvx2();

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
bool gradientCoefficientsOf(const Rows& rowOf, int n, double x0, double y0, LocalFit& fit) {
    const double* w = fit.weights.data();
    double* m0 = fit.weighted.data();
    double* m1 = m0 + n;
    double* m2 = m1 + n;
    double normal[3][3];
#if defined(TARNIVO_AVX2_DISPATCH)
    if (hasAvx2())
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

// The statistic over `count` contributing individuals: the k-th adds the
// coefficient pair at pairOf(k) for its gene copies at codes + firstOf(k)
// and codes + secondOf(k).
// Adds the coefficient pair at `pair` to the sums of the codes
// first[0 .. loci - 1] and second[0 .. loci - 1], first gene copy before
// second at each locus; Loci > 0 fixes the number of loci at compile time.
template <int Loci, bool Vex>
TARNIVO_INLINE void addLoci(double* sums, const int* first, const int* second, const double* pair,
                            int loci) {
#if defined(__SSE2__)
    const __m128d c = _mm_loadu_pd(pair);
    auto add = [sums, c](int code) {
        double* g = sums + code;
#if defined(TARNIVO_AVX2_DISPATCH)
        if (Vex) {
            // Only in the AVX2 build: the sum is read and written through
            // one indexed address (the compiler would compute it into a
            // register first). c + g is g + c exactly.
            __m128d t;
            __asm__("vaddpd %1, %2, %0\n\tvmovupd %0, %1"
                    : "=&x"(t), "+m"(*reinterpret_cast<__m128d*>(g))
                    : "x"(c));
            return;
        }
#endif
        _mm_storeu_pd(g, _mm_add_pd(_mm_loadu_pd(g), c));
    };
    if (Loci > 0) {
        // Every locus's first gene copy, then every locus's second: each
        // locus still gets its first copy before its second, and when both
        // copies carry the same allele, the second addition no longer
        // reads the sum right behind the first's pending store.
#pragma GCC unroll 16
        for (int i = 0; i < Loci; ++i) add(first[i]);
#pragma GCC unroll 16
        for (int i = 0; i < Loci; ++i) add(second[i]);
        return;
    }
    // The same in a loop, four loci per pass: the loci's sums are
    // disjoint, so only each locus's first-then-second order matters.
    for (const int* copies : {first, second}) {
        int i = 0;
        for (; i + 4 <= loci; i += 4) {
            add(copies[i]);
            add(copies[i + 1]);
            add(copies[i + 2]);
            add(copies[i + 3]);
        }
        for (; i < loci; ++i) add(copies[i]);
    }
#else
    const double cx = pair[0];
    const double cy = pair[1];
    const int n = Loci > 0 ? Loci : loci;
    for (int i = 0; i < n; ++i) {
        double* g = sums + first[i];
        g[0] += cx;
        g[1] += cy;
        double* h = sums + second[i];
        h[0] += cx;
        h[1] += cy;
    }
#endif
}

// Individual after individual, every locus in turn, first gene copy
// before second: each allele's sums still receive their terms in the
// order of a locus-by-locus pass (the loci have disjoint codes). The X
// and Y sums of an allele sit side by side and are added as one pair.
template <int Loci, bool Vex, class First, class Second, class Pair>
TARNIVO_INLINE void addIndividuals(const int* codes, int nbLoci, int count, const First& firstOf,
                                   const Second& secondOf, const Pair& pairOf, double* sums) {
    for (int k = 0; k < count; ++k)
        addLoci<Loci, Vex>(sums, codes + firstOf(k), codes + secondOf(k), pairOf(k), nbLoci);
}

// The statistic over `count` contributing individuals: the k-th adds the
// coefficient pair at pairOf(k) for its gene copies at codes + firstOf(k)
// and codes + secondOf(k).
template <bool Vex, class First, class Second, class Pair>
TARNIVO_INLINE double statisticOf(const int* codes, int nbLoci, int nbAlleles, int count, const First& firstOf,
                   const Second& secondOf, const Pair& pairOf, double* sums) {
    std::fill(sums, sums + 2 * (nbAlleles + 1), 0.0);
    // Up to 16 loci, a loop over the loci unrolled completely.
    switch (nbLoci) {
#define TARNIVO_LOCI_CASE(L)                                                             \
    case L:                                                                              \
        addIndividuals<L, Vex>(codes, nbLoci, count, firstOf, secondOf, pairOf, sums);        \
        break;
        TARNIVO_LOCI_CASE(1)
        TARNIVO_LOCI_CASE(2)
        TARNIVO_LOCI_CASE(3)
        TARNIVO_LOCI_CASE(4)
        TARNIVO_LOCI_CASE(5)
        TARNIVO_LOCI_CASE(6)
        TARNIVO_LOCI_CASE(7)
        TARNIVO_LOCI_CASE(8)
        TARNIVO_LOCI_CASE(9)
        TARNIVO_LOCI_CASE(10)
        TARNIVO_LOCI_CASE(11)
        TARNIVO_LOCI_CASE(12)
        TARNIVO_LOCI_CASE(13)
        TARNIVO_LOCI_CASE(14)
        TARNIVO_LOCI_CASE(15)
        TARNIVO_LOCI_CASE(16)
#undef TARNIVO_LOCI_CASE
    default:
        addIndividuals<0, Vex>(codes, nbLoci, count, firstOf, secondOf, pairOf, sums);
        break;
    }
    // The lengths, summed in allele order.
    double statistic = 0.0;
    int a = 1;
#if defined(__SSE2__)
    for (; a + 1 <= nbAlleles; a += 2) {
        const __m128d p = _mm_loadu_pd(sums + 2 * a);
        const __m128d q = _mm_loadu_pd(sums + 2 * a + 2);
        const __m128d x = _mm_unpacklo_pd(p, q);
        const __m128d y = _mm_unpackhi_pd(p, q);
        const __m128d length = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)));
        statistic += _mm_cvtsd_f64(length);
        statistic += _mm_cvtsd_f64(_mm_unpackhi_pd(length, length));
    }
#endif
    for (; a <= nbAlleles; ++a) {
        const double gx = sums[2 * a];
        const double gy = sums[2 * a + 1];
        statistic += std::sqrt(gx * gx + gy * gy);
    }
    return statistic;
}

}  // namespace

double gradientStatistic(const int* codes, int nbLoci, int nbIndividuals, int nbAlleles,
                         const int* rowOffsets, const double* coefficients, const int* active,
                         int activeCount, double* sums) {
    const int n = nbIndividuals;
    return statisticOf<false>(
        codes, nbLoci, nbAlleles, activeCount,
        [rowOffsets, active](int k) { return rowOffsets[active[k]]; },
        [rowOffsets, active, n](int k) { return rowOffsets[n + active[k]]; },
        [coefficients, active](int k) { return coefficients + 2 * active[k]; }, sums);
}

namespace {

void rowOffsetsPortable(const std::uint32_t* words, int count, int rows, int stride, int* offsets);

template <bool Vex, class Offsets>
TARNIVO_INLINE double resampleStatisticBody(const int* codes, int nbLoci, int nbIndividuals,
                                            int nbAlleles, const std::uint32_t* words,
                                            const int* rowStarts, const double* activePairs,
                                            const int* active, int activeCount, int* scratch,
                                            double* sums, const Offsets& offsetsOf) {
    // The source rows of the contributing individuals' gene copies first,
    // then the sums.
    const int n = nbIndividuals;
    const RowRemainder remainder(2 * n);
    int* firsts = scratch;
    int* seconds = scratch + activeCount;
    if (activeCount == n) {
        // Every individual contributes: one plain pass over all gene copies.
        offsetsOf(words, 2 * n, 2 * n, nbLoci, scratch);
    } else {
        for (int k = 0; k < activeCount; ++k) {
            const int j = active[k];
            firsts[k] = rowStarts[remainder.Row(words[j] >> 1)];
            seconds[k] = rowStarts[remainder.Row(words[n + j] >> 1)];
        }
    }
    return statisticOf<Vex>(
        codes, nbLoci, nbAlleles, activeCount, [firsts](int k) { return firsts[k]; },
        [seconds](int k) { return seconds[k]; },
        [activePairs](int k) { return activePairs + 2 * k; }, sums);
}

double resampleStatisticPortable(const int* codes, int nbLoci, int nbIndividuals, int nbAlleles,
                                 const std::uint32_t* words, const int* rowStarts,
                                 const double* activePairs, const int* active, int activeCount,
                                 int* scratch, double* sums) {
    return resampleStatisticBody<false>(codes, nbLoci, nbIndividuals, nbAlleles, words,
                                        rowStarts, activePairs, active, activeCount, scratch,
                                        sums, &rowOffsetsPortable);
}

#if defined(TARNIVO_AVX2_DISPATCH)
__attribute__((target("avx2"))) void rowOffsetsAvx2(const std::uint32_t* words, int count,
                                                    int rows, int stride, int* offsets) {
    // As RowRemainder::Row, eight at a time: the quotient from the 64-bit
    // product of each value and the magic number (the even lanes, then the
    // odd ones), the remainder and the offset in 32-bit integers (every
    // product below 2^31).
    const RowRemainder remainder(rows);
    const __m256i magic = _mm256_set1_epi64x(static_cast<long long>(remainder.Magic()));
    const __m128i shift = _mm_cvtsi32_si128(remainder.Shift());
    const __m256i divisor = _mm256_set1_epi32(rows);
    const __m256i scale = _mm256_set1_epi32(stride);
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256i v = _mm256_srli_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + j)), 1);
        const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(v, magic), shift);
        const __m256i odd =
            _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), magic), shift);
        const __m256i quotient = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
        const __m256i row = _mm256_sub_epi32(v, _mm256_mullo_epi32(quotient, divisor));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets + j),
                            _mm256_mullo_epi32(row, scale));
    }
    for (; j < count; ++j)
        offsets[j] = static_cast<int>(remainder.Row(words[j] >> 1)) * stride;
}

__attribute__((target("avx2"))) double resampleStatisticAvx2(
    const int* codes, int nbLoci, int nbIndividuals, int nbAlleles, const std::uint32_t* words,
    const int* rowStarts, const double* activePairs, const int* active, int activeCount,
    int* scratch, double* sums) {
    return resampleStatisticBody<true>(codes, nbLoci, nbIndividuals, nbAlleles, words,
                                       rowStarts, activePairs, active, activeCount, scratch,
                                       sums, &rowOffsetsAvx2);
}

#endif

bool wideInstructionsAllowed = true;

bool hasAvx2() {
#if defined(TARNIVO_AVX2_DISPATCH)
    static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    return avx2 && wideInstructionsAllowed;
#else
    return false;
#endif
}

}  // namespace

bool allowWideInstructions(bool allowed) {
    const bool before = wideInstructionsAllowed;
    wideInstructionsAllowed = allowed;
    return before;
}

double resampleStatistic(const int* codes, int nbLoci, int nbIndividuals, int nbAlleles,
                         const std::uint32_t* words, const int* rowStarts,
                         const double* activePairs, const int* active, int activeCount,
                         int* scratch, double* sums) {
#if defined(TARNIVO_AVX2_DISPATCH)
    if (hasAvx2())
        return resampleStatisticAvx2(codes, nbLoci, nbIndividuals, nbAlleles, words, rowStarts,
                                     activePairs, active, activeCount, scratch, sums);
#endif
    return resampleStatisticPortable(codes, nbLoci, nbIndividuals, nbAlleles, words, rowStarts,
                                     activePairs, active, activeCount, scratch, sums);
}

// ------------------------------------------------------- test and search

void rowOffsets(const std::uint32_t* words, int count, int rows, int stride, int* offsets) {
#if defined(TARNIVO_AVX2_DISPATCH)
    if (hasAvx2()) {
        rowOffsetsAvx2(words, count, rows, stride, offsets);
        return;
    }
#endif
    rowOffsetsPortable(words, count, rows, stride, offsets);
}

namespace {

void rowOffsetsPortable(const std::uint32_t* words, int count, int rows, int stride, int* offsets) {
    const RowRemainder remainder(rows);
    int j = 0;
#if defined(__SSE2__)
    // As RowRemainder::Row, four at a time: SSE2 multiplies 32-bit lanes
    // two at a time into 64 bits (the even lanes, then the odd ones); the
    // low halves of those products serve the remainder and the offset too.
    const __m128i magic = _mm_set1_epi64x(static_cast<long long>(remainder.Magic()));
    const __m128i shift = _mm_cvtsi32_si128(remainder.Shift());
    const __m128i divisor = _mm_set1_epi32(rows);
    const __m128i scale = _mm_set1_epi32(stride);
    // The four 32-bit lanes of the even and odd 64-bit results, in order.
    auto lanes = [](__m128i even, __m128i odd) {
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    };
    auto multiply = [&lanes](__m128i a, __m128i b) {
        return lanes(_mm_mul_epu32(a, b),
                     _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32)));
    };
    for (; j + 4 <= count; j += 4) {
        const __m128i v =
            _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + j)), 1);
        const __m128i quotient =
            lanes(_mm_srl_epi64(_mm_mul_epu32(v, magic), shift),
                  _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 32), magic), shift));
        const __m128i row = _mm_sub_epi32(v, multiply(quotient, divisor));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + j), multiply(row, scale));
    }
#endif
    const std::uint32_t step = static_cast<std::uint32_t>(stride);
    for (; j < count; ++j) offsets[j] = static_cast<int>(remainder.Row(words[j] >> 1) * step);
}

}  // namespace

void resampleRows(const std::uint32_t* words, int rows, const int* rowStarts, int* rowOffsets) {
    const RowRemainder remainder(rows);
    for (int j = 0; j < rows; ++j) rowOffsets[j] = rowStarts[remainder.Row(words[j] >> 1)];
}

void resampleRows(GlibcRandom& random, int rows, int stride, int* rowOffsets) {
    const RowRemainder remainder(rows);
    for (int j = 0; j < rows; ++j)
        rowOffsets[j] = static_cast<int>(remainder.Row(static_cast<std::uint32_t>(random.Next()))) * stride;
}

namespace {

int requestedThreads = 0;
constexpr int kHistory = GlibcRandom::kDegree;
// Resamples of one test handed to the threads at a time.
constexpr int kMaxBatch = 256;
// Resamples each thread claims at a time.
constexpr int kClaim = 8;
// Counts this close to the threshold are followed resample by resample.
constexpr int kNearStop = 6;

// The statistic of the resample whose words follow the history in the
// slot's words.
double slotStatistic(ComputationState& s, int slot) {
    ThreadWork& w = s.work[slot];
    return resampleStatistic(s.packedCodes.data(), s.nbLoci, s.nbIndividuals, s.nbAlleles,
                             w.words.data() + kHistory, s.identityOffsets.data(),
                             s.fit.activePairs.data(), s.fit.active.data(), s.activeCount,
                             w.offsets.data(), w.sums.data());
}

// Whether the statistic of resample `item` of the current batch is stored.
bool resultReady(const ComputationState& s, int item) {
    return s.results[item / ResultLine::kClaim].batch[item % ResultLine::kClaim].load(
               std::memory_order_acquire) == s.batchNumber;
}

double resultOf(const ComputationState& s, int item) {
    return s.results[item / ResultLine::kClaim].statistic[item % ResultLine::kClaim];
}

// Numbers a new batch: no stored statistic carries its number yet.
void nextBatchNumber(ComputationState& s) {
    if (++s.batchNumber == 0) {
        // After 2^32 - 1 batches: clear the numbers once and start again.
        const int lines = (s.maxBatch + ResultLine::kClaim - 1) / ResultLine::kClaim;
        for (int k = 0; k < lines; ++k)
            for (std::atomic<unsigned>& b : s.results[k].batch) b.store(0, std::memory_order_relaxed);
        for (ThreadWork& w : s.work) w.batch = 0;
        s.batchNumber = 1;
    }
}

// Whether `count` resamples at least as extreme, with `remaining` more to
// draw, can no longer reach the threshold: the test's outcome is then
// known (the count stays below the threshold), and the remaining resamples
// only move the generator on.
bool outcomeDecided(int count, int remaining, double threshold) {
    return static_cast<double>(count) + static_cast<double>(remaining) < threshold;
}

// Counts the finished resamples of the batch in order, as far as they go,
// to find early where the count stops, or where it can no longer stop.
// Calling thread only: the workers only compute (counting there too cost
// them more in cache traffic than the earlier stops saved).
void countInOrder(ComputationState& s) {
    int next = s.batchCounted;
    int count = s.batchCount;
    const int needed = s.batchNeeded.load(std::memory_order_relaxed);
    while (next < needed && resultReady(s, next)) {
        if (resultOf(s, next) >= s.batchObserved) ++count;
        ++next;
        if (!(count < s.batchThreshold) ||
            outcomeDecided(count, s.batchSize - next + s.batchLater, s.batchThreshold)) {
            s.batchNeeded.store(next, std::memory_order_release);
            // The generator's history after the batch is a jump over these
            // `next` resamples: its matrices come into the cache while the
            // resamples still running finish.
            s.jumps.Prefetch(next);
            // The resamples after it are not needed: no thread claims them.
            s.pool->Close();
            break;
        }
    }
    s.batchCounted = next;
    s.batchCount = count;
}

// Asks for the cache lines of bytes at p, without waiting for them.
void prefetchLines(const void* p, std::size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(c + k);
}

// One resample of a batch, on any thread: its words are drawn from the
// batch's starting history by a jump over the resamples before it (or
// straight on from the thread's own previous resample), so no thread waits
// for another to draw.
void computeBatchItem(void* context, int item, int slot) {
    ComputationState& s = *static_cast<ComputationState*>(context);
    // Past the resample at which the count in order already stops: not
    // needed (nor drawn).
    if (item >= s.batchNeeded.load(std::memory_order_acquire)) return;
    ThreadWork& w = s.work[slot];
    if (w.batch != s.batchNumber) {
        w.batch = s.batchNumber;
        w.lastItem = -1;
    }
    const int rows = 2 * s.nbIndividuals;
    std::uint32_t* words = w.words.data();
    if (w.lastItem < 0) {
        // This thread's first resample of the batch: the fit's lists were
        // just written on the calling thread's core. Asking for all their
        // cache lines at once, while the words are drawn, waits for one
        // transfer instead of one after the other as the sums reach them.
        prefetchLines(s.fit.activePairs.data(), s.fit.activePairs.size() * sizeof(double));
        prefetchLines(s.fit.active.data(), s.fit.active.size() * sizeof(int));
    }
    if (w.lastItem >= 0 && w.lastItem < item) {
        // From the history after this thread's previous resample, over the
        // resamples other threads took meanwhile: mostly a short jump,
        // whose matrix stays in the cache (the long ones from the batch's
        // start would each read another).
        const int skipped = item - w.lastItem - 1;
        if (skipped == 0) {
            std::copy(words + rows, words + rows + kHistory, words);
        } else {
            std::uint32_t history[kHistory];
            s.jumps.Jump(skipped, words + rows, history);
            std::copy(history, history + kHistory, words);
        }
    } else {
        s.jumps.Jump(item, s.batchHistory, words);
    }
    GlibcRandom::Extend(words, rows);
    w.lastItem = item;
    ++w.computed;
    ResultLine& line = s.results[item / ResultLine::kClaim];
    line.statistic[item % ResultLine::kClaim] = slotStatistic(s, slot);
    line.batch[item % ResultLine::kClaim].store(s.batchNumber, std::memory_order_release);
    // The calling thread counts in order at the end of each line of results
    // (reading the workers' results then costs one cache-line transfer per
    // line), and after every resample once the count nears the threshold
    // or the point where it can no longer reach it, so that the stop (or
    // that point) is found early and little is computed past it.
    if (slot == 0 &&
        (item + 1 == s.batchSize || (item + 1) % ResultLine::kClaim == 0 ||
         s.batchCount + kNearStop >= s.batchThreshold ||
         outcomeDecided(s.batchCount, s.batchSize - s.batchCounted + s.batchLater - kNearStop,
                        s.batchThreshold)))
        countInOrder(s);
}

// The observed statistic, by the calling thread while the workers start
// on the resamples.
void computeObserved(void* context) {
    ComputationState& s = *static_cast<ComputationState*>(context);
    s.batchObserved = gradientStatistic(
        s.packedCodes.data(), s.nbLoci, s.nbIndividuals, s.nbAlleles, s.identityOffsets.data(),
        s.fit.coefficients.data(), s.fit.active.data(), s.activeCount, s.work[0].sums.data());
}

// Makes the pool and the per-thread storage match the thread count.
void prepareThreads(ComputationState& s, int threads) {
    const int rows = 2 * s.nbIndividuals;
    if (threads > 1) {
        if (s.pool == nullptr) s.pool = std::make_unique<ResamplePool>();
        if (s.pool->Workers() != threads - 1) s.pool->Start(threads - 1);
    } else if (s.pool != nullptr) {
        s.pool.reset();
    }
    if (s.work.size() != static_cast<std::size_t>(threads)) {
        for (const ThreadWork& w : s.work) s.resamplesComputed += w.computed;
        s.work = std::vector<ThreadWork>(threads);
        for (ThreadWork& w : s.work) {
            w.sums.assign(2 * static_cast<std::size_t>(s.nbAlleles + 1), 0.0);
            w.offsets.assign(rows, 0);
            w.words.assign(kHistory + static_cast<std::size_t>(rows), 0u);
        }
    }
    // No larger than a test's resamples: the jumps prepared (and their
    // cost at set-up) follow the batch.
    const int batch = threads > 1 ? std::max(2, std::min(kMaxBatch, s.nbPermutations)) : 1;
    if (s.maxBatch != batch) {
        s.maxBatch = batch;
        s.results = std::make_unique<ResultLine[]>(
            static_cast<std::size_t>((batch + ResultLine::kClaim - 1) / ResultLine::kClaim));
        s.batchNumber = 0;
    }
    if (threads > 1 && !s.jumps.Prepared(rows, batch)) s.jumps.Prepare(rows, batch);
}

// Computes the observed statistic of the current fit into `observed` and
// returns the number of resamples at least as extreme, drawn while that
// number is below `threshold`, at most nbPermutations of them. With several
// threads the resamples are computed ahead in batches and counted in
// order: the count stops exactly where one resample after the other would
// stop, and the generator continues right after the last resample counted.
int countExtremeResamples(ComputationState& s, double& observed, double threshold, int threads) {
    const int rows = 2 * s.nbIndividuals;
    const int permutations = s.nbPermutations;
    int count = 0;
    if (threads <= 1) {
        observed = gradientStatistic(s.packedCodes.data(), s.nbLoci, s.nbIndividuals,
                                     s.nbAlleles, s.identityOffsets.data(),
                                     s.fit.coefficients.data(), s.fit.active.data(),
                                     s.activeCount, s.work[0].sums.data());
        std::uint32_t* words = s.work[0].words.data();
        s.random.History(words);
        for (int done = 0; done < permutations && count < threshold; ++done) {
            if (outcomeDecided(count, permutations - done, threshold)) {
                // Drawn (the generator goes on past them), not computed.
                for (; done < permutations; ++done) {
                    GlibcRandom::Extend(words, rows);
                    std::copy(words + rows, words + rows + kHistory, words);
                }
                break;
            }
            GlibcRandom::Extend(words, rows);
            if (slotStatistic(s, 0) >= observed) ++count;
            std::copy(words + rows, words + rows + kHistory, words);
            ++s.resamplesComputed;
        }
        s.random.SetHistory(words);
        return count;
    }
    if (!(permutations > 0 && count < threshold)) {
        // No resample to draw.
        computeObserved(&s);
        observed = s.batchObserved;
        return count;
    }
    s.random.History(s.batchHistory);
    int done = 0;
    int batches = 0;
    int stalls = 0;
    bool first = true;
    // Resamples past the stop are skipped as soon as the count in order
    // finds it, so a large batch wastes at most those already in hand.
    while (done < permutations && count < threshold) {
        if (outcomeDecided(count, permutations - done, threshold)) {
            // Drawn (the generator goes on past them), not computed.
            if (first) computeObserved(&s);
            while (done < permutations) {
                const int step = std::min(s.maxBatch, permutations - done);
                std::uint32_t next[kHistory];
                s.jumps.Jump(step, s.batchHistory, next);
                std::copy(next, next + kHistory, s.batchHistory);
                done += step;
            }
            break;
        }
        const int size = s.maxBatch < permutations - done ? s.maxBatch : permutations - done;
        ++batches;
        ++s.batchesRun;
        s.batchNeeded.store(size, std::memory_order_relaxed);
        nextBatchNumber(s);
        s.batchSize = size;
        s.batchCounted = 0;
        s.batchCount = count;
        s.batchThreshold = threshold;
        s.batchLater = permutations - done - size;
        if (s.pool->Run(size, &computeBatchItem, &s, first ? &computeObserved : nullptr,
                        kClaim, ResultLine::kClaim))
            ++stalls;
        first = false;
        // Every resample before batchNeeded is done: the count goes on from
        // where it stood to the stop, to where the outcome is decided (the
        // rest is drawn at the top of the loop), or to the end of the batch.
        countInOrder(s);
        const int used = s.batchCounted;
        count = s.batchCount;
        done += used;
        // The generator's history after the last resample counted.
        std::uint32_t next[kHistory];
        s.jumps.Jump(used, s.batchHistory, next);
        std::copy(next, next + kHistory, s.batchHistory);
    }
    observed = s.batchObserved;
    s.random.SetHistory(s.batchHistory);
    // Mostly waiting for workers that do not get a core: the machine is
    // busy; go on alone for a while, then try again, waiting twice as long
    // each time the machine is still busy.
    if (s.adaptiveThreads && batches > 0) {
        if (2 * stalls > batches) {
            s.soloTests = s.soloSpan;
            if (s.soloSpan < 8192) s.soloSpan *= 2;
        } else {
            s.soloSpan = 64;
        }
    }
    return count;
}

}  // namespace

int resolvedThreads(ComputationState& s) {
    int n = s.threads > 0 ? s.threads : requestedThreads;
    if (n <= 0) {
        // Found once per computation, at its first test.
        if (s.availableCores <= 0) s.availableCores = availableCores();
        n = s.availableCores;
    }
    if (n <= 0) n = 1;
    return n < 256 ? n : 256;
}

void setComputationThreads(int n) { requestedThreads = n < 0 ? 0 : n; }
int computationThreads() { return requestedThreads; }

void prepareWorkspace(ComputationState& s) {
    const int rows = s.alleleCodes.nx;
    const int loci = s.alleleCodes.ny;
    s.packedCodes.assign(static_cast<std::size_t>(rows > 0 ? rows : 0) * (loci > 0 ? loci : 0), 0);
    s.identityOffsets.assign(rows > 0 ? rows : 0, 0);
    for (int j = 0; j < rows; ++j) {
        s.identityOffsets[j] = j * loci;
        for (int i = 0; i < loci; ++i)
            s.packedCodes[static_cast<std::size_t>(j) * loci + i] = 2 * s.alleleCodes(j, i);
    }
    const int n = s.coordinates != nullptr && s.coordinates->hasStorage() ? s.coordinates->nx : 0;
    // The individuals' rows in one block, read at every test.
    s.points.assign(3 * static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3 && c < s.coordinates->ny; ++c)
            s.points[3 * static_cast<std::size_t>(i) + c] = (*s.coordinates)(i, c);
    if (s.distances.size() != static_cast<std::size_t>(n)) s.distances.assign(n, 0.0);
    s.fit.weights.assign(n, 0.0);
    s.fit.weighted.assign(3 * static_cast<std::size_t>(n), 0.0);
    s.fit.coefficients.assign(2 * static_cast<std::size_t>(n), 0.0);
    s.fit.active.clear();
    s.fit.active.reserve(n);
    s.fit.activePairs.clear();
    s.fit.activePairs.reserve(2 * static_cast<std::size_t>(n));
    // Per-thread storage is sized at the first test (prepareThreads).
    s.work.clear();
    s.jumps.Clear();
    s.maxBatch = 0;
}

bool testBandwidth(ComputationState& s, double x0, double y0, double h) {
    // prepareWorkspace gives the points and the distances the same length.
    const int n = static_cast<int>(s.points.size() / 3);
    gaussianWeights(s.distances.data(), n, h, s.fit.weights.data());
    if (!gradientCoefficientsOf(PackedRows{s.points.data()}, n, x0, y0, s.fit)) return false;
    // Threads only pay off when there are resamples to share out.
    const int threads = s.nbPermutations > 1 ? resolvedThreads(s) : 1;
    prepareThreads(s, threads);
    int useThreads = threads;
    if (s.soloTests > 0) {
        --s.soloTests;
        useThreads = 1;
    }
    s.activeCount = static_cast<int>(
        std::lower_bound(s.fit.active.begin(), s.fit.active.end(), s.nbIndividuals) -
        s.fit.active.begin());
    const double threshold = s.nbPermutations * s.alpha;
    double observed = 0.0;
    const int count = countExtremeResamples(s, observed, threshold, useThreads);
    s.observedStatistic = observed;
    return count < threshold;
}

double searchBandwidth(const std::function<bool(double)>& test, double precision, double start,
                       double limit) {
    const double p = precision;
    // A step that is not positive would never end the search.
    if (!(p > 0.0)) return limit;
    double h = start;
    while (test(h)) {
        if (h <= p) return 0.0;
        limit = h;
        const double next = (h > 4.0 * p) ? h - 4.0 * p : h - p;
        // A step lost in rounding would test the same bandwidth forever.
        if (!(next < h)) return h;
        h = next;
    }
    for (;;) {
        const double next = p + h;
        if (next >= limit) return limit;
        if (!(next > h)) return limit;
        h = next;
        if (test(h)) return h;
    }
}

double searchBandwidth(ComputationState& s, double x0, double y0, double start, double limit) {
    return searchBandwidth([&](double h) { return testBandwidth(s, x0, y0, h); }, s.precision,
                           start, limit);
}

// -------------------------------------------------------------------- sweep

long long computedResamples(const ComputationState& s) {
    long long n = s.resamplesComputed;
    for (const ThreadWork& w : s.work) n += w.computed;
    return n;
}

void computeMap(ComputationState& s) {
    if (!s.active || s.sweeping) return;
    if (s.xIndex >= s.nbColumns) return;
    s.sweeping = true;
    const unsigned setUp = s.setUps;
    SweepReceiver* dialog = s.progressDialog;
    const double p = s.precision;
    bool stop = false;
    while (s.xIndex < s.nbColumns) {
        while (s.yIndex < s.nbLines) {
            double start = s.maxBandwidth;
            if (s.yIndex > 0) {
                const double b = (*s.bandwidthGrid)(s.xIndex, s.yIndex - 1);
                start = (b > p) ? b - p : b;
            }
            const double x0 = s.xGrid(s.xIndex, 0);
            const double y0 = s.yGrid(s.yIndex, 0);
            squaredDistancesOf(PackedRows{s.points.data()}, static_cast<int>(s.points.size() / 3),
                               s.distances.data(), x0, y0, s.geographic);
            const double result = searchBandwidth(s, x0, y0, start, p + s.maxBandwidth);
            (*s.bandwidthGrid)(s.xIndex, s.yIndex) = result;
            (*s.systemicGrid)(s.xIndex, s.yIndex) = s.observedStatistic;
            ++s.yIndex;
            if (dialog != nullptr) {
                dialog->SetProgress(s.yIndex, s.xIndex);
                dialog->YieldStep();
                // The computation may have been released (or replaced) by
                // an event handler that ran during the yield: stop touching it.
                if (!s.active || s.setUps != setUp) {
                    s.sweeping = false;
                    return;
                }
                if (!dialog->IsRunning()) {
                    stop = true;
                    break;
                }
            }
        }
        if (dialog != nullptr) dialog->SaveResults();
        if (s.yIndex == s.nbLines) {
            ++s.xIndex;
            if (s.xIndex != s.nbColumns) s.yIndex = 0;
        }
        if (s.mainWindow != nullptr) s.mainWindow->LoadBandwidthMap();
        if (dialog != nullptr) {
            dialog->SetProgress(s.yIndex, s.xIndex);
            if (s.xIndex == s.nbColumns && s.yIndex == s.nbLines)
                dialog->ShowCompleted();
            else if (stop)
                dialog->ShowPaused();
            dialog->Update();
        }
        if (stop) break;
    }
    s.sweeping = false;
}
