// Reading text files: whole files as bytes, and their lines.
#pragma once

#include <string>
#include <vector>

// Reads a whole file as bytes; false with the system's reason.
bool readWholeFile(const std::string& path, std::string& bytes, std::string* error = nullptr);

// The lines of a text: CR LF, LF and CR each end a line; a last line
// without a line end counts when it is not empty.
std::vector<std::string> splitLines(const std::string& text);
