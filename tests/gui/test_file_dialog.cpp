// The file dialogs hand over the file the user chose: the path the dialog
// reports, also when it was typed into the location field and points
// outside the folder the dialog was showing.
#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

#include "gui/file_dialog.h"
#include "gui/ids.h"
#include "gui/wx_text.h"
#include "gui_test_util.h"
#include "project/project_file.h"

using namespace guitest;

TEST(ChosenPath, IsThePathTheDialogReportsAndOtherwiseFolderAndName) {
    const std::string latin1Folder = "/data/donn\xE9" "es";
    struct Case {
        const char* name;
        wxString reported, directory, filename, expected;
    };
    const Case cases[] = {
        {"typed absolute path in another folder", "/elsewhere/example.txt", "/shown",
         "example.txt", "/elsewhere/example.txt"},
        {"name chosen in the folder shown", "/shown/example.txt", "/shown", "example.txt",
         "/shown/example.txt"},
        {"no reported path: folder and relative name", "", "/shown", "example.txt",
         "/shown/example.txt"},
        {"no reported path: a name that is itself absolute", "", "/shown", "/typed/p.tnv",
         "/typed/p.tnv"},
        {"a name with spaces", "", "/my data", "field season 2.txt", "/my data/field season 2.txt"},
        {"a reported name with spaces", "/my data/field season 2.txt", "/shown", "x.txt",
         "/my data/field season 2.txt"},
        {"a Latin-1 folder", "", pathToWx(latin1Folder), "g.txt", pathToWx(latin1Folder + "/g.txt")},
        {"nothing chosen", "", "/shown", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.expected.fn_str()),
                  std::string(chosenPath(c.reported, c.directory, c.filename).fn_str()));
    }
    // The Latin-1 folder keeps its bytes on the way back to the core.
    EXPECT_EQ(latin1Folder + "/g.txt",
              pathFromWx(chosenPath("", pathToWx(latin1Folder), "g.txt")));
}

namespace {

const char* const kFour =
    "A1\t0\t0\t1\t2\t3\t3\nA2\t10\t0\t1\t1\t3\t4\n"
    "A3\t0\t10\t2\t2\t-1\t4\nA4\t10\t10\t2\t1\t4\t4\n";
const char* const kFive =
    "B1\t0\t0\t1\t2\t3\t3\nB2\t10\t0\t1\t1\t3\t4\n"
    "B3\t0\t10\t2\t2\t-1\t4\nB4\t10\t10\t2\t1\t4\t4\nB5\t5\t5\t1\t1\t3\t3\n";

std::string header(const std::string& name, const std::string& input) {
    return name + "\r\n" + input +
           "\r\nfalse\r\n0\r\n200\r\n5\r\n7\r\n10\r\n2\r\n3\r\n0\r\n0\r\n#\r\n";
}

// Lets the real file dialogs show and answers every message box with OK,
// keeping their captions.
class RealFileDialogs : public wxModalDialogHook {
public:
    RealFileDialogs() { Register(); }
    std::vector<std::string> captions;
    // The file dialog while it is shown.
    wxFileDialog* fileDialog = nullptr;

protected:
    int Enter(wxDialog* dialog) override {
        if (wxFileDialog* chooser = wxDynamicCast(dialog, wxFileDialog)) {
            fileDialog = chooser;
            return wxID_NONE;
        }
        if (wxMessageDialog* box = wxDynamicCast(dialog, wxMessageDialog)) {
            captions.push_back(std::string(box->GetCaption().utf8_str()));
            return wxID_OK;
        }
        ADD_FAILURE() << "unexpected dialog";
        return wxID_CANCEL;
    }
    void Exit(wxDialog* dialog) override {
        if (dialog == fileDialog) fileDialog = nullptr;
    }
};

// Once the next file dialog shows, does what a user does who types a path:
// (open) Ctrl-L and the path into the location field, or (save) the path
// over the proposed name; then Enter. A dialog still open after that is
// cancelled, so a test never hangs.
class TypeIntoFileDialog {
public:
    TypeIntoFileDialog(const RealFileDialogs& hook, const std::string& path, bool save)
        : hook_(hook), path_(path), save_(save) {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
        timer_.Start(100);
    }
    ~TypeIntoFileDialog() { timer_.Stop(); }

    bool typed() const { return typed_; }
    wxString folderShown() const { return folderShown_; }

private:
    wxFileDialog* ShownDialog() const {
        wxFileDialog* dialog = hook_.fileDialog;
        return dialog != nullptr && dialog->IsShown() ? dialog : nullptr;
    }

    void Step() {
        wxFileDialog* dialog = ShownDialog();
        if (dialog == nullptr) return;
        ++ticks_;
        if (ticks_ == 5) {
            // The chooser has loaded its folder: type.
            folderShown_ = dialog->GetDirectory();
            wxUIActionSimulator sim;
            const wxRect area = dialog->GetScreenRect();
            sim.MouseMove(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + 10);
            wxYield();
            dialog->Raise();
            wxYield();
            if (save_) {
                sim.Char('a', wxMOD_CONTROL);
            } else {
                sim.Char('l', wxMOD_CONTROL);
            }
            wxYield();
            wxMilliSleep(200);
            wxYield();
            sim.Text(path_.c_str());
            wxYield();
            wxMilliSleep(300);
            wxYield();
            sim.Char(WXK_RETURN);
            wxYield();
            typed_ = true;
        } else if (ticks_ > 30 && attempts_ < 3) {
            // A busy machine may lose typed keys: the chooser is still
            // open, so type the path again.
            ++attempts_;
            ticks_ = 4;
        } else if (ticks_ > 30) {
            ADD_FAILURE() << "the file dialog did not take the typed path";
            dialog->EndModal(wxID_CANCEL);
        }
    }

    const RealFileDialogs& hook_;
    std::string path_;
    bool save_;
    wxTimer timer_;
    int ticks_ = 0;
    int attempts_ = 0;
    bool typed_ = false;
    wxString folderShown_;
};

struct TypedPathFixture : public ::testing::Test {
    void SetUp() override {
        frame = makeFrame();
        wxFileName::Mkdir(wxString::FromUTF8(dir.file("shown")), 0700);
        wxFileName::Mkdir(wxString::FromUTF8(dir.file("typed")), 0700);
        shownGenotypes = writeFile(dir.file("shown/example.txt"), kFour);
        typedGenotypes = writeFile(dir.file("typed/example.txt"), kFive);
    }
    // A project in the "shown" folder, open, with its genotype file there.
    void openShownProject() {
        shownProject = writeFile(dir.file("shown/p.tnv"), header("shown", shownGenotypes));
        bool opened = false;
        WITHOUT_BOX(opened = frame->OpenProjectFile(wxString::FromUTF8(shownProject)));
        ASSERT_TRUE(opened);
    }
    TempDir dir;
    FramePtr frame;
    std::string shownGenotypes, typedGenotypes, shownProject;
};

}  // namespace

TEST_F(TypedPathFixture, BrowseLoadsTheTypedFileNotItsNamesakeInTheFolderShown) {
    openShownProject();
    RealFileDialogs hook;
    TypeIntoFileDialog user(hook, typedGenotypes, false);
    sendCommand(frame.get(), ID_BROWSE, true);
    ASSERT_TRUE(user.typed());
    // The dialog started in the current genotype file's folder.
    EXPECT_EQ(dir.file("shown"), std::string(user.folderShown().utf8_str()));
    EXPECT_EQ(typedGenotypes, frame->record.inputFile);
    EXPECT_EQ("5", frame->record.nbIndividuals);
    ASSERT_TRUE(frame->coordinates);
    EXPECT_EQ(5, frame->coordinates->nx);
    EXPECT_EQ(std::vector<std::string>{"Correct file"}, hook.captions);
}

TEST_F(TypedPathFixture, OpenOpensTheTypedProjectNotItsNamesakeInTheFolderShown) {
    openShownProject();
    const std::string typedProject =
        writeFile(dir.file("typed/p.tnv"), header("typed", typedGenotypes));
    RealFileDialogs hook;
    TypeIntoFileDialog user(hook, typedProject, false);
    sendCommand(frame.get(), ID_OPEN_PROJECT);
    ASSERT_TRUE(user.typed());
    // The dialog started in the current project's folder.
    EXPECT_EQ(dir.file("shown"), std::string(user.folderShown().utf8_str()));
    EXPECT_EQ(typedProject, frame->record.workingFile);
    EXPECT_EQ("typed", frame->record.projectName);
    EXPECT_EQ("5", frame->record.nbIndividuals);
}

TEST_F(TypedPathFixture, SaveAsWritesTheTypedPathNotItsNamesakeInTheFolderShown) {
    openShownProject();
    const std::string before = readFile(shownProject);
    const std::string typedProject = dir.file("typed/p.tnv");
    frame->record.projectName = "renamed";
    frame->TransferDataToWindow();
    RealFileDialogs hook;
    TypeIntoFileDialog user(hook, typedProject, true);
    sendCommand(frame.get(), ID_SAVE_AS);
    ASSERT_TRUE(user.typed());
    EXPECT_EQ(dir.file("shown"), std::string(user.folderShown().utf8_str()));
    EXPECT_EQ(typedProject, frame->record.workingFile);
    EXPECT_EQ(before, readFile(shownProject));
    EXPECT_EQ("renamed\r\n", readFile(typedProject).substr(0, 9));
}
