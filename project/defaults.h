// Fixed defaults and the defaults derived from the sampled locations.
#pragma once

#include <string>

#include "engine/my_matrix.h"
#include "project/project_file.h"

// What "Create project" puts in a record: the name "my_project", no
// genotype file, the flag false, plane coordinates, seed "0" (from the
// clock), delta "15000" and the computation options of a new project
// (newProjectOptions: whole individuals, the search never started below
// the precision). The other settings stay as they are.
void applyNewProjectSettings(ProjectRecord& record);

// nbPermutations "200", confidenceLevel "5", nbLines "100",
// nbColumns "100", maxBandwidth "573".
void applyFixedDefaults(ProjectRecord& record);

struct DataDefaultsResult {
    bool ok = false;  // false: all locations are equal (or one individual)
    std::string maxBandwidth, precision, delta, randomSeed;
};

// Up to this many individuals every pair of locations is compared.
constexpr int kDataDefaultsPairwiseLimit = 2000;

// From the plane distances between the (X, Y) of the first n rows. More than
// pairwiseLimit individuals with whole coordinates up to 2^25 in magnitude
// take an exact geometric way (distinct locations, convex hull, closest
// pair) that gives the same doubles as comparing every pair.
// The largest and the smallest non-zero squared distance d(i, j) =
// (Xi - Xj)^2 + (Yi - Yj)^2 over the pairs of the first n rows, the way
// computeDataDefaults finds them; false when no two locations differ.
bool dataDistanceExtremes(const myMatrix<double>& coordinates, int nbIndividuals, double& dMax, double& dMin,
                          int pairwiseLimit = kDataDefaultsPairwiseLimit);
DataDefaultsResult computeDataDefaults(const myMatrix<double>& coordinates, int nbIndividuals,
                                       int pairwiseLimit = kDataDefaultsPairwiseLimit);
void applyDataDefaults(ProjectRecord& record, const DataDefaultsResult& defaults);

extern const char* const kAllLocationsEqualMessage;  // "Warning:all locations are equal."
extern const char* const kAllLocationsEqualCaption;  // "Warning"
