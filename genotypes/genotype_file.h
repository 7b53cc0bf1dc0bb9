// The genotype file: the byte-level check with its exact messages, and the
// reader that fills the coordinate and genotype matrices. No GUI here: the
// main window turns a GenotypeCheck into its message box, the command-line
// tool prints it.
#pragma once

#include <functional>
#include <string>

#include "engine/genotype_table.h"
#include "engine/my_matrix.h"

struct GenotypeCheck {
    bool ok = false;
    int individuals = 0;
    int loci = 0;
    std::string caption;  // "Correct file", "Error in your input file", "Could not open file"
    // The exact text of the box. Empty when the file exists but cannot be
    // opened for reading: the main window then shows no box of its own.
    std::string message;
    // Set only in that case: the system's reason, e.g. "Permission denied".
    std::string systemError;
    // A file that fails the check but holds genotypes the import turns into
    // a genotype file: "GENEPOP", "STRUCTURE" or "VCF"; empty otherwise.
    std::string importFormat;
};

// Checks the file byte by byte; on success caption/message hold the
// "Correct file" confirmation with the counts. A file that fails the check
// and looks like one the import reads has importFormat set.
GenotypeCheck checkGenotypeFile(const std::string& path);

// The confirmation text of a successful check:
// "Your file has the correct format. It contains N individuals and L loci."
std::string correctFileMessage(const std::string& individuals, const std::string& loci);

struct GenotypeData {
    myMatrix<double> coordinates{0, 0, 0.0};  // individuals x 3: 1.0, X, Y
    GenotypeTable genotypes;                  // 2*individuals x loci; -1 missing
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// The check, then (when it passed) the reading: what opening a genotype
// file takes, in the application and the command-line tool alike.
struct GenotypeLoad {
    GenotypeCheck check;
    GenotypeData data;
    // Set when the file passed the check but could not be read after it.
    std::string readError;
    bool ok() const { return check.ok && readError.empty(); }
};
GenotypeLoad loadGenotypeFile(const std::string& path);

// Reads a file that passed the check one line (individual) at a time,
// without holding the file: visit(individual, x, y, firsts, seconds) for
// each, firsts and seconds holding its nbLoci first and second alleles.
// false (with a reason) when the file can no longer be opened or does not
// hold what the check counted; the lines before were visited.
using GenotypeLineVisitor = std::function<void(int individual, double x, double y,
                                               const double* firsts, const double* seconds)>;
bool readGenotypeLines(const std::string& path, int nbIndividuals, int nbLoci,
                       const GenotypeLineVisitor& visit, std::string* error = nullptr);

// Reads a file that passed the check; false (with a reason) when the file
// can no longer be opened or does not hold what the check counted. `out`
// is changed only on success.
bool readGenotypeData(const std::string& path, int nbIndividuals, int nbLoci,
                      GenotypeData& out, std::string* error = nullptr);
