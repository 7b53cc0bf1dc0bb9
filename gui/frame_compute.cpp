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

// Starts a new computation, never a resumed one. The controls are validated before their values go
// into record, which convertSettings and validateSettings then read. A random seed of 0 is passed
// on as clockSeed, and seedInUse gives the seed the engine actually gets.
void myFrame::OnComputeMap(wxCommandEvent&) {
    // One computation at a time.
    if (progressDialog != nullptr) return;
    if (!Validate()) return;
    if (!TransferDataFromWindow()) return;

    const ComputationSettings settings = convertSettings(record);
    // validateSettings needs both the coordinates and the genotype table, so the fixed message
    // stands in when either is missing.
    const std::string problem =
        (coordinates && genotypes)
            ? validateSettings(record, coordinates.get(), genotypes.get())
            : std::string("The project holds no genotype data: choose a genotype file first.");
    if (!problem.empty()) {
        wxMessageBox(toWx(problem), "Invalid settings", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        return;
    }

    EngineSettings engineSettings = settings;
    engineSettings.seed = seedInUse(settings.randomSeed);
    // Every core: the grids do not depend on the number of threads.
    engineSettings.threads = 0;
    // The worker is not started here: StartComputation does that.
    SetUpComputation(engineSettings, settings.randomSeed == 0, nullptr);
}

// Returns false only when the runner refuses the resumed progress. That check comes before any
// member changes, so a refused resume leaves the previous grids, maps and command state untouched.
bool myFrame::SetUpComputation(const EngineSettings& engineSettings, bool clockSeed,
                               const ResumeOffer* resume) {
    // A grid row is a map column, a grid column a map line. The window's
    // grids take the rows the worker hands over at every checkpoint.
    auto runner = std::make_unique<ComputationRunner>(engineSettings, *coordinates, *genotypes,
                                                      this, static_cast<RunListener*>(this));
    if (resume != nullptr &&
        !runner->ResumeFrom(resume->progress, resume->bandwidth, resume->systemic))
        return false;
    bandwidthGrid.reset();
    systemicGrid.reset();
    if (resume != nullptr) {
        // A resumed run starts from the stored grids, so rows computed before the stop are kept
        // and written back with the next save.
        bandwidthGrid = std::make_unique<myMatrix<double>>(resume->bandwidth);
        systemicGrid = std::make_unique<myMatrix<double>>(resume->systemic);
    } else {
        // A fresh run gets zero-filled grids of nbColumns by nbLines.
        bandwidthGrid = std::make_unique<myMatrix<double>>(engineSettings.nbColumns,
                                                           engineSettings.nbLines, 0.0);
        systemicGrid = std::make_unique<myMatrix<double>>(engineSettings.nbColumns,
                                                          engineSettings.nbLines, 0.0);
    }

    // The real-time choice starts from whether the bandwidth map is visible now; ShowBandwidthMap
    // keeps it in step later.
    const bool realTime = bandwidthWindow != nullptr && bandwidthWindow->IsShown();
    // The maps from now on are those of this computation's settings.
    keptSections.clear();
    mapsHeld = true;
    mapsSettings = record;
    computation = std::move(runner);
    closeAfterStop = false;
    saveFailureReported = false;
    checkpointSchedule = CheckpointSchedule(defaultCheckpointSeconds());
    computationSettings = engineSettings;
    computationClockSeed = clockSeed;
    // The fingerprint ties each progress record to these settings and data, and RunCheckpoint
    // passes it on with every new record.
    computationFingerprint =
        ::computationFingerprint(engineSettings, *coordinates, *genotypes);
    // After a resume, the runner's Progress already holds the restored position, so the first
    // record reflects it.
    computationProgress = recordOfProgress(computation->Progress(), computationSettings,
                                           computationClockSeed, computationFingerprint);
    progressDialog = new myProgressDialog(this, this, realTime, engineSettings.nbLines,
                                          engineSettings.nbColumns);
    if (resume != nullptr && engineSettings.nbLines > 0)
        progressDialog->SetProgress(static_cast<int>(resume->cellsDone % engineSettings.nbLines),
                                    static_cast<int>(resume->cellsDone / engineSettings.nbLines));
    // State 3 marks a computation under way. CloseProgressDialog puts it back to 2, and
    // OfferStoredComputation and the map-wide check only act in state 2.
    SetCommandState(3);
    progressDialog->Show();
    progressDialog->Update();
    return true;
}

void myFrame::OfferStoredComputation() {
    // Acts only when idle, with no runner and with genotype data loaded.
    if (commandState != 2 || computation || !coordinates || !genotypes) return;
    const ComputationSettings settings = convertSettings(record);
    ResumeOffer offer;
    const std::string invalid = validateSettings(record, coordinates.get(), genotypes.get());
    if (invalid.empty()) {
        offer = storedComputationOffer(record.workingFile, settings, *coordinates, *genotypes);
    } else {
        offer.kind = StoredComputation::notResumable;
        offer.problem = invalid;
        while (!offer.problem.empty() && offer.problem.back() == '.') offer.problem.pop_back();
    }
    // none means nothing resumable is stored, so nothing is said.
    if (offer.kind == StoredComputation::none) return;
    if (offer.kind == StoredComputation::notResumable) {
        wxMessageBox("The computation stored in this project was stopped before it was complete, "
                     "but it cannot be resumed: " +
                         toWx(offer.problem) +
                         ".\nThe maps are shown as stored; \"Compute map\" computes them again "
                         "from the start.",
                     "Resume computation", wxOK | wxICON_INFORMATION | wxSTAY_ON_TOP, this);
        return;
    }
    const wxString question = wxString::Format(
        "This project holds a computation stopped after %lld of %lld cells. Resume it?",
        offer.cellsDone, offer.totalCells);
    if (wxMessageBox(question, "Resume computation", wxYES_NO | wxICON_QUESTION | wxSTAY_ON_TOP,
                     this) != wxYES)
        return;
    if (!SetUpComputation(offer.engine, offer.clockSeed, &offer)) {
        wxMessageBox("The stored computation could not be resumed: its progress does not fit "
                     "this project's map. \"Compute map\" computes it again from the start.",
                     "Resume computation", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        return;
    }
    // An accepted resume starts at once, without waiting for a Start press.
    StartComputation();
}

void myFrame::StartComputation() {
    if (!computation || !computation->Start()) return;
    // Marks the schedule as written when the worker starts, the same as after a save.
    checkpointSchedule.Written();
    if (progressDialog != nullptr) progressDialog->ShowState(computation->State());
}

void myFrame::PauseComputation() {
    if (!computation || !computation->Pause()) return;
    if (progressDialog != nullptr) progressDialog->ShowState(computation->State());
}

// Destroys the runner and closes the progress dialog. While the worker computes it does nothing;
// RequestStop pauses it first.
void myFrame::EndComputation() {
    // Only between two cells: a computing worker is asked to pause first.
    if (IsComputing()) return;
    computation.reset();
    CloseProgressDialog();
}

void myFrame::RequestStop(bool closeAfterwards) {
    if (!IsComputing()) return;
    // Only ever sets the flag. A later call with false keeps an earlier close request, and
    // RunEnded clears it once it has been acted on.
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
    // changedRows[k] names the grid row that bandwidthRows[k] and systemicRows[k] replace.
    for (std::size_t k = 0; k < progress.changedRows.size() && k < bandwidthRows.size(); ++k) {
        const int row = progress.changedRows[k];
        for (myMatrix<double>* grid : {bandwidthGrid.get(), systemicGrid.get()}) {
            const std::vector<double>& values =
                grid == bandwidthGrid.get() ? bandwidthRows[k] : systemicRows[k];
            // A row index outside the grid, or a row whose length differs from the grid's ny, is
            // skipped and leaves that grid row as it was.
            if (grid == nullptr || row < 0 || row >= grid->nx ||
                static_cast<int>(values.size()) != grid->ny)
                continue;
            std::copy(values.begin(), values.end(), grid->data[row]);
        }
    }
    // Written when due; RunEnded writes a checkpoint left pending.
    const bool watched = bandwidthWindow != nullptr && bandwidthWindow->IsShown();
    // A finished sweep is always saved. Otherwise a visible bandwidth map uses the
    // kWatchedMapSeconds test, and a hidden one the default schedule.
    if (progress.complete || (watched ? checkpointSchedule.DueWithin(kWatchedMapSeconds)
                                      : checkpointSchedule.Due())) {
        SaveComputedRows();
        // The map reads the working file, so it is reloaded only after the save.
        LoadBandwidthMap();
    }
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
    // The schedule advances even when the write then fails, so a failing file is not retried at
    // every checkpoint.
    checkpointSchedule.Written();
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
    // Saves a checkpoint RunCheckpoint left pending, so a pause or an end does not lose rows.
    if (checkpointSchedule.Pending()) {
        SaveComputedRows();
        LoadBandwidthMap();
    }
    // The dialog shows the final state and stays open; EndComputation closes it.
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
    // The window is created on first use with kind 1 and is only hidden afterwards, never
    // destroyed here.
    if (bandwidthWindow == nullptr) bandwidthWindow = new myMapFrame(this, this, 1);
    bandwidthWindow->Show(show);
    if (show) LoadBandwidthMap();
    // The progress dialog's real-time choice follows whether the bandwidth map is visible.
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
    // Back to state 2, so the compute and resume commands become available again.
    SetCommandState(2);
}
