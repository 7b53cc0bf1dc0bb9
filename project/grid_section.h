// Reading the result sections (1: bandwidth, 2: systemic) back from a
// project file, found by their own "#" lines after the 13-line header.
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

SectionStatus scanGridSection(int section, const std::string& path, int& rows, int& columns,
                              double& smallest, double& largest);
SectionStatus readGridSection(int section, const std::string& path,
                              std::vector<std::vector<double>>& grid, int rows, int columns);
// Scan, then read: what the map loaders hand to a map window.
SectionStatus loadGridSection(int section, const std::string& path, GridSection& out);

// Both result grids of the project file at path, nbColumns rows of nbLines
// values each; false with a reason when a section is missing or of another
// shape.
bool readStoredGrids(const std::string& path, int nbColumns, int nbLines,
                     myMatrix<double>& bandwidth, myMatrix<double>& systemic,
                     std::string* problem = nullptr);
