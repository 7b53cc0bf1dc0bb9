// The progress dialog: runs a computation on the GUI thread and shows its
// progress. Its buttons start, pause, resume and stop the grid sweep; the
// state of the dialog is carried by the labels and enabled flags of the two
// buttons.
#pragma once

#include <functional>
#include <memory>

#include <wx/dialog.h>

#include "engine/computation.h"
#include "engine/my_matrix.h"

class myFrame;
class wxButton;
class wxGauge;
class wxRadioButton;
class wxStaticText;
class wxStopWatch;

class myProgressDialog : public wxDialog, public ComputationReceiver {
public:
    // Control identifiers, unique within this dialog.
    enum { ID_PAUSE = 1, ID_START = 2, ID_SHOW_MAP = 3, ID_HIDE_MAP = 4 };

    // Sets the computation up over the data (the four matrices stay owned
    // by the main window). The computation's grids are copied into the
    // main window's two grids (settings.nbColumns x settings.nbLines) at
    // every checkpoint, before the working file is written.
    myProgressDialog(myMatrix<double>* bandwidthGrid, myMatrix<double>* systemicGrid,
                     myMatrix<double>* coordinates, myMatrix<double>* genotypes, myFrame* parent,
                     bool realTime, const EngineSettings& settings);
    ~myProgressDialog() override;

    // Receiver of the computation: runs on the GUI thread, letting pending
    // events run after every cell.
    void cellComputed(int cell, int line) override;
    void checkpoint(int cell, int line, const myMatrix<double>& bandwidth,
                    const myMatrix<double>& systemic) override;
    void completed() override;
    void paused() override;

    void SetProgress(int cell, int line);
    void YieldStep();
    bool IsRunning();
    void SaveResults();
    void ShowCompleted();
    void ShowPaused();

    // Selects "Show map in real-time" (true) or "Hide map" (false).
    void SetRealTimeChoice(bool show);

    // True while the sweep runs inside one of this dialog's handlers.
    bool IsSweeping() const { return sweeping; }
    // Asks a running sweep to stop after the cell in progress, as "Pause"
    // does (nothing more when a pause is already pending). With
    // closeParentAfterwards, once the sweep has returned the main window is
    // asked to close again (wxWindow::Close), so that its close handler runs
    // outside the sweep. Does nothing when no sweep runs.
    void RequestStop(bool closeParentAfterwards = false);

    // True the first time it is called for this dialog: a map that cannot
    // be reloaded during the sweep is reported once, not after every row.
    bool FirstMapLoadFailure() {
        const bool first = !mapFailureReported;
        mapFailureReported = true;
        return first;
    }

    // Called after every cell, once pending events have run (tests use it
    // to act at a chosen cell of a running sweep).
    void SetCellHook(std::function<void()> hook) { cellHook = std::move(hook); }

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
    void OnHideMapChoice(wxCommandEvent& event);
    void OnShowMapChoice(wxCommandEvent& event);
    void OnPauseButton(wxCommandEvent& event);
    void OnStartButton(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void RequestPause();
    void RunSweep();
    void Finish();

    int cellsPerLine;
    int lineCount;
    int totalCells;
    myFrame* parent;
    // The main window's grids, and the computation that fills them.
    myMatrix<double>* bandwidthGrid;
    myMatrix<double>* systemicGrid;
    std::unique_ptr<Computation> computation;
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

    bool sweeping = false;      // the computation runs inside a handler
    bool finished = false;      // Finish has run; the dialog is going away
    bool saveFailed = false;    // a failed save has been reported once
    bool closeParentAfterStop = false;
    bool mapFailureReported = false;
    std::function<void()> cellHook;

    wxDECLARE_EVENT_TABLE();
};
