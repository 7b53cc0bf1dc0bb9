// The publication figure drawn with Cairo and written as PNG, SVG or PDF
// (part of the import and export module, tarnivo-io).
#include "maps/map_figure.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "maps/output_file.h"
#include "maps/raster_export.h"

#if defined(__SANITIZE_ADDRESS__)
// Set when the build uses AddressSanitizer, which is detected through GCC's macro or Clang's
// __has_feature.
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

// Cairo takes each channel from 0 to 1, so each byte is divided by 255.
void setColour(cairo_t* cr, const Rgb& c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Places the text's ink box rather than its baseline: subtracting the bearings puts the box's
// top-left corner at x, y, and alignX and alignY then shift it by fractions of its size. With a
// width of 40 and alignX 0.5, the box starts 20 left of x and is centred there.
void text(cairo_t* cr, const std::string& s, double x, double y, double alignX, double alignY) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - e.x_bearing - e.width * alignX, y - e.y_bearing - e.height * alignY);
    cairo_show_text(cr, s.c_str());
}

std::string axisName(const MapSource& s, bool isX) {
    if (s.geographic) return isX ? "Longitude (degrees)" : "Latitude (degrees)";
    return isX ? "X (coordinate units)" : "Y (coordinate units)";
}

std::string legendName(const MapSource& s, MapKind kind) {
    if (kind == MapKind::Systemic) return "Systemic statistic";
    return s.geographic ? "Bandwidth (km)" : "Bandwidth (coordinate units)";
}

// Paints in layers, each over the ones before: the white background, the cells, the legend strip
// and not-computed swatch, the sample points, then the black frames, ticks and texts.
void draw(cairo_t* cr, const MapSource& s, const FigureOptions& o, const FigureLayout& l,
          const ColourScale& scale) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    // Cells, without blended edges.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const auto& values = s.values(o.kind);
    const double cw = l.map.w / s.columns, ch = l.map.h / s.lines;
    for (int x = 0; x < s.columns; ++x) {
        // Cell edges are rounded to whole units, and cell x+1 starts at the same rounded value
        // where cell x ends, so neighbouring cells neither leave gaps nor overlap. With cw 2.5 and
        // map.x 0, cell 1 spans 3 to 5.
        const double x0 = std::round(l.map.x + x * cw), x1 = std::round(l.map.x + (x + 1) * cw);
        for (int y = 0; y < s.lines; ++y) {
            const int row = s.lines - 1 - y;  // north up
            const double y0 = std::round(l.map.y + row * ch);
            const double y1 = std::round(l.map.y + (row + 1) * ch);
            setColour(cr, s.computed(x, y) ? scale.colour(values[x][y]) : kNotComputedColour);
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            cairo_fill(cr);
        }
    }
    // The legend strip, one slice per unit of height.
    const int slices = std::max(1, static_cast<int>(std::round(l.legend.h)));
    for (int i = 0; i < slices; ++i) {
        // p is the slice's centre measured up from the strip's bottom: with 100 slices, slice 0 at
        // the top gets 0.995 and the last gets 0.005. An inverted scale reverses this.
        const double p = 1.0 - (i + 0.5) / slices;
        setColour(cr, rampColour(scale.inverted ? 1.0 - p : p));
        cairo_rectangle(cr, l.legend.x, std::round(l.legend.y + i * l.legend.h / slices), l.legend.w,
                        std::round(l.legend.y + (i + 1) * l.legend.h / slices) -
                            std::round(l.legend.y + i * l.legend.h / slices));
        cairo_fill(cr);
    }
    setColour(cr, kNotComputedColour);
    cairo_rectangle(cr, l.swatch.x, l.swatch.y, l.swatch.w, l.swatch.h);
    cairo_fill(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);

    if (o.points) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        // All circles form one path that is filled once, and new_sub_path keeps each arc from
        // being joined to the previous one by a line. A point whose position is not finite, as
        // when maxX equals minX, is skipped.
        for (std::size_t p = 0; p < s.sampleX.size() && p < s.sampleY.size(); ++p) {
            const double px = l.map.x + (s.sampleX[p] - l.minX) / (l.maxX - l.minX) * l.map.w;
            const double py = l.map.y + (l.maxY - s.sampleY[p]) / (l.maxY - l.minY) * l.map.h;
            if (!std::isfinite(px) || !std::isfinite(py)) continue;
            cairo_new_sub_path(cr);
            cairo_arc(cr, px, py, 2.5, 0, 2 * M_PI);
        }
        cairo_fill(cr);
    }

    // Frames, axes, ticks and texts in black.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    // Just outside the areas they frame, on whole pixels.
    for (const Rect& r : {l.map, l.legend, l.swatch})
        cairo_rectangle(cr, r.x - 0.5, r.y - 0.5, r.w + 1, r.h + 1);
    cairo_stroke(cr);

    cairo_set_font_size(cr, 16);
    text(cr, figureTitle(s, o.kind), l.map.x + l.map.w / 2, 18, 0.5, 0);
    cairo_set_font_size(cr, 11);
    for (double v : niceTicks(l.minX, l.maxX, 5)) {
        const double px = l.map.x + (v - l.minX) / (l.maxX - l.minX) * l.map.w;
        cairo_move_to(cr, px, l.map.y + l.map.h);
        cairo_line_to(cr, px, l.map.y + l.map.h + 5);
        cairo_stroke(cr);
        text(cr, tickText(v), px, l.map.y + l.map.h + 8, 0.5, 0);
    }
    // The surface's y grows downward, so positions are measured from maxY, which lands at map.y.
    for (double v : niceTicks(l.minY, l.maxY, 5)) {
        const double py = l.map.y + (l.maxY - v) / (l.maxY - l.minY) * l.map.h;
        cairo_move_to(cr, l.map.x, py);
        cairo_line_to(cr, l.map.x - 5, py);
        cairo_stroke(cr);
        text(cr, tickText(v), l.map.x - 8, py, 1, 0.5);
    }
    cairo_set_font_size(cr, 12);
    text(cr, axisName(s, true), l.map.x + l.map.w / 2, l.map.y + l.map.h + 30, 0.5, 0);
    cairo_save(cr);
    // The Y axis label is rotated a quarter-turn counterclockwise and centred 20 units from the
    // left edge at the map's mid-height. Save and restore drop the rotation for the texts that
    // follow.
    cairo_translate(cr, 20, l.map.y + l.map.h / 2);
    cairo_rotate(cr, -M_PI / 2);
    text(cr, axisName(s, false), 0, 0, 0.5, 0.5);
    cairo_restore(cr);

    text(cr, legendName(s, o.kind), l.legend.x, l.legend.y - 10, 0, 1);
    cairo_set_font_size(cr, 11);
    for (double v : scale.ticks()) {
        const double py = l.legendY(scale, v);
        cairo_move_to(cr, l.legend.x + l.legend.w, py);
        cairo_line_to(cr, l.legend.x + l.legend.w + 5, py);
        cairo_stroke(cr);
        text(cr, tickText(v), l.legend.x + l.legend.w + 8, py, 0, 0.5);
    }
    double y = l.swatch.y + l.swatch.h / 2;
    text(cr, "not computed", l.swatch.x + l.swatch.w + 8, y, 0, 0.5);
    y = l.swatch.y + l.swatch.h + 16;
    if (o.kind == MapKind::Bandwidth) {
        text(cr, "nothing significant: " + tickText(s.nothingSignificant), l.swatch.x, y, 0, 0);
        y += 16;
    }
    if (!scale.note.empty()) {
        // The note in pieces that fit the legend's column.
        std::string note = scale.note, line;
        // Each piece of the note between "; " separators goes on its own line, 15 units below the
        // last: "a; b" gives the lines "a" and "b".
        std::size_t start = 0;
        while (start < note.size()) {
            std::size_t end = note.find("; ", start);
            line = note.substr(start, end == std::string::npos ? std::string::npos : end - start);
            text(cr, line, l.swatch.x, y, 0, 0);
            y += 15;
            if (end == std::string::npos) break;
            start = end + 2;
        }
    }
}

}  // namespace

bool exportMapFigure(const MapSource& source, const FigureOptions& options,
                     const std::string& path, std::string& error) {
    const std::string ext = lowerExtension(path);
    if (ext != "png" && ext != "svg" && ext != "pdf") {
        error = path + ": a figure is written as .png, .svg or .pdf.";
        return false;
    }
    const FigureLayout layout = figureLayout(source);
    const ColourScale scale = figureScale(source, options);
    const std::string temporary = temporaryPathFor(path, error);
    if (temporary.empty()) return false;
    // The layout's size is rounded up, so a fractional width or height still fits on the surface.
    const int w = static_cast<int>(std::ceil(layout.width));
    const int h = static_cast<int>(std::ceil(layout.height));
    cairo_surface_t* surface = nullptr;
    // A PNG is drawn in memory and written out after drawing, while the SVG and PDF surfaces write
    // to the temporary as they draw.
    if (ext == "png") surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    else if (ext == "svg") surface = cairo_svg_surface_create(temporary.c_str(), w, h);
    else surface = cairo_pdf_surface_create(temporary.c_str(), w, h);
    cairo_t* cr = cairo_create(surface);
    draw(cr, source, options, layout, scale);
    // The context's status is read before the context is destroyed. Finishing the surface then
    // flushes vector output, and the surface's status catches any failure there, such as a full
    // disk.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && ext == "png")
        status = cairo_surface_write_to_png(surface, temporary.c_str());
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // On failure the partial temporary is removed, and the file at path is left untouched.
    if (status != CAIRO_STATUS_SUCCESS) {
        std::remove(temporary.c_str());
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return commitTemporary(temporary, path, error);
}
