/*
 * Runs the map-wide check of a project from a dialog. The settings fields feed StartCheck, which
 * opens the job, takes up a stored tally of finished null maps when one fits, and hands the check
 * to a worker thread. The worker calls back cellComputed and unitDone. These only store atomics,
 * write the tally file and post ShowProgress to the GUI thread through Post. When run returns,
 * Ended chooses between paused and completed, stores the result and deletes the tally file. The
 * state field drives ShowState's button labels and decides what OnStart, OnStop and OnClose do, so
 * each transition sets state before calling ShowState.
 */
#include "gui/null_check_dialog.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/number_text.h"
#include "gui/wx_text.h"

namespace {
// Every label the two buttons take; the constructor makes each button at least as wide as the
// widest of them, so relabelling on a state change never resizes the button row.
const wxString kStart = "Start";
const wxString kPause = "Pause";
const wxString kWait = "Wait...";
const wxString kResume = "Resume";
const wxString kCancel = "Cancel";
const wxString kStop = "Stop";
const wxString kClose = "Close";
}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(myNullCheckDialog, wxDialog)
    EVT_BUTTON(myNullCheckDialog::ID_START, myNullCheckDialog::OnStart)
    EVT_BUTTON(myNullCheckDialog::ID_STOP, myNullCheckDialog::OnStop)
    EVT_CLOSE(myNullCheckDialog::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

myNullCheckDialog::myNullCheckDialog(wxWindow* parent, const std::string& path, int nbLines,
                                     int nbColumns, std::function<void()> stored)
    : projectPath(path), onStored(std::move(stored)) {
    // Resizable and with a close box; a close request reaches OnClose, which can veto it while the
    // worker runs.
    Create(parent, wxID_ANY, "Map-wide check", wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    const int gap = FromDIP(6);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    wxStaticText* intro = new wxStaticText(
        this, wxID_ANY,
        "Compares the computed map with null maps of the same data and settings, each with\n"
        "the coordinates permuted among the individuals: a small p says the map shows\n"
        "structure, a large p that its patches may be chance.");
    top->Add(intro, 0, wxALL, 2 * gap);

    wxFlexGridSizer* fields = new wxFlexGridSizer(0, 2, gap, 2 * gap);
    fields->AddGrowableCol(1, 1);
    auto label = [&](const wxString& text) {
        fields->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTRE_VERTICAL);
    };
    label("Number of null maps");
    // The spin ranges bound the settings: 1 to kMaxNullMaps null maps, and 2 to 100000 lines or
    // columns, with each grid field starting at the map's own grid.
    mapsControl = new wxSpinCtrl(this, wxID_ANY, "99", wxDefaultPosition, wxDefaultSize,
                                 wxSP_ARROW_KEYS, 1, kMaxNullMaps, 99);
    fields->Add(mapsControl, 0, wxEXPAND);
    label("False discovery rate of the cells (%)");
    // Free text, checked only when StartCheck reads it; "5" means 5 % and becomes 0.05.
    fdrControl = new wxTextCtrl(this, wxID_ANY, "5");
    fields->Add(fdrControl, 0, wxEXPAND);
    label("Map nb of lines of the check");
    linesControl = new wxSpinCtrl(this, wxID_ANY, wxString::Format("%d", nbLines),
                                  wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 2, 100000,
                                  nbLines);
    fields->Add(linesControl, 0, wxEXPAND);
    label("Map nb of columns of the check");
    columnsControl = new wxSpinCtrl(this, wxID_ANY, wxString::Format("%d", nbColumns),
                                    wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 2, 100000,
                                    nbColumns);
    fields->Add(columnsControl, 0, wxEXPAND);
    top->Add(fields, 0, wxEXPAND | wxLEFT | wxRIGHT, 2 * gap);
    top->Add(new wxStaticText(this, wxID_ANY,
                              wxString::Format("The map's own grid (%d lines, %d columns) also "
                                               "compares every cell; a coarser grid\nis quicker "
                                               "and computes the map again on it.",
                                               nbLines, nbColumns)),
             0, wxALL, 2 * gap);

    statusText = new wxStaticText(this, wxID_ANY, "Not started.", wxDefaultPosition,
                                  wxDefaultSize, wxST_NO_AUTORESIZE);
    top->Add(statusText, 0, wxEXPAND | wxLEFT | wxRIGHT, 2 * gap);
    // Range 1000 lets ShowProgress show tenths of a percent: a fraction of 0.245 sets 245.
    gauge = new wxGauge(this, wxID_ANY, 1000, wxDefaultPosition, wxSize(FromDIP(420), -1),
                        wxGA_HORIZONTAL | wxGA_SMOOTH);
    top->Add(gauge, 0, wxEXPAND | wxALL, 2 * gap);
    timeText = new wxStaticText(this, wxID_ANY, "Elapsed time: 0:00:00  Remaining: --:--:--",
                                wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    top->Add(timeText, 0, wxEXPAND | wxLEFT | wxRIGHT, 2 * gap);

    // Read-only and unwrapped; it takes the going-on note at start and the report once completed.
    reportText = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition,
                                wxSize(FromDIP(560), FromDIP(130)),
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    top->Add(reportText, 1, wxEXPAND | wxALL, 2 * gap);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    startButton = new wxButton(this, ID_START, kStart);
    stopButton = new wxButton(this, ID_STOP, kCancel);
    for (wxButton* button : {startButton, stopButton}) {
        int widest = 0;
        for (const wxString& text : {kStart, kPause, kWait, kResume, kCancel, kStop, kClose})
            widest = std::max(widest, button->GetTextExtent(text).x);
        button->SetMinSize(wxSize(std::max(button->GetBestSize().x, widest + 4 * gap), -1));
    }
    buttons->AddStretchSpacer(1);
    buttons->Add(startButton, 0, wxRIGHT, gap);
    buttons->Add(stopButton, 0);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
    SetSizerAndFit(top);
    // ShowState sets the labels of state ready, Start and Cancel, both enabled.
    startButton->SetDefault();
    ShowState();
}

// Asks a running check to pause so that its run returns, then waits for the worker; the Ended it
// posts is skipped because the alive token expires with the dialog.
myNullCheckDialog::~myNullCheckDialog() {
    if (worker.joinable()) {
        if (check) check->requestPause();
        worker.join();
    }
}

// Does nothing and returns false unless state is ready, so a second press cannot start a second
// worker. The job is moved into the dialog only after openMapWideCheck succeeds; when a setting or
// the project is refused, the fields stay enabled and state stays ready.
bool myNullCheckDialog::StartCheck() {
    if (state != State::ready) return false;
    MapWideCheckRequest request;
    request.maps = mapsControl->GetValue();
    request.lines = linesControl->GetValue();
    request.columns = columnsControl->GetValue();
    request.threads = 0;
    const std::string fdrText = std::string(fdrControl->GetValue().utf8_str());
    const double percent = floatingFromText(fdrText);
    // The negated comparisons also reject a NaN parse; 0 and 100 themselves are refused.
    if (!isNumberText(fdrText, kSettingDecimal) || !(percent > 0.0) || !(percent < 100.0)) {
        wxMessageBox("The false discovery rate must be a number of percent above 0 and below "
                     "100 (5 for 5 %).",
                     "Map-wide check", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        return false;
    }
    request.fdr = percent / 100.0;
    auto opened = std::make_unique<MapWideCheckJob>();
    std::string error;
    if (!openMapWideCheck(projectPath, request, *opened, error)) {
        wxMessageBox(toWx(error), "Map-wide check", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        return false;
    }
    job = std::move(opened);
    // The dialog is the receiver, so cellComputed and unitDone are called on the worker thread
    // while run executes.
    check = makeMapWideCheck(*job, static_cast<MapWideCheckReceiver*>(this));
    tallyPath = mapWideProgressPath(projectPath);
    // The null maps a stopped check of the same kind kept.
    StoredTally stored;
    std::string ignored;
    // A missing file, a failed read (its error discarded) or a nonzero sliceCount leaves the check
    // starting from its first unit.
    if (::access(tallyPath.c_str(), F_OK) == 0 && readMapWideTally(tallyPath, *job, stored, ignored) &&
        stored.sliceCount == 0)
        check->resumeFrom(stored.tally);
    // units counts the maps of this check. unitsAtStart is what the taken-up tally already holds,
    // and it lets ShowProgress time only the maps computed here. Example: a tally with 20 of 100
    // done gives the note "20 of 100".
    units = check->endUnit() - check->firstUnit();
    unitsAtStart = check->tally().unitsDone();
    unitsDone.store(unitsAtStart);
    if (unitsAtStart > 0)
        reportText->SetValue(wxString::Format(
            "Going on from the %d of %d maps a stopped check of the same kind computed.\n",
            unitsAtStart, units));
    // The settings stay frozen through pauses as well, since the job and the tally were built from
    // them.
    for (wxWindow* field : {static_cast<wxWindow*>(mapsControl), static_cast<wxWindow*>(fdrControl),
                            static_cast<wxWindow*>(linesControl),
                            static_cast<wxWindow*>(columnsControl)})
        field->Enable(false);
    // Set only here, so the elapsed time also counts paused periods.
    startTime = std::chrono::steady_clock::now();
    RunWorker();
    return true;
}

// Joins a worker left from before a pause, because assigning to a std::thread that is still
// joinable calls std::terminate. The lambda runs check->run until the check completes or a pause
// is honoured, then posts Ended to the GUI thread.
void myNullCheckDialog::RunWorker() {
    if (worker.joinable()) worker.join();
    state = State::running;
    ShowState();
    worker = std::thread([this]() {
        const Computation::RunResult result = check->run();
        Post([this, result]() { Ended(result); });
    });
}

// Only a running check can pause. The worker finishes the cells in progress, run returns, and
// Ended moves state from pausing to paused.
void myNullCheckDialog::PauseCheck() {
    if (state != State::running) return;
    state = State::pausing;
    check->requestPause();
    ShowState();
}

// Runs the same check object again on a new worker; only a paused dialog resumes.
void myNullCheckDialog::ResumeCheck() {
    if (state != State::paused) return;
    RunWorker();
}

// Defers call to the GUI thread with CallAfter. The lambda holds only a weak_ptr to alive, which
// is destroyed with the dialog, so a call delivered after destruction finds the token expired and
// is skipped.
void myNullCheckDialog::Post(std::function<void()> call) {
    std::weak_ptr<int> token = alive;
    CallAfter([token, call = std::move(call)]() {
        if (!token.expired()) call();
    });
}

// Worker thread: stores the latest unit and cell count and keeps at most one ShowProgress pending.
// exchange returns the old flag, so while a report is pending, further calls only update the
// atomics.
void myNullCheckDialog::cellComputed(int unit, long long cells) {
    currentUnit.store(unit);
    currentCells.store(cells);
    if (!progressPosted.exchange(true)) Post([this]() { ShowProgress(); });
}

// Worker thread, after each finished map: rewrites the tally file so a stopped check can go on
// from here. A failed write keeps only the first error, under errorMutex, and asks for a pause;
// Ended then shows the error.
void myNullCheckDialog::unitDone(int, const MapWideTally& tally) {
    unitsDone.store(tally.unitsDone());
    // Resetting the partial cells keeps ShowProgress from counting the finished map twice.
    currentCells.store(0);
    std::string error;
    if (!writeMapWideTally(tallyPath, *job, tally, 0, 0, error)) {
        std::lock_guard<std::mutex> lock(errorMutex);
        if (writeError.empty()) writeError = error;
        check->requestPause();
    }
    if (!progressPosted.exchange(true)) Post([this]() { ShowProgress(); });
}

void myNullCheckDialog::ShowProgress() {
    // Cleared first, so a report arriving while this runs posts a new update instead of being
    // dropped.
    progressPosted.store(false);
    if (!check) return;
    const int done = unitsDone.load();
    // At least 1, so a zero cellsPerMap cannot divide by zero.
    const long long perMap = std::max<long long>(1, check->cellsPerMap());
    // Finished maps plus the share of the current one, over all maps, capped at 1. Example: 100
    // maps, 24 done and 1000 of 2000 cells of the next give (24 + 0.5) / 100 = 0.245, so the gauge
    // is set to 245.
    const double fraction =
        units > 0 ? std::min(1.0, (done + static_cast<double>(currentCells.load()) / perMap) / units)
                  : 1.0;
    gauge->SetValue(static_cast<int>(1000 * fraction));
    const int unit = currentUnit.load();
    wxString what;
    // Unit 0 is the map computed again on the check's grid; higher units are the null maps.
    if (state == State::completed)
        what = wxString::Format("Done: %d maps.", units);
    else if (unit == 0)
        what = "The map on the check's grid";
    else
        what = wxString::Format("Null map %d of %d", std::max(unit, 1), job->settings.maps);
    statusText->SetLabel(wxString::Format("%s  (%d of %d maps done, %.1f %%)", what, done, units,
                                          100.0 * fraction));
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
    // From the maps of this run alone: those a stopped check left took no
    // time here.
    const double partial = static_cast<double>(currentCells.load()) / perMap;
    // Example: 20 maps taken up, 24 done, 0.5 partial and 90 s elapsed give doneHere 4.5 and a
    // remaining time of 90 × 75.5 / 4.5 ≈ 1510 s. With nothing done in this run, remaining is -1.
    const double doneHere = done - unitsAtStart + partial;
    const double remaining =
        doneHere > 0 ? elapsed * std::max(0.0, units - done - partial) / doneHere : -1.0;
    timeText->SetLabel(wxString::Format("Elapsed time: %s  Remaining: %s",
                                        clockText(elapsed).c_str(),
                                        clockText(state == State::completed ? 0.0 : remaining).c_str()));
}

// Runs on the GUI thread once run has returned, so the join only reaps the finished thread. A
// recorded write error is handled first: the check is paused and the error cleared, so that Resume
// can try again.
void myNullCheckDialog::Ended(Computation::RunResult) {
    if (worker.joinable()) worker.join();
    std::string error;
    {
        std::lock_guard<std::mutex> lock(errorMutex);
        error = writeError;
    }
    if (!error.empty()) {
        state = State::paused;
        ShowState();
        wxMessageBox(toWx(error) + "\nThe check is paused.", "Map-wide check",
                     wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        std::lock_guard<std::mutex> lock(errorMutex);
        writeError.clear();
        return;
    }
    // An incomplete check means a pause was honoured; if a close was asked for during the run, the
    // modal dialog ends now.
    if (!check->complete()) {
        state = State::paused;
        ShowProgress();
        ShowState();
        if (closeWhenPaused && IsModal()) EndModal(wxID_CANCEL);
        return;
    }
    const MapWideResult result = check->result();
    // If storing fails, the check stays complete and paused, and OnStart then calls Ended again to
    // retry the store instead of starting the worker.
    if (!storeMapWideResult(*job, result, error)) {
        state = State::paused;
        ShowState();
        wxMessageBox(toWx(error) + "\nThe null maps are kept; \"Resume\" writes the result again.",
                     "Map-wide check", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        return;
    }
    ::unlink(tallyPath.c_str());
    state = State::completed;
    report = mapWideReport(*job, result);
    reportText->SetValue(toWx(report));
    ShowProgress();
    ShowState();
    if (onStored) onStored();
    if (closeWhenPaused && IsModal()) EndModal(wxID_OK);
}

// Sets the buttons from state alone, so callers set state first. While running, Stop is disabled:
// a check can stop only after pausing.
void myNullCheckDialog::ShowState() {
    switch (state) {
        case State::ready:
            startButton->SetLabel(kStart);
            startButton->Enable(true);
            stopButton->SetLabel(kCancel);
            stopButton->Enable(true);
            break;
        case State::running:
            startButton->SetLabel(kPause);
            startButton->Enable(true);
            stopButton->SetLabel(kStop);
            stopButton->Enable(false);
            break;
        // Stop keeps its previous label, since only running leads to pausing.
        case State::pausing:
            startButton->SetLabel(kWait);
            startButton->Enable(false);
            stopButton->Enable(false);
            break;
        case State::paused:
            startButton->SetLabel(kResume);
            startButton->Enable(true);
            stopButton->SetLabel(kStop);
            stopButton->Enable(true);
            break;
        case State::completed:
            startButton->SetLabel(kStart);
            startButton->Enable(false);
            stopButton->SetLabel(kClose);
            stopButton->Enable(true);
            break;
    }
}

// The one start button acts as Start, Pause or Resume depending on state; in pausing and completed
// it does nothing.
void myNullCheckDialog::OnStart(wxCommandEvent&) {
    switch (state) {
        case State::ready:
            StartCheck();
            break;
        case State::running:
            PauseCheck();
            break;
        case State::paused:
            // A result that could not be stored is written again.
            if (check && check->complete()) {
                Ended(Computation::RunResult::completed);
            } else {
                ResumeCheck();
            }
            break;
        default:
            break;
    }
}

// Ignored while the worker runs or pauses, when the button is disabled anyway. A modal dialog ends
// with wxID_OK only after a stored result; a modeless one is hidden, not destroyed.
void myNullCheckDialog::OnStop(wxCommandEvent&) {
    if (state == State::running || state == State::pausing) return;
    if (IsModal())
        EndModal(state == State::completed ? wxID_OK : wxID_CANCEL);
    else
        Hide();
}

// A close that can be vetoed during a run becomes a pause with closeWhenPaused set, and Ended ends
// the modal dialog once the worker stops. PauseCheck does nothing when already pausing, so a
// second close only sets the flag. A close that cannot be vetoed ends or hides the dialog at once,
// and the destructor stops the worker.
void myNullCheckDialog::OnClose(wxCloseEvent& event) {
    if ((state == State::running || state == State::pausing) && event.CanVeto()) {
        event.Veto();
        closeWhenPaused = true;
        PauseCheck();
        return;
    }
    if (IsModal())
        EndModal(state == State::completed ? wxID_OK : wxID_CANCEL);
    else
        Hide();
}
