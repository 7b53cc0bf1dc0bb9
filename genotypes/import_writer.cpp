// The one writer of imported genotypes: a temporary file in the target
// folder, checked, then renamed into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/replacing_file.h"
#include "genotypes/genotype_file.h"
#include "genotypes/import.h"

namespace {


// lstat does not follow a symlink, so a link at the path counts as existing even if its target
// does not.
bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// A temporary file beside `target` holding `bytes`.
void writeTemporary(ReplacingFile& file, const std::string& target, const std::string& bytes) {
    std::string reason;
    if (!file.open(target, reason) || !file.write(bytes, reason))
        throw ImportError(target + ": cannot be written: " + reason);
}

// Moves the temporary into place: without force, never over an existing file.
void commit(ReplacingFile& file, const std::string& target, bool force) {
    std::string reason;
    if (file.commit(reason, force)) return;
    // EEXIST means the target appeared after the early existence check and force was not given.
    if (file.errorCode() == EEXIST)
        throw ImportError(target + ": exists already; give --force to replace it");
    throw ImportError(target + ": cannot be written: " + reason);
}

}  // namespace

// Replaces the extension of the last path component with ".prj", or appends ".prj" when there is
// none. e.g. "out/map.txt" gives "out/map.prj", "dir.v2/map" gives "dir.v2/map.prj", and
// "a/.hidden" (dot right after the slash) gives "a/.hidden.prj".
std::string prjPathFor(const std::string& output) {
    const std::size_t slash = output.rfind('/');
    const std::size_t dot = output.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1)) {
        return output + ".prj";
    }
    return output.substr(0, dot) + ".prj";
}

void writeImportedGenotypes(const ImportedGenotypes& data, const ResolvedCoordinates& coordinates,
                            const std::string& output, bool force) {
    const std::string prj = prjPathFor(output);
    // A .prj file is written only when the coordinates carry WKT.
    const bool withPrj = !coordinates.wkt.empty();
    // Checked before anything is written; commit checks again at the rename.
    if (!force) {
        if (exists(output)) throw ImportError(output + ": exists already; give --force to replace it");
        if (withPrj && exists(prj)) throw ImportError(prj + ": exists already; give --force to replace it");
    }
    // Line by line: the text of a large panel is never held whole.
    ReplacingFile genotypes;
    std::string reason;
    if (!genotypes.open(output, reason))
        throw ImportError(output + ": cannot be written: " + reason);
    std::string text;
    // One tab-separated line per individual: identifier, X, Y, then every allele, with missing
    // ones as -1.
    for (std::size_t i = 0; i < data.ids.size(); ++i) {
        text.clear();
        text += data.ids[i];
        text += '\t';
        text += std::to_string(coordinates.x[i]);
        text += '\t';
        text += std::to_string(coordinates.y[i]);
        for (std::size_t k = 0; k < data.alleles.rowSize(i); ++k) {
            text += '\t';
            text += std::to_string(data.alleles.at(i, k));
        }
        text += '\n';
        if (!genotypes.write(text, reason))
            throw ImportError(output + ": cannot be written: " + reason);
    }
    // The check reads the temporary file, so output is not yet replaced when it fails.
    const GenotypeCheck check = checkGenotypeFile(genotypes.temporaryPath());
    if (!check.ok)
        throw ImportError(output + ": the file written does not pass the check: " + check.message);
    ReplacingFile system;
    // The .prj temporary is written before the genotypes are committed, so a failure here leaves
    // output as it was.
    if (withPrj) writeTemporary(system, prj, coordinates.wkt + "\n");
    commit(genotypes, output, force);
    // The genotypes are renamed into place first; if the .prj then cannot be committed, the new
    // output is unlinked and the error rethrown.
    if (withPrj) {
        try {
            commit(system, prj, force);
        } catch (...) {
            ::unlink(output.c_str());
            throw;
        }
    }
}
