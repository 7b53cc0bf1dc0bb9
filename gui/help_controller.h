// The help books' controller of the main window: wxWidgets' HTML help, with
// its window laid out before it is first shown.
#pragma once

#include <wx/html/helpctrl.h>

class myHelpController : public wxHtmlHelpController {
public:
    // The help window has a toolbar, contents, index and search; the books
    // are "method.hhp" and "use.hhp", in this order, as FindHelpBook finds
    // them (a missing book is not reported: "Contents" shows what loaded).
    explicit myHelpController(wxWindow* parent);

protected:
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override;
};
