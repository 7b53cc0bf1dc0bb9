/*
 * Writes an export to a temporary file in the target's folder, renames it over the target, and
 * replaces extensions in output names.
 */
#include "maps/output_file.h"

#include "common/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

std::string replaceExtension(const std::string& path, const std::string& extension) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // With no dot in the file name, or only a leading one, the extension is appended: ".profile"
    // becomes ".profile.pdf", and "map.tif" becomes "map.pdf".
    if (dot == std::string::npos || dot <= start) return path + "." + extension;
    return path.substr(0, dot) + "." + extension;
}

std::string temporaryPathFor(const std::string& target, std::string& error) {
    ReplacingFile file;
    std::string reason;
    if (!file.open(target, reason)) {
        error = "cannot write in the folder of " + target + ": " + reason;
        return "";
    }
    return file.release();
}

bool commitTemporary(const std::string& temporary, const std::string& target, std::string& error) {
    ReplacingFile file;
    std::string reason;
    if (!file.adopt(temporary, target, reason) || !file.commit(reason)) {
        // The temporary file is removed on any failure, so none is left beside the target.
        std::remove(temporary.c_str());
        error = "cannot write " + target + ": " + reason;
        return false;
    }
    return true;
}
