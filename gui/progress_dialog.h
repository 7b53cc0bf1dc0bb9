// The progress dialog: shows where the main window's computation stands and
// sends the user's Start, Pause, Resume and Stop to it. It computes nothing
// itself; its buttons follow the computation's state.
#pragma once

#include <wx/dialog.h>

#include "gui/computation_runner.h"

class wxButton;
class wxGauge;
class wxRadioButton;
class wxStaticText;
class wxStopWatch;

// What the dialog asks of the window that owns the computation.
class ComputationControl {
public:
    virtual ~ComputationControl() = default;
    // "Start", and "Resume" after a pause.
    virtual void StartComputation() = 0;
    // "Pause": the computation stops after the cell in progress.
    virtual void PauseComputation() = 0;
    // "Stop" while paused, "Close" once completed, the close box while
    // nothing runs: the computation ends with the cells done so far and the
    // dialog goes away.
    virtual void EndComputation() = 0;
    // "Show map in real-time" (true) or "Hide map" (false).
    virtual void ShowBandwidthMap(bool show) = 0;
};

class myProgressDialog : public wxDialog {
public:
    // Control identifiers, unique within this dialog.
    enum { ID_PAUSE = 1, ID_START = 2, ID_SHOW_MAP = 3, ID_HIDE_MAP = 4 };

    // For a grid of nbColumns lines (grid rows) of nbLines cells each.
    myProgressDialog(wxWindow* parent, ComputationControl* control, bool realTime, int nbLines,
                     int nbColumns);
    ~myProgressDialog() override;

    // `cell` cells of line `line` (0-based) are done.
    void SetProgress(int cell, int line);
    // The buttons, their labels and the clock follow the state.
    void ShowState(RunState state);
    RunState State() const { return state; }

    // Selects "Show map in real-time" (true) or "Hide map" (false).
    void SetRealTimeChoice(bool show);

    // True the first time it is called for this dialog: a map that cannot
    // be reloaded during the computation is reported once, not after every
    // row.
    bool FirstMapLoadFailure() {
        const bool first = !mapFailureReported;
        mapFailureReported = true;
        return first;
    }

    // Read access for the main window and tests.
    wxButton* GetPauseButton() const { return pauseButton; }
    wxButton* GetStartButton() const { return startButton; }
    wxStaticText* GetLineNumberText() const { return lineNumberText; }
    wxStaticText* GetLinePercentText() const { return linePercentText; }
    wxStaticText* GetTotalPercentText() const { return totalPercentText; }
    wxStaticText* GetElapsedText() const { return elapsedText; }
    wxStaticText* GetRemainingText() const { return remainingText; }
    wxGauge* GetLineGauge() const { return lineGauge; }
    wxGauge* GetTotalGauge() const { return totalGauge; }
    wxRadioButton* GetShowMapRadio() const { return showMapRadio; }
    wxRadioButton* GetHideMapRadio() const { return hideMapRadio; }

    // The "%2dh%2dm%2ds" text of a number of seconds, hours modulo 99.
    static wxString FormatDuration(long long seconds);
    // The remaining seconds, (total - done) x elapsed / done, in 64 bits.
    static long long RemainingSeconds(int totalCells, int done, long long elapsedSeconds);

private:
    // Sets a gauge to value (clamped to its range) and has it drawn.
    void SetGauge(wxGauge* gauge, int value);
    void OnHideMapChoice(wxCommandEvent& event);
    void OnShowMapChoice(wxCommandEvent& event);
    void OnPauseButton(wxCommandEvent& event);
    void OnStartButton(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void ShowCompleted();

    ComputationControl* control;
    int cellsPerLine;
    int lineCount;
    int totalCells;
    RunState state = RunState::ready;
    // The cells last shown, and those done before this dialog's start (a
    // resumed computation's): the remaining time comes from the cells
    // computed since the start alone.
    long long cellsShown = 0;
    long long cellsBeforeStart = 0;
    wxStopWatch* stopWatch = nullptr;
    wxGauge* lineGauge = nullptr;
    wxGauge* totalGauge = nullptr;
    wxStaticText* linePercentText = nullptr;
    wxStaticText* totalPercentText = nullptr;
    wxStaticText* elapsedText = nullptr;
    wxStaticText* remainingText = nullptr;
    wxStaticText* lineNumberText = nullptr;
    wxRadioButton* showMapRadio = nullptr;
    wxRadioButton* hideMapRadio = nullptr;
    wxButton* pauseButton = nullptr;
    wxButton* startButton = nullptr;
    bool mapFailureReported = false;

    wxDECLARE_EVENT_TABLE();
};
