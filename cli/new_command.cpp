/*
 * Implements the new command: it checks the options, loads the genotype file, fills a
 * ProjectRecord and writes it as a project file without maps. Settings are layered in order:
 * applyNewProjectSettings, then the input path and counts, then applyFixedDefaults, then the
 * defaults computeDataDefaults derives from the coordinates, and last the options the user gave.
 * Because of this order, a given option replaces any default. Numeric options are checked only for
 * their form before anything is read. validateSettings judges the finished record after the file
 * is written, and only warns.
 */
#include <sys/stat.h>

#include <iostream>

#include "cli/cli.h"
#include "common/number_text.h"
#include "genotypes/genotype_file.h"
#include "project/defaults.h"
#include "project/project_file.h"
#include "project/project_reader.h"
#include "project/settings.h"

namespace {

const char* const kHelp =
    "Usage: tarnivo-cli new GENOTYPES PROJECT.tnv [OPTIONS]\n"
    "\n"
    "Creates the project file that the desktop application saves after \"Create project\"\n"
    "and \"Browse...\" of GENOTYPES: project name \"my_project\", the fixed defaults\n"
    "(200 permutations, confidence level 5, a 100 x 100 map, maximum bandwidth 573), then\n"
    "the maximum bandwidth, precision, delta and random seed derived from the distances\n"
    "between the sampled locations. Each option given replaces its setting.\n"
    "Line 2 of the project holds the absolute path of GENOTYPES.\n"
    "\n"
    "Options:\n"
    "  --name TEXT            project name\n"
    "  --lines N              map number of lines (at least 2)\n"
    "  --columns N            map number of columns (at least 2)\n"
    "  --permutations N       number of permutations\n"
    "  --confidence P         confidence level (%), a significance level in percent\n"
    "  --max-bandwidth B      maximum bandwidth (whole number)\n"
    "  --precision P          precision: the step of the bandwidth search (above 0)\n"
    "  --seed S               random seed (0: from the clock)\n"
    "  --delta D              delta (kept in the project; no effect on the maps)\n"
    "  --streams sequence|columns\n"
    "                         random streams: one sequence through the whole map (the\n"
    "                         default) or one stream per map column (map columns run in\n"
    "                         parallel, in slices and under MPI; other maps than with\n"
    "                         sequence; \"rows\" is accepted for columns)\n"
    "  --resampling gene-copies|individuals\n"
    "                         what a resample permutes: gene copies (the default) or whole\n"
    "                         individuals (keeps the test's level with a heterozygote\n"
    "                         deficit)\n"
    "  --search-start previous|maximum\n"
    "                         where a cell's bandwidth search starts: below the previous\n"
    "                         cell's bandwidth (the default) or at the maximum bandwidth\n"
    "                         (no cell depends on its neighbour)\n"
    "  --relative-input       store GENOTYPES on line 2 relative to the project's folder,\n"
    "                         so that the two files can move together\n"
    "  --force                replace PROJECT.tnv when it exists\n"
    "  --help                 show this help\n";

}  // namespace

int runNew(const std::vector<std::string>& args) {
    struct Setting {
        const char* option;
        std::string ProjectRecord::*field;
        bool decimal;
    };
    // This table drives three steps: the value options passed to parse, the form check, and the
    // copy into the record. An entry added here takes part in all three.
    const Setting settings[] = {
        {"--lines", &ProjectRecord::nbLines, false},
        {"--columns", &ProjectRecord::nbColumns, false},
        {"--permutations", &ProjectRecord::nbPermutations, false},
        {"--confidence", &ProjectRecord::confidenceLevel, true},
        {"--max-bandwidth", &ProjectRecord::maxBandwidth, false},
        {"--precision", &ProjectRecord::precision, true},
        {"--seed", &ProjectRecord::randomSeed, false},
        {"--delta", &ProjectRecord::delta, false},
    };
    std::vector<std::string> valueOptions = {"--name", "--streams", "--resampling",
                                             "--search-start"};
    for (const Setting& s : settings) valueOptions.push_back(s.option);

    Arguments arguments;
    std::string error;
    if (!arguments.parse(args, valueOptions, {"--force", "--relative-input", "--help"}, error)) {
        return usageError("new", error);
    }
    if (arguments.has("--help")) {
        std::cout << kHelp;
        return kExitOk;
    }
    if (arguments.positional().size() != 2) {
        return usageError("new", arguments.positional().size() < 2
                                     ? "needs a GENOTYPES file and a PROJECT.tnv file"
                                     : "too many arguments");
    }
    for (const Setting& s : settings) {
        const std::string* value = arguments.value(s.option);
        if (value == nullptr) continue;
        if (!isNumberText(*value, s.decimal ? kOptionDecimal : kOptionWhole)) {
            return usageError("new", std::string(s.option) + " expects " +
                                         (s.decimal ? "a number such as 5 or 0.5"
                                                    : "a whole number such as 100") +
                                         ", not '" + *value + "'");
        }
    }
    ComputationOptions options;
    const std::string* streams = arguments.value("--streams");
    // "columns": one stream per map column, the file's "rows" (its grid rows).
    if (streams != nullptr && *streams == "columns") {
        options.streams = RandomStreams::rows;
    } else if (streams != nullptr && !optionFromName(*streams, options.streams)) {
        return usageError("new", "--streams expects sequence or columns, not '" + *streams + "'");
    }
    const std::string* resampling = arguments.value("--resampling");
    if (resampling != nullptr && !optionFromName(*resampling, options.resampling)) {
        return usageError("new", "--resampling expects gene-copies or individuals, not '" +
                                     *resampling + "'");
    }
    const std::string* searchStart = arguments.value("--search-start");
    if (searchStart != nullptr && !optionFromName(*searchStart, options.searchStart)) {
        return usageError("new", "--search-start expects previous or maximum, not '" +
                                     *searchStart + "'");
    }
    if (const std::string* name = arguments.value("--name")) {
        // A line break would split the field across lines of the project file, so it is refused
        // before any file is read.
        if (name->find_first_of("\r\n") != std::string::npos) {
            return usageError("new", "the project name must not contain a line break");
        }
    }

    const std::string genotypesPath = arguments.positional()[0];
    const std::string projectPath = arguments.positional()[1];
    struct stat info;
    // lstat rather than stat, so an existing symbolic link, even a dangling one, counts as an
    // existing file.
    if (!arguments.has("--force") && ::lstat(projectPath.c_str(), &info) == 0) {
        std::cerr << "The file " << projectPath
                  << " already exists; use --force to replace it.\n";
        return kExitBadInput;
    }

    GenotypeCheck check;
    GenotypeData data;
    // On failure the command ends with the bad-input status before any project is written.
    if (!loadGenotypes(genotypesPath, check, data)) return kExitBadInput;
    std::cout << check.message << "\n";

    // What "Create project", then "Browse..." leave in the project record.
    ProjectRecord record;
    applyNewProjectSettings(record);
    // The input path is stored as an absolute path; --relative-input rewrites it relative to the
    // project's location.
    record.inputFile = absolutePath(genotypesPath);
    if (arguments.has("--relative-input"))
        record.inputFile = pathRelativeToProject(projectPath, record.inputFile);
    record.nbIndividuals = intToString(check.individuals);
    record.nbLoci = intToString(check.loci);
    record.workingFile = projectPath;
    applyFixedDefaults(record);
    // Derives the maximum bandwidth, precision, delta and seed from the locations. When it fails,
    // for example when all locations are equal, the fixed defaults stay and a message is printed.
    const DataDefaultsResult defaults = computeDataDefaults(data.coordinates, check.individuals);
    if (defaults.ok) {
        applyDataDefaults(record, defaults);
    } else {
        std::cerr << kAllLocationsEqualCaption << ": " << kAllLocationsEqualMessage << "\n";
    }
    // Applied after the derived defaults so that the user's values replace them.
    if (const std::string* name = arguments.value("--name")) record.projectName = *name;
    record.options = options;
    for (const Setting& s : settings) {
        // The member pointer writes the option's text into the matching record field.
        if (const std::string* value = arguments.value(s.option)) record.*(s.field) = *value;
    }

    // Every field is checked again, since values such as the genotypes path can also carry a line
    // break.
    const std::string broken = fieldWithLineBreak(record);
    if (!broken.empty()) {
        std::cerr << "The project cannot be written: \"" << broken
                  << "\" contains a line break, which a project file cannot hold.\n";
        return kExitBadInput;
    }
    // A project replaced with --force: its maps go with its settings, and
    // the user hears of it.
    const ProjectContents replaced = readProjectFile(projectPath);
    if (!writeProjectFile(projectPath, record, nullptr, nullptr, std::string(), &error)) {
        std::cerr << error << "\n";
        return kExitBadInput;
    }
    std::cout << "Wrote the project " << projectPath << ".\n";
    if (replaced.isProject && replaced.hasMaps)
        std::cerr << "The maps " << projectPath
                  << " held were computed with its former settings: they were removed with "
                     "them.\n";
    // The file is kept even when its settings cannot be computed; the problem is only a warning,
    // and the exit status stays 0.
    const std::string problem = validateSettings(record);
    if (!problem.empty()) {
        std::cerr << "Warning: this project cannot be computed as it stands: " << problem << "\n";
    }
    return kExitOk;
}
