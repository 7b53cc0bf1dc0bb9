/*
 * Runs the report command. It checks the options and turns --scale, --ramp and --mask into a
 * ReportOptions. It then hands the project path, the options and the output path to exportReport,
 * which writes the PDF. Every option is checked before the project is read. A bad value returns a
 * usage error, and a failed export returns kExitBadInput with its reason on stderr.
 */
#include <iostream>
#include <string>

#include "cli/cli.h"
#include "maps/map_report.h"

namespace {

const char* const kHelp =
    "Usage: tarnivo-cli report PROJECT.tnv --output REPORT.pdf\n"
    "           [--scale full|percentile|log] [--ramp viridis|cividis|classic]\n"
    "           [--mask none|hull [M]|distance D] [--no-points]\n"
    "\n"
    "Writes one PDF about a computed project: a page with the data (individuals,\n"
    "loci, alleles per locus, missing alleles, the heterozygote deficit F_IS),\n"
    "every setting, the map-wide check when the project holds one and the\n"
    "program's version; then the bandwidth map and the systemic map as figures\n"
    "(see 'tarnivo-cli export --help' for --scale, --ramp and --mask). The file is\n"
    "written whole or not at all.\n";

}  // namespace

int runReport(const std::vector<std::string>& rawArgs) {
    const std::string name = "report";
    Arguments a;
    std::string error;
    // The raw arguments pass through joinMaskDistance before parsing, since the usage line's
    // --mask forms "hull M" and "distance D" span two words.
    if (!a.parse(joinMaskDistance(rawArgs), {"--output", "--scale", "--ramp", "--mask"},
                 {"--no-points", "--help"}, error))
        return usageError(name, error);
    if (a.has("--help")) {
        std::cout << kHelp;
        return kExitOk;
    }
    if (a.positional().size() != 1) return usageError(name, "give one project file");
    const std::string* output = a.value("--output");
    if (output == nullptr || output->empty()) return usageError(name, "--output REPORT.pdf is needed");
    // Only the extension is tested, in lower case, so REPORT.PDF is accepted too.
    if (lowerExtension(*output) != "pdf") return usageError(name, "a report is written as .pdf");
    ReportOptions options;
    if (const std::string* scale = a.value("--scale"))
        if (!parseScaleKind(*scale, options.scale))
            return usageError(name, "unknown scale '" + *scale + "': use full, percentile or log");
    if (const std::string* ramp = a.value("--ramp"))
        if (!parseRamp(*ramp, options.ramp))
            return usageError(name, "unknown ramp '" + *ramp + "': use viridis, cividis or classic");
    if (const std::string* mask = a.value("--mask"))
        if (!parseMaskSpec(*mask, options.mask, error)) return usageError(name, error);
    // Points are drawn unless --no-points is given.
    options.points = !a.has("--no-points");
    if (!exportReport(a.positional().front(), options, *output, error)) {
        std::cerr << "tarnivo-cli report: " << error << "\n";
        return kExitBadInput;
    }
    return kExitOk;
}
