// The project form, its validator and the genotype file chooser.
#include "app/project_form.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textfile.h>

#include "app/frame.h"
#include "app/file_dialog.h"
#include "app/ids.h"
#include "app/wx_text.h"

// ------------------------------------------------------------ validator

wxIMPLEMENT_DYNAMIC_CLASS(myValidator, wxValidator);

// Routes each character typed into a bound field to OnChar before the text control sees it.
wxBEGIN_EVENT_TABLE(myValidator, wxValidator)
    EVT_CHAR(myValidator::OnChar)
wxEND_EVENT_TABLE()

myValidator::myValidator(int kind, std::string* targetText) : target(targetText), filterKind(kind) {}

// The base starts out default, then Copy(other) copies its validator state; the copy shares the
// target pointer, not the string.
myValidator::myValidator(const myValidator& other)
    : wxValidator(), target(other.target), filterKind(other.filterKind) {
    Copy(other);
}

// wxWidgets clones the validator given to each control, so every field holds its own copy pointing
// at the same record string.
wxObject* myValidator::Clone() const { return new myValidator(*this); }

// Every value is accepted; kind 1 fields depend on OnChar's key filtering instead.
bool myValidator::Validate(wxWindow*) { return true; }

bool myValidator::TransferToWindow() {
    // Fails when the validator is bound to a window that is not a text control, or when it has no
    // target string.
    wxTextCtrl* field = dynamic_cast<wxTextCtrl*>(GetWindow());
    if (field == nullptr || target == nullptr) return false;
    // The input file is a path: its bytes, whatever their encoding.
    const wxString text = filterKind == 2 ? pathToWx(*target) : toWx(*target);
    // Writing the same text again would still raise a text-changed event
    // (and mark the project as modified); only a real change does.
    if (field->GetValue() != text) field->SetValue(text);
    if (filterKind == 2) {
        // A path is usually longer than its field: show its end (the file
        // name), and the whole path as the tip.
        field->SetInsertionPointEnd();
        field->SetToolTip(text);
    }
    return true;
}

bool myValidator::TransferFromWindow() {
    wxTextCtrl* field = dynamic_cast<wxTextCtrl*>(GetWindow());
    if (field == nullptr || target == nullptr) return false;
    *target = filterKind == 2 ? pathFromWx(field->GetValue()) : fromWx(field->GetValue());
    return true;
}

void myValidator::OnChar(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    switch (key) {
        // Editing and navigation keys pass through for every kind.
        case WXK_BACK:
        case WXK_TAB:
        case WXK_RETURN:
        case WXK_DELETE:
        case WXK_NUMPAD_TAB:
        case WXK_NUMPAD_ENTER:
        case WXK_NUMPAD_DELETE:
            event.Skip();
            return;
        // Escape and Cancel restore the field from the record before the key goes on, dropping
        // whatever was typed since the last transfer.
        case WXK_ESCAPE:
        case WXK_CANCEL:
            TransferToWindow();
            event.Skip();
            return;
        default:
            break;
    }
    // Example: in a kind 1 field, '7' passes and 'a' is swallowed; in kinds 0 and 2, every key
    // passes.
    if ((key >= '0' && key <= '9') || filterKind != 1) {
        event.Skip();
        return;
    }
    // Digits-only field: the key never reaches the text control.
}

// ------------------------------------------------------------ form

void myFrame::BuildProjectForm(const wxString& header) {
    wxBoxSizer* outer = new wxBoxSizer(wxVERTICAL);
    // Three columns (label, field, button or spacer) with as many rows as needed and 2-pixel gaps;
    // each row below adds exactly three cells.
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 3, 2, 2);

    // Labels are kept in labelControls, while fields and buttons go to projectControls or
    // settingControls according to their row.
    headerLabel = new wxStaticText(this, wxID_ANY, header);
    labelControls.push_back(headerLabel);
    outer->Add(headerLabel, 0, wxALL, 5);

    const int cellFlags = wxALL | wxALIGN_CENTRE;
    auto addLabel = [&](const wxString& text) {
        wxStaticText* label = new wxStaticText(this, wxID_ANY, text, wxDefaultPosition,
                                               wxDefaultSize, wxALIGN_CENTRE);
        labelControls.push_back(label);
        grid->Add(label, 1, cellFlags, 5);
    };
    auto addField = [&](int id, long style, int kind, std::string* target,
                        std::vector<wxWindow*>& list) {
        wxTextCtrl* field = new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition,
                                           wxDefaultSize, style, myValidator(kind, target));
        list.push_back(field);
        grid->Add(field, 1, cellFlags, 5);
    };
    auto addButton = [&](int id, const wxString& text, std::vector<wxWindow*>& list) {
        wxButton* button = new wxButton(this, id, text);
        list.push_back(button);
        grid->Add(button, 1, cellFlags, 5);
    };
    // An empty 0x0 spacer fills a cell so that the next control lands in the right column.
    auto addEmpty = [&]() { grid->Add(0, 0); };

    addLabel("Project name");
    addField(ID_PROJECT_NAME, 0, 0, &record.projectName, projectControls);
    addEmpty();

    addLabel("Input file");
    // Read-only, so typing never edits it; kind 2 makes its validator use the path conversion.
    addField(ID_INPUT_FILE, wxTE_READONLY, 2, &record.inputFile, projectControls);
    addButton(ID_BROWSE, "Browse...", projectControls);

    addLabel("Map nb of lines");
    addField(ID_NB_LINES, 0, 1, &record.nbLines, settingControls);
    addEmpty();

    addLabel("Map nb of columns");
    addField(ID_NB_COLUMNS, 0, 1, &record.nbColumns, settingControls);
    addEmpty();

    addLabel("Number of permutations");
    addField(ID_NB_PERMUTATIONS, 0, 1, &record.nbPermutations, settingControls);
    addEmpty();

    addLabel("Confidence level (%)");
    addField(ID_CONFIDENCE_LEVEL, 0, 1, &record.confidenceLevel, settingControls);
    addEmpty();

    addEmpty();
    addButton(ID_RESET_DEFAULTS, "Reset default settings", settingControls);
    addButton(ID_ADVANCED_SETTINGS, "Advanced settings...", settingControls);

    addEmpty();
    addButton(ID_START_COMPUTE, "Start", settingControls);
    addEmpty();

    outer->Add(grid, 0);

    // InitDialog sends the init event, whose default handling runs TransferDataToWindow, so every
    // validator fills its field from the record before layout.
    InitDialog();

    SetAutoLayout(true);
    SetSizerAndFit(outer);
    Layout();
}

// ------------------------------------------------------------ chooser

namespace {

// Why the file at path cannot be read, or empty when a byte can be read
// from it (or it is empty).
std::string unreadableReason(const wxString& path) {
    // A failing open returns the text for errno at once.
    const int fd = ::open(path.fn_str(), O_RDONLY);
    if (fd < 0) return std::strerror(errno);
    char byte;
    std::string reason;
    // One byte is read so that a path that opens but cannot be read, such as a directory, fails
    // here. Reading zero bytes at end of file is not an error, so an empty file passes.
    if (::read(fd, &byte, 1) < 0) reason = std::strerror(errno);
    ::close(fd);
    return reason;
}

}  // namespace

bool ChooseGenotypeFile(wxWindow* parent, const std::string& current, wxString& path) {
    // The filter lists .txt files first and all files second; the dialog starts in the current
    // genotype file's folder when that folder still exists.
    wxFileDialog dialog(parent, "Choose a file", startingFolder(current), wxEmptyString,
                        "*.txt|*.txt|All files (*)|*", wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK) return false;
    const wxString chosen = chosenPath(dialog);

    std::string reason = unreadableReason(chosen);
    bool readable = reason.empty();
    if (readable) {
        wxLogNull quiet;  // the library would show its own log box
        wxTextFile text;
        // Second check: wxTextFile must also open the file as text. A failure here leaves reason
        // empty, so the message has no cause in parentheses.
        readable = text.Open(chosen);
        if (readable) text.Close();
    }
    if (!readable) {
        wxString message = "Error : the file " + chosen + " cannot be read";
        if (!reason.empty()) message += " (" + toWx(reason) + ")";
        message += ".";
        wxMessageBox(message, "Could not open file", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, parent);
        return false;
    }
    // The path is written only on success; on cancel or an unreadable file it keeps its old value.
    path = chosen;
    return true;
}
