/*
 * Finds a help book by trying Help/<book> under a short list of folders in order and returning the
 * first file that exists.
 */
#include "app/help_books.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

#ifndef TARNIVO_HELP_INSTALL_DIR
// An empty value drops the matching candidate folder from the search below.
#define TARNIVO_HELP_INSTALL_DIR ""
#endif
#ifndef TARNIVO_HELP_RELATIVE_DIR
#define TARNIVO_HELP_RELATIVE_DIR ""
#endif

wxString FindHelpBookFor(const wxString& executablePath, const wxString& book) {
    const wxString executableFolder = wxFileName(executablePath).GetPath();
    wxArrayString folders;
    folders.Add(executableFolder);
    // The installed data folder, found from where the program runs: the
    // same tree works under any prefix it is installed or unpacked into.
    const wxString relativeDir = wxString::FromUTF8(TARNIVO_HELP_RELATIVE_DIR);
    if (!relativeDir.empty() && !executableFolder.empty()) {
        // Example: executable folder /opt/t/bin and relative dir ../share/tarnivo give
        // /opt/t/share/tarnivo once the dots are normalised.
        wxFileName dataFolder = wxFileName::DirName(executableFolder + wxFILE_SEP_PATH + relativeDir);
        dataFolder.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        folders.Add(dataFolder.GetPath());
    }
    const wxString installDir = wxString::FromUTF8(TARNIVO_HELP_INSTALL_DIR);
    if (!installDir.empty()) folders.Add(installDir);
    for (const wxString& folder : folders) {
        wxFileName candidate(folder + wxFILE_SEP_PATH + "Help", book);
        if (candidate.FileExists()) return candidate.GetFullPath();
    }
    // When no candidate exists, Help/<book> under the current folder is returned whether or not it
    // exists.
    wxFileName fallback("Help", book);
    fallback.MakeAbsolute();
    return fallback.GetFullPath();
}

wxString FindHelpBook(const wxString& book) {
    return FindHelpBookFor(wxStandardPaths::Get().GetExecutablePath(), book);
}
