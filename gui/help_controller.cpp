#include "gui/help_controller.h"

#include <wx/bookctrl.h>
#include <wx/filename.h>
#include <wx/html/helpfrm.h>
#include <wx/log.h>

#include "gui/help_books.h"

namespace {

// Gives every page of every book control under window the size of its book
// and lays the page out, the pages not on view included.
void LayOutBookPages(wxWindow* window) {
    if (wxBookCtrlBase* book = wxDynamicCast(window, wxBookCtrlBase)) {
        const wxSize size = book->GetClientSize();
        for (size_t i = 0; i < book->GetPageCount(); ++i) {
            wxWindow* page = book->GetPage(i);
            page->SetSize(size);
            page->Layout();
        }
    }
    for (wxWindow* child : window->GetChildren()) LayOutBookPages(child);
}

}  // namespace

myHelpController::myHelpController(wxWindow* parent)
    : wxHtmlHelpController(wxHF_TOOLBAR | wxHF_CONTENTS | wxHF_INDEX | wxHF_SEARCH | wxHF_BOOKMARKS |
                               wxHF_PRINT,
                           parent) {
    wxLogNull quiet;
    AddBook(wxFileName(FindHelpBook("method.hhp")), false);
    AddBook(wxFileName(FindHelpBook("use.hhp")), false);
}

wxHtmlHelpFrame* myHelpController::CreateHelpFrame(wxHtmlHelpData* data) {
    wxHtmlHelpFrame* frame = wxHtmlHelpController::CreateHelpFrame(data);
    // The frame is created with its size, its panels are not laid out yet.
    // Left so, the Index and Search pages (not on view) keep their lists at
    // the lists' default size, about 40 x 60 pixels, until the user turns to
    // them; GTK lays them out at that size when the frame is first shown,
    // a vertical scroll bar then gets less than its smallest length, and
    // GTK prints "gtk_box_gadget_distribute: assertion 'size >= 0' failed
    // in GtkScrollbar". Laid out here, every list has its room from the
    // start (the real sizes follow at the first showing).
    frame->Layout();
    LayOutBookPages(frame);
    return frame;
}
