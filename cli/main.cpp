// tarnivo-cli: checks genotype files, creates projects, computes their
// maps and exports them without the desktop application.
#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tarnivo_version.h"

namespace {

// Printed on standard output for help, and on standard error with the usage status when no command
// is given.
const char* const kUsage =
    "Usage: tarnivo-cli COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  check GENOTYPES               check a genotype file and count its individuals and loci\n"
    "  new GENOTYPES PROJECT.tnv     create a project for a genotype file, with the defaults\n"
    "                                derived from its locations\n"
    "  compute PROJECT.tnv           compute the bandwidth and systemic maps of a project and\n"
    "                                store them in the project file\n"
    "  merge PROJECT.tnv PART.tnv... join the part files of a map computed in slices\n"
    "                                (compute --slice K/N) into the project\n"
    "  null PROJECT.tnv [--maps K]   the map-wide check: compare a computed map with K null\n"
    "                                maps (coordinates permuted among the individuals)\n"
    "  import INPUT --output GENOTYPES.txt\n"
    "                                turn GENEPOP, STRUCTURE, CSV/TSV table or VCF/BCF\n"
    "                                genotypes into a genotype file\n"
    "  export PROJECT.tnv --output FILE\n"
    "                                write a computed map as a figure (.png .svg .pdf),\n"
    "                                a raster (.tif .asc), both maps as a table (.csv) or\n"
    "                                contours and samples as a GeoPackage (.gpkg)\n"
    "  report PROJECT.tnv --output REPORT.pdf\n"
    "                                one PDF with both maps, the data, every setting and\n"
    "                                the map-wide check\n"
    "\n"
    "Run 'tarnivo-cli COMMAND --help' for the options of a command,\n"
    "'tarnivo-cli --version' for the version.\n"
    "Exit status: 0 success, 1 bad input, 2 bad usage, 130 interrupted.\n";

}  // namespace

// Prints the message and a hint pointing to the command's own --help, both on standard error, and
// returns kExitUsage so a caller can return its result directly. An empty command drops the
// command word: usageError("", "unknown command 'x'") points to the general --help.
int usageError(const std::string& command, const std::string& message) {
    std::cerr << "tarnivo-cli" << (command.empty() ? "" : " " + command) << ": " << message << "\n"
              << "Try 'tarnivo-cli" << (command.empty() ? "" : " " + command)
              << " --help' for more information.\n";
    return kExitUsage;
}

// Dispatches on the first argument and hands each run function the remaining arguments.
int main(int argc, char** argv) {
    // Progress written to a reader that went away must not end a computation.
    std::signal(SIGPIPE, SIG_IGN);
    // argv[0], the program name, is skipped.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    const std::string command = args.front();
    // The command word is removed so that each run function sees only its own arguments.
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return kExitOk;
    }
    if (command == "--version") {
        std::cout << "tarnivo-cli " << tarnivoVersion() << std::endl;
        // std::endl flushes the stream. With SIGPIPE ignored, a failed write such as one to a
        // closed pipe leaves the stream bad and yields the bad-input status.
        return std::cout ? kExitOk : kExitBadInput;
    }
    // Only std::bad_alloc is caught here; it becomes the bad-input status with a message naming
    // the command.
    try {
        if (command == "check") return runCheck(args);
        if (command == "new") return runNew(args);
        if (command == "compute") return runCompute(args);
        if (command == "merge") return runMerge(args);
        if (command == "null") return runNull(args);
        if (command == "import") return runImport(args);
        if (command == "export") return runExport(args);
        if (command == "report") return runReport(args);
    } catch (const std::bad_alloc&) {
        std::cerr << "tarnivo-cli " << command
                  << ": not enough memory for this data and these settings.\n";
        return kExitBadInput;
    }
    // Reached only when no command matched, since each branch above returns.
    return usageError("", "unknown command '" + command + "'");
}
