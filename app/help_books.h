// Where the two help books are found.
#pragma once

#include <wx/string.h>

// The path of Help/<book>: next to the executable (the build tree), then in
// the installed data folder (share/tarnivo, taken relative to the
// executable's folder, then at the configured install prefix), falling back
// to Help/<book> relative to the current folder.
wxString FindHelpBook(const wxString& book);

// The same search for a program at executablePath.
wxString FindHelpBookFor(const wxString& executablePath, const wxString& book);
