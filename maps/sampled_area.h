// The sampled area: which cells of a map lie far from every sampled
// individual, where the kernel only extrapolates. Such cells are masked
// out of the pictures, rasters, tables and colour scales; the computation
// itself does not change.
#pragma once

#include <string>
#include <vector>

enum class MaskKind {
    none,      // every cell shown
    hull,      // the convex hull of the sampled locations grown by a margin
    distance   // cells within a distance of some sampled location
};

struct MaskSpec {
    MaskKind kind = MaskKind::none;
    // The hull's margin (below 0: the project's precision) or the distance,
    // in the units of the bandwidths (km in geographic mode, coordinate
    // units otherwise).
    double distance = -1.0;
};

// "none", "hull", "hull M", "distance D" (M, D plain decimal numbers, not
// negative). false with a message otherwise.
bool parseMaskSpec(const std::string& text, MaskSpec& out, std::string& error);
// The text parseMaskSpec reads back ("hull" without a margin of its own).
std::string maskSpecText(const MaskSpec& spec);

// outside[x][y] (1: outside the sampled area) for the grid positions xs
// (along X) and ys (along Y). Distances are plane distances; in geographic
// mode on a flat map of the area (east-west km shrinking with the cosine of
// the middle latitude), in km. `precision` is the hull's default margin.
// Empty (nothing outside) for MaskKind::none or without sampled locations.
std::vector<std::vector<unsigned char>> sampledAreaOutside(
    const std::vector<double>& xs, const std::vector<double>& ys,
    const std::vector<double>& sampleX, const std::vector<double>& sampleY, bool geographic,
    const MaskSpec& spec, double precision);
