// Map data loading: the main window refills a visible map window from the
// result sections of its working file.
#include "gui/frame.h"

#include <iostream>
#include <string>
#include <utility>

#include <wx/msgdlg.h>

#include "gui/null_check_dialog.h"
#include "gui/wx_text.h"
#include "gui/progress_dialog.h"
#include "maps/map_export.h"
#include "maps/map_report.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

#include "gui/file_dialog.h"
#include "project/grid_section.h"
#include "gui/map_frame.h"
#include "project/settings.h"

namespace {

// During a computation the sweep reloads the bandwidth map after every grid
// row: a working file that cannot be read is reported once per computation,
// not once per row.
bool reportOpenFailure(myFrame& frame) {
    myProgressDialog* dialog = frame.progressDialog;
    if (dialog == nullptr || !frame.IsComputing()) return true;
    return dialog->FirstMapLoadFailure();
}

// Reads section `section` of the working file into `window` when it is
// shown. A file that cannot be read is reported by name and the window keeps
// what it shows; the project stays as it is.
void loadMap(myFrame& frame, myMapFrame* window, int section, bool invertRamp) {
    if (window == nullptr || !window->IsShown()) return;
    const std::string& path = frame.record.workingFile;
    GridSection data;
    const SectionStatus status = loadGridSection(section, path, data);
    if (status == SectionStatus::CannotOpen) {
        if (!reportOpenFailure(frame)) return;
        std::cerr << "\n" << path << " : failed to open\n";
        wxMessageBox("The map cannot be shown: the working file\n" + pathToWx(path) +
                         "\ncannot be opened.",
                     "Map not loaded", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, &frame);
        return;
    }
    const int columns = integerFromText(frame.record.nbColumns);
    const int lines = integerFromText(frame.record.nbLines);
    // No computed map, or only a damaged one (told when it was opened): the
    // window shows the area and the points, no cell.
    if (!frame.mapsHeld) data = GridSection();
    // Before the first checkpoint of a computation the file holds no section
    // yet: nothing to show, nothing wrong.
    if (frame.mapsHeld && (status != SectionStatus::Ok ||
                           (data.rows > 0 && (data.rows != columns || data.columns != lines)))) {
        // The working file changed under the project: nothing of it is shown.
        window->ClearData();
        if (!reportOpenFailure(frame)) return;
        wxMessageBox("The map cannot be shown: the working file\n" + pathToWx(path) +
                         "\ndoes not hold a " + (section == 1 ? "bandwidth" : "systemic") +
                         " map of " + wxString::Format("%d columns and %d lines", columns, lines) +
                         " (it was changed or damaged outside the application).",
                     "Map not loaded", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, &frame);
        return;
    }
    // The cells computed so far: all of them unless the file says where its
    // computation stopped. The colours span the computed cells alone.
    ComputationRecord computed;
    if (readComputationRecord(path, data.rows, data.columns, computed) != RecordStatus::ok)
        computed = ComputationRecord();
    bool any = false;
    double smallest = data.smallest, largest = data.largest;
    for (int x = 0; x < data.rows; ++x) {
        for (int y = 0; y < static_cast<int>(data.grid[x].size()); ++y) {
            if (!computed.cellComputed(x, y)) continue;
            const double v = data.grid[x][y];
            if (!any || v < smallest) smallest = v;
            if (!any || v > largest) largest = v;
            any = true;
        }
    }
    const double nothingSignificant =
        section == 1 ? floatingFromText(frame.record.precision) +
                           static_cast<double>(integerFromText(frame.record.maxBandwidth))
                     : -1.0;
    window->SetDescription(toWx(frame.record.projectName), frame.record.geographic != 0,
                           nothingSignificant, computed);
    window->SetUnits(projectMapUnits(frame.record.inputFile, frame.record.geographic != 0));
    window->SetMask(window->GetMask(), floatingFromText(frame.record.precision));
    window->SetData(std::move(data.grid), data.rows, data.columns, smallest, largest,
                    frame.coordinates.get(), frame.minX, frame.maxX, frame.minY, frame.maxY,
                    integerFromText(frame.record.nbIndividuals), invertRamp);
}

}  // namespace

void myFrame::LoadBandwidthMap() { loadMap(*this, bandwidthWindow, 1, true); }

void myFrame::LoadSystemicMap() { loadMap(*this, systemicWindow, 2, false); }

bool myFrame::ExportMap(int kind, const std::string& path, ScaleKind scale, bool points,
                        std::string& error) {
    return ExportMapAs(kind, path, scale, kDefaultRamp, MaskChoice{}, points, error);
}

bool myFrame::ExportMapAs(int kind, const std::string& path, ScaleKind scale, Ramp ramp,
                          const MaskChoice& mask, bool points, std::string& error) {
    // The map as the working file holds it, which the window shows.
    MapSource source;
    if (!loadMapSource(record.workingFile, source, error)) return false;
    source.outside = sampledAreaOutside(source.xs, source.ys, source.sampleX, source.sampleY,
                                        source.geographic, mask, source.precision);
    FigureOptions options;
    options.kind = kind == 1 ? MapKind::Bandwidth : MapKind::Systemic;
    options.scale = scale;
    options.ramp = ramp;
    options.points = points;
    options.autoContours = true;  // a GeoPackage's contours at round values
    return exportMap(source, options, std::string(), path, error);
}

void myFrame::OpenMapWideCheck(wxWindow* parent) {
    if (commandState != 2 || !mapsHeld) {
        wxMessageBox(commandState == 3
                         ? "A computation is under way: the map-wide check waits for its end."
                         : "The map-wide check needs a project with a computed map.",
                     "Map-wide check", wxOK | wxICON_INFORMATION | wxSTAY_ON_TOP,
                     parent != nullptr ? parent : this);
        return;
    }
    myNullCheckDialog dialog(parent != nullptr ? parent : this, record.workingFile,
                             integerFromText(record.nbLines), integerFromText(record.nbColumns),
                             [this]() { MapWideCheckStored(); });
    dialog.ShowModal();
}

void myFrame::MapWideCheckStored() {
    const std::string& path = record.workingFile;
    ComputationRecord stored;
    if (readComputationRecord(path, integerFromText(record.nbColumns),
                              integerFromText(record.nbLines), stored) == RecordStatus::ok &&
        stored.hasNull) {
        computationProgress.hasNull = true;
        computationProgress.null = stored.null;
    }
    // A save without grids writes these back.
    if (!bandwidthGrid || !systemicGrid) keptSections = readStoredSections(path);
    LoadBandwidthMap();
    LoadSystemicMap();
}

void myFrame::OnExportReport(wxCommandEvent&) {
    wxFileName suggested(pathToWx(record.workingFile));
    wxFileDialog dialog(this, "Export report", suggested.GetPath(),
                        suggested.GetName() + "-report.pdf", "PDF report (*.pdf)|*.pdf",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    wxFileName chosen(chosenPath(dialog));
    if (!chosen.HasExt()) chosen.SetExt("pdf");
    ReportOptions options;
    if (bandwidthWindow != nullptr) {
        options.scale = bandwidthWindow->GetScale();
        options.ramp = bandwidthWindow->GetRamp();
        options.mask = bandwidthWindow->GetMask();
    }
    std::string error;
    if (!exportReport(record.workingFile, options, pathFromWx(chosen.GetFullPath()), error)) {
        wxMessageBox(toWx(error), "Report not written", wxOK | wxICON_ERROR, this);
        return;
    }
    SetStatusText("Report written to " + chosen.GetFullPath());
}
