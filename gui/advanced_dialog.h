// The Advanced settings dialog: four fields and three choices bound to the
// main window's project record.
#pragma once

#include <functional>

#include <wx/dialog.h>
#include <wx/validate.h>

#include "genotypes/heterozygote_deficit.h"
#include "project/computation_options.h"

class myFrame;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

// Binds a choice to one of the record's options: the option's value is the
// index of the item selected (wxNOT_FOUND from `get`: no item). Without
// `set` the choice only shows a value.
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

    // Also shows the deficit's text for the resampling the record holds.
    bool TransferDataToWindow() override;
    // The options the choices show (not yet in the record before OK).
    ComputationOptions ChosenOptions() const;

    wxTextCtrl* maxBandwidthField = nullptr;
    wxTextCtrl* precisionField = nullptr;
    wxTextCtrl* randomSeedField = nullptr;
    wxTextCtrl* deltaField = nullptr;
    // "recommended", "original" (Method's values), none when the choices
    // below are neither; picking one sets them.
    wxChoice* methodChoice = nullptr;
    // Items in the order of the enums' values, the original method's first.
    wxChoice* streamsChoice = nullptr;     // "sequence", "rows"
    wxChoice* resamplingChoice = nullptr;  // "gene copies", "individuals"
    // "previous cell, down to 0", "maximum bandwidth",
    // "previous cell, at least precision"
    wxChoice* searchStartChoice = nullptr;
    // Under the resampling choice when the loaded genotypes show a
    // heterozygote deficit above the limit (what it means, and with gene
    // copies chosen the warning); absent otherwise.
    wxStaticText* deficitWarning = nullptr;

private:
    void ShowDeficit();
    HeterozygoteDeficit deficit_;
    int explanationWidth_ = 0;
};
