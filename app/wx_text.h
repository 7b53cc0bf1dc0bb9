// Conversions between the core's 8-bit strings and wxString. Texts are
// kept as UTF-8 in the core; text that is not valid UTF-8 (an older
// Latin-1 project file) is taken byte for byte as Latin-1. Paths are the
// bytes the system names a file by, whatever their encoding: they go
// through the library's file name conversion, which gives back the same
// bytes (a folder named in Latin-1 stays that folder).
#pragma once

#include <string>

#include <wx/strconv.h>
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

inline wxString pathToWx(const std::string& path) {
    if (path.empty()) return wxString();
    wxString converted(path.c_str(), *wxConvFileName, path.size());
    return converted.empty() ? toWx(path) : converted;
}

inline std::string pathFromWx(const wxString& path) {
    if (path.empty()) return std::string();
    const wxScopedCharBuffer bytes = path.fn_str();
    if (bytes.data() == nullptr || bytes.length() == 0) return fromWx(path);
    return std::string(bytes.data(), bytes.length());
}
