// Conversions between the core's 8-bit strings and wxString. Paths and
// texts are kept as UTF-8 in the core; text that is not valid UTF-8 (an
// older Latin-1 project file) is taken byte for byte as Latin-1.
#pragma once

#include <string>

#include <wx/string.h>

inline wxString toWx(const std::string& text) {
    if (text.empty()) return wxString();
    wxString converted = wxString::FromUTF8(text.c_str(), text.size());
    if (converted.empty()) converted = wxString(text.c_str(), wxConvISO8859_1, text.size());
    return converted;
}

inline std::string fromWx(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}
