// Helpers for the tests of the computation under the progress dialog and of
// the map windows: generated genotype data, a main window holding it, a
// headless run of the engine for the expected grids, button clicks and a
// message-box expectation that records what the box said.
#pragma once

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/testing.h>
#include <wx/time.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "gui/frame.h"
#include "gui/ids.h"
#include "gui/progress_dialog.h"
#include "gui/map_frame.h"
#include "engine/computation.h"
#include "gui_test_util.h"

namespace computetest {

// What a message box showed.
struct SeenBox {
    int count = 0;
    wxString message;
    wxString caption;
    long style = 0;
};

// Expects one wxMessageDialog, records it and answers `answer`.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    explicit ExpectBox(SeenBox* seen, int answer = wxID_OK) : seen_(seen), answer_(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        ++seen_->count;
        seen_->message = dlg->GetMessage();
        seen_->caption = dlg->GetTitle();
        seen_->style = dlg->GetMessageDialogStyle();
        return answer_;
    }

private:
    SeenBox* seen_;
    int answer_;
};

// True while a CellGate is set to hold the worker (GUI thread only).
inline bool& gateArmed() {
    static bool held = false;
    return held;
}

// Lets the GUI thread deliver what the worker posted until the main
// window's computation is no longer computing (paused or completed), and
// then the last reports; false after a minute.
inline bool waitForComputation(myFrame& frame) {
    const wxLongLong deadline = wxGetLocalTimeMillis() + 60000;
    while (frame.IsComputing()) {
        if (wxGetLocalTimeMillis() > deadline) {
            ADD_FAILURE() << "the computation did not stop within a minute";
            return false;
        }
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(1);
    }
    guitest::flushEvents();
    return true;
}

// A click as the user makes it: only on an enabled button. A click that
// sets the computation going waits (letting events run) until it stops
// again, unless a CellGate is set to hold the worker.
inline void click(wxButton* button) {
    ASSERT_TRUE(button->IsEnabled()) << "button \"" << button->GetLabel() << "\" is disabled";
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    wxWindow* dialog = button->GetParent();
    myFrame* frame = dialog != nullptr ? dynamic_cast<myFrame*>(dialog->GetParent()) : nullptr;
    button->GetEventHandler()->ProcessEvent(event);
    if (frame != nullptr && !gateArmed()) waitForComputation(*frame);
}

// Holds the main window's worker right after its n-th cell (counted from
// the gate's creation), until released: the test then acts on the windows
// as the user would while the computation stands at that cell. A pause
// asked while it is held stops the computation after that cell.
class CellGate {
public:
    CellGate(myFrame& frame, int cells) : frame_(frame), state_(std::make_shared<State>()) {
        state_->target = cells;
        gateArmed() = true;
        std::shared_ptr<State> state = state_;
        if (frame.computation) {
            frame.computation->SetWorkerCellHook([state](int, int) {
                std::unique_lock<std::mutex> lock(state->mutex);
                if (++state->seen != state->target) return;
                state->held = true;
                state->changed.notify_all();
                state->changed.wait(lock, [&]() { return state->released; });
                state->held = false;
            });
        }
    }
    ~CellGate() {
        Release();
        if (frame_.computation) frame_.computation->SetWorkerCellHook(nullptr);
    }
    CellGate(const CellGate&) = delete;
    CellGate& operator=(const CellGate&) = delete;

    // Lets events run until the worker is held, then delivers what it
    // posted before; false when it never got there.
    bool WaitUntilHeld() {
        const wxLongLong deadline = wxGetLocalTimeMillis() + 60000;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(state_->mutex);
                if (state_->held) break;
            }
            if (wxGetLocalTimeMillis() > deadline) return false;
            wxTheApp->ProcessPendingEvents();
            wxYield();
            wxMilliSleep(1);
        }
        guitest::flushEvents();
        return true;
    }
    // Lets the worker go on.
    void Release() {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->released = true;
        }
        state_->changed.notify_all();
        gateArmed() = false;
    }
    int CellsSeen() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->seen;
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        int target = 0;
        int seen = 0;
        bool held = false;
        bool released = false;
    };
    myFrame& frame_;
    std::shared_ptr<State> state_;
};

inline void choose(wxRadioButton* radio) {
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(event);
}

inline void menu(wxEvtHandler* window, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    window->ProcessEvent(event);
}

// Generated data: individuals on a 100 x 100 square, two alleles per locus
// whose frequencies follow a cline along X, some alleles missing.
struct Data {
    myMatrix<double> coordinates{0, 0, 0.0};
    myMatrix<double> genotypes{0, 0, 0.0};
    int individuals = 0;
    int loci = 0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

inline Data makeData(int individuals, int loci, std::uint32_t seed) {
    std::uint64_t state = seed;
    auto uniform = [&state]() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    };
    Data d;
    d.individuals = individuals;
    d.loci = loci;
    d.coordinates = myMatrix<double>(individuals, 3, 1.0);
    d.genotypes = myMatrix<double>(2 * individuals, loci, 0.0);
    for (int i = 0; i < individuals; ++i) {
        const double x = std::floor(uniform() * 100.0);
        const double y = std::floor(uniform() * 100.0);
        d.coordinates(i, 1) = x;
        d.coordinates(i, 2) = y;
        if (i == 0 || x < d.minX) d.minX = x;
        if (i == 0 || x > d.maxX) d.maxX = x;
        if (i == 0 || y < d.minY) d.minY = y;
        if (i == 0 || y > d.maxY) d.maxY = y;
        for (int l = 0; l < loci; ++l) {
            for (int a = 0; a < 2; ++a) {
                const double u = uniform();
                double allele = u < x / 100.0 ? 1.0 : 2.0;
                if (uniform() < 0.3) allele = 3.0 + l;
                if (uniform() < 0.03) allele = -1.0;
                d.genotypes(a * individuals + i, l) = allele;
            }
        }
    }
    return d;
}

struct Settings {
    int nbLines = 3;
    int nbColumns = 4;
    int nbPermutations = 30;
    int maxBandwidth = 60;
    double precision = 10;
    double confidenceLevel = 5;
    int randomSeed = 17;
};

// Puts a project with `data` and `settings` into the main window, as after
// loading a genotype file, with its working file in `dir`.
// The genotype file of the data, as a user would have it.
inline void writeGenotypeFile(const Data& data, const std::string& path) {
    std::string text;
    for (int i = 0; i < data.individuals; ++i) {
        text += "I" + std::to_string(i) + "\t" +
                std::to_string(static_cast<int>(data.coordinates(i, 1))) + "\t" +
                std::to_string(static_cast<int>(data.coordinates(i, 2)));
        for (int l = 0; l < data.loci; ++l)
            for (int a = 0; a < 2; ++a)
                text += "\t" + std::to_string(static_cast<int>(data.genotypes(a * data.individuals + i, l)));
        text += "\n";
    }
    guitest::writeFile(path, text);
}

inline void loadProject(myFrame& frame, const Data& data, const Settings& s,
                        const guitest::TempDir& dir) {
    frame.record.projectName = "Cline";
    frame.record.inputFile = dir.file("cline.txt");
    frame.record.nbPermutations = std::to_string(s.nbPermutations);
    frame.record.maxBandwidth = std::to_string(s.maxBandwidth);
    frame.record.precision = std::to_string(s.precision);
    frame.record.nbLines = std::to_string(s.nbLines);
    frame.record.nbColumns = std::to_string(s.nbColumns);
    frame.record.confidenceLevel = std::to_string(s.confidenceLevel);
    frame.record.randomSeed = std::to_string(s.randomSeed);
    frame.record.delta = "1";
    frame.record.nbIndividuals = std::to_string(data.individuals);
    frame.record.nbLoci = std::to_string(data.loci);
    frame.record.workingFile = dir.file("work.tnv");
    frame.coordinates = std::make_shared<myMatrix<double>>(data.coordinates);
    frame.genotypes = std::make_unique<GenotypeTable>(data.genotypes);
    frame.minX = data.minX;
    frame.maxX = data.maxX;
    frame.minY = data.minY;
    frame.maxY = data.maxY;
    ASSERT_TRUE(frame.WriteProjectFile());
    frame.SetCommandState(2);
    frame.isSaved = true;
}

// The engine run without any window: the grids an uninterrupted (or, with
// pauseEvery > 0, often paused and resumed) computation gives.
class HeadlessRun : public ComputationReceiver {
public:
    HeadlessRun(const Data& data, const Settings& s, int pauseEvery = 0) : pauseEvery_(pauseEvery) {
        EngineSettings settings;
        settings.nbLines = s.nbLines;
        settings.nbColumns = s.nbColumns;
        settings.nbPermutations = s.nbPermutations;
        settings.confidenceLevel = s.confidenceLevel;
        settings.precision = s.precision;
        settings.maxBandwidth = s.maxBandwidth;
        settings.seed = static_cast<unsigned int>(s.randomSeed);
        Computation computation(settings, data.coordinates, data.genotypes, this);
        computation_ = &computation;
        while (computation.run() != Computation::RunResult::completed) {
        }
        computation_ = nullptr;
        computation.takeGrids(bandwidth, systemic);
    }

    void cellComputed(int, int) override {
        if (pauseEvery_ > 0 && ++cells_ % pauseEvery_ == 0) computation_->requestPause();
    }

    myMatrix<double> bandwidth;
    myMatrix<double> systemic;

private:
    int pauseEvery_;
    int cells_ = 0;
    Computation* computation_ = nullptr;
};

// Same shape and the same bits in every element.
inline ::testing::AssertionResult sameGrid(const myMatrix<double>& a, const myMatrix<double>& b) {
    if (a.nx != b.nx || a.ny != b.ny) {
        return ::testing::AssertionFailure() << "shapes " << a.nx << "x" << a.ny << " and "
                                             << b.nx << "x" << b.ny;
    }
    for (int i = 0; i < a.nx; ++i) {
        for (int j = 0; j < a.ny; ++j) {
            if (std::memcmp(&a.data[i][j], &b.data[i][j], sizeof(double)) != 0) {
                return ::testing::AssertionFailure() << "element (" << i << ", " << j
                                                     << "): " << a(i, j) << " vs " << b(i, j);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

inline myProgressDialog* startCompute(myFrame& frame) {
    wxCommandEvent event(wxEVT_MENU, ID_COMPUTE_MAP);
    frame.OnComputeMap(event);
    return frame.progressDialog;
}

}  // namespace computetest
