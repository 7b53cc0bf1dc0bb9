// The one reader of a project file: its settings (the 13 header lines),
// its result sections and the record of its computation, in one reading
// of the file, with every fault found named by its line.
//
// Whether the maps of a project can be shown, exported, checked against
// null maps or continued is decided here, by mapsCanBeShown(): the file is
// a project file, it holds both result sections, each of the shape its
// settings give (lines 10 and 9: map columns by map lines), every value of
// them is a number, and its record of the computation holds together.
#pragma once

#include <string>
#include <vector>

#include "project/computation_record.h"
#include "project/grid_section.h"
#include "project/project_file.h"

struct ProjectFault {
    // The line of the file (1 ..); 0 for the file as a whole.
    int line = 0;
    // What is wrong, a sentence without the file name and without a final stop.
    std::string what;
};

// "line N: what" ("what" for the file as a whole).
std::string faultText(const ProjectFault& fault);

struct ProjectContents {
    std::string path;
    // The file could be read (a fault says why not otherwise, and readError
    // holds the system's reason).
    bool readable = false;
    std::string readError;
    // The file was read and its 13 header lines are there (the settings
    // below hold them); false with one fault saying why.
    bool isProject = false;
    ProjectHeader header;
    // The file holds result sections after its header (whole or not).
    bool hasMaps = false;
    // The two result grids, map columns as rows of map lines: filled only
    // when mapsCanBeShown().
    GridSection bandwidth;
    GridSection systemic;
    // Everything after the 13 header lines, as it stands: what a save that
    // holds no grids in memory writes back.
    std::string sectionsText;
    // The record of the computation (absent, ok, damaged or unknown) and,
    // when ok, what it says; a complete record without seed otherwise.
    RecordStatus recordStatus = RecordStatus::absent;
    ComputationRecord record;
    // Why a damaged or unknown record is not used (a sentence without stop).
    std::string recordProblem;
    // Every fault found, in the order of the file (at most kMaxFaults, the
    // last of them saying how many more there are).
    std::vector<ProjectFault> faults;

    static constexpr std::size_t kMaxFaults = 20;

    // The verdict: the maps of this file can be shown and used.
    bool mapsCanBeShown() const { return isProject && hasMaps && faults.empty(); }
    // One line per fault, "PATH, line N: what." ("PATH: what." for the file
    // as a whole), joined by line ends; empty without faults.
    std::string faultReport() const;
    // The message of a damaged project: "The project file PATH is damaged:
    // its maps cannot be used." and the fault report on the lines after it.
    std::string damageMessage() const;
    // The first fault as one sentence ("PATH, line N: what."), empty without.
    std::string firstFault() const;
};

// Reads the project file at path once. Never fails: what cannot be read is
// a fault of the result.
ProjectContents readProjectFile(const std::string& path);

// The same on the bytes of a project file (the path only names it).
ProjectContents parseProjectFile(const std::string& path, const std::string& text);
