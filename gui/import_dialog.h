// File > Import genotypes...: the input in another format, its sampling
// places and their coordinate system, a preview, then the genotype file
// written. The import itself is the core's (genotypes/import.h).
#pragma once

#include <wx/dialog.h>

#include "genotypes/import.h"

class wxCheckBox;
class wxChoice;
class wxFilePickerCtrl;
class wxSpinCtrl;
class wxTextCtrl;

class myImportDialog : public wxDialog {
public:
    explicit myImportDialog(wxWindow* parent);

    // The request the fields describe.
    ImportRequest Request() const;
    // Reads the input as the fields say and shows what would be written;
    // false (the reason in the preview) when it cannot be imported.
    bool Preview();
    // Writes the genotype file (asking before replacing one); false, with a
    // message box, when it cannot be written.
    bool WriteOutput();
    // The genotype file written, after "Import".
    wxString OutputPath() const { return output_; }

    wxFilePickerCtrl* inputPicker = nullptr;
    wxFilePickerCtrl* coordinatesPicker = nullptr;
    wxFilePickerCtrl* outputPicker = nullptr;
    wxChoice* formatChoice = nullptr;
    wxTextCtrl* crsText = nullptr;
    wxTextCtrl* toCrsText = nullptr;
    wxCheckBox* oneRowCheck = nullptr;
    wxCheckBox* locusNamesCheck = nullptr;
    wxSpinCtrl* extraColumnsSpin = nullptr;
    wxTextCtrl* previewText = nullptr;

private:
    void OnPreview(wxCommandEvent& event);
    void OnImport(wxCommandEvent& event);
    // Puts NAME_genotypes.txt beside the input into the output field,
    // unless the user wrote an output of their own.
    void ProposeOutput();
    wxString output_;
    bool outputEdited_ = false;
    bool proposing_ = false;
};
