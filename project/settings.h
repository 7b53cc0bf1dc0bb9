// Turning the record's texts into the numbers of a computation, and
// refusing settings the computation cannot work with.
#pragma once

#include <string>

#include "project/project_file.h"

int integerFromText(const std::string& text);   // as atoi
double floatingFromText(const std::string& text);  // as atof, "." decimal point

struct ComputationSettings {
    int nbLines = 0, nbColumns = 0, nbPermutations = 0, maxBandwidthInt = 0;
    double precision = 0, confidenceLevel = 0, delta = 0, maxBandwidth = 0;
    int geographic = 0, nbIndividuals = 0, nbLoci = 0, randomSeed = 0;
};

ComputationSettings convertSettings(const ProjectRecord& record);

// Empty when the computation can run, otherwise a message naming the
// setting (fewer than 2 lines or columns, precision 0 or below, negative
// permutations or maximum bandwidth, ...).
std::string validateSettings(const ComputationSettings& settings);
