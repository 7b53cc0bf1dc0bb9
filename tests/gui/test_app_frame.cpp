// The main window: start-up state, menus, command state table.
#include <gtest/gtest.h>

#include <wx/html/helpctrl.h>
#include <wx/html/helpdata.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "gui/help_books.h"
#include "gui/ids.h"
#include "gui_test_util.h"

using namespace guitest;

namespace {

// Expected text of one menu item: the label includes the accelerator after a tab, in the form
// GetItemLabel returns it, and the help string must match exactly.
struct MenuEntry {
    int id;
    const char* label;
    const char* help;
};

// Each command the three menus must carry, with its label and help text. The export label holds a
// multi-byte UTF-8 sequence, which is why labels are compared as UTF-8 strings below.
const MenuEntry kMenuEntries[] = {
    {ID_NEW_PROJECT, "Create project\tCtrl-n", "Creates a new project"},
    {ID_OPEN_PROJECT, "Open existing project...\tCtrl-o", "Opens an existing project"},
    {ID_IMPORT_GENOTYPES, "Import genotypes...",
     "Turns GENEPOP, STRUCTURE, table or VCF genotypes into a genotype file and loads it into "
     "the project"},
    {ID_CLOSE_PROJECT, "Close\tCtrl-c", "Closes the current project ; prompts to save it"},
    {ID_SAVE, "Save\tCtrl-s", "Saves the project"},
    {ID_SAVE_AS, "Save as...", "Saves the project with a new name"},
    {ID_EXPORT_REPORT, "Export report\xE2\x80\xA6",
     "Writes one PDF with both maps, the data, every setting and the map-wide check"},
    {ID_EXIT, "Exit\tCtrl-q", "Quits the application ; prompts to save current project"},
    {ID_COMPUTE_MAP, "Compute map", "Launchs the computation of the Tarnivo map"},
    {ID_VIEW_BANDWIDTH, "View/hide bandwidth\tCtrl-m", "Opens the Tarnivo map in a new window"},
    {ID_VIEW_SYSTEMIC, "View/hide systemic", "Opens the systemic map in a new window"},
    {ID_HELP_CONTENTS, "Contents\tF1", "Displays the list of the help files"},
    {ID_ABOUT, "About Tarnivo...",
     "Displays informations on the application, version number and copyright"},
};

// Enabled menu items per command state, in the order of kStateItems.
const int kStateItems[] = {ID_NEW_PROJECT, ID_OPEN_PROJECT,  ID_CLOSE_PROJECT,
                           ID_SAVE,        ID_SAVE_AS,       ID_EXIT,
                           ID_COMPUTE_MAP, ID_VIEW_BANDWIDTH, ID_VIEW_SYSTEMIC,
                           ID_HELP_CONTENTS, ID_ABOUT,       ID_IMPORT_GENOTYPES,
                           ID_EXPORT_REPORT};
// Rows are command states 0 to 3 and columns follow kStateItems, so each row needs 13 values in
// that order. State 0 (no project) enables only new, open, exit, help and about. State 1 adds
// close, save, save as and import. State 2 enables everything. State 3 leaves only the two view
// commands, help and about.
const bool kStateTable[4][13] = {
    // new  open  close save  saveas exit  comp  vbw   vsys  help  about import report
    {true, true, false, false, false, true, false, false, false, true, true, false, false},
    {true, true, true, true, true, true, false, false, false, true, true, true, false},
    {true, true, true, true, true, true, true, true, true, true, true, true, true},
    {false, false, false, false, false, false, false, true, true, true, true, false, false},
};

// The state indexes kStateTable directly, so it must be 0 to 3. Each item is looked up through the
// whole menu bar, so its menu does not matter.
void expectMenuState(myFrame* frame, int state) {
    wxMenuBar* bar = frame->GetMenuBar();
    for (size_t i = 0; i < sizeof(kStateItems) / sizeof(kStateItems[0]); ++i) {
        EXPECT_EQ(kStateTable[state][i], bar->IsEnabled(kStateItems[i]))
            << "item " << kStateItems[i] << " in state " << state;
    }
}

// IsThisEnabled reads the control's own flag, not one inherited from its parent, so each control
// must have been enabled or disabled itself.
void expectGroup(const std::vector<wxWindow*>& list, bool enabled, const char* name) {
    for (wxWindow* control : list)
        EXPECT_EQ(enabled, control->IsThisEnabled()) << name << ": " << control->GetLabel();
}

// Four tab-separated rows of a name and six numbers. The format check must report these as 4
// individuals and 2 loci, which the browse dialog text in the state test relies on.
std::string fourIndividuals() {
    return "A1\t0\t0\t1\t2\t3\t3\nA2\t10\t0\t1\t1\t3\t4\n"
           "A3\t0\t10\t2\t2\t-1\t4\nA4\t10\t10\t2\t1\t4\t4\n";
}

}  // namespace

// A fresh frame has no project: it is in state 0, with no form controls, sizer, grids or project
// names.
TEST(AppFrame, StartUpState) {
    FramePtr frame = makeFrame();
    EXPECT_EQ("Tarnivo", frame->GetTitle());
    EXPECT_EQ("Tarnivo", frame->baseTitle);
    EXPECT_EQ("Welcome to Tarnivo", frame->GetStatusBar()->GetStatusText(0));
    EXPECT_EQ(1, frame->GetStatusBar()->GetFieldsCount());
    EXPECT_EQ("status_line", frame->GetStatusBar()->GetName());
    EXPECT_EQ("frame", frame->GetName());
    EXPECT_EQ(0, frame->commandState);
    EXPECT_EQ(wxSize(450, 340), frame->GetSize());
    EXPECT_EQ(wxPoint(50, 50), frame->GetPosition());
    EXPECT_EQ(*wxLIGHT_GREY, frame->GetBackgroundColour());
    EXPECT_TRUE(frame->labelControls.empty());
    EXPECT_TRUE(frame->projectControls.empty());
    EXPECT_TRUE(frame->settingControls.empty());
    EXPECT_EQ(nullptr, frame->GetSizer());
    EXPECT_EQ(nullptr, frame->progressDialog);
    EXPECT_FALSE(frame->bandwidthGrid);
    EXPECT_FALSE(frame->systemicGrid);
    // The two map windows exist from construction, before any project is opened, so later tests
    // can use them without creating a project.
    ASSERT_NE(nullptr, frame->bandwidthWindow);
    ASSERT_NE(nullptr, frame->systemicWindow);
    EXPECT_TRUE(frame->record.projectName.empty());
    EXPECT_TRUE(frame->record.workingFile.empty());
    expectMenuState(frame.get(), 0);
}

TEST(AppFrame, MenusCarryTheirLabelsAndHelpStrings) {
    FramePtr frame = makeFrame();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(3u, bar->GetMenuCount());
    EXPECT_EQ("File", bar->GetMenuLabelText(0));
    EXPECT_EQ("Project", bar->GetMenuLabelText(1));
    EXPECT_EQ("Help", bar->GetMenuLabelText(2));
    EXPECT_EQ(frame->fileMenu, bar->GetMenu(0));
    EXPECT_EQ(frame->projectMenu, bar->GetMenu(1));
    EXPECT_EQ(frame->helpMenu, bar->GetMenu(2));
    for (const MenuEntry& entry : kMenuEntries) {
        wxMenuItem* item = bar->FindItem(entry.id);
        ASSERT_NE(nullptr, item) << entry.id;
        // Both sides are compared as UTF-8 byte strings so the export label's non-ASCII character
        // matches exactly.
        EXPECT_EQ(std::string(entry.label), std::string(item->GetItemLabel().utf8_str())) << entry.id;
        EXPECT_EQ(entry.help, item->GetHelp()) << entry.id;
        EXPECT_FALSE(item->IsCheckable()) << entry.id;
    }
    // Separators: after "Close" in File, after "Contents" in Help.
    ASSERT_EQ(9u, frame->fileMenu->GetMenuItemCount());
    // The File menu's nine items are eight commands plus one separator, with Import third, after
    // New and Open.
    EXPECT_EQ(ID_IMPORT_GENOTYPES, frame->fileMenu->FindItemByPosition(2)->GetId());
    // Positions 0 to 3 are New, Open, Import and Close, so the separator comes right after Close.
    EXPECT_TRUE(frame->fileMenu->FindItemByPosition(4)->IsSeparator());
    // Help holds Contents, a separator and About.
    ASSERT_EQ(3u, frame->helpMenu->GetMenuItemCount());
    EXPECT_TRUE(frame->helpMenu->FindItemByPosition(1)->IsSeparator());
    // Project holds Compute map and the two view commands, with no separator.
    EXPECT_EQ(3u, frame->projectMenu->GetMenuItemCount());
}

// Walks states 0 to 1 with New and 1 to 2 by accepting a genotype file. It then forces state 3 and
// back, and closes the project to return to state 0.
TEST(AppFrame, CommandStateTableAcrossNewBrowseClose) {
    TempDir dir;
    const std::string genotypes = writeFile(dir.file("four.txt"), fourIndividuals());
    FramePtr frame = makeFrame();

    sendCommand(frame.get(), ID_NEW_PROJECT);
    ASSERT_EQ(1, frame->commandState);
    expectMenuState(frame.get(), 1);
    // After New, the 3 project controls are usable and the 7 settings stay disabled until a valid
    // genotype file is chosen.
    ASSERT_EQ(3u, frame->projectControls.size());
    ASSERT_EQ(7u, frame->settingControls.size());
    ASSERT_EQ(7u, frame->labelControls.size());
    expectGroup(frame->projectControls, true, "project");
    expectGroup(frame->settingControls, false, "settings");

    // The expectations answer the dialogs in the order they appear: the file chooser gets the
    // genotype path, then the format message is acknowledged.
    wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true),
                  ExpectFileDialog(genotypes, wxID_OK, "Choose a file"),
                  ExpectMessageBox("Correct file",
                                   "Your file has the correct format. It contains 4 "
                                   "individuals and 2 loci.",
                                   wxID_OK, wxOK | wxICON_INFORMATION));
    // A file that passes the check moves the frame to state 2, which enables the settings group.
    ASSERT_EQ(2, frame->commandState);
    expectMenuState(frame.get(), 2);
    expectGroup(frame->projectControls, true, "project");
    expectGroup(frame->settingControls, true, "settings");

    // State 3 is set directly to check that both groups are disabled. It is set back to 2 so that
    // Close runs from a normal project state.
    frame->SetCommandState(3);
    expectMenuState(frame.get(), 3);
    expectGroup(frame->projectControls, false, "project");
    expectGroup(frame->settingControls, false, "settings");
    frame->SetCommandState(2);

    // The project is unsaved, so Close asks first. Answering No drops the changes and closes
    // without saving.
    wxTEST_DIALOG(sendCommand(frame.get(), ID_CLOSE_PROJECT),
                  ExpectMessageBox("File not saved",
                                   "The current project has not been saved. Do you want to "
                                   "save it?",
                                   wxID_NO, wxYES_NO | wxCANCEL | wxICON_QUESTION));
    EXPECT_EQ(0, frame->commandState);
    expectMenuState(frame.get(), 0);
    // Closing destroys every form control, empties the three lists and clears the sizer and header
    // label.
    EXPECT_TRUE(frame->projectControls.empty());
    EXPECT_TRUE(frame->settingControls.empty());
    EXPECT_TRUE(frame->labelControls.empty());
    EXPECT_EQ(nullptr, frame->headerLabel);
    EXPECT_EQ(nullptr, frame->GetSizer());
    EXPECT_EQ("Tarnivo", frame->GetTitle());
    // Only the map windows remain as children besides the bars.
    for (wxWindow* child : frame->GetChildren())
        EXPECT_EQ(nullptr, dynamic_cast<wxTextCtrl*>(child)) << "form field left behind";
    // The project's working file is removed so the test leaves nothing on disk.
    wxRemoveFile(wxString::FromUTF8(frame->record.workingFile));
}

TEST(AppFrame, StateZeroKeepsGroupsAndDestroyControlsEmptiesAList) {
    FramePtr frame = makeFrame();
    sendCommand(frame.get(), ID_NEW_PROJECT);
    // A copy is kept because DestroyControls empties the list it is given. The copy is then used
    // to check that none of those windows is still a child.
    std::vector<wxWindow*> labels = frame->labelControls;
    frame->DestroyControls(frame->labelControls);
    EXPECT_TRUE(frame->labelControls.empty());
    // The test expects headerLabel to be reset when the label list is destroyed.
    EXPECT_EQ(nullptr, frame->headerLabel);
    for (wxWindow* child : frame->GetChildren())
        for (wxWindow* gone : labels) EXPECT_NE(child, gone);
    wxRemoveFile(wxString::FromUTF8(frame->record.workingFile));
}

TEST(AppFrame, AboutBox) {
    FramePtr frame = makeFrame();
    wxTEST_DIALOG(sendCommand(frame.get(), ID_ABOUT),
                  ExpectMessageBox("About Tarnivo", "...sources...", wxID_OK,
                                   wxOK | wxICON_INFORMATION));
}

TEST(AppFrame, ExitAsksBeforeDroppingChangesAndCancelKeepsRunning) {
    FramePtr frame = makeFrame();
    sendCommand(frame.get(), ID_NEW_PROJECT);
    // A new project is untouched until the user changes something.
    ASSERT_TRUE(frame->isSaved);
    // Changing the project name field is enough to mark the project unsaved. The cast assumes the
    // window with ID_PROJECT_NAME is a text control.
    dynamic_cast<wxTextCtrl*>(frame->FindWindow(ID_PROJECT_NAME))->SetValue("renamed");
    ASSERT_FALSE(frame->isSaved);
    wxTEST_DIALOG(sendCommand(frame.get(), ID_EXIT),
                  ExpectMessageBox("File not saved",
                                   "The current project has not been saved. Do you want to "
                                   "save it?",
                                   wxID_CANCEL));
    // Pending events are processed so that a queued destruction would already have happened before
    // the check.
    flushEvents();
    EXPECT_FALSE(frame->IsBeingDeleted());
    EXPECT_EQ(1, frame->commandState);
    // Yes on a project without a file asks for a name; cancelling it keeps
    // the program running too.
    wxTEST_DIALOG(frame->Close(),
                  ExpectMessageBox("File not saved",
                                   "The current project has not been saved. Do you want to "
                                   "save it?",
                                   wxID_YES),
                  ExpectFileDialog("", wxID_CANCEL, "Save as"));
    // Cancelling the Save as dialog after Yes also aborts the close, and the project stays in
    // state 1.
    flushEvents();
    EXPECT_FALSE(frame->IsBeingDeleted());
    EXPECT_EQ(1, frame->commandState);
    wxRemoveFile(wxString::FromUTF8(frame->record.workingFile));
}

// The frame is built directly rather than through FramePtr, because Exit destroys it and the test
// only watches for that.
TEST(AppFrame, ExitWithoutChangesDestroysTheWindow) {
    myFrame* frame = new myFrame("Tarnivo", wxPoint(50, 50), wxSize(450, 340));
    frame->Show();
    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        // Only the frame's own destroy event counts. Skip lets normal handling continue.
        if (event.GetEventObject() == frame) destroyed = true;
        event.Skip();
    });
    sendCommand(frame, ID_EXIT);  // nothing to save: no question
    flushEvents();
    EXPECT_TRUE(destroyed);
}
