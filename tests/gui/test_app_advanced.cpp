// The Advanced settings dialog, driven through its real modal loop.
#include <gtest/gtest.h>

#include <functional>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "gui/advanced_dialog.h"
#include "gui/ids.h"
#include "gui/project_form.h"
#include "gui_test_util.h"

using namespace guitest;

namespace {

const char* const kSquare =
    "A1\t0\t0\t1\t2\t3\t3\nA2\t10\t0\t1\t1\t3\t4\n"
    "A3\t0\t10\t2\t2\t-1\t4\nA4\t10\t10\t2\t1\t4\t4\n";

struct AdvancedFixture : public ::testing::Test {
    void SetUp() override {
        frame = makeFrame();
        sendCommand(frame.get(), ID_NEW_PROJECT);
        const std::string path = writeFile(dir.file("square.txt"), kSquare);
        wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ExpectFileDialog(path),
                      ExpectMessageBox("Correct file", "").StartingWith());
        ASSERT_EQ(2, frame->commandState);
    }
    void TearDown() override {
        if (frame) wxRemoveFile(wxString::FromUTF8(frame->record.workingFile));
    }

    // Clicks "Advanced settings..." and runs `inside` once the dialog's
    // modal loop runs; `inside` must end the loop.
    void runDialog(std::function<void(myAdvancedDialog*)> inside) {
        bool ran = false;
        frame->CallAfter([&]() {
            myAdvancedDialog* dialog = dynamic_cast<myAdvancedDialog*>(frame->advancedDialog);
            ran = true;
            if (dialog == nullptr || !dialog->IsModal()) {
                ADD_FAILURE() << "the dialog is not shown modally";
                if (dialog != nullptr) dialog->EndModal(wxID_OK);
                return;
            }
            inside(dialog);
            if (dialog->IsModal()) {
                ADD_FAILURE() << "the dialog is still open";
                dialog->EndModal(wxID_OK);
            }
        });
        sendCommand(frame.get(), ID_ADVANCED_SETTINGS, true);
        EXPECT_TRUE(ran);
        EXPECT_EQ(nullptr, frame->advancedDialog);
        flushEvents();
    }

    static void click(wxWindow* dialog, int id) {
        wxWindow* button = dialog->FindWindow(id);
        ASSERT_NE(nullptr, button);
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }

    TempDir dir;
    FramePtr frame;
};

}  // namespace

TEST_F(AdvancedFixture, ShowsTheRecordAndOkStoresTypedValues) {
    frame->SetSaved(true);
    runDialog([&](myAdvancedDialog* dialog) {
        EXPECT_EQ("Advanced settings", dialog->GetTitle());
        EXPECT_EQ("dialog", dialog->GetName());
        EXPECT_EQ(0, dialog->GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);
        EXPECT_EQ("7", dialog->maxBandwidthField->GetValue());
        EXPECT_EQ("10", dialog->precisionField->GetValue());
        EXPECT_EQ("0", dialog->randomSeedField->GetValue());
        EXPECT_EQ("0", dialog->deltaField->GetValue());
        // Filling the fields counts as a change.
        EXPECT_EQ("Tarnivo *", frame->GetTitle());
        for (wxTextCtrl* text : {dialog->maxBandwidthField, dialog->precisionField,
                                 dialog->randomSeedField, dialog->deltaField}) {
            myValidator* v = dynamic_cast<myValidator*>(text->GetValidator());
            ASSERT_NE(nullptr, v);
            EXPECT_EQ(1, v->filterKind);
        }
        EXPECT_EQ("Reset default settings", dialog->FindWindow(ID_RESET_ADVANCED)->GetLabel());
        EXPECT_EQ("OK", dialog->FindWindow(wxID_OK)->GetLabel());
        EXPECT_EQ(nullptr, dialog->FindWindow(wxID_CANCEL));
        dialog->precisionField->ChangeValue("3");
        click(dialog, wxID_OK);
    });
    EXPECT_EQ("3", frame->record.precision);
    EXPECT_EQ("7", frame->record.maxBandwidth);
}

TEST_F(AdvancedFixture, TheCloseBoxDropsWhatWasTyped) {
    runDialog([&](myAdvancedDialog* dialog) {
        dialog->deltaField->ChangeValue("99");
        dialog->Close();
    });
    EXPECT_EQ("0", frame->record.delta);
}

TEST_F(AdvancedFixture, ResetShowsTheDerivedValuesAndKeepsThemInTheRecord) {
    frame->record.maxBandwidth = "1";
    frame->record.precision = "2";
    frame->record.randomSeed = "3";
    frame->record.delta = "4";
    runDialog([&](myAdvancedDialog* dialog) {
        EXPECT_EQ("1", dialog->maxBandwidthField->GetValue());
        dialog->randomSeedField->ChangeValue("55");
        frame->SetSaved(true);
        click(dialog, ID_RESET_ADVANCED);  // travels on to the main window
        EXPECT_EQ("7", dialog->maxBandwidthField->GetValue());
        EXPECT_EQ("10", dialog->precisionField->GetValue());
        EXPECT_EQ("0", dialog->randomSeedField->GetValue());
        EXPECT_EQ("0", dialog->deltaField->GetValue());
        EXPECT_EQ("Tarnivo *", frame->GetTitle());
        dialog->Close();
    });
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
    frame->SetSaved(true);
    runDialog([&](myAdvancedDialog* dialog) {
        EXPECT_EQ("Tarnivo", frame->GetTitle());
        click(dialog, wxID_OK);
    });
    EXPECT_EQ("Tarnivo", frame->GetTitle());
}
