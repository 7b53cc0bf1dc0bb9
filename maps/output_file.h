// An export is written to a temporary file in the target's folder, then
// renamed over the target: a failure leaves no half-written file and the
// old file, if any, as it was.
#pragma once

#include <string>

// A fresh name in the folder of `target`, ".NAME.tmp-XXXXXX.EXT" (the
// extension kept, for writers that look at it). Empty with a message
// when the folder cannot be written.
std::string temporaryPathFor(const std::string& target, std::string& error);

// Renames `temporary` to `target`; on failure removes it and sets error.
bool commitTemporary(const std::string& temporary, const std::string& target, std::string& error);

// The path with its extension (after the last dot of the file name)
// replaced by `extension` (without the dot).
std::string replaceExtension(const std::string& path, const std::string& extension);
