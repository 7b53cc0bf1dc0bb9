// Setting a computation up: the data copied and its alleles recoded, the
// grid's coordinates, the workspace sized; and releasing it.
#pragma once

#include <vector>

#include "engine/computation_state.h"
#include "engine/genotype_table.h"

// Sets s up for a new computation (releasing what it held): the data's
// individuals and loci (as many individuals as both matrices hold), the
// generator seeded with settings.seed, zero grids of nbColumns x nbLines,
// the sweep at its first cell. Prints nothing.
void initComputation(ComputationState& s, const EngineSettings& settings,
                     const myMatrix<double>& coordinates, const GenotypeTable& genotypes);
// Releases the working storage and joins the resample threads (the grids
// and the position stay).
void freeComputation(ComputationState& s);

// Allele lists of every locus (distinct values of its column, in order of
// first appearance, -1 included); sets nbAlleles and alleleOffsets.
std::vector<myMatrix<double>> listAlleles(DataLayout& d, const myMatrix<double>& genotypes);
// Fills alleleCodes from the genotypes (nbIndividuals and nbLoci of d).
void recodeAlleles(DataLayout& d, const myMatrix<double>& genotypes, myMatrix<int>& alleleCodes);
// count values evenly from values.Min() to values.Max().
myMatrix<double> gridCoordinates(const myMatrix<double>& values, int count);
// The grid's coordinates from the data's, and the sweep at its first cell.
void initGrid(ComputationState& s);
// Lays the allele codes and the coordinates out for the statistic and
// sizes the workspace (after the data's codes, nbAlleles and sizes are
// set).
void prepareWorkspace(ComputationState& s);
// Sizes the workspace of a test and the threads' storage for the data's
// points.
void sizeWorkspace(ComputationState& s);
