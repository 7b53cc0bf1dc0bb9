// Loading a genotype file from the project form: the confirmation, the
// defaults derived from it, and the exact message of each faulty file.
#include <gtest/gtest.h>

#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "gui/ids.h"
#include "gui_test_util.h"

using namespace guitest;

namespace {

const char* const kSquare =
    "A1\t0\t0\t1\t2\t3\t3\nA2\t10\t0\t1\t1\t3\t4\n"
    "A3\t0\t10\t2\t2\t-1\t4\nA4\t10\t10\t2\t1\t4\t4\n";

// Looks the control up by window id. When the id names no text control, this returns "<no field>"
// instead of failing, so the comparison that uses it reports a readable mismatch rather than
// dereferencing null.
std::string fieldText(myFrame* frame, int id) {
    wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(frame->FindWindow(id));
    return text ? std::string(text->GetValue().utf8_str()) : std::string("<no field>");
}

// Each test starts from a new project, which must put the frame in command state 1. Tests that
// load a valid file move it to state 2.
struct GenotypeFixture : public ::testing::Test {
    void SetUp() override {
        frame = makeFrame();
        sendCommand(frame.get(), ID_NEW_PROJECT);
        ASSERT_EQ(1, frame->commandState);
    }
    void TearDown() override {
        // The new project has its own working file, named in the record. It is deleted here so
        // that no test leaves it behind.
        if (frame) wxRemoveFile(wxString::FromUTF8(frame->record.workingFile));
    }
    // Browse... answered with path, then the correct-file box.
    void browseValid(const std::string& path, const std::string& counts) {
        // wxTEST_DIALOG expects the dialogs in this order. The file dialog is answered with path
        // and OK. Then comes the information box, whose text is built around counts, e.g. "4
        // individuals and 2 loci".
        wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true),
                      ExpectFileDialog(path, wxID_OK, "Choose a file"),
                      ExpectMessageBox("Correct file",
                                       "Your file has the correct format. It contains " + counts +
                                           ".",
                                       wxID_OK, wxOK | wxICON_INFORMATION));
    }
    TempDir dir;
    FramePtr frame;
};

}  // namespace

TEST_F(GenotypeFixture, ValidFileLoadsAndFillsTheDefaults) {
    // kSquare holds four individuals at the corners of a 10 x 10 square. Each line has a name, X,
    // Y and four alleles, which makes two loci.
    const std::string path = writeFile(dir.file("square.txt"), kSquare);
    FileDialogSeen seen;
    wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true),
                  ExpectFileDialog(path, wxID_OK, "Choose a file", &seen),
                  ExpectMessageBox("Correct file",
                                   "Your file has the correct format. It contains 4 individuals "
                                   "and 2 loci.",
                                   wxID_OK, wxOK | wxICON_INFORMATION));
    // The file dialog is expected to open with no preset name or folder, in open mode, and with a
    // .txt filter first.
    EXPECT_TRUE(seen.wildcard.StartsWith("*.txt|*.txt")) << seen.wildcard;
    EXPECT_TRUE(seen.style & wxFD_OPEN);
    EXPECT_TRUE(seen.filename.empty());
    EXPECT_TRUE(seen.directory.empty());

    EXPECT_EQ(2, frame->commandState);
    const ProjectRecord& r = frame->record;
    EXPECT_EQ(path, r.inputFile);
    EXPECT_EQ("4", r.nbIndividuals);
    EXPECT_EQ("2", r.nbLoci);
    // Fixed defaults, then those of the locations (a 10 x 10 square).
    EXPECT_EQ("200", r.nbPermutations);
    EXPECT_EQ("5", r.confidenceLevel);
    EXPECT_EQ("100", r.nbLines);
    EXPECT_EQ("100", r.nbColumns);
    EXPECT_EQ("7", r.maxBandwidth);
    EXPECT_EQ("10", r.precision);
    EXPECT_EQ("0", r.delta);
    EXPECT_EQ("0", r.randomSeed);
    // The form shows them.
    EXPECT_EQ(path, fieldText(frame.get(), ID_INPUT_FILE));
    EXPECT_EQ("200", fieldText(frame.get(), ID_NB_PERMUTATIONS));
    EXPECT_EQ("5", fieldText(frame.get(), ID_CONFIDENCE_LEVEL));
    EXPECT_EQ("100", fieldText(frame.get(), ID_NB_LINES));
    EXPECT_EQ("100", fieldText(frame.get(), ID_NB_COLUMNS));

    // Row 3 is A4. Column 0 is expected to be 1 for that row, column 1 holds its X of 10, and
    // column 2 holds A3's Y of 10.
    ASSERT_TRUE(frame->coordinates);
    ASSERT_EQ(4, frame->coordinates->nx);
    ASSERT_EQ(3, frame->coordinates->ny);
    EXPECT_EQ(1.0, (*frame->coordinates)(3, 0));
    EXPECT_EQ(10.0, (*frame->coordinates)(3, 1));
    EXPECT_EQ(10.0, (*frame->coordinates)(2, 2));
    ASSERT_TRUE(frame->genotypes);
    // Eight rows for four individuals. Row i holds allele 1 of individual i, and row i + 4 holds
    // its allele 2. So A1's second allele sits in row 4 and A2's in row 5.
    ASSERT_EQ(8, frame->genotypes->rows());
    ASSERT_EQ(2, frame->genotypes->loci());
    EXPECT_EQ(-1.0, (*frame->genotypes)(2, 1));  // A3, allele 1 of locus 2
    EXPECT_EQ(2.0, (*frame->genotypes)(4, 0));   // A1, allele 2 of locus 1
    EXPECT_EQ(4.0, (*frame->genotypes)(5, 1));   // A2, allele 2 of locus 2
    // The extremes are taken over all four corners, so both axes span 0 to 10.
    EXPECT_EQ(0.0, frame->minX);
    EXPECT_EQ(10.0, frame->maxX);
    EXPECT_EQ(0.0, frame->minY);
    EXPECT_EQ(10.0, frame->maxY);
    EXPECT_EQ("Tarnivo *", frame->GetTitle());
}

TEST_F(GenotypeFixture, CancelInTheFileDialogChangesNothing) {
    frame->SetSaved(true);
    // Cancelling the dialog must leave state 1, the empty input file and the absent coordinates as
    // they were.
    wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ExpectFileDialog("", wxID_CANCEL));
    EXPECT_EQ(1, frame->commandState);
    EXPECT_TRUE(frame->record.inputFile.empty());
    EXPECT_FALSE(frame->coordinates);
}

TEST_F(GenotypeFixture, FaultyFilesShowTheirMessageAndChangeNothing) {
    const std::string good = writeFile(dir.file("square.txt"), kSquare);
    // A good file is loaded first. Each faulty load below is then checked against this state,
    // which it must not disturb.
    browseValid(good, "4 individuals and 2 loci");
    ASSERT_EQ(2, frame->commandState);
    // A value the user changed, pushed into the form. Any faulty load that reset the defaults or
    // reread the form would show here as something other than 33.
    frame->record.nbLines = "33";  // a user setting that must survive
    frame->TransferDataToWindow();

    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
        // When prefix is true, only the start of the box text is compared. The rest names the
        // offending character's code, which the case does not pin.
        bool prefix;
    };
    const std::string err = "There is an error in your input file : ";
    const Case cases[] = {
        {"empty", "", "Error : your file must contain at least 1 individual", false},
        {"four columns", "A\t1\t2\t3\nB\t1\t2\t3\n",
         "Error : your file must contain at least 5 columns : individual number, X coordinate, "
         "Y coordinate, allele 1 of the first gene, allele 2 of the first gene, each separated "
         "by tabulation characters. Your file contains only 4 column(s).",
         false},
        {"six columns", "A\t1\t2\t3\t4\t5\n",
         "Error : your file must contain an odd number of columns : individual number, X "
         "coordinate, Y coordinate and a par number of alleles, each separated by tabulation "
         "characters.Your file contains 6 columns.",
         false},
        {"short second line", "A\t1\t2\t3\t4\t5\t6\nB\t1\t2\t3\t4\t5\n",
         err + "line number 2 contains 6 column(s), whereas preceding lines contain 7.", false},
        {"empty last line", "A\t1\t2\t3\t4\nB\t1\t2\t3\t4\n\n",
         err + "line number 3 contains 0 column(s), whereas preceding lines contain 5.", false},
        {"decimal coordinate", "A\t12.5\t2\t3\t4\n",
         err + "character '.' (hexadecimal code ", true},
        {"space after X", "A\t12 \t2\t3\t4\n", err + "character ' ' (hexadecimal code ", true},
        {"negative allele", "A\t-3\t-2\t-3\t4\n",
         err + "line number 1 contains a '-' character which does not belong to a '-1' "
               "expression or to a coordinate value.",
         false},
        {"negative number", "A\t1\t2\t-12\t4\n",
         err + "line number 1 contains a negative number. Only '-1' is allowed as a "
               "replacement character.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same bad.txt, so the file dialog always returns the same path
        // with new contents.
        const std::string path = writeFile(dir.file("bad.txt"), c.bytes);
        // The pointer itself is kept and compared, so the check fails if the load replaced the
        // coordinates matrix, even with equal contents.
        const std::shared_ptr<myMatrix<double>> before = frame->coordinates;
        ExpectMessageBox box("Error in your input file", c.message, wxID_OK, wxOK | wxICON_ERROR);
        // The ternary picks between two kinds of expectation for the same box: the whole text, or
        // only its start.
        wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ExpectFileDialog(path),
                      c.prefix ? box.StartingWith() : box);
        EXPECT_EQ(2, frame->commandState);
        EXPECT_EQ(good, frame->record.inputFile);
        EXPECT_EQ("4", frame->record.nbIndividuals);
        EXPECT_EQ("2", frame->record.nbLoci);
        EXPECT_EQ("33", frame->record.nbLines);
        EXPECT_EQ(before, frame->coordinates);
        EXPECT_EQ(good, fieldText(frame.get(), ID_INPUT_FILE));
    }
}

// From state 1, a faulty file must neither advance the state nor create coordinates. Here the line
// has four columns, one short of the minimum five.
TEST_F(GenotypeFixture, FaultyFileInStateOneKeepsStateOne) {
    const std::string path = writeFile(dir.file("bad.txt"), "A\t1\t2\t3\n");
    wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ExpectFileDialog(path),
                  ExpectMessageBox("Error in your input file", "").StartingWith());
    EXPECT_EQ(1, frame->commandState);
    EXPECT_FALSE(frame->coordinates);
}

TEST_F(GenotypeFixture, FileThatCannotBeReadIsNamedInAnErrorBox) {
    // A folder chosen as the genotype file: it exists but cannot be read.
    const std::string folder = dir.file("folder.txt");
    wxMkdir(wxString::FromUTF8(folder));
    wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ExpectFileDialog(folder),
                  ExpectMessageBox("Could not open file", "Error : the file " + folder +
                                                               " cannot be read",
                                   wxID_OK, wxOK | wxICON_ERROR)
                      .StartingWith());
    EXPECT_EQ(1, frame->commandState);
    EXPECT_TRUE(frame->record.inputFile.empty());
}

TEST_F(GenotypeFixture, MissingFileLoadedDirectlyDoesNotSeemToExist) {
    const std::string path = dir.file("gone.txt");
    bool loaded = true;
    // LoadGenotypeFile is called directly, with no file dialog, on a path never created. It must
    // show the box and return false.
    wxTEST_DIALOG(loaded = frame->LoadGenotypeFile(wxString::FromUTF8(path)),
                  ExpectMessageBox("Could not open file",
                                   "Error : your input file " + path + " does not seem to exist",
                                   wxID_OK, wxOK | wxICON_ERROR));
    EXPECT_FALSE(loaded);
}

TEST_F(GenotypeFixture, AllLocationsEqualGivesTheWarningAndKeepsTheRest) {
    // Precision and delta are set beforehand, so the test can check that a load keeps them. Only
    // the bandwidth is given a new value.
    frame->record.precision = "3";
    frame->record.delta = "44";
    const std::string path =
        writeFile(dir.file("same.txt"), "A\t5\t5\t1\t2\nB\t5\t5\t1\t1\nC\t5\t5\t2\t2\n");
    wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ExpectFileDialog(path),
                  ExpectMessageBox("Correct file",
                                   "Your file has the correct format. It contains 3 individuals "
                                   "and 1 loci."),
                  ExpectMessageBox("Warning", "Warning:all locations are equal.", wxID_OK,
                                   wxOK | wxICON_ERROR));
    EXPECT_EQ(2, frame->commandState);
    // The same 573 appears after a reset of the square (below), whereas loading the square gave 7.
    EXPECT_EQ("573", frame->record.maxBandwidth);
    EXPECT_EQ("3", frame->record.precision);
    EXPECT_EQ("44", frame->record.delta);
}

TEST_F(GenotypeFixture, ResetDefaultSettingsRestoresTheFixedValues) {
    browseValid(writeFile(dir.file("square.txt"), kSquare), "4 individuals and 2 loci");
    wxTextCtrl* lines = dynamic_cast<wxTextCtrl*>(frame->FindWindow(ID_NB_LINES));
    // ChangeValue alters only the field, not the record. The reset must overwrite the field, and
    // the record value as well.
    lines->ChangeValue("12");
    // This pins maxBandwidth to the value the load of the square gave. The reset then turns it
    // into 573, not back into 7.
    frame->record.maxBandwidth = "7";
    sendCommand(frame.get(), ID_RESET_DEFAULTS, true);
    EXPECT_EQ("100", fieldText(frame.get(), ID_NB_LINES));
    EXPECT_EQ("100", frame->record.nbLines);
    EXPECT_EQ("573", frame->record.maxBandwidth);
    EXPECT_EQ("10", frame->record.precision);  // not a fixed default
}

// Reset needs a readable input file. With none set, and then with a path that does not exist, it
// returns false and leaves the record as it is.
TEST_F(GenotypeFixture, ResetDefaultSettingsWithoutAReadableInputChangesNothing) {
    frame->record.nbLines = "12";
    EXPECT_FALSE(frame->ResetDefaultSettings());
    EXPECT_EQ("12", frame->record.nbLines);
    frame->record.inputFile = dir.file("gone.txt");
    EXPECT_FALSE(frame->ResetDefaultSettings());
    EXPECT_EQ("12", frame->record.nbLines);
}

TEST_F(GenotypeFixture, SecondLoadKeepsTheFirstCoordinatesAlive) {
    browseValid(writeFile(dir.file("square.txt"), kSquare), "4 individuals and 2 loci");
    // A weak reference lets the test see whether the first matrix is still owned by anything after
    // the second load replaces the frame's pointer.
    std::weak_ptr<myMatrix<double>> first = frame->coordinates;
    browseValid(writeFile(dir.file("two.txt"), "A\t0\t0\t1\t2\nB\t10\t0\t1\t1\n"),
                "2 individuals and 1 loci");
    EXPECT_FALSE(first.expired());
    EXPECT_NE(first.lock(), frame->coordinates);
    // The second file has two individuals. Its bandwidth of 5 is half their 10-unit distance, just
    // as the square's 7 is half its diagonal of about 14.14, rounded down.
    EXPECT_EQ(2, frame->coordinates->nx);
    // Two individuals 10 units apart.
    EXPECT_EQ("5", frame->record.maxBandwidth);
    EXPECT_EQ("10", frame->record.precision);
    EXPECT_EQ("0", frame->record.delta);
}

TEST_F(GenotypeFixture, APathWithALineBreakIsRefused) {
    // The file system accepts the line break in the file name. The load refuses the path before
    // reading it, and the state stays at 1.
    const std::string path = writeFile(dir.file("two\nlines.txt"), kSquare);
    wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ExpectFileDialog(path),
                  ExpectMessageBox("Error", "The path of the genotype file " + path +
                                                " contains a line break")
                      .StartingWith());
    EXPECT_EQ(1, frame->commandState);
    EXPECT_TRUE(frame->record.inputFile.empty());
}

namespace {

std::string statusText(myFrame* frame) {
    // The F_IS text is read from field 0 of the main window's status bar.
    return std::string(frame->GetStatusBar()->GetStatusText(0).utf8_str());
}

}  // namespace

TEST_F(GenotypeFixture, TheStatusLineShowsTheHeterozygoteDeficit) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* counts;
        const char* status;
    };
    const Case cases[] = {
        // Locus 1: Ho 1/2, He 1/2; locus 2 (A3 left out): Ho 1/3, He 1/2.
        // A new project resamples individuals: what F_IS means, no advice.
        {"deficit", kSquare, "4 individuals and 2 loci",
         "F_IS = 0.167 > 0.05: Wahlund effect or inbreeding"},
        {"excess", "A\t0\t0\t1\t2\nB\t10\t0\t1\t2\nC\t0\t10\t2\t1\n", "3 individuals and 1 loci",
         "F_IS = -1.000"},
        {"monomorphic", "A\t0\t0\t1\t1\nB\t10\t0\t1\t-1\n", "2 individuals and 1 loci",
         "F_IS: not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own file named after the case. The frame stays in state 2, and each
        // load replaces the genotypes of the one before.
        browseValid(writeFile(dir.file(std::string(c.name) + ".txt"), c.bytes), c.counts);
        ASSERT_EQ(2, frame->commandState);
        EXPECT_EQ(c.status, statusText(frame.get()));
    }

    // Closing the project takes its value away.
    frame->SetSaved(true);
    sendCommand(frame.get(), ID_CLOSE_PROJECT);
    ASSERT_EQ(0, frame->commandState);
    // After the close, the state drops to 0 and the status field is empty.
    EXPECT_EQ("", statusText(frame.get()));
}

TEST_F(GenotypeFixture, AnOpenedProjectShowsTheDeficitOfItsGenotypes) {
    browseValid(writeFile(dir.file("square.txt"), kSquare), "4 individuals and 2 loci");
    const std::string project = dir.file("square.tnv");
    // The project is moved into dir. The working file the fixture made is deleted first, because
    // TearDown will only remove the new path.
    wxRemoveFile(wxString::FromUTF8(frame->record.workingFile));
    frame->record.workingFile = project;
    ASSERT_TRUE(frame->WriteProjectFile());
    frame->SetSaved(true);
    sendCommand(frame.get(), ID_CLOSE_PROJECT);
    ASSERT_EQ("", statusText(frame.get()));
    bool opened = false;
    // No box: the counts are in the status line, before the deficit.
    WITHOUT_BOX(opened = frame->OpenProjectFile(wxString::FromUTF8(project)));
    ASSERT_TRUE(opened);
    EXPECT_EQ("4 individuals, 2 loci; F_IS = 0.167 > 0.05: Wahlund effect or inbreeding",
              statusText(frame.get()));

    // A project of the original method: the advice.
    frame->record.options = methodOptions(Method::original);
    ASSERT_TRUE(frame->WriteProjectFile());
    frame->SetSaved(true);
    sendCommand(frame.get(), ID_CLOSE_PROJECT);
    WITHOUT_BOX(opened = frame->OpenProjectFile(wxString::FromUTF8(project)));
    ASSERT_TRUE(opened);
    EXPECT_EQ(methodOptions(Method::original), frame->record.options);
    EXPECT_EQ("4 individuals, 2 loci; F_IS = 0.167 > 0.05: resample individuals",
              statusText(frame.get()));
}
