// The figure's layout: where the map, the legend and the swatch go, the
// colour scale and the title. The drawing itself, with Cairo, is in
// maps/figure_drawing.cpp (the import and export module).
#include "maps/map_figure.h"

#include <algorithm>
#include <cmath>

#include "maps/raster_export.h"

namespace {

constexpr double kLeft = 90, kTop = 50, kRight = 230, kBottom = 70;
constexpr double kMapWidth = 600, kMapHeight = 520;
constexpr double kLegendWidth = 22, kLegendMinHeight = 200;

}  // namespace

double FigureLayout::cellCentreX(const MapSource& s, int x) const {
    return map.x + (x + 0.5) * map.w / s.columns;
}
double FigureLayout::cellCentreY(const MapSource& s, int y) const {
    return map.y + (s.lines - 1 - y + 0.5) * map.h / s.lines;
}
double FigureLayout::legendY(const ColourScale& scale, double value) const {
    return legend.y + legend.h * (1.0 - scale.position(value));
}

FigureLayout figureLayout(const MapSource& source) {
    FigureLayout l;
    const std::array<double, 6> t = rasterGeoTransform(source);
    l.minX = t[0];
    l.maxX = t[0] + t[1] * source.columns;
    l.maxY = t[3];
    l.minY = t[3] + t[5] * source.lines;
    // Degrees of longitude shrink with the latitude: the figure keeps the
    // study area's shape at its middle latitude.
    double kx = 1.0;
    if (source.geographic) {
        const double lat = (l.minY + l.maxY) / 2 * M_PI / 180;
        kx = std::max(0.05, std::cos(lat));
    }
    const double ex = (l.maxX - l.minX) * kx, ey = l.maxY - l.minY;
    const double s = std::min(kMapWidth / ex, kMapHeight / ey);
    l.map = Rect{kLeft, kTop, std::round(ex * s), std::round(ey * s)};
    l.map.w = std::max(l.map.w, 1.0);
    l.map.h = std::max(l.map.h, 1.0);
    l.legend = Rect{l.map.x + l.map.w + 40, kTop + 20, kLegendWidth,
                    std::max(kLegendMinHeight, l.map.h - 120)};
    l.swatch = Rect{l.legend.x, l.legend.y + l.legend.h + 20, kLegendWidth, 14};
    l.width = l.legend.x + kRight;
    l.height = std::max(l.map.y + l.map.h + kBottom, l.swatch.y + l.swatch.h + 80);
    return l;
}

ColourScale figureScale(const MapSource& source, const FigureOptions& options) {
    return makeColourScale(source.computedValues(options.kind), options.scale,
                           options.kind == MapKind::Bandwidth);
}

std::string figureTitle(const MapSource& source, MapKind kind) {
    return std::string(kind == MapKind::Bandwidth ? "Bandwidth map" : "Systemic map") +
           " \u2014 " + source.projectName;
}
