// The project form, the validator's transfers and its digits-only filter.
#include <gtest/gtest.h>

#include <algorithm>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "gui/ids.h"
#include "gui/project_form.h"
#include "gui_test_util.h"

using namespace guitest;

namespace {

// Returns null when the id finds no window or the window is not a wxTextCtrl, so callers ASSERT on
// the result before using it.
wxTextCtrl* field(myFrame* frame, int id) {
    return dynamic_cast<wxTextCtrl*>(frame->FindWindow(id));
}

// Null when the window has no validator or its validator is not a myValidator.
myValidator* validatorOf(wxWindow* window) {
    return dynamic_cast<myValidator*>(window->GetValidator());
}

// Runs the filter on one character event; true when the key is passed on
// to the field.
bool passesOn(wxWindow* window, int key) {
    wxKeyEvent event(wxEVT_CHAR);
    event.m_keyCode = key;
    // Only codes below WXK_START get a Unicode value; the numpad keys in the table lie above it
    // and keep the key code alone.
    if (key < WXK_START) event.m_uniChar = key;
    event.SetEventObject(window);
    // Calls the filter directly instead of sending the event through the control, so only the
    // validator decides and no text is inserted.
    validatorOf(window)->OnChar(event);
    // The filter passes a key on by calling Skip; a key it swallows leaves the event unskipped.
    return event.GetSkipped();
}

// Each test starts from a new project made by the ID_NEW_PROJECT command, which must leave
// commandState at 1.
struct NewProjectFixture : public ::testing::Test {
    void SetUp() override {
        frame = makeFrame();
        sendCommand(frame.get(), ID_NEW_PROJECT);
        ASSERT_EQ(1, frame->commandState);
    }
    void TearDown() override {
        // Deletes whatever file the record names as working file; if none was written,
        // wxRemoveFile just fails.
        if (frame) wxRemoveFile(wxString::FromUTF8(frame->record.workingFile));
    }
    FramePtr frame;
};

}  // namespace

TEST_F(NewProjectFixture, FormLayoutAndBindings) {
    EXPECT_EQ("Unsaved project", frame->headerLabel->GetLabel());
    ASSERT_EQ(7u, frame->labelControls.size());
    EXPECT_EQ(frame->headerLabel, frame->labelControls[0]);
    // labelControls[0] is the header, so these six labels sit at indices 1 to 6.
    const char* labels[] = {"Project name",           "Input file",
                            "Map nb of lines",        "Map nb of columns",
                            "Number of permutations", "Confidence level (%)"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(labels[i], frame->labelControls[i + 1]->GetLabel());
        EXPECT_TRUE(frame->labelControls[i + 1]->HasFlag(wxALIGN_CENTRE_HORIZONTAL));
    }

    const int projectIds[] = {ID_PROJECT_NAME, ID_INPUT_FILE, ID_BROWSE};
    const int settingIds[] = {ID_NB_LINES,       ID_NB_COLUMNS,        ID_NB_PERMUTATIONS,
                              ID_CONFIDENCE_LEVEL, ID_RESET_DEFAULTS, ID_ADVANCED_SETTINGS,
                              ID_START_COMPUTE};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(projectIds[i], frame->projectControls[i]->GetId());
    for (int i = 0; i < 7; ++i) EXPECT_EQ(settingIds[i], frame->settingControls[i]->GetId());
    EXPECT_EQ("Browse...", frame->projectControls[2]->GetLabel());
    EXPECT_EQ("Reset default settings", frame->settingControls[4]->GetLabel());
    EXPECT_EQ("Advanced settings...", frame->settingControls[5]->GetLabel());
    EXPECT_EQ("Start", frame->settingControls[6]->GetLabel());

    struct Binding {
        int id;
        std::string* target;
        // The validator's filterKind: the name and input fields use 0 and 2, which pass every key,
        // while the three count fields use 1, the digit filter.
        int kind;
    };
    const Binding bindings[] = {
        {ID_PROJECT_NAME, &frame->record.projectName, 0},
        {ID_INPUT_FILE, &frame->record.inputFile, 2},
        {ID_NB_LINES, &frame->record.nbLines, 1},
        {ID_NB_COLUMNS, &frame->record.nbColumns, 1},
        {ID_NB_PERMUTATIONS, &frame->record.nbPermutations, 1},
        {ID_CONFIDENCE_LEVEL, &frame->record.confidenceLevel, 3},
    };
    for (const Binding& b : bindings) {
        wxTextCtrl* text = field(frame.get(), b.id);
        ASSERT_NE(nullptr, text) << b.id;
        myValidator* validator = validatorOf(text);
        ASSERT_NE(nullptr, validator) << b.id;
        EXPECT_EQ(b.target, validator->target) << b.id;
        EXPECT_EQ(b.kind, validator->filterKind) << b.id;
        // Only the input file field is read-only.
        EXPECT_EQ(b.id == ID_INPUT_FILE, !text->IsEditable()) << b.id;
    }
    EXPECT_EQ("my_project", field(frame.get(), ID_PROJECT_NAME)->GetValue());

    // Tab order follows the creation order.
    std::vector<wxWindow*> order(frame->projectControls);
    order.insert(order.end(), frame->settingControls.begin(), frame->settingControls.end());
    // Labels and other children are skipped, so only the relative order of the ten form controls
    // counts: all project controls, then all setting controls, each in creation order.
    std::vector<wxWindow*> childOrder;
    for (wxWindow* child : frame->GetChildren())
        if (std::find(order.begin(), order.end(), child) != order.end())
            childOrder.push_back(child);
    EXPECT_EQ(order, childOrder);

    // The form has three columns and the window fits it.
    wxSizer* outer = frame->GetSizer();
    ASSERT_NE(nullptr, outer);
    ASSERT_EQ(2u, outer->GetItemCount());
    // The outer sizer's second item holds the form grid; the first is not checked.
    wxFlexGridSizer* grid = dynamic_cast<wxFlexGridSizer*>(outer->GetItem(1)->GetSizer());
    ASSERT_NE(nullptr, grid);
    EXPECT_EQ(3, grid->GetCols());
    // 24 items over 3 columns gives 8 rows.
    EXPECT_EQ(24u, grid->GetItemCount());
    const wxSize minimum = outer->GetMinSize();
    // A client area at least the sizer's minimum means no row or column of the form is cut off.
    EXPECT_GE(frame->GetClientSize().x, minimum.x);
    EXPECT_GE(frame->GetClientSize().y, minimum.y);
}

TEST_F(NewProjectFixture, DigitFilterTable) {
    wxTextCtrl* numeric = field(frame.get(), ID_NB_LINES);
    wxTextCtrl* name = field(frame.get(), ID_PROJECT_NAME);
    wxTextCtrl* input = field(frame.get(), ID_INPUT_FILE);
    struct Case {
        int key;
        bool numericPasses;
    };
    // In a count field, digits, '-' and '+' pass, while letters, '.' and space are dropped;
    // editing and control keys always pass, so Backspace, Tab, Enter and Escape still work.
    const Case cases[] = {
        {'0', true},         {'5', true},          {'9', true},
        {'a', false},        {'Z', false},         {'-', true},
        {'.', false},        {' ', false},         {'+', true},
        {WXK_BACK, true},    {WXK_TAB, true},      {WXK_RETURN, true},
        {WXK_DELETE, true},  {WXK_NUMPAD_TAB, true}, {WXK_NUMPAD_ENTER, true},
        {WXK_NUMPAD_DELETE, true}, {WXK_ESCAPE, true}, {WXK_CANCEL, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.numericPasses, passesOn(numeric, c.key)) << "key " << c.key;
        // The name and input fields apply no filter, so every key passes.
        EXPECT_TRUE(passesOn(name, c.key)) << "key " << c.key;
        EXPECT_TRUE(passesOn(input, c.key)) << "key " << c.key;
    }
}

TEST_F(NewProjectFixture, EscapeRestoresTheRecordValueAndMarksTheChange) {
    frame->SetCommandState(2);
    frame->record.nbLines = "100";
    frame->TransferDataToWindow();
    // Marking the project saved clears the " *" from the title, so a later change shows up as the
    // star coming back.
    frame->SetSaved(true);
    wxTextCtrl* numeric = field(frame.get(), ID_NB_LINES);
    numeric->ChangeValue("42");  // typed, not yet transferred
    EXPECT_EQ("Tarnivo", frame->GetTitle());

    wxKeyEvent escape(wxEVT_CHAR);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(numeric);
    // Sent through the control's handler chain so the validator receives it as a real keystroke
    // would.
    numeric->GetEventHandler()->ProcessEvent(escape);
    // Escape puts back the record's "100" over the typed "42"; the text changes, so the project is
    // marked changed.
    EXPECT_EQ("100", numeric->GetValue());
    EXPECT_EQ("100", frame->record.nbLines);
    EXPECT_EQ("Tarnivo *", frame->GetTitle());

    // Escape on a field that already shows its value changes nothing.
    frame->SetSaved(true);
    // The field already shows "100", so Escape changes no text and the title keeps no star.
    numeric->GetEventHandler()->ProcessEvent(escape);
    EXPECT_EQ("Tarnivo", frame->GetTitle());
}

TEST_F(NewProjectFixture, TypingThroughTheKeyboard) {
    frame->SetCommandState(2);
    wxTextCtrl* numeric = field(frame.get(), ID_NB_COLUMNS);
    wxTextCtrl* name = field(frame.get(), ID_PROJECT_NAME);
    numeric->ChangeValue("");
    name->ChangeValue("");
    frame->Raise();
    flushEvents();

    wxUIActionSimulator sim;
    numeric->SetFocus();
    flushEvents();
    // Each character is filtered on its own: '1', '-', '2', '3' pass and 'a', '.' are dropped,
    // giving "1-23".
    sim.Text("1a-2.3");
    flushEvents();
    // The skip applies only when the field neither has focus nor received text; otherwise the
    // checks run.
    if (!numeric->HasFocus() && numeric->GetValue().empty())
        GTEST_SKIP() << "the X server gives no keyboard focus here";
    EXPECT_EQ("1-23", numeric->GetValue());
    sim.Char(WXK_BACK);
    flushEvents();
    EXPECT_EQ("1-2", numeric->GetValue());

    name->SetFocus();
    flushEvents();
    sim.Text("a-1.b");
    flushEvents();
    EXPECT_EQ("a-1.b", name->GetValue());
    EXPECT_EQ("Tarnivo *", frame->GetTitle());
}

TEST_F(NewProjectFixture, TextInsertedWithoutKeysIsFilteredToo) {
    frame->SetCommandState(2);
    wxTextCtrl* numeric = field(frame.get(), ID_NB_PERMUTATIONS);
    numeric->SetValue("");
    frame->SetSaved(true);
    numeric->WriteText("12.5e-3");  // no character events
    // The whole insertion is refused rather than filtered per character: filtering alone would
    // have left "125-3", yet the field stays empty and no change is recorded.
    EXPECT_EQ("", numeric->GetValue());
    EXPECT_EQ("Tarnivo", frame->GetTitle());  // nothing changed
    numeric->WriteText("125");
    EXPECT_EQ("125", numeric->GetValue());
    // Copies the field text into the bound record string.
    frame->TransferDataFromWindow();
    EXPECT_EQ("125", frame->record.nbPermutations);
}

TEST_F(NewProjectFixture, TransferChangesRaiseTextChangedOnlyWhenTheTextDiffers) {
    frame->SetSaved(true);
    // The record and the fields already agree, so the transfer changes no text and the project
    // stays saved.
    frame->TransferDataToWindow();  // nothing differs
    EXPECT_TRUE(frame->isSaved);
    frame->record.projectName = "renamed";
    // The new name differs from the field, so writing it marks the project unsaved.
    frame->TransferDataToWindow();
    EXPECT_FALSE(frame->isSaved);
    EXPECT_EQ("renamed", field(frame.get(), ID_PROJECT_NAME)->GetValue());
    EXPECT_EQ("Tarnivo *", frame->GetTitle());
}

TEST(ProjectForm, ValidatorCreatedByNameAndCopies) {
    // Built by class name through wxWidgets run-time type info, which needs the default
    // constructor: filter 0, no target.
    wxObject* created = wxCreateDynamicObject("myValidator");
    ASSERT_NE(nullptr, created);
    myValidator* byName = dynamic_cast<myValidator*>(created);
    ASSERT_NE(nullptr, byName);
    EXPECT_EQ(0, byName->filterKind);
    EXPECT_EQ(nullptr, byName->target);
    EXPECT_TRUE(wxClassInfo::FindClass("myValidator")->IsKindOf(wxCLASSINFO(wxValidator)));
    // Without a window and a target both transfers report failure, while validation accepts.
    EXPECT_FALSE(byName->TransferToWindow());  // no window, no target
    EXPECT_FALSE(byName->TransferFromWindow());
    EXPECT_TRUE(byName->Validate(nullptr));
    delete byName;

    std::string text = "abc";
    myValidator original(1, &text);
    // The clone keeps the filter kind and points at the same string, not a copy of it.
    std::unique_ptr<myValidator> copy(static_cast<myValidator*>(original.Clone()));
    EXPECT_EQ(1, copy->filterKind);
    EXPECT_EQ(&text, copy->target);

    // A validator on something other than a text field transfers nothing.
    wxFrame* host = new wxFrame(nullptr, wxID_ANY, "host");
    wxButton* button = new wxButton(host, wxID_ANY, "b");
    // The button gets its own copy of this temporary validator.
    button->SetValidator(myValidator(0, &text));
    // A button is not a text field, so the transfer reports failure.
    EXPECT_FALSE(button->GetValidator()->TransferToWindow());
    host->Destroy();
    // Destroy only schedules deletion; flushing the events completes it before the test ends.
    flushEvents();
}

TEST_F(NewProjectFixture, TextOfOtherWindowsDoesNotMarkTheProject) {
    frame->SetSaved(true);
    // A top-level child such as the help window, with a text field.
    wxFrame* other = new wxFrame(frame.get(), wxID_ANY, "other");
    wxTextCtrl* search = new wxTextCtrl(other, wxID_ANY, "");
    search->SetValue("typed in another window");
    EXPECT_TRUE(frame->isSaved);
    EXPECT_EQ("Tarnivo", frame->GetTitle());
    other->Destroy();
    flushEvents();
    // The form's own fields still do.
    wxTextCtrl* name = dynamic_cast<wxTextCtrl*>(frame->FindWindow(ID_PROJECT_NAME));
    name->SetValue("typed in the form");
    EXPECT_EQ("Tarnivo *", frame->GetTitle());
}

TEST_F(NewProjectFixture, FieldsShowTheirUsualContentWhole) {
    // What the fields usually hold: a project name, a map size, a number of
    // permutations.
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {ID_PROJECT_NAME, "lynx_2025_north"},
        {ID_NB_LINES, "1000"},
        {ID_NB_PERMUTATIONS, "100000"},
        {ID_CONFIDENCE_LEVEL, "0.05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        wxTextCtrl* text = field(frame.get(), c.id);
        ASSERT_NE(nullptr, text);
        // The field's client width must be at least the pixel width of the text, so the sample
        // value shows whole.
        EXPECT_GE(text->GetClientSize().x, text->GetTextExtent(c.text).x);
    }
    // Every control of the form lies inside the window.
    const wxRect client(wxPoint(0, 0), frame->GetClientSize());
    for (wxWindow* child : frame->projectControls) EXPECT_TRUE(client.Contains(child->GetRect()));
    for (wxWindow* child : frame->settingControls) EXPECT_TRUE(client.Contains(child->GetRect()));
}
