#include "app/help_books.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

#ifndef TARNIVO_HELP_INSTALL_DIR
#define TARNIVO_HELP_INSTALL_DIR ""
#endif

wxString FindHelpBook(const wxString& book) {
    wxArrayString folders;
    folders.Add(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    const wxString installDir = wxString::FromUTF8(TARNIVO_HELP_INSTALL_DIR);
    if (!installDir.empty()) folders.Add(installDir);
    for (const wxString& folder : folders) {
        wxFileName candidate(folder + wxFILE_SEP_PATH + "Help", book);
        if (candidate.FileExists()) return candidate.GetFullPath();
    }
    wxFileName fallback("Help", book);
    fallback.MakeAbsolute();
    return fallback.GetFullPath();
}
