// The main window: construction, menus, status line, help books, the event
// table and the command state.
#include "gui/frame.h"

#include <wx/sizer.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "gui/help_controller.h"
#include "gui/ids.h"
#include "gui/import_dialog.h"
#include "gui/project_form.h"
#include "gui/progress_dialog.h"
#include "gui/map_frame.h"

// clang-format off
wxBEGIN_EVENT_TABLE(myFrame, wxFrame)
    EVT_MENU(ID_NEW_PROJECT, myFrame::OnNewProject)
    EVT_MENU(ID_OPEN_PROJECT, myFrame::OnOpenProject)
    EVT_MENU(ID_CLOSE_PROJECT, myFrame::OnCloseProject)
    EVT_MENU(ID_SAVE, myFrame::OnSave)
    EVT_MENU(ID_SAVE_AS, myFrame::OnSaveAs)
    EVT_MENU(ID_EXIT, myFrame::OnExit)
    EVT_MENU(ID_COMPUTE_MAP, myFrame::OnComputeMap)
    EVT_MENU(ID_VIEW_BANDWIDTH, myFrame::OnViewBandwidth)
    EVT_MENU(ID_VIEW_SYSTEMIC, myFrame::OnViewSystemic)
    EVT_MENU(ID_HELP_CONTENTS, myFrame::OnHelpContents)
    EVT_MENU(ID_ABOUT, myFrame::OnAbout)
    EVT_BUTTON(ID_BROWSE, myFrame::OnBrowse)
    EVT_MENU(ID_IMPORT_GENOTYPES, myFrame::OnImportGenotypes)
    EVT_MENU(ID_EXPORT_REPORT, myFrame::OnExportReport)
    EVT_BUTTON(ID_RESET_DEFAULTS, myFrame::OnResetDefaults)
    EVT_BUTTON(ID_START_COMPUTE, myFrame::OnComputeMap)
    EVT_BUTTON(ID_ADVANCED_SETTINGS, myFrame::OnAdvancedSettings)
    EVT_BUTTON(ID_RESET_ADVANCED, myFrame::OnResetAdvanced)
    EVT_TEXT(wxID_ANY, myFrame::OnTextChanged)
    EVT_CHOICE(wxID_ANY, myFrame::OnChoiceChanged)
    EVT_CLOSE(myFrame::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

myFrame::myFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL,
              "frame") {
    baseTitle = title;
    // Validate and the data transfers visit every descendant, so a transfer
    // on this window also reaches an open Advanced settings dialog.
    SetExtraStyle(wxWS_EX_VALIDATE_RECURSIVELY);

    bandwidthWindow = new myMapFrame(this, this, 1);
    systemicWindow = new myMapFrame(this, this, 2);

    SetBackgroundColour(*wxLIGHT_GREY);

    fileMenu = new wxMenu;
    fileMenu->Append(ID_NEW_PROJECT, "Create project\tCtrl-n", "Creates a new project");
    fileMenu->Append(ID_OPEN_PROJECT, "Open existing project...\tCtrl-o",
                     "Opens an existing project");
    fileMenu->Append(ID_IMPORT_GENOTYPES, "Import genotypes...",
                     "Turns GENEPOP, STRUCTURE, table or VCF genotypes into a genotype file "
                     "and loads it into the project");
    fileMenu->Append(ID_CLOSE_PROJECT, "Close\tCtrl-c",
                     "Closes the current project ; prompts to save it");
    fileMenu->AppendSeparator();
    fileMenu->Append(ID_SAVE, "Save\tCtrl-s", "Saves the project");
    fileMenu->Append(ID_SAVE_AS, "Save as...", "Saves the project with a new name");
    fileMenu->Append(ID_EXPORT_REPORT, wxString::FromUTF8("Export report\xE2\x80\xA6"),
                     "Writes one PDF with both maps, the data, every setting and the map-wide "
                     "check");
    fileMenu->Append(ID_EXIT, "Exit\tCtrl-q",
                     "Quits the application ; prompts to save current project");

    projectMenu = new wxMenu;
    projectMenu->Append(ID_COMPUTE_MAP, "Compute map",
                        "Launchs the computation of the Tarnivo map");
    projectMenu->Append(ID_VIEW_BANDWIDTH, "View/hide bandwidth\tCtrl-m",
                        "Opens the Tarnivo map in a new window");
    projectMenu->Append(ID_VIEW_SYSTEMIC, "View/hide systemic",
                        "Opens the systemic map in a new window");

    helpMenu = new wxMenu;
    helpMenu->Append(ID_HELP_CONTENTS, "Contents\tF1", "Displays the list of the help files");
    helpMenu->AppendSeparator();
    helpMenu->Append(ID_ABOUT, "About Tarnivo...",
                     "Displays informations on the application, version number and copyright");

    wxMenuBar* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "File");
    menuBar->Append(projectMenu, "Project");
    menuBar->Append(helpMenu, "Help");
    SetMenuBar(menuBar);
    // GTK lays a menu bar out below its smallest width while a window
    // manager's decorations are being added at the first showing (a
    // Gtk-CRITICAL on the terminal): the bar comes once the window is shown.
    menuBar->Hide();

    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, 0, "status_line");
    SetStatusText("Welcome to Tarnivo", 0);

    SetCommandState(0);

    helpController = new myHelpController(this);
}

bool myFrame::Show(bool show) {
    const bool changed = wxFrame::Show(show);
    if (show && GetMenuBar() != nullptr && !GetMenuBar()->IsShown()) {
        menuTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (GetMenuBar() != nullptr) GetMenuBar()->Show();
            // The bar takes its height from the client area: the form
            // (opened before the bar came) keeps the room it needs.
            CallAfter([this]() {
                if (GetSizer() != nullptr) GetSizer()->SetSizeHints(this);
            });
        });
        menuTimer.StartOnce(300);
    }
    return changed;
}

myFrame::~myFrame() {
    // A computation still at work stops after its cell before the window's
    // storage goes away.
    computation.reset();
    delete helpController;
    helpController = nullptr;
}

void myFrame::EnableControls(std::vector<wxWindow*>& list, bool enable) {
    for (wxWindow* control : list) control->Enable(enable);
}

void myFrame::DestroyControls(std::vector<wxWindow*>& list) {
    for (wxWindow* control : list) {
        if (control == headerLabel) headerLabel = nullptr;
        control->Destroy();
    }
    list.clear();
}

void myFrame::SetCommandState(int state) {
    commandState = state;
    switch (state) {
        case 1:
            EnableControls(projectControls, true);
            EnableControls(settingControls, false);
            break;
        case 2:
            EnableControls(projectControls, true);
            EnableControls(settingControls, true);
            break;
        case 3:
            EnableControls(projectControls, false);
            EnableControls(settingControls, false);
            break;
        default:
            break;  // state 0: no form, the lists are empty
    }
    const bool idle = state != 3;
    const bool open = state == 1 || state == 2;
    fileMenu->Enable(ID_NEW_PROJECT, idle);
    fileMenu->Enable(ID_OPEN_PROJECT, idle);
    fileMenu->Enable(ID_CLOSE_PROJECT, open);
    fileMenu->Enable(ID_IMPORT_GENOTYPES, open);
    fileMenu->Enable(ID_SAVE, open);
    fileMenu->Enable(ID_SAVE_AS, open);
    fileMenu->Enable(ID_EXPORT_REPORT, state == 2);
    fileMenu->Enable(ID_EXIT, idle);
    projectMenu->Enable(ID_COMPUTE_MAP, state == 2);
    projectMenu->Enable(ID_VIEW_BANDWIDTH, state >= 2);
    projectMenu->Enable(ID_VIEW_SYSTEMIC, state >= 2);
}

// ------------------------------------------------------------ handlers

void myFrame::OnNewProject(wxCommandEvent&) {
    if (ConfirmClose()) {
        CloseProject();
        NewProject();
    }
}

void myFrame::OnOpenProject(wxCommandEvent&) {
    if (ConfirmClose()) OpenProject();
}

void myFrame::OnCloseProject(wxCommandEvent&) {
    if (ConfirmClose()) CloseProject();
}

void myFrame::OnSave(wxCommandEvent&) { SaveProject(true); }

void myFrame::OnSaveAs(wxCommandEvent&) { SaveProject(false); }

void myFrame::OnExit(wxCommandEvent&) { Close(false); }

// The close box, "Exit", and the progress dialog asking again once a
// stopped sweep has returned. A running sweep holds pointers into this
// window: it is asked to stop after the cell in progress first, and the
// unsaved-changes question comes once the sweep has returned, so that the
// answer saves complete rows and a "Cancel" leaves a paused computation
// that can be resumed.
void myFrame::OnClose(wxCloseEvent& event) {
    if (IsComputing() && event.CanVeto()) {
        event.Veto();
        RequestStop(true);
        return;
    }
    if (!exitConfirmed) {
        if (!ConfirmClose()) {
            if (event.CanVeto()) {
                event.Veto();
                return;
            }
        }
        exitConfirmed = true;
    }
    computation.reset();
    if (progressDialog != nullptr) progressDialog->Close(true);
    Destroy();
}

void myFrame::OnHelpContents(wxCommandEvent&) { helpController->DisplayContents(); }

void myFrame::ShowMapHelp() {
    if (helpController != nullptr) helpController->Display("use_maps.html");
}

void myFrame::OnBrowse(wxCommandEvent&) {
    if (!Validate() || !TransferDataFromWindow()) return;
    wxString path;
    if (!ChooseGenotypeFile(this, record.inputFile, path)) return;
    // Other data: the maps of the current one go.
    if (!ConfirmDroppingMaps()) return;
    if (!LoadGenotypeFile(path)) return;
    ResetDefaultSettings();
    DataDefaults();
    SetCommandState(2);
}

// As "Browse...", with a genotype file written by the import dialog.
void myFrame::OnImportGenotypes(wxCommandEvent&) {
    if (!Validate() || !TransferDataFromWindow()) return;
    myImportDialog dialog(this);
    if (dialog.ShowModal() != wxID_OK) return;
    if (!ConfirmDroppingMaps()) return;
    if (!LoadGenotypeFile(dialog.OutputPath())) return;
    ResetDefaultSettings();
    DataDefaults();
    SetCommandState(2);
}

void myFrame::OnResetDefaults(wxCommandEvent&) {
    ResetDefaultSettings();
    ConfirmSettingsChange();
}

void myFrame::OnResetAdvanced(wxCommandEvent&) { DataDefaults(true); }

void myFrame::OnTextChanged(wxCommandEvent& event) {
    // Text events of other top-level children (the help window's search
    // field, for one) travel up here too; only the project form and the
    // Advanced settings dialog hold the project's texts.
    wxWindow* source = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (source != nullptr) {
        wxWindow* top = wxGetTopLevelParent(source);
        if (top != this && top != advancedDialog) return;
    }
    SetSaved(false);
}

void myFrame::OnChoiceChanged(wxCommandEvent& event) { OnTextChanged(event); }
