// Which settings a project's computed maps depend on. A project never pairs
// its maps with settings they were not computed with: changing one of these
// settings while maps are held removes the maps (after asking, in the
// desktop application), or is refused.
#pragma once

#include <string>

#include "project/project_file.h"

// The question asked before such a change removes the maps.
extern const char* const kMapSettingsQuestion;

// true when a and b agree on every setting the maps depend on: the genotype
// file, the map size, the permutations, the confidence level, the maximum
// bandwidth, the precision, the random seed, delta and the computation's
// options. The project name, the working file and the counts do not count.
bool sameMapSettings(const ProjectRecord& a, const ProjectRecord& b);

// The labels of the settings that differ, as the form and the Advanced
// settings dialog name them ("Map nb of lines", "Resampling", ...), joined
// with ", "; empty when they agree.
std::string changedMapSettings(const ProjectRecord& a, const ProjectRecord& b);

// Copies the settings the maps depend on from `from` into `to`; the other
// fields of `to` stay.
void restoreMapSettings(ProjectRecord& to, const ProjectRecord& from);
