// The Advanced settings dialog: four fields bound to the main window's
// project record.
#pragma once

#include <wx/dialog.h>

class myFrame;
class wxTextCtrl;

class myAdvancedDialog : public wxDialog {
public:
    explicit myAdvancedDialog(myFrame* parent);

    wxTextCtrl* maxBandwidthField = nullptr;
    wxTextCtrl* precisionField = nullptr;
    wxTextCtrl* randomSeedField = nullptr;
    wxTextCtrl* deltaField = nullptr;
};
