// The Advanced settings dialog and the about box.
#include "gui/advanced_dialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/frame.h"
#include "gui/ids.h"
#include "gui/project_form.h"

myAdvancedDialog::myAdvancedDialog(myFrame* parent)
    : wxDialog(parent, wxID_ANY, "Advanced settings", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU, "dialog") {
    // Command events the dialog does not handle (the reset click, the
    // fields' text changes) travel on to the main window.
    SetExtraStyle(0);

    wxBoxSizer* outer = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 2, 2);
    const int flags = wxALL | wxALIGN_CENTRE;

    auto addRow = [&](const wxString& label, std::string* target) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, flags, 5);
        wxTextCtrl* field = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                           wxDefaultSize, 0, myValidator(1, target));
        grid->Add(field, 0, flags, 5);
        return field;
    };
    maxBandwidthField = addRow("Max bandwith", &parent->record.maxBandwidth);
    precisionField = addRow("Precision", &parent->record.precision);
    randomSeedField = addRow("Random seed", &parent->record.randomSeed);
    deltaField = addRow("Delta", &parent->record.delta);
    outer->Add(grid, 0);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_RESET_ADVANCED, "Reset default settings"), 0, flags, 5);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, flags, 5);
    outer->Add(buttons, 0);

    // The close box ends the dialog without copying the fields into the
    // record (the library would click "OK" for lack of a Cancel button).
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        if (IsModal())
            EndModal(wxID_CANCEL);
        else
            Hide();
    });

    SetAutoLayout(true);
    SetSizer(outer);
    outer->Fit(this);
    outer->SetSizeHints(this);
}

void myFrame::OnAdvancedSettings(wxCommandEvent&) {
    myAdvancedDialog* dialog = new myAdvancedDialog(this);
    advancedDialog = dialog;
    dialog->ShowModal();
    advancedDialog = nullptr;
    dialog->Destroy();
}

void myFrame::OnAbout(wxCommandEvent&) { ShowAbout(this); }

void myFrame::ShowAbout(wxWindow* parent) {
    wxMessageBox("...sources...", "About Tarnivo", wxOK | wxICON_INFORMATION, parent);
}
