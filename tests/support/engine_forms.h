// Forms of the engine's operations that only tests and the benchmark use:
// the distances and the fit over a coordinate matrix (the engine works on
// its packed copy of the rows, DataLayout::points), and a resample's rows
// drawn one gene copy at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/glibc_random.h"
#include "engine/local_fit.h"
#include "engine/my_matrix.h"
#include "engine/statistic.h"

namespace support {

// The rows (column 0, X, Y) of the matrix one after the other.
inline std::vector<double> packedRows(const myMatrix<double>& coordinates) {
    std::vector<double> points(3 * static_cast<std::size_t>(coordinates.nx > 0 ? coordinates.nx : 0));
    for (int i = 0; i < coordinates.nx; ++i)
        for (int c = 0; c < 3 && c < coordinates.ny; ++c) points[3 * i + c] = coordinates(i, c);
    return points;
}

inline void squaredDistances(const myMatrix<double>& coordinates, double* distances, double x0,
                             double y0, int geographic) {
    const std::vector<double> points = packedRows(coordinates);
    ::squaredDistances(points.data(), coordinates.nx, distances, x0, y0, geographic);
}

// The fit over every row of the matrix, with AVX2 where the processor has
// it unless `wide` is false.
inline bool gradientCoefficients(const myMatrix<double>& coordinates, double x0, double y0,
                                 LocalFit& fit, bool wide = true) {
    const std::vector<double> points = packedRows(coordinates);
    return ::gradientCoefficients(points.data(), coordinates.nx, x0, y0, fit,
                                  statisticKernels(wide).wide);
}

// A resample: for each of the rows gene copies in order, one generator
// word; the copy becomes source row s = (word >> 1) mod rows, given as its
// offset rowStarts[s]. (word >> 1 is the value rand() returns.)
inline void resampleRows(const std::uint32_t* words, int rows, const int* rowStarts,
                         int* rowOffsets) {
    const RowRemainder remainder(rows);
    for (int j = 0; j < rows; ++j) rowOffsets[j] = rowStarts[remainder.Row(words[j] >> 1)];
}

// The same, drawing from the generator itself, offsets s x stride.
inline void resampleRows(GlibcRandom& random, int rows, int stride, int* rowOffsets) {
    const RowRemainder remainder(rows);
    for (int j = 0; j < rows; ++j)
        rowOffsets[j] =
            static_cast<int>(remainder.Row(static_cast<std::uint32_t>(random.Next()))) * stride;
}

}  // namespace support
