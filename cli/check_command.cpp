#include <iostream>

#include "cli/cli.h"
#include "genotypes/genotype_file.h"

namespace {

const char* const kHelp =
    "Usage: tarnivo-cli check GENOTYPES\n"
    "\n"
    "Checks a genotype file: one line per individual, TAB-separated: an identifier,\n"
    "the X and Y coordinates (whole numbers), then the two alleles of every locus\n"
    "(whole numbers, -1 for a missing allele).\n"
    "Prints \"Your file has the correct format. It contains N individuals and L loci.\"\n"
    "and exits with 0, or prints the first fault found (on stderr) and exits with 1.\n";

std::string failureText(const std::string& path, const GenotypeCheck& check) {
    if (!check.message.empty()) return check.message;
    return "Error : your input file " + path + " cannot be read: " + check.systemError;
}

}  // namespace

int runCheck(const std::vector<std::string>& args) {
    Arguments arguments;
    std::string error;
    if (!arguments.parse(args, {}, {"--help"}, error)) return usageError("check", error);
    if (arguments.has("--help")) {
        std::cout << kHelp;
        return kExitOk;
    }
    if (arguments.positional().size() != 1) {
        return usageError("check", arguments.positional().empty() ? "missing GENOTYPES file"
                                                                  : "too many arguments");
    }
    const GenotypeCheck check = checkGenotypeFile(arguments.positional()[0]);
    if (check.ok) {
        std::cout << check.message << "\n";
        return kExitOk;
    }
    std::cerr << failureText(arguments.positional()[0], check) << "\n";
    return kExitBadInput;
}

bool loadGenotypes(const std::string& path, GenotypeCheck& check, GenotypeData& data) {
    GenotypeLoad load = loadGenotypeFile(path);
    check = load.check;
    if (!check.ok) {
        std::cerr << failureText(path, check) << "\n";
        return false;
    }
    if (!load.readError.empty()) {
        std::cerr << load.readError << "\n";
        return false;
    }
    data = std::move(load.data);
    return true;
}
