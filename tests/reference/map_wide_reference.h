// A straightforward map-wide check for comparisons: the null maps'
// permutations and seeds from their documented recipe, the maps measured
// and compared cell by cell with plain loops, and the Benjamini-Hochberg
// procedure by its definition, every cell against every threshold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "engine/computation.h"
#include "engine/my_matrix.h"

namespace reference {

inline std::uint64_t splitMix(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Null map k's word: splitmix64(splitmix64(seed) + k).
inline std::uint64_t nullWord(std::uint32_t seed, int k) {
    return splitMix(splitMix(seed) + static_cast<std::uint64_t>(k));
}

// The permuted coordinates: an order shuffled from the identity, from the
// last individual down, i swapping with floor(draw x (i + 1) / 2^64), the
// d-th draw splitmix64(word + d x golden); individual i then sits where
// individual order[i] was sampled.
inline myMatrix<double> permuteCoordinates(const myMatrix<double>& coordinates,
                                           std::uint64_t word) {
    const int n = coordinates.nx;
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    int draws = 0;
    for (int i = n - 1; i >= 1; --i) {
        const std::uint64_t draw = splitMix(word + static_cast<std::uint64_t>(draws++) *
                                                       0x9E3779B97F4A7C15ULL);
        const unsigned __int128 scaled = static_cast<unsigned __int128>(draw) * (i + 1);
        const int j = static_cast<int>(scaled >> 64);
        const int t = order[i];
        order[i] = order[j];
        order[j] = t;
    }
    myMatrix<double> out(n, coordinates.ny, 0.0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < coordinates.ny; ++c) out(i, c) = coordinates(order[i], c);
    return out;
}

// A value as "%g" writes it into the project file and strtod reads it back.
inline double asWritten(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return std::strtod(text, nullptr);
}

struct Measures {
    long long significant = 0;
    double median = 0.0;
};

// Significant: below the "nothing significant" value precision + maximum.
inline Measures measure(const myMatrix<double>& grid, double precision, double maxBandwidth) {
    Measures m;
    std::vector<double> values;
    for (int x = 0; x < grid.nx; ++x) {
        for (int y = 0; y < grid.ny; ++y) {
            const double v = asWritten(grid(x, y));
            values.push_back(v);
            if (v < asWritten(precision + maxBandwidth)) ++m.significant;
        }
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n > 0) m.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    return m;
}

// Per cell (x * lines + y), the null maps whose bandwidth there is at most
// the observed one.
inline std::vector<int> cellHits(const myMatrix<double>& observed,
                                 const std::vector<myMatrix<double>>& nullMaps) {
    std::vector<int> hits;
    for (int x = 0; x < observed.nx; ++x) {
        for (int y = 0; y < observed.ny; ++y) {
            int count = 0;
            for (const myMatrix<double>& map : nullMaps)
                if (asWritten(map(x, y)) <= asWritten(observed(x, y))) ++count;
            hits.push_back(count);
        }
    }
    return hits;
}

// Benjamini-Hochberg by its definition: a p-value is significant when some
// p-value t at least as large has t <= R(t) q / m, R(t) the number of
// p-values at most t (written t m <= R(t) q).
inline std::vector<unsigned char> benjaminiHochberg(const std::vector<double>& p, double q) {
    const std::size_t m = p.size();
    std::vector<unsigned char> out(m, 0);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            if (p[j] < p[i]) continue;
            std::size_t atMost = 0;
            for (std::size_t k = 0; k < m; ++k) atMost += p[k] <= p[j] ? 1 : 0;
            if (p[j] * static_cast<double>(m) <= static_cast<double>(atMost) * q) {
                out[i] = 1;
                break;
            }
        }
    }
    return out;
}

}  // namespace reference
