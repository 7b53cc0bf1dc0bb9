// Drawing of the map windows, checked on the pixels of a bitmap: the colour
// ramp, the axes and ticks, the cells with their one-pixel overlap, the
// clamped cells of dense grids, and the sampled points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "gui/map_frame.h"
#include "gui/map_render.h"

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb rgb(const wxColour& c) { return {c.Red(), c.Green(), c.Blue()}; }

const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};
const Rgb kUntouched{255, 0, 255};  // the bitmap's colour before drawing

// A picture drawn by a map window into a width x height bitmap that starts
// magenta, so that untouched pixels can be told from the white background.
class Picture {
public:
    // The window draws for a client area of clientWidth x clientHeight
    // (by default the whole bitmap); the bitmap shows what falls outside.
    Picture(myMapFrame& map, int width, int height, int clientWidth = -1, int clientHeight = -1) {
        if (clientWidth < 0) clientWidth = width;
        if (clientHeight < 0) clientHeight = height;
        wxBitmap bitmap(width, height, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
            dc.Clear();
            map.Draw(dc, clientWidth, clientHeight);
        }
        image_ = bitmap.ConvertToImage();
    }
    Rgb at(int x, int y) const {
        return {image_.GetRed(x, y), image_.GetGreen(x, y), image_.GetBlue(x, y)};
    }
    int width() const { return image_.GetWidth(); }
    int height() const { return image_.GetHeight(); }

private:
    wxImage image_;
};

// Coordinates of individuals: rows of 1.0, X, Y.
myMatrix<double> samples(const std::vector<std::pair<double, double>>& points) {
    myMatrix<double> m(static_cast<int>(points.size()), 3, 1.0);
    for (size_t p = 0; p < points.size(); ++p) {
        m(static_cast<int>(p), 1) = points[p].first;
        m(static_cast<int>(p), 2) = points[p].second;
    }
    return m;
}

class MapRender : public ::testing::Test {
protected:
    // The classic ramp: these drawings are its, pixel for pixel.
    void SetUp() override {
        map = new myMapFrame(nullptr, nullptr, 2);
        map->SetRamp(Ramp::classic);
        map->SetScale(ScaleKind::Full);
    }
    void TearDown() override { map->Destroy(); }

    // Hands over a grid given as rows of X positions, the area 0..100 x
    // 0..100 and the given points.
    void setGrid(std::vector<std::vector<double>> grid, double smallest, double largest,
                 bool invertRamp, const myMatrix<double>& points, double minX = 0,
                 double maxX = 100, double minY = 0, double maxY = 100) {
        const int rows = static_cast<int>(grid.size());
        const int columns = rows > 0 ? static_cast<int>(grid[0].size()) : -1;
        map->SetData(std::move(grid), rows, columns, smallest, largest, &points, minX, maxX,
                     minY, maxY, points.nx, invertRamp);
    }

    void toggleViewPoints() {
        wxCommandEvent event(wxEVT_MENU, myMapFrame::ID_VIEW_POINTS);
        map->GetEventHandler()->ProcessEvent(event);
    }

    myMapFrame* map = nullptr;
};

TEST(RampColour, SampleValuesAlongTheRamp) {
    struct Case {
        double d;
        Rgb expected;
    } cases[] = {
        {0.0, {0, 166, 0}},      {0.25, {115, 198, 0}},    {0.4999, {229, 229, 0}},
        {0.5, {230, 177, 0}},    {0.75, {236, 193, 121}},  {1.0, {242, 241, 242}},
        // Outside the range the formulas go on and wrap to 8 bits.
        {-1.0, {52, 38, 0}},     {2.0, {10, 241, 214}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rgb(RampColour(c.d, 0.0, 1.0)), c.expected) << "d = " << c.d;
    }
    // The same positions on another scale, and reversed.
    EXPECT_EQ(rgb(RampColour(15.0, 10.0, 30.0)), (Rgb{115, 198, 0}));
    EXPECT_EQ(rgb(RampColour(25.0, 30.0, 10.0)), (Rgb{115, 198, 0}));
}

TEST(RampColour, BlackWhenTheRangeIsEmptyOrTheValueIsNotANumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(rgb(RampColour(3.0, 3.0, 3.0)), kBlack);
    EXPECT_EQ(rgb(RampColour(nan, 0.0, 1.0)), kBlack);
    EXPECT_EQ(rgb(RampColour(1.0, 0.0, nan)), kBlack);
    // A channel far outside the int range becomes 0.
    EXPECT_EQ(rgb(RampColour(1e300, 0.0, 1.0)), kBlack);
}

TEST_F(MapRender, WindowWithoutDataDrawsNothing) {
    Picture picture(*map, 200, 150);
    for (int y = 0; y < 150; y += 7) {
        for (int x = 0; x < 200; x += 7) ASSERT_EQ(picture.at(x, y), kUntouched);
    }
}

TEST_F(MapRender, AxesTicksAndEmptyMapAreaIn500By400) {
    const myMatrix<double> points = samples({{0, 0}, {100, 100}});
    setGrid({}, -1.0, 0.0, true, points);  // the empty grid of a project without results
    Picture picture(*map, 500, 400);

    // Vertical axis x = 37 from y = 5 to 375, horizontal axis y = 363 from
    // x = 25 to 485.
    for (int y = 5; y <= 375; ++y) ASSERT_EQ(picture.at(37, y), kBlack) << "y " << y;
    for (int x = 25; x <= 485; ++x) ASSERT_EQ(picture.at(x, 363), kBlack) << "x " << x;
    EXPECT_EQ(picture.at(37, 3), kWhite);
    EXPECT_EQ(picture.at(37, 377), kWhite);
    EXPECT_EQ(picture.at(23, 363), kWhite);
    EXPECT_EQ(picture.at(487, 363), kWhite);

    // Ticks at the round values 0, 20, ... 100 of the area 0 .. 100: y ticks
    // from x = 31 to 43, x ticks from y = 357 to 369.
    for (int yc : {10, 78, 146, 214, 282, 350}) {
        for (int x = 31; x <= 43; ++x) ASSERT_EQ(picture.at(x, yc), kBlack) << yc << " " << x;
        EXPECT_EQ(picture.at(45, yc), kWhite);
    }
    for (int xc : {50, 134, 218, 302, 386, 470}) {
        for (int y = 357; y <= 369; ++y) ASSERT_EQ(picture.at(xc, y), kBlack) << xc << " " << y;
        EXPECT_EQ(picture.at(xc, 355), kWhite);
    }

    // The tick labels: y labels right-aligned left of the ticks, x labels
    // centred under them. Each box holds some dark text pixels.
    auto hasText = [&picture](int left, int top, int width) {
        for (int y = top; y < top + 11; ++y) {
            for (int x = left; x < left + width; ++x) {
                const Rgb c = picture.at(x, y);
                if (c.r < 128 && c.g < 128 && c.b < 128) return true;
            }
        }
        return false;
    };
    for (int yc : {10, 78, 146, 214, 282, 350}) EXPECT_TRUE(hasText(1, yc - 5, 28)) << "y " << yc;
    for (int xc : {50, 134, 218, 302, 386, 470})
        EXPECT_TRUE(hasText(xc - 9, 375, 18)) << "x label " << xc;

    // No cells: the map area stays white; the whole client area is painted.
    for (int y = 12; y < 350; y += 9) {
        for (int x = 52; x < 470; x += 9) ASSERT_EQ(picture.at(x, y), kWhite);
    }
    EXPECT_EQ(picture.at(499, 0), kWhite);
    EXPECT_EQ(picture.at(499, 399), kWhite);
    EXPECT_EQ(picture.at(200, 395), kWhite);
}

TEST_F(MapRender, OneCellCoversTheMapAreaPlusOnePixel) {
    const myMatrix<double> points = samples({{0, 0}, {100, 100}});
    setGrid({{5.0}}, 0.0, 10.0, false, points);
    Picture picture(*map, 500, 400);
    const Rgb middle = rgb(RampColour(5.0, 0.0, 10.0));
    // The map area is 420 x 340 from (50, 10); the cell is one pixel more.
    EXPECT_EQ(picture.at(50, 10), middle);
    EXPECT_EQ(picture.at(470, 350), middle);
    EXPECT_EQ(picture.at(260, 180), middle);
    EXPECT_EQ(picture.at(49, 180), kWhite);
    EXPECT_EQ(picture.at(471, 180), kWhite);
    EXPECT_EQ(picture.at(260, 9), kWhite);
    EXPECT_EQ(picture.at(260, 351), kWhite);
}

TEST_F(MapRender, TwoByTwoGridInBothRampOrientations) {
    const myMatrix<double> points = samples({{0, 0}, {100, 100}});
    // Rows are X positions: [0] = left column, element [j][0] = bottom row.
    const Rgb bottomLeft{0, 166, 0}, topLeft{153, 208, 0}, bottomRight{234, 184, 80},
        topRight{242, 241, 242};
    // Map area 420 x 340: cells of 210 x 170, left column from x = 50,
    // top row from y = 10.
    const int left = 100, right = 400, top = 60, bottom = 300;

    setGrid({{1, 2}, {3, 4}}, 1, 4, false, points);
    {
        Picture picture(*map, 500, 400);
        EXPECT_EQ(picture.at(left, bottom), bottomLeft);
        EXPECT_EQ(picture.at(left, top), topLeft);
        EXPECT_EQ(picture.at(right, bottom), bottomRight);
        EXPECT_EQ(picture.at(right, top), topRight);
        // Overlap: the right cell covers the left one's extra column, the
        // lower cell the upper one's extra row.
        EXPECT_EQ(picture.at(260, bottom), bottomRight);
        EXPECT_EQ(picture.at(259, bottom), bottomLeft);
        EXPECT_EQ(picture.at(left, 180), bottomLeft);
        EXPECT_EQ(picture.at(left, 179), topLeft);
        EXPECT_EQ(picture.at(470, 350), bottomRight);
    }

    // The bandwidth map's orientation: smallest and largest swap ends.
    setGrid({{1, 2}, {3, 4}}, 1, 4, true, points);
    EXPECT_EQ(map->GetColourLow(), 4.0);
    EXPECT_EQ(map->GetColourHigh(), 1.0);
    {
        Picture picture(*map, 500, 400);
        EXPECT_EQ(picture.at(left, bottom), topRight);
        EXPECT_EQ(picture.at(left, top), bottomRight);
        EXPECT_EQ(picture.at(right, bottom), topLeft);
        EXPECT_EQ(picture.at(right, top), bottomLeft);
    }
}

TEST_F(MapRender, EqualValuesAreDrawnBlack) {
    const myMatrix<double> points = samples({{0, 0}, {100, 100}});
    setGrid({{7, 7}, {7, 7}}, 7, 7, false, points);
    Picture picture(*map, 500, 400);
    EXPECT_EQ(picture.at(100, 100), kBlack);
    EXPECT_EQ(picture.at(400, 300), kBlack);
    EXPECT_EQ(picture.at(471, 200), kWhite);
}

TEST_F(MapRender, MoreCellsThanPixelsAreClampedToTwoPixels) {
    const myMatrix<double> points = samples({{0, 0}, {100, 100}});
    // 100 X positions in a map area 60 pixels wide (client width 140).
    std::vector<std::vector<double>> grid(100, std::vector<double>(1));
    for (int j = 0; j < 100; ++j) grid[j][0] = j;
    setGrid(std::move(grid), 0, 99, false, points);
    Picture picture(*map, 200, 200, 140, 200);
    // Cell j covers x = 50 + j and 51 + j; its right neighbour covers the
    // second column, so column 50 + j shows cell j. The last cell shows in
    // both its columns (149 and 150), past the right edge of the map area
    // (x = 110) and of the client area.
    for (int j = 0; j < 100; ++j) {
        ASSERT_EQ(picture.at(50 + j, 100), rgb(RampColour(j, 0, 99))) << "cell " << j;
    }
    EXPECT_EQ(picture.at(150, 100), rgb(RampColour(99, 0, 99)));
    EXPECT_EQ(picture.at(151, 100), kUntouched);
    EXPECT_EQ(picture.at(139, 5), kWhite);  // the background fills the client area only
    EXPECT_EQ(picture.at(140, 5), kUntouched);
}

TEST_F(MapRender, PointsOnlyWhenViewPointsIsOn) {
    // Individuals at the corners and the middle of the area 0..100.
    const myMatrix<double> points = samples({{0, 0}, {100, 100}, {50, 50}});
    setGrid({}, -1.0, 0.0, true, points);
    {
        Picture picture(*map, 500, 400);
        EXPECT_EQ(picture.at(260, 180), kWhite);
        EXPECT_EQ(picture.at(50, 350), kWhite);
    }
    toggleViewPoints();
    EXPECT_TRUE(map->GetViewPoints());
    {
        Picture picture(*map, 500, 400);
        // Each dot is a 4 x 4 ellipse whose corner is 2 pixels up and left
        // of the position: (50, 350), (470, 10) and (260, 180).
        EXPECT_EQ(picture.at(50, 350), kBlack);
        EXPECT_EQ(picture.at(470, 10), kBlack);
        EXPECT_EQ(picture.at(260, 180), kBlack);
        // The middle dot covers x 258..261 and y 178..181, corners rounded.
        for (int x = 258; x <= 261; ++x) {
            EXPECT_EQ(picture.at(x, 179), kBlack) << x;
            EXPECT_EQ(picture.at(x, 180), kBlack) << x;
        }
        for (int y = 178; y <= 181; ++y) {
            EXPECT_EQ(picture.at(259, y), kBlack) << y;
            EXPECT_EQ(picture.at(260, y), kBlack) << y;
        }
        EXPECT_EQ(picture.at(257, 180), kWhite);
        EXPECT_EQ(picture.at(262, 180), kWhite);
        EXPECT_EQ(picture.at(260, 177), kWhite);
        EXPECT_EQ(picture.at(260, 182), kWhite);
    }
    toggleViewPoints();
    {
        Picture picture(*map, 500, 400);
        EXPECT_EQ(picture.at(260, 180), kWhite);
    }
}

TEST_F(MapRender, PointsWithoutExtentAreNotDrawn) {
    // Every individual at X = 30: the X extent is zero.
    const myMatrix<double> points = samples({{30, 0}, {30, 100}, {30, 50}});
    setGrid({}, -1.0, 0.0, true, points, 30, 30, 0, 100);
    toggleViewPoints();
    Picture picture(*map, 500, 400);
    for (int y = 5; y < 355; ++y) {
        for (int x = 45; x < 480; ++x) {
            ASSERT_EQ(picture.at(x, y), kWhite) << x << " " << y;
        }
    }
}

TEST_F(MapRender, PointsAreCopiedAtHandOver) {
    // The window keeps the locations it was given even when the caller's
    // matrix goes away (a new genotype file replaces it).
    auto points = std::make_unique<myMatrix<double>>(samples({{50, 50}}));
    setGrid({}, -1.0, 0.0, true, *points);
    points.reset();
    toggleViewPoints();
    Picture picture(*map, 500, 400);
    EXPECT_EQ(picture.at(260, 180), kBlack);
}

}  // namespace
