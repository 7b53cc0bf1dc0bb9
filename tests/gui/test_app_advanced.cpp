// The Advanced settings dialog, driven through its real modal loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "genotypes/heterozygote_deficit.h"
#include "gui/advanced_dialog.h"
#include "gui/ids.h"
#include "gui/project_form.h"
#include "gui_test_util.h"

using namespace guitest;

namespace {

// Four tab-separated rows whose exact values the deficit test relies on: it expects F_IS 0.167 and
// the figures printed from them, so changing any entry changes that expected text.
const char* const kSquare =
    "A1\t0\t0\t1\t2\t3\t3\nA2\t10\t0\t1\t1\t3\t4\n"
    "A3\t0\t10\t2\t2\t-1\t4\nA4\t10\t10\t2\t1\t4\t4\n";

// Each test starts from a new project whose file was browsed and accepted; the tests assume the
// state this leaves, which SetUp checks as commandState 2.
struct AdvancedFixture : public ::testing::Test {
    void SetUp() override {
        frame = makeFrame();
        sendCommand(frame.get(), ID_NEW_PROJECT);
        const std::string path = writeFile(dir.file("square.txt"), kSquare);
        // The file dialog is answered with the path, and the message box is matched on its caption
        // alone: an empty prefix matches any message.
        wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ExpectFileDialog(path),
                      ExpectMessageBox("Correct file", "").StartingWith());
        ASSERT_EQ(2, frame->commandState);
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the frame and its record still exist
        // when the working file is removed.
        if (frame) wxRemoveFile(wxString::FromUTF8(frame->record.workingFile));
    }

    // Clicks "Advanced settings..." and runs `inside` once the dialog's
    // modal loop runs; `inside` must end the loop.
    void runDialog(std::function<void(myAdvancedDialog*)> inside) {
        bool ran = false;
        // The queued call runs only when events are processed, which happens inside the dialog's
        // modal loop; if the command opens no loop the call is still pending when ran is checked,
        // and the test fails there.
        frame->CallAfter([&]() {
            myAdvancedDialog* dialog = dynamic_cast<myAdvancedDialog*>(frame->advancedDialog);
            ran = true;
            if (dialog == nullptr || !dialog->IsModal()) {
                ADD_FAILURE() << "the dialog is not shown modally";
                if (dialog != nullptr) dialog->EndModal(wxID_OK);
                return;
            }
            // inside is expected to end the loop through OK or the close box; a dialog left modal
            // is ended here with OK so the command can return instead of blocking the test.
            inside(dialog);
            if (dialog->IsModal()) {
                ADD_FAILURE() << "the dialog is still open";
                dialog->EndModal(wxID_OK);
            }
        });
        // sendCommand returns only after the modal loop ends, so the checks below see the state
        // after the dialog closed, with the frame's pointer to it already cleared.
        sendCommand(frame.get(), ID_ADVANCED_SETTINGS, true);
        EXPECT_TRUE(ran);
        EXPECT_EQ(nullptr, frame->advancedDialog);
        flushEvents();
    }

    // The event goes to the button's own handler and travels up from there, as a real click would;
    // the ASSERT only returns from click, not from the test.
    static void click(wxWindow* dialog, int id) {
        wxWindow* button = dialog->FindWindow(id);
        ASSERT_NE(nullptr, button);
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }

    // dir is declared before frame, so frame is destroyed first and the window is gone before the
    // folder and its files are removed.
    TempDir dir;
    FramePtr frame;
};

}  // namespace

TEST_F(AdvancedFixture, ShowsTheRecordAndOkStoresTypedValues) {
    // Marked saved first, so a star in the title can only come from the dialog.
    frame->SetSaved(true);
    runDialog([&](myAdvancedDialog* dialog) {
        EXPECT_EQ("Advanced settings", dialog->GetTitle());
        EXPECT_EQ("dialog", dialog->GetName());
        EXPECT_EQ(0, dialog->GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);
        // The values of a new project; the reset test expects the same four after reset.
        EXPECT_EQ("7", dialog->maxBandwidthField->GetValue());
        EXPECT_EQ("10", dialog->precisionField->GetValue());
        EXPECT_EQ("0", dialog->randomSeedField->GetValue());
        EXPECT_EQ("0", dialog->deltaField->GetValue());
        // Filling the fields is no change of the project.
        EXPECT_EQ("Tarnivo", frame->GetTitle());
        // Whole numbers, but the precision is a decimal number.
        const std::pair<wxTextCtrl*, int> kinds[] = {{dialog->maxBandwidthField, 1},
                                                     {dialog->precisionField, 3},
                                                     {dialog->randomSeedField, 1},
                                                     {dialog->deltaField, 1}};
        for (const auto& kind : kinds) {
            myValidator* v = dynamic_cast<myValidator*>(kind.first->GetValidator());
            ASSERT_NE(nullptr, v);
            EXPECT_EQ(kind.second, v->filterKind);
        }
        EXPECT_EQ("Reset default settings", dialog->FindWindow(ID_RESET_ADVANCED)->GetLabel());
        EXPECT_EQ("OK", dialog->FindWindow(wxID_OK)->GetLabel());
        // With no Cancel button the only ways out are OK and the close box.
        EXPECT_EQ(nullptr, dialog->FindWindow(wxID_CANCEL));
        // ChangeValue raises no text event, so only what OK stores is tested here.
        dialog->precisionField->ChangeValue("3");
        click(dialog, wxID_OK);
    });
    EXPECT_EQ("3", frame->record.precision);
    // The untouched field keeps the value that was shown.
    EXPECT_EQ("7", frame->record.maxBandwidth);
}

TEST_F(AdvancedFixture, TheCloseBoxDropsWhatWasTyped) {
    runDialog([&](myAdvancedDialog* dialog) {
        dialog->deltaField->ChangeValue("99");
        dialog->Close();
    });
    // The close box ends the loop without storing: delta stays at the new project's 0.
    EXPECT_EQ("0", frame->record.delta);
}

TEST_F(AdvancedFixture, ResetShowsTheDerivedValuesAndKeepsThemInTheRecord) {
    // Values that differ from the defaults, so the effect of reset can be seen.
    frame->record.maxBandwidth = "1";
    frame->record.precision = "2";
    frame->record.randomSeed = "3";
    frame->record.delta = "4";
    runDialog([&](myAdvancedDialog* dialog) {
        EXPECT_EQ("1", dialog->maxBandwidthField->GetValue());
        dialog->randomSeedField->ChangeValue("55");
        // Marked saved after typing, so the star seen after reset comes from reset alone.
        frame->SetSaved(true);
        click(dialog, ID_RESET_ADVANCED);  // travels on to the main window
        EXPECT_EQ("7", dialog->maxBandwidthField->GetValue());
        EXPECT_EQ("10", dialog->precisionField->GetValue());
        EXPECT_EQ("0", dialog->randomSeedField->GetValue());
        EXPECT_EQ("0", dialog->deltaField->GetValue());
        EXPECT_EQ("Tarnivo *", frame->GetTitle());
        dialog->Close();
    });
    // The dialog was left through the close box, yet the record holds the reset values: reset
    // writes to the record at once, while the typed seed 55 is gone.
    EXPECT_EQ("7", frame->record.maxBandwidth);
    EXPECT_EQ("10", frame->record.precision);
    EXPECT_EQ("0", frame->record.randomSeed);
    EXPECT_EQ("0", frame->record.delta);
}

TEST_F(AdvancedFixture, EmptyRecordFieldsOpenWithoutMarkingTheProject) {
    frame->record.maxBandwidth.clear();
    frame->record.precision.clear();
    frame->record.randomSeed.clear();
    frame->record.delta.clear();
    // Empty fields in the record: neither opening the dialog nor OK with the fields as filled may
    // mark the project.
    frame->SetSaved(true);
    runDialog([&](myAdvancedDialog* dialog) {
        EXPECT_EQ("Tarnivo", frame->GetTitle());
        click(dialog, wxID_OK);
    });
    EXPECT_EQ("Tarnivo", frame->GetTitle());
}

namespace {

// The labels in the order the choice shows them, as UTF-8.
std::vector<std::string> items(wxChoice* choice) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < choice->GetCount(); ++i)
        names.push_back(std::string(choice->GetString(i).utf8_str()));
    return names;
}

// Item 1 of each of the three choices: what OK stores after item 1 is picked in each, and a
// combination that matches neither method.
ComputationOptions allOthers() {
    ComputationOptions o;
    o.streams = RandomStreams::rows;
    o.resampling = Resampling::individuals;
    o.searchStart = SearchStart::maximum;
    return o;
}

// The user picks an item: the selection and the event a click raises.
void pick(wxChoice* choice, int index) {
    // SetSelection raises no event by itself, so the event of a user's click is sent as well,
    // carrying the index.
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

TEST_F(AdvancedFixture, ANewProjectHasTheRecommendedMethod) {
    EXPECT_EQ(newProjectOptions(), frame->record.options);
}

TEST_F(AdvancedFixture, TheChoicesShowTheRecordsOptions) {
    ComputationOptions rows = newProjectOptions();
    rows.streams = RandomStreams::rows;
    struct Case {
        ComputationOptions options;
        int method;  // wxNOT_FOUND: neither method
    };
    // Default options show method 1 and the new project's show method 0; rows differs from the new
    // project only in the streams and still shows method 0, while allOthers shows neither.
    const Case cases[] = {
        {ComputationOptions(), 1},
        {newProjectOptions(), 0},
        {rows, 0},  // the streams are not the method's
        {allOthers(), wxNOT_FOUND},
    };
    for (const Case& c : cases) {
        frame->record.options = c.options;
        // The dialog is opened again for each case, after that case's options were put in the
        // record.
        runDialog([&](myAdvancedDialog* dialog) {
            ASSERT_NE(nullptr, dialog->methodChoice);
            ASSERT_NE(nullptr, dialog->streamsChoice);
            ASSERT_NE(nullptr, dialog->resamplingChoice);
            ASSERT_NE(nullptr, dialog->searchStartChoice);
            EXPECT_EQ((std::vector<std::string>{"recommended", "original"}),
                      items(dialog->methodChoice));
            EXPECT_EQ((std::vector<std::string>{"sequence", "rows"}),
                      items(dialog->streamsChoice));
            EXPECT_EQ((std::vector<std::string>{"gene copies", "individuals"}),
                      items(dialog->resamplingChoice));
            EXPECT_EQ((std::vector<std::string>{"previous cell, down to 0", "maximum bandwidth",
                                                "previous cell, at least precision"}),
                      items(dialog->searchStartChoice));
            // The selected index equals the enum value, so the item order must follow the enum
            // order.
            EXPECT_EQ(c.method, dialog->methodChoice->GetSelection());
            EXPECT_EQ(static_cast<int>(c.options.streams), dialog->streamsChoice->GetSelection());
            EXPECT_EQ(static_cast<int>(c.options.resampling),
                      dialog->resamplingChoice->GetSelection());
            EXPECT_EQ(static_cast<int>(c.options.searchStart),
                      dialog->searchStartChoice->GetSelection());
            // Each label is looked up among the dialog's direct children as a static text with
            // exactly this text.
            for (const char* label : {"Method", "Random streams", "Resampling", "Search start"}) {
                bool found = false;
                for (wxWindow* child : dialog->GetChildren())
                    found = found || (dynamic_cast<wxStaticText*>(child) != nullptr &&
                                      child->GetLabel() == label);
                EXPECT_TRUE(found) << label;
            }
            click(dialog, wxID_OK);
        });
        // OK with nothing picked stores the options as they were shown, so each case makes a round
        // trip through the choices.
        EXPECT_EQ(c.options, frame->record.options);
    }
}

TEST_F(AdvancedFixture, OkStoresThePickedOptionsAndMarksTheProject) {
    frame->SetSaved(true);
    runDialog([&](myAdvancedDialog* dialog) {
        EXPECT_EQ("Tarnivo", frame->GetTitle());  // filling the fields changes nothing
        pick(dialog->streamsChoice, 1);
        // The pick alone marks the project, before OK.
        EXPECT_EQ("Tarnivo *", frame->GetTitle());
        pick(dialog->resamplingChoice, 1);
        pick(dialog->searchStartChoice, 1);
        // After the three picks the combination matches no method, so the method choice shows
        // none.
        EXPECT_EQ(wxNOT_FOUND, dialog->methodChoice->GetSelection());
        // Nothing reaches the record before OK.
        EXPECT_EQ(newProjectOptions(), frame->record.options);
        click(dialog, wxID_OK);
    });
    EXPECT_EQ(allOthers(), frame->record.options);
}

// Picking a method sets the choices it stands for; changing one of them
// shows the method they make, if any.
TEST_F(AdvancedFixture, TheMethodChoiceSetsAndFollowsTheOthers) {
    frame->record.options = allOthers();
    runDialog([&](myAdvancedDialog* dialog) {
        EXPECT_EQ(wxNOT_FOUND, dialog->methodChoice->GetSelection());
        frame->SetSaved(true);
        // Picking original from a combination of no method sets all of its choices.
        pick(dialog->methodChoice, 1);
        EXPECT_EQ("Tarnivo *", frame->GetTitle());
        EXPECT_EQ(methodOptions(Method::original), dialog->ChosenOptions());
        pick(dialog->methodChoice, 0);
        // Picking recommended gives exactly the new project's options, streams included, although
        // the streams do not decide which method is shown.
        EXPECT_EQ(newProjectOptions(), dialog->ChosenOptions());
        // Search start 0 with recommended's other choices matches no method; gene copies then
        // makes original's combination, and the method choice follows to item 1.
        pick(dialog->searchStartChoice, 0);
        EXPECT_EQ(wxNOT_FOUND, dialog->methodChoice->GetSelection());
        pick(dialog->resamplingChoice, 0);
        EXPECT_EQ(1, dialog->methodChoice->GetSelection());
        click(dialog, wxID_OK);
    });
    // OK stores the combination reached through the choices, which is original's.
    EXPECT_EQ(methodOptions(Method::original), frame->record.options);
}

TEST_F(AdvancedFixture, TheCloseBoxDropsThePickedOptions) {
    runDialog([&](myAdvancedDialog* dialog) {
        pick(dialog->methodChoice, 1);
        pick(dialog->searchStartChoice, 1);
        dialog->Close();
    });
    // The close box drops both picks: the record keeps the new project's options.
    EXPECT_EQ(newProjectOptions(), frame->record.options);
}

TEST_F(AdvancedFixture, ResetPutsTheRecommendedMethodBack) {
    frame->record.options = allOthers();
    runDialog([&](myAdvancedDialog* dialog) {
        pick(dialog->streamsChoice, 0);  // picked, then reset anyway
        frame->SetSaved(true);
        click(dialog, ID_RESET_ADVANCED);
        // Reset writes the record before OK, and the dialog shows the same options with the
        // recommended method selected.
        EXPECT_EQ(newProjectOptions(), frame->record.options);
        EXPECT_EQ(newProjectOptions(), dialog->ChosenOptions());
        EXPECT_EQ(0, dialog->methodChoice->GetSelection());
        EXPECT_EQ("Tarnivo *", frame->GetTitle());
        // This pick after reset goes through OK, so the record ends as the recommended options
        // with gene copies.
        pick(dialog->resamplingChoice, 0);
        click(dialog, wxID_OK);
    });
    ComputationOptions expected = newProjectOptions();
    expected.resampling = Resampling::geneCopies;
    EXPECT_EQ(expected, frame->record.options);
}

TEST_F(AdvancedFixture, AHeterozygoteDeficitIsToldUnderTheResamplingChoice) {
    // The square's genotypes: F_IS 1/6. Resampling individuals (the new
    // project's): what it means, no advice; gene copies picked: the warning.
    ASSERT_TRUE(deficitTooLarge(frame->heterozygoteDeficit));
    auto label = [](myAdvancedDialog* dialog) {
        std::string text(dialog->deficitWarning->GetLabel().utf8_str());
        std::replace(text.begin(), text.end(), '\n', ' ');  // wrapped
        return text;
    };
    runDialog([&](myAdvancedDialog* dialog) {
        ASSERT_NE(nullptr, dialog->deficitWarning);
        // Only the leading figures are fixed here; the rest is compared with deficitNote's own
        // text.
        EXPECT_EQ("F_IS = 0.167 (observed heterozygosity 0.42, expected 0.50). " +
                      deficitNote(frame->heterozygoteDeficit, true),
                  label(dialog));
        EXPECT_NE(std::string::npos, label(dialog).find("Wahlund effect"));
        EXPECT_EQ(std::string::npos, label(dialog).find("resampling individuals keeps"));
        EXPECT_TRUE(dialog->deficitWarning->IsShown());
        // Item 0, gene copies, adds the warning to the same label.
        pick(dialog->resamplingChoice, 0);
        EXPECT_NE(std::string::npos, label(dialog).find(kDeficitWarning)) << label(dialog);
        click(dialog, wxID_OK);
    });
    // The status line follows the resampling kept.
    const std::string status(frame->GetStatusBar()->GetStatusText(0).utf8_str());
    // With gene copies kept, the status line advises resampling individuals.
    EXPECT_EQ("F_IS = 0.167 > 0.05: resample individuals", status);

    // The same rows without their last two columns, giving a deficit under the limit.
    const std::string balanced = writeFile(dir.file("balanced.txt"),
                                           "A1\t0\t0\t1\t2\nA2\t10\t0\t1\t1\nA3\t0\t10\t2\t2\n"
                                           "A4\t10\t10\t2\t1\n");
    // Browsing again within the open project brings the same two dialogs.
    wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ExpectFileDialog(balanced),
                  ExpectMessageBox("Correct file", "").StartingWith());
    ASSERT_FALSE(deficitTooLarge(frame->heterozygoteDeficit));
    runDialog([&](myAdvancedDialog* dialog) {
        // With no deficit over the limit the dialog creates no label at all, so the pointer is
        // null rather than the label hidden.
        EXPECT_EQ(nullptr, dialog->deficitWarning);
        click(dialog, wxID_OK);
    });
}
