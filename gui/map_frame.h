// A map window: one result grid drawn as coloured cells over the sampled
// area, with axes, tick labels and, on request, the sampled individuals.
// The main window creates two of them (kind 1: bandwidth map, kind 2:
// systemic map), hidden, and hides them instead of destroying them.
#pragma once

#include <string>
#include <vector>

#include <wx/frame.h>

#include "engine/my_matrix.h"
#include "maps/colour_scale.h"
#include "maps/map_units.h"
#include "maps/sampled_area.h"
#include "project/computation_record.h"

class wxDC;
class wxColour;

// What a map window asks of the window that owns it.
class MapWindowOwner {
public:
    virtual ~MapWindowOwner() = default;
    // Shows or hides the map window of that kind (its close box hides it).
    virtual void ShowMapWindow(int kind, bool show) = 0;
    // The about box, over the given window.
    virtual void ShowAbout(wxWindow* parent) = 0;
    // The help books, at the page on reading the maps.
    virtual void ShowMapHelp() = 0;
    // Exports the map of that kind as the file name's extension says (a
    // figure with that scale and the points or not, a raster, both maps as
    // a table); false with a message a user can read.
    virtual bool ExportMap(int kind, const std::string& path, ScaleKind scale, bool points,
                           std::string& error) = 0;
    // The same with the window's ramp and sampled area.
    virtual bool ExportMapAs(int kind, const std::string& path, ScaleKind scale, Ramp ramp,
                             const MaskSpec& mask, bool points, std::string& error) {
        (void)ramp;
        (void)mask;
        return ExportMap(kind, path, scale, points, error);
    }
    // Map > "Map-wide check...": the check of the project's computed map.
    virtual void OpenMapWideCheck(wxWindow* parent) = 0;
};

class myMapFrame : public wxFrame {
public:
    // Menu identifiers, unique within this window.
    enum {
        ID_MAP_EXIT = 1,
        ID_MAP_SAVE = 2,
        ID_VIEW_POINTS = 3,
        ID_MAP_HELP = 4,
        ID_MAP_ABOUT = 5,
        ID_SCALE_FULL = 6,
        ID_SCALE_PERCENTILE = 7,
        ID_SCALE_LOG = 8,
        ID_MAP_CHECK = 9,
        ID_RAMP_VIRIDIS = 10,
        ID_RAMP_CIVIDIS = 11,
        ID_RAMP_CLASSIC = 12,
        ID_MASK_NONE = 13,
        ID_MASK_HULL = 14,
        ID_MASK_DISTANCE = 15
    };

    // Created hidden; the main window shows it when asked.
    myMapFrame(wxWindow* parent, MapWindowOwner* owner, int kind);
    ~myMapFrame() override;

    // Takes the grid over (rows x columns values, row = X position,
    // column = Y position). The sampled locations are copied out of
    // `coordinates` (column 1 = X, column 2 = Y of the first nPoints rows),
    // so the window never depends on the lifetime of the caller's matrix.
    // `invertRamp`: the largest value gets the bottom colour of the ramp
    // (the bandwidth map).
    void SetData(std::vector<std::vector<double>>&& grid, int rows, int columns,
                 double smallest, double largest, const myMatrix<double>* coordinates,
                 double minX, double maxX, double minY, double maxY, int nPoints,
                 bool invertRamp);

    // What the map is of: the project's name (in the title), the unit of
    // the coordinates (degrees in geographic mode), the bandwidth map's
    // "nothing significant" value (precision + maximum bandwidth; below 0
    // for the systemic map), and which cells were computed.
    void SetDescription(const wxString& projectName, bool geographic, double nothingSignificant,
                        const ComputationRecord& computed);
    // Forgets the map: hidden, titled as new, nothing drawn.
    void ClearData();
    // The title of a map of that kind of the named project.
    static wxString TitleFor(int kind, const wxString& projectName);

    // Shows or hides the window. A hide that comes before the window system
    // has finished showing it is made to stick (see OnShowEvent).
    bool Show(bool show = true) override;

    // Draws the whole picture for the current size of the map canvas.
    void Draw(wxDC& dc);
    // Draws the whole picture as it looks in a client area of width x height.
    void Draw(wxDC& dc, int width, int height);

    // The colour legend beside the map, in a strip of width x height.
    void DrawLegend(wxDC& dc, int width, int height);
    // The status-bar text for the canvas pixel (px, py) of a canvas of
    // width x height: the grid point's X and Y and the cell's value, or
    // empty outside the map.
    wxString DescribePoint(int px, int py, int width, int height) const;
    // The colour of cells not computed (never one of the ramp's).
    static wxColour NotComputedColour();

    // The colour of cells outside the sampled area, under a light hatch
    // of HatchColour().
    static wxColour OutsideColour();
    static wxColour HatchColour();

    // The colour scale of the map and its legend (Map menu); the choice is
    // remembered for the next run (wxConfig).
    void SetScale(ScaleKind kind);
    ScaleKind GetScale() const { return scaleKind; }
    // The colour ramp (Map menu), remembered as the scale.
    void SetRamp(Ramp ramp);
    Ramp GetRamp() const { return ramp; }
    // The units of the axes, the legend and the status bar.
    void SetUnits(const MapUnits& mapUnits);
    const MapUnits& GetUnits() const { return units; }
    // The cells shown: all, or those of the sampled area (Map menu). The
    // hull's default margin is `precision`.
    void SetMask(const MaskSpec& spec, double precision);
    const MaskSpec& GetMask() const { return mask; }
    // Cells outside the sampled area ([x][y] not 0); empty: none.
    const std::vector<std::vector<unsigned char>>& GetOutside() const { return outside; }
    // The ramp and scale remembered from an earlier run (viridis, full
    // range when none).
    static Ramp RememberedRamp();
    static ScaleKind RememberedScale();

    wxWindow* GetCanvas() const { return canvas; }
    wxWindow* GetLegend() const { return legend; }
    int GetKind() const { return kind; }
    bool HasGrid() const { return hasGrid; }
    int GetNx() const { return nx; }
    int GetNy() const { return ny; }
    double GetColourLow() const { return colourLow; }
    double GetColourHigh() const { return colourHigh; }
    int GetPointCount() const { return nPoints; }
    bool GetViewPoints() const { return viewPoints; }
    const std::vector<std::vector<double>>& GetGrid() const { return grid; }

private:
    void OnMapSave(wxCommandEvent& event);
    void OnMapExit(wxCommandEvent& event);
    void OnMapClose(wxCloseEvent& event);
    void OnViewPoints(wxCommandEvent& event);
    void OnMapHelp(wxCommandEvent& event);
    void OnMapAbout(wxCommandEvent& event);
    void OnScale(wxCommandEvent& event);
    void OnMapCheck(wxCommandEvent& event);
    void OnRamp(wxCommandEvent& event);
    void OnMask(wxCommandEvent& event);
    // The pixels left of the map area (room for the Y labels) and the Y
    // ticks, for a client area H pixels high.
    int LeftMargin(wxDC& dc, int H) const;
    std::vector<AxisTick> YTicks(wxDC& dc, int H) const;
    // The sampled area and the colour range again after a change of data
    // or mask.
    void UpdateMask();
    // The colour of a value under the scale in use.
    wxColour CellColour(double value) const;
    // The scale of the computed values, for any scale but the full range.
    void UpdateScale();
    void OnPaint(wxPaintEvent& event);
    void OnShowEvent(wxShowEvent& event);
    void HideThisMap();

    // The first size that keeps the study area's aspect ratio.
    void FitToStudyArea();

    MapWindowOwner* parent;
    int kind;
    wxWindow* canvas = nullptr;
    wxWindow* legend = nullptr;
    bool geographic = false;
    double nothingSignificant = -1.0;
    ComputationRecord computed;
    bool fittedToArea = false;
    ScaleKind scaleKind = ScaleKind::Full;
    Ramp ramp = kDefaultRamp;
    MapUnits units;
    MaskSpec mask;
    double maskPrecision = 0.0;
    std::vector<std::vector<unsigned char>> outside;
    mutable int drawnLeft = 50;  // the left margin of the last Draw
    double givenLow = 0.0, givenHigh = 0.0;
    bool invertedRamp = false;  // the colour range SetData handed over
    ColourScale colourScale;
    bool hasGrid = false;                    // false until the first SetData
    std::vector<std::vector<double>> grid;   // nx rows of ny values
    bool hasSamples = false;                 // false until SetData hands over locations
    std::vector<double> sampleX, sampleY;    // the sampled locations, nPoints of each
    int nx = 0;
    int ny = 0;
    double colourLow = 0.0;
    double colourHigh = 0.0;
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    int nPoints = 0;
    bool viewPoints = false;
    bool wantShown = false;  // what the last Show asked for

    wxDECLARE_EVENT_TABLE();
};
