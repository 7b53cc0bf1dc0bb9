// Paths that are not valid UTF-8 (a folder named in Latin-1, as old
// archives and some removable disks have them) through the GUI: the file
// dialogs hand them over as the library converts file names, and the
// project must be read from and written to those very bytes.
#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/strconv.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "gui/ids.h"
#include "gui_test_util.h"
#include "project/project_file.h"

using namespace guitest;

namespace {

// A file dialog that returns a path given as the bytes of a file name.
class ChooseBytes : public wxExpectModalBase<wxFileDialog, ChooseBytes> {
public:
    explicit ChooseBytes(const std::string& bytes) : bytes_(bytes) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        const wxString path(bytes_.c_str(), *wxConvFileName);
        EXPECT_FALSE(path.empty()) << "the library cannot name this file";
        EXPECT_EQ(std::string(path.fn_str()), bytes_) << "file name conversion does not round-trip";
        dialog->SetPath(path);
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "file dialog"; }

private:
    std::string bytes_;
};

const char* const kSquare =
    "A1\t0\t0\t1\t2\t3\t3\nA2\t10\t0\t1\t1\t3\t4\n"
    "A3\t0\t10\t2\t2\t-1\t4\nA4\t10\t10\t2\t1\t4\t4\n";

}  // namespace

TEST(SaveFaultPaths, ALatin1FolderIsReadAndWrittenByItsBytes) {
    TempDir dir;
    const std::string folder = dir.file("donn\xE9" "es");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string genotypes = writeFile(folder + "/g\xE8nes.txt", kSquare);
    FramePtr frame = makeFrame();
    sendCommand(frame.get(), ID_NEW_PROJECT);
    ASSERT_EQ(frame->commandState, 1);
    const std::string temporary = frame->record.workingFile;

    wxTEST_DIALOG(sendCommand(frame.get(), ID_BROWSE, true), ChooseBytes(genotypes),
                  ExpectMessageBox("Correct file", "").StartingWith());
    EXPECT_EQ(frame->commandState, 2);
    EXPECT_EQ(frame->record.inputFile, genotypes);

    const std::string project = folder + "/proj\xE9t.tnv";
    wxTEST_DIALOG(sendCommand(frame.get(), ID_SAVE_AS), ChooseBytes(project));
    EXPECT_EQ(frame->record.workingFile, project);
    ProjectHeader header;
    std::string error;
    ASSERT_TRUE(readProjectHeader(project, header, &error)) << error;
    EXPECT_EQ(header.inputFile, genotypes);  // the bytes chosen, as any path chosen in the form

    // Opened again through the Open dialog: the same project, the same data.
    sendCommand(frame.get(), ID_CLOSE_PROJECT);
    ASSERT_EQ(frame->commandState, 0);
    wxTEST_DIALOG(sendCommand(frame.get(), ID_OPEN_PROJECT), ChooseBytes(project));
    EXPECT_EQ(frame->commandState, 2);
    EXPECT_EQ(frame->record.workingFile, project);
    EXPECT_EQ(frame->record.inputFile, genotypes);
    EXPECT_EQ(std::string(frame->headerLabel->GetLabel().fn_str()), project);
    wxRemoveFile(wxString(temporary.c_str(), *wxConvFileName));
}
