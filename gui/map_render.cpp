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
#include "maps/map_units.h"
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

void myMapFrame::Draw(wxDC& dc) {
    const wxSize size = canvas != nullptr ? canvas->GetClientSize() : GetClientSize();
    Draw(dc, size.GetWidth(), size.GetHeight());
}

int myMapFrame::LeftMargin(wxDC& dc, int H) const {
    // Room for the widest Y label left of the axis; 50 pixels at least.
    int widest = 0;
    for (const AxisTick& t : YTicks(dc, H)) {
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(wxString::FromUTF8(t.text), &w, &h);
        widest = std::max(widest, static_cast<int>(w));
    }
    return std::max(50, widest + 22);
}

std::vector<AxisTick> myMapFrame::YTicks(wxDC& dc, int H) const {
    const double f = units.axisFactor();
    const int lineHeight = dc.GetCharHeight();
    return axisTicks(minY * f, maxY * f, H - 60,
                     [lineHeight](const std::string&) { return static_cast<double>(lineHeight); },
                     4);
}

void myMapFrame::Draw(wxDC& dc, int W, int H) {
    if (!hasGrid || !hasSamples) return;

    // Pixel-exact drawing: cells must meet without blended edges.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);

    // Background.
    dc.SetBrush(wxBrush(*wxWHITE, wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(0, 0, W, H);

    dc.SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // The map area: `left` pixels free on the left (50, or more for wide Y
    // labels), 30 on the right, 10 at the top and 50 at the bottom.
    const int left = LeftMargin(dc, H);
    drawnLeft = left;
    const int Wm = W - left - 30;
    const int Hm = H - 60;

    // Axes and ticks in black; the brush stays white.
    const int axisX = left - 13;
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.DrawLine(axisX, 5, axisX, H - 25);
    dc.DrawLine(axisX - 12, H - 37, W - 15, H - 37);

    // Ticks at round values of the shown units, their texts apart.
    const double f = units.axisFactor();
    for (const AxisTick& t : YTicks(dc, H)) {
        const double place = maxY > minY ? (maxY - t.value / f) / (maxY - minY) : 0.5;
        const int yc = truncToInt(place * Hm + 10.0 + 0.5);
        dc.DrawLine(axisX - 6, yc, axisX + 7, yc);
        const wxString label = wxString::FromUTF8(t.text);
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(label, &w, &h);
        dc.DrawText(label, axisX - 8 - w, yc - h / 2);
    }
    const auto width = [&dc](const std::string& text) {
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(wxString::FromUTF8(text), &w, &h);
        return static_cast<double>(w);
    };
    for (const AxisTick& t : axisTicks(minX * f, maxX * f, Wm, width, 10)) {
        const double place = maxX > minX ? (t.value / f - minX) / (maxX - minX) : 0.5;
        const int xc = truncToInt(place * Wm + left + 0.5);
        dc.DrawLine(xc, H - 31, xc, H - 43);
        const wxString label = wxString::FromUTF8(t.text);
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(label, &w, &h);
        dc.DrawText(label, xc - w / 2, H - 25);
    }

    if (nx > 0 && ny > 0) {
        float cw = static_cast<float>(static_cast<double>(Wm) / nx);
        float ch = static_cast<float>(static_cast<double>(Hm) / ny);
        if (cw < 1.0f) cw = 1.0f;
        if (ch < 1.0f) ch = 1.0f;
        // One pixel more than the truncated size: neighbours overlap and
        // leave no gaps.
        const int wc = truncToInt(cw) + 1;
        const int hc = truncToInt(ch) + 1;
        const bool masked = !outside.empty();
        for (int i = ny - 1; i >= 0; --i) {
            for (int j = 0; j < nx; ++j) {
                const bool isOutside = masked && outside[j][i] != 0;
                const wxColour colour = !computed.cellComputed(j, i) ? NotComputedColour()
                                        : isOutside                  ? OutsideColour()
                                                                     : CellColour(grid[j][i]);
                dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
                dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
                const int x0 = truncToInt(static_cast<double>(j) * static_cast<double>(cw) + left);
                const int y0 =
                    truncToInt(static_cast<double>(ny - 1 - i) * static_cast<double>(ch) + 10.0);
                dc.DrawRectangle(x0, y0, wc, hc);
                if (isOutside && computed.cellComputed(j, i)) {
                    dc.SetBrush(wxBrush(HatchColour(), wxBRUSHSTYLE_BDIAGONAL_HATCH));
                    dc.SetPen(*wxTRANSPARENT_PEN);
                    dc.DrawRectangle(x0, y0, wc, hc);
                }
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
            const double fx = (sampleX[p] - minX) / (maxX - minX) * Wm + left;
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

wxColour myMapFrame::OutsideColour() { return wxColour(250, 250, 250); }
wxColour myMapFrame::HatchColour() { return wxColour(190, 190, 190); }

wxString myMapFrame::DescribePoint(int px, int py, int W, int H) const {
    if (!hasGrid || nx <= 0 || ny <= 0) return wxString();
    const int left = drawnLeft;
    const int Wm = W - left - 30;
    const int Hm = H - 60;
    if (Wm <= 0 || Hm <= 0) return wxString();
    // The cells as Draw lays them out.
    float cw = static_cast<float>(static_cast<double>(Wm) / nx);
    float ch = static_cast<float>(static_cast<double>(Hm) / ny);
    if (cw < 1.0f) cw = 1.0f;
    if (ch < 1.0f) ch = 1.0f;
    const double fx = (px - static_cast<double>(left)) / cw, fy = (py - 10.0) / ch;
    if (fx < 0.0 || fy < 0.0) return wxString();
    const int j = static_cast<int>(fx);
    const int row = static_cast<int>(fy);
    if (j >= nx || row >= ny) return wxString();
    const int i = ny - 1 - row;
    // The grid point of that cell: positions evenly from the smallest to the
    // largest sampled coordinate (one position sits in the middle).
    const double x = nx > 1 ? minX + j * (maxX - minX) / (nx - 1) : (minX + maxX) * 0.5;
    const double y = ny > 1 ? minY + i * (maxY - minY) / (ny - 1) : (minY + maxY) * 0.5;
    const auto coordinate = [this](bool isX, double v) {
        return wxString::FromUTF8(units.axisWord(isX) + " = " + plainNumber(units.axisValue(v)) +
                                  units.axisSuffix(isX));
    };
    wxString text = coordinate(true, x) + "   " + coordinate(false, y) + "   ";
    text += kind == 1 ? "bandwidth = " : "statistic = ";
    if (!computed.cellComputed(j, i)) return text + "not computed";
    const double value = grid[j][i];
    const double shown = kind == 1 ? value * units.bandwidthFactor() : value;
    wxString valueText = wxString::FromUTF8(plainNumber(shown));
    if (kind == 1 && units.unit != CoordinateUnit::unknown)
        valueText += wxString::FromUTF8(" " + units.bandwidthUnit());
    if (!outside.empty() && outside[j][i] != 0)
        return text + valueText + " (outside the sampled area)";
    if (kind == 1 && nothingSignificant >= 0.0 && value >= nothingSignificant)
        return text + valueText + " (nothing significant)";
    return text + valueText;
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
    dc.DrawText(kind == 1 ? wxString::FromUTF8(units.bandwidthName()) : wxString("Statistic"), 8,
                y);
    y += lineHeight + 6;

    // The ramp from the largest value (top) to the smallest, coloured as
    // the map colours them, with five values at its ticks.
    const double smallest = std::min(colourLow, colourHigh);
    const double largest = std::max(colourLow, colourHigh);
    // The map-wide check, when the project's record holds one: its lines.
    const std::vector<wxString> checkLines = mapWideCheckLines(computed);
    const int textLines = 9 + static_cast<int>(checkLines.size());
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
    // Ticks at round values of the shown unit (km for bandwidths in metres).
    const double factor = kind == 1 ? units.bandwidthFactor() : 1.0;
    ColourScale shown = colourScale;
    if (full) {
        shown.kind = ScaleKind::Full;
        shown.low = smallest;
        shown.high = largest;
    }
    shown.low *= factor;
    shown.high *= factor;
    const std::vector<double> ticks = shown.ticks();
    const std::vector<std::string> texts = tickTexts(ticks, shown.kind == ScaleKind::Log);
    for (std::size_t t = 0; t < ticks.size(); ++t) {
        const double place = shown.position(ticks[t]);
        const int ty = rampTop + static_cast<int>((1.0 - place) * (rampHeight - 1) + 0.5);
        dc.DrawLine(rampX + rampW, ty, rampX + rampW + 5, ty);
        dc.DrawText(wxString::FromUTF8(texts[t]), rampX + rampW + 8, ty - lineHeight / 2);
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
            dc.DrawText(wxString::FromUTF8(plainNumber(nothingSignificant * factor)) +
                            ": nothing significant",
                        8, y);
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
    y += lineHeight + 2;
    if (!outside.empty()) {
        dc.SetBrush(wxBrush(OutsideColour(), wxBRUSHSTYLE_SOLID));
        dc.DrawRectangle(rampX, y, rampW + 1, lineHeight - 2);
        dc.SetBrush(wxBrush(HatchColour(), wxBRUSHSTYLE_BDIAGONAL_HATCH));
        dc.DrawRectangle(rampX, y, rampW + 1, lineHeight - 2);
        dc.DrawText("outside the sampled area", rampX + rampW + 8, y - 1);
        y += lineHeight + 2;
    }
    y += 6;
    if (units.unit == CoordinateUnit::unknown) {
        dc.DrawText("X: first coordinate", 8, y);
        dc.DrawText("Y: second coordinate", 8, y + lineHeight);
    } else {
        dc.DrawText(wxString::FromUTF8("X: " + units.axisName(true)), 8, y);
        dc.DrawText(wxString::FromUTF8("Y: " + units.axisName(false)), 8, y + lineHeight);
    }
}
