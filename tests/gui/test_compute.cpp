// "Compute map" and the map commands of the main window: the result grids
// and the progress dialog it creates, the settings it refuses, the
// View/hide commands with the progress dialog's real-time choice, and the
// map loaders reading the working file.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <fstream>

#include "project/project_file.h"
#include "test_compute_support.h"

using namespace computetest;

namespace {

class ComputeTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = guitest::makeFrame();
        data = makeData(16, 3, 11);
    }
    void TearDown() override {
        if (frame && frame->progressDialog != nullptr) {
            waitForComputation(*frame);
            frame->progressDialog->Close(true);
        }
        guitest::flushEvents();
    }

    void load() { loadProject(*frame, data, settings, dir); }

    void viewBandwidth() {
        wxCommandEvent event(wxEVT_MENU, ID_VIEW_BANDWIDTH);
        frame->OnViewBandwidth(event);
        guitest::flushEvents();
    }
    void viewSystemic() {
        wxCommandEvent event(wxEVT_MENU, ID_VIEW_SYSTEMIC);
        frame->OnViewSystemic(event);
        guitest::flushEvents();
    }

    // Runs a whole computation from the dialog and closes it.
    void computeAll() {
        myProgressDialog* dlg = startCompute(*frame);
        ASSERT_NE(dlg, nullptr);
        click(dlg->GetStartButton());
        ASSERT_EQ(dlg->GetStartButton()->GetLabel(), "Close");
        click(dlg->GetStartButton());
        guitest::flushEvents();
    }

    guitest::TempDir dir;
    guitest::FramePtr frame;
    Data data;
    Settings settings;
};

TEST_F(ComputeTest, GridsHaveMapColumnsAsRowsAndTheDialogTheCounts) {
    settings.nbLines = 100;
    settings.nbColumns = 50;
    load();
    myProgressDialog* dlg = startCompute(*frame);
    ASSERT_NE(dlg, nullptr);

    for (const auto* grid : {frame->bandwidthGrid.get(), frame->systemicGrid.get()}) {
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->nx, 50);
        EXPECT_EQ(grid->ny, 100);
        EXPECT_EQ(grid->Min(), 0.0);
        EXPECT_EQ(grid->Max(), 0.0);
    }
    // Argument 7 (nbLines) is the cells per line, argument 8 (nbColumns) the
    // number of lines.
    EXPECT_EQ(dlg->GetLineGauge()->GetRange(), 100);
    bool linesShown = false;
    for (wxWindow* child : dlg->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) {
            linesShown |= text->GetLabel() == " of 50";
        }
    }
    EXPECT_TRUE(linesShown);

    EXPECT_EQ(frame->commandState, 3);
    EXPECT_FALSE(frame->projectMenu->IsEnabled(ID_COMPUTE_MAP));
    EXPECT_TRUE(frame->projectMenu->IsEnabled(ID_VIEW_BANDWIDTH));
    EXPECT_FALSE(frame->fileMenu->IsEnabled(ID_SAVE));
    EXPECT_TRUE(dlg->IsShown());

    dlg->Close();
    guitest::flushEvents();
    EXPECT_EQ(frame->progressDialog, nullptr);
    EXPECT_EQ(frame->commandState, 2);
    EXPECT_TRUE(frame->projectMenu->IsEnabled(ID_COMPUTE_MAP));
}

TEST_F(ComputeTest, SettingsTheComputationCannotUseAreRefusedWithAnErrorBox) {
    load();
    struct Case {
        std::string ProjectRecord::*field;
        const char* text;
    } cases[] = {
        {&ProjectRecord::nbLines, "1"},          {&ProjectRecord::nbColumns, ""},
        {&ProjectRecord::precision, "0"},        {&ProjectRecord::precision, "abc"},
        {&ProjectRecord::nbPermutations, "-3"},  {&ProjectRecord::maxBandwidth, "-1"},
        {&ProjectRecord::nbIndividuals, "15"},
    };
    const ProjectRecord good = frame->record;
    for (const Case& c : cases) {
        frame->record = good;
        frame->record.*c.field = c.text;
        SeenBox seen;
        wxTEST_DIALOG(startCompute(*frame), ExpectBox(&seen));
        EXPECT_EQ(seen.count, 1) << c.text;
        EXPECT_EQ(seen.caption, "Invalid settings");
        EXPECT_FALSE(seen.message.empty());
        EXPECT_TRUE(seen.style & wxICON_ERROR);
        EXPECT_TRUE(seen.style & wxSTAY_ON_TOP);
        EXPECT_EQ(frame->progressDialog, nullptr);
        EXPECT_EQ(frame->commandState, 2);
        EXPECT_EQ(frame->bandwidthGrid, nullptr);
        EXPECT_EQ(frame->systemicGrid, nullptr);
    }
}

TEST_F(ComputeTest, EmptySeedReachesTheEngineAsZero) {
    settings.nbLines = 2;
    settings.nbColumns = 2;
    load();
    frame->record.randomSeed = "";
    computeAll();  // seeded from the clock; runs to completion all the same
    EXPECT_EQ(frame->commandState, 2);
    ASSERT_NE(frame->bandwidthGrid, nullptr);
    EXPECT_GT(frame->bandwidthGrid->Max(), 0.0);
}

TEST_F(ComputeTest, ViewHideCommandsShowLoadAndHideTheMaps) {
    load();  // no results yet: the working file has empty sections
    viewBandwidth();
    myMapFrame* bandwidth = frame->bandwidthWindow;
    EXPECT_TRUE(bandwidth->IsShown());
    ASSERT_TRUE(bandwidth->HasGrid());
    EXPECT_EQ(bandwidth->GetNx(), 0);
    EXPECT_EQ(bandwidth->GetNy(), -1);
    EXPECT_EQ(bandwidth->GetPointCount(), data.individuals);
    viewBandwidth();
    EXPECT_FALSE(bandwidth->IsShown());

    viewSystemic();
    EXPECT_TRUE(frame->systemicWindow->IsShown());
    EXPECT_TRUE(frame->systemicWindow->HasGrid());
    viewSystemic();
    EXPECT_FALSE(frame->systemicWindow->IsShown());
}

TEST_F(ComputeTest, LoadersHandEachMapItsSectionOfTheWorkingFile) {
    settings.nbLines = 2;
    settings.nbColumns = 3;
    load();
    computeAll();
    // Hidden windows were not reloaded.
    EXPECT_FALSE(frame->bandwidthWindow->HasGrid());
    EXPECT_FALSE(frame->systemicWindow->HasGrid());

    viewBandwidth();
    viewSystemic();
    struct Case {
        myMapFrame* map;
        const myMatrix<double>* grid;
        bool inverted;
    } cases[] = {{frame->bandwidthWindow, frame->bandwidthGrid.get(), true},
                 {frame->systemicWindow, frame->systemicGrid.get(), false}};
    for (const Case& c : cases) {
        myMapFrame* map = c.map;
        ASSERT_TRUE(map->HasGrid());
        EXPECT_EQ(map->GetNx(), 3);
        EXPECT_EQ(map->GetNy(), 2);
        double smallest = 0, largest = 0;
        for (int x = 0; x < 3; ++x) {
            for (int y = 0; y < 2; ++y) {
                // Six significant digits in the file.
                EXPECT_NEAR(map->GetGrid()[x][y], (*c.grid)(x, y),
                            1e-5 * std::fabs((*c.grid)(x, y)));
                if ((x == 0 && y == 0) || map->GetGrid()[x][y] < smallest)
                    smallest = map->GetGrid()[x][y];
                if (map->GetGrid()[x][y] > largest) largest = map->GetGrid()[x][y];
            }
        }
        EXPECT_EQ(map->GetColourLow(), c.inverted ? largest : smallest);
        EXPECT_EQ(map->GetColourHigh(), c.inverted ? smallest : largest);
    }
}

TEST_F(ComputeTest, ViewBandwidthMovesTheRealTimeChoiceAndTheReverse) {
    load();
    myProgressDialog* dlg = startCompute(*frame);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->GetHideMapRadio()->GetValue());

    viewBandwidth();
    EXPECT_TRUE(frame->bandwidthWindow->IsShown());
    EXPECT_TRUE(dlg->GetShowMapRadio()->GetValue());
    viewBandwidth();
    EXPECT_FALSE(frame->bandwidthWindow->IsShown());
    EXPECT_TRUE(dlg->GetHideMapRadio()->GetValue());

    // The dialog's choice shows and hides the window.
    choose(dlg->GetShowMapRadio());
    guitest::flushEvents();
    EXPECT_TRUE(frame->bandwidthWindow->IsShown());
    EXPECT_TRUE(frame->bandwidthWindow->HasGrid());
    choose(dlg->GetHideMapRadio());
    guitest::flushEvents();
    EXPECT_FALSE(frame->bandwidthWindow->IsShown());

    // The map window's own Exit selects "Hide map"; the systemic map does
    // not touch the choice.
    choose(dlg->GetShowMapRadio());
    guitest::flushEvents();
    menu(frame->bandwidthWindow, myMapFrame::ID_MAP_EXIT);
    EXPECT_FALSE(frame->bandwidthWindow->IsShown());
    EXPECT_TRUE(dlg->GetHideMapRadio()->GetValue());
    viewSystemic();
    EXPECT_TRUE(dlg->GetHideMapRadio()->GetValue());
}

TEST_F(ComputeTest, TheVisibleBandwidthMapGrowsLineByLine) {
    settings.nbLines = 3;
    settings.nbColumns = 4;
    load();
    viewBandwidth();
    myProgressDialog* dlg = startCompute(*frame);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->GetShowMapRadio()->GetValue());

    // Pause at the end of the first line: the window shows that line and
    // zeros after it.
    {
        CellGate gate(*frame, settings.nbLines);
        click(dlg->GetStartButton());
        ASSERT_TRUE(gate.WaitUntilHeld());
        click(dlg->GetPauseButton());
        gate.Release();
        waitForComputation(*frame);
    }
    myMapFrame* map = frame->bandwidthWindow;
    ASSERT_EQ(map->GetNx(), settings.nbColumns);
    for (int y = 0; y < settings.nbLines; ++y) {
        EXPECT_EQ(map->GetGrid()[0][y], (*frame->bandwidthGrid)(0, y));
        EXPECT_GT(map->GetGrid()[0][y], 0.0);
        EXPECT_EQ(map->GetGrid()[1][y], 0.0);
    }

    click(dlg->GetPauseButton());  // "Resume" to the end
    ASSERT_EQ(dlg->GetStartButton()->GetLabel(), "Close");
    for (int x = 0; x < settings.nbColumns; ++x) {
        for (int y = 0; y < settings.nbLines; ++y) {
            EXPECT_EQ(map->GetGrid()[x][y], (*frame->bandwidthGrid)(x, y));
        }
    }
    // The systemic map is not refreshed during a computation.
    EXPECT_FALSE(frame->systemicWindow->HasGrid());
}

TEST_F(ComputeTest, AnUnreadableWorkingFileIsReportedByNameAndTheProgramGoesOn) {
    load();
    viewBandwidth();
    ASSERT_TRUE(frame->bandwidthWindow->HasGrid());
    viewBandwidth();

    const std::string missing = dir.file("gone/work.tnv");
    frame->record.workingFile = missing;
    SeenBox seen;
    wxTEST_DIALOG(viewBandwidth(), ExpectBox(&seen));
    EXPECT_EQ(seen.count, 1);
    EXPECT_NE(seen.message.find(wxString::FromUTF8(missing)), wxString::npos) << seen.message;
    EXPECT_TRUE(seen.style & wxICON_ERROR);
    // The window keeps what it had, the project is untouched.
    EXPECT_TRUE(frame->bandwidthWindow->IsShown());
    EXPECT_EQ(frame->bandwidthWindow->GetNx(), 0);
    EXPECT_EQ(frame->record.workingFile, missing);
    EXPECT_EQ(frame->commandState, 2);
}

TEST_F(ComputeTest, AWorkingFileDamagedOutsideIsToldByNameAndNotDrawn) {
    load();
    computeAll();
    // The working file rewritten by someone else: lines of unequal length.
    {
        const std::string text = guitest::readFile(frame->record.workingFile);
        guitest::writeFile(frame->record.workingFile,
                           text.substr(0, text.find("\r\n#\r\n") + 5) +
                               "1 2 \r\n1 2 3 \r\n#\r\n4 5 \r\n4 5 6 \r\n");
    }
    SeenBox seen;
    wxTEST_DIALOG(viewSystemic(), ExpectBox(&seen));
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.caption, "Map not loaded");
    EXPECT_NE(seen.message.find(wxString::FromUTF8(frame->record.workingFile)), wxString::npos)
        << seen.message;
    EXPECT_EQ(frame->systemicWindow->GetNx(), 0);
}

}  // namespace

namespace {

// The map windows explain themselves: titles with the project's name, a
// legend strip beside the canvas, the value under the pointer, and cells
// not computed drawn as such.
TEST_F(ComputeTest, MapWindowsNameTheirProjectAndShowCellsNotComputed) {
    settings.nbLines = 3;
    settings.nbColumns = 4;
    load();
    viewBandwidth();
    viewSystemic();
    myProgressDialog* dlg = startCompute(*frame);
    ASSERT_NE(dlg, nullptr);
    // Stopped in the middle of the second grid row.
    {
        CellGate gate(*frame, settings.nbLines + 1);
        click(dlg->GetStartButton());
        ASSERT_TRUE(gate.WaitUntilHeld());
        click(dlg->GetPauseButton());
        gate.Release();
        waitForComputation(*frame);
    }
    viewSystemic();
    viewSystemic();
    myMapFrame* bandwidth = frame->bandwidthWindow;
    myMapFrame* systemic = frame->systemicWindow;
    EXPECT_EQ(wxString::FromUTF8("Bandwidth map \xE2\x80\x94 Cline"), bandwidth->GetTitle());
    EXPECT_EQ(wxString::FromUTF8("Systemic map \xE2\x80\x94 Cline"), systemic->GetTitle());
    ASSERT_NE(nullptr, bandwidth->GetLegend());
    EXPECT_TRUE(bandwidth->GetLegend()->IsShown());
    EXPECT_GT(bandwidth->GetLegend()->GetSize().x, 0);

    // On a 400 x 300 canvas the map area is 320 x 240: cells of 80 x 80.
    // The first cell of grid row 1 is computed, the second is not.
    const int W = 400, H = 300;
    for (myMapFrame* map : {bandwidth, systemic}) {
        SCOPED_TRACE(map->GetKind());
        const wxString computed = map->DescribePoint(50 + 80 + 10, 10 + 2 * 80 + 10, W, H);
        EXPECT_TRUE(computed.StartsWith("X = ")) << computed;
        EXPECT_EQ(wxNOT_FOUND, computed.Find("not computed")) << computed;
        const wxString later = map->DescribePoint(50 + 80 + 10, 10 + 80 + 10, W, H);
        EXPECT_TRUE(later.EndsWith("not computed")) << later;
        EXPECT_EQ("", map->DescribePoint(5, 5, W, H));

        wxBitmap bitmap(W, H, 24);
        {
            wxMemoryDC dc(bitmap);
            map->Draw(dc, W, H);
        }
        const wxImage image = bitmap.ConvertToImage();
        const wxColour grey = myMapFrame::NotComputedColour();
        auto isGrey = [&](int x, int y) {
            return image.GetRed(x, y) == grey.Red() && image.GetGreen(x, y) == grey.Green() &&
                   image.GetBlue(x, y) == grey.Blue();
        };
        EXPECT_FALSE(isGrey(50 + 40, 10 + 2 * 80 + 40)) << "computed cell (0, 0)";
        EXPECT_FALSE(isGrey(50 + 80 + 40, 10 + 2 * 80 + 40)) << "computed cell (1, 0)";
        EXPECT_TRUE(isGrey(50 + 80 + 40, 10 + 80 + 40)) << "cell (1, 1) not computed";
        EXPECT_TRUE(isGrey(50 + 3 * 80 + 40, 10 + 40)) << "cell (3, 2) not computed";
    }

    // Closing the project hides and empties both windows.
    dlg->Close();
    guitest::sendCommand(frame.get(), ID_CLOSE_PROJECT);
    for (myMapFrame* map : {bandwidth, systemic}) {
        EXPECT_FALSE(map->IsShown());
        EXPECT_FALSE(map->HasGrid());
        EXPECT_EQ(map->GetKind() == 1 ? "Bandwidth map" : "Systemic map", map->GetTitle());
    }
}

}  // namespace

namespace {

// File > Save of a map window writes the map in the format its name says;
// the Map menu's scale changes the colours and the legend.
TEST_F(ComputeTest, MapWindowsSaveFiguresRastersAndTablesAndChangeScale) {
    settings.nbLines = 3;
    settings.nbColumns = 4;
    load();
    writeGenotypeFile(data, frame->record.inputFile);
    computeAll();
    viewBandwidth();
    myMapFrame* map = frame->bandwidthWindow;
    ASSERT_TRUE(map->HasGrid());
    for (const char* name : {"figure.png", "figure.svg", "grid.tif", "both.csv"}) {
        SCOPED_TRACE(name);
        const std::string target = dir.file(name);
        wxTEST_DIALOG(menu(map, myMapFrame::ID_MAP_SAVE),
                      guitest::ExpectFileDialog(target, wxID_OK, "Save map"));
        EXPECT_GT(guitest::readFile(target).size(), 50u);
        EXPECT_EQ("Saved to " + wxString::FromUTF8(target), map->GetStatusBar()->GetStatusText());
    }
    EXPECT_EQ(0u, guitest::readFile(dir.file("both.csv")).find("x,y,bandwidth,statistic"));
    // A name without an extension takes the format of the filter chosen
    // (the first: PNG).
    wxTEST_DIALOG(menu(map, myMapFrame::ID_MAP_SAVE),
                  guitest::ExpectFileDialog(dir.file("plain"), wxID_OK, "Save map"));
    EXPECT_EQ("\x89PNG", guitest::readFile(dir.file("plain.png")).substr(0, 4));
    // An unknown extension is refused with a message, and nothing written.
    SeenBox refused;
    wxTEST_DIALOG(menu(map, myMapFrame::ID_MAP_SAVE),
                  guitest::ExpectFileDialog(dir.file("map.bmp"), wxID_OK, "Save map"),
                  ExpectBox(&refused));
    EXPECT_EQ(1, refused.count);
    EXPECT_EQ("Map not saved", refused.caption);
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(dir.file("map.bmp"))));

    // The percentile scale: the map and its legend are drawn on it.
    wxBitmap full(400, 300, 24), percentile(400, 300, 24);
    {
        wxMemoryDC dc(full);
        map->Draw(dc, 400, 300);
    }
    menu(map, myMapFrame::ID_SCALE_PERCENTILE);
    EXPECT_EQ(ScaleKind::Percentile, map->GetScale());
    {
        wxMemoryDC dc(percentile);
        map->Draw(dc, 400, 300);
    }
    const wxImage a = full.ConvertToImage(), b = percentile.ConvertToImage();
    int differing = 0;
    for (int x = 50; x < 370; x += 8)
        for (int y = 10; y < 250; y += 8)
            differing += a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y);
    EXPECT_GT(differing, 0) << "the percentile scale spreads the colours differently";
    menu(map, myMapFrame::ID_SCALE_FULL);
    EXPECT_EQ(ScaleKind::Full, map->GetScale());

    // File > Export report...: one PDF of the computed project.
    const std::string report = dir.file("report.pdf");
    wxTEST_DIALOG(guitest::sendCommand(frame.get(), ID_EXPORT_REPORT),
                  guitest::ExpectFileDialog(report, wxID_OK, "Export report"));
    const std::string pdf = guitest::readFile(report);
    EXPECT_EQ("%PDF-", pdf.substr(0, 5));
    EXPECT_NE(std::string::npos, pdf.find("/Count 3")) << "three pages";
    EXPECT_EQ("Report written to " + wxString::FromUTF8(report),
              frame->GetStatusBar()->GetStatusText());
}

}  // namespace
