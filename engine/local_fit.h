// The local fit: squared distances of the individuals to a grid cell,
// their Gaussian weights, and the weighted least-squares plane whose X and
// Y slopes give every individual's pair of coefficients.
#pragma once

#include <vector>

// km squared per square degree: (pi x pi) x 1255.5211111111112.
extern const double degreeScale;

// Working storage of one tested bandwidth, sized once per computation.
struct LocalFit {
    std::vector<double> weights;       // per individual
    std::vector<double> weighted;      // weighted transposed design, 3 x n: (j, i) at j * n + i
    // Per individual i: its weight in the X slope at 2 i, in the Y slope at 2 i + 1.
    std::vector<double> coefficients;
    // The individuals, ascending, whose two coefficients are not both zero.
    // The others add only zeros to the allele sums, and adding a zero
    // leaves a sum unchanged: the sums start at +0 and so are never -0.
    std::vector<int> active;
    // Their coefficient pairs, in the same order.
    std::vector<double> activePairs;
};

// Squared distance of each of the n individuals, whose rows (1, X, Y) lie
// one after the other in `points`, to (x0, y0): plane units squared, or km
// squared when geographic is not 0 (coordinates in degrees).
void squaredDistances(const double* points, int n, double* distances, double x0, double y0,
                      int geographic);
// weights[i] = exp(-(distances[i] / ((h x h) x 2))) for i below n.
void gaussianWeights(const double* distances, int n, double h, double* weights);
// false where the straightforward elimination's determinant of `normal` is
// 0; otherwise its inverse, bit for bit that elimination's.
bool invertNormalMatrix(const double normal[3][3], double inverse[3][3]);
// Weighted least-squares plane at (x0, y0) over the n rows of `points` with
// fit.weights; fills fit.coefficients, fit.active and fit.activePairs.
// false when the normal matrix is singular (no coefficients). `wide`: the
// normal matrix with AVX2 (where the processor has it), the same bits.
bool gradientCoefficients(const double* points, int n, double x0, double y0, LocalFit& fit,
                          bool wide);
