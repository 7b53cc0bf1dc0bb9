/*
 * Compares, reports and copies the settings a project's maps depend on. The text settings go
 * through one table of labels and member pointers, so an entry added there is compared, named and
 * restored at once; the coordinates flag and the options are handled by hand in each function.
 */
#include "project/map_settings.h"

#include <utility>
#include <vector>

const char* const kMapSettingsQuestion =
    "The maps were computed with other settings and will be removed. Continue?";

namespace {

// The text settings the maps depend on, with their labels.
std::vector<std::pair<const char*, std::string ProjectRecord::*>> textSettings() {
    // This order is the order in which changedMapSettings names the differing labels.
    return {
        {"Input file", &ProjectRecord::inputFile},
        {"Map nb of lines", &ProjectRecord::nbLines},
        {"Map nb of columns", &ProjectRecord::nbColumns},
        {"Number of permutations", &ProjectRecord::nbPermutations},
        {"Confidence level (%)", &ProjectRecord::confidenceLevel},
        {"Max bandwidth", &ProjectRecord::maxBandwidth},
        {"Precision", &ProjectRecord::precision},
        {"Random seed", &ProjectRecord::randomSeed},
        {"Delta", &ProjectRecord::delta},
    };
}

}  // namespace

std::string changedMapSettings(const ProjectRecord& a, const ProjectRecord& b) {
    std::string out;
    auto add = [&out](const char* label) {
        if (!out.empty()) out += ", ";
        out += label;
    };
    for (const auto& setting : textSettings())
        if (a.*(setting.second) != b.*(setting.second)) add(setting.first);
    if (a.geographic != b.geographic) add("Coordinates");
    if (a.options.streams != b.options.streams) add("Random streams");
    if (a.options.resampling != b.options.resampling) add("Resampling");
    // Only these three option fields are compared, while restoreMapSettings copies the whole
    // options object.
    if (a.options.searchStart != b.options.searchStart) add("Search start");
    return out;
}

bool sameMapSettings(const ProjectRecord& a, const ProjectRecord& b) {
    return changedMapSettings(a, b).empty();
}

void restoreMapSettings(ProjectRecord& to, const ProjectRecord& from) {
    for (const auto& setting : textSettings()) to.*(setting.second) = from.*(setting.second);
    to.geographic = from.geographic;
    to.options = from.options;
}
