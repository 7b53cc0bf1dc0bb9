// The publication figure of one map, drawn once with Cairo and written as
// PNG, SVG or PDF: title, the cells north up with the study area's aspect
// ratio kept, axes with their names (and units) and tick values, the legend
// strip with its tick values, the "not computed" swatch, the "outside the
// sampled area" hatch when cells are masked and, for the bandwidth map, the
// "nothing significant" value; on projected data a scale bar and a north
// arrow; the caption line of settings under it; the sample points (and
// their identifiers) on request.
#pragma once

#include <string>
#include <vector>

#include <cairo.h>

#include "maps/colour_scale.h"
#include "maps/map_source.h"

struct FigureOptions {
    MapKind kind = MapKind::Bandwidth;
    ScaleKind scale = ScaleKind::Full;
    Ramp ramp = kDefaultRamp;
    bool points = false;
    bool labels = false;   // the identifiers beside the points (points implied)
    bool caption = true;   // the line of settings under the figure
    // The size: PNG in pixels (width or height or both; 0: the natural
    // size), or the natural size at `dpi` (a point is 1/72 inch); PDF and SVG
    // in points.
    double width = 0, height = 0;
    double dpi = 0;
    // A GeoPackage's contour values (in the map's values, as the raster
    // holds them); autoContours: round values picked from the map.
    std::vector<double> contours;
    bool autoContours = false;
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
    Rect outsideSwatch;  // the "outside the sampled area" swatch (w = 0: none)
    std::vector<std::string> caption;  // the caption's lines
    double captionY = 0;               // the top of the first
    double minX = 0, maxX = 0, minY = 0, maxY = 0;  // what the map rectangle spans
    // The centre of cell (x, y), and the height on the strip of a value.
    double cellCentreX(const MapSource& s, int x) const;
    double cellCentreY(const MapSource& s, int y) const;
    double legendY(const ColourScale& scale, double value) const;
};

// The layout in points, the natural size of the figure.
FigureLayout figureLayout(const MapSource& source, const FigureOptions& options = FigureOptions{});
// The colour scale over the shown values (bandwidths in the legend's unit,
// km for metres): colour a cell with colour(shownValue(...)).
ColourScale figureScale(const MapSource& source, const FigureOptions& options);
double shownValue(const MapSource& source, MapKind kind, double value);

// A round length for the scale bar of a map `mapWidth` units wide (in the
// coordinates' units): 1, 2 or 5 times a power of ten, at most a quarter of
// the width.
double scaleBarLength(double mapWidth);

// The size of the written surface (pixels for PNG, points otherwise) and the
// factor from layout points to it, for the options' width, height and dpi.
void figureSurfaceSize(const FigureLayout& layout, const FigureOptions& options, bool png,
                       int& width, int& height, double& factor);

// Draws the figure into a Cairo context whose user space is the layout's.
void drawMapFigure(cairo_t* cr, const MapSource& source, const FigureOptions& options,
                   const FigureLayout& layout);

// "Bandwidth map — NAME" / "Systemic map — NAME".
std::string figureTitle(const MapSource& source, MapKind kind);

// Writes the figure (format by the extension: png, svg, pdf) through a
// temporary file; false with a message.
bool exportMapFigure(const MapSource& source, const FigureOptions& options,
                     const std::string& path, std::string& error);
