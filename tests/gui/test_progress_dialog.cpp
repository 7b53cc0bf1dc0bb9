// The progress dialog: its texts after construction and during progress, a
// whole computation run from its buttons compared with the engine run
// without windows, Pause / Wait... / Resume, and the close box in each
// state.
#include <gtest/gtest.h>

#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <set>

#include "project/grid_section.h"
#include "test_compute_support.h"

using namespace computetest;

namespace {

std::set<wxString> staticTexts(wxWindow* window) {
    std::set<wxString> texts;
    for (wxWindow* child : window->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) texts.insert(text->GetLabel());
    }
    return texts;
}

class ProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = guitest::makeFrame();
        data = makeData(16, 3, 5);
    }

    void TearDown() override {
        // Leave no engine state and no dialog behind.
        if (frame && frame->progressDialog != nullptr) {
            waitForComputation(*frame);
            frame->progressDialog->Close(true);
        }
        guitest::flushEvents();
    }

    myProgressDialog* open() {
        loadProject(*frame, data, settings, dir);
        myProgressDialog* dlg = startCompute(*frame);
        EXPECT_NE(dlg, nullptr);
        return dlg;
    }

    void expectGone() {
        EXPECT_EQ(frame->progressDialog, nullptr);
        EXPECT_EQ(frame->commandState, 2);
    }

    guitest::TempDir dir;
    guitest::FramePtr frame;
    Data data;
    Settings settings;
};

TEST_F(ProgressDialogTest, TextsRightAfterConstructionFor100Columns) {
    settings.nbLines = 2;
    settings.nbColumns = 100;
    myProgressDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);

    EXPECT_EQ(dlg->GetTitle(), "Tarnivo computation - 0% done");
    const std::set<wxString> texts = staticTexts(dlg);
    for (const char* label : {"Map column ", " of 100", "Total progress",
                              "Elapsed time: ", "Estimated remaining time: "}) {
        EXPECT_EQ(texts.count(label), 1u) << label;
    }
    EXPECT_EQ(dlg->GetLineNumberText()->GetLabel(), "1");
    EXPECT_EQ(dlg->GetLinePercentText()->GetLabel(), "  0%");
    EXPECT_EQ(dlg->GetTotalPercentText()->GetLabel(), "  0%");
    EXPECT_EQ(dlg->GetElapsedText()->GetLabel(), " 0h 0m 0s");
    EXPECT_EQ(dlg->GetRemainingText()->GetLabel(), "??h??m??s");
    EXPECT_EQ(dlg->GetLineGauge()->GetRange(), 2);
    EXPECT_EQ(dlg->GetTotalGauge()->GetRange(), 100);
    EXPECT_EQ(dlg->GetLineGauge()->GetValue(), 0);
    EXPECT_EQ(dlg->GetTotalGauge()->GetValue(), 0);

    EXPECT_EQ(dlg->GetPauseButton()->GetLabel(), "Pause");
    EXPECT_FALSE(dlg->GetPauseButton()->IsEnabled());
    EXPECT_EQ(dlg->GetStartButton()->GetLabel(), "Start");
    EXPECT_TRUE(dlg->GetStartButton()->IsEnabled());
    // The bandwidth map window is hidden: "Hide map" is selected.
    EXPECT_TRUE(dlg->GetHideMapRadio()->GetValue());
    EXPECT_FALSE(dlg->GetShowMapRadio()->GetValue());
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(frame->commandState, 3);

    // The close box before the start closes the dialog.
    dlg->Close();
    expectGone();
}

TEST_F(ProgressDialogTest, ShowMapChoiceFollowsTheVisibleBandwidthMap) {
    frame->bandwidthWindow->Show();
    myProgressDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->GetShowMapRadio()->GetValue());
    EXPECT_FALSE(dlg->GetHideMapRadio()->GetValue());
}

TEST_F(ProgressDialogTest, SetProgressTexts) {
    settings.nbLines = 4;  // cells per line
    settings.nbColumns = 100;  // lines
    myProgressDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);

    struct Case {
        int cell, line;
        const char *lineNumber, *linePercent, *totalPercent, *title;
        int lineGauge, totalGauge;
    } cases[] = {
        {1, 3, "4", " 25%", "  3%", "Tarnivo computation - 3% done", 1, 3},
        {0, 50, "51", "  0%", " 50%", "Tarnivo computation - 50% done", 0, 50},
        {3, 99, "100", " 75%", " 99%", "Tarnivo computation - 99% done", 3, 99},
        {4, 99, "100", "100%", "100%", "Tarnivo computation - 100% done", 4, 100},
        // The sweep's very last call reports one line more than there is:
        // a percentage above 100 for a moment, the gauges full.
        {4, 100, "101", "100%", "101%", "Tarnivo computation - 101% done", 4, 100},
    };
    for (const Case& c : cases) {
        dlg->SetProgress(c.cell, c.line);
        EXPECT_EQ(dlg->GetLineNumberText()->GetLabel(), c.lineNumber) << c.cell << " " << c.line;
        EXPECT_EQ(dlg->GetLinePercentText()->GetLabel(), c.linePercent) << c.cell << " " << c.line;
        EXPECT_EQ(dlg->GetTotalPercentText()->GetLabel(), c.totalPercent) << c.cell << " " << c.line;
        EXPECT_EQ(dlg->GetTitle(), c.title);
        EXPECT_EQ(dlg->GetLineGauge()->GetValue(), c.lineGauge);
        EXPECT_EQ(dlg->GetTotalGauge()->GetValue(), c.totalGauge);
        // The "%2dh%2dm%2ds" pattern for the elapsed time, and an estimate
        // once cells are done.
        const wxString elapsed = dlg->GetElapsedText()->GetLabel();
        ASSERT_EQ(elapsed.length(), 9u);
        EXPECT_EQ(elapsed[2], 'h');
        EXPECT_EQ(elapsed[5], 'm');
        EXPECT_EQ(elapsed[8], 's');
        EXPECT_EQ(dlg->GetRemainingText()->GetLabel().length(), 9u);
        EXPECT_NE(dlg->GetRemainingText()->GetLabel(), "??h??m??s");
    }
}

TEST(ProgressDialogTime, DurationsAndTheRemainingTimeEstimate) {
    EXPECT_EQ(myProgressDialog::FormatDuration(0), " 0h 0m 0s");
    EXPECT_EQ(myProgressDialog::FormatDuration(3 * 3600 + 25 * 60 + 7), " 3h25m 7s");
    // Hours are shown modulo 99: 100 hours read " 1h".
    EXPECT_EQ(myProgressDialog::FormatDuration(100 * 3600 + 59), " 1h 0m59s");
    EXPECT_EQ(myProgressDialog::FormatDuration(98 * 3600 + 59 * 60 + 59), "98h59m59s");

    EXPECT_EQ(myProgressDialog::RemainingSeconds(100, 25, 60), 180);
    EXPECT_EQ(myProgressDialog::RemainingSeconds(100, 30, 10), 23);  // truncated
    // The product exceeds the int range on large grids after long runs.
    EXPECT_EQ(myProgressDialog::RemainingSeconds(20000000, 1000, 360000), 7199640000LL);
    EXPECT_EQ(myProgressDialog::FormatDuration(7199640000LL), " 1h 0m 0s");
}

TEST_F(ProgressDialogTest, WholeComputationFromStartGivesTheEngineGrids) {
    const HeadlessRun expected(data, settings);
    myProgressDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);

    click(dlg->GetStartButton());  // runs the whole sweep

    EXPECT_EQ(dlg->GetTitle(), "Tarnivo computation - completed");
    EXPECT_EQ(dlg->GetLineNumberText()->GetLabel(), "4");
    EXPECT_EQ(dlg->GetLinePercentText()->GetLabel(), "");
    EXPECT_EQ(dlg->GetTotalPercentText()->GetLabel(), "Completed");
    EXPECT_EQ(dlg->GetRemainingText()->GetLabel(), " 0h 0m 0s");
    EXPECT_EQ(dlg->GetTotalGauge()->GetValue(), 100);
    EXPECT_EQ(dlg->GetPauseButton()->GetLabel(), "Pause");
    EXPECT_FALSE(dlg->GetPauseButton()->IsEnabled());
    EXPECT_EQ(dlg->GetStartButton()->GetLabel(), "Close");
    EXPECT_TRUE(dlg->GetStartButton()->IsEnabled());
    EXPECT_EQ(frame->commandState, 3);

    ASSERT_TRUE(frame->bandwidthGrid && frame->systemicGrid);
    // The data give a map with different bandwidths, not a uniform one.
    EXPECT_NE(expected.bandwidth.Min(), expected.bandwidth.Max());
    EXPECT_TRUE(sameGrid(*frame->bandwidthGrid, expected.bandwidth));
    EXPECT_TRUE(sameGrid(*frame->systemicGrid, expected.systemic));

    // The working file holds both grids.
    GridSection section;
    ASSERT_EQ(loadGridSection(1, frame->record.workingFile, section), SectionStatus::Ok);
    EXPECT_EQ(section.rows, settings.nbColumns);
    EXPECT_EQ(section.columns, settings.nbLines);
    ASSERT_EQ(loadGridSection(2, frame->record.workingFile, section), SectionStatus::Ok);
    EXPECT_EQ(section.rows, settings.nbColumns);

    click(dlg->GetStartButton());  // "Close"
    expectGone();
    // The results stay with the main window.
    EXPECT_TRUE(sameGrid(*frame->bandwidthGrid, expected.bandwidth));
}

TEST_F(ProgressDialogTest, PauseWaitResumeGivesTheGridsOfAnUninterruptedRun) {
    const HeadlessRun expected(data, settings);
    myProgressDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);

    // The worker held right after the first cell.
    {
        CellGate gate(*frame, 1);
        click(dlg->GetStartButton());
        ASSERT_TRUE(gate.WaitUntilHeld());
        EXPECT_TRUE(frame->IsComputing());
        EXPECT_EQ(dlg->GetStartButton()->GetLabel(), "Stop");
        EXPECT_FALSE(dlg->GetStartButton()->IsEnabled());
        click(dlg->GetPauseButton());
        EXPECT_EQ(dlg->GetPauseButton()->GetLabel(), "Wait...");
        EXPECT_FALSE(dlg->GetPauseButton()->IsEnabled());
        // The close box while a pause is pending does nothing.
        dlg->Close();
        EXPECT_EQ(dlg->GetPauseButton()->GetLabel(), "Wait...");
        EXPECT_EQ(frame->progressDialog, dlg);
        gate.Release();
        waitForComputation(*frame);
        EXPECT_EQ(gate.CellsSeen(), 1);
    }

    // Paused after the first cell: position on the second cell of line 1.
    EXPECT_FALSE(frame->IsComputing());
    EXPECT_EQ(dlg->GetPauseButton()->GetLabel(), "Resume");
    EXPECT_TRUE(dlg->GetPauseButton()->IsEnabled());
    EXPECT_EQ(dlg->GetStartButton()->GetLabel(), "Stop");
    EXPECT_TRUE(dlg->GetStartButton()->IsEnabled());
    EXPECT_EQ(dlg->GetLineNumberText()->GetLabel(), "1");
    EXPECT_EQ(frame->bandwidthGrid->data[0][1], 0.0);
    EXPECT_EQ(frame->bandwidthGrid->data[0][0], expected.bandwidth(0, 0));
    // The paused state was saved: the working file holds the first cell.
    GridSection section;
    ASSERT_EQ(loadGridSection(1, frame->record.workingFile, section), SectionStatus::Ok);
    EXPECT_EQ(section.rows, settings.nbColumns);

    // Pause again in the middle of the second line, then resume to the end.
    {
        CellGate gate(*frame, 4);
        click(dlg->GetPauseButton());  // "Resume"
        ASSERT_TRUE(gate.WaitUntilHeld());
        click(dlg->GetPauseButton());
        gate.Release();
        waitForComputation(*frame);
        EXPECT_EQ(gate.CellsSeen(), 4);
    }
    EXPECT_EQ(dlg->GetPauseButton()->GetLabel(), "Resume");
    EXPECT_EQ(dlg->GetLineNumberText()->GetLabel(), "2");
    click(dlg->GetPauseButton());  // "Resume"
    EXPECT_EQ(dlg->GetStartButton()->GetLabel(), "Close");

    EXPECT_TRUE(sameGrid(*frame->bandwidthGrid, expected.bandwidth));
    EXPECT_TRUE(sameGrid(*frame->systemicGrid, expected.systemic));

    // The close box when completed closes the dialog.
    dlg->Close();
    expectGone();
}

TEST_F(ProgressDialogTest, CloseBoxWhileRunningPausesThenClosesWhenPaused) {
    myProgressDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);
    {
        CellGate gate(*frame, 1);
        click(dlg->GetStartButton());
        ASSERT_TRUE(gate.WaitUntilHeld());
        dlg->Close();
        EXPECT_EQ(dlg->GetPauseButton()->GetLabel(), "Wait...");
        gate.Release();
        waitForComputation(*frame);
    }
    EXPECT_EQ(dlg->GetPauseButton()->GetLabel(), "Resume");
    EXPECT_EQ(frame->progressDialog, dlg);

    dlg->Close();  // paused: closes
    expectGone();
}

TEST_F(ProgressDialogTest, StopWhenPausedClosesTheDialogAndKeepsThePartialResults) {
    myProgressDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);
    {
        CellGate gate(*frame, 1);
        click(dlg->GetStartButton());
        ASSERT_TRUE(gate.WaitUntilHeld());
        click(dlg->GetPauseButton());
        gate.Release();
        waitForComputation(*frame);
    }
    ASSERT_EQ(dlg->GetStartButton()->GetLabel(), "Stop");
    click(dlg->GetStartButton());
    expectGone();
    EXPECT_TRUE(frame->bandwidthGrid != nullptr);

    // A new computation starts from the first cell with fresh grids.
    myProgressDialog* again = startCompute(*frame);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetStartButton()->GetLabel(), "Start");
    EXPECT_EQ(frame->bandwidthGrid->data[0][0], 0.0);
}

TEST_F(ProgressDialogTest, PauseDuringTheLastCellReportsCompletion) {
    const HeadlessRun expected(data, settings);
    myProgressDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);
    const int cells = settings.nbLines * settings.nbColumns;
    {
        CellGate gate(*frame, cells);
        click(dlg->GetStartButton());
        ASSERT_TRUE(gate.WaitUntilHeld());
        click(dlg->GetPauseButton());
        gate.Release();
        waitForComputation(*frame);
        EXPECT_EQ(gate.CellsSeen(), cells);
    }
    EXPECT_EQ(dlg->GetStartButton()->GetLabel(), "Close");
    EXPECT_EQ(dlg->GetPauseButton()->GetLabel(), "Pause");
    EXPECT_FALSE(dlg->GetPauseButton()->IsEnabled());
    EXPECT_TRUE(sameGrid(*frame->bandwidthGrid, expected.bandwidth));
}

TEST_F(ProgressDialogTest, AFailedSaveIsReportedOnceAndTheComputationGoesOn) {
    const HeadlessRun expected(data, settings);
    myProgressDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);
    // The working file's folder is gone: every save and every reload of
    // the visible bandwidth map fails.
    frame->bandwidthWindow->Show();
    const std::string gone = dir.file("gone/work.tnv");
    frame->record.workingFile = gone;

    SeenBox save, map;
    wxTEST_DIALOG(click(dlg->GetStartButton()), ExpectBox(&save), ExpectBox(&map));
    EXPECT_EQ(save.count, 1);
    EXPECT_EQ(save.caption, "Save failed");
    EXPECT_NE(save.message.find(wxString::FromUTF8(gone)), wxString::npos) << save.message;
    EXPECT_TRUE(save.style & wxICON_ERROR);
    EXPECT_EQ(map.count, 1);
    EXPECT_NE(map.message.find(wxString::FromUTF8(gone)), wxString::npos) << map.message;

    // Completed all the same, with the results in memory.
    EXPECT_EQ(dlg->GetStartButton()->GetLabel(), "Close");
    EXPECT_TRUE(sameGrid(*frame->bandwidthGrid, expected.bandwidth));
    EXPECT_TRUE(sameGrid(*frame->systemicGrid, expected.systemic));
    click(dlg->GetStartButton());
    expectGone();
    EXPECT_TRUE(sameGrid(*frame->bandwidthGrid, expected.bandwidth));
}

TEST_F(ProgressDialogTest, ClosingTheMainWindowDuringTheSweepStopsItFirst) {
    myProgressDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);
    wxWeakRef<myFrame> alive(frame.get());
    wxWeakRef<myProgressDialog> dialogAlive(dlg);
    {
        CellGate gate(*frame, 2);
        click(dlg->GetStartButton());
        ASSERT_TRUE(gate.WaitUntilHeld());
        frame->Close();  // the main window's close box, in the middle of the computation
        EXPECT_TRUE(alive);
        EXPECT_TRUE(dialogAlive);
        EXPECT_EQ(dlg->GetPauseButton()->GetLabel(), "Wait...");
        // The computation stops after the cell in progress; nothing was
        // destroyed under it. Then the main window closes as asked.
        gate.Release();
        const wxLongLong deadline = wxGetLocalTimeMillis() + 60000;
        while (alive && wxGetLocalTimeMillis() < deadline) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
            wxMilliSleep(1);
        }
        EXPECT_EQ(gate.CellsSeen(), 2);
    }
    guitest::flushEvents();
    EXPECT_FALSE(alive);
    if (!alive) frame.release();
}

}  // namespace

namespace {

// With unsaved changes, the main window's close box first stops the sweep;
// "File not saved" comes only once the sweep has returned, and "Cancel"
// leaves a paused computation that can be resumed.
TEST_F(ProgressDialogTest, ClosingWithUnsavedChangesAsksAfterTheSweepStopped) {
    myProgressDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);
    frame->SetSaved(false);
    bool computingWhenAsked = true;
    {
        CellGate gate(*frame, 2);
        click(dlg->GetStartButton());
        ASSERT_TRUE(gate.WaitUntilHeld());
        frame->Close();  // no box may come up while it computes
        gate.Release();
        // The box comes once the computation has stopped.
        wxTEST_DIALOG(
            {
                waitForComputation(*frame);
                computingWhenAsked = frame->IsComputing();
                guitest::flushEvents();
            },
            wxExpectModal<wxMessageDialog>(wxID_CANCEL).Describe("File not saved"));
        EXPECT_EQ(gate.CellsSeen(), 2);
    }
    EXPECT_FALSE(computingWhenAsked);
    ASSERT_NE(frame->progressDialog, nullptr);
    EXPECT_EQ(frame->progressDialog, dlg);
    EXPECT_EQ(dlg->GetPauseButton()->GetLabel(), "Resume");
    EXPECT_EQ(frame->commandState, 3);
}

}  // namespace

namespace {

// Every text and button inside the dialog, as wide as its text needs.
::testing::AssertionResult nothingClipped(wxWindow* dialog) {
    const wxRect client(wxPoint(0, 0), dialog->GetClientSize());
    for (wxWindow* child : dialog->GetChildren()) {
        if (!child->IsShown()) continue;
        const wxRect rect = child->GetRect();
        if (!client.Contains(rect)) {
            return ::testing::AssertionFailure()
                   << "\"" << child->GetLabel() << "\" reaches outside the dialog";
        }
        if (dynamic_cast<wxStaticText*>(child) != nullptr ||
            dynamic_cast<wxButton*>(child) != nullptr) {
            const int needed = child->GetTextExtent(child->GetLabel()).x;
            if (rect.width < needed) {
                return ::testing::AssertionFailure()
                       << "\"" << child->GetLabel() << "\" is " << rect.width << " wide, needs "
                       << needed;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ProgressDialogTest, NoTextIsClippedAtAnyStage) {
    settings.nbLines = 3;
    settings.nbColumns = 120;
    myProgressDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);
    guitest::flushEvents();
    EXPECT_TRUE(nothingClipped(dlg)) << "before the start";
    {
        CellGate gate(*frame, 1);
        click(dlg->GetStartButton());
        ASSERT_TRUE(gate.WaitUntilHeld());
        click(dlg->GetPauseButton());
        EXPECT_TRUE(nothingClipped(dlg)) << "while a pause is asked";
        gate.Release();
        waitForComputation(*frame);
    }
    EXPECT_TRUE(nothingClipped(dlg)) << "paused";
    dlg->ShowState(RunState::completed);
    EXPECT_TRUE(nothingClipped(dlg)) << "completed";
}

}  // namespace
