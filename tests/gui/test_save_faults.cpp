// Saving on a failing disk from the GUI: a computation whose working file
// sits on a disk that fills up, and a plain Save that no longer fits. The
// user is told, the previous file stays whole, nothing computed is lost,
// and "Save as" puts the results elsewhere.
//
// The small disk is a tmpfs mount; where mounting is not permitted the
// tests are skipped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "project/grid_section.h"
#include "project/project_file.h"
#include "test_compute_support.h"

using namespace computetest;
using guitest::ExpectFileDialog;
using guitest::ExpectMessageBox;
using guitest::readFile;

namespace {

class SaveFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = guitest::makeFrame();
        data = makeData(40, 3, 11);
        settings.nbLines = 30;
        settings.nbColumns = 20;
        disk = dir.file("disk");
    }
    void TearDown() override {
        if (frame && frame->progressDialog != nullptr) {
            computetest::waitForComputation(*frame);
            frame->progressDialog->Close(true);
        }
        guitest::flushEvents();
        frame.reset();
        if (mounted) (void)system(("umount '" + disk + "'").c_str());
    }

    bool mountDisk(long bytes) {
        if (mkdir(disk.c_str(), 0700) != 0) return false;
        const std::string command = "mount -t tmpfs -o size=" + std::to_string(bytes) +
                                    " tarnivo-test '" + disk + "' 2>/dev/null";
        mounted = system(command.c_str()) == 0;
        return mounted;
    }

    // Files in the disk's folder.
    int entriesOnDisk() const {
        const std::string command = "exit $(ls -A '" + disk + "' | wc -l)";
        const int status = system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The sections a file written from the grids in memory holds.
    std::string sectionsInMemory() const {
        return formatSection(*frame->bandwidthGrid) + "#\r\n" + formatSection(*frame->systemicGrid) +
               "\r\n";
    }

    guitest::TempDir dir;
    guitest::FramePtr frame;
    Data data;
    Settings settings;
    std::string disk;
    bool mounted = false;
};

// Every computed cell of a stored section holds the full run's value (as
// written, six significant digits); the others are still 0.
void expectPartOf(const std::string& file, const myMatrix<double>& full, int section) {
    GridSection stored;
    ASSERT_EQ(loadGridSection(section, file, stored), SectionStatus::Ok);
    ASSERT_EQ(stored.rows, full.nx);
    ASSERT_EQ(stored.columns, full.ny);
    myMatrix<double> one(1, 1, 0.0);
    for (int r = 0; r < full.nx; ++r)
        for (int c = 0; c < full.ny; ++c) {
            if (stored.grid[r][c] == 0.0) continue;
            one(0, 0) = full(r, c);
            EXPECT_EQ(stored.grid[r][c], std::strtod(formatSection(one).c_str(), nullptr))
                << "section " << section << " cell (" << r << ", " << c << ")";
        }
}

}  // namespace

TEST_F(SaveFaultTest, AComputationOnADiskThatFillsUpIsSavedElsewhereAfterwards) {
    if (!mountDisk(8 * 1024)) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const HeadlessRun expected(data, settings);
    loadProject(*frame, data, settings, dir);
    frame->record.workingFile = disk + "/work.tnv";
    ASSERT_TRUE(frame->WriteProjectFile());
    frame->hasProjectFile = true;

    // A checkpoint after every grid line: the disk fills up after a few.
    setenv("TARNIVO_CHECKPOINT_SECONDS", "0", 1);
    myProgressDialog* dlg = startCompute(*frame);
    unsetenv("TARNIVO_CHECKPOINT_SECONDS");
    ASSERT_NE(dlg, nullptr);
    SeenBox save;
    wxTEST_DIALOG(click(dlg->GetStartButton()), ExpectBox(&save));
    EXPECT_EQ(save.count, 1);
    EXPECT_EQ(save.caption, "Save failed");
    EXPECT_NE(save.message.find("No space left on device"), wxString::npos) << save.message;
    EXPECT_NE(save.message.find("Save as"), wxString::npos) << save.message;

    // The computation went on to the end; nothing computed is lost.
    EXPECT_EQ(dlg->GetStartButton()->GetLabel(), "Close");
    EXPECT_TRUE(sameGrid(*frame->bandwidthGrid, expected.bandwidth));
    EXPECT_TRUE(sameGrid(*frame->systemicGrid, expected.systemic));
    click(dlg->GetStartButton());
    guitest::flushEvents();

    // The working file keeps its last complete save: a whole project with
    // part of the results, and no temporary file beside it.
    const std::string working = disk + "/work.tnv";
    ProjectHeader header;
    std::string error;
    ASSERT_TRUE(readProjectHeader(working, header, &error)) << error;
    EXPECT_EQ(header.projectName, "Cline");
    expectPartOf(working, expected.bandwidth, 1);
    expectPartOf(working, expected.systemic, 2);
    EXPECT_EQ(entriesOnDisk(), 1);

    // Save as elsewhere: the whole results.
    const std::string elsewhere = dir.file("elsewhere.tnv");
    wxTEST_DIALOG(guitest::sendCommand(frame.get(), ID_SAVE_AS),
                  ExpectFileDialog(elsewhere, wxID_OK, "Save as"));
    EXPECT_EQ(frame->record.workingFile, elsewhere);
    EXPECT_EQ(frame->GetTitle(), "Tarnivo");
    EXPECT_EQ(readStoredSections(elsewhere), sectionsInMemory());
}

TEST_F(SaveFaultTest, ASaveThatNoLongerFitsKeepsThePreviousFile) {
    if (!mountDisk(16 * 1024)) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    loadProject(*frame, data, settings, dir);
    const std::string working = disk + "/work.tnv";
    frame->record.workingFile = working;
    ASSERT_TRUE(frame->WriteProjectFile());
    frame->hasProjectFile = true;
    const std::string before = readFile(working);

    // Results too large for what is left of the disk.
    frame->bandwidthGrid = std::make_unique<myMatrix<double>>(200, 200, 1.0 / 3.0);
    frame->systemicGrid = std::make_unique<myMatrix<double>>(200, 200, 2.0 / 3.0);
    frame->SetSaved(false);
    wxTEST_DIALOG(guitest::sendCommand(frame.get(), ID_SAVE),
                  ExpectMessageBox("Error", "Could not write the project file " + working + ": ",
                                   wxID_OK, wxOK | wxICON_ERROR)
                      .StartingWith());
    EXPECT_EQ(readFile(working), before);
    EXPECT_EQ(entriesOnDisk(), 1) << "a temporary file was left on the full disk";
    EXPECT_EQ(frame->GetTitle(), "Tarnivo *");
    EXPECT_FALSE(frame->isSaved);
    EXPECT_EQ(frame->record.workingFile, working);

    // Save as elsewhere takes the results.
    const std::string elsewhere = dir.file("elsewhere.tnv");
    wxTEST_DIALOG(guitest::sendCommand(frame.get(), ID_SAVE_AS),
                  ExpectFileDialog(elsewhere, wxID_OK, "Save as"));
    EXPECT_EQ(frame->GetTitle(), "Tarnivo");
    EXPECT_EQ(frame->record.workingFile, elsewhere);
    EXPECT_EQ(readStoredSections(elsewhere), sectionsInMemory());
}
