// The progress dialog: layout, the sweep's receiver operations and the
// button handlers that start, pause, resume and stop the computation.
#include "gui/progress_dialog.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>

#include "gui/frame.h"
#include "gui/wx_text.h"

namespace {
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

myProgressDialog::myProgressDialog(myMatrix<double>* bandwidth, myMatrix<double>* systemic,
                                   myMatrix<double>* coordinates, myMatrix<double>* genotypes,
                                   myFrame* parentFrame, bool realTime,
                                   const EngineSettings& settings)
    : bandwidthGrid(bandwidth), systemicGrid(systemic) {
    Create(parentFrame, wxID_ANY, "Tarnivo computation - 0% done", wxDefaultPosition,
           wxDefaultSize, wxCAPTION | wxSYSTEM_MENU);

    cellsPerLine = settings.nbLines;
    lineCount = settings.nbColumns;
    totalCells = cellsPerLine * lineCount;
    parent = parentFrame;

    stopWatch = new wxStopWatch;
    stopWatch->Start(0);

    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);

    wxBoxSizer* choiceRow = new wxBoxSizer(wxHORIZONTAL);
    showMapRadio = new wxRadioButton(this, ID_SHOW_MAP, "Show map in real-time",
                                     wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    hideMapRadio = new wxRadioButton(this, ID_HIDE_MAP, "Hide map");
    choiceRow->Add(showMapRadio, 0);
    choiceRow->Add(hideMapRadio, 0);
    topSizer->Add(choiceRow, 0);

    wxFlexGridSizer* progressGrid = new wxFlexGridSizer(0, 3, 2, 2);
    wxBoxSizer* lineLabel = new wxBoxSizer(wxHORIZONTAL);
    lineLabel->Add(new wxStaticText(this, wxID_ANY, "Line number "), 0);
    lineNumberText = new wxStaticText(this, wxID_ANY, wxString::Format("%d", lineCount));
    lineLabel->Add(lineNumberText, 0);
    lineLabel->Add(new wxStaticText(this, wxID_ANY, wxString::Format(" on %d progress", lineCount)),
                   0);
    progressGrid->Add(lineLabel, 0);
    lineGauge = new wxGauge(this, wxID_ANY, std::max(1, cellsPerLine), wxDefaultPosition,
                            wxSize(150, 20), wxGA_HORIZONTAL | wxGA_SMOOTH);
    progressGrid->Add(lineGauge, 0);
    linePercentText = new wxStaticText(this, wxID_ANY, "Completed");
    progressGrid->Add(linePercentText, 0);
    progressGrid->Add(new wxStaticText(this, wxID_ANY, "Total progress"), 0);
    totalGauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(150, 20),
                             wxGA_HORIZONTAL | wxGA_SMOOTH);
    progressGrid->Add(totalGauge, 0);
    totalPercentText = new wxStaticText(this, wxID_ANY, "Completed");
    progressGrid->Add(totalPercentText, 0);
    topSizer->Add(progressGrid, 0);

    wxBoxSizer* timeRow = new wxBoxSizer(wxHORIZONTAL);
    timeRow->Add(new wxStaticText(this, wxID_ANY, "Elapsed time: "), 0);
    elapsedText = new wxStaticText(this, wxID_ANY, "00h00m00s");
    timeRow->Add(elapsedText, 0);
    timeRow->Add(new wxStaticText(this, wxID_ANY, "Estimated remaining time: "), 0);
    remainingText = new wxStaticText(this, wxID_ANY, "??h??m??s");
    timeRow->Add(remainingText, 0);
    topSizer->Add(timeRow, 0);

    wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    pauseButton = new wxButton(this, ID_PAUSE, kPause);
    pauseButton->Disable();
    startButton = new wxButton(this, ID_START, kStart);
    buttonRow->Add(pauseButton, 0);
    buttonRow->Add(startButton, 0);
    topSizer->Add(buttonRow, 0);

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

    SetProgress(0, 0);

    SetAutoLayout(true);
    SetSizerAndFit(topSizer);
    Layout();

    computation = std::make_unique<Computation>(settings, *coordinates, *genotypes, this);
}

myProgressDialog::~myProgressDialog() { delete stopWatch; }

wxString myProgressDialog::FormatDuration(long long seconds) {
    return wxString::Format("%2dh%2dm%2ds", static_cast<int>((seconds / 3600) % 99),
                            static_cast<int>((seconds / 60) % 60),
                            static_cast<int>(seconds % 60));
}

long long myProgressDialog::RemainingSeconds(int total, int done, long long elapsedSeconds) {
    return (static_cast<long long>(total) - done) * elapsedSeconds / done;
}

void myProgressDialog::SetProgress(int cell, int line) {
    long long done = 0;
    int percent = 0;
    if (cell != 0 || line != 0) {
        done = static_cast<long long>(line) * cellsPerLine + cell;
        percent = totalCells > 0 ? static_cast<int>(done * 100 / totalCells) : 0;
    }
    lineNumberText->SetLabel(wxString::Format("%d", line + 1));
    lineGauge->SetValue(std::clamp(cell, 0, lineGauge->GetRange()));
    totalGauge->SetValue(std::clamp(percent, 0, totalGauge->GetRange()));
    const int linePercent = cellsPerLine > 0 ? cell * 100 / cellsPerLine : 0;
    linePercentText->SetLabel(wxString::Format("%3d", linePercent) + "%");
    totalPercentText->SetLabel(wxString::Format("%3d", percent) + "%");
    SetTitle("Tarnivo computation - " + wxString::Format("%d", percent) + "% done");

    const long long seconds = stopWatch->Time() / 1000;
    elapsedText->SetLabel(FormatDuration(seconds));
    if (done != 0) {
        remainingText->SetLabel(
            FormatDuration(RemainingSeconds(totalCells, static_cast<int>(done), seconds)));
    }
}

void myProgressDialog::YieldStep() {
    // Lets pending events run; never re-enters an event loop that is
    // already yielding.
    if (wxTheApp != nullptr) wxTheApp->Yield(true);
    if (cellHook) cellHook();
}

bool myProgressDialog::IsRunning() { return pauseButton->GetLabel() == kPause; }

void myProgressDialog::SaveResults() {
    if (parent == nullptr) return;
    std::string error;
    if (parent->WriteProjectFile(&error) || saveFailed) return;
    // Told once per computation: the sweep goes on, the results stay in
    // memory and can be saved under another name once it has stopped.
    saveFailed = true;
    wxMessageBox("The results could not be written to the working file\n" +
                     pathToWx(parent->record.workingFile) + "\n" + toWx(error) +
                     "\n\nThe computation goes on and keeps its results in memory; "
                     "use \"Save as...\" after it has stopped to save them elsewhere.",
                 "Save failed", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
}

void myProgressDialog::ShowCompleted() {
    lineNumberText->SetLabel(wxString::Format("%d", lineCount));
    linePercentText->SetLabel("");
    totalPercentText->SetLabel("Completed");
    SetTitle("Tarnivo computation - completed");
    pauseButton->Disable();
    pauseButton->SetLabel(kPause);
    startButton->SetLabel(kClose);
    startButton->Enable();
    remainingText->SetLabel(" 0h 0m 0s");
}

void myProgressDialog::ShowPaused() {
    pauseButton->SetLabel(kResume);
    pauseButton->Enable();
    startButton->Enable();
    stopWatch->Pause();
}

void myProgressDialog::cellComputed(int cell, int line) {
    SetProgress(cell, line);
    YieldStep();
    if (!IsRunning() && computation != nullptr) computation->requestPause();
}

namespace {

// Row `row` of `from` into `to`, when both have it.
void copyRow(const myMatrix<double>& from, myMatrix<double>* to, int row) {
    if (to == nullptr || !from.hasStorage() || !to->hasStorage() || row < 0 || row >= from.nx ||
        row >= to->nx || from.ny != to->ny)
        return;
    std::copy(from.data[row], from.data[row] + from.ny, to->data[row]);
}

}  // namespace

void myProgressDialog::checkpoint(int cell, int line, const myMatrix<double>& bandwidth,
                                  const myMatrix<double>& systemic) {
    // Only the row the sweep was in changed since the last checkpoint: the
    // one it stands in, or the one before when it just finished that.
    for (int row : {line - 1, line}) {
        copyRow(bandwidth, bandwidthGrid, row);
        copyRow(systemic, systemicGrid, row);
    }
    SaveResults();
    if (parent != nullptr) parent->LoadBandwidthMap();
    SetProgress(cell, line);
    wxDialog::Update();
}

void myProgressDialog::completed() {
    ShowCompleted();
    wxDialog::Update();
}

void myProgressDialog::paused() {
    ShowPaused();
    wxDialog::Update();
}

void myProgressDialog::SetRealTimeChoice(bool show) {
    if (show) {
        showMapRadio->SetValue(true);
    } else {
        hideMapRadio->SetValue(true);
    }
}

void myProgressDialog::OnHideMapChoice(wxCommandEvent&) {
    if (parent != nullptr) parent->ShowBandwidthMap(false);
}

void myProgressDialog::OnShowMapChoice(wxCommandEvent&) {
    if (parent != nullptr) parent->ShowBandwidthMap(true);
}

void myProgressDialog::RunSweep() {
    sweeping = true;
    if (computation != nullptr) computation->run();
    sweeping = false;
    if (closeParentAfterStop && parent != nullptr) {
        closeParentAfterStop = false;
        myFrame* frame = parent;
        frame->CallAfter([frame]() { frame->Close(); });
    }
}

void myProgressDialog::OnStartButton(wxCommandEvent&) {
    if (finished || sweeping) return;
    if (startButton->GetLabel() == kStart) {
        startButton->SetLabel(kStop);
        startButton->Disable();
        pauseButton->Enable();
        stopWatch->Start(0);
        RunSweep();
    } else {
        Finish();
    }
}

void myProgressDialog::RequestPause() {
    pauseButton->SetLabel(kWait);
    pauseButton->Disable();
}

void myProgressDialog::OnPauseButton(wxCommandEvent&) {
    if (finished) return;
    if (pauseButton->GetLabel() == kPause) {
        RequestPause();
    } else if (!sweeping) {
        pauseButton->SetLabel(kPause);
        startButton->Disable();
        stopWatch->Resume();
        RunSweep();
    }
}

void myProgressDialog::RequestStop(bool closeParentAfterwards) {
    if (!sweeping) return;
    if (closeParentAfterwards) closeParentAfterStop = true;
    if (pauseButton->GetLabel() == kPause) RequestPause();
}

void myProgressDialog::OnCloseWindow(wxCloseEvent& event) {
    // The dialog is never destroyed by the library: Finish hands it to the
    // main window, which destroys it.
    if (event.CanVeto()) event.Veto();
    if (finished) return;
    if (startButton->IsEnabled() && !sweeping) {
        Finish();
    } else if (pauseButton->IsEnabled() && pauseButton->GetLabel() == kPause) {
        RequestPause();
    }
}

void myProgressDialog::Finish() {
    if (finished) return;
    finished = true;
    delete stopWatch;
    stopWatch = nullptr;
    computation.reset();
    if (parent != nullptr) {
        parent->CloseProgressDialog();
    } else {
        Destroy();
    }
}
