/*
 * Writes a file so that it is either left as it was or replaced whole. open creates a hidden
 * temporary file in the target's folder, keeping a short extension, and write fills it. commit
 * flushes it, gives it the target's mode, renames or hard-links it into place, and syncs the
 * folder. abandon, called by fail, on an existing name and by the destructor, closes and deletes
 * the temporary, so a failed or dropped write leaves the target as it was. adopt commits a
 * temporary written by another writer, and release hands the temporary over without deleting it.
 */
#include "common/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// ".tif" of "/a/map.tif"; empty without an extension.
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    // dot <= start rejects a dot that lies in a folder name, and a name that starts with a dot:
    // "/a/.profile" has no extension.
    if (dot == std::string::npos || dot <= start) return std::string();
    const std::string ext = path.substr(dot);
    // A short extension only: the temporary name must stay short whatever
    // the target's name.
    return ext.size() <= 16 ? ext : std::string();
}

// The umask can only be read by setting it, so it is set to 0 and put back at once. Example: a
// mask of 022 gives 0644.
unsigned newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

// The fsync on the folder makes the new name itself durable. A failure is ignored, since the file
// is already in place by then.
void syncFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

ReplacingFile::~ReplacingFile() { abandon(); }

bool ReplacingFile::fail(int code, const std::string& what, std::string& reason) {
    code_ = code;
    reason = what + " (" + std::strerror(code) + ")";
    abandon();
    return false;
}

bool ReplacingFile::open(const std::string& target, std::string& reason) {
    abandon();
    code_ = 0;
    if (target.empty()) {
        code_ = ENOENT;
        reason = "no file name";
        return false;
    }
    // A link is followed: the file it names is replaced, the link stays.
    final_ = target;
    struct stat info;
    exists_ = ::lstat(target.c_str(), &info) == 0;
    if (exists_ && S_ISLNK(info.st_mode)) {
        // If realpath fails, for example on a dangling link, final_ stays the link's own name; the
        // stat below then fails, and the target counts as new.
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            final_ = real;
            std::free(real);
        }
        exists_ = ::stat(final_.c_str(), &info) == 0;
    }
    if (exists_ && S_ISDIR(info.st_mode)) {
        code_ = EISDIR;
        reason = "it is a folder";
        return false;
    }
    // An existing target keeps all its permission bits, setuid and sticky included. A new target
    // gets 0666 less the umask.
    mode_ = exists_ ? (info.st_mode & 07777) : newFileMode();

    const std::string folder = folderOf(final_);
    const std::string ext = extensionOf(final_);
    // Placed in the target's own folder so that the later rename or link stays within one file
    // system. mkstemps keeps ext.size() trailing characters, giving for example
    // "/a/.tarnivo-XXXXXX.tif".
    std::string pattern = folder + "/.tarnivo-XXXXXX" + ext;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), static_cast<int>(ext.size()));
    if (fd < 0) {
        code_ = errno;
        reason = "cannot create a file in the folder " + folder + " (" + std::strerror(code_) + ")";
        return false;
    }
    fd_ = fd;
    temporary_ = name.data();
    return true;
}

bool ReplacingFile::adopt(const std::string& temporary, const std::string& target,
                          std::string& reason) {
    abandon();
    // The probe resolves the target exactly as open does. Its own temporary file is deleted when
    // the probe goes out of scope; only the resolved name, the existence and the mode are taken
    // over, and fd_ stays closed.
    ReplacingFile probe;
    if (!probe.open(target, reason)) return false;
    final_ = probe.final_;
    exists_ = probe.exists_;
    mode_ = probe.mode_;
    temporary_ = temporary;
    return true;
}

bool ReplacingFile::write(const std::string& bytes, std::string& reason) {
    if (fd_ < 0) return fail(EBADF, "writing failed", reason);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    // Loops because write may write fewer bytes than asked; an EINTR is retried.
    while (left > 0) {
        const ssize_t done = ::write(fd_, data, left);
        if (done < 0) {
            if (errno == EINTR) continue;
            return fail(errno, "writing failed", reason);
        }
        data += done;
        left -= static_cast<std::size_t>(done);
    }
    return true;
}

bool ReplacingFile::commit(std::string& reason, bool replace) {
    if (temporary_.empty()) return fail(EBADF, "nothing to write", reason);
    // A library may have written (or created anew) the temporary file by
    // its name: flush the file that name holds now.
    if (fd_ >= 0) {
        const int fd = fd_;
        fd_ = -1;
        // fd_ is cleared before the close, so the abandon run by fail does not close the
        // descriptor a second time.
        if (::close(fd) != 0) return fail(errno, "writing failed", reason);
    }
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno, "writing failed", reason);
    (void)::fchmod(fd, mode_);
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(code, "writing to the disk failed", reason);
    }
    if (::close(fd) != 0) return fail(errno, "writing failed", reason);
    int status = 0;
    if (replace) {
        // rename replaces an existing target in one step, so readers see either the old file or
        // the new one.
        status = ::rename(temporary_.c_str(), final_.c_str());
    } else {
        // Never over an existing file: a link fails when the name is taken.
        status = ::link(temporary_.c_str(), final_.c_str());
        if (status == 0) {
            ::unlink(temporary_.c_str());
        } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS) {
            // A file system without hard links: the check, then the rename.
            struct stat info;
            if (::lstat(final_.c_str(), &info) == 0) {
                errno = EEXIST;
            } else {
                status = ::rename(temporary_.c_str(), final_.c_str());
            }
        }
    }
    if (status != 0) {
        const int code = errno;
        // EEXIST gets the short reason "exists already" instead of the strerror form, and the
        // temporary file is deleted.
        if (code == EEXIST) {
            code_ = code;
            reason = "exists already";
            abandon();
            return false;
        }
        return fail(code, "replacing the file failed", reason);
    }
    // Cleared so that abandon and the destructor leave the name alone.
    temporary_.clear();
    syncFolder(folderOf(final_));
    return true;
}

// Hands the temporary file's name to the caller, who then owns that file: abandon and the
// destructor no longer delete it.
std::string ReplacingFile::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    std::string temporary;
    temporary.swap(temporary_);
    return temporary;
}

void ReplacingFile::abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

// Returns false with a reason at the first step that fails. With replace false, an existing target
// is refused with "exists already".
bool replaceFileContents(const std::string& target, const std::string& bytes, std::string& reason,
                         bool replace) {
    ReplacingFile file;
    return file.open(target, reason) && file.write(bytes, reason) && file.commit(reason, replace);
}
