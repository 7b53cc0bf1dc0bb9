// File > Import genotypes...: the dialog's preview, the file it writes, and
// the genotype file loaded into the project as "Browse..." does.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "gui/ids.h"
#include "gui/import_dialog.h"
#include "gui_test_util.h"

using namespace guitest;

namespace {

// GENEPOP input with four wolves and two loci, each genotype given as two three-digit alleles. The
// first name contains a space.
const char* const kGenepop =
    "Wolves\nLoc1, Loc2\nPop\nW 01 , 120124 098098\nW02 , 122122 000100\nW03 , 124126 102104\n"
    "W04 , 120120 098100\n";
// The coordinates table is keyed by the same names, "W 01" with its space included, as longitude
// and latitude.
const char* const kPlaces =
    "id,lon,lat\nW 01,6.12,45.90\nW02,6.31,46.02\nW03,6.05,45.71\nW04,6.20,45.80\n";

std::string text(const wxTextCtrl* control) { return std::string(control->GetValue().utf8_str()); }

// Fills the dialog, looks at the preview, then imports.
class ExpectImport : public wxExpectModalBase<myImportDialog, ExpectImport> {
public:
    // Only a reference to dir is kept, so the TempDir must outlive this expectation.
    ExpectImport(const TempDir& dir) : dir_(dir) {}

protected:
    // Sets the three file paths, then requires the preview and the written output to succeed. It
    // returns OK so that the command goes on to load the written file, which raises the "Correct
    // file" box.
    int OnInvoked(myImportDialog* dialog) const override {
        dialog->inputPicker->SetPath(wxString::FromUTF8(dir_.file("wolves.gen")));
        dialog->coordinatesPicker->SetPath(wxString::FromUTF8(dir_.file("places.csv")));
        dialog->outputPicker->SetPath(wxString::FromUTF8(dir_.file("wolves.txt")));
        EXPECT_TRUE(dialog->Preview()) << text(dialog->previewText);
        EXPECT_TRUE(dialog->WriteOutput());
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "the import dialog"; }

private:
    const TempDir& dir_;
};

TEST(ImportDialog, PreviewShowsCountsFirstIndividualsAndRange) {
    TempDir dir;
    writeFile(dir.file("wolves.gen"), kGenepop);
    writeFile(dir.file("places.csv"), kPlaces);
    FramePtr frame = makeFrame();
    myImportDialog* dialog = new myImportDialog(frame.get());
    dialog->Show();
    flushEvents();
    // With no input file, the preview fails. With the input but no coordinates, it fails too, and
    // its text says "no coordinates".
    EXPECT_FALSE(dialog->Preview());
    dialog->inputPicker->SetPath(wxString::FromUTF8(dir.file("wolves.gen")));
    EXPECT_FALSE(dialog->Preview());
    EXPECT_NE(text(dialog->previewText).find("no coordinates"), std::string::npos)
        << text(dialog->previewText);
    dialog->coordinatesPicker->SetPath(wxString::FromUTF8(dir.file("places.csv")));
    ASSERT_TRUE(dialog->Preview()) << text(dialog->previewText);
    const std::string shown = text(dialog->previewText);
    EXPECT_NE(shown.find("GENEPOP: 4 individuals, 2 loci."), std::string::npos) << shown;
    EXPECT_NE(shown.find("EPSG:32632"), std::string::npos) << shown;
    EXPECT_NE(shown.find("X from "), std::string::npos) << shown;
    // The space in "W 01" appears as an underscore in the preview, followed by two spaces.
    EXPECT_NE(shown.find("W_01  "), std::string::npos) << shown;
    // Format chosen by hand: the GENEPOP file is no table.
    dialog->formatChoice->SetSelection(3);
    EXPECT_FALSE(dialog->Preview());
    dialog->Destroy();
    flushEvents();
}

TEST(ImportDialog, ImportedFileIsLoadedAsBrowseLoadsIt) {
    TempDir dir;
    writeFile(dir.file("wolves.gen"), kGenepop);
    writeFile(dir.file("places.csv"), kPlaces);
    FramePtr frame = makeFrame();
    sendCommand(frame.get(), ID_NEW_PROJECT);
    ASSERT_EQ(1, frame->commandState);
    wxTEST_DIALOG(sendCommand(frame.get(), ID_IMPORT_GENOTYPES), ExpectImport(dir),
                  ExpectMessageBox("Correct file",
                                   "Your file has the correct format. It contains 4 individuals "
                                   "and 2 loci.",
                                   wxID_OK, wxOK | wxICON_INFORMATION));
    EXPECT_EQ(2, frame->commandState);
    // Besides the genotype file, the import leaves wolves.prj in the same folder.
    EXPECT_TRUE(wxFileExists(wxString::FromUTF8(dir.file("wolves.prj"))));
    // find returns 0 only when the written file begins with the renamed first individual followed
    // by a tab.
    EXPECT_EQ(0u, readFile(dir.file("wolves.txt")).find("W_01\t"));
    wxRemoveFile(wxString::FromUTF8(frame->record.workingFile));
}

}  // namespace
