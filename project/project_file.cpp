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

#include "common/replacing_file.h"
#include "project/project_reader.h"
#include "project/settings.h"

namespace {

// The thirteenth and last line formatHeader writes, closing the header.
const char* const kHeaderEnd = "#";

}  // namespace

std::string intToString(int value) { return std::to_string(value); }

std::string fieldWithLineBreak(const ProjectRecord& r) {
    // Fields are checked in this order and the first with CR or LF is named; the flag and
    // geographic are not text and cannot hold a break.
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
            // to_chars with general format and precision 6 gives "%g"-like text with a "."
            // whatever the locale; 64 characters hold any such double.
            auto result = std::to_chars(value, value + sizeof value, grid(i, j),
                                        std::chars_format::general, 6);
            out.append(value, result.ptr);
            out.push_back(' ');
        }
        // Each row i of nx ends in CR LF, the last one too, so the section needs no separate
        // closing line break.
        out.append("\r\n");
    }
    return out;
}

std::string formatHeader(const ProjectRecord& r) {
    // The array has kHeaderLines elements, and these thirteen values fill it in file order; adding
    // a setting means changing kHeaderLines as well.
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
    // A record holding only the options; the header says it formats as empty for the defaults, so
    // default projects get no record.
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
    // Both grids are needed; with only one, the kept sections are written instead.
    if (bandwidthGrid != nullptr && systemicGrid != nullptr) {
        content += formatSection(*bandwidthGrid);
        // "#" separates the two sections, and the extra CR LF after the second leaves a blank line
        // before the record.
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

    std::string reason;
    ReplacingFile file;
    // The content is complete before the file opens, so a failure here writes nothing.
    if (!file.open(path, reason)) return fail(reason);
    if (!file.write(content, reason) || !file.commit(reason))
        return fail(reason + "; the previous file is unchanged");
    return true;
}

std::string readStoredSections(const std::string& path) {
    const ProjectContents contents = readProjectFile(path);
    // A file that is not a project yields empty text, which writeProjectFile replaces with an
    // options record alone.
    return contents.isProject ? contents.sectionsText : std::string();
}

bool readProjectHeader(const std::string& path, ProjectHeader& out, std::string* error) {
    const ProjectContents contents = readProjectFile(path);
    if (!contents.isProject) {
        // A readable file that is not a project reports its first fault; an unreadable one reports
        // why it could not be opened.
        if (error != nullptr) {
            *error = contents.readable ? contents.firstFault()
                                       : "Could not open the project file " + path + ": " +
                                             contents.readError;
        }
        return false;
    }
    out = contents.header;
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
    // The error_code form does not throw; an empty result falls back to the path as given.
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
    // lexically_relative is empty when no relative form exists, for example across different
    // roots, and the path is then returned as it stands.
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
    // For example, "data/a.txt" read from /p/x.tnv resolves to /p/data/a.txt; saving the project
    // as /q/y.tnv changes the folder, so the full inputFile is written instead.
    if (!stored.resolved.empty() && inputFile == stored.resolved &&
        absoluteFolderOf(projectPath) == stored.folder)
        return stored.line;
    return inputFile;
}

std::string resolveInputPath(const std::string& projectPath, const std::string& line2) {
    // Only '/' counts as a root and a separator: "a.txt" in /p/x.tnv gives "/p/a.txt", while a
    // project path without a slash leaves the line relative to the current folder.
    if (line2.empty() || line2[0] == '/') return line2;
    const std::size_t slash = projectPath.find_last_of('/');
    if (slash == std::string::npos) return line2;
    return projectPath.substr(0, slash + 1) + line2;
}
