#include "project/project_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "project/settings.h"

namespace {

const char* const kHeaderEnd = "#";

std::string systemReason(int code) { return std::strerror(code); }

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(fd, data, left);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += done;
        left -= static_cast<std::size_t>(done);
    }
    return true;
}

}  // namespace

std::string intToString(int value) { return std::to_string(value); }

std::string fieldWithLineBreak(const ProjectRecord& r) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"Project name", &r.projectName},
        {"Input file", &r.inputFile},
        {"Number of permutations", &r.nbPermutations},
        {"Confidence level (%)", &r.confidenceLevel},
        {"Max bandwidth", &r.maxBandwidth},
        {"Precision", &r.precision},
        {"Map nb of lines", &r.nbLines},
        {"Map nb of columns", &r.nbColumns},
        {"Random seed", &r.randomSeed},
        {"Delta", &r.delta},
    };
    for (const auto& field : fields) {
        if (field.second->find_first_of("\r\n") != std::string::npos) return field.first;
    }
    return std::string();
}

std::string formatSection(const myMatrix<double>& grid) {
    std::string out;
    if (!grid.hasStorage()) return out;
    char value[64];
    for (int i = 0; i < grid.nx; ++i) {
        for (int j = 0; j < grid.ny; ++j) {
            auto result = std::to_chars(value, value + sizeof value, grid(i, j),
                                        std::chars_format::general, 6);
            out.append(value, result.ptr);
            out.push_back(' ');
        }
        out.append("\r\n");
    }
    return out;
}

std::string formatHeader(const ProjectRecord& r) {
    const std::string lines[kHeaderLines] = {
        r.projectName,     r.inputFile,    r.projectFlag ? "true" : "false",
        intToString(r.geographic),         r.nbPermutations,
        r.confidenceLevel, r.maxBandwidth, r.precision,
        r.nbLines,         r.nbColumns,    r.randomSeed,
        r.delta,           kHeaderEnd};
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

namespace {

// The record of a project's options alone (empty for the defaults).
std::string optionsRecord(const ComputationOptions& options) {
    ComputationRecord record;
    record.options = options;
    return formatComputationRecord(record);
}

}  // namespace

bool writeProjectFile(const std::string& path, const ProjectRecord& record,
                      const myMatrix<double>* bandwidthGrid, const myMatrix<double>* systemicGrid,
                      const std::string& keptSections, std::string* error,
                      const ComputationRecord* computation) {
    auto fail = [&](const std::string& reason) {
        if (error != nullptr) *error = "Could not write the project file " + path + ": " + reason;
        return false;
    };
    if (path.empty()) return fail("no file name");

    std::string content = formatHeader(record);
    if (bandwidthGrid != nullptr && systemicGrid != nullptr) {
        content += formatSection(*bandwidthGrid);
        content += "#\r\n";
        content += formatSection(*systemicGrid);
        content += "\r\n";
        if (computation != nullptr) {
            content += formatComputationRecord(*computation);
        } else {
            content += optionsRecord(record.options);
        }
    } else {
        content += keptSections;
        // A project not computed yet keeps its options all the same.
        if (keptSections.empty()) content += optionsRecord(record.options);
    }

    // A link is followed: the file it points to is replaced, the link stays.
    std::string target = path;
    struct stat info;
    bool exists = ::lstat(path.c_str(), &info) == 0;
    if (exists && S_ISLNK(info.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        exists = ::stat(target.c_str(), &info) == 0;
    }
    if (exists && S_ISDIR(info.st_mode)) return fail("it is a folder");

    const std::string folder = folderOf(target);
    std::string temporary;
    int fd = -1;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Short whatever the target's name, so that a name of the longest
        // length allowed still leaves room for it.
        temporary = folder + "/.tarnivo-" + std::to_string(::getpid()) + "-" +
                    std::to_string(++counter) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        return fail("cannot create a file in the folder " + folder + " (" + systemReason(errno) +
                    ")");
    }
    auto abandon = [&](int code, const std::string& what) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(what + " (" + systemReason(code) + "); the previous file is unchanged");
    };
    if (exists) (void)::fchmod(fd, info.st_mode & 07777);
    if (!writeAll(fd, content)) return abandon(errno, "writing failed");
    if (::fsync(fd) != 0) return abandon(errno, "writing to the disk failed");
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return fail("writing failed (" + systemReason(code) + "); the previous file is unchanged");
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return fail("replacing the file failed (" + systemReason(code) +
                    "); the previous file is unchanged");
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

namespace {

// Offset just past the line end of line `count` (1-based), or npos.
std::size_t offsetAfterLines(const std::string& text, int count) {
    int seen = 0;
    const std::size_t size = text.size();
    for (std::size_t k = 0; k < size; ++k) {
        const char c = text[k];
        if (c != '\n' && c != '\r') continue;
        if (c == '\r' && k + 1 < size && text[k + 1] == '\n') ++k;
        if (++seen == count) return k + 1;
    }
    return std::string::npos;
}

// Checks the header shape; returns false with a reason.
bool headerLines(const std::string& path, const std::string& text,
                 std::vector<std::string>& lines, std::string* error) {
    lines = splitLines(text);
    if (lines.size() < static_cast<std::size_t>(kHeaderLines)) {
        if (error != nullptr) {
            *error = "The file " + path + " is not a Tarnivo project file: it has " +
                     std::to_string(lines.size()) +
                     " line(s), whereas a project file begins with 13 lines, the last of them \"#\".";
        }
        return false;
    }
    if (lines[kHeaderLines - 1] != kHeaderEnd) {
        if (error != nullptr) {
            *error = "The file " + path +
                     " is not a Tarnivo project file: its line 13 should be \"#\".";
        }
        return false;
    }
    return true;
}

}  // namespace

std::string readStoredSections(const std::string& path) {
    std::string text;
    if (!readWholeFile(path, text)) return std::string();
    std::vector<std::string> lines;
    if (!headerLines(path, text, lines, nullptr)) return std::string();
    const std::size_t offset = offsetAfterLines(text, kHeaderLines);
    if (offset == std::string::npos) return std::string();
    return text.substr(offset);
}

bool readProjectHeader(const std::string& path, ProjectHeader& out, std::string* error) {
    std::string text;
    std::string reason;
    if (!readWholeFile(path, text, &reason)) {
        if (error != nullptr) *error = "Could not open the project file " + path + ": " + reason;
        return false;
    }
    std::vector<std::string> lines;
    if (!headerLines(path, text, lines, error)) return false;
    ProjectHeader header;
    header.projectName = lines[0];
    header.inputFile = lines[1];
    header.projectFlag = lines[2] == "true";
    header.geographic = integerFromText(lines[3]);
    header.nbPermutations = lines[4];
    header.confidenceLevel = lines[5];
    header.maxBandwidth = lines[6];
    header.precision = lines[7];
    header.nbLines = lines[8];
    header.nbColumns = lines[9];
    header.randomSeed = lines[10];
    header.delta = lines[11];
    // The options live in the computation record (a damaged or unknown one
    // leaves the defaults; whoever reads the record says why).
    ComputationRecord computation;
    if (parseComputationRecord(text, integerFromText(header.nbColumns),
                               integerFromText(header.nbLines), computation) == RecordStatus::ok)
        header.options = computation.options;
    out = std::move(header);
    return true;
}

void applyProjectHeader(const ProjectHeader& header, ProjectRecord& record) {
    record.options = header.options;
    record.projectName = header.projectName;
    record.inputFile = header.inputFile;
    record.projectFlag = header.projectFlag;
    record.geographic = header.geographic;
    record.nbPermutations = header.nbPermutations;
    record.confidenceLevel = header.confidenceLevel;
    record.maxBandwidth = header.maxBandwidth;
    record.precision = header.precision;
    record.nbLines = header.nbLines;
    record.nbColumns = header.nbColumns;
    record.randomSeed = header.randomSeed;
    record.delta = header.delta;
}

std::string absolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ignored;
    const std::string absolute =
        std::filesystem::absolute(path, ignored).lexically_normal().string();
    return absolute.empty() ? path : absolute;
}

std::string pathRelativeToProject(const std::string& projectPath, const std::string& path) {
    const std::filesystem::path folder =
        std::filesystem::path(absolutePath(projectPath)).parent_path();
    const std::string relative =
        std::filesystem::path(absolutePath(path)).lexically_relative(folder).string();
    return relative.empty() ? path : relative;
}

namespace {

std::string absoluteFolderOf(const std::string& path) {
    return std::filesystem::path(absolutePath(path)).parent_path().string();
}

}  // namespace

StoredInputLine storedInputLine(const std::string& projectPath, const std::string& line2) {
    StoredInputLine stored;
    stored.line = line2;
    stored.resolved = resolveInputPath(projectPath, line2);
    stored.folder = absoluteFolderOf(projectPath);
    return stored;
}

std::string inputLineToWrite(const StoredInputLine& stored, const std::string& inputFile,
                             const std::string& projectPath) {
    if (!stored.resolved.empty() && inputFile == stored.resolved &&
        absoluteFolderOf(projectPath) == stored.folder)
        return stored.line;
    return inputFile;
}

std::string resolveInputPath(const std::string& projectPath, const std::string& line2) {
    if (line2.empty() || line2[0] == '/') return line2;
    const std::size_t slash = projectPath.find_last_of('/');
    if (slash == std::string::npos) return line2;
    return projectPath.substr(0, slash + 1) + line2;
}
