// The validator that binds a text field to a string of the project record,
// and the chooser behind the "Browse..." button.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>
#include <wx/validate.h>

class wxClipboardTextEvent;
class wxCommandEvent;
class wxKeyEvent;

class myValidator : public wxValidator {
public:
    // Kind 0: no filtering (project name); 1: a whole number (digits and a
    // sign); 2: no filtering (input file); 3: a decimal number (digits, a
    // sign, a point, an exponent). In the number fields every editing key
    // and shortcut works; a character that cannot belong to the number is
    // refused, typed or pasted.
    explicit myValidator(int filterKind = 0, std::string* target = nullptr);
    myValidator(const myValidator& other);

    wxObject* Clone() const override;
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    void OnChar(wxKeyEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
    void OnText(wxCommandEvent& event);

    // Whether the character may stand in the field.
    bool Accepts(wxUniChar c) const;

    std::string* target;  // not owned: a field of the main window's record
    int filterKind;

private:
    bool IsNumberField() const;
    int Refused(const wxString& text) const;
    // The field's text as last accepted, and its texts before (Ctrl+Z).
    wxString shown;
    std::vector<wxString> undoText;
    bool undoing = false;

    wxDECLARE_DYNAMIC_CLASS(myValidator);
    wxDECLARE_EVENT_TABLE();
};

// Lets the user choose a genotype file, starting in the folder of the
// current one (when there is one); true with the path of a file that could
// be opened as text.
bool ChooseGenotypeFile(wxWindow* parent, const std::string& current, wxString& path);
