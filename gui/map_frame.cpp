// The map window: menus, data hand-over, hiding instead of closing.
#include "gui/map_frame.h"

#include <algorithm>

#include <cmath>

#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/textdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/sizer.h>

#include "gui/file_dialog.h"
#include "gui/map_render.h"
#include "maps/map_source.h"
#include "gui/wx_text.h"
#include <wx/menu.h>
#include <wx/msgdlg.h>


// EVT_MENU_RANGE catches every id numerically between its two ends, so the ramp ids and the mask
// ids must stay consecutive for every item to reach OnRamp and OnMask.
wxBEGIN_EVENT_TABLE(myMapFrame, wxFrame)
    EVT_MENU(myMapFrame::ID_MAP_SAVE, myMapFrame::OnMapSave)
    EVT_MENU(myMapFrame::ID_MAP_EXIT, myMapFrame::OnMapExit)
    EVT_MENU(myMapFrame::ID_VIEW_POINTS, myMapFrame::OnViewPoints)
    EVT_MENU(myMapFrame::ID_MAP_HELP, myMapFrame::OnMapHelp)
    EVT_MENU(myMapFrame::ID_MAP_ABOUT, myMapFrame::OnMapAbout)
    EVT_MENU(myMapFrame::ID_SCALE_FULL, myMapFrame::OnScale)
    EVT_MENU(myMapFrame::ID_SCALE_PERCENTILE, myMapFrame::OnScale)
    EVT_MENU(myMapFrame::ID_SCALE_LOG, myMapFrame::OnScale)
    EVT_MENU(myMapFrame::ID_MAP_CHECK, myMapFrame::OnMapCheck)
    EVT_MENU_RANGE(myMapFrame::ID_RAMP_VIRIDIS, myMapFrame::ID_RAMP_CLASSIC, myMapFrame::OnRamp)
    EVT_MENU_RANGE(myMapFrame::ID_MASK_NONE, myMapFrame::ID_MASK_DISTANCE, myMapFrame::OnMask)
    EVT_CLOSE(myMapFrame::OnMapClose)
    EVT_SHOW(myMapFrame::OnShowEvent)
wxEND_EVENT_TABLE()

myMapFrame::myMapFrame(wxWindow* parentWindow, MapWindowOwner* owner, int mapKind)
    : parent(owner), kind(mapKind) {
    // Two-step creation after the members are initialised; the title has no project name until
    // SetDescription supplies one.
    Create(parentWindow, wxID_ANY, TitleFor(mapKind, wxString()), wxDefaultPosition,
           wxDefaultSize, wxDEFAULT_FRAME_STYLE);

    // The map canvas (the drawing's own geometry) and the legend strip
    // beside it.
    canvas = new wxWindow(this, wxID_ANY);
    // With the paint background style there is no erase step, so OnPaint must draw the whole
    // canvas.
    canvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
    canvas->Bind(wxEVT_PAINT, &myMapFrame::OnPaint, this);
    // The drawing depends on the canvas size, so a resize repaints it; Skip lets the default size
    // handling go on.
    canvas->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        canvas->Refresh();
        event.Skip();
    });
    // The status bar describes the point under the mouse; DescribePoint gets the canvas size to
    // map pixels to the map.
    canvas->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        const wxSize size = canvas->GetClientSize();
        SetStatusText(DescribePoint(event.GetX(), event.GetY(), size.x, size.y));
    });
    canvas->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { SetStatusText(""); });
    // A fixed-width legend strip; the sizer gives it no spare width.
    legend = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxSize(FromDIP(190), -1));
    // Room for the ramp and the texts below it.
    legend->SetMinSize(wxSize(FromDIP(190), FromDIP(340)));
    legend->SetBackgroundStyle(wxBG_STYLE_PAINT);
    legend->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(legend);
        const wxSize size = legend->GetClientSize();
        DrawLegend(dc, size.x, size.y);
    });
    // A starting minimum; FitToStudyArea replaces it once data with a usable area arrive.
    canvas->SetMinSize(wxSize(FromDIP(320), FromDIP(300)));
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    // Spare room goes to the canvas only.
    row->Add(canvas, 1, wxEXPAND);
    row->Add(legend, 0, wxEXPAND);
    SetSizerAndFit(row);

    wxMenu* fileMenu = new wxMenu;
    fileMenu->Append(ID_MAP_SAVE, "Save", "");
    fileMenu->Append(ID_MAP_EXIT, "Close\tCtrl-w", "Hides this map window");

    wxMenu* mapMenu = new wxMenu;
    // The check item starts unchecked; OnViewPoints flips viewPoints itself instead of reading the
    // item's state.
    wxMenuItem* viewPointsItem = new wxMenuItem(mapMenu, ID_VIEW_POINTS, "View points\tCtrl-p",
                                                "Shows or hides points on the map", wxITEM_CHECK);
    mapMenu->Append(viewPointsItem);
    viewPointsItem->Check(false);
    mapMenu->AppendSeparator();
    // Consecutive radio items form one group and a separator ends it, giving three groups: scale,
    // ramp and sampled-area mask.
    mapMenu->AppendRadioItem(ID_SCALE_FULL, "Full range", "Colours from the smallest to the largest value");
    mapMenu->AppendRadioItem(ID_SCALE_PERCENTILE, "2nd to 98th percentile",
                             "Colours over the middle 96 % of the values, the rest at the ends");
    mapMenu->AppendRadioItem(ID_SCALE_LOG, "Logarithmic", "Colours on a logarithmic scale");
    mapMenu->AppendSeparator();
    mapMenu->AppendRadioItem(ID_RAMP_VIRIDIS, "Viridis colours",
                             "Dark blue to yellow, even in lightness, readable with any colour vision");
    mapMenu->AppendRadioItem(ID_RAMP_CIVIDIS, "Cividis colours",
                             "Dark blue through grey to yellow, even in lightness, for every "
                             "kind of colour vision");
    mapMenu->AppendRadioItem(ID_RAMP_CLASSIC, "Classic colours",
                             "Green through yellow to white (an edge in the middle of the range)");
    mapMenu->AppendSeparator();
    mapMenu->AppendRadioItem(ID_MASK_NONE, "Whole grid", "Shows every cell of the grid");
    mapMenu->AppendRadioItem(ID_MASK_HULL, "Sampled area: convex hull",
                             "Hatches the cells beyond the convex hull of the samples grown by "
                             "the precision");
    mapMenu->AppendRadioItem(ID_MASK_DISTANCE,
                             wxString::FromUTF8("Sampled area: near a sample\xE2\x80\xA6"),
                             "Hatches the cells farther than a given distance from every sample");
    mapMenu->AppendSeparator();
    mapMenu->Append(ID_MAP_CHECK, wxString::FromUTF8("Map-wide check\xE2\x80\xA6"),
                    "Compares the map with null maps of permuted coordinates, as a whole and "
                    "cell by cell");

    wxMenu* helpMenu = new wxMenu;
    helpMenu->Append(ID_MAP_HELP, "Contents\tF1", "Displays the help on the map windows");
    helpMenu->AppendSeparator();
    helpMenu->Append(ID_MAP_ABOUT, "About Tarnivo...", "");

    wxMenuBar* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "File");
    menuBar->Append(mapMenu, "Map");
    menuBar->Append(helpMenu, "Help");
    SetMenuBar(menuBar);

    // One status field, which is used for the point description and the save notice.
    CreateStatusBar(1, wxST_SIZEGRIP);
    SetStatusText("");

    // The ramp and scale of the last run.
    SetRamp(RememberedRamp());
    SetScale(RememberedScale());
}

namespace {

const char* const kRampKey = "/Maps/Ramp";
const char* const kScaleKey = "/Maps/Scale";

// Writes the value and flushes at once; nothing happens when there is no config object.
void remember(const char* key, const char* value) {
    if (wxConfigBase* config = wxConfigBase::Get()) {
        config->Write(key, wxString(value));
        config->Flush();
    }
}

// Returns an empty string when the key or the config object is missing.
wxString remembered(const char* key) {
    wxString value;
    if (wxConfigBase* config = wxConfigBase::Get()) config->Read(key, &value);
    return value;
}

}  // namespace

// An empty or unreadable stored value falls back to kDefaultRamp; the fallback is assigned again
// because the parser may have changed out.
Ramp myMapFrame::RememberedRamp() {
    Ramp out = kDefaultRamp;
    if (!parseRamp(remembered(kRampKey).ToStdString(), out)) out = kDefaultRamp;
    return out;
}

// An empty or unreadable stored value falls back to ScaleKind::Full.
ScaleKind myMapFrame::RememberedScale() {
    ScaleKind out = ScaleKind::Full;
    if (!parseScaleKind(remembered(kScaleKey).ToStdString(), out)) out = ScaleKind::Full;
    return out;
}

myMapFrame::~myMapFrame() = default;

// rows becomes nx and columns becomes ny. The grid is moved in, so the caller's vector is left
// moved-from.
void myMapFrame::SetData(std::vector<std::vector<double>>&& newGrid, int rows, int columns,
                         double smallest, double largest, const myMatrix<double>* coordinates,
                         double areaMinX, double areaMaxX, double areaMinY, double areaMaxY,
                         int points, bool invertRamp) {
    grid = std::move(newGrid);
    hasGrid = true;
    nx = rows;
    ny = columns;
    // The grid must hold what its counts say; a shorter one is drawn as far
    // as it goes.
    if (static_cast<int>(grid.size()) < nx) nx = static_cast<int>(grid.size());
    // For example, rows 10 with only 8 inner vectors gives nx 8, and ny shrinks to the shortest of
    // those 8.
    for (int j = 0; j < nx && ny > 0; ++j) {
        if (static_cast<int>(grid[j].size()) < ny) ny = static_cast<int>(grid[j].size());
    }

    sampleX.clear();
    sampleY.clear();
    // hasSamples is true whenever coordinates are passed, even if no point can be read from them.
    hasSamples = coordinates != nullptr;
    nPoints = 0;
    // Columns 1 and 2 hold x and y, so at least three columns are needed. The point count is
    // clamped to the matrix rows: points 50 over 40 rows gives 40.
    if (coordinates != nullptr && coordinates->hasStorage() && coordinates->ny >= 3) {
        nPoints = std::max(0, std::min(points, coordinates->nx));
        sampleX.reserve(nPoints);
        sampleY.reserve(nPoints);
        for (int p = 0; p < nPoints; ++p) {
            sampleX.push_back((*coordinates)(p, 1));
            sampleY.push_back((*coordinates)(p, 2));
        }
    }
    minX = areaMinX;
    maxX = areaMaxX;
    minY = areaMinY;
    maxY = areaMaxY;

    // Inverting swaps the ends, so the largest value takes the ramp's low end. givenLow and
    // givenHigh keep this range so that UpdateMask can restore it.
    if (invertRamp) {
        colourLow = largest;
        colourHigh = smallest;
    } else {
        colourLow = smallest;
        colourHigh = largest;
    }
    invertedRamp = invertRamp;
    givenLow = colourLow;
    givenHigh = colourHigh;
    // Resizes only for the first data set after ClearData, because fittedToArea stays set.
    FitToStudyArea();
    UpdateMask();
    canvas->Refresh();
    legend->Refresh();
    // Update repaints at once instead of waiting for the event loop.
    Update();
}

void myMapFrame::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(canvas);
    Draw(dc);
}

wxString myMapFrame::TitleFor(int mapKind, const wxString& projectName) {
    // Kind 1 is the bandwidth map; any other kind is titled as the systemic map.
    const wxString title = mapKind == 1 ? "Bandwidth map" : "Systemic map";
    return projectName.empty() ? title : title + wxString::FromUTF8(" \xE2\x80\x94 ") + projectName;
}

// nothing is stored as nothingSignificant, which ClearData resets to -1. computedCells decides
// which cells count for colours and scale.
void myMapFrame::SetDescription(const wxString& projectName, bool inDegrees, double nothing,
                                const ComputationRecord& computedCells) {
    SetTitle(TitleFor(kind, projectName));
    geographic = inDegrees;
    nothingSignificant = nothing;
    computed = computedCells;
    canvas->Refresh();
    legend->Refresh();
}

// Hides first, then empties all data. fittedToArea is cleared so the next data set resizes the
// window; the ramp, scale and mask choices are kept.
void myMapFrame::ClearData() {
    Show(false);
    grid.clear();
    hasGrid = false;
    hasSamples = false;
    sampleX.clear();
    sampleY.clear();
    nx = ny = nPoints = 0;
    colourLow = colourHigh = givenLow = givenHigh = 0.0;
    outside.clear();
    computed = ComputationRecord();
    nothingSignificant = -1.0;
    fittedToArea = false;
    SetTitle(TitleFor(kind, wxString()));
    SetStatusText("");
    canvas->Refresh();
    legend->Refresh();
}

// For example, longitudes 0 to 10 at latitudes 40 to 50 give a shrink of cos 45° ≈ 0.707, a width
// of 7.07 and a height of 10. The height is longer, so areaH is 480 and areaW is int(480 × 0.707 +
// 0.5) = 339.
void myMapFrame::FitToStudyArea() {
    if (fittedToArea || !hasGrid) return;
    // Degrees of longitude shrink with the latitude, as in the figures.
    const double shrink =
        geographic ? std::max(0.05, std::cos((minY + maxY) / 2 * M_PI / 180.0)) : 1.0;
    const double width = (maxX - minX) * shrink, height = maxY - minY;
    // A zero, negative or NaN extent returns without setting fittedToArea, so a later call can
    // still fit the area.
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width / height)) return;
    fittedToArea = true;
    // The map area is the canvas less the margins (50 pixels or more on
    // the left, 30 on the right, 60 down); its longer side 480 pixels.
    const double longest = 480.0;
    int areaW, areaH;
    if (width >= height) {
        areaW = static_cast<int>(longest);
        // The shorter side never drops below 60 pixels.
        areaH = std::max(60, static_cast<int>(longest * height / width + 0.5));
    } else {
        areaH = static_cast<int>(longest);
        areaW = std::max(60, static_cast<int>(longest * width / height + 0.5));
    }
    // Room on the left for the Y labels, measured as Draw measures them.
    wxClientDC dc(canvas);
    dc.SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
    // The canvas is the area plus the measured left margin and 30 pixels on the right, and the
    // area plus 60 pixels below.
    const wxSize canvasSize(areaW + LeftMargin(dc, areaH + 60) + 30, areaH + 60);
    canvas->SetMinSize(canvasSize);
    // Makes the frame's minimum size follow the canvas's new minimum.
    GetSizer()->SetSizeHints(this);
}

// Records the requested state so that OnShowEvent can tell a late "shown" notice from a real
// request.
bool myMapFrame::Show(bool show) {
    wantShown = show;
    return wxFrame::Show(show);
}

void myMapFrame::OnShowEvent(wxShowEvent& event) {
    // On GTK the window system's late "mapped" notice of a window hidden
    // just after it was shown marks it shown again; hide it once more so the
    // window, the View/hide commands and the progress dialog's choice agree.
    if (event.IsShown() && !wantShown) {
        // Checked again when the deferred call runs, in case the window was asked to show in the
        // meantime.
        CallAfter([this]() {
            if (!wantShown) wxFrame::Show(false);
        });
    }
    event.Skip();
}

void myMapFrame::OnMapSave(wxCommandEvent&) {
    if (parent == nullptr) return;
    if (!hasGrid || nx <= 0 || ny <= 0) {
        wxMessageBox("There is no computed map to save yet.", "Save map",
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    // Ordered as the dialog's filter list, so a filter index picks its own extension.
    static const char* const kExtensions[] = {"png", "svg", "pdf", "tif", "asc", "csv", "gpkg"};
    wxFileDialog dialog(this, "Save map", wxEmptyString,
                        kind == 1 ? "bandwidth_map.png" : "systemic_map.png",
                        "PNG figure (*.png)|*.png|SVG figure (*.svg)|*.svg|"
                        "PDF figure (*.pdf)|*.pdf|GeoTIFF raster (*.tif)|*.tif|"
                        "ESRI ASCII grid (*.asc)|*.asc|Both maps as a CSV table (*.csv)|*.csv|"
                        "Contours and samples as a GeoPackage (*.gpkg)|*.gpkg",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    wxFileName chosen(chosenPath(dialog));
    if (!chosen.HasExt()) {
        const int filter = dialog.GetFilterIndex();
        // For example, filter index 3 with no extension typed gives "tif"; an index out of range
        // gives "png".
        chosen.SetExt(kExtensions[filter >= 0 && filter < 7 ? filter : 0]);
    }
    std::string error;
    const std::string path = pathFromWx(chosen.GetFullPath());
    // The owner writes the file, using the window's current scale, ramp, mask and points setting
    // so that the export matches what is shown.
    if (!parent->ExportMapAs(kind, path, scaleKind, ramp, mask, viewPoints, error)) {
        wxMessageBox(toWx(error), "Map not saved", wxOK | wxICON_ERROR, this);
        return;
    }
    SetStatusText("Saved to " + chosen.GetFullPath());
}

void myMapFrame::OnScale(wxCommandEvent& event) {
    const int id = event.GetId();
    // Any other id selects the full range.
    SetScale(id == ID_SCALE_LOG          ? ScaleKind::Log
             : id == ID_SCALE_PERCENTILE ? ScaleKind::Percentile
                                         : ScaleKind::Full);
    remember(kScaleKey, scaleName(scaleKind));
}

void myMapFrame::OnRamp(wxCommandEvent& event) {
    const int id = event.GetId();
    // Any other id in the range selects viridis.
    SetRamp(id == ID_RAMP_CIVIDIS ? Ramp::cividis
            : id == ID_RAMP_CLASSIC ? Ramp::classic
                                    : Ramp::viridis);
    remember(kRampKey, rampName(ramp));
}

void myMapFrame::SetRamp(Ramp chosen) {
    ramp = chosen;
    if (wxMenuBar* bar = GetMenuBar()) {
        const int id = chosen == Ramp::cividis   ? ID_RAMP_CIVIDIS
                       : chosen == Ramp::classic ? ID_RAMP_CLASSIC
                                                 : ID_RAMP_VIRIDIS;
        // Checking one radio item unchecks the others in its group.
        if (wxMenuItem* item = bar->FindItem(id)) item->Check(true);
    }
    // The colour scale depends on the ramp, so it is rebuilt.
    UpdateScale();
    canvas->Refresh();
    legend->Refresh();
}

void myMapFrame::SetUnits(const MapUnits& mapUnits) {
    units = mapUnits;
    canvas->Refresh();
    legend->Refresh();
}

void myMapFrame::OnMask(wxCommandEvent& event) {
    MaskChoice choice;
    if (event.GetId() == ID_MASK_HULL) {
        choice.kind = MaskKind::hull;
    } else if (event.GetId() == ID_MASK_DISTANCE) {
        const wxString unit = wxString::FromUTF8(units.bandwidthUnit());
        // Starts from the current distance, if a distance mask with one of 0 or more is in use, or
        // else from five times the precision: precision 2 gives 10.
        const double start = mask.kind == MaskKind::distance && mask.distance >= 0
                                 ? mask.distance
                                 : maskPrecision * 5;
        wxTextEntryDialog dialog(this,
                                 "Hide the cells farther than this distance from every sample (" +
                                     unit + "):",
                                 "Sampled area", wxString::FromUTF8(plainNumber(start)));
        std::string error;
        // Cancelling leaves error empty, so only a failed parse shows the message.
        if (dialog.ShowModal() != wxID_OK ||
            !parseMaskChoice("distance " + pathFromWx(dialog.GetValue().Strip(wxString::both)), choice,
                           error)) {
            if (!error.empty())
                wxMessageBox(toWx("The distance is not a number of 0 or more: " +
                                  pathFromWx(dialog.GetValue())),
                             "Sampled area", wxOK | wxICON_ERROR, this);
            // The menu already moved its check to the item clicked, so the unchanged mask is set
            // again.
            SetMask(mask, maskPrecision);  // the radio item back where it was
            return;
        }
    }
    SetMask(choice, maskPrecision);
}

void myMapFrame::SetMask(const MaskChoice& choice, double precision) {
    mask = choice;
    maskPrecision = precision;
    if (wxMenuBar* bar = GetMenuBar()) {
        const int id = choice.kind == MaskKind::hull       ? ID_MASK_HULL
                       : choice.kind == MaskKind::distance ? ID_MASK_DISTANCE
                                                         : ID_MASK_NONE;
        if (wxMenuItem* item = bar->FindItem(id)) item->Check(true);
    }
    UpdateMask();
    canvas->Refresh();
    legend->Refresh();
}

// The hatched cells are recomputed only when there is a grid and a mask. The colour range then
// spans only the computed cells inside the area, keeping the ramp's orientation; if no such cell
// exists, the given range stays.
void myMapFrame::UpdateMask() {
    outside.clear();
    if (hasGrid && nx > 0 && ny > 0 && mask.kind != MaskKind::none)
        outside = sampledAreaOutside(gridPositions(minX, maxX, nx), gridPositions(minY, maxY, ny),
                                     sampleX, sampleY, geographic, mask, maskPrecision);
    // The colours span the cells shown.
    colourLow = givenLow;
    colourHigh = givenHigh;
    if (!outside.empty()) {
        bool any = false;
        double smallest = 0, largest = 0;
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y) {
                if (!computed.cellComputed(x, y) || outside[x][y] != 0) continue;
                const double v = grid[x][y];
                if (!any || v < smallest) smallest = v;
                if (!any || v > largest) largest = v;
                any = true;
            }
        if (any) {
            const bool inverted = invertedRamp;
            colourLow = inverted ? largest : smallest;
            colourHigh = inverted ? smallest : largest;
        }
    }
    UpdateScale();
}

void myMapFrame::SetScale(ScaleKind kindOfScale) {
    scaleKind = kindOfScale;
    if (wxMenuBar* bar = GetMenuBar()) {
        const int id = kindOfScale == ScaleKind::Log          ? ID_SCALE_LOG
                       : kindOfScale == ScaleKind::Percentile ? ID_SCALE_PERCENTILE
                                                              : ID_SCALE_FULL;
        if (wxMenuItem* item = bar->FindItem(id)) item->Check(true);
    }
    UpdateScale();
    canvas->Refresh();
    legend->Refresh();
}

// Only computed cells, and only those not hatched, feed the scale; kind 1 tells makeColourScale
// that this is the bandwidth map.
void myMapFrame::UpdateScale() {
    std::vector<double> values;
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y)
            if (computed.cellComputed(x, y) && (outside.empty() || outside[x][y] == 0))
                values.push_back(grid[x][y]);
    colourScale = makeColourScale(values, scaleKind, kind == 1, ramp);
}

// Under the full range the value is placed linearly between colourLow and colourHigh. Equal ends
// give 0/0, which is not finite, so such a value takes the middle colour, 0.5. The other scales
// use colourScale.
wxColour myMapFrame::CellColour(double value) const {
    if (scaleKind == ScaleKind::Full) {
        // The classic ramp over the full range keeps the window's first
        // colours, value for value.
        if (ramp == Ramp::classic) return RampColour(value, colourLow, colourHigh);
        double d = (value - colourLow) / (colourHigh - colourLow);
        if (!std::isfinite(d)) d = 0.5;
        const Rgb c = rampColour(ramp, d);
        return wxColour(c.r, c.g, c.b);
    }
    const Rgb c = colourScale.colour(value);
    return wxColour(c.r, c.g, c.b);
}

// The owner hides the window so that its own view state follows; without an owner the window hides
// itself.
void myMapFrame::HideThisMap() {
    if (parent != nullptr) {
        parent->ShowMapWindow(kind, false);
    } else {
        Hide();
    }
}

void myMapFrame::OnMapExit(wxCommandEvent&) { HideThisMap(); }

// A close that cannot be vetoed is let through and destroys the window; any other close only hides
// it.
void myMapFrame::OnMapClose(wxCloseEvent& event) {
    // The window is hidden, never destroyed, except when the application
    // itself forces it away.
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    event.Veto();
    HideThisMap();
}

void myMapFrame::OnViewPoints(wxCommandEvent&) {
    // Only the canvas shows the points, so the legend is not repainted.
    viewPoints = !viewPoints;
    canvas->Refresh();
    Update();
}

// The menu commands below do nothing without an owner.
void myMapFrame::OnMapCheck(wxCommandEvent&) {
    if (parent != nullptr) parent->OpenMapWideCheck(this);
}

void myMapFrame::OnMapHelp(wxCommandEvent&) {
    if (parent != nullptr) parent->ShowMapHelp();
}

void myMapFrame::OnMapAbout(wxCommandEvent&) {
    if (parent != nullptr) parent->ShowAbout(this);
}
