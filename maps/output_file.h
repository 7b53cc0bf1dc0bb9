// Exports are written through a ReplacingFile (common/replacing_file.h):
// a failure leaves no half-written file and the old file, if any, as it was.
#pragma once

#include <string>

// The path with its extension (after the last dot of the file name)
// replaced by `extension` (without the dot).
std::string replaceExtension(const std::string& path, const std::string& extension);
