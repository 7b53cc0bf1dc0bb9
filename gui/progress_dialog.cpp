// The progress dialog: its layout, the progress texts and the buttons,
// which follow the state of the computation the main window runs.
#include "gui/progress_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>

namespace {
// Every label the two buttons take; the constructor sizes both buttons to the widest of them, so
// relabelling never resizes the row.
const wxString kPause = "Pause";
const wxString kWait = "Wait...";
const wxString kResume = "Resume";
const wxString kStart = "Start";
const wxString kStop = "Stop";
const wxString kClose = "Close";
}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(myProgressDialog, wxDialog)
    EVT_RADIOBUTTON(myProgressDialog::ID_HIDE_MAP, myProgressDialog::OnHideMapChoice)
    EVT_RADIOBUTTON(myProgressDialog::ID_SHOW_MAP, myProgressDialog::OnShowMapChoice)
    EVT_BUTTON(myProgressDialog::ID_PAUSE, myProgressDialog::OnPauseButton)
    EVT_BUTTON(myProgressDialog::ID_START, myProgressDialog::OnStartButton)
    EVT_CLOSE(myProgressDialog::OnCloseWindow)
wxEND_EVENT_TABLE()
// clang-format on

myProgressDialog::myProgressDialog(wxWindow* parent, ComputationControl* computationControl,
                                   bool realTime, int nbLines, int nbColumns)
    : control(computationControl) {
    // Starts at 0 %; SetProgress and ShowCompleted rewrite the title.
    Create(parent, wxID_ANY, "Tarnivo computation - 0% done", wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU);

    // cellsPerLine takes nbLines and lineCount takes nbColumns, because each progress line is one
    // map column. With 200 lines and 300 columns, the dialog counts 300 columns of 200 cells,
    // 60000 in all.
    cellsPerLine = nbLines;
    lineCount = nbColumns;
    totalCells = cellsPerLine * lineCount;

    // Owned here and deleted in the destructor; ShowState restarts it at 0 when a run starts from
    // ready.
    stopWatch = new wxStopWatch;
    stopWatch->Start(0);

    const int gap = FromDIP(6);
    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);

    wxBoxSizer* choiceRow = new wxBoxSizer(wxHORIZONTAL);
    // wxRB_GROUP on the first button makes the two choices exclusive.
    showMapRadio = new wxRadioButton(this, ID_SHOW_MAP, "Show map in real-time",
                                     wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    hideMapRadio = new wxRadioButton(this, ID_HIDE_MAP, "Hide map");
    choiceRow->Add(showMapRadio, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 2 * gap);
    choiceRow->Add(hideMapRadio, 0, wxALIGN_CENTRE_VERTICAL);
    topSizer->Add(choiceRow, 0, wxALL, 2 * gap);

    // Three columns: what is measured, its gauge (taking the spare width),
    // and its percentage.
    wxFlexGridSizer* progressGrid = new wxFlexGridSizer(0, 3, gap, 2 * gap);
    progressGrid->AddGrowableCol(1, 1);
    wxBoxSizer* lineLabel = new wxBoxSizer(wxHORIZONTAL);
    // The engine computes the map one map column (one X position) at a time.
    lineLabel->Add(new wxStaticText(this, wxID_ANY, "Map column "), 0, wxALIGN_CENTRE_VERTICAL);
    // As wide as the largest column number, the number at its right.
    lineNumberText = new wxStaticText(this, wxID_ANY, wxString::Format("%d", lineCount),
                                      wxDefaultPosition, wxDefaultSize,
                                      wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    lineLabel->Add(lineNumberText, 0, wxALIGN_CENTRE_VERTICAL);
    lineLabel->Add(new wxStaticText(this, wxID_ANY, wxString::Format(" of %d", lineCount)),
                   0, wxALIGN_CENTRE_VERTICAL);
    progressGrid->Add(lineLabel, 0, wxALIGN_CENTRE_VERTICAL);
    // One step per cell of the current column; the max keeps the range at least 1 when nbLines is
    // 0.
    lineGauge = new wxGauge(this, wxID_ANY, std::max(1, cellsPerLine), wxDefaultPosition,
                            wxSize(FromDIP(200), -1), wxGA_HORIZONTAL | wxGA_SMOOTH);
    progressGrid->Add(lineGauge, 1, wxEXPAND | wxALIGN_CENTRE_VERTICAL);
    linePercentText = new wxStaticText(this, wxID_ANY, "Completed", wxDefaultPosition,
                                       wxDefaultSize, wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    progressGrid->Add(linePercentText, 0, wxALIGN_CENTRE_VERTICAL | wxEXPAND);
    progressGrid->Add(new wxStaticText(this, wxID_ANY, "Total progress"), 0,
                      wxALIGN_CENTRE_VERTICAL);
    // Range 100, since it is set from the whole-number percentage.
    totalGauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(FromDIP(200), -1),
                             wxGA_HORIZONTAL | wxGA_SMOOTH);
    progressGrid->Add(totalGauge, 1, wxEXPAND | wxALIGN_CENTRE_VERTICAL);
    totalPercentText = new wxStaticText(this, wxID_ANY, "Completed", wxDefaultPosition,
                                        wxDefaultSize, wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    progressGrid->Add(totalPercentText, 0, wxALIGN_CENTRE_VERTICAL | wxEXPAND);
    topSizer->Add(progressGrid, 0, wxEXPAND | wxLEFT | wxRIGHT, 2 * gap);

    wxBoxSizer* timeRow = new wxBoxSizer(wxHORIZONTAL);
    timeRow->Add(new wxStaticText(this, wxID_ANY, "Elapsed time: "), 0, wxALIGN_CENTRE_VERTICAL);
    elapsedText = new wxStaticText(this, wxID_ANY, "00h00m00s");
    timeRow->Add(elapsedText, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 3 * gap);
    timeRow->Add(new wxStaticText(this, wxID_ANY, "Estimated remaining time: "), 0,
                 wxALIGN_CENTRE_VERTICAL);
    remainingText = new wxStaticText(this, wxID_ANY, "??h??m??s");
    timeRow->Add(remainingText, 0, wxALIGN_CENTRE_VERTICAL);
    topSizer->Add(timeRow, 0, wxALL, 2 * gap);

    wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    pauseButton = new wxButton(this, ID_PAUSE, kPause);
    startButton = new wxButton(this, ID_START, kStart);
    // Wide enough for every label the buttons take.
    for (wxButton* button : {pauseButton, startButton}) {
        int widest = 0;
        for (const wxString& label : {kPause, kWait, kResume, kStart, kStop, kClose})
            widest = std::max(widest, button->GetTextExtent(label).x);
        button->SetMinSize(wxSize(std::max(button->GetBestSize().x, widest + 4 * gap), -1));
    }
    buttonRow->AddStretchSpacer(1);
    buttonRow->Add(pauseButton, 0, wxRIGHT, gap);
    buttonRow->Add(startButton, 0);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);

    // wxRadioButton::SetValue sends no event, so the initial choice is not passed back to control.
    if (realTime) {
        showMapRadio->SetValue(true);
    } else {
        hideMapRadio->SetValue(true);
    }

    // The layout reserves the widths of the texts the controls were created
    // with ("Completed", the largest line number, the time patterns); the
    // texts set later do not lay the dialog out again.
    for (wxStaticText* text : {lineNumberText, linePercentText, totalPercentText, elapsedText,
                               remainingText}) {
        text->SetMinSize(text->GetBestSize());
    }

    // Sets the zero-progress texts and the ready buttons before the dialog is fitted; ShowState
    // also sets state to ready, so later SetProgress calls are taken.
    SetProgress(0, 0);
    ShowState(RunState::ready);

    SetSizerAndFit(topSizer);
    Layout();
}

myProgressDialog::~myProgressDialog() { delete stopWatch; }

// Spaces pad each field to two places, and hours wrap at 99. Example: 3725 s gives " 1h 2m 5s".
wxString myProgressDialog::FormatDuration(long long seconds) {
    return wxString::Format("%2dh%2dm%2ds", static_cast<int>((seconds / 3600) % 99),
                            static_cast<int>((seconds / 60) % 60),
                            static_cast<int>(seconds % 60));
}

// Extrapolates linearly from the rate so far; done must be nonzero, which SetProgress ensures.
// Example: with 60000 cells and 15000 done in 120 s, the result is 45000 × 120 / 15000 = 360 s.
long long myProgressDialog::RemainingSeconds(int total, int done, long long elapsedSeconds) {
    return (static_cast<long long>(total) - done) * elapsedSeconds / done;
}

// Clamps to the gauge's range; an unchanged value returns early and skips the hide-and-show
// redraw.
void myProgressDialog::SetGauge(wxGauge* gauge, int value) {
    const int clamped = std::clamp(value, 0, gauge->GetRange());
    if (gauge->GetValue() == clamped) return;
    gauge->SetValue(clamped);
    // GTK moves a progress bar's fill only when the bar is laid out again,
    // which the dialog's container does not always do: without this the
    // bar could stay at an early value up to the end. Hiding and showing
    // it again has it laid out at its place and drawn.
    gauge->Hide();
    gauge->Show();
    gauge->Refresh();
}

void myProgressDialog::SetProgress(int cell, int line) {
    if (state == RunState::completed) return;
    long long done = 0;
    int percent = 0;
    if (cell != 0 || line != 0) {
        done = static_cast<long long>(line) * cellsPerLine + cell;
        percent = totalCells > 0 ? static_cast<int>(done * 100 / totalCells) : 0;
    }
    lineNumberText->SetLabel(wxString::Format("%d", line + 1));
    SetGauge(lineGauge, cell);
    SetGauge(totalGauge, percent);
    // Example: cell 100 of 200 gives 50.
    const int linePercent = cellsPerLine > 0 ? cell * 100 / cellsPerLine : 0;
    linePercentText->SetLabel(wxString::Format("%3d", linePercent) + "%");
    totalPercentText->SetLabel(wxString::Format("%3d", percent) + "%");
    SetTitle("Tarnivo computation - " + wxString::Format("%d", percent) + "% done");

    // Remembered so that ShowState can use the cells already shown as the baseline when a run
    // starts.
    cellsShown = done;
    const long long seconds = stopWatch->Time() / 1000;
    elapsedText->SetLabel(FormatDuration(seconds));
    if (done > cellsBeforeStart) {
        remainingText->SetLabel(FormatDuration(
            RemainingSeconds(static_cast<int>(totalCells - cellsBeforeStart),
                             static_cast<int>(done - cellsBeforeStart), seconds)));
    }
}

// Records the new state and sets the buttons. The handlers below never change state themselves, so
// the labels follow only what arrives here. The stopwatch restarts from 0 on a start from ready,
// resumes after a pause, and is paused once on entering paused, because wxStopWatch counts nested
// pauses.
void myProgressDialog::ShowState(RunState next) {
    const RunState previous = state;
    state = next;
    switch (next) {
        case RunState::ready:
            pauseButton->SetLabel(kPause);
            pauseButton->Disable();
            startButton->SetLabel(kStart);
            startButton->Enable();
            break;
        case RunState::running:
            if (previous == RunState::ready) {
                cellsBeforeStart = cellsShown;
                stopWatch->Start(0);
            } else if (previous == RunState::paused) {
                stopWatch->Resume();
            }
            pauseButton->SetLabel(kPause);
            pauseButton->Enable();
            // Stop is shown but disabled while running, so stopping needs a pause first.
            startButton->SetLabel(kStop);
            startButton->Disable();
            break;
        case RunState::pausing:
            pauseButton->SetLabel(kWait);
            pauseButton->Disable();
            startButton->Disable();
            break;
        case RunState::paused:
            if (previous != RunState::paused) stopWatch->Pause();
            pauseButton->SetLabel(kResume);
            pauseButton->Enable();
            startButton->SetLabel(kStop);
            startButton->Enable();
            break;
        case RunState::completed:
            ShowCompleted();
            break;
    }
}

// Sets every text and gauge to its final value; SetProgress ignores later calls because state is
// already completed.
void myProgressDialog::ShowCompleted() {
    lineNumberText->SetLabel(wxString::Format("%d", lineCount));
    linePercentText->SetLabel("");
    totalPercentText->SetLabel("Completed");
    SetGauge(lineGauge, lineGauge->GetRange());
    SetGauge(totalGauge, totalGauge->GetRange());
    SetTitle("Tarnivo computation - completed");
    pauseButton->Disable();
    pauseButton->SetLabel(kPause);
    startButton->SetLabel(kClose);
    startButton->Enable();
    // The same text FormatDuration gives for 0 seconds.
    remainingText->SetLabel(" 0h 0m 0s");
}

void myProgressDialog::SetRealTimeChoice(bool show) {
    if (show) {
        showMapRadio->SetValue(true);
    } else {
        hideMapRadio->SetValue(true);
    }
}

// With no control, the choice only changes the radio buttons.
void myProgressDialog::OnHideMapChoice(wxCommandEvent&) {
    if (control != nullptr) control->ShowBandwidthMap(false);
}

void myProgressDialog::OnShowMapChoice(wxCommandEvent&) {
    if (control != nullptr) control->ShowBandwidthMap(true);
}

// From ready the button starts a run; as Stop or Close it ends the computation. While running it
// is disabled.
void myProgressDialog::OnStartButton(wxCommandEvent&) {
    if (control == nullptr) return;
    if (state == RunState::ready) {
        control->StartComputation();
    } else if (state == RunState::paused || state == RunState::completed) {
        control->EndComputation();
    }
}

// Resume uses StartComputation, the same call as Start.
void myProgressDialog::OnPauseButton(wxCommandEvent&) {
    if (control == nullptr) return;
    if (state == RunState::running) {
        control->PauseComputation();
    } else if (state == RunState::paused) {
        control->StartComputation();
    }
}

// When running, a close becomes a pause request; during pausing it is ignored; in ready, paused or
// completed it ends the computation.
void myProgressDialog::OnCloseWindow(wxCloseEvent& event) {
    // The dialog is never destroyed by the library: the main window ends
    // the computation and destroys it.
    if (event.CanVeto()) event.Veto();
    if (control == nullptr) return;
    if (state == RunState::running) {
        control->PauseComputation();
    } else if (state != RunState::pausing) {
        control->EndComputation();
    }
}
