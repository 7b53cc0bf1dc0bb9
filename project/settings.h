// Turning the record's texts into the numbers of a computation, and
// refusing settings the computation cannot work with.
#pragma once

#include <string>

#include "common/number_text.h"
#include "engine/computation.h"
#include "engine/my_matrix.h"
#include "project/project_file.h"


// The engine's settings (what the computation is handed) and what only the
// check needs besides: the counts the data must match, delta, the integer
// maximum bandwidth, and the seed as typed.
struct ComputationSettings : EngineSettings {
    int maxBandwidthInt = 0;
    double delta = 0;
    int nbIndividuals = 0, nbLoci = 0, randomSeed = 0;
};

// The conversions of "Compute map": precision and confidence level keep
// their fraction; delta and both forms of the maximum bandwidth go through
// the integer conversion. The engine's seed is the typed one (0 as 0: see
// seedInUse).
ComputationSettings convertSettings(const ProjectRecord& record);

// The seed a computation uses: randomSeed, or when it is 0 the clock's
// seconds.
unsigned int seedInUse(int randomSeed);

// The most bandwidth steps a search may need per map cell, and the most
// cells a map may have; beyond them a computation would not end in any
// useful time or would not fit in memory.
constexpr double kMaxBandwidthSteps = 1e7;
constexpr long long kMaxMapCells = 100000000LL;

// Empty when the computation can run, otherwise a message naming the
// setting (fewer than 2 lines or columns, precision 0 or below, negative
// permutations or maximum bandwidth, no individuals, ...). When the loaded
// matrices are given, their shapes are checked against the counts too.
std::string validateSettings(const ComputationSettings& settings,
                             const myMatrix<double>* coordinates = nullptr,
                             const GenotypeTable* genotypes = nullptr);

// The first setting text of the record that is empty (or white space
// alone), named as the form names it: '"Map nb of lines" must be a whole
// number; it is empty.' Empty when every setting holds a text. An empty
// random seed is no fault: it reads as 0, a seed from the clock. A project is
// never saved with an empty setting.
std::string emptySetting(const ProjectRecord& record);

// The whole check of "Compute map": every setting text of the record must
// be a number (an empty one is refused as emptySetting says): a whole number for the map size, the
// permutations, the maximum bandwidth, the seed and delta (a fraction is
// dropped, as the integer conversion drops it), a decimal number for the
// precision and the confidence level. Then the converted values are checked
// as above. Empty when the computation can run.
std::string validateSettings(const ProjectRecord& record,
                             const myMatrix<double>* coordinates = nullptr,
                             const GenotypeTable* genotypes = nullptr);
