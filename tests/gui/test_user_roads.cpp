// The roads a user walks through the main window, driven through its menus,
// buttons, fields and keys: a damaged project, settings changed beside
// computed maps, empty fields, editing keys in number fields, the import
// dialog's output, the progress of a computation, and the small texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/filepicker.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "gui/advanced_dialog.h"
#include "gui/import_dialog.h"
#include "gui/project_form.h"
#include "test_compute_support.h"

using namespace computetest;
using guitest::ExpectFileDialog;
using guitest::ExpectMessageBox;
using guitest::flushEvents;
using guitest::readFile;
using guitest::sendCommand;
using guitest::writeFile;

namespace {

// Returns the text as UTF-8 bytes, so the tests can compare wx strings with std::string paths and
// literals.
std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

// A project made as a user makes it: New, Browse to a genotype file, the
// map size and permutations typed into the form.
struct RoadFixture : public ::testing::Test {
    // Builds the project in the order a user would. New gives state 1, and a correct Browse gives
    // state 2. Only after that are the map fields typed, so they belong to a project that has an
    // input file.
    void SetUp() override {
        frame = guitest::makeFrame();
        data = makeData(12, 3, 7);
        genotypes = dir.file("cline.txt");
        writeGenotypeFile(data, genotypes);
        sendCommand(frame.get(), ID_NEW_PROJECT);
        wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ExpectFileDialog(genotypes),
                      ExpectMessageBox("Correct file", "").StartingWith());
        // State 2 is a project with an accepted input file. The tests later use 0 for a closed
        // project and 1 for a new project that has no input file yet.
        ASSERT_EQ(2, frame->commandState);
        field(ID_NB_LINES)->SetValue("3");
        field(ID_NB_COLUMNS)->SetValue("4");
        field(ID_NB_PERMUTATIONS)->SetValue("30");
        // What Advanced settings would hold: a quick search, a fixed seed.
        frame->TransferDataFromWindow();
        frame->record.maxBandwidth = "60";
        frame->record.precision = "10";
        frame->record.randomSeed = "17";
        frame->TransferDataToWindow();
    }
    // New creates a working file outside the test folder. It is removed here only if the project
    // never got a project file of its own. A Save as moves the working file into the temporary
    // folder, which is cleared with it.
    void TearDown() override {
        if (frame && !frame->hasProjectFile)
            wxRemoveFile(wxString::FromUTF8(frame->record.workingFile));
    }

    // dynamic_cast yields nullptr for an id that is not a text field. Callers use the pointer
    // without checking, so only ids of text fields may be passed.
    wxTextCtrl* field(int id) const {
        return dynamic_cast<wxTextCtrl*>(frame->FindWindow(id));
    }

    // "Compute map", Start, and Close once it is complete.
    void Compute() {
        // The label is expected to read "Close" right after the Start click. The second click on
        // the same button then closes the dialog, and the state must still be 2.
        menu(frame.get(), ID_COMPUTE_MAP);
        myProgressDialog* dialog = frame->progressDialog;
        ASSERT_NE(nullptr, dialog);
        click(dialog->GetStartButton());
        ASSERT_EQ("Close", dialog->GetStartButton()->GetLabel());
        click(dialog->GetStartButton());
        flushEvents();
        ASSERT_EQ(2, frame->commandState);
    }

    // A confirmed Save as makes the chosen path the working file. ComputedProject relies on this
    // to return the file that later saves rewrite.
    void SaveAs(const std::string& path) {
        wxTEST_DIALOG(sendCommand(frame.get(), ID_SAVE_AS), ExpectFileDialog(path));
        ASSERT_EQ(path, frame->record.workingFile);
    }

    // A computed project saved as `name` in the folder.
    std::string ComputedProject(const std::string& name = "cline.tnv") {
        // Computes before saving, so the file holds the header, a "#" line, the bandwidth map, a
        // second "#" line and the systemic map.
        Compute();
        const std::string path = dir.file(name);
        SaveAs(path);
        return path;
    }

    guitest::TempDir dir;
    guitest::FramePtr frame;
    Data data;
    std::string genotypes;
};

// Whether the project file's text holds result sections: a second "#" line.
bool holdsMaps(const std::string& text) {
    // Searching again from first + 1 skips the header's mark. For "H\r\n#\r\nB\r\n#\r\nS" the
    // first mark is at 1 and the second at 7, so the text holds maps. A settings-only file has one
    // mark and gives false.
    const std::size_t first = text.find("\r\n#\r\n");
    return first != std::string::npos && text.find("\r\n#\r\n", first + 1) != std::string::npos;
}

// The offset just after the n-th "#" line (1: the header's end).
std::size_t afterMark(const std::string& text, int n) {
    // Each found mark moves the offset 5 bytes past "\r\n#\r\n". n = 1 gives the first byte of the
    // bandwidth map and n = 2 that of the systemic map. n = 0 returns 0, and too few marks return
    // npos.
    std::size_t at = 0;
    for (int k = 0; k < n; ++k) {
        at = text.find("\r\n#\r\n", at);
        if (at == std::string::npos) return std::string::npos;
        at += 5;
    }
    return at;
}

// Simulated keys go to the focused window. When the display grants no focus, the key tests skip
// instead of failing.
bool typingWorks(wxTextCtrl* field) {
    field->SetFocus();
    flushEvents();
    return field->HasFocus();
}

}  // namespace

// ------------------------------------------------------------ damaged project

TEST_F(RoadFixture, DamagedProjectOpensItsSettingsAndShowsNoMap) {
    // Every damaged variant comes from one good computed file. Its section offsets are found once
    // here and reused by all the damage functions.
    const std::string saved = ComputedProject();
    const std::string good = readFile(saved);
    ASSERT_TRUE(holdsMaps(good));
    const std::size_t section1 = afterMark(good, 1);
    const std::size_t section2 = afterMark(good, 2);
    ASSERT_NE(std::string::npos, section2);

    // Each damage function gets its own copy of the good text. For example, the first cuts the
    // file one third of the way into the bandwidth map, and the second cuts it 7 bytes into the
    // systemic map.
    const struct {
        const char* name;
        std::function<std::string(std::string)> damage;
    } cases[] = {
        {"cut inside the bandwidth map",
         [&](std::string t) { return t.substr(0, section1 + (section2 - section1) / 3); }},
        {"cut inside the systemic map", [&](std::string t) { return t.substr(0, section2 + 7); }},
        {"a value that is no number",
         [&](std::string t) { return t.replace(section1, 1, "x"); }},
        {"a line of the bandwidth map missing",
         [&](std::string t) {
             // The search from the section start finds the end of the map's first line. Adding 2
             // takes its CRLF too, so exactly one whole line is erased.
             const std::size_t end = t.find("\r\n", section1) + 2;
             return t.erase(section1, end - section1);
         }},
    };
    // All cases reuse damaged.tnv. The project is closed before each open, so the next open starts
    // from state 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("damaged.tnv");
        const std::string bytes = c.damage(good);
        writeFile(path, bytes);
        sendCommand(frame.get(), ID_CLOSE_PROJECT);
        ASSERT_EQ(0, frame->commandState);

        SeenBox seen;
        bool opened = false;
        // Opening a damaged file still succeeds. The box reports the damage, but the settings part
        // is loaded.
        wxTEST_DIALOG(opened = frame->OpenProjectFile(wxString::FromUTF8(path)), ExpectBox(&seen));
        ASSERT_TRUE(opened);
        EXPECT_EQ("Damaged project", seen.caption);
        const std::string message = utf8(seen.message);
        EXPECT_NE(std::string::npos, message.find(path + " is damaged: ")) << message;
        // The file, the line and what is wrong there.
        EXPECT_NE(std::string::npos, message.find(path + ", line ")) << message;
        // Only the icon bits of the style are compared, so the button flags do not affect the
        // check.
        EXPECT_EQ(wxICON_ERROR, seen.style & wxICON_MASK);
        // The settings are there to compute again; no map is shown.
        EXPECT_EQ(2, frame->commandState);
        EXPECT_EQ("3", utf8(field(ID_NB_LINES)->GetValue()));
        // Viewing the maps raises no box, and both map windows stay empty (0 columns).
        WITHOUT_BOX(menu(frame.get(), ID_VIEW_BANDWIDTH));
        WITHOUT_BOX(menu(frame.get(), ID_VIEW_SYSTEMIC));
        EXPECT_EQ(0, frame->bandwidthWindow->GetNx());
        EXPECT_EQ(0, frame->systemicWindow->GetNx());
        // Nothing written by opening or looking.
        EXPECT_EQ(bytes, readFile(path));
    }
    // Saved: the settings, without the damaged maps.
    WITHOUT_BOX(sendCommand(frame.get(), ID_SAVE));
    // Saving the last opened damaged file writes the settings only, with no second "#" line.
    const std::string rewritten = readFile(dir.file("damaged.tnv"));
    EXPECT_FALSE(holdsMaps(rewritten));
    // Computed again, the maps are shown.
    Compute();
    WITHOUT_BOX(menu(frame.get(), ID_VIEW_BANDWIDTH));
    // After computing again, the bandwidth window shows 4 columns, the number typed in SetUp.
    EXPECT_EQ(4, frame->bandwidthWindow->GetNx());
}

TEST_F(RoadFixture, IntactProjectOpensWithoutABoxAndSaysSoInTheStatusLine) {
    // A file that was saved intact and is opened again raises no box at all.
    const std::string saved = ComputedProject();
    sendCommand(frame.get(), ID_CLOSE_PROJECT);
    bool opened = false;
    // No box at all: the "Correct file" confirmation is in the status line.
    WITHOUT_BOX(opened = frame->OpenProjectFile(wxString::FromUTF8(saved)));
    ASSERT_TRUE(opened);
    // find must return 0, so the status line begins with the counts of the generated data and the
    // F_IS text.
    EXPECT_EQ(0u, utf8(frame->GetStatusBar()->GetStatusText(0)).find("12 individuals, 3 loci; F_IS"));
    EXPECT_EQ("Tarnivo", utf8(frame->GetTitle()));
    WITHOUT_BOX(menu(frame.get(), ID_VIEW_SYSTEMIC));
    // Nx and Ny follow the map columns (4) and lines (3) typed in SetUp.
    EXPECT_EQ(4, frame->systemicWindow->GetNx());
    EXPECT_EQ(3, frame->systemicWindow->GetNy());
}

// ------------------------------------------------------------ settings beside maps

namespace {

// The Advanced settings dialog: `inside` acts on its controls, then "OK"
// copies them into the project (what the button does).
class ExpectAdvanced : public wxExpectModalBase<myAdvancedDialog, ExpectAdvanced> {
public:
    // With no action, the dialog is confirmed unchanged. UnchangedSettingsAskNothing relies on
    // that.
    explicit ExpectAdvanced(std::function<void(myAdvancedDialog*)> inside = nullptr)
        : inside_(std::move(inside)) {}

protected:
    // Runs while the dialog is modal. Validating and transferring the data does what the OK button
    // does, and wxID_OK becomes the dialog's result.
    int OnInvoked(myAdvancedDialog* dialog) const override {
        if (inside_) inside_(dialog);
        EXPECT_TRUE(dialog->Validate() && dialog->TransferDataFromWindow());
        return wxID_OK;
    }

private:
    std::function<void(myAdvancedDialog*)> inside_;
};

}  // namespace

// The other half of each pair of checks comes first: answering No must leave the saved file byte
// for byte as computed. Only then can the Yes answer be checked against the same starting file.
TEST_F(RoadFixture, ChangedSettingAsksBeforeTheMapsGo) {
    // How the setting is changed (in the form, or in Advanced settings), and
    // what the saved file then says of it.
    struct Change {
        const char* name;
        std::function<void(RoadFixture&)> inForm;
        std::function<void(myAdvancedDialog*)> inAdvanced;
        const char* savedText;  // in the file after Yes
    };
    // savedText is a piece the saved file must contain after Yes. In the expected texts, map
    // lines, map columns and seed sit on adjacent lines: 5, 4 and 17 show a new line count beside
    // the unchanged column count and seed.
    const Change changes[] = {
        {"Map nb of lines typed in the form",
         [](RoadFixture& f) { f.field(ID_NB_LINES)->SetValue("5"); }, nullptr,
         "\r\n5\r\n4\r\n17\r\n"},
        {"Resampling chosen in Advanced settings", nullptr,
         // Gene copies: the record no longer names individuals.
         [](myAdvancedDialog* d) { d->resamplingChoice->SetSelection(0); },
         "next=done search-start=below-previous"},
        {"Search start chosen in Advanced settings", nullptr,
         [](myAdvancedDialog* d) { d->searchStartChoice->SetSelection(1); },
         "search-start=maximum"},
        {"Random seed typed in Advanced settings", nullptr,
         [](myAdvancedDialog* d) { d->randomSeedField->SetValue("18"); }, "\r\n4\r\n18\r\n"},
    };
    const std::string saved = ComputedProject();
    const std::string computed = readFile(saved);
    for (const Change& c : changes) {
        // No is tried before Yes. After No the computed file and the maps are still in place, so
        // the Yes case starts from the same project.
        for (const int answer : {wxID_NO, wxID_YES}) {
            SCOPED_TRACE(std::string(c.name) + (answer == wxID_YES ? ", Yes" : ", No"));
            SeenBox seen;
            // The question comes when the edit is done (Advanced settings'
            // OK) or at the latest when the project is saved.
            if (c.inForm) {
                // A change typed in the form is only questioned when Save runs. A change made in
                // Advanced settings is questioned when its OK is pressed.
                wxTEST_DIALOG({
                    c.inForm(*this);
                    sendCommand(frame.get(), ID_SAVE);
                },
                              ExpectBox(&seen, answer));
            } else {
                wxTEST_DIALOG({
                    sendCommand(frame.get(), ID_ADVANCED_SETTINGS, true);
                    sendCommand(frame.get(), ID_SAVE);
                },
                              ExpectAdvanced(c.inAdvanced), ExpectBox(&seen, answer));
            }
            // Exactly one question is asked for each change, whichever place it was made.
            EXPECT_EQ(1, seen.count);
            EXPECT_EQ("The maps were computed with other settings and will be removed. Continue?",
                      utf8(seen.message));
            const std::string text = readFile(saved);
            // After No, the file is not rewritten and the maps stay held.
            if (answer == wxID_NO) {
                // The old value is back; the maps stay with their settings.
                EXPECT_EQ(computed, text);
                EXPECT_TRUE(frame->mapsHeld);
            } else {
                EXPECT_NE(std::string::npos, text.find(c.savedText)) << text;
                EXPECT_FALSE(holdsMaps(text));
                EXPECT_FALSE(frame->mapsHeld);
                // Reopened, the setting is still there.
                sendCommand(frame.get(), ID_CLOSE_PROJECT);
                bool opened = false;
                WITHOUT_BOX(opened = frame->OpenProjectFile(wxString::FromUTF8(saved)));
                ASSERT_TRUE(opened);
                WITHOUT_BOX(sendCommand(frame.get(), ID_SAVE));
                // Saving right after reopening writes the same bytes, which shows the changed
                // setting was read back as it had been saved.
                EXPECT_EQ(text, readFile(saved));
                // The computed project again, for the next change.
                writeFile(saved, computed);
                sendCommand(frame.get(), ID_CLOSE_PROJECT);
                WITHOUT_BOX(opened = frame->OpenProjectFile(wxString::FromUTF8(saved)));
                ASSERT_TRUE(frame->mapsHeld);
            }
        }
    }
}

TEST_F(RoadFixture, UnchangedSettingsAskNothing) {
    // A computed, saved project with maps is the starting point.
    const std::string saved = ComputedProject();
    // The project name is no setting of the maps; OK in Advanced settings
    // without a change is no change.
    field(ID_PROJECT_NAME)->SetValue("Renamed");
    wxTEST_DIALOG({
        sendCommand(frame.get(), ID_ADVANCED_SETTINGS, true);
        sendCommand(frame.get(), ID_SAVE);
    },
                  ExpectAdvanced(), guitest::NoMessageBox().Optional());
    // The maps are still in the file, and find returning 0 shows the new name is the file's first
    // line.
    EXPECT_TRUE(holdsMaps(readFile(saved)));
    EXPECT_EQ(0u, readFile(saved).find("Renamed\r\n"));
}

// ------------------------------------------------------------ empty field

TEST_F(RoadFixture, EmptyFieldIsRefusedBySaveAsByStart) {
    // The saved file is the reference that each refused Save must leave unchanged.
    const std::string saved = ComputedProject();
    const std::string before = readFile(saved);
    const struct {
        int id;
        const char* message;
    } cases[] = {
        {ID_NB_LINES, "\"Map nb of lines\" must be a whole number; it is empty."},
        {ID_NB_PERMUTATIONS, "\"Number of permutations\" must be a whole number; it is empty."},
        {ID_CONFIDENCE_LEVEL, "\"Confidence level (%)\" must be a number; it is empty."},
    };
    // One field at a time is emptied and then restored, so each case's message names only that
    // field.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const wxString value = field(c.id)->GetValue();
        field(c.id)->SetValue("");
        // The refused Save shows an error box and leaves the saved file as it was.
        wxTEST_DIALOG(sendCommand(frame.get(), ID_SAVE),
                      ExpectMessageBox("Invalid settings", c.message, wxID_OK, wxOK | wxICON_ERROR));
        EXPECT_EQ(before, readFile(saved));
        // Start is refused with the same message, and no progress dialog is created.
        wxTEST_DIALOG(sendCommand(frame.get(), ID_START_COMPUTE, true),
                      ExpectMessageBox("Invalid settings", c.message));
        EXPECT_EQ(nullptr, frame->progressDialog);
        field(c.id)->SetValue(value);
    }
}

// ------------------------------------------------------------ number fields

TEST_F(RoadFixture, NumberFieldsTakeEveryEditingKey) {
    // A worked sequence: "100", then select all and type 30, gives "30". Home and 1 give "130".
    // End and Shift+Left select the last 0, which 5 replaces: "135". Left and Backspace remove the
    // 3: "15".
    wxTextCtrl* lines = field(ID_NB_LINES);
    wxTextCtrl* confidence = field(ID_CONFIDENCE_LEVEL);
    lines->SetValue("100");
    frame->Raise();
    flushEvents();
    // Simulated keys need keyboard focus; without it the test skips.
    if (!typingWorks(lines)) GTEST_SKIP() << "the X server gives no keyboard focus here";
    wxUIActionSimulator keys;
    auto press = [&](int key, int modifiers = wxMOD_NONE) {
        keys.Char(key, modifiers);
        flushEvents();
    };
    auto type = [&](const char* text) {
        keys.Text(text);
        flushEvents();
    };
    lines->SetInsertionPointEnd();
    press('a', wxMOD_CONTROL);
    type("30");
    EXPECT_EQ("30", lines->GetValue());  // not "10030"
    press(WXK_HOME);
    type("1");
    EXPECT_EQ("130", lines->GetValue());
    press(WXK_END);
    press(WXK_LEFT, wxMOD_SHIFT);
    type("5");
    EXPECT_EQ("135", lines->GetValue());
    press(WXK_LEFT);
    press(WXK_BACK);
    EXPECT_EQ("15", lines->GetValue());
    // Copy, cut, paste and undo.
    press('a', wxMOD_CONTROL);
    press('c', wxMOD_CONTROL);
    press(WXK_END);
    press('v', wxMOD_CONTROL);
    EXPECT_EQ("1515", lines->GetValue());
    press('z', wxMOD_CONTROL);
    EXPECT_EQ("15", lines->GetValue());
    press('a', wxMOD_CONTROL);
    press('x', wxMOD_CONTROL);
    EXPECT_EQ("", lines->GetValue());
    press('v', wxMOD_CONTROL);
    EXPECT_EQ("15", lines->GetValue());
    // Characters that cannot belong to the number: refused, typed or pasted.
    type("a. ,");
    EXPECT_EQ("15", lines->GetValue());
    // A clipboard text holding a letter is refused as a whole. No partial "12" is pasted.
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject("12a"));
        wxTheClipboard->Close();
    }
    press('v', wxMOD_CONTROL);
    EXPECT_EQ("15", lines->GetValue());
    // A decimal field takes the point and the exponent.
    ASSERT_TRUE(typingWorks(confidence));
    press('a', wxMOD_CONTROL);
    // The decimal field takes the point and the exponent, and only the trailing x is dropped.
    type("2.5e0x");
    EXPECT_EQ("2.5e0", confidence->GetValue());
    // The menus' shortcuts work from a number field.
    ASSERT_TRUE(typingWorks(lines));
    // Ctrl+S opens the Save as dialog here, since this project has no project file yet. Cancelling
    // keeps everything as it is.
    guitest::FileDialogSeen open, save;
    wxTEST_DIALOG(press('s', wxMOD_CONTROL),
                  ExpectFileDialog("", wxID_CANCEL, "Save as", &save));
    ASSERT_TRUE(typingWorks(lines));
    // Open asks about the unsaved project first.
    wxTEST_DIALOG(press('o', wxMOD_CONTROL), wxExpectModal<wxMessageDialog>(wxNO),
                  ExpectFileDialog("", wxID_CANCEL, "Open", &open));
    EXPECT_EQ(2, frame->commandState);
}

// Ctrl+C copies from whichever field of the form holds the cursor, the
// read-only one included: File > Close, on the same key, takes it only
// outside the fields, and the project stays open.
TEST_F(RoadFixture, CtrlCCopiesInEveryFieldOfTheForm) {
    field(ID_PROJECT_NAME)->SetValue("cline_study");
    frame->Raise();
    // The menu bar (and its shortcuts) comes shortly after the window.
    for (int i = 0; i < 40 && !frame->GetMenuBar()->IsShown(); ++i) {
        wxMilliSleep(25);
        flushEvents();
    }
    ASSERT_TRUE(frame->GetMenuBar()->IsShown());
    flushEvents();
    if (!typingWorks(field(ID_NB_LINES))) GTEST_SKIP() << "the X server gives no keyboard focus here";
    const int fields[] = {ID_PROJECT_NAME, ID_INPUT_FILE, ID_NB_LINES, ID_NB_PERMUTATIONS,
                          ID_CONFIDENCE_LEVEL};
    wxUIActionSimulator keys;
    for (int id : fields) {
        wxTextCtrl* text = field(id);
        SCOPED_TRACE(utf8(text->GetValue()));
        ASSERT_FALSE(text->GetValue().empty());
        // "before" is put on the clipboard first, so a copy that did not happen shows up as a
        // mismatch.
        if (wxTheClipboard->Open()) {
            wxTheClipboard->SetData(new wxTextDataObject("before"));
            wxTheClipboard->Close();
        }
        ASSERT_TRUE(typingWorks(text));
        text->SelectAll();
        keys.Char('c', wxMOD_CONTROL);
        flushEvents();
        // State 2 after Ctrl+C shows that File > Close, on the same key, did not run.
        EXPECT_EQ(2, frame->commandState);
        wxTextDataObject copied;
        if (wxTheClipboard->Open()) {
            wxTheClipboard->GetData(copied);
            wxTheClipboard->Close();
        }
        EXPECT_EQ(utf8(text->GetValue()), utf8(copied.GetText()));
    }
}

TEST_F(RoadFixture, NumberFieldFilterTable) {
    // Both fields must carry the custom validator, which decides which single characters are
    // accepted.
    myValidator* whole = dynamic_cast<myValidator*>(field(ID_NB_LINES)->GetValidator());
    myValidator* decimal = dynamic_cast<myValidator*>(field(ID_CONFIDENCE_LEVEL)->GetValidator());
    ASSERT_NE(nullptr, whole);
    ASSERT_NE(nullptr, decimal);
    const struct {
        char c;
        bool inWhole, inDecimal;
    } cases[] = {
        {'0', true, true}, {'9', true, true},  {'-', true, true},   {'+', true, true},
        {'.', false, true}, {'e', false, true}, {'E', false, true}, {'a', false, false},
        {',', false, false}, {' ', false, false}, {'%', false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.inWhole, whole->Accepts(c.c)) << c.c;
        EXPECT_EQ(c.inDecimal, decimal->Accepts(c.c)) << c.c;
    }
    // Text put into the field by any other way meets the same rule; a
    // number copied with spaces is taken.
    wxTextCtrl* lines = field(ID_NB_LINES);
    lines->SetValue("12");
    lines->SetInsertionPointEnd();
    // Text written into the field by code meets the same filter: the x is dropped and the 3 is
    // kept.
    lines->WriteText("x");
    EXPECT_EQ("12", lines->GetValue());
    lines->WriteText("3");
    EXPECT_EQ("123", lines->GetValue());
    // A project file's text is shown as it stands, and can be mended.
    frame->record.nbLines = "1O0";
    frame->TransferDataToWindow();
    EXPECT_EQ("1O0", lines->GetValue());
    lines->Remove(1, 2);
    EXPECT_EQ("10", lines->GetValue());
}

// ------------------------------------------------------------ import dialog

TEST_F(RoadFixture, ImportOutputFollowsTheInputUntilEdited) {
    myImportDialog dialog(frame.get());
    dialog.Show();
    flushEvents();
    // Both pickers must have a text control for the typing below.
    wxTextCtrl* input = dialog.inputPicker->GetTextCtrl();
    wxTextCtrl* output = dialog.outputPicker->GetTextCtrl();
    ASSERT_NE(nullptr, input);
    ASSERT_NE(nullptr, output);
    if (!typingWorks(input)) GTEST_SKIP() << "the X server gives no keyboard focus here";
    wxUIActionSimulator keys;
    const std::string typed = dir.file("lynx.gen");
    std::vector<std::string> proposals;
    // The output picker's path is recorded after each typed character, so the proposals can be
    // checked from the first keystroke to the last.
    for (char c : typed) {
        keys.Text(std::string(1, c).c_str());
        flushEvents();
        proposals.push_back(utf8(dialog.outputPicker->GetPath()));
    }
    ASSERT_EQ(typed, utf8(input->GetValue()));
    // Typing "/" alone proposes nothing. The full input ".../lynx.gen" proposes
    // "lynx_genotypes.txt" in the same folder.
    EXPECT_EQ("", proposals.front());  // "/" names no file yet
    EXPECT_EQ(dir.file("lynx_genotypes.txt"), proposals.back());
    // The user's own output is kept, whatever the input becomes.
    ASSERT_TRUE(typingWorks(output));
    // Select all, then type an output of the user's own. After that, the next edit of the input
    // must leave this output alone.
    keys.Char('a', wxMOD_CONTROL);
    flushEvents();
    const std::string mine = dir.file("mine.txt");
    keys.Text(mine.c_str());
    flushEvents();
    EXPECT_EQ(mine, utf8(dialog.outputPicker->GetPath()));
    ASSERT_TRUE(typingWorks(input));
    keys.Char(WXK_BACK);
    keys.Text("x");
    flushEvents();
    EXPECT_EQ(mine, utf8(dialog.outputPicker->GetPath()));
    dialog.Hide();
}

TEST_F(RoadFixture, RefusedImportAsksNothingAboutTheOutput) {
    // The input holds no genotypes, and the output already exists with text that must survive.
    const std::string input = writeFile(dir.file("notes.gen"), "no genotypes here\n");
    const std::string output = writeFile(dir.file("out.txt"), "kept\n");
    myImportDialog dialog(frame.get());
    dialog.inputPicker->SetPath(wxString::FromUTF8(input));
    dialog.outputPicker->SetPath(wxString::FromUTF8(output));
    SeenBox seen;
    bool written = true;
    // WriteOutput refuses the input and returns false. It shows one error box and never asks
    // whether to replace the output.
    wxTEST_DIALOG(written = dialog.WriteOutput(), ExpectBox(&seen));
    EXPECT_FALSE(written);
    EXPECT_EQ(1, seen.count);
    EXPECT_EQ(std::string::npos, utf8(seen.message).find("Replace it?")) << utf8(seen.message);
    EXPECT_EQ(wxICON_ERROR, seen.style & wxICON_MASK);
    EXPECT_EQ("kept\n", readFile(output));
}

// ------------------------------------------------------------ progress

TEST_F(RoadFixture, TotalProgressFollowsTheCellsAndEndsFull) {
    // Ten columns of three lines make 30 cells; the dialog counts them by map column.
    field(ID_NB_COLUMNS)->SetValue("10");
    menu(frame.get(), ID_COMPUTE_MAP);
    myProgressDialog* dialog = frame->progressDialog;
    ASSERT_NE(nullptr, dialog);
    // The engine computes one map column (3 cells) at a time.
    std::vector<wxString> labels;
    for (wxWindow* child : dialog->GetChildren())
        if (wxStaticText* text = dynamic_cast<wxStaticText*>(child)) labels.push_back(text->GetLabel());
    EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), "Map column "));
    EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), " of 10"));
    {
        // The gate holds the run at cell 15 of 30, so the total gauge must read 50 at that point.
        CellGate gate(*frame, 15);  // half of the 30 cells
        click(dialog->GetStartButton());
        ASSERT_TRUE(gate.WaitUntilHeld());
        EXPECT_EQ(50, dialog->GetTotalGauge()->GetValue());
        gate.Release();
        waitForComputation(*frame);
    }
    // Once the run ends, the text says Completed and the gauge is full.
    EXPECT_EQ("Completed", dialog->GetTotalPercentText()->GetLabel());
    EXPECT_EQ(100, dialog->GetTotalGauge()->GetValue());
    click(dialog->GetStartButton());
}

// ------------------------------------------------------------ small things

TEST(SmallThings, NewUntouchedProjectClosesWithoutAQuestion) {
    guitest::FramePtr frame = guitest::makeFrame();
    // New creates a temporary working file, which this test removes at its end.
    sendCommand(frame.get(), ID_NEW_PROJECT);
    const std::string working = frame->record.workingFile;
    EXPECT_EQ("Tarnivo", utf8(frame->GetTitle()));
    // OK in Advanced settings without a change changes nothing either (the
    // dialog's own modal loop, its "OK" clicked).
    bool clicked = false;
    // CallAfter queues the click before the modal dialog opens. It then runs inside the dialog's
    // own modal loop and presses OK through the button's event handler.
    frame->CallAfter([&]() {
        wxWindow* ok = frame->advancedDialog->FindWindow(wxID_OK);
        wxCommandEvent event(wxEVT_BUTTON, wxID_OK);
        event.SetEventObject(ok);
        clicked = ok->GetEventHandler()->ProcessEvent(event);
    });
    sendCommand(frame.get(), ID_ADVANCED_SETTINGS, true);
    EXPECT_TRUE(clicked);
    // The title shows no " *", so OK without a change did not mark the project modified. Close
    // then asks nothing and returns to state 0.
    EXPECT_EQ("Tarnivo", utf8(frame->GetTitle()));
    WITHOUT_BOX(sendCommand(frame.get(), ID_CLOSE_PROJECT));
    EXPECT_EQ(0, frame->commandState);
    wxRemoveFile(wxString::FromUTF8(working));
}

TEST(SmallThings, MapWindowsCloseAndHaveTheirHelpOnF1) {
    guitest::FramePtr frame = guitest::makeFrame();
    // Both map windows must have a File menu with exactly Save and Close, and a help item bound to
    // F1.
    for (myMapFrame* map : {frame->bandwidthWindow, frame->systemicWindow}) {
        wxMenuBar* bar = map->GetMenuBar();
        ASSERT_NE(nullptr, bar);
        wxMenu* file = bar->GetMenu(0);
        std::vector<std::string> labels;
        for (wxMenuItem* item : file->GetMenuItems()) labels.push_back(utf8(item->GetItemLabelText()));
        EXPECT_EQ(std::vector<std::string>({"Save", "Close"}), labels);
        wxMenuItem* help = bar->FindItem(myMapFrame::ID_MAP_HELP);
        ASSERT_NE(nullptr, help);
        // GetAccel returns a new entry that the caller must delete, so it is held in a unique_ptr.
        std::unique_ptr<wxAcceleratorEntry> accel(help->GetAccel());
        ASSERT_NE(nullptr, accel);
        EXPECT_EQ(WXK_F1, accel->GetKeyCode());
    }
}

TEST(SmallThings, AdvancedSettingsSayMaxBandwidth) {
    guitest::FramePtr frame = guitest::makeFrame();
    sendCommand(frame.get(), ID_NEW_PROJECT);
    std::vector<std::string> labels;
    // Queued before the modal dialog opens, this reads the dialog's static labels from inside its
    // loop and then ends it with OK.
    frame->CallAfter([&]() {
        for (wxWindow* child : frame->advancedDialog->GetChildren())
            if (dynamic_cast<wxStaticText*>(child) != nullptr) labels.push_back(utf8(child->GetLabel()));
        frame->advancedDialog->EndModal(wxID_OK);
    });
    sendCommand(frame.get(), ID_ADVANCED_SETTINGS, true);
    EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), "Max bandwidth"));
    // The label must be spelled "Max bandwidth", not "Max bandwith".
    EXPECT_EQ(labels.end(), std::find(labels.begin(), labels.end(), "Max bandwith"));
    wxRemoveFile(wxString::FromUTF8(frame->record.workingFile));
}

// Each file is refused by Browse with one error box, and the project stays in state 1, with no
// input file.
TEST(SmallThings, OtherFormatsGivenToBrowseAreSentToImport) {
    guitest::TempDir dir;
    guitest::FramePtr frame = guitest::makeFrame();
    sendCommand(frame.get(), ID_NEW_PROJECT);
    const struct {
        const char* name;
        const char* text;
        const char* format;  // nullptr: no hint
    } cases[] = {
        {"calls.vcf",
         "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tA\n"
         "1\t10\t.\tA\tG\t.\t.\t.\tGT\t0/1\n",
         "VCF"},
        {"lynx.txt", "Lynx\nL1\nL2\nPop\nA1 , 0101 0202\nA2 , 0102 0201\n", "GENEPOP"},
        // STRUCTURE is told by the name alone.
        {"lynx.str", "A1 101 -9 3\nA1 102 104 3\nA2 101 103 4\nA2 -9 104 4\n", "STRUCTURE"},
        {"lynx_str.txt", "A1 101 -9 3\nA1 102 104 3\nA2 101 103 4\nA2 -9 104 4\n", nullptr},
        // A damaged genotype file is only refused.
        {"damaged.txt", "A1\t0\t0\t1\t2\nA2\t10\t0\t1\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeFile(dir.file(c.name), c.text);
        SeenBox seen;
        wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ExpectFileDialog(path),
                      ExpectBox(&seen));
        EXPECT_EQ("Error in your input file", utf8(seen.caption));
        // With a format named, the message must end its hint by sending the user to the import
        // menu. With no format, it must not contain "It looks like" at all.
        if (c.format != nullptr) {
            EXPECT_NE(std::string::npos,
                      utf8(seen.message).find(std::string("\n\nIt looks like a ") + c.format +
                                              " file: use File > Import genotypes... to turn it "
                                              "into a genotype file."))
                << utf8(seen.message);
        } else {
            EXPECT_EQ(std::string::npos, utf8(seen.message).find("It looks like"))
                << utf8(seen.message);
        }
        EXPECT_EQ(1, frame->commandState);
    }
    wxRemoveFile(wxString::FromUTF8(frame->record.workingFile));
}

TEST(SmallThings, HeterozygoteDeficitFitsTheStatusLine) {
    guitest::TempDir dir;
    guitest::FramePtr frame = guitest::makeFrame();
    sendCommand(frame.get(), ID_NEW_PROJECT);
    // A deficit below the limit, and one above it (the longer text).
    const char* const files[] = {
        "A1\t0\t0\t1\t2\nA2\t10\t0\t1\t2\nA3\t0\t10\t2\t1\nA4\t10\t10\t2\t2\n",
        "A1\t0\t0\t1\t2\t3\t3\nA2\t10\t0\t1\t1\t3\t4\nA3\t0\t10\t2\t2\t-1\t4\nA4\t10\t10\t2\t1\t4\t4\n",
    };
    // Both files pass Browse. Optional allows one more message box to appear, answered OK.
    for (const char* text : files) {
        const std::string path = writeFile(dir.file("g.txt"), text);
        wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ExpectFileDialog(path),
                      ExpectMessageBox("Correct file", "").StartingWith(),
                      wxExpectModal<wxMessageDialog>(wxID_OK).Optional());
        wxStatusBar* status = frame->GetStatusBar();
        const wxString shown = status->GetStatusText(0);
        SCOPED_TRACE(utf8(shown));
        // The status text must begin with F_IS and fit its field with 8 pixels to spare.
        EXPECT_EQ(0u, utf8(shown).find("F_IS"));
        wxRect field;
        ASSERT_TRUE(status->GetFieldRect(0, field));
        EXPECT_LE(status->GetTextExtent(shown).x, field.width - 8);
    }
    wxRemoveFile(wxString::FromUTF8(frame->record.workingFile));
}
