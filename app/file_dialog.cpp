/*
 * Turns a finished file dialog into the chosen path, preferring the path the dialog reports, and
 * finds the folder a dialog should start in for a project file.
 */
#include "app/file_dialog.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

#include "app/wx_text.h"

wxString chosenPath(const wxString& reported, const wxString& directory,
                    const wxString& filename) {
    if (!reported.empty()) return reported;
    if (filename.empty()) return wxString();
    if (wxFileName(filename).IsAbsolute()) return filename;
    // Example: no reported path, folder /data and name g.txt give /data/g.txt.
    return wxFileName(directory, filename).GetFullPath();
}

wxString chosenPath(const wxFileDialog& dialog) {
    return chosenPath(dialog.GetPath(), dialog.GetDirectory(), dialog.GetFilename());
}

wxString startingFolder(const std::string& file) {
    if (file.empty()) return wxString();
    wxFileName name(pathToWx(file));
    name.MakeAbsolute();
    return name.DirExists() ? name.GetPath() : wxString();
}
