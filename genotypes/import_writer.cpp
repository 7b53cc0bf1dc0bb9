// The one writer of imported genotypes: a temporary file in the target
// folder, checked, then renamed into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "genotypes/genotype_file.h"
#include "genotypes/import.h"

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// A temporary file beside `target` holding `bytes`; its path.
std::string writeTemporary(const std::string& target, const std::string& bytes) {
    const std::string folder = folderOf(target);
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = folder + "/." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        throw ImportError(target + ": cannot be written in " + folder + ": " + std::strerror(errno));
    }
    const std::string temporary(name.data());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            throw ImportError(target + ": cannot be written: " + std::strerror(code));
        }
        done += static_cast<std::size_t>(got);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        throw ImportError(target + ": cannot be written: " + std::strerror(code));
    }
    ::chmod(temporary.c_str(), 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
    return temporary;
}

// Moves the temporary into place: without force, never over an existing file.
void commit(const std::string& temporary, const std::string& target, bool force) {
    int status;
    if (force) {
        status = ::rename(temporary.c_str(), target.c_str());
    } else {
        status = ::link(temporary.c_str(), target.c_str());
        if (status == 0) {
            ::unlink(temporary.c_str());
        } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS) {
            // A file system without hard links: the check, then the rename.
            if (exists(target)) {
                errno = EEXIST;
            } else {
                status = ::rename(temporary.c_str(), target.c_str());
            }
        }
    }
    if (status != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        if (code == EEXIST) {
            throw ImportError(target + ": exists already; give --force to replace it");
        }
        throw ImportError(target + ": cannot be written: " + std::strerror(code));
    }
}

}  // namespace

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
    const bool withPrj = !coordinates.wkt.empty();
    if (!force) {
        if (exists(output)) throw ImportError(output + ": exists already; give --force to replace it");
        if (withPrj && exists(prj)) throw ImportError(prj + ": exists already; give --force to replace it");
    }
    std::string text;
    for (std::size_t i = 0; i < data.ids.size(); ++i) {
        text += data.ids[i];
        text += '\t';
        text += std::to_string(coordinates.x[i]);
        text += '\t';
        text += std::to_string(coordinates.y[i]);
        for (int allele : data.alleles[i]) {
            text += '\t';
            text += std::to_string(allele);
        }
        text += '\n';
    }
    const std::string temporary = writeTemporary(output, text);
    const GenotypeCheck check = checkGenotypeFile(temporary);
    if (!check.ok) {
        ::unlink(temporary.c_str());
        throw ImportError(output + ": the file written does not pass the check: " + check.message);
    }
    std::string prjTemporary;
    if (withPrj) {
        try {
            prjTemporary = writeTemporary(prj, coordinates.wkt + "\n");
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
    }
    try {
        commit(temporary, output, force);
    } catch (...) {
        if (!prjTemporary.empty()) ::unlink(prjTemporary.c_str());
        throw;
    }
    if (withPrj) {
        try {
            commit(prjTemporary, prj, force);
        } catch (...) {
            ::unlink(output.c_str());
            throw;
        }
    }
}
