// The Advanced settings dialog: four fields and three choices bound to the
// main window's project record.
#pragma once

#include <functional>

#include <wx/dialog.h>
#include <wx/validate.h>

class myFrame;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

// Binds a choice to one of the record's options: the option's value is the
// index of the item selected.
class myChoiceValidator : public wxValidator {
public:
    myChoiceValidator(std::function<int()> get, std::function<void(int)> set);
    myChoiceValidator(const myChoiceValidator& other);

    wxObject* Clone() const override;
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

private:
    std::function<int()> get_;
    std::function<void(int)> set_;
};

class myAdvancedDialog : public wxDialog {
public:
    explicit myAdvancedDialog(myFrame* parent);

    wxTextCtrl* maxBandwidthField = nullptr;
    wxTextCtrl* precisionField = nullptr;
    wxTextCtrl* randomSeedField = nullptr;
    wxTextCtrl* deltaField = nullptr;
    // Items in the order of the options' names, the default first.
    wxChoice* streamsChoice = nullptr;     // "sequence", "rows"
    wxChoice* resamplingChoice = nullptr;  // "gene copies", "individuals"
    wxChoice* searchStartChoice = nullptr; // "previous cell", "maximum bandwidth"
    // Under the resampling choice when the loaded genotypes show a
    // heterozygote deficit above the limit; absent otherwise.
    wxStaticText* deficitWarning = nullptr;
};
