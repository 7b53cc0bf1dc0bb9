// The project form, its validator and the genotype file chooser.
#include "gui/project_form.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textfile.h>

#include "gui/frame.h"
#include "gui/file_dialog.h"
#include "gui/ids.h"
#include "gui/wx_text.h"

// ------------------------------------------------------------ validator

wxIMPLEMENT_DYNAMIC_CLASS(myValidator, wxValidator);

wxBEGIN_EVENT_TABLE(myValidator, wxValidator)
    EVT_CHAR(myValidator::OnChar)
    EVT_TEXT_PASTE(wxID_ANY, myValidator::OnPaste)
    EVT_TEXT(wxID_ANY, myValidator::OnText)
wxEND_EVENT_TABLE()

myValidator::myValidator(int kind, std::string* targetText) : target(targetText), filterKind(kind) {}

myValidator::myValidator(const myValidator& other)
    : wxValidator(), target(other.target), filterKind(other.filterKind), shown(other.shown) {
    Copy(other);
}

bool myValidator::IsNumberField() const { return filterKind == 1 || filterKind == 3; }

bool myValidator::Accepts(wxUniChar c) const {
    if (!IsNumberField()) return true;
    if (c >= '0' && c <= '9') return true;
    if (c == '-' || c == '+') return true;
    return filterKind == 3 && (c == '.' || c == 'e' || c == 'E');
}

int myValidator::Refused(const wxString& text) const {
    int count = 0;
    for (wxUniChar c : text)
        if (!Accepts(c)) ++count;
    return count;
}

wxObject* myValidator::Clone() const { return new myValidator(*this); }

bool myValidator::Validate(wxWindow*) { return true; }

bool myValidator::TransferToWindow() {
    wxTextCtrl* field = dynamic_cast<wxTextCtrl*>(GetWindow());
    if (field == nullptr || target == nullptr) return false;
    // The input file is a path: its bytes, whatever their encoding.
    const wxString text = filterKind == 2 ? pathToWx(*target) : toWx(*target);
    // The record's text is taken as it is, whatever it holds.
    if (field->GetValue() != text) undoText.clear();
    shown = text;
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
    if (key == WXK_ESCAPE || key == WXK_CANCEL) {
        TransferToWindow();
        event.Skip();
        return;
    }
    // Shortcuts (Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+Z, the menus' Ctrl+S, ...),
    // editing and moving keys (arrows, Home, End, Backspace, Delete, with
    // Shift or not) all reach the field and the menus.
    // Ctrl+Z: the field's text before its last change (GTK's single-line
    // fields keep no history of their own).
    if (key == WXK_CONTROL_Z && IsNumberField() && !undoText.empty()) {
        wxTextCtrl* field = dynamic_cast<wxTextCtrl*>(GetWindow());
        if (field != nullptr) {
            const wxString back = undoText.back();
            undoText.pop_back();
            undoing = true;
            field->SetValue(back);
            undoing = false;
            field->SetInsertionPointEnd();
            return;
        }
    }
    const wxChar typed = event.GetUnicodeKey();
    if (event.ControlDown() || event.AltDown() || event.MetaDown() || typed == WXK_NONE ||
        typed < WXK_SPACE || typed == WXK_DELETE) {
        event.Skip();
        return;
    }
    // A character that cannot belong to the number never reaches the field.
    if (Accepts(typed)) event.Skip();
}

void myValidator::OnPaste(wxClipboardTextEvent& event) {
    if (!IsNumberField()) {
        event.Skip();
        return;
    }
    wxString pasted;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT))
            wxTheClipboard->GetData(data);
        wxTheClipboard->Close();
        pasted = data.GetText();
    }
    // A number copied with the spaces or the line end around it.
    const wxString number = wxString(pasted).Trim(true).Trim(false);
    wxTextCtrl* field = dynamic_cast<wxTextCtrl*>(GetWindow());
    if (field == nullptr || Refused(number) > 0) {
        // The field stays as it was.
        wxBell();
        return;
    }
    if (number == pasted) {
        event.Skip();
        return;
    }
    field->WriteText(number);
}

void myValidator::OnText(wxCommandEvent& event) {
    wxTextCtrl* field = dynamic_cast<wxTextCtrl*>(GetWindow());
    if (field == nullptr || !IsNumberField() || event.GetEventObject() != field) {
        event.Skip();
        return;
    }
    // Whatever way text came in (dropped, pasted with the middle button):
    // no more characters that cannot belong to the number than before.
    const wxString now = field->GetValue();
    if (now != shown && Refused(now) > Refused(shown)) {
        const long at = field->GetInsertionPoint();
        field->ChangeValue(shown);
        field->SetInsertionPoint(std::min(at, field->GetLastPosition()));
        wxBell();
        return;  // no change: the project is not marked
    }
    if (!undoing) {
        undoText.push_back(shown);
        if (undoText.size() > 100) undoText.erase(undoText.begin());
    }
    shown = now;
    event.Skip();
}

// ------------------------------------------------------------ form

void myFrame::BuildProjectForm(const wxString& header) {
    wxBoxSizer* outer = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 3, 2, 2);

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
    // Wide enough for what the fields usually hold at the window's font: a
    // project name, a file name, a number.
    const int nameWidth = GetTextExtent("my_project_name_2026").x + 16;
    const int numberWidth = GetTextExtent("1000000000").x + 16;
    auto addField = [&](int id, long style, int kind, std::string* target,
                        std::vector<wxWindow*>& list) {
        wxTextCtrl* field = new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition,
                                           wxDefaultSize, style, myValidator(kind, target));
        const bool number = kind == 1 || kind == 3;
        field->SetMinSize(wxSize(number ? numberWidth : nameWidth, -1));
        list.push_back(field);
        grid->Add(field, 1, number ? cellFlags : (wxALL | wxEXPAND | wxALIGN_CENTRE_VERTICAL), 5);
        if (number) {
            // Leaving a setting for another control of the form: a change
            // the maps depend on meets them.
            field->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
                event.Skip();
                wxWindow* next = event.GetWindow();
                if (next != nullptr && wxGetTopLevelParent(next) == this)
                    CallAfter([this]() { ConfirmSettingsChange(); });
            });
        }
    };
    auto addButton = [&](int id, const wxString& text, std::vector<wxWindow*>& list) {
        wxButton* button = new wxButton(this, id, text);
        list.push_back(button);
        grid->Add(button, 1, cellFlags, 5);
    };
    auto addEmpty = [&]() { grid->Add(0, 0); };

    addLabel("Project name");
    addField(ID_PROJECT_NAME, 0, 0, &record.projectName, projectControls);
    addEmpty();

    addLabel("Input file");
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
    addField(ID_CONFIDENCE_LEVEL, 0, 3, &record.confidenceLevel, settingControls);
    addEmpty();

    addEmpty();
    addButton(ID_RESET_DEFAULTS, "Reset default settings", settingControls);
    addButton(ID_ADVANCED_SETTINGS, "Advanced settings...", settingControls);

    addEmpty();
    addButton(ID_START_COMPUTE, "Start", settingControls);
    addEmpty();

    outer->Add(grid, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);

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
    const int fd = ::open(path.fn_str(), O_RDONLY);
    if (fd < 0) return std::strerror(errno);
    char byte;
    std::string reason;
    if (::read(fd, &byte, 1) < 0) reason = std::strerror(errno);
    ::close(fd);
    return reason;
}

}  // namespace

bool ChooseGenotypeFile(wxWindow* parent, const std::string& current, wxString& path) {
    wxFileDialog dialog(parent, "Choose a file", startingFolder(current), wxEmptyString,
                        "*.txt|*.txt|All files (*)|*", wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK) return false;
    const wxString chosen = chosenPath(dialog);

    std::string reason = unreadableReason(chosen);
    bool readable = reason.empty();
    if (readable) {
        wxLogNull quiet;  // the library would show its own log box
        wxTextFile text;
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
    path = chosen;
    return true;
}
