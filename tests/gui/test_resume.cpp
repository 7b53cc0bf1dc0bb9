// A stopped computation taken up again when its project is opened, and
// computations with one random stream per grid row: the project files the
// window writes equal, byte for byte, those of an uninterrupted
// `tarnivo-cli compute` of the same project.
#include <gtest/gtest.h>

#include <wx/gauge.h>
#include <wx/stattext.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <string>

#include "project/computation_record.h"
#include "project/grid_section.h"
#include "project/settings.h"
#include "test_compute_support.h"

using namespace computetest;

namespace {

const char* streamsName(RandomStreams streams) {
    return streams == RandomStreams::rows ? "rows" : "sequence";
}

class ResumeTest : public ::testing::TestWithParam<RandomStreams> {
protected:
    void SetUp() override {
        frame = guitest::makeFrame();
        data = makeData(16, 3, 11);
        settings.nbLines = 3;
        settings.nbColumns = 6;
        writeGenotypeFile(data, dir.file("cline.txt"));
    }
    void TearDown() override {
        if (frame && frame->progressDialog != nullptr) {
            waitForComputation(*frame);
            frame->progressDialog->Close(true);
        }
        guitest::flushEvents();
    }

    // The project in the window, saved to work.tnv, and a copy of it not
    // computed yet, computed by the command line without a stop.
    void load(RandomStreams streams) {
        frame->record.options.streams = streams;
        loadProject(*frame, data, settings, dir);
        guitest::writeFile(dir.file("reference.tnv"), guitest::readFile(work()));
        const std::string command = std::string(TARNIVO_CLI_PATH) + " compute '" +
                                    dir.file("reference.tnv") + "' > /dev/null 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << command;
    }
    // A map of more grid rows than a team of threads takes at once on the
    // machines the tests run on (up to sixteen cores), of cells slow enough
    // (milliseconds) that the thread handing the rows over sees the cells
    // done long before the team has computed the whole map.
    void wideMap() {
        data = makeData(60, 8, 11);
        writeGenotypeFile(data, dir.file("cline.txt"));
        settings.nbLines = 3;
        settings.nbColumns = 24;
        settings.nbPermutations = 1000;
    }
    std::string work() const { return dir.file("work.tnv"); }
    std::string reference() const { return guitest::readFile(dir.file("reference.tnv")); }

    // The working file of a computation stopped after `cells` cells, as the
    // window writes it at a pause, computed here by the engine on one thread
    // (the cells a pause stops at are then exactly these); the project is
    // closed.
    void stopAfter(int cells) {
        EngineSettings engine = convertSettings(frame->record);
        engine.seed = seedInUse(settings.randomSeed);
        engine.threads = 1;
        struct PauseAfter : ComputationReceiver {
            Computation* computation = nullptr;
            int cells = 0;
            void cellComputed(int, int) override {
                if (--cells == 0) computation->requestPause();
            }
        } receiver;
        receiver.cells = cells;
        Computation computation(engine, data.coordinates, data.genotypes, &receiver);
        receiver.computation = &computation;
        ASSERT_EQ(computation.run(), Computation::RunResult::paused);
        const std::uint32_t fingerprint =
            computationFingerprint(engine, data.coordinates, data.genotypes);
        frame->computationProgress =
            recordOfProgress(computation.progress(), engine, false, fingerprint);
        frame->bandwidthGrid = std::make_unique<myMatrix<double>>(0, 0, 0.0);
        frame->systemicGrid = std::make_unique<myMatrix<double>>(0, 0, 0.0);
        computation.takeGrids(*frame->bandwidthGrid, *frame->systemicGrid);
        ASSERT_TRUE(frame->WriteProjectFile());
        frame->CloseProject();
    }

    // "Open existing project..." of the working file; the question about the
    // stopped computation (or the note that it cannot go on) is answered.
    void open(SeenBox& seen, int answer) {
        wxTEST_DIALOG(guitest::sendCommand(frame.get(), ID_OPEN_PROJECT),
                      guitest::ExpectFileDialog(work(), wxID_OK, "Open"),
                      ExpectBox(&seen, answer));
    }

    ComputationRecord storedRecord() {
        ComputationRecord stored;
        EXPECT_EQ(RecordStatus::ok, readComputationRecord(work(), settings.nbColumns,
                                                          settings.nbLines, stored));
        return stored;
    }

    guitest::TempDir dir;
    guitest::FramePtr frame;
    Data data;
    Settings settings;
};

INSTANTIATE_TEST_SUITE_P(Streams, ResumeTest,
                         ::testing::Values(RandomStreams::sequence, RandomStreams::rows),
                         [](const ::testing::TestParamInfo<RandomStreams>& info) {
                             return std::string(streamsName(info.param));
                         });

TEST_P(ResumeTest, YesGoesOnFromTheStoredCellsAndEndsAsAnUninterruptedComputation) {
    load(GetParam());
    stopAfter(8);
    const ComputationRecord stopped = storedRecord();
    ASSERT_FALSE(stopped.complete);
    long long done = 0;
    for (int x = 0; x < settings.nbColumns; ++x)
        for (int y = 0; y < settings.nbLines; ++y) done += stopped.cellComputed(x, y) ? 1 : 0;
    ASSERT_GT(done, 0);
    const std::string stoppedFile = guitest::readFile(work());

    // The bandwidth map on screen shows the stored cells while it goes on.
    frame->ShowBandwidthMap(true);
    SeenBox seen;
    open(seen, wxID_YES);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.caption, "Resume computation");
    EXPECT_EQ(seen.message, wxString::Format("This project holds a computation stopped after "
                                             "%lld of %d cells. Resume it?",
                                             done, settings.nbLines * settings.nbColumns));
    EXPECT_TRUE(seen.style & wxYES_NO);

    // Set up and started at once, with every core.
    ASSERT_NE(frame->progressDialog, nullptr);
    ASSERT_TRUE(frame->computation);
    EXPECT_EQ(frame->computationSettings.threads, 0);
    EXPECT_NE(frame->computation->State(), RunState::ready);
    waitForComputation(*frame);
    ASSERT_EQ(frame->computation->State(), RunState::completed);
    click(frame->progressDialog->GetStartButton());  // "Close"
    guitest::flushEvents();

    EXPECT_NE(guitest::readFile(work()), stoppedFile);
    EXPECT_EQ(guitest::readFile(work()), reference());
}

TEST_P(ResumeTest, NoLeavesTheStoppedProjectAsItWas) {
    load(GetParam());
    stopAfter(5);
    const std::string stoppedFile = guitest::readFile(work());

    SeenBox seen;
    open(seen, wxID_NO);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.caption, "Resume computation");
    EXPECT_EQ(frame->progressDialog, nullptr);
    EXPECT_FALSE(frame->computation);
    EXPECT_EQ(frame->commandState, 2);
    EXPECT_FALSE(frame->computationProgress.complete);
    // Its stored maps can be viewed, and a save keeps the stopped record.
    frame->ShowBandwidthMap(true);
    guitest::flushEvents();
    ASSERT_TRUE(frame->WriteProjectFile());
    EXPECT_EQ(guitest::readFile(work()), stoppedFile);

    // "Compute map" afterwards computes from the start, to the same file.
    myProgressDialog* dlg = startCompute(*frame);
    ASSERT_NE(dlg, nullptr);
    click(dlg->GetStartButton());
    ASSERT_EQ(dlg->GetStartButton()->GetLabel(), "Close");
    click(dlg->GetStartButton());
    EXPECT_EQ(guitest::readFile(work()), reference());
}

TEST_P(ResumeTest, AComputationOfOtherDataIsNotOfferedButToldToStartAgain) {
    load(GetParam());
    stopAfter(5);
    // Same counts, other genotypes: the record's fingerprint no longer fits.
    writeGenotypeFile(makeData(16, 3, 12), dir.file("cline.txt"));
    const std::string stoppedFile = guitest::readFile(work());

    SeenBox seen;
    open(seen, wxID_OK);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.caption, "Resume computation");
    EXPECT_TRUE(seen.style & wxOK);
    EXPECT_FALSE(seen.style & wxYES_NO);
    EXPECT_TRUE(seen.message.Contains("cannot be resumed")) << seen.message;
    EXPECT_TRUE(seen.message.Contains("\"Compute map\"")) << seen.message;
    EXPECT_EQ(frame->progressDialog, nullptr);
    EXPECT_EQ(frame->commandState, 2);
    EXPECT_EQ(guitest::readFile(work()), stoppedFile);
}

// Holds the main window's worker once the computation reports at least
// `cells` cells done (with one stream per row the team reports several at
// once), until released, and asks the engine to pause there at once: the
// other threads of a team stop after their cells in progress instead of
// computing on while the test clicks "Pause".
class CountGate {
public:
    CountGate(myFrame& frame, long long cells) : frame_(frame), state_(std::make_shared<State>()) {
        gateArmed() = true;
        std::shared_ptr<State> state = state_;
        const int lines = frame.computationSettings.nbLines;
        ComputationRunner* runner = frame.computation.get();
        runner->SetWorkerCellHook([state, cells, lines, runner](int cell, int line) {
            std::unique_lock<std::mutex> lock(state->mutex);
            if (state->released || static_cast<long long>(line) * lines + cell < cells) return;
            runner->RequestPause();
            state->held = true;
            state->changed.wait(lock, [&]() { return state->released; });
        });
    }
    ~CountGate() {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->released = true;
        }
        state_->changed.notify_all();
        gateArmed() = false;
        if (frame_.computation) frame_.computation->SetWorkerCellHook(nullptr);
    }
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
        return true;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
    };
    myFrame& frame_;
    std::shared_ptr<State> state_;
};

// With one stream per row, the cells done by which at least one grid row
// is finished, whatever the number of threads (each computes one row at a
// time); one sequence computes the cells in order.
long long cellsWithARowDone(RandomStreams streams, const Settings& s) {
    if (streams == RandomStreams::sequence) return s.nbLines + 1;
    const long long team =
        std::min<long long>(std::max(1u, std::thread::hardware_concurrency()), s.nbColumns);
    return team * (s.nbLines - 1) + 1;
}

// "Pause" while the gate holds the worker, then waits until it has paused.
void pauseAt(myFrame& frame, myProgressDialog* dlg, long long cells) {
    CountGate gate(frame, cells);
    click(dlg->GetPauseButton()->GetLabel() == "Resume" ? dlg->GetPauseButton()
                                                       : dlg->GetStartButton());
    ASSERT_TRUE(gate.WaitUntilHeld());
    click(dlg->GetPauseButton());
}

TEST_P(ResumeTest, PausesAndResumesInTheWindowEndAsTheCommandLine) {
    wideMap();
    load(GetParam());
    myProgressDialog* dlg = startCompute(*frame);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(frame->computationSettings.threads, 0);
    frame->ShowBandwidthMap(true);
    const long long first = cellsWithARowDone(GetParam(), settings);
    const long long total = settings.nbLines * settings.nbColumns;
    for (long long stop : {first, first + settings.nbLines}) {
        SCOPED_TRACE(stop);
        pauseAt(*frame, dlg, stop);
        waitForComputation(*frame);
        ASSERT_EQ(frame->computation->State(), RunState::paused);

        // The working file keeps the rows finished; the dialog counts every
        // cell finished.
        const ComputationRecord stored = storedRecord();
        ASSERT_FALSE(stored.complete);
        long long saved = 0;
        for (int x = 0; x < settings.nbColumns; ++x)
            for (int y = 0; y < settings.nbLines; ++y) saved += stored.cellComputed(x, y) ? 1 : 0;
        const long long done = frame->computation->Progress().cellsDone;
        EXPECT_GE(done, stop);
        EXPECT_GE(done, saved);
        EXPECT_GT(saved, 0);
        EXPECT_EQ(dlg->GetTotalPercentText()->GetLabel(),
                  wxString::Format("%3lld%%", done * 100 / total));
    }
    click(dlg->GetPauseButton());  // "Resume"
    ASSERT_EQ(frame->computation->State(), RunState::completed);
    click(dlg->GetStartButton());  // "Close"
    EXPECT_EQ(guitest::readFile(work()), reference());
}

// The same fixture, in one stream mode only.
class RowStreamsTest : public ResumeTest {};

TEST_F(RowStreamsTest, TheBandwidthMapFillsWithTheRowsFinished) {
    wideMap();
    load(RandomStreams::rows);
    frame->ShowBandwidthMap(true);
    myProgressDialog* dlg = startCompute(*frame);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(frame->computationSettings.threads, 0);
    pauseAt(*frame, dlg, cellsWithARowDone(RandomStreams::rows, settings));
    waitForComputation(*frame);
    ASSERT_EQ(frame->computation->State(), RunState::paused);

    // Whole grid rows are done, and the map shows each of them with the
    // values of the uninterrupted computation; the others not yet.
    const ComputationRecord stored = storedRecord();
    myMatrix<double> bandwidth(0, 0, 0.0), systemic(0, 0, 0.0);
    ASSERT_TRUE(readStoredGrids(dir.file("reference.tnv"), settings.nbColumns, settings.nbLines,
                                bandwidth, systemic));
    myMapFrame* map = frame->bandwidthWindow;
    ASSERT_TRUE(map->HasGrid());
    ASSERT_EQ(map->GetNx(), settings.nbColumns);
    int rows = 0;
    for (int x = 0; x < settings.nbColumns; ++x) {
        if (!stored.cellComputed(x, 0)) continue;
        ++rows;
        for (int y = 0; y < settings.nbLines; ++y) {
            EXPECT_TRUE(stored.cellComputed(x, y));
            EXPECT_EQ(map->GetGrid()[x][y], bandwidth(x, y)) << x << "," << y;
        }
    }
    EXPECT_GE(rows, 1);
    EXPECT_LT(rows, settings.nbColumns);
    click(dlg->GetStartButton());  // "Stop"
    guitest::flushEvents();
}

}  // namespace
