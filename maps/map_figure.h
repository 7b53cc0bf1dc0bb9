// The publication figure of one map, drawn once with Cairo and written as
// PNG, SVG or PDF: title, the cells north up with the study area's aspect
// ratio kept, axes with their names and tick values, the legend strip with
// its tick values, the "not computed" swatch and, for the bandwidth map,
// the "nothing significant" value; the sample points on request.
#pragma once

#include <string>

#include "maps/colour_scale.h"
#include "maps/map_source.h"

struct FigureOptions {
    MapKind kind = MapKind::Bandwidth;
    ScaleKind scale = ScaleKind::Full;
    bool points = false;
    // An export that must hold the cells significant after the map-wide
    // check (a GeoPackage always does; a GeoTIFF and a table do whenever
    // the project has the check): refused when the project has none on its
    // map's grid.
    bool significant = false;
};

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

// Where everything goes, in pixels (PNG) or points (SVG, PDF).
struct FigureLayout {
    double width = 0, height = 0;
    Rect map;     // the cells
    Rect legend;  // the ramp strip: the scale's low at the bottom, high at the top
    Rect swatch;  // the "not computed" swatch
    double minX = 0, maxX = 0, minY = 0, maxY = 0;  // what the map rectangle spans
    // The centre of cell (x, y), and the height on the strip of a value.
    double cellCentreX(const MapSource& s, int x) const;
    double cellCentreY(const MapSource& s, int y) const;
    double legendY(const ColourScale& scale, double value) const;
};

FigureLayout figureLayout(const MapSource& source);
ColourScale figureScale(const MapSource& source, const FigureOptions& options);

// "Bandwidth map — NAME" / "Systemic map — NAME".
std::string figureTitle(const MapSource& source, MapKind kind);

// Writes the figure (format by the extension: png, svg, pdf) through a
// temporary file; false with a message.
bool exportMapFigure(const MapSource& source, const FigureOptions& options,
                     const std::string& path, std::string& error);
