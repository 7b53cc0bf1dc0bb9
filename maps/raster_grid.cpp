// Where a raster's cells lie: the geotransform of the map's grid (no GDAL
// needed for it).
#include <vector>

#include "maps/raster_export.h"

namespace {

double stepOf(const std::vector<double>& positions) {
    if (positions.size() < 2) return 0.0;
    return (positions.back() - positions.front()) / static_cast<double>(positions.size() - 1);
}

}  // namespace

std::array<double, 6> rasterGeoTransform(const MapSource& source) {
    double sx = stepOf(source.xs), sy = stepOf(source.ys);
    if (!(sx > 0.0)) sx = sy > 0.0 ? sy : 1.0;
    if (!(sy > 0.0)) sy = sx;
    const double minX = source.xs.empty() ? 0.0 : source.xs.front();
    const double maxY = source.ys.empty() ? 0.0 : source.ys.back();
    return {minX - sx / 2, sx, 0.0, maxY + sy / 2, 0.0, -sy};
}
