// Creating, saving, opening and closing projects through the File menu.
#include <gtest/gtest.h>

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/ids.h"
#include "gui_test_util.h"

using namespace guitest;

namespace {

// Genotype table written to `dir` by every test's SetUp and picked by browse(); the round-trip
// test expects opening a project that names it to give 4 individuals and 2 loci.
const char* const kSquare =
    "A1\t0\t0\t1\t2\t3\t3\nA2\t10\t0\t1\t1\t3\t4\n"
    "A3\t0\t10\t2\t2\t-1\t4\nA4\t10\t10\t2\t1\t4\t4\n";
// Exact text of the "File not saved" box that New, Open and Close show while the project has
// unsaved changes.
const char* const kQuestion = "The current project has not been saved. Do you want to save it?";
// Stored result sections placed after a project header; the tests expect a save to write them back
// byte for byte, and a later new project not to take them over.
const std::string kStoredSections = "1 2 \r\n3 4 \r\n5 6 \r\n#\r\n0.5 0.25 \r\n1e-05 2 \r\n3 4 \r\n\r\n";

// Builds a 13-line project header with CRLF line ends: the project name, the genotype path (kept
// as given, relative or empty), eleven fixed values and a closing "#". Tests compare whole saved
// files to this text, so it must match what the window writes for an opened project that has no
// record line.
std::string header(const std::string& name, const std::string& input) {
    return name + "\r\n" + input +
           "\r\nfalse\r\n0\r\n200\r\n5\r\n7\r\n10\r\n2\r\n3\r\n0\r\n0\r\n#\r\n";
}

// Null when the id is not found or its window is not a wxTextCtrl; the callers dereference the
// result without checking.
wxTextCtrl* field(myFrame* frame, int id) {
    return dynamic_cast<wxTextCtrl*>(frame->FindWindow(id));
}

// Each test gets a fresh frame and temporary folder; helpers leave the frame in a known
// commandState (1 after New, 2 once genotypes are loaded).
struct LifecycleFixture : public ::testing::Test {
    void SetUp() override {
        frame = makeFrame();
        genotypes = writeFile(dir.file("square.txt"), kSquare);
    }
    // Working files made by New Project sit in the system temp folder, outside `dir` (the first
    // test checks this), so they are removed here by hand.
    void TearDown() override {
        for (const std::string& t : temporaries) wxRemoveFile(wxString::FromUTF8(t));
    }
    void newProject() {
        sendCommand(frame.get(), ID_NEW_PROJECT);
        // A fatal assertion inside a helper returns only from the helper, not from the calling
        // test.
        ASSERT_EQ(1, frame->commandState);
        // Recorded at once, because a later Save or New replaces workingFile.
        temporaries.push_back(frame->record.workingFile);
    }
    // Chooses kSquare in the file dialog and accepts the "Correct file" box that follows; only its
    // caption is checked.
    void browse() {
        wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ExpectFileDialog(genotypes),
                      ExpectMessageBox("Correct file", "").StartingWith());
        ASSERT_EQ(2, frame->commandState);
    }
    void saveAs(const std::string& path) {
        wxTEST_DIALOG(sendCommand(frame.get(), ID_SAVE_AS), ExpectFileDialog(path, wxID_OK, "Save as"));
    }
    // True only when the open ended with a project loaded (state 2).
    bool open(const std::string& path) {
        wxTEST_DIALOG(sendCommand(frame.get(), ID_OPEN_PROJECT),
                      ExpectFileDialog(path, wxID_OK, "Open"));
        return frame->commandState == 2;
    }
    TempDir dir;
    FramePtr frame;
    std::string genotypes;
    std::vector<std::string> temporaries;
};

}  // namespace

// The first New runs with nothing changed, so no question is asked; after an edit, New must ask
// and, on No, create another working file.
TEST_F(LifecycleFixture, NewProjectCreatesAPrivateUniqueWorkingFile) {
    newProject();
    const std::string first = frame->record.workingFile;
    wxFileName name(wxString::FromUTF8(first));
    EXPECT_TRUE(name.FileExists());
    // The working file is an empty file with a "tnv" name prefix in the system temp folder, so two
    // projects never share one.
    EXPECT_TRUE(name.GetFullName().StartsWith("tnv")) << first;
    EXPECT_EQ(wxFileName::GetTempDir(), name.GetPath());
    EXPECT_EQ(0u, readFile(first).size());
    // Untouched: nothing to save yet.
    EXPECT_EQ("Tarnivo", frame->GetTitle());
    EXPECT_FALSE(frame->hasProjectFile);
    EXPECT_EQ("Unsaved project", frame->headerLabel->GetLabel());
    EXPECT_EQ("my_project", frame->record.projectName);
    EXPECT_EQ("0", frame->record.randomSeed);
    EXPECT_EQ("15000", frame->record.delta);

    // A change makes it one.
    frame->record.projectName = "changed";
    // Pushing the edited record into the controls is what marks the project modified here; later
    // tests see the title gain " *" after this call.
    frame->TransferDataToWindow();
    wxTEST_DIALOG(sendCommand(frame.get(), ID_NEW_PROJECT),
                  ExpectMessageBox("File not saved", kQuestion, wxID_NO));
    // The second working file is kept for TearDown too.
    temporaries.push_back(frame->record.workingFile);
    EXPECT_NE(first, frame->record.workingFile);
    EXPECT_EQ(1, frame->commandState);
}

// Save on a project that has no file yet falls through to the "Save as" dialog; `seen` captures
// that dialog's default name, filter and style.
TEST_F(LifecycleFixture, NewThenSaveAsksForANameAndWritesThirteenLinesAndItsMethod) {
    newProject();
    FileDialogSeen seen;
    const std::string path = dir.file("first.tnv");
    wxTEST_DIALOG(sendCommand(frame.get(), ID_SAVE),
                  ExpectFileDialog(path, wxID_OK, "Save as", &seen));
    EXPECT_EQ("my_project", seen.filename);
    EXPECT_EQ("Tarnivo files (*.tnv)|*.tnv", seen.wildcard);
    EXPECT_TRUE(seen.style & wxFD_SAVE);
    EXPECT_TRUE(seen.style & wxFD_OVERWRITE_PROMPT);
    // The header, then the record naming the recommended method.
    const std::string header =
        "my_project\r\n\r\nfalse\r\n0\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n15000\r\n#\r\n";
    // Only the record line's start is fixed; what follows "check=" is not checked, so the
    // comparison stops at that prefix.
    const std::string record =
        "#tarnivo-record 1 next=done resampling=individuals search-start=below-previous check=";
    EXPECT_EQ(header + record, readFile(path).substr(0, header.size() + record.size()));
    // The 13 header lines plus the record line.
    EXPECT_EQ(14u, splitLines(readFile(path)).size());
    EXPECT_EQ(path, frame->record.workingFile);
    EXPECT_EQ(path, std::string(frame->headerLabel->GetLabel().utf8_str()));
    EXPECT_EQ("Tarnivo", frame->GetTitle());
    EXPECT_TRUE(frame->hasProjectFile);
    EXPECT_TRUE(frame->isSaved);

    // A plain Save now writes at once.
    frame->record.projectName = "renamed";
    frame->TransferDataToWindow();
    EXPECT_EQ("Tarnivo *", frame->GetTitle());
    sendCommand(frame.get(), ID_SAVE);
    // "renamed" is 7 characters plus CRLF, hence 9; no dialog is expected, since the project now
    // has its file.
    EXPECT_EQ("renamed\r\n", readFile(path).substr(0, 9));
    EXPECT_EQ("Tarnivo", frame->GetTitle());
}

TEST_F(LifecycleFixture, ANameWithoutExtensionReceivesTnv) {
    newProject();
    saveAs(dir.file("plain"));
    EXPECT_EQ(dir.file("plain.tnv"), frame->record.workingFile);
    EXPECT_TRUE(wxFileExists(wxString::FromUTF8(dir.file("plain.tnv"))));
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(dir.file("plain"))));
}

// Every header field is set to a value unlike its default, so a field lost on save or open shows
// up as a mismatch.
TEST_F(LifecycleFixture, SaveOpenRoundTripOfEveryHeaderField) {
    newProject();
    browse();
    ProjectRecord& r = frame->record;
    r.projectName = "Sample B#2";
    r.nbPermutations = "123";
    r.confidenceLevel = "2.5";
    r.maxBandwidth = "12.7";
    r.precision = "0.5";
    r.nbLines = "17";
    r.nbColumns = "0";
    r.randomSeed = "42";
    r.delta = "9";
    r.projectFlag = true;
    r.geographic = 1;
    frame->TransferDataToWindow();
    // Copy taken after browse(), so inputFile is compared as well.
    const ProjectRecord saved = r;
    const std::string path = dir.file("round.tnv");
    saveAs(path);
    ASSERT_EQ(path, r.workingFile);

    // The project was just saved, so Close asks nothing and returns to state 0.
    sendCommand(frame.get(), ID_CLOSE_PROJECT);  // saved: no question
    EXPECT_EQ(0, frame->commandState);
    // Scramble the record so that only the file can bring the values back.
    r = ProjectRecord();
    // `r` was reset to a default record just above, so every value checked below must come from
    // the file.
    ASSERT_TRUE(open(path));

    EXPECT_EQ(saved.projectName, r.projectName);
    EXPECT_EQ(saved.inputFile, r.inputFile);
    EXPECT_EQ(saved.nbPermutations, r.nbPermutations);
    EXPECT_EQ(saved.confidenceLevel, r.confidenceLevel);
    EXPECT_EQ(saved.maxBandwidth, r.maxBandwidth);
    EXPECT_EQ(saved.precision, r.precision);
    EXPECT_EQ(saved.nbLines, r.nbLines);
    EXPECT_EQ(saved.nbColumns, r.nbColumns);
    EXPECT_EQ(saved.randomSeed, r.randomSeed);
    EXPECT_EQ(saved.delta, r.delta);
    EXPECT_EQ(saved.projectFlag, r.projectFlag);
    EXPECT_EQ(saved.geographic, r.geographic);
    // Not set by the test: these counts come from the genotype file the opened project names.
    EXPECT_EQ("4", r.nbIndividuals);
    EXPECT_EQ("2", r.nbLoci);
    EXPECT_EQ(path, r.workingFile);
    EXPECT_EQ(path, std::string(frame->headerLabel->GetLabel().utf8_str()));
    EXPECT_EQ("Tarnivo", frame->GetTitle());
    EXPECT_TRUE(frame->hasProjectFile);
    EXPECT_EQ("Sample B#2", std::string(field(frame.get(), ID_PROJECT_NAME)->GetValue().utf8_str()));
    EXPECT_EQ("17", field(frame.get(), ID_NB_LINES)->GetValue());
    EXPECT_EQ("0", field(frame.get(), ID_NB_COLUMNS)->GetValue());
}

// The project file lives in data/ and names its genotypes only as "square.txt"; opening must find
// them next to the project, not in the working directory.
TEST_F(LifecycleFixture, OpenResolvesARelativeGenotypePathAgainstTheProjectFolder) {
    wxMkdir(wxString::FromUTF8(dir.file("data")));
    writeFile(dir.file("data/square.txt"), kSquare);
    const std::string path = writeFile(dir.file("data/rel.tnv"), header("rel", "square.txt"));
    ASSERT_TRUE(open(path));
    EXPECT_EQ(dir.file("data/square.txt"), frame->record.inputFile);
    EXPECT_EQ("rel", frame->record.projectName);

    // Saved in place, line 2 stays relative, so project and data can move.
    frame->record.projectName = "rel2";
    frame->TransferDataToWindow();
    sendCommand(frame.get(), ID_SAVE);
    // A save in the same folder writes the path as read, relative; no record line is added for
    // this opened project, so the file equals the header alone.
    EXPECT_EQ(header("rel2", "square.txt"), readFile(path));
    // Saved into another folder, it names the genotype file absolutely.
    const std::string elsewhere = dir.file("rel-copy.tnv");
    saveAs(elsewhere);
    // The copy sits one folder up, where "square.txt" would not resolve, so the absolute path is
    // written.
    EXPECT_EQ(header("rel2", dir.file("data/square.txt")), readFile(elsewhere));
}

// The frame carries over between cases: Yes and No close the project (state 0), so the next case
// starts a new one; Cancel keeps it open and modified.
TEST_F(LifecycleFixture, FileNotSavedAnswers) {
    struct Case {
        int answer;
        int stateAfter;
        bool fileWritten;
    };
    // Trace: Yes saves "edited" and closes; No closes with the file still holding "my_project";
    // Cancel leaves state 2 and the title starred.
    const Case cases[] = {{wxID_YES, 0, true}, {wxID_NO, 0, false}, {wxID_CANCEL, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        if (frame->commandState == 0) {
            newProject();
            browse();
        }
        const std::string path = dir.file("answers.tnv");
        saveAs(path);
        frame->record.projectName = "edited";
        frame->TransferDataToWindow();
        ASSERT_EQ("Tarnivo *", frame->GetTitle());
        wxTEST_DIALOG(sendCommand(frame.get(), ID_CLOSE_PROJECT),
                      ExpectMessageBox("File not saved", kQuestion, c.answer,
                                       wxYES_NO | wxCANCEL | wxICON_QUESTION));
        EXPECT_EQ(c.stateAfter, frame->commandState);
        EXPECT_EQ(c.fileWritten, readFile(path).substr(0, 6) == "edited");
        if (c.stateAfter == 0) EXPECT_EQ("Tarnivo", frame->GetTitle());
        else EXPECT_EQ("Tarnivo *", frame->GetTitle());
    }
}

TEST_F(LifecycleFixture, OpenWithChangesAnsweredNoThenCancelledKeepsTheProject) {
    newProject();
    frame->record.projectName = "changed";
    frame->TransferDataToWindow();
    const std::string working = frame->record.workingFile;
    // Answering No drops the changes only if a project is really opened; cancelling the Open
    // dialog afterwards must keep the current project, its controls and its modified flag.
    wxTEST_DIALOG(sendCommand(frame.get(), ID_OPEN_PROJECT),
                  ExpectMessageBox("File not saved", kQuestion, wxID_NO),
                  ExpectFileDialog("", wxID_CANCEL, "Open"));
    EXPECT_EQ(1, frame->commandState);
    EXPECT_EQ(working, frame->record.workingFile);
    EXPECT_FALSE(frame->projectControls.empty());
    EXPECT_EQ("Tarnivo *", frame->GetTitle());
}

TEST_F(LifecycleFixture, SaveAsThenCancelLeavesEverything) {
    newProject();
    const std::string path = dir.file("kept.tnv");
    saveAs(path);
    frame->record.projectName = "changed";
    frame->TransferDataToWindow();
    const std::string before = readFile(path);
    // Cancelling Save as must not touch the file, the working path or the unsaved state.
    wxTEST_DIALOG(sendCommand(frame.get(), ID_SAVE_AS), ExpectFileDialog("", wxID_CANCEL));
    EXPECT_EQ(path, frame->record.workingFile);
    EXPECT_EQ("Tarnivo *", frame->GetTitle());
    EXPECT_TRUE(frame->hasProjectFile);
    EXPECT_FALSE(frame->isSaved);
    EXPECT_EQ(before, readFile(path));
    EXPECT_EQ(path, std::string(frame->headerLabel->GetLabel().utf8_str()));
    // A later plain Save still writes to the previous file.
    sendCommand(frame.get(), ID_SAVE);
    // Plain Save goes to the file chosen before, with no dialog.
    EXPECT_NE(before, readFile(path));
    EXPECT_EQ("Tarnivo", frame->GetTitle());
}

TEST_F(LifecycleFixture, AFailingSaveReportsTheFileAndKeepsTheProjectModified) {
    newProject();
    frame->record.projectName = "changed";
    frame->TransferDataToWindow();
    const std::string temporary = frame->record.workingFile;
    // The folder does not exist, so writing fails; the message names the file, then a reason after
    // ": ".
    const std::string target = dir.file("no-such-folder/p.tnv");
    wxTEST_DIALOG(sendCommand(frame.get(), ID_SAVE),
                  ExpectFileDialog(target),
                  ExpectMessageBox("Error", "Could not write the project file " + target + ": ",
                                   wxID_OK, wxOK | wxICON_ERROR)
                      .StartingWith());
    EXPECT_EQ("Tarnivo *", frame->GetTitle());
    EXPECT_FALSE(frame->isSaved);
    EXPECT_FALSE(frame->hasProjectFile);
    EXPECT_EQ(temporary, frame->record.workingFile);
    // The project keeps its temporary working file and still counts as having no project file.
    EXPECT_EQ("Unsaved project", frame->headerLabel->GetLabel());

    // A project whose folder went away: plain Save reports it the same way.
    wxMkdir(wxString::FromUTF8(dir.file("gone")));
    // Saved once while the folder exists; the folder is then removed, so the next plain Save
    // writes to a path that is gone.
    const std::string inGone = dir.file("gone/p.tnv");
    saveAs(inGone);
    ASSERT_EQ("Tarnivo", frame->GetTitle());
    wxRemoveFile(wxString::FromUTF8(inGone));
    wxRmdir(wxString::FromUTF8(dir.file("gone")));
    frame->record.projectName = "more work";
    frame->TransferDataToWindow();
    wxTEST_DIALOG(sendCommand(frame.get(), ID_SAVE),
                  ExpectMessageBox("Error", "Could not write the project file " + inGone)
                      .StartingWith());
    EXPECT_EQ("Tarnivo *", frame->GetTitle());
    EXPECT_EQ(inGone, frame->record.workingFile);

    // "File not saved" -> Yes with a failing save stops the close.
    wxTEST_DIALOG(sendCommand(frame.get(), ID_CLOSE_PROJECT),
                  ExpectMessageBox("File not saved", kQuestion, wxID_YES),
                  ExpectMessageBox("Error", "Could not write").StartingWith());
    // The failed save cancels the close: the project stays in state 1 (no genotypes were loaded).
    EXPECT_EQ(1, frame->commandState);
}

// Calls WriteProjectFile directly; it returns false, puts the offending field's label in `reason`
// and leaves the file unchanged.
TEST_F(LifecycleFixture, ALineBreakInAValueIsRefusedBeforeWriting) {
    newProject();
    const std::string path = dir.file("lines.tnv");
    saveAs(path);
    const std::string before = readFile(path);
    frame->record.projectName = "two\nlines";
    std::string reason;
    EXPECT_FALSE(frame->WriteProjectFile(&reason));
    EXPECT_NE(std::string::npos, reason.find("Project name")) << reason;
    EXPECT_EQ(before, readFile(path));
}

// An opened project with stored sections keeps them through Save and Save as; a project made
// afterwards by New starts without them.
TEST_F(LifecycleFixture, SavingAnOpenedProjectKeepsItsStoredResults) {
    const std::string path =
        writeFile(dir.file("results.tnv"), header("stored", genotypes) + kStoredSections);
    ASSERT_TRUE(open(path));
    frame->record.projectName = "stored again";
    frame->TransferDataToWindow();
    sendCommand(frame.get(), ID_SAVE);
    EXPECT_EQ(header("stored again", genotypes) + kStoredSections, readFile(path));

    const std::string copy = dir.file("copy.tnv");
    saveAs(copy);
    EXPECT_EQ(header("stored again", genotypes) + kStoredSections, readFile(copy));

    // Close, New, Save as: nothing of the closed project's results.
    sendCommand(frame.get(), ID_CLOSE_PROJECT);
    newProject();
    const std::string fresh = dir.file("fresh.tnv");
    saveAs(fresh);
    // 13 header lines ("#" at index 12), then the new record line, and nothing after it.
    const std::vector<std::string> freshLines = splitLines(readFile(fresh));
    ASSERT_EQ(14u, freshLines.size());
    EXPECT_EQ("#", freshLines[12]);
    EXPECT_EQ(0u, freshLines[13].find("#tarnivo-record 1 next=done resampling=individuals "));
}

// After New (answered No), the edited maxBandwidth carries over while the genotype file is
// cleared; the lines field shows the record's value.
TEST_F(LifecycleFixture, ANewProjectKeepsTheSettingsOfTheOneClosedBefore) {
    newProject();
    browse();
    frame->record.maxBandwidth = "31";
    frame->TransferDataToWindow();
    wxTEST_DIALOG(sendCommand(frame.get(), ID_NEW_PROJECT),
                  ExpectMessageBox("File not saved", kQuestion, wxID_NO));
    temporaries.push_back(frame->record.workingFile);
    EXPECT_EQ("200", frame->record.nbPermutations);
    EXPECT_EQ("5", frame->record.confidenceLevel);
    EXPECT_EQ("100", frame->record.nbLines);
    EXPECT_EQ("31", frame->record.maxBandwidth);
    EXPECT_EQ("10", frame->record.precision);
    EXPECT_EQ("15000", frame->record.delta);
    EXPECT_EQ("", frame->record.inputFile);
    EXPECT_EQ("100", field(frame.get(), ID_NB_LINES)->GetValue());
}

// Each bad file must fail with its own message, and leave the frame as it was: first with no
// project, then with one open.
TEST_F(LifecycleFixture, OpeningFailuresLeaveTheCurrentProjectAsItWas) {
    struct Case {
        const char* name;
        std::string path;
        std::string caption;
        std::string messageStart;
    };
    const std::string missing = dir.file("missing.txt");
    // A trailing underscore because "short" is a C++ keyword; two lines are too few for a header.
    const std::string short_ = writeFile(dir.file("short.tnv"), "a\r\nb\r\n");
    const std::string noGenotype = writeFile(dir.file("nogeno.tnv"), header("x", missing));
    const std::string emptyLine2 = writeFile(dir.file("empty2.tnv"), header("x", ""));
    const std::string folder = dir.file("folder.tnv");
    // A folder with a project name, which the window cannot read as a file.
    wxMkdir(wxString::FromUTF8(folder));
    const Case cases[] = {
        {"genotype file gone", noGenotype, "Could not open file",
         "Error : your input file " + missing + " does not seem to exist"},
        {"no genotype file chosen", emptyLine2, "Could not open file", "Error : your input file "},
        {"too short", short_, "Could not open file", "The file " + short_ + " is not a"},
        {"a folder", folder, "Could not open file", "Could not open the project file " + folder},
    };
    // Without a project, and with one open: a failed open changes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxTEST_DIALOG(sendCommand(frame.get(), ID_OPEN_PROJECT), ExpectFileDialog(c.path),
                      ExpectMessageBox(c.caption, c.messageStart, wxID_OK, wxOK | wxICON_ERROR)
                          .StartingWith());
        EXPECT_EQ(0, frame->commandState);
        EXPECT_TRUE(frame->projectControls.empty());
    }
    const std::string current =
        writeFile(dir.file("current.tnv"), header("current", genotypes) + kStoredSections);
    ASSERT_TRUE(open(current));
    // Kept to show that a failed open neither reloads nor replaces the current genotype table.
    const GenotypeTable* data = frame->genotypes.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", with a project open");
        wxTEST_DIALOG(sendCommand(frame.get(), ID_OPEN_PROJECT), ExpectFileDialog(c.path),
                      ExpectMessageBox(c.caption, c.messageStart, wxID_OK, wxOK | wxICON_ERROR)
                          .StartingWith());
        EXPECT_EQ(2, frame->commandState);
        EXPECT_EQ(current, frame->record.workingFile);
        EXPECT_EQ("current", frame->record.projectName);
        EXPECT_EQ(genotypes, frame->record.inputFile);
        EXPECT_EQ(data, frame->genotypes.get());
        EXPECT_EQ(current, std::string(frame->headerLabel->GetLabel().utf8_str()));
        EXPECT_EQ("Tarnivo", frame->GetTitle());
    }
    // Its stored maps are still written back by a save.
    sendCommand(frame.get(), ID_SAVE);
    // The stored sections of the current project survive the failed opens.
    EXPECT_EQ(header("current", genotypes) + kStoredSections, readFile(current));
}

// OpenProjectFile gets a name relative to the working directory; the project must keep an absolute
// path, so a save after the directory changes back reaches the same file.
TEST_F(LifecycleFixture, AProjectNamedByARelativePathKeepsItsFileWhenTheFolderChanges) {
    const std::string path = writeFile(dir.file("cmdline.tnv"), header("cmdline", genotypes));
    const wxString previous = wxGetCwd();
    wxSetWorkingDirectory(wxString::FromUTF8(dir.path()));
    bool opened = false;
    WITHOUT_BOX(opened = frame->OpenProjectFile("cmdline.tnv"));
    // Restored before the fatal assertion, so a failure here cannot leave later tests in `dir`.
    wxSetWorkingDirectory(previous);
    ASSERT_TRUE(opened);
    // The stored path is `dir`'s absolute name for the file, not "cmdline.tnv".
    EXPECT_EQ(path, frame->record.workingFile);
    frame->record.projectName = "moved on";
    frame->TransferDataToWindow();
    sendCommand(frame.get(), ID_SAVE);
    EXPECT_EQ(header("moved on", genotypes), readFile(path));
}

// A 120-character file name makes the path label wider than the form's normal width.
TEST_F(LifecycleFixture, TheFormWidensToShowALongProjectPath) {
    newProject();
    const std::string path = dir.file(std::string(120, 'x') + ".tnv");
    saveAs(path);
    ASSERT_EQ(path, std::string(frame->headerLabel->GetLabel().utf8_str()));
    // The client area must be at least as wide as the label needs to show the whole path.
    EXPECT_GE(frame->GetClientSize().x, frame->headerLabel->GetBestSize().x);
}
