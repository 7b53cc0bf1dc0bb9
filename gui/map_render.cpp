// Painting of the map window: background, axes with five ticks and integer
// labels each, the grid of coloured cells and, on request, the points.
#include "gui/map_render.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>
#include <cmath>

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include "engine/map_wide_check.h"
#include "gui/map_frame.h"

namespace {

// The legend's lines on the map-wide check the record holds (none
// without one): p of the median first, of the significant cells second,
// then the null maps significant in every cell and the cells significant
// at the chosen false discovery rate (or the check's own grid).
std::vector<wxString> mapWideCheckLines(const ComputationRecord& record) {
    std::vector<wxString> lines;
    if (!record.hasNull) return lines;
    const ComputationRecord::NullCheck& check = record.null;
    lines.push_back(wxString::Format("map-wide check, %d null maps:", check.maps));
    lines.push_back(
        wxString::Format("p = %.3g (median), %.3g (cells)", check.pMedian(), check.pCells()));
    if (!check.detailed) return lines;
    lines.push_back(wxString::Format("all cells significant: %d of %d", check.everyCell, check.maps));
    if (!check.onMapGrid()) {
        lines.push_back(
            wxString::Format("grid of %d lines, %d columns", check.gridLines, check.gridColumns));
    } else if (!check.cellHits.empty()) {
        int significant = 0;
        for (unsigned char s : benjaminiHochberg(cellPValues(check.cellHits, check.maps), check.fdr))
            significant += s;
        lines.push_back(wxString::Format("FDR %g %%: %d of %d cells", 100.0 * check.fdr,
                                         significant, static_cast<int>(check.cellHits.size())));
    }
    return lines;
}

// Truncation toward zero of a value that is known to be finite, limited to
// the int range so that huge coordinates cannot overflow.
int truncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// One ramp channel: truncated toward zero, 0 when it does not fit an int,
// then reduced to its low 8 bits (two's complement for negative values).
unsigned char channel(double v) {
    if (!(v > static_cast<double>(INT_MIN) - 1.0 && v < static_cast<double>(INT_MAX) + 1.0)) {
        return 0;
    }
    const int t = static_cast<int>(v);
    return static_cast<unsigned char>(static_cast<unsigned int>(t) & 0xFFu);
}

}  // namespace

wxColour RampColour(double value, double low, double high) {
    const double d = (value - low) / (high - low);
    if (!std::isfinite(d)) return wxColour(0, 0, 0);
    const double e = d - 0.5;
    double red, green, blue;
    if (d < 0.5) {
        red = d * 460;
        green = d * 128 + 166;
        blue = 0;
    } else {
        red = e * 24 + 230;
        green = e * e * 256 + 177;
        blue = e * 484;
    }
    return wxColour(channel(red), channel(green), channel(blue));
}

int AxisLabelValue(double low, double high, int quarter) {
    return truncToInt(((high - low) * quarter) * 0.25 + low);
}

void myMapFrame::Draw(wxDC& dc) {
    const wxSize size = canvas != nullptr ? canvas->GetClientSize() : GetClientSize();
    Draw(dc, size.GetWidth(), size.GetHeight());
}

void myMapFrame::Draw(wxDC& dc, int W, int H) {
    if (!hasGrid || !hasSamples) return;

    // Pixel-exact drawing: cells must meet without blended edges.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);

    // Background.
    dc.SetBrush(wxBrush(*wxWHITE, wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(0, 0, W, H);

    // Axes and ticks in black; the brush stays white.
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.DrawLine(37, 5, 37, H - 25);
    dc.DrawLine(25, H - 37, W - 15, H - 37);

    dc.SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int c = 0; c < 5; ++c) {
        const int yc = c * (H - 60) / 4 + 10;
        dc.DrawLine(31, yc, 43, yc);
        const int yLabel = AxisLabelValue(minY, maxY, 4 - c);
        dc.DrawText(wxString::Format("%d", yLabel), 1, c * (H - 60) / 4 + 4);

        const int xc = c * (W - 80) / 4 + 50;
        dc.DrawLine(xc, H - 31, xc, H - 43);
        const int xLabel = AxisLabelValue(minX, maxX, c);
        dc.DrawText(wxString::Format("%d", xLabel), c * (W - 80) / 4 + 38, H - 25);
    }

    // The map area: 50 pixels free on the left, 30 on the right, 10 at the
    // top and 50 at the bottom.
    const int Wm = W - 80;
    const int Hm = H - 60;

    if (nx > 0 && ny > 0) {
        float cw = static_cast<float>(static_cast<double>(Wm) / nx);
        float ch = static_cast<float>(static_cast<double>(Hm) / ny);
        if (cw < 1.0f) cw = 1.0f;
        if (ch < 1.0f) ch = 1.0f;
        // One pixel more than the truncated size: neighbours overlap and
        // leave no gaps.
        const int wc = truncToInt(cw) + 1;
        const int hc = truncToInt(ch) + 1;
        for (int i = ny - 1; i >= 0; --i) {
            for (int j = 0; j < nx; ++j) {
                const wxColour colour = computed.cellComputed(j, i)
                                            ? CellColour(grid[j][i])
                                            : NotComputedColour();
                dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
                dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
                dc.DrawRectangle(truncToInt(static_cast<double>(j) * static_cast<double>(cw) + 50.0),
                                 truncToInt(static_cast<double>(ny - 1 - i) *
                                                static_cast<double>(ch) + 10.0),
                                 wc, hc);
            }
        }
    }

    if (viewPoints) {
        // A 4 x 4 black dot. The fill alone covers exactly the 4 x 4 pixels
        // that a black one-pixel outline covers on a raster device; a stroked
        // outline on a cairo device would spread one pixel further.
        dc.SetBrush(wxBrush(*wxBLACK, wxBRUSHSTYLE_SOLID));
        dc.SetPen(*wxTRANSPARENT_PEN);
        for (int p = 0; p < nPoints; ++p) {
            const double fx = (sampleX[p] - minX) / (maxX - minX) * Wm + 50.0;
            const double fy = (1.0 - (sampleY[p] - minY) / (maxY - minY)) * Hm + 10.0;
            // A zero extent along an axis leaves no defined position; a
            // position far outside any screen is not drawn either.
            if (!std::isfinite(fx) || !std::isfinite(fy)) continue;
            if (std::fabs(fx) > 1e9 || std::fabs(fy) > 1e9) continue;
            dc.DrawEllipse(truncToInt(fx) - 2, truncToInt(fy) - 2, 4, 4);
        }
    }
}

wxColour myMapFrame::NotComputedColour() {
    // The grey of the exported figures too.
    return wxColour(kNotComputedColour.r, kNotComputedColour.g, kNotComputedColour.b);
}

namespace {

// "%g" with six significant digits, "." whatever the locale.
wxString valueText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return wxString::FromUTF8(text);
}

}  // namespace

wxString myMapFrame::DescribePoint(int px, int py, int W, int H) const {
    if (!hasGrid || nx <= 0 || ny <= 0) return wxString();
    const int Wm = W - 80;
    const int Hm = H - 60;
    if (Wm <= 0 || Hm <= 0) return wxString();
    // The cells as Draw lays them out.
    float cw = static_cast<float>(static_cast<double>(Wm) / nx);
    float ch = static_cast<float>(static_cast<double>(Hm) / ny);
    if (cw < 1.0f) cw = 1.0f;
    if (ch < 1.0f) ch = 1.0f;
    const double fx = (px - 50.0) / cw, fy = (py - 10.0) / ch;
    if (fx < 0.0 || fy < 0.0) return wxString();
    const int j = static_cast<int>(fx);
    const int row = static_cast<int>(fy);
    if (j >= nx || row >= ny) return wxString();
    const int i = ny - 1 - row;
    // The grid point of that cell: positions evenly from the smallest to the
    // largest sampled coordinate (one position sits in the middle).
    const double x = nx > 1 ? minX + j * (maxX - minX) / (nx - 1) : (minX + maxX) * 0.5;
    const double y = ny > 1 ? minY + i * (maxY - minY) / (ny - 1) : (minY + maxY) * 0.5;
    wxString text = "X = " + valueText(x) + "   Y = " + valueText(y) + "   ";
    text += kind == 1 ? "bandwidth = " : "statistic = ";
    if (!computed.cellComputed(j, i)) return text + "not computed";
    if (kind == 1 && nothingSignificant >= 0.0 && grid[j][i] >= nothingSignificant)
        return text + valueText(grid[j][i]) + " (nothing significant)";
    return text + valueText(grid[j][i]);
}

void myMapFrame::DrawLegend(wxDC& dc, int W, int H) {
    dc.SetBrush(wxBrush(*wxWHITE, wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(0, 0, W, H);
    if (!hasGrid) return;
    dc.SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int lineHeight = dc.GetCharHeight() + 2;
    int y = 10;
    if (nx <= 0 || ny <= 0) {
        dc.DrawText("No map computed yet.", 8, y);
        return;
    }
    const wxString unit = geographic ? wxString("km") : wxString("coordinate units");
    dc.DrawText(kind == 1 ? "Bandwidth (" + unit + ")" : wxString("Statistic"), 8, y);
    y += lineHeight + 6;

    // The ramp from the largest value (top) to the smallest, coloured as
    // the map colours them, with five values at its ticks.
    const double smallest = std::min(colourLow, colourHigh);
    const double largest = std::max(colourLow, colourHigh);
    // The map-wide check, when the project's record holds one: its lines.
    const std::vector<wxString> checkLines = mapWideCheckLines(computed);
    const int textLines = 8 + static_cast<int>(checkLines.size());
    const int rampTop = y, rampHeight = std::max(40, H - y - textLines * lineHeight - 30);
    const int rampX = 10, rampW = 22;
    const bool full = scaleKind == ScaleKind::Full;
    for (int k = 0; k < rampHeight; ++k) {
        const double place = rampHeight > 1 ? 1.0 - static_cast<double>(k) / (rampHeight - 1) : 1.0;
        const double v = full ? smallest + (largest - smallest) * place
                              : colourScale.valueAt(place);
        const wxColour colour = CellColour(v);
        dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
        dc.DrawLine(rampX, rampTop + k, rampX + rampW, rampTop + k);
    }
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(rampX, rampTop, rampW + 1, rampHeight);
    std::vector<double> ticks;
    if (full) {
        for (int t = 0; t < 5; ++t) ticks.push_back(smallest + (largest - smallest) * t / 4.0);
    } else {
        ticks = colourScale.ticks();
    }
    for (double v : ticks) {
        const double place =
            full ? (largest > smallest ? (v - smallest) / (largest - smallest) : 0.5)
                 : colourScale.position(v);
        const int ty = rampTop + static_cast<int>((1.0 - place) * (rampHeight - 1) + 0.5);
        dc.DrawLine(rampX + rampW, ty, rampX + rampW + 5, ty);
        dc.DrawText(valueText(v), rampX + rampW + 8, ty - lineHeight / 2);
    }
    y = rampTop + rampHeight + 10;
    if (!full) {
        dc.DrawText(scaleKind == ScaleKind::Log ? "logarithmic scale" : "2nd to 98th percentile",
                    8, y);
        y += lineHeight + 4;
    }
    if (kind == 1) {
        dc.DrawText("small: the genetic make-up", 8, y);
        dc.DrawText("changes over short distances", 8, y + lineHeight);
        y += 2 * lineHeight + 4;
        if (nothingSignificant >= 0.0) {
            dc.DrawText(valueText(nothingSignificant) + ": nothing significant", 8, y);
            y += lineHeight + 4;
        }
    }
    if (!checkLines.empty()) {
        for (const wxString& line : checkLines) {
            dc.DrawText(line, 8, y);
            y += lineHeight;
        }
        y += 4;
    }
    dc.SetBrush(wxBrush(NotComputedColour(), wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(rampX, y, rampW + 1, lineHeight - 2);
    dc.DrawText("not computed", rampX + rampW + 8, y - 1);
    y += lineHeight + 8;
    dc.DrawText(geographic ? wxString::FromUTF8("X: longitude (\xC2\xB0)")
                           : wxString("X: first coordinate"), 8, y);
    dc.DrawText(geographic ? wxString::FromUTF8("Y: latitude (\xC2\xB0)")
                           : wxString("Y: second coordinate"), 8, y + lineHeight);
}
