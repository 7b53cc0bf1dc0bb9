// A one-file report of a computed project, as a PDF drawn with Cairo: a
// first page with the data summary (individuals, loci, alleles per locus,
// missing alleles, F_IS), every setting, the map-wide check when the
// project holds one and the program's version; then the bandwidth map and
// the systemic map as their figures, one page each.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "maps/map_figure.h"
#include "maps/map_source.h"
#include "maps/sampled_area.h"

struct ReportOptions {
    ScaleKind scale = ScaleKind::Full;
    Ramp ramp = kDefaultRamp;
    MaskSpec mask;
    bool points = true;
};

// The first page's lines, in sections: (heading, lines). false with a
// message when the project's genotype file cannot be read.
bool reportSummary(const std::string& projectPath, const MapSource& source,
                   std::vector<std::pair<std::string, std::vector<std::string>>>& sections,
                   std::string& error);

// Writes the report of the project at projectPath to `path` (.pdf) through
// a temporary file. false with a message; nothing is left at path then.
bool exportReport(const std::string& projectPath, const ReportOptions& options,
                  const std::string& path, std::string& error);
