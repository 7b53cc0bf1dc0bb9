// The map windows in the units of the coordinate system, with the chosen
// ramp (remembered from one window, and run, to the next) and the sampled
// area: the status bar's texts, the Y labels beside the axis, the cells'
// colours and the hatched cells, on the pixels of a bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <gdal.h>
#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/testing.h>
#include <wx/textdlg.h>

#include "gui/map_frame.h"
#include "maps/map_units.h"

namespace {

std::string wktOf(int epsg) {
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, epsg);
    char* text = nullptr;
    OSRExportToWkt(srs, &text);
    std::string out = text != nullptr ? text : "";
    CPLFree(text);
    OSRDestroySpatialReference(srs);
    return out;
}

wxImage drawn(myMapFrame& map, int width, int height) {
    wxBitmap bitmap(width, height, 24);
    {
        wxMemoryDC dc(bitmap);
        map.Draw(dc, width, height);
    }
    return bitmap.ConvertToImage();
}

bool dark(const wxImage& image, int x, int y) {
    return image.GetRed(x, y) < 128 && image.GetGreen(x, y) < 128 && image.GetBlue(x, y) < 128;
}

// Answers the distance dialog with a text.
class EnterText : public wxExpectModalBase<wxTextEntryDialog, EnterText> {
public:
    explicit EnterText(const wxString& text) : text_(text) {}

protected:
    int OnInvoked(wxTextEntryDialog* dialog) const override {
        dialog->SetValue(text_);
        return wxID_OK;
    }

private:
    wxString text_;
};

class MapWindowUnits : public ::testing::Test {
protected:
    void SetUp() override {
        map = new myMapFrame(nullptr, nullptr, 1);
        map->SetRamp(Ramp::classic);
    }
    void TearDown() override { map->Destroy(); }

    // A 2 x 2 grid of bandwidths 1000 .. 4000 over UTM-like coordinates,
    // samples at the corners.
    void setUtmGrid() {
        points = myMatrix<double>(2, 3, 1.0);
        points(0, 1) = 500000;
        points(0, 2) = 5020000;
        points(1, 1) = 503000;
        points(1, 2) = 5045000;
        map->SetData({{1000, 2000}, {3000, 4000}}, 2, 2, 1000, 4000, &points, 500000, 503000,
                     5020000, 5045000, 2, true);
    }

    void menu(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        map->GetEventHandler()->ProcessEvent(event);
    }

    myMapFrame* map = nullptr;
    myMatrix<double> points{0, 0, 0.0};
};

TEST_F(MapWindowUnits, StatusBarInTheUnitsOfTheCoordinateSystem) {
    setUtmGrid();
    struct Case {
        const char* what;
        MapUnits units;
        std::string expected;
    } cases[] = {
        {"metres", mapUnitsFromWkt(wktOf(32631), false),
         "Easting = 500 km   Northing = 5020 km   bandwidth = 1 km"},
        {"no system", MapUnits{}, "X = 500000   Y = 5020000   bandwidth = 1000"},
        {"geographic mode", mapUnitsFromWkt("", true),
         "Longitude = 500000\xC2\xB0" "E   Latitude = 5020000\xC2\xB0" "N   bandwidth = 1000 km"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map->SetUnits(c.units);
        drawn(*map, 500, 400);  // lays out the margin for the labels
        // The bottom-left cell, whatever the margin.
        const std::string text(map->DescribePoint(150, 300, 500, 400).utf8_str());
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(text.find("e+"), std::string::npos);
    }
}

TEST_F(MapWindowUnits, WideYLabelsStayLeftOfTheAxis) {
    setUtmGrid();
    for (bool metres : {false, true}) {
        SCOPED_TRACE(metres ? "km" : "metres as numbers");
        map->SetUnits(metres ? mapUnitsFromWkt(wktOf(32631), false) : MapUnits{});
        const wxImage image = drawn(*map, 500, 400);
        // The axis: the first column dark from y = 5 to y = 374.
        int axis = -1;
        for (int x = 0; x < 200 && axis < 0; ++x) {
            bool line = true;
            for (int y = 5; y <= 374 && line; ++y) line = dark(image, x, y);
            if (line) axis = x;
        }
        ASSERT_GT(axis, 0);
        // Labels end before the ticks begin: the column between is blank
        // above the horizontal axis (y = 363).
        for (int y = 0; y < 363; ++y) ASSERT_FALSE(dark(image, axis - 7, y)) << "row " << y;
        // Some label text left of it.
        bool text = false;
        for (int y = 0; y < 360 && !text; ++y)
            for (int x = 0; x < axis - 7 && !text; ++x) text = dark(image, x, y);
        EXPECT_TRUE(text);
    }
}

TEST_F(MapWindowUnits, RampAndScaleRememberedForTheNextWindow) {
    setUtmGrid();
    menu(myMapFrame::ID_RAMP_CIVIDIS);
    menu(myMapFrame::ID_SCALE_PERCENTILE);
    EXPECT_EQ(map->GetRamp(), Ramp::cividis);
    // The bottom-left cell holds the smallest bandwidth: the ramp's top end
    // on the bandwidth map.
    const wxImage image = drawn(*map, 500, 400);
    const Rgb top = rampColour(Ramp::cividis, 1.0);
    EXPECT_EQ(image.GetRed(150, 300), top.r);
    EXPECT_EQ(image.GetGreen(150, 300), top.g);
    EXPECT_EQ(image.GetBlue(150, 300), top.b);

    myMapFrame* next = new myMapFrame(nullptr, nullptr, 2);
    EXPECT_EQ(next->GetRamp(), Ramp::cividis);
    EXPECT_EQ(next->GetScale(), ScaleKind::Percentile);
    next->Destroy();

    // Back to the defaults for the tests that follow.
    menu(myMapFrame::ID_RAMP_VIRIDIS);
    menu(myMapFrame::ID_SCALE_FULL);
    myMapFrame* fresh = new myMapFrame(nullptr, nullptr, 1);
    EXPECT_EQ(fresh->GetRamp(), Ramp::viridis);
    EXPECT_EQ(fresh->GetScale(), ScaleKind::Full);
    fresh->Destroy();
}

TEST_F(MapWindowUnits, CellsOutsideTheSampledAreaAreHatchedAndLeftOutOfTheColours) {
    // 5 x 5 cells over 0 .. 100, samples on a triangle: the cells beyond its
    // long side are outside the hull. Values x + y (the systemic map).
    myMapFrame* systemic = new myMapFrame(nullptr, nullptr, 2);
    systemic->SetRamp(Ramp::viridis);
    points = myMatrix<double>(3, 3, 1.0);
    const double corners[3][2] = {{0, 0}, {100, 0}, {0, 100}};
    for (int p = 0; p < 3; ++p) {
        points(p, 1) = corners[p][0];
        points(p, 2) = corners[p][1];
    }
    std::vector<std::vector<double>> grid(5, std::vector<double>(5));
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y) grid[x][y] = x + y;
    systemic->SetData(std::move(grid), 5, 5, 0, 8, &points, 0, 100, 0, 100, 3, false);
    EXPECT_TRUE(systemic->GetOutside().empty());
    EXPECT_EQ(systemic->GetColourHigh(), 8);

    wxCommandEvent hull(wxEVT_MENU, myMapFrame::ID_MASK_HULL);
    systemic->SetMask(MaskSpec{}, 0.0);  // margin 0: the precision of this window
    systemic->GetEventHandler()->ProcessEvent(hull);
    EXPECT_EQ(systemic->GetMask().kind, MaskKind::hull);
    const auto& outside = systemic->GetOutside();
    ASSERT_EQ(outside.size(), 5u);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y) EXPECT_EQ(outside[x][y] != 0, x + y > 4) << x << " " << y;
    // The colours span the cells inside: 0 .. 4.
    EXPECT_EQ(systemic->GetColourLow(), 0);
    EXPECT_EQ(systemic->GetColourHigh(), 4);

    // The top-right cell (x 4, y 4) is hatched: greys between the hatch's
    // lines and its light background (lines may be smoothed), both present.
    const wxImage image = drawn(*systemic, 500, 400);
    const int background = myMapFrame::OutsideColour().Red(), hatch = myMapFrame::HatchColour().Red();
    bool sawBackground = false, sawHatch = false;
    for (int y = 12; y < 70; ++y)
        for (int x = 52 + 4 * 84; x < 50 + 5 * 84 - 2; ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            ASSERT_TRUE(r == g && g == b && r >= hatch && r <= background)
                << x << " " << y << ": " << r << "," << g << "," << b;
            sawBackground = sawBackground || r == background;
            sawHatch = sawHatch || r <= (hatch + background) / 2;
        }
    EXPECT_TRUE(sawBackground);
    EXPECT_TRUE(sawHatch);
    // A cell inside in the ramp's colour for its place in 0 .. 4: (2, 2)
    // holds 4, the top.
    const Rgb top = rampColour(Ramp::viridis, 1.0);
    const int cx = 50 + 2 * 84 + 40, cy = 10 + 2 * 68 + 30;
    EXPECT_EQ(wxColour(image.GetRed(cx, cy), image.GetGreen(cx, cy), image.GetBlue(cx, cy)),
              wxColour(top.r, top.g, top.b));
    const std::string status(systemic->DescribePoint(50 + 4 * 84 + 40, 40, 500, 400).utf8_str());
    EXPECT_NE(status.find("(outside the sampled area)"), std::string::npos) << status;

    // Near a sample: the distance asked for. Within 30 of a corner: the
    // cells at the corners' positions and their neighbours along the axes.
    wxCommandEvent near(wxEVT_MENU, myMapFrame::ID_MASK_DISTANCE);
    wxTEST_DIALOG(systemic->GetEventHandler()->ProcessEvent(near), EnterText("30"));
    EXPECT_EQ(systemic->GetMask().kind, MaskKind::distance);
    EXPECT_EQ(systemic->GetMask().distance, 30);
    EXPECT_EQ(systemic->GetOutside()[0][0], 0);
    EXPECT_EQ(systemic->GetOutside()[1][0], 0);  // 25 from (0, 0)
    EXPECT_EQ(systemic->GetOutside()[1][1], 1);  // 35
    EXPECT_EQ(systemic->GetOutside()[2][2], 1);
    // A text that is no distance: a message, and the mask stays.
    wxTEST_DIALOG(systemic->GetEventHandler()->ProcessEvent(near), EnterText("far"),
                  wxExpectModal<wxMessageDialog>(wxOK));
    EXPECT_EQ(systemic->GetMask().kind, MaskKind::distance);
    EXPECT_EQ(systemic->GetMask().distance, 30);
    EXPECT_TRUE(systemic->GetMenuBar()->FindItem(myMapFrame::ID_MASK_DISTANCE)->IsChecked());
    systemic->Destroy();
}

}  // namespace
