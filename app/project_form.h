// The validator that binds a text field to a string of the project record,
// and the chooser behind the "Browse..." button.
#pragma once

#include <string>

#include <wx/validate.h>

class wxKeyEvent;

class myValidator : public wxValidator {
public:
    // Kind 0: no filtering (project name); 1: digits only (numeric
    // settings); 2: no filtering (input file).
    explicit myValidator(int filterKind = 0, std::string* target = nullptr);
    myValidator(const myValidator& other);

    wxObject* Clone() const override;
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    void OnChar(wxKeyEvent& event);

    std::string* target;  // not owned: a field of the main window's record
    int filterKind;

private:
    wxDECLARE_DYNAMIC_CLASS(myValidator);
    wxDECLARE_EVENT_TABLE();
};

// Lets the user choose a genotype file, starting in the folder of the
// current one (when there is one); true with the path of a file that could
// be opened as text.
bool ChooseGenotypeFile(wxWindow* parent, const std::string& current, wxString& path);
