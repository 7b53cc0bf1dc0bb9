// Computation and map commands of the main window: "Compute map" / "Start",
// the View/hide commands and the operations the map windows and the
// progress dialog call back.
#include "gui/frame.h"

#include <memory>
#include <string>

#include <wx/msgdlg.h>

#include "gui/wx_text.h"
#include "gui/progress_dialog.h"
#include "gui/map_frame.h"
#include "project/settings.h"

void myFrame::OnComputeMap(wxCommandEvent&) {
    // One computation at a time.
    if (progressDialog != nullptr) return;
    if (!Validate()) return;
    if (!TransferDataFromWindow()) return;

    const ComputationSettings settings = convertSettings(record);
    std::string problem =
        (coordinates && genotypes)
            ? validateSettings(record, coordinates.get(), genotypes.get())
            : std::string("The project holds no genotype data: choose a genotype file first.");
    if (!problem.empty()) {
        wxMessageBox(toWx(problem), "Invalid settings", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        return;
    }

    bandwidthGrid.reset();
    systemicGrid.reset();
    // A grid row is a map column, a grid column a map line.
    bandwidthGrid =
        std::make_unique<myMatrix<double>>(settings.nbColumns, settings.nbLines, 0.0);
    systemicGrid = std::make_unique<myMatrix<double>>(settings.nbColumns, settings.nbLines, 0.0);

    const bool realTime = bandwidthWindow != nullptr && bandwidthWindow->IsShown();
    EngineSettings engineSettings = settings;
    engineSettings.seed = seedInUse(settings.randomSeed);
    progressDialog = new myProgressDialog(bandwidthGrid.get(), systemicGrid.get(),
                                          coordinates.get(), genotypes.get(), this, realTime,
                                          engineSettings);
    SetCommandState(3);
    progressDialog->Show();
    progressDialog->Update();
}

void myFrame::OnViewBandwidth(wxCommandEvent&) {
    ShowBandwidthMap(bandwidthWindow == nullptr || !bandwidthWindow->IsShown());
}

void myFrame::OnViewSystemic(wxCommandEvent&) {
    ShowSystemicMap(systemicWindow == nullptr || !systemicWindow->IsShown());
}

void myFrame::ShowBandwidthMap(bool show) {
    if (bandwidthWindow == nullptr) bandwidthWindow = new myMapFrame(this, 1);
    bandwidthWindow->Show(show);
    if (show) LoadBandwidthMap();
    if (progressDialog != nullptr) progressDialog->SetRealTimeChoice(show);
}

void myFrame::ShowSystemicMap(bool show) {
    if (systemicWindow == nullptr) systemicWindow = new myMapFrame(this, 2);
    systemicWindow->Show(show);
    if (show) LoadSystemicMap();
}

void myFrame::ShowMapWindow(int kind, bool show) {
    if (kind == 1) {
        ShowBandwidthMap(show);
    } else {
        ShowSystemicMap(show);
    }
}

void myFrame::CloseProgressDialog() {
    if (progressDialog == nullptr) return;
    progressDialog->Destroy();
    progressDialog = nullptr;
    SetCommandState(2);
}
