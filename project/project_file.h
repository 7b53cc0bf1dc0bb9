// The project file (".tnv"): 13 header lines, then optionally the two
// result sections, CR LF line ends.
#pragma once

#include <string>
#include <vector>

#include "common/text_file.h"
#include "project/computation_options.h"
#include "project/computation_record.h"
#include "engine/my_matrix.h"

// Lines of the header: twelve settings and the "#" that ends them.
constexpr int kHeaderLines = 13;

// The project record: every setting held as text, as the form shows it.
struct ProjectRecord {
    std::string projectName;
    std::string inputFile;
    std::string nbPermutations;
    std::string maxBandwidth;
    std::string precision;
    std::string nbLines;
    std::string nbColumns;
    std::string confidenceLevel;
    std::string randomSeed;
    std::string delta;
    std::string nbIndividuals;
    std::string nbLoci;
    std::string workingFile;
    bool projectFlag = false;
    int geographic = 0;
    // Kept in the computation record, not in the header.
    ComputationOptions options;
};

// The decimal text of an integer, as "%d" gives it.
std::string intToString(int value);

// The form label of the first header value that holds a line break
// ("Project name", "Input file", ... "Delta"), or empty.
std::string fieldWithLineBreak(const ProjectRecord& record);

// The six-significant-digit "%g" lines of a result grid, each value
// followed by a space, each line ending in CR LF ("." decimal point
// whatever the locale). Empty for a grid without storage.
std::string formatSection(const myMatrix<double>& grid);

// The 13 header lines of the record, each ending in CR LF.
std::string formatHeader(const ProjectRecord& record);

// Writes the project to `path` through a temporary file in the same folder
// renamed over the target, so a failure leaves the old file intact.
// With both grids, writes them as sections 1 and 2. Without grids, the
// text in `keptSections` (the sections of a stored computation, as
// readStoredSections returns them) is written after the header instead.
// On failure returns false and sets *error to a reason a user can read.
// With the grids, `computation` (when given and not empty) adds the record
// of how far the computation got after the sections. Without `computation`
// (or without grids and kept sections: kept text without sections, a record
// alone, is replaced), options that are not the original method's are kept
// in a record of their own.
bool writeProjectFile(const std::string& path, const ProjectRecord& record,
                      const myMatrix<double>* bandwidthGrid, const myMatrix<double>* systemicGrid,
                      const std::string& keptSections = std::string(),
                      std::string* error = nullptr,
                      const ComputationRecord* computation = nullptr);

// Everything after the 13-line header of an existing project file (empty
// when there is none or the file cannot be read or is not a project file).
std::string readStoredSections(const std::string& path);

struct ProjectHeader {
    std::string projectName, inputFile;
    bool projectFlag = false;
    int geographic = 0;
    std::string nbPermutations, confidenceLevel, maxBandwidth, precision, nbLines, nbColumns,
        randomSeed, delta;
    // From the computation record.
    ComputationOptions options;
};

// Reads the 13 header lines (CR LF, LF or CR end a line). false with a
// reason when the file cannot be read or is not a project file (fewer than
// 13 lines, or line 13 is not "#").
bool readProjectHeader(const std::string& path, ProjectHeader& out, std::string* error = nullptr);

// Copies the header's settings into the record: name, line 2 as inputFile,
// the flag, geographic, the texts of lines 5 to 12 and the options. The counts, the
// working file and the data are not touched.
void applyProjectHeader(const ProjectHeader& header, ProjectRecord& record);

// The genotype file that line 2 of the project file at projectPath names:
// an absolute line 2 as it stands, a relative one taken from the project
// file's folder (so a project and its data can move together).
std::string resolveInputPath(const std::string& projectPath, const std::string& line2);

// The path made absolute and normal (no "." or ".." parts); the path as it
// stands when the current folder cannot be found.
std::string absolutePath(const std::string& path);
// The path relative to the folder of the project file at projectPath; the
// path as it stands when it has no relative form.
std::string pathRelativeToProject(const std::string& projectPath, const std::string& path);

// Line 2 as it was read from a project file: the line itself, the genotype
// file it named, and the project file's folder.
struct StoredInputLine {
    std::string line, resolved, folder;
};
StoredInputLine storedInputLine(const std::string& projectPath, const std::string& line2);
// The line 2 to write for the genotype file inputFile into the project file
// at projectPath: the stored line while the genotype file and the project's
// folder are those it was read with (a relative line keeps the project and
// its data movable together), inputFile otherwise.
std::string inputLineToWrite(const StoredInputLine& stored, const std::string& inputFile,
                             const std::string& projectPath);
