// Painting of the map window: background, axes with five ticks and integer
// labels each, the grid of coloured cells and, on request, the points.
#include "gui/map_render.h"

#include <climits>
#include <cmath>

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include "gui/map_frame.h"

namespace {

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
    const wxSize size = GetClientSize();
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
                const wxColour colour = RampColour(grid[j][i], colourLow, colourHigh);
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
