// The result sections (1: bandwidth, 2: systemic) of a project file, as
// the one reader of project files (project_reader.h) gives them.
#pragma once

#include <string>
#include <vector>

#include "engine/my_matrix.h"

enum class SectionStatus { Ok, CannotOpen, Inconsistent };

struct GridSection {
    std::vector<std::vector<double>> grid;  // rows x columns
    int rows = 0;
    int columns = -1;       // -1 for an empty section
    double smallest = -1.0; // -1.0 for an empty section
    double largest = 0.0;   // at least 0.0
};

// Section 1 or 2 of the project file at path: CannotOpen when the file
// cannot be read; Inconsistent when the project file has any fault (see
// readProjectFile); Ok with an empty section when it holds no maps (or is
// not a project file), otherwise Ok with the section.
SectionStatus loadGridSection(int section, const std::string& path, GridSection& out);

// Both result grids of the project file at path, nbColumns rows of nbLines
// values each; false with a reason when the file has a fault, holds no
// maps, or maps of another shape.
bool readStoredGrids(const std::string& path, int nbColumns, int nbLines,
                     myMatrix<double>& bandwidth, myMatrix<double>& systemic,
                     std::string* problem = nullptr);

struct ProjectContents;
// The same from a file already read.
bool storedGridsOf(const ProjectContents& contents, int nbColumns, int nbLines,
                   myMatrix<double>& bandwidth, myMatrix<double>& systemic,
                   std::string* problem = nullptr);
