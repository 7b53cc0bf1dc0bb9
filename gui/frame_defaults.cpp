// The main window's defaults: the fixed settings and the settings derived
// from the sampled locations.
#include <fstream>

#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include "gui/frame.h"
#include "project/defaults.h"
#include "project/settings.h"

// Applies the fixed defaults only when an input file is named and opens. Otherwise it returns
// false and record is unchanged.
bool myFrame::ResetDefaultSettings() {
    std::ifstream input(record.inputFile, std::ios::binary);
    if (record.inputFile.empty() || !input.is_open()) return false;
    applyFixedDefaults(record);
    TransferDataToWindow();
    return true;
}

bool myFrame::DataDefaults(bool resetOptions) {
    // Edits in the main window and the Advanced dialog go into record first, so the transfer back
    // at the end does not undo them.
    TransferDataFromWindow();
    if (advancedDialog != nullptr) advancedDialog->TransferDataFromWindow();

    const int individuals = integerFromText(record.nbIndividuals);
    DataDefaultsResult defaults;
    // Defaults are computed only from stored coordinates that cover at least the stated number of
    // individuals.
    if (coordinates && coordinates->hasStorage() && individuals <= coordinates->nx)
        defaults = computeDataDefaults(*coordinates, individuals);
    if (!defaults.ok) {
        wxMessageBox(kAllLocationsEqualMessage, kAllLocationsEqualCaption,
                     wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        return false;
    }
    applyDataDefaults(record, defaults);
    // Options are reset only when they differ, so the project is marked unsaved only when
    // something actually changed.
    if (resetOptions && record.options != newProjectOptions()) {
        // No text changes with them: the mark comes from here.
        record.options = newProjectOptions();
        SetSaved(false);
    }

    TransferDataToWindow();
    if (advancedDialog != nullptr) advancedDialog->TransferDataToWindow();
    return true;
}
