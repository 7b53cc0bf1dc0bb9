// The map-wide check dialog (Map > "Map-wide check..."): the number of
// null maps, the false discovery rate of the cells and the check's grid;
// the check runs on a worker thread of its own with its progress shown,
// can be paused, resumed and stopped (the null maps finished so far are
// kept beside the project and taken up again by the next check of the
// same kind), and ends with its report, the result stored in the project.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <wx/dialog.h>

#include "engine/map_wide_check.h"
#include "project/map_wide_check_job.h"

class wxButton;
class wxGauge;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

class myNullCheckDialog : public wxDialog, private MapWideCheckReceiver {
public:
    // Control identifiers, unique within this dialog.
    enum { ID_START = 1, ID_STOP = 2 };

    enum class State {
        ready,      // the settings can be changed; not started
        running,
        pausing,    // a pause is asked; the cells in progress are being finished
        paused,
        completed,  // the result is stored and shown
    };

    // The check of the project file at projectPath, whose map has nbLines
    // lines and nbColumns columns. `stored` is called once the result is in
    // the project file.
    myNullCheckDialog(wxWindow* parent, const std::string& projectPath, int nbLines,
                      int nbColumns, std::function<void()> stored);
    ~myNullCheckDialog() override;

    // "Start": reads the settings, opens the project and starts the check
    // (going on from the null maps a stopped check of the same kind left);
    // false, with a message box, when the settings or the project refuse.
    bool StartCheck();
    // "Pause" / "Resume".
    void PauseCheck();
    void ResumeCheck();
    State GetState() const { return state; }
    // The report once completed.
    const std::string& Report() const { return report; }

    wxSpinCtrl* mapsControl = nullptr;
    wxTextCtrl* fdrControl = nullptr;
    wxSpinCtrl* linesControl = nullptr;
    wxSpinCtrl* columnsControl = nullptr;
    wxButton* startButton = nullptr;  // Start, Pause, Resume
    wxButton* stopButton = nullptr;   // Cancel, Stop, Close
    wxGauge* gauge = nullptr;
    wxStaticText* statusText = nullptr;
    wxStaticText* timeText = nullptr;
    wxTextCtrl* reportText = nullptr;

private:
    // On the worker thread.
    void cellComputed(int unit, long long cells) override;
    void unitDone(int unit, const MapWideTally& tally) override;
    void Post(std::function<void()> call);
    // On the GUI thread.
    void RunWorker();
    void Ended(Computation::RunResult result);
    void ShowProgress();
    void ShowState();
    void OnStart(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    std::string projectPath;
    std::function<void()> onStored;
    State state = State::ready;
    std::unique_ptr<MapWideCheckJob> job;
    std::unique_ptr<MapWideCheck> check;
    std::string tallyPath;
    std::thread worker;
    int units = 0;
    int unitsAtStart = 0;
    std::chrono::steady_clock::time_point startTime;
    // Written by the worker, read by the GUI thread.
    std::atomic<int> unitsDone{0};
    std::atomic<int> currentUnit{-1};
    std::atomic<long long> currentCells{0};
    std::atomic<bool> progressPosted{false};
    std::mutex errorMutex;
    std::string writeError;  // under errorMutex
    bool closeWhenPaused = false;
    std::string report;
    // Reports posted but not yet delivered hold this token.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    wxDECLARE_EVENT_TABLE();
};
