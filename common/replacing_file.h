// The one way files are written: into a temporary file in the target's own
// folder, flushed to the disk, then renamed over the target (and the
// folder flushed), so that a failure at any point leaves the previous file
// as it was and no half-written file under the target's name.
//
// The target's permissions are kept when it exists (a new file gets the
// permissions any new file gets: 0666 less the umask); a symbolic link is
// followed, so the file it names is replaced and the link stays; a folder
// is refused.
#pragma once

#include <string>

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();

    // Creates the temporary file beside `target`: ".tarnivo-XXXXXX" and the
    // target's extension (for writers that look at it). false with a reason
    // (without the target's name) when the folder cannot be written.
    bool open(const std::string& target, std::string& reason);
    // Takes over `temporary`, a file a library wrote beside `target` (a
    // side file of the one it was asked for), to commit it as `target`.
    bool adopt(const std::string& temporary, const std::string& target, std::string& reason);
    // Hands the temporary file over to the caller (closed, not removed),
    // for a writer that commits it later (by adopt()); its path.
    std::string release();
    // The temporary file, for a library that writes a file by its name.
    const std::string& temporaryPath() const { return temporary_; }
    // The file that commit() replaces (the target, or the file its link names).
    const std::string& finalPath() const { return final_; }
    // Appends bytes to the temporary file.
    bool write(const std::string& bytes, std::string& reason);
    // Flushes the temporary file to the disk, gives it the permissions, and
    // renames it over the target; with `replace` false, refuses (EEXIST,
    // reason "exists already") when the target exists, without a window
    // between the check and the rename where the file system allows links.
    // The temporary file is removed whatever happens.
    bool commit(std::string& reason, bool replace = true);
    // Removes the temporary file.
    void abandon();
    // The errno of the last failure (0 if none).
    int errorCode() const { return code_; }

private:
    bool fail(int code, const std::string& what, std::string& reason);

    std::string final_;
    std::string temporary_;
    int fd_ = -1;
    bool exists_ = false;
    unsigned mode_ = 0;
    int code_ = 0;
};

// Replaces the file at `target` by `bytes` through a ReplacingFile. false
// with a reason (without the target's name): the previous file, if any, is
// then as it was.
bool replaceFileContents(const std::string& target, const std::string& bytes, std::string& reason,
                         bool replace = true);
