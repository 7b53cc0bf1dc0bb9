/*
 * Lays out, draws and writes the publication figure of one map with Cairo. figureLayout turns the
 * source's georeferenced extent into rectangles in points for the map, legend strip, swatches and
 * caption. figureScale builds the colour scale over the shown values. drawMapFigure paints
 * everything into a context whose user space is that layout. exportMapFigure sizes the surface
 * through figureSurfaceSize, scales and centres the layout on it, draws, and moves the finished
 * file into place from a temporary.
 */
#include "maps/map_figure.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "maps/map_units.h"

#include "maps/output_file.h"
#include "maps/raster_export.h"

#if defined(__SANITIZE_ADDRESS__)
// Defined only under AddressSanitizer, so the suppression list below exists only in those builds.
#define TARNIVO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNIVO_LEAK_CHECKED 1
#endif
#endif
#ifdef TARNIVO_LEAK_CHECKED
// Fontconfig, behind Cairo's text, keeps its font configuration until the
// process ends: not a leak of this program's. The leak checker reads this
// list in every program that draws a figure.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

// Margins in points around the map: left room for the y ticks and axis name, top for the title,
// bottom for the x ticks and axis name. kRight is added past the legend's left edge for its tick
// labels and texts.
constexpr double kLeft = 90, kTop = 50, kRight = 230, kBottom = 70;
// The box the map is fitted into with its aspect ratio kept; one side reaches it, the other may be
// shorter.
constexpr double kMapWidth = 600, kMapHeight = 520;
constexpr double kLegendWidth = 22, kLegendMinHeight = 200;
// Caption text size and the advance between caption lines.
constexpr double kCaptionFont = 9, kCaptionLine = 13;
constexpr Rgb kOutsideColour{250, 250, 250};
constexpr Rgb kHatchColour{190, 190, 190};

// Rgb channels run 0 to 255; Cairo takes 0 to 1.
void setColour(cairo_t* cr, const Rgb& c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void text(cairo_t* cr, const std::string& s, double x, double y, double alignX, double alignY) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - e.x_bearing - e.width * alignX, y - e.y_bearing - e.height * alignY);
    cairo_show_text(cr, s.c_str());
}

// The pen advance, not the ink width, so trailing spaces and side bearings count.
double textWidth(cairo_t* cr, const std::string& s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance;
}

std::string legendName(const MapSource& s, MapKind kind) {
    if (kind == MapKind::Systemic) return "Systemic statistic";
    return s.units.bandwidthName();
}

// The caption split into lines of at most `width` points at ", ".
std::vector<std::string> captionLines(const std::string& caption, double width) {
    std::vector<std::string> lines;
    if (caption.empty()) return lines;
    // A 1 x 1 scratch surface only for measuring text at the caption size, so lines can be wrapped
    // before any output surface exists.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kCaptionFont);
    std::string line;
    std::size_t start = 0;
    // Each piece between ", " is added to the current line. When the joined text is wider than
    // width, the line is pushed with a trailing comma and the piece starts the next line. A lone
    // piece wider than width still forms its own line. Example: "a, b, c" where only "a, b" fits
    // gives "a, b," and "c".
    while (start < caption.size()) {
        std::size_t end = caption.find(", ", start);
        const std::string piece =
            caption.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string joined = line.empty() ? piece : line + ", " + piece;
        if (!line.empty() && textWidth(cr, joined) > width) {
            lines.push_back(line + ",");
            line = piece;
        } else {
            line = joined;
        }
        if (end == std::string::npos) break;
        start = end + 2;
    }
    if (!line.empty()) lines.push_back(line);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return lines;
}

// Light diagonal lines over the cells outside the sampled area.
void hatchOutside(cairo_t* cr, const MapSource& s, const FigureLayout& l) {
    // No mask: nothing to hatch.
    if (s.outside.empty()) return;
    const double cw = l.map.w / s.columns, ch = l.map.h / s.lines;
    cairo_save(cr);
    cairo_new_path(cr);
    // Builds one path from every masked, computed cell, with the same rounded edges the cells are
    // filled with, then clips to it. Not-computed cells keep their own colour unhatched.
    for (int x = 0; x < s.columns; ++x)
        for (int y = 0; y < s.lines; ++y) {
            if (!s.isOutside(x, y) || !s.computed(x, y)) continue;
            // Data rows count from the south, screen rows from the top.
            const int row = s.lines - 1 - y;
            const double x0 = std::round(l.map.x + x * cw), x1 = std::round(l.map.x + (x + 1) * cw);
            const double y0 = std::round(l.map.y + row * ch), y1 = std::round(l.map.y + (row + 1) * ch);
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        }
    cairo_clip(cr);
    setColour(cr, kHatchColour);
    cairo_set_line_width(cr, 0.8);
    // Starting at -h makes the 45-degree lines, each rising h over a run of h, cover the whole map
    // rectangle; they are 7 points apart. Only their parts inside the clip show.
    for (double d = -l.map.h; d < l.map.w; d += 7) {
        cairo_move_to(cr, l.map.x + d, l.map.y + l.map.h);
        cairo_line_to(cr, l.map.x + d + l.map.h, l.map.y);
    }
    cairo_stroke(cr);
    // Drops the clip so later drawing is not confined to the masked cells.
    cairo_restore(cr);
}

// A scale bar at the map's lower left and a north arrow at its upper right,
// on white boxes, for coordinates in metres.
void drawScaleBarAndNorth(cairo_t* cr, const MapSource& s, const FigureLayout& l) {
    // Drawn only for metre coordinates; degrees and unknown units get neither bar nor arrow.
    if (s.units.unit != CoordinateUnit::metres) return;
    const double width = l.maxX - l.minX;
    // Example: a map 100000 m wide gives 20000 m, drawn as a fifth of the map's width.
    const double length = scaleBarLength(width);
    // Also rejects NaN, which fails every comparison.
    if (!(length > 0)) return;
    const double barW = length / width * l.map.w;
    const std::string label = plainNumber(s.units.axisValue(length)) + " km";
    cairo_set_font_size(cr, 10);
    const double x0 = l.map.x + 10, y0 = l.map.y + l.map.h - 12;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    // The white box is as wide as the longer of the bar and its label, so it covers both.
    cairo_rectangle(cr, x0 - 5, y0 - 20, std::max(barW, textWidth(cr, label)) + 10, 28);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // A filled left half and an outline of the whole bar; the 0.5 offsets put the 1-point stroke
    // on whole pixels.
    cairo_rectangle(cr, x0, y0 - 2, barW / 2, 4);
    cairo_fill(cr);
    cairo_rectangle(cr, x0 + 0.5, y0 - 1.5, barW - 1, 4);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    text(cr, label, x0, y0 - 6, 0, 1);

    // The north arrow (grid north: the maps are north up).
    const double ax = l.map.x + l.map.w - 20, ay = l.map.y + 12;
    // The arrow sits under "N": its tip at ay + 12, its base corners at ay + 34 and a notch at ay
    // + 28, all inside the 40-point box from ay - 4.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_rectangle(cr, ax - 11, ay - 4, 22, 40);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, ax, ay + 12);
    cairo_line_to(cr, ax + 7, ay + 34);
    cairo_line_to(cr, ax, ay + 28);
    cairo_line_to(cr, ax - 7, ay + 34);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_font_size(cr, 11);
    text(cr, "N", ax, ay, 0.5, 0);
}

}  // namespace

// Only bandwidths are rescaled, by the units' bandwidthFactor; systemic values pass unchanged.
double shownValue(const MapSource& source, MapKind kind, double value) {
    return kind == MapKind::Bandwidth ? value * source.units.bandwidthFactor() : value;
}

// Zero for non-positive, NaN or infinite widths. Otherwise it takes the largest of 1, 2 or 5 times
// 10^floor(log10(width / 4)) that does not exceed width / 4. The 1e-12 tolerance keeps an exact
// quarter that floating-point rounding lands just above. Example: width 100000 gives a quarter of
// 25000 and magnitude 10000; 10000 and 20000 fit, 50000 does not, so 20000.
double scaleBarLength(double mapWidth) {
    if (!(mapWidth > 0) || !std::isfinite(mapWidth)) return 0;
    const double most = mapWidth / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(most)));
    double best = magnitude;
    for (double m : {1.0, 2.0, 5.0})
        if (m * magnitude <= most * (1 + 1e-12)) best = m * magnitude;
    return best;
}

// The order is part of the picture. Cells and legend fills come first without antialiasing; the
// hatch, points and scale bar then lie over them. Frames, ticks and texts come last, so nothing is
// painted over them.
void drawMapFigure(cairo_t* cr, const MapSource& s, const FigureOptions& o, const FigureLayout& l) {
    const ColourScale scale = figureScale(s, o);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    // Cells, without blended edges.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Indexed [column][line], as the cell loop reads them.
    const auto& values = s.values(o.kind);
    const double cw = l.map.w / s.columns, ch = l.map.h / s.lines;
    for (int x = 0; x < s.columns; ++x) {
        const double x0 = std::round(l.map.x + x * cw), x1 = std::round(l.map.x + (x + 1) * cw);
        for (int y = 0; y < s.lines; ++y) {
            const int row = s.lines - 1 - y;  // north up
            const double y0 = std::round(l.map.y + row * ch);
            const double y1 = std::round(l.map.y + (row + 1) * ch);
            // Not computed wins over outside, which wins over the value's colour; masked cells
            // thus never show a value colour.
            setColour(cr, !s.computed(x, y) ? kNotComputedColour
                          : s.isOutside(x, y) ? kOutsideColour
                                              : scale.colour(shownValue(s, o.kind, values[x][y])));
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            cairo_fill(cr);
        }
    }
    // The legend strip, one slice per unit of height.
    const int slices = std::max(1, static_cast<int>(std::round(l.legend.h)));
    for (int i = 0; i < slices; ++i) {
        const double p = 1.0 - (i + 0.5) / slices;
        setColour(cr, rampColour(o.ramp, scale.inverted ? 1.0 - p : p));
        cairo_rectangle(cr, l.legend.x, std::round(l.legend.y + i * l.legend.h / slices), l.legend.w,
                        std::round(l.legend.y + (i + 1) * l.legend.h / slices) -
                            std::round(l.legend.y + i * l.legend.h / slices));
        cairo_fill(cr);
    }
    setColour(cr, kNotComputedColour);
    cairo_rectangle(cr, l.swatch.x, l.swatch.y, l.swatch.w, l.swatch.h);
    cairo_fill(cr);
    // A zero width means figureLayout found no mask and placed no outside swatch.
    if (l.outsideSwatch.w > 0) {
        setColour(cr, kOutsideColour);
        cairo_rectangle(cr, l.outsideSwatch.x, l.outsideSwatch.y, l.outsideSwatch.w,
                        l.outsideSwatch.h);
        cairo_fill(cr);
    }
    // Antialiasing back on for the diagonal hatch, the points and the text.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    hatchOutside(cr, s, l);
    // The swatch gets the same 7-point, 45-degree hatch as the masked cells.
    if (l.outsideSwatch.w > 0) {
        cairo_save(cr);
        cairo_rectangle(cr, l.outsideSwatch.x, l.outsideSwatch.y, l.outsideSwatch.w,
                        l.outsideSwatch.h);
        cairo_clip(cr);
        setColour(cr, kHatchColour);
        cairo_set_line_width(cr, 0.8);
        for (double d = -l.outsideSwatch.h; d < l.outsideSwatch.w; d += 7) {
            cairo_move_to(cr, l.outsideSwatch.x + d, l.outsideSwatch.y + l.outsideSwatch.h);
            cairo_line_to(cr, l.outsideSwatch.x + d + l.outsideSwatch.h, l.outsideSwatch.y);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    // Labels alone also draw the points.
    if (o.points || o.labels) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_font_size(cr, 8);
        // The loop is bounded by the shorter of the two coordinate lists; a label is drawn only
        // where an identifier exists.
        for (std::size_t p = 0; p < s.sampleX.size() && p < s.sampleY.size(); ++p) {
            // Coordinates map linearly onto the map rectangle, y flipped so maxY is at the top. A
            // zero span yields non-finite positions, which are skipped.
            const double px = l.map.x + (s.sampleX[p] - l.minX) / (l.maxX - l.minX) * l.map.w;
            const double py = l.map.y + (l.maxY - s.sampleY[p]) / (l.maxY - l.minY) * l.map.h;
            if (!std::isfinite(px) || !std::isfinite(py)) continue;
            // Without a new sub-path, the arc would be joined by a line from the previous point.
            cairo_new_sub_path(cr);
            cairo_arc(cr, px, py, 2.5, 0, 2 * M_PI);
            cairo_fill(cr);
            if (o.labels && p < s.sampleIds.size()) text(cr, s.sampleIds[p], px + 4, py - 3, 0, 1);
        }
    }
    drawScaleBarAndNorth(cr, s, l);

    // Frames, axes, ticks and texts in black.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    // Just outside the areas they frame, on whole pixels.
    for (const Rect& r : {l.map, l.legend, l.swatch})
        cairo_rectangle(cr, r.x - 0.5, r.y - 0.5, r.w + 1, r.h + 1);
    if (l.outsideSwatch.w > 0)
        cairo_rectangle(cr, l.outsideSwatch.x - 0.5, l.outsideSwatch.y - 0.5,
                        l.outsideSwatch.w + 1, l.outsideSwatch.h + 1);
    cairo_stroke(cr);

    cairo_set_font_size(cr, 16);
    text(cr, figureTitle(s, o.kind), l.map.x + l.map.w / 2, 18, 0.5, 0);
    cairo_set_font_size(cr, 11);
    const MapUnits& u = s.units;
    // Ticks are chosen in axis units (coordinates times axisFactor) and placed by dividing back.
    // The x labels are measured; the y labels are taken as 11 high.
    const double fx = u.axisFactor();
    const auto widthOf = [cr](const std::string& t) { return textWidth(cr, t); };
    const auto heightOf = [](const std::string&) { return 11.0; };
    for (const AxisTick& t : axisTicks(l.minX * fx, l.maxX * fx, l.map.w, widthOf, 10)) {
        const double px = l.map.x + (t.value / fx - l.minX) / (l.maxX - l.minX) * l.map.w;
        cairo_move_to(cr, px, l.map.y + l.map.h);
        cairo_line_to(cr, px, l.map.y + l.map.h + 5);
        cairo_stroke(cr);
        text(cr, t.text, px, l.map.y + l.map.h + 8, 0.5, 0);
    }
    for (const AxisTick& t : axisTicks(l.minY * fx, l.maxY * fx, l.map.h, heightOf, 8)) {
        const double py = l.map.y + (l.maxY - t.value / fx) / (l.maxY - l.minY) * l.map.h;
        cairo_move_to(cr, l.map.x, py);
        cairo_line_to(cr, l.map.x - 5, py);
        cairo_stroke(cr);
        text(cr, t.text, l.map.x - 8, py, 1, 0.5);
    }
    cairo_set_font_size(cr, 12);
    text(cr, u.axisName(true), l.map.x + l.map.w / 2, l.map.y + l.map.h + 30, 0.5, 0);
    cairo_save(cr);
    // The y-axis name is rotated a quarter turn and centred at x = 20, halfway down the map.
    cairo_translate(cr, 20, l.map.y + l.map.h / 2);
    cairo_rotate(cr, -M_PI / 2);
    text(cr, u.axisName(false), 0, 0, 0.5, 0.5);
    cairo_restore(cr);

    // The legend name is drawn at size 12, still set from the axis names; the ticks then switch to
    // 11.
    text(cr, legendName(s, o.kind), l.legend.x, l.legend.y - 10, 0, 1);
    cairo_set_font_size(cr, 11);
    const std::vector<double> ticks = scale.ticks();
    const std::vector<std::string> tickLabels =
        tickTexts(ticks, scale.kind == ScaleKind::Log);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const double py = l.legendY(scale, ticks[i]);
        cairo_move_to(cr, l.legend.x + l.legend.w, py);
        cairo_line_to(cr, l.legend.x + l.legend.w + 5, py);
        cairo_stroke(cr);
        text(cr, tickLabels[i], l.legend.x + l.legend.w + 8, py, 0, 0.5);
    }
    // y walks down the legend column: below the swatch, below the outside swatch if there is one,
    // then the bandwidth's "nothing significant" line, then the scale note.
    double y = l.swatch.y + l.swatch.h / 2;
    text(cr, "not computed", l.swatch.x + l.swatch.w + 8, y, 0, 0.5);
    y = l.swatch.y + l.swatch.h + 16;
    if (l.outsideSwatch.w > 0) {
        text(cr, "outside the sampled area", l.outsideSwatch.x + l.outsideSwatch.w + 8,
             l.outsideSwatch.y + l.outsideSwatch.h / 2, 0, 0.5);
        y = l.outsideSwatch.y + l.outsideSwatch.h + 16;
    }
    if (o.kind == MapKind::Bandwidth) {
        text(cr, "nothing significant: " +
                     plainNumber(shownValue(s, o.kind, s.nothingSignificant)),
             l.swatch.x, y, 0, 0);
        y += 16;
    }
    if (!scale.note.empty()) {
        // The note in pieces that fit the legend's column.
        std::string note = scale.note, line;
        std::size_t start = 0;
        while (start < note.size()) {
            // The note breaks only at "; ", one piece per 15 points, with no width check.
            std::size_t end = note.find("; ", start);
            line = note.substr(start, end == std::string::npos ? std::string::npos : end - start);
            text(cr, line, l.swatch.x, y, 0, 0);
            y += 15;
            if (end == std::string::npos) break;
            start = end + 2;
        }
    }
    // Lines start at captionY and advance 13 points each, in dark grey at the caption size the
    // layout was measured with.
    if (!l.caption.empty()) {
        cairo_set_font_size(cr, kCaptionFont);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        double cy = l.captionY;
        for (const std::string& line : l.caption) {
            text(cr, line, l.map.x, cy, 0, 0);
            cy += kCaptionLine;
        }
    }
}

// Cell centres use the same spacing and north-up flip as the filled cells.
double FigureLayout::cellCentreX(const MapSource& s, int x) const {
    return map.x + (x + 0.5) * map.w / s.columns;
}
double FigureLayout::cellCentreY(const MapSource& s, int y) const {
    return map.y + (s.lines - 1 - y + 0.5) * map.h / s.lines;
}
// A position of 0 gives the strip's bottom edge and 1 its top.
double FigureLayout::legendY(const ColourScale& scale, double value) const {
    return legend.y + legend.h * (1.0 - scale.position(value));
}

FigureLayout figureLayout(const MapSource& source, const FigureOptions& options) {
    FigureLayout l;
    // The extent is taken from the geotransform: origin t[0] and t[3], step t[1] per column and
    // t[5] per line.
    const std::array<double, 6> t = rasterGeoTransform(source);
    l.minX = t[0];
    l.maxX = t[0] + t[1] * source.columns;
    l.maxY = t[3];
    l.minY = t[3] + t[5] * source.lines;
    // Degrees of longitude shrink with the latitude: the figure keeps the
    // study area's shape at its middle latitude.
    double kx = 1.0;
    // Longitude spans are shrunk by the cosine of the middle latitude, never below 0.05 near the
    // poles. Example: at a middle latitude of 60 degrees, kx = 0.5, so 10 degrees of longitude are
    // drawn as wide as 5 of latitude.
    if (source.geographic) {
        const double lat = (l.minY + l.maxY) / 2 * M_PI / 180;
        kx = std::max(0.05, std::cos(lat));
    }
    const double ex = (l.maxX - l.minX) * kx, ey = l.maxY - l.minY;
    // The one factor that fits both limits. Example: ex = 2 and ey = 1 give min(300, 520) = 300, a
    // map of 600 by 300.
    const double s = std::min(kMapWidth / ex, kMapHeight / ey);
    l.map = Rect{kLeft, kTop, std::round(ex * s), std::round(ey * s)};
    // Keeps a degenerate extent from giving a zero-sized map.
    l.map.w = std::max(l.map.w, 1.0);
    l.map.h = std::max(l.map.h, 1.0);
    // The strip is 40 points right of the map and at least 200 tall; a taller map gives it its
    // height less 140.
    l.legend = Rect{l.map.x + l.map.w + 40, kTop + 20, kLegendWidth,
                    std::max(kLegendMinHeight, l.map.h - 140)};
    l.swatch = Rect{l.legend.x, l.legend.y + l.legend.h + 20, kLegendWidth, 14};
    double legendBottom = l.swatch.y + l.swatch.h;
    if (!source.outside.empty()) {
        l.outsideSwatch = Rect{l.legend.x, l.swatch.y + l.swatch.h + 8, kLegendWidth, 14};
        legendBottom = l.outsideSwatch.y + l.outsideSwatch.h;
    }
    // Example: a 600-wide map puts the legend at 730 and the figure's width at 960.
    l.width = l.legend.x + kRight;
    // The bottom is below whichever reaches lower: the map with its axis room, or the legend
    // column with 80 points to spare.
    double bottom = std::max(l.map.y + l.map.h + kBottom, legendBottom + 80);
    if (options.caption) {
        // The caption is wrapped to the width from the map's left to 20 short of the figure's
        // right. It starts 14 above the old bottom, and the figure grows by 13 per line.
        l.caption = captionLines(settingsCaption(source), l.width - l.map.x - 20);
        l.captionY = bottom - 14;
        bottom += static_cast<double>(l.caption.size()) * kCaptionLine;
    }
    l.height = bottom;
    return l;
}

ColourScale figureScale(const MapSource& source, const FigureOptions& options) {
    // Only computed values, converted to shown values, so the scale agrees with the
    // colour(shownValue(...)) lookup the cells use.
    std::vector<double> values = source.computedValues(options.kind);
    for (double& v : values) v = shownValue(source, options.kind, v);
    return makeColourScale(values, options.scale, options.kind == MapKind::Bandwidth,
                           options.ramp);
}

// Both sides given: the smaller factor, so the figure fits and is centred. One side: that side's
// factor. Otherwise, for PNG with a dpi: dpi / 72. Else 1. A given side is used as is; the other
// is the scaled layout rounded up, where the 1e-9 stops a size like 1920.0000001 becoming 1921.
// Example: a 960-wide layout at 144 dpi gives factor 2 and 1920 pixels. Each side is at least 1.
void figureSurfaceSize(const FigureLayout& layout, const FigureOptions& o, bool png, int& width,
                       int& height, double& factor) {
    factor = 1.0;
    if (o.width > 0 && o.height > 0) {
        factor = std::min(o.width / layout.width, o.height / layout.height);
    } else if (o.width > 0) {
        factor = o.width / layout.width;
    } else if (o.height > 0) {
        factor = o.height / layout.height;
    } else if (png && o.dpi > 0) {
        factor = o.dpi / 72.0;
    }
    width = static_cast<int>(std::ceil(o.width > 0 ? o.width : layout.width * factor - 1e-9));
    height = static_cast<int>(std::ceil(o.height > 0 ? o.height : layout.height * factor - 1e-9));
    width = std::max(1, width);
    height = std::max(1, height);
}

std::string figureTitle(const MapSource& source, MapKind kind) {
    return std::string(kind == MapKind::Bandwidth ? "Bandwidth map" : "Systemic map") +
           " \u2014 " + source.projectName;
}

bool exportMapFigure(const MapSource& source, const FigureOptions& options,
                     const std::string& path, std::string& error) {
    const std::string ext = lowerExtension(path);
    // Checked again here because this function is also called without exportMap's dispatch.
    if (ext != "png" && ext != "svg" && ext != "pdf") {
        error = path + ": a figure is written as .png, .svg or .pdf.";
        return false;
    }
    const FigureLayout layout = figureLayout(source, options);
    int w = 0, h = 0;
    double factor = 1.0;
    figureSurfaceSize(layout, options, ext == "png", w, h, factor);
    // The pixel count is checked before Cairo allocates the image.
    if (ext == "png" && static_cast<double>(w) * h > 400e6) {
        error = path + ": a figure of " + std::to_string(w) + " x " + std::to_string(h) +
                " pixels is too large.";
        return false;
    }
    // An empty path means temporaryPathFor failed and already set error.
    const std::string temporary = temporaryPathFor(path, error);
    if (temporary.empty()) return false;
    cairo_surface_t* surface = nullptr;
    // A PNG is drawn in memory and written to the temporary afterwards; SVG and PDF surfaces
    // stream into the temporary while drawing.
    if (ext == "png") surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    else if (ext == "svg") surface = cairo_svg_surface_create(temporary.c_str(), w, h);
    else surface = cairo_pdf_surface_create(temporary.c_str(), w, h);
    cairo_t* cr = cairo_create(surface);
    // At factor 1, the surface is exactly the layout's size and needs no transform.
    if (factor != 1.0) {
        // Centred when both sides are given.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_translate(cr, (w - layout.width * factor) / 2, (h - layout.height * factor) / 2);
        cairo_scale(cr, factor, factor);
    }
    drawMapFigure(cr, source, options, layout);
    // The context's status is read before it is destroyed, and the PNG is written only when
    // drawing succeeded. Finishing flushes SVG and PDF output, whose errors then surface in the
    // surface's status. Any failure removes the temporary, leaving nothing at path.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && ext == "png")
        status = cairo_surface_write_to_png(surface, temporary.c_str());
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::remove(temporary.c_str());
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return commitTemporary(temporary, path, error);
}
