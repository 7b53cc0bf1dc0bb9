// The Advanced settings dialog and the about box.
#include "gui/advanced_dialog.h"

#include <initializer_list>
#include <utility>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/frame.h"
#include "gui/ids.h"
#include "gui/project_form.h"
#include "gui/wx_text.h"
#include "genotypes/heterozygote_deficit.h"
#include "project/computation_options.h"

// ------------------------------------------------------------ choice validator

myChoiceValidator::myChoiceValidator(std::function<int()> get, std::function<void(int)> set)
    : get_(std::move(get)), set_(std::move(set)) {}

myChoiceValidator::myChoiceValidator(const myChoiceValidator& other)
    : wxValidator(), get_(other.get_), set_(other.set_) {
    Copy(other);
}

wxObject* myChoiceValidator::Clone() const { return new myChoiceValidator(*this); }

bool myChoiceValidator::Validate(wxWindow*) { return true; }

bool myChoiceValidator::TransferToWindow() {
    wxChoice* choice = dynamic_cast<wxChoice*>(GetWindow());
    if (choice == nullptr || !get_) return false;
    const int index = get_();
    if (index == wxNOT_FOUND) {
        choice->SetSelection(wxNOT_FOUND);
        return true;
    }
    if (index < 0 || index >= static_cast<int>(choice->GetCount())) return false;
    choice->SetSelection(index);
    return true;
}

bool myChoiceValidator::TransferFromWindow() {
    wxChoice* choice = dynamic_cast<wxChoice*>(GetWindow());
    if (choice == nullptr) return false;
    // A choice that only shows what the others hold.
    if (!set_) return true;
    const int index = choice->GetSelection();
    if (index == wxNOT_FOUND) return false;
    set_(index);
    return true;
}

// ------------------------------------------------------------ dialog

namespace {

// A choice bound to an option: its items in the order of the enum's values
// (the original method's first).
static_assert(static_cast<int>(RandomStreams::rows) == 1 &&
                  static_cast<int>(Resampling::individuals) == 1 &&
                  static_cast<int>(SearchStart::maximum) == 1 &&
                  static_cast<int>(SearchStart::belowPrevious) == 2,
              "the choices list each option's values in the order of the enum");
template <class Option>
myChoiceValidator optionValidator(Option* target) {
    return myChoiceValidator([target]() { return static_cast<int>(*target); },
                             [target](int index) { *target = static_cast<Option>(index); });
}

// The item of the method choice: Method's value, or none.
int methodIndex(const ComputationOptions& options) {
    Method method = Method::recommended;
    return methodOf(options, method) ? static_cast<int>(method) : wxNOT_FOUND;
}

}  // namespace

myAdvancedDialog::myAdvancedDialog(myFrame* parent)
    : wxDialog(parent, wxID_ANY, "Advanced settings", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU, "dialog") {
    // Command events the dialog does not handle (the reset click, the
    // fields' text changes, the choices' changes) travel on to the main
    // window.
    SetExtraStyle(0);

    wxBoxSizer* outer = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 2, 2);
    const int flags = wxALL | wxALIGN_CENTRE;

    auto addRow = [&](const wxString& label, std::string* target, int kind) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, flags, 5);
        wxTextCtrl* field = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                           wxDefaultSize, 0, myValidator(kind, target));
        grid->Add(field, 0, flags, 5);
        return field;
    };
    maxBandwidthField = addRow("Max bandwidth", &parent->record.maxBandwidth, 1);
    precisionField = addRow("Precision", &parent->record.precision, 3);
    randomSeedField = addRow("Random seed", &parent->record.randomSeed, 1);
    deltaField = addRow("Delta", &parent->record.delta, 1);
    outer->Add(grid, 0);

    // The computation's options, each with a line on what it does.
    wxFlexGridSizer* options = new wxFlexGridSizer(0, 2, 2, 2);
    const int explanationWidth = FromDIP(340);
    auto addChoice = [&](const wxString& label, std::initializer_list<const char*> names,
                         const myChoiceValidator& validator, const wxString& explanation,
                         wxSizer** column) {
        options->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALL | wxALIGN_TOP, 5);
        wxBoxSizer* right = new wxBoxSizer(wxVERTICAL);
        wxArrayString items;
        for (const char* name : names) items.Add(name);
        wxChoice* choice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, items,
                                        0, validator);
        right->Add(choice, 0, wxBOTTOM, 2);
        wxStaticText* text = new wxStaticText(this, wxID_ANY, explanation);
        text->SetFont(text->GetFont().Smaller());
        text->Wrap(explanationWidth);
        right->Add(text, 0);
        options->Add(right, 0, wxALL, 5);
        if (column != nullptr) *column = right;
        return choice;
    };
    ComputationOptions& values = parent->record.options;
    static_assert(static_cast<int>(Method::recommended) == 0 &&
                      static_cast<int>(Method::original) == 1,
                  "the method choice lists recommended first");
    methodChoice = addChoice(
        "Method", {"recommended", "original"},
        myChoiceValidator([&values]() { return methodIndex(values); }, nullptr),
        "recommended: whole individuals resampled, and a search that never starts below the "
        "precision: the test keeps its level and the map shows no stripes. original: the "
        "method as first published (gene copies, the previous cell's start down to 0, one "
        "sequence), to reproduce maps made with it. Neither is shown when the choices below "
        "are another mix.",
        nullptr);
    streamsChoice = addChoice(
        "Random streams", {"sequence", "rows"}, optionValidator(&values.streams),
        "sequence: one stream of random numbers for the whole map. rows: a stream of its own "
        "for every map column (one X position), so map columns can be computed apart (threads, "
        "slices, MPI); the maps differ from sequence's but are as reproducible.",
        nullptr);
    wxSizer* resamplingColumn = nullptr;
    resamplingChoice = addChoice(
        "Resampling", {"gene copies", "individuals"}, optionValidator(&values.resampling),
        "individuals: the two gene copies of an individual move together, which keeps the "
        "test's level when heterozygotes are lacking. gene copies (original): the test assumes "
        "Hardy-Weinberg proportions.",
        &resamplingColumn);
    searchStartChoice = addChoice(
        "Search start",
        {"previous cell, down to 0", "maximum bandwidth", "previous cell, at least precision"},
        optionValidator(&values.searchStart),
        "previous cell, at least precision: one step below the bandwidth of the cell before, "
        "never below the precision (fast, no stripes). previous cell, down to 0 (original): "
        "after a cell of 0 the next search starts where no fit exists, so small bandwidths can "
        "come out as stripes of 0 and the precision. maximum bandwidth: every cell starts at Max "
        "bandwidth (independent of the sweep's order, slower).",
        nullptr);
    // The four choices as wide as the widest.
    wxSize widest;
    for (wxChoice* choice : {methodChoice, streamsChoice, resamplingChoice, searchStartChoice})
        widest.IncTo(choice->GetBestSize());
    for (wxChoice* choice : {methodChoice, streamsChoice, resamplingChoice, searchStartChoice})
        choice->SetMinSize(widest);
    if (deficitTooLarge(parent->heterozygoteDeficit)) {
        deficitWarning = new wxStaticText(this, wxID_ANY, wxEmptyString);
        resamplingColumn->Add(deficitWarning, 0, wxTOP, 4);
    }
    explanationWidth_ = explanationWidth;
    deficit_ = parent->heterozygoteDeficit;
    ShowDeficit();

    // A method picked sets the choices it stands for; a choice changed shows
    // the method the choices now make, if any. The events go on to the main
    // window, which marks the project modified.
    methodChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        const int index = methodChoice->GetSelection();
        if (index != wxNOT_FOUND) {
            const ComputationOptions options = methodOptions(static_cast<Method>(index));
            resamplingChoice->SetSelection(static_cast<int>(options.resampling));
            searchStartChoice->SetSelection(static_cast<int>(options.searchStart));
            if (options.isOriginal())
                streamsChoice->SetSelection(static_cast<int>(options.streams));
            ShowDeficit();
        }
        event.Skip();
    });
    for (wxChoice* choice : {streamsChoice, resamplingChoice, searchStartChoice}) {
        choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
            methodChoice->SetSelection(methodIndex(ChosenOptions()));
            ShowDeficit();
            event.Skip();
        });
    }
    outer->Add(options, 0);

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
    // The fields take the record's values now, before the main window
    // listens to them: filling them is no change of the project.
    TransferDataToWindow();
}

ComputationOptions myAdvancedDialog::ChosenOptions() const {
    ComputationOptions options;
    if (streamsChoice->GetSelection() != wxNOT_FOUND)
        options.streams = static_cast<RandomStreams>(streamsChoice->GetSelection());
    if (resamplingChoice->GetSelection() != wxNOT_FOUND)
        options.resampling = static_cast<Resampling>(resamplingChoice->GetSelection());
    if (searchStartChoice->GetSelection() != wxNOT_FOUND)
        options.searchStart = static_cast<SearchStart>(searchStartChoice->GetSelection());
    return options;
}

void myAdvancedDialog::ShowDeficit() {
    if (deficitWarning == nullptr) return;
    // "Heterozygote deficit F_IS = ... (...)" without its first words, then
    // what it means and, with gene copies, the warning.
    const std::string line = deficitLine(deficit_);
    const bool individuals = ChosenOptions().resampling == Resampling::individuals;
    deficitWarning->SetLabel(
        toWx(line.substr(line.find("F_IS")) + ". " + deficitNote(deficit_, individuals)));
    deficitWarning->SetForegroundColour(individuals ? GetForegroundColour() : wxColour(160, 0, 0));
    deficitWarning->Wrap(explanationWidth_);
    if (GetSizer() != nullptr) {
        GetSizer()->Layout();
        GetSizer()->Fit(this);
    }
}

bool myAdvancedDialog::TransferDataToWindow() {
    const bool ok = wxDialog::TransferDataToWindow();
    ShowDeficit();
    return ok;
}

void myFrame::OnAdvancedSettings(wxCommandEvent&) {
    myAdvancedDialog* dialog = new myAdvancedDialog(this);
    advancedDialog = dialog;
    dialog->ShowModal();
    advancedDialog = nullptr;
    dialog->Destroy();
    // Whatever changed (OK, or a reset before the close box) meets the maps.
    ConfirmSettingsChange();
    // The F_IS line says what the resampling kept does with the deficit.
    ShowHeterozygoteDeficit(genotypes != nullptr);
}

void myFrame::OnAbout(wxCommandEvent&) { ShowAbout(this); }

void myFrame::ShowAbout(wxWindow* parent) {
    wxMessageBox("...sources...", "About Tarnivo", wxOK | wxICON_INFORMATION, parent);
}
