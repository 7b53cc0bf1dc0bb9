/*
 * Collects an import request from its controls, lets the core preview the conversion, and writes
 * the converted genotype file. Both the Preview and Import buttons go through Request(), which
 * reads every control into an ImportRequest. Preview passes it to prepareImport and shows the
 * result as text. WriteOutput checks the output path, prepares the import again, asks before
 * replacing a file, and only then writes and stores the path that OutputPath returns. The flags
 * outputEdited_ and proposing_ are shared by the two picker handlers and ProposeOutput, so that
 * the output name follows the input only until the user types one.
 */
#include "gui/import_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/filepicker.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/wx_text.h"

namespace {

// The order matters: entry 0 means "detect", and entries 1 to 4 are mapped by position onto the
// formats array in Request(), so both lists must be reordered together.
const char* const kFormats[] = {"From the file name or content", "GENEPOP", "STRUCTURE",
                                "Table (CSV or TSV)", "VCF or BCF"};

}  // namespace

myImportDialog::myImportDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Import genotypes", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    // A two-column grid in which the label lambda fills the left cell, so every label must be
    // followed by exactly one control or sizer.
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    auto label = [&](const wxString& text) {
        grid->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    };
    const wxSize wide(FromDIP(420), -1);

    label("Genotypes:");
    // The picker accepts only an existing file; its text field also lets a path be typed.
    inputPicker = new wxFilePickerCtrl(
        this, wxID_ANY, "", "Choose the genotypes to import",
        "Genotypes (*.gen;*.str;*.csv;*.tsv;*.vcf;*.vcf.gz;*.bcf;*.txt)|"
        "*.gen;*.str;*.csv;*.tsv;*.vcf;*.vcf.gz;*.bcf;*.txt|All files|*",
        wxDefaultPosition, wide, wxFLP_OPEN | wxFLP_FILE_MUST_EXIST | wxFLP_USE_TEXTCTRL);
    grid->Add(inputPicker, 1, wxEXPAND);

    label("Format:");
    formatChoice = new wxChoice(this, wxID_ANY);
    for (const char* f : kFormats) formatChoice->Append(f);
    // Selection 0 makes Request() report no format given, so the core chooses the format from the
    // file name or content.
    formatChoice->SetSelection(0);
    grid->Add(formatChoice, 0);

    label("Sampling places:");
    coordinatesPicker = new wxFilePickerCtrl(
        this, wxID_ANY, "", "Choose the table of sampling places",
        "Tables (*.csv;*.tsv;*.txt)|*.csv;*.tsv;*.txt|All files|*", wxDefaultPosition, wide,
        wxFLP_OPEN | wxFLP_FILE_MUST_EXIST | wxFLP_USE_TEXTCTRL);
    grid->Add(coordinatesPicker, 1, wxEXPAND);
    // An empty label keeps the hint text in the right-hand column.
    label("");
    grid->Add(new wxStaticText(this, wxID_ANY,
                               "A CSV or TSV table with a header naming id and x, y or lon, lat;\n"
                               "leave empty when the genotypes are a table holding them."));

    label("Coordinate system:");
    crsText = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(FromDIP(160), -1));
    crsText->SetHint("EPSG:4326 for lon/lat");
    grid->Add(crsText, 0);
    label("Project to:");
    toCrsText = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(FromDIP(160), -1));
    toCrsText->SetHint("utm or EPSG:CODE");
    grid->Add(toCrsText, 0);

    label("STRUCTURE:");
    wxBoxSizer* structure = new wxBoxSizer(wxHORIZONTAL);
    oneRowCheck = new wxCheckBox(this, wxID_ANY, "One row per individual");
    locusNamesCheck = new wxCheckBox(this, wxID_ANY, "First line names the loci");
    // Extra columns run from 0 to 100 and start at 0.
    extraColumnsSpin = new wxSpinCtrl(this, wxID_ANY, "0", wxDefaultPosition, wxDefaultSize,
                                      wxSP_ARROW_KEYS, 0, 100, 0);
    structure->Add(oneRowCheck, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    structure->Add(locusNamesCheck, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    structure->Add(new wxStaticText(this, wxID_ANY, "Extra columns:"), 0,
                   wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    structure->Add(extraColumnsSpin, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(structure, 0);

    label("Genotype file to write:");
    // A save picker without the must-exist flag; WriteOutput asks about replacing an existing file
    // itself.
    outputPicker = new wxFilePickerCtrl(this, wxID_ANY, "", "Genotype file to write",
                                        "Genotype files (*.txt)|*.txt|All files|*",
                                        wxDefaultPosition, wide,
                                        wxFLP_SAVE | wxFLP_USE_TEXTCTRL);
    grid->Add(outputPicker, 1, wxEXPAND);
    top->Add(grid, 0, wxEXPAND | wxALL, 12);

    wxButton* preview = new wxButton(this, wxID_ANY, "Preview");
    top->Add(preview, 0, wxLEFT | wxRIGHT, 12);
    previewText = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition,
                                 wxSize(-1, FromDIP(180)),
                                 wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    top->Add(previewText, 1, wxEXPAND | wxALL, 12);

    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer;
    // The button has the wxID_OK id, but its bound handler does not skip the event, so the dialog
    // closes only through OnImport's EndModal after a successful write.
    wxButton* ok = new wxButton(this, wxID_OK, "Import");
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    // Sizes the dialog to its contents and makes that its minimum size.
    SetSizerAndFit(top);

    preview->Bind(wxEVT_BUTTON, &myImportDialog::OnPreview, this);
    ok->Bind(wxEVT_BUTTON, &myImportDialog::OnImport, this);
    // The output beside the input, named after it, follows the input until
    // the user writes an output of their own (or empties it again).
    inputPicker->Bind(wxEVT_FILEPICKER_CHANGED, [this](wxFileDirPickerEvent&) { ProposeOutput(); });
    // Ignores change events that arrive while ProposeOutput sets the path, so only the user's own
    // edits mark the output as theirs.
    outputPicker->Bind(wxEVT_FILEPICKER_CHANGED, [this](wxFileDirPickerEvent&) {
        if (proposing_) return;
        // Emptying the field clears the mark, so the next input change proposes a name again.
        outputEdited_ = !outputPicker->GetPath().empty();
    });
}

// Does nothing once the user owns the output. An input such as ".hidden", or no input at all,
// gives an empty name and therefore an empty proposal, which clears the field.
void myImportDialog::ProposeOutput() {
    if (outputEdited_) return;
    const wxFileName in(inputPicker->GetPath());
    // The name up to its first dot: "lynx.vcf.gz" gives "lynx_genotypes.txt".
    const wxString name = in.GetFullName().BeforeFirst('.');
    wxString proposal;
    if (!name.empty()) {
        wxFileName out(in);
        out.SetFullName(name + "_genotypes.txt");
        proposal = out.GetFullPath();
    }
    // The path is left alone when it already holds the proposal, so no change event is raised.
    if (outputPicker->GetPath() == proposal) return;
    proposing_ = true;
    outputPicker->SetPath(proposal);
    proposing_ = false;
}

// A selection of wxNOT_FOUND (-1) or 0 leaves formatGiven false and request.format at its default.
ImportRequest myImportDialog::Request() const {
    ImportRequest request;
    request.input = pathFromWx(inputPicker->GetPath());
    request.coordinates = pathFromWx(coordinatesPicker->GetPath());
    const int format = formatChoice->GetSelection();
    request.formatGiven = format > 0;
    const ImportFormat formats[] = {ImportFormat::Genepop, ImportFormat::Structure,
                                    ImportFormat::Table, ImportFormat::Vcf};
    // The choice index is shifted by one: for example, selection 3 ("Table (CSV or TSV)") gives
    // formats[2], ImportFormat::Table.
    if (format > 0) request.format = formats[format - 1];
    // The coordinate system texts are trimmed at both ends before they reach the core.
    request.crs.crs = fromWx(crsText->GetValue().Strip(wxString::both));
    request.crs.toCrs = fromWx(toCrsText->GetValue().Strip(wxString::both));
    request.structure.oneRow = oneRowCheck->GetValue();
    request.structure.locusNames = locusNamesCheck->GetValue();
    request.structure.extraColumns = extraColumnsSpin->GetValue();
    return request;
}

// Only ImportError is caught; the preview box shows either the core's text or its reason.
bool myImportDialog::Preview() {
    const ImportRequest request = Request();
    if (request.input.empty()) {
        previewText->SetValue("Choose the genotypes to import.");
        return false;
    }
    try {
        previewText->SetValue(toWx(importPreviewText(prepareImport(request))));
        return true;
    } catch (const ImportError& e) {
        previewText->SetValue("Cannot be imported:\n" + toWx(e.what()));
        return false;
    }
}

bool myImportDialog::WriteOutput() {
    const ImportRequest request = Request();
    const wxString output = outputPicker->GetPath();
    if (output.empty()) {
        wxMessageBox("Choose the genotype file to write.", "Import genotypes",
                     wxOK | wxICON_ERROR, this);
        return false;
    }
    const std::string out = pathFromWx(output);
    // The paths are compared as the strings that the pickers hold.
    if (out == request.input || out == request.coordinates) {
        wxMessageBox("The genotype file to write must not be one of the files read.",
                     "Import genotypes", wxOK | wxICON_ERROR, this);
        return false;
    }
    // Read first: an input that cannot be imported is told before any
    // question about the output.
    ImportPreview preview;
    try {
        preview = prepareImport(request);
    } catch (const ImportError& e) {
        previewText->SetValue("Cannot be imported:\n" + toWx(e.what()));
        wxMessageBox(toWx(e.what()), "Import genotypes", wxOK | wxICON_ERROR, this);
        return false;
    }
    previewText->SetValue(toWx(importPreviewText(preview)));
    bool force = false;
    // Asks once, defaulting to No, if either the output or its companion file from prjPathFor
    // exists; the writer then gets force set so it may replace them.
    if (wxFileExists(output) || wxFileExists(pathToWx(prjPathFor(out)))) {
        if (wxMessageBox("The file " + output + " exists. Replace it?", "Import genotypes",
                         wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES) {
            return false;
        }
        force = true;
    }
    try {
        writeImportedGenotypes(preview.data, preview.coordinates, out, force);
    } catch (const ImportError& e) {
        wxMessageBox(toWx(e.what()), "Import genotypes", wxOK | wxICON_ERROR, this);
        return false;
    }
    // Stored only after a successful write, so OutputPath stays empty after any failure.
    output_ = output;
    return true;
}

void myImportDialog::OnPreview(wxCommandEvent&) { Preview(); }

void myImportDialog::OnImport(wxCommandEvent&) {
    // The dialog stays open on failure, so the user can fix the fields and try again.
    if (WriteOutput()) EndModal(wxID_OK);
}
