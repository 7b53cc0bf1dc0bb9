/*
 * Reads a project file through readProjectFile and hands out its result grids, either one section
 * as stored or both converted to myMatrix grids of a required shape. Refusals follow a fixed order
 * (unreadable, faulted, no maps, wrong shape), so the reason given is the first that applies.
 */
#include "project/grid_section.h"

#include "project/project_reader.h"

SectionStatus loadGridSection(int section, const std::string& path, GridSection& out) {
    const ProjectContents contents = readProjectFile(path);
    if (!contents.readable) return SectionStatus::CannotOpen;
    // A readable file that is not a project, or holds no maps, is not an error: out is reset to an
    // empty section and Ok returned before faults are looked at.
    if (!contents.isProject || !contents.hasMaps) {
        out = GridSection();
        return SectionStatus::Ok;
    }
    if (!contents.faults.empty()) return SectionStatus::Inconsistent;
    // Any section number other than 1 selects the systemic section.
    out = section == 1 ? contents.bandwidth : contents.systemic;
    return SectionStatus::Ok;
}

bool storedGridsOf(const ProjectContents& contents, int nbColumns, int nbLines,
                   myMatrix<double>& bandwidth, myMatrix<double>& systemic,
                   std::string* problem) {
    // Writes the reason only when the caller asked for one, and yields false so each check can
    // return it directly.
    auto refuse = [&](const std::string& why) {
        if (problem != nullptr) *problem = why;
        return false;
    };
    if (!contents.readable) return refuse("it cannot be read");
    if (!contents.faults.empty()) return refuse(faultText(contents.faults.front()));
    if (!contents.hasMaps) return refuse("it holds no computed maps");
    const GridSection* sections[2] = {&contents.bandwidth, &contents.systemic};
    for (int section = 0; section < 2; ++section) {
        const GridSection& read = *sections[section];
        // Stored rows stand for columns and stored columns for lines: 100 columns by 50 lines must
        // read as 100 rows of 50 values.
        if (read.rows != nbColumns || read.columns != nbLines)
            return refuse("its " + std::string(section == 0 ? "bandwidth" : "systemic") +
                          " map is not of " + std::to_string(nbColumns) + " columns and " +
                          std::to_string(nbLines) + " lines");
    }
    // Both shapes are checked before either output is touched, so a refusal leaves bandwidth and
    // systemic unchanged.
    myMatrix<double>* grids[2] = {&bandwidth, &systemic};
    for (int section = 0; section < 2; ++section) {
        myMatrix<double> grid(nbColumns, nbLines, 0.0);
        for (int x = 0; x < nbColumns; ++x)
            for (int y = 0; y < nbLines; ++y) grid(x, y) = sections[section]->grid[x][y];
        *grids[section] = std::move(grid);
    }
    return true;
}

bool readStoredGrids(const std::string& path, int nbColumns, int nbLines,
                     myMatrix<double>& bandwidth, myMatrix<double>& systemic,
                     std::string* problem) {
    return storedGridsOf(readProjectFile(path), nbColumns, nbLines, bandwidth, systemic, problem);
}
