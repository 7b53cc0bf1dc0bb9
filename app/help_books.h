// Where the two help books are found.
#pragma once

#include <wx/string.h>

// The path of Help/<book>: next to the executable, then in the installed
// share folder, falling back to Help/<book> relative to the current folder.
wxString FindHelpBook(const wxString& book);
