// Map > "Map-wide check...": the dialog runs, pauses and resumes the check,
// stores the very result and report of 'tarnivo-cli null', keeps the null
// maps of a stopped check for the next one, and the project keeps the
// result through a save.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/time.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "gui/null_check_dialog.h"
#include "project/computation_record.h"
#include "test_compute_support.h"

using namespace computetest;

namespace {

// Lets events run until `done` holds; false after a minute.
bool waitUntil(const std::function<bool()>& done) {
    // The check runs off the event loop, so each pass delivers pending events and yields to let
    // its progress reach the dialog. The deadline is 60000 ms, one minute from now.
    const wxLongLong deadline = wxGetLocalTimeMillis() + 60000;
    while (!done()) {
        // Gives up instead of hanging the test run when the state never arrives.
        if (wxGetLocalTimeMillis() > deadline) return false;
        wxTheApp->ProcessPendingEvents();
        wxYield();
        // Sleeps a millisecond between passes so the wait does not spin a core.
        wxMilliSleep(1);
    }
    // Delivers what the last step queued after `done` turned true, so the caller sees the dialog
    // settled.
    guitest::flushEvents();
    return true;
}

// Callers quote their own paths in single quotes, because the string goes through the shell via
// std::system.
std::string cli(const std::string& arguments) { return std::string(TARNIVO_CLI_PATH) + " " + arguments; }

// The report without its first words, which name the project file.
std::string reportBody(const std::string& report) {
    // For example "p.tnv against …" and "copy.tnv against …" both become " against …", so the
    // GUI's report and the command line's report compare equal. A report without " against" is
    // returned whole.
    const std::size_t at = report.find(" against");
    return at == std::string::npos ? report : report.substr(at);
}

class NullCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeGenotypeFile(makeData(30, 4, 7), dir.file("cline.txt"));
        // The project is made with 4 lines and 5 columns. makeDialog passes those same sizes.
        run("new '" + dir.file("cline.txt") + "' '" + project() +
            "' --lines 4 --columns 5 --permutations 30 --seed 5 --streams rows --force");
        run("compute '" + project() + "'");
        // The command line's null check runs on this copy. Its report and its rewritten file are
        // then compared with what the dialog does to p.tnv.
        guitest::writeFile(dir.file("copy.tnv"), guitest::readFile(project()));
        frame = guitest::makeFrame();
        WITHOUT_BOX(frame->OpenProjectFile(wxString::FromUTF8(project())));
        ASSERT_EQ(2, frame->commandState);
    }
    void TearDown() override { guitest::flushEvents(); }

    void run(const std::string& arguments) {
        // Stdout goes to out.txt, where expectedReport reads it, and stderr is dropped. Each call
        // overwrites out.txt.
        const std::string command = cli(arguments) + " > '" + dir.file("out.txt") + "' 2>/dev/null";
        ASSERT_EQ(0, std::system(command.c_str())) << command;
    }
    std::string project() const { return dir.file("p.tnv"); }
    // The command line's report of the same check on a copy of the project.
    std::string expectedReport(const std::string& options) {
        run("null '" + dir.file("copy.tnv") + "' " + options);
        return guitest::readFile(dir.file("out.txt"));
    }
    myNullCheckDialog* makeDialog() {
        // The callback stores the finished result in the frame. Without it, computationProgress
        // would not gain the null result.
        auto* dialog = new myNullCheckDialog(frame.get(), frame->record.workingFile, 4, 5,
                                             [this]() { frame->MapWideCheckStored(); });
        dialog->Show();
        // Lets the dialog finish showing before the test drives its controls.
        guitest::flushEvents();
        return dialog;
    }

    guitest::TempDir dir;
    guitest::FramePtr frame;
};

TEST_F(NullCheckTest, PausedResumedAndStoredAsTheCommandLineStoresIt) {
    // Runs first, so copy.tnv already holds the command line's result when it is compared with
    // p.tnv at the end.
    const std::string expected = expectedReport("--maps 6 --fdr 10");
    myNullCheckDialog* dialog = makeDialog();
    EXPECT_EQ(4, dialog->linesControl->GetValue());
    EXPECT_EQ(5, dialog->columnsControl->GetValue());
    dialog->mapsControl->SetValue(6);
    // The field is a percentage: "10" is saved below as an fdr of 0.1.
    dialog->fdrControl->SetValue("10");
    ASSERT_TRUE(dialog->StartCheck());
    EXPECT_EQ("Pause", dialog->startButton->GetLabel());
    EXPECT_FALSE(dialog->stopButton->IsEnabled());
    EXPECT_FALSE(dialog->mapsControl->IsEnabled());
    dialog->PauseCheck();
    // The pause may land after the last map, so the state can become completed instead of paused.
    // The branch below handles both cases.
    ASSERT_TRUE(waitUntil([&]() { return dialog->GetState() != myNullCheckDialog::State::pausing; }));
    if (dialog->GetState() == myNullCheckDialog::State::paused) {
        EXPECT_EQ("Resume", dialog->startButton->GetLabel());
        EXPECT_EQ("Stop", dialog->stopButton->GetLabel());
        EXPECT_TRUE(dialog->stopButton->IsEnabled());
        dialog->ResumeCheck();
    }
    ASSERT_TRUE(waitUntil([&]() { return dialog->GetState() == myNullCheckDialog::State::completed; }));
    EXPECT_EQ("Close", dialog->stopButton->GetLabel());
    EXPECT_EQ(reportBody(expected), reportBody(dialog->Report()));
    EXPECT_EQ(reportBody(expected),
              reportBody(std::string(dialog->reportText->GetValue().utf8_str())));
    // The project file as the command line wrote its copy.
    EXPECT_EQ(guitest::readFile(dir.file("copy.tnv")), guitest::readFile(project()));
    // A finished check leaves no ".null" side file next to the project.
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(project() + ".null")));
    dialog->Destroy();
    // Lets the destruction run before the frame is inspected.
    guitest::flushEvents();

    // The window holds the result: a save keeps it.
    ASSERT_TRUE(frame->computationProgress.hasNull);
    EXPECT_EQ(6, frame->computationProgress.null.maps);
    ASSERT_TRUE(frame->WriteProjectFile());
    ComputationRecord saved;
    ASSERT_EQ(RecordStatus::ok, readComputationRecord(project(), 5, 4, saved));
    ASSERT_TRUE(saved.hasNull);
    EXPECT_TRUE(saved.null.detailed);
    EXPECT_EQ(0.1, saved.null.fdr);
    // 20 entries, which matches the 4 lines times 5 columns the project was made with.
    EXPECT_EQ(20u, saved.null.cellHits.size());
}

// Pauses the check it watches after a number of finished maps.
class PauseAfterMaps : public MapWideCheckReceiver {
public:
    PauseAfterMaps(MapWideCheck& check, int maps) : check_(check), left_(maps) {}
    void unitDone(int, const MapWideTally&) override {
        // The pre-decrement requests the pause on the maps-th call. With maps = 2 it fires on the
        // second map only, since later calls go below zero.
        if (--left_ == 0) check_.requestPause();
    }

private:
    MapWideCheck& check_;
    int left_;
};

TEST_F(NullCheckTest, AStoppedCheckIsTakenUpByTheNextOne) {
    const std::string expected = expectedReport("--maps 5 --lines 3 --columns 3");
    // Two of the five maps of a check stopped before, as the check keeps them.
    MapWideCheckRequest request;
    request.maps = 5;
    request.lines = 3;
    request.columns = 3;
    MapWideCheckJob job;
    std::string error;
    ASSERT_TRUE(openMapWideCheck(project(), request, job, error)) << error;
    auto stopped = makeMapWideCheck(job);
    PauseAfterMaps pause(*stopped, 2);
    stopped->setReceiver(&pause);
    // The receiver's pause request makes run return paused after two of the five maps.
    ASSERT_EQ(Computation::RunResult::paused, stopped->run());
    // Leaves those two maps at the progress path, where the dialog looks for maps kept from a
    // stopped check.
    ASSERT_TRUE(writeMapWideTally(mapWideProgressPath(project()), job, stopped->tally(), 0, 0, error))
        << error;
    // A stopped check must leave the project byte for byte as it was.
    const std::string before = guitest::readFile(project());

    // Stopped at once: nothing is stored, the maps kept stay.
    myNullCheckDialog* dialog = makeDialog();
    dialog->mapsControl->SetValue(5);
    dialog->linesControl->SetValue(3);
    dialog->columnsControl->SetValue(3);
    ASSERT_TRUE(dialog->StartCheck());
    dialog->PauseCheck();
    ASSERT_TRUE(waitUntil([&]() { return dialog->GetState() != myNullCheckDialog::State::pausing; }));
    if (dialog->GetState() == myNullCheckDialog::State::paused) {
        guitest::sendCommand(dialog, myNullCheckDialog::ID_STOP, true);
        EXPECT_FALSE(dialog->IsShown());
        EXPECT_EQ(before, guitest::readFile(project()));
        EXPECT_TRUE(wxFileExists(wxString::FromUTF8(mapWideProgressPath(project()))));
    }
    dialog->Destroy();
    guitest::flushEvents();

    // The next check of the same kind goes on from them.
    ASSERT_TRUE(writeMapWideTally(mapWideProgressPath(project()), job, stopped->tally(), 0, 0, error))
        << error;
    myNullCheckDialog* next = makeDialog();
    next->mapsControl->SetValue(5);
    next->linesControl->SetValue(3);
    next->columnsControl->SetValue(3);
    ASSERT_TRUE(next->StartCheck());
    // A find result of 0 means the report text opens with this sentence.
    EXPECT_EQ(0u, std::string(next->reportText->GetValue().utf8_str())
                      .find("Going on from the 2 of 6 maps"))
        << next->reportText->GetValue();
    ASSERT_TRUE(waitUntil([&]() { return next->GetState() == myNullCheckDialog::State::completed; }));
    EXPECT_EQ(reportBody(expected), reportBody(next->Report()));
    EXPECT_EQ(guitest::readFile(dir.file("copy.tnv")), guitest::readFile(project()));
    next->Destroy();
}

TEST_F(NullCheckTest, WhatCannotBeCheckedIsTold) {
    myNullCheckDialog* dialog = makeDialog();
    dialog->fdrControl->SetValue("0");
    wxTEST_DIALOG(EXPECT_FALSE(dialog->StartCheck()),
                  guitest::ExpectMessageBox("Map-wide check",
                                            "The false discovery rate must be a number")
                      .StartingWith());
    // A refused start leaves the dialog ready, with nothing running.
    EXPECT_EQ(myNullCheckDialog::State::ready, dialog->GetState());
    dialog->fdrControl->SetValue("5");
    // The map computed from other data since: refused with the reason.
    std::string data = guitest::readFile(dir.file("cline.txt"));
    // Finds the first, second and third tab, then replaces the one character after the third tab
    // with "9". This changes the data the map was computed from.
    data.replace(data.find('\t', data.find('\t', data.find('\t') + 1) + 1) + 1, 1, "9");
    guitest::writeFile(dir.file("cline.txt"), data);
    wxTEST_DIALOG(EXPECT_FALSE(dialog->StartCheck()),
                  guitest::ExpectMessageBox("Map-wide check", "The map of ").StartingWith());
    // After a refusal the settings remain editable.
    EXPECT_TRUE(dialog->mapsControl->IsEnabled());
    dialog->Destroy();
}

// Opened from the map window's Map menu, run to its end, closed.
class ExpectCheck : public wxExpectModalBase<myNullCheckDialog, ExpectCheck> {
protected:
    // Runs while the dialog is modal, so the check must finish inside this call, before returning
    // wxID_OK closes the dialog.
    int OnInvoked(myNullCheckDialog* dialog) const override {
        dialog->mapsControl->SetValue(4);
        EXPECT_TRUE(dialog->StartCheck());
        EXPECT_TRUE(waitUntil(
            [&]() { return dialog->GetState() == myNullCheckDialog::State::completed; }));
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "the map-wide check dialog"; }
};

TEST_F(NullCheckTest, FromTheMapMenuTheLegendsShowTheResult) {
    frame->ShowBandwidthMap(true);
    frame->ShowSystemicMap(true);
    guitest::flushEvents();
    // The systemic window's Map menu command opens the dialog, which ExpectCheck answers.
    wxTEST_DIALOG(guitest::sendCommand(frame->systemicWindow, myMapFrame::ID_MAP_CHECK),
                  ExpectCheck());
    EXPECT_TRUE(frame->computationProgress.hasNull);
    // Both legends gained the check's lines: their pixels changed below
    // the ramp.
    for (myMapFrame* window : {frame->bandwidthWindow, frame->systemicWindow}) {
        ComputationRecord none;
        wxBitmap with(190, 400, 24), without(190, 400, 24);
        {
            wxMemoryDC dc(with);
            // Both bitmaps start white, so any difference comes from the legend alone.
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            window->DrawLegend(dc, 190, 400);
        }
        ComputationRecord stored;
        ASSERT_EQ(RecordStatus::ok, readComputationRecord(project(), 5, 4, stored));
        // The same stored record without its null result, to draw the legend as it was before the
        // check.
        stored.hasNull = false;
        // The value passed depends on the window's kind: 1.0 for kind 1, -1.0 otherwise.
        window->SetDescription("Cline", false, window->GetKind() == 1 ? 1.0 : -1.0, stored);
        {
            wxMemoryDC dc(without);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            window->DrawLegend(dc, 190, 400);
        }
        const wxImage a = with.ConvertToImage(), b = without.ConvertToImage();
        int differing = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 190; ++x)
                differing += a.GetRed(x, y) != b.GetRed(x, y) ? 1 : 0;
        // More than 100 differing pixels show the check's lines were drawn, not just a stray
        // pixel.
        EXPECT_GT(differing, 100) << "legend of map kind " << window->GetKind();
    }
}

}  // namespace
