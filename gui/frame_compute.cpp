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
    // A grid row is a map column, a grid column a map line. The window's
    // grids take the rows the worker hands over at every checkpoint.
    bandwidthGrid =
        std::make_unique<myMatrix<double>>(settings.nbColumns, settings.nbLines, 0.0);
    systemicGrid = std::make_unique<myMatrix<double>>(settings.nbColumns, settings.nbLines, 0.0);

    const bool realTime = bandwidthWindow != nullptr && bandwidthWindow->IsShown();
    EngineSettings engineSettings = settings;
    engineSettings.seed = seedInUse(settings.randomSeed);
    computation = std::make_unique<ComputationRunner>(engineSettings, *coordinates, *genotypes,
                                                      this, static_cast<RunListener*>(this));
    closeAfterStop = false;
    saveFailureReported = false;
    computationSettings = engineSettings;
    computationClockSeed = settings.randomSeed == 0;
    computationFingerprint = ::computationFingerprint(engineSettings, *coordinates, *genotypes);
    computationProgress = recordOfProgress(computation->Progress(), computationSettings,
                                           computationClockSeed, computationFingerprint);
    progressDialog =
        new myProgressDialog(this, this, realTime, settings.nbLines, settings.nbColumns);
    SetCommandState(3);
    progressDialog->Show();
    progressDialog->Update();
}

void myFrame::StartComputation() {
    if (!computation || !computation->Start()) return;
    if (progressDialog != nullptr) progressDialog->ShowState(computation->State());
}

void myFrame::PauseComputation() {
    if (!computation || !computation->Pause()) return;
    if (progressDialog != nullptr) progressDialog->ShowState(computation->State());
}

void myFrame::EndComputation() {
    // Only between two cells: a computing worker is asked to pause first.
    if (IsComputing()) return;
    computation.reset();
    CloseProgressDialog();
}

void myFrame::RequestStop(bool closeAfterwards) {
    if (!IsComputing()) return;
    if (closeAfterwards) closeAfterStop = true;
    PauseComputation();
}

void myFrame::RunProgress(int cell, int line) {
    if (progressDialog != nullptr) progressDialog->SetProgress(cell, line);
}

void myFrame::RunCheckpoint(const SweepProgress& progress,
                            const std::vector<std::vector<double>>& bandwidthRows,
                            const std::vector<std::vector<double>>& systemicRows) {
    computationProgress = recordOfProgress(progress, computationSettings, computationClockSeed,
                                           computationFingerprint);
    for (std::size_t k = 0; k < progress.changedRows.size() && k < bandwidthRows.size(); ++k) {
        const int row = progress.changedRows[k];
        for (myMatrix<double>* grid : {bandwidthGrid.get(), systemicGrid.get()}) {
            const std::vector<double>& values =
                grid == bandwidthGrid.get() ? bandwidthRows[k] : systemicRows[k];
            if (grid == nullptr || row < 0 || row >= grid->nx ||
                static_cast<int>(values.size()) != grid->ny)
                continue;
            std::copy(values.begin(), values.end(), grid->data[row]);
        }
    }
    SaveComputedRows();
    LoadBandwidthMap();
    if (progressDialog != nullptr && computationSettings.nbLines > 0) {
        const long long cells = progress.complete ? static_cast<long long>(computationSettings.nbColumns) *
                                                        computationSettings.nbLines
                                                  : progress.cellsDone;
        progressDialog->SetProgress(static_cast<int>(cells % computationSettings.nbLines),
                                    static_cast<int>(cells / computationSettings.nbLines));
        progressDialog->Update();
    }
}

void myFrame::SaveComputedRows() {
    std::string error;
    if (WriteProjectFile(&error) || saveFailureReported) return;
    // Told once per computation: it goes on, the results stay in memory and
    // can be saved under another name once it has stopped.
    saveFailureReported = true;
    wxMessageBox("The results could not be written to the working file\n" +
                     pathToWx(record.workingFile) + "\n" + toWx(error) +
                     "\n\nThe computation goes on and keeps its results in memory; "
                     "use \"Save as...\" after it has stopped to save them elsewhere.",
                 "Save failed", wxOK | wxICON_ERROR | wxSTAY_ON_TOP,
                 progressDialog != nullptr ? static_cast<wxWindow*>(progressDialog) : this);
}

void myFrame::RunEnded(RunState state) {
    if (progressDialog != nullptr) {
        progressDialog->ShowState(state);
        progressDialog->Update();
    }
    if (closeAfterStop) {
        closeAfterStop = false;
        // The close request again, now that nothing computes.
        CallAfter([this]() { Close(); });
    }
}

void myFrame::OnViewBandwidth(wxCommandEvent&) {
    ShowBandwidthMap(bandwidthWindow == nullptr || !bandwidthWindow->IsShown());
}

void myFrame::OnViewSystemic(wxCommandEvent&) {
    ShowSystemicMap(systemicWindow == nullptr || !systemicWindow->IsShown());
}

void myFrame::ShowBandwidthMap(bool show) {
    if (bandwidthWindow == nullptr) bandwidthWindow = new myMapFrame(this, this, 1);
    bandwidthWindow->Show(show);
    if (show) LoadBandwidthMap();
    if (progressDialog != nullptr) progressDialog->SetRealTimeChoice(show);
}

void myFrame::ShowSystemicMap(bool show) {
    if (systemicWindow == nullptr) systemicWindow = new myMapFrame(this, this, 2);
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
