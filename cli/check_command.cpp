/*
 * Runs the "check" command: parses its arguments, loads the genotype file through
 * loadGenotypeFile, and prints either the check's message with the heterozygote deficit or the
 * first fault. loadGenotypes loads the file the same way for other commands, printing failures
 * through the same failureText but leaving all other output to its caller.
 */
#include <iostream>

#include "cli/cli.h"
#include "genotypes/genotype_file.h"
#include "genotypes/heterozygote_deficit.h"

namespace {

const char* const kHelp =
    "Usage: tarnivo-cli check GENOTYPES\n"
    "\n"
    "Checks a genotype file: one line per individual, TAB-separated: an identifier,\n"
    "the X and Y coordinates (whole numbers), then the two alleles of every locus\n"
    "(whole numbers, -1 for a missing allele).\n"
    "Prints \"GENOTYPES: Your file has the correct format. It contains N individuals\n"
    "and L loci.\" and the heterozygote deficit F_IS of the genotypes (with a warning\n"
    "on stderr when it is above 0.05) and exits with 0, or prints the first fault\n"
    "found, after the file's name (on stderr), and exits with 1. A GENEPOP, STRUCTURE\n"
    "or VCF file gets a hint to turn it into a genotype file with 'tarnivo-cli import'.\n";

// The check's message, naming the file (the messages of the check itself
// speak of "your file"), and for a file in a format the import reads, how
// to import it.
std::string failureText(const std::string& path, const GenotypeCheck& check) {
    // An empty message means the file could not be opened or read at all, so the system's error
    // text is given instead.
    if (check.message.empty())
        return "Error : your input file " + path + " cannot be read: " + check.systemError;
    // The path is put in front only when the message does not already name it, so it never appears
    // twice.
    std::string text = check.message.find(path) == std::string::npos
                           ? path + ": " + check.message
                           : check.message;
    // A non-empty importFormat means the check recognised a format that the import command reads.
    if (!check.importFormat.empty())
        text += "\n" + path + " looks like a " + check.importFormat +
                " file: 'tarnivo-cli import " + path +
                " --output GENOTYPES.txt' turns it into a genotype file (add --coordinates "
                "TABLE when it holds no locations).";
    return text;
}

}  // namespace

int runCheck(const std::vector<std::string>& args) {
    Arguments arguments;
    std::string error;
    // Only --help is known, so any other dash argument is a usage error.
    if (!arguments.parse(args, {}, {"--help"}, error)) return usageError("check", error);
    if (arguments.has("--help")) {
        std::cout << kHelp;
        return kExitOk;
    }
    if (arguments.positional().size() != 1) {
        return usageError("check", arguments.positional().empty() ? "missing GENOTYPES file"
                                                                  : "too many arguments");
    }
    const std::string& path = arguments.positional()[0];
    const GenotypeLoad load = loadGenotypeFile(path);
    if (!load.check.ok) {
        std::cerr << failureText(path, load.check) << "\n";
        return kExitBadInput;
    }
    // On success the check's message goes to stdout after the path, before any later read error is
    // reported.
    std::cout << path << ": " << load.check.message << "\n";
    if (!load.readError.empty()) {
        // The file changed between the check and the reading.
        std::cerr << load.readError << "\n";
        // The success line has already been printed, but the command still ends as bad input.
        return kExitBadInput;
    }
    const HeterozygoteDeficit deficit = heterozygoteDeficit(load.data.genotypes);
    std::cout << deficitLine(deficit) << "\n";
    if (deficitTooLarge(deficit)) {
        // Flushing stdout first keeps the deficit line ahead of the warning when both streams go
        // to the same terminal.
        std::cout.flush();
        std::cerr << "Warning: F_IS is above 0.05. " << kDeficitWarning
                  << " Create the project with --resampling individuals (tarnivo-cli new) or "
                     "choose \"Resampling: individuals\" in Advanced settings.\n";
    }
    return kExitOk;
}

bool loadGenotypes(const std::string& path, GenotypeCheck& check, GenotypeData& data) {
    // The load is a local copy: check is set in every case, but data is moved into only on success
    // and is otherwise left as the caller passed it.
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
