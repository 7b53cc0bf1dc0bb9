// An export is written to a temporary file in the target's folder, then
// renamed over the target (common/replacing_file.h, for writers that write
// a file by its name): a failure leaves no half-written file and the old
// file, if any, as it was.
#pragma once

#include <string>

// A fresh file in the folder of `target` (of the file it names when it is
// a link), ".tarnivo-XXXXXX.EXT" (the extension kept, for writers that look
// at it). Empty with a message when the folder cannot be written.
std::string temporaryPathFor(const std::string& target, std::string& error);

// Flushes `temporary` to the disk and renames it over `target`, keeping
// the target's permissions and links (ReplacingFile::commit); on failure
// removes it and sets error.
bool commitTemporary(const std::string& temporary, const std::string& target, std::string& error);

// The path with its extension (after the last dot of the file name)
// replaced by `extension` (without the dot).
std::string replaceExtension(const std::string& path, const std::string& extension);
