// Fixed defaults and the defaults derived from the sampled locations.
#pragma once

#include <string>

#include "engine/my_matrix.h"
#include "project/project_file.h"

// nbPermutations "200", confidenceLevel "5", nbLines "100",
// nbColumns "100", maxBandwidth "573".
void applyFixedDefaults(ProjectRecord& record);

struct DataDefaultsResult {
    bool ok = false;  // false: all locations are equal (or one individual)
    std::string maxBandwidth, precision, delta, randomSeed;
};

// From the plane distances between the (X, Y) of the first n rows.
DataDefaultsResult computeDataDefaults(const myMatrix<double>& coordinates, int nbIndividuals);
void applyDataDefaults(ProjectRecord& record, const DataDefaultsResult& defaults);

extern const char* const kAllLocationsEqualMessage;  // "Warning:all locations are equal."
extern const char* const kAllLocationsEqualCaption;  // "Warning"
