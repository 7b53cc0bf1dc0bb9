// The file dialogs of the main window: where they start and which path
// they hand over.
#pragma once

#include <string>

#include <wx/string.h>

class wxFileDialog;

// The file the user chose: the path the dialog reports (what was clicked,
// or typed or pasted into the location field, wherever it points), or,
// only when the dialog reports none, its folder joined with its file name
// (a file name that is itself absolute stands alone).
wxString chosenPath(const wxString& reported, const wxString& directory,
                    const wxString& filename);
wxString chosenPath(const wxFileDialog& dialog);

// The folder a dialog starts in for a file of the project (the project
// file, the genotype file): that file's folder when it still exists,
// otherwise empty (the dialog's own choice).
wxString startingFolder(const std::string& file);
