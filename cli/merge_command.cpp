// tarnivo-cli merge: the part files of a map computed in slices joined
// into the project.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "project/computation_job.h"
#include "project/grid_section.h"
#include "project/project_reader.h"
#include "project/map_wide_check_job.h"

namespace {

const char* const kHelp =
    "Usage: tarnivo-cli merge PROJECT.tnv PART...\n"
    "\n"
    "Joins the part files that 'tarnivo-cli compute PROJECT.tnv --slice K/N --output\n"
    "PART.tnv' wrote into PROJECT.tnv: checks that every part comes from the same\n"
    "genotype data, settings and seed as the project and that the parts together\n"
    "cover every row of the map exactly once, then writes both complete maps into\n"
    "PROJECT.tnv (the parts are left as they are). Anything else is refused with a\n"
    "message naming the problem, and PROJECT.tnv is not changed.\n"
    "\n"
    "The part files of a map-wide check in slices ('tarnivo-cli null PROJECT.tnv\n"
    "--slice I/N --output PART') are joined the same way: when every null map is\n"
    "there, the result is stored in PROJECT.tnv and printed, the very report the\n"
    "check gives on one computer.\n"
    "\n"
    "Options:\n"
    "  --help    show this help\n";

// "3", "3-5": grid rows, counted from 1 as map columns are.
std::string rowList(const std::vector<int>& rows) {
    std::string text;
    // Turns sorted zero-based indexes into one-based runs: {0,1,2,5} becomes "1-3, 6". Each pass
    // extends end over consecutive values, then continues after the run.
    for (std::size_t k = 0; k < rows.size();) {
        std::size_t end = k;
        while (end + 1 < rows.size() && rows[end + 1] == rows[end] + 1) ++end;
        if (!text.empty()) text += ", ";
        text += std::to_string(rows[k] + 1);
        if (end > k) text += "-" + std::to_string(rows[end] + 1);
        k = end + 1;
        // The list is cut once it passes 200 characters, so a long list of scattered gaps stays on
        // one line.
        if (text.size() > 200) {
            text += ", ...";
            break;
        }
    }
    return text;
}

}  // namespace

// Merges either map-wide check parts or computation slice parts. Every refusal returns
// kExitBadInput before the project file is written.
int runMerge(const std::vector<std::string>& args) {
    Arguments arguments;
    std::string error;
    if (!arguments.parse(args, {}, {"--help"}, error)) return usageError("merge", error);
    if (arguments.has("--help")) {
        std::cout << kHelp;
        return kExitOk;
    }
    if (arguments.positional().size() < 2)
        return usageError("merge", "needs PROJECT.tnv and at least one PART.tnv");
    const std::string projectPath = arguments.positional()[0];
    const std::vector<std::string> parts(arguments.positional().begin() + 1,
                                         arguments.positional().end());
    // Only parts[0] decides which kind of merge runs.
    if (looksLikeMapWideTally(parts[0])) {
        MapWideCheckJob job;
        MapWideResult result;
        if (!mergeMapWideParts(projectPath, parts, job, result, error)) {
            std::cerr << error << "\n";
            return kExitBadInput;
        }
        if (!storeMapWideResult(job, result, error)) {
            std::cerr << error << "\n";
            return kExitBadInput;
        }
        std::cout << mapWideReport(job, result);
        std::cerr << "Merged " << parts.size() << " part" << (parts.size() > 1 ? "s" : "")
                  << ": the result is stored in " << projectPath << ".\n";
        // The report goes to standard output and the confirmation to standard error, so the report
        // can be redirected on its own. A failed write to standard output gives the bad-input
        // status.
        return std::cout ? kExitOk : kExitBadInput;
    }

    // The seed: the project's own, or the one its parts recorded when it
    // is drawn from the clock (every part must then carry the same).
    ComputationJob job;
    if (!openComputationJob(projectPath, true, job, error)) {
        std::cerr << error << "\n";
        return kExitBadInput;
    }
    const ComputationSettings& s = job.settings;
    // Only projects with one random stream per map column can be sliced.
    if (s.streams != RandomStreams::rows) {
        std::cerr << "The project " << projectPath
                  << " computes its map as one random sequence: it has no slices to merge "
                     "(slices need --streams columns).\n";
        return kExitBadInput;
    }
    // The file's nbColumns are the grid rows that slices split, and nbLines are the cells in each
    // row. owner[x] holds the index of the part that supplied row x, or -1 until a part does.
    const int rows = s.nbColumns, lines = s.nbLines;
    std::vector<int> owner(rows, -1);
    myMatrix<double> bandwidth(rows, lines, 0.0), systemic(rows, lines, 0.0);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        // Prints why this part is refused and returns the bad-input status, so each check below
        // can return it directly.
        auto refuse = [&](const std::string& why) {
            std::cerr << "Cannot merge: " << part << " " << why << ". " << projectPath
                      << " was not changed.\n";
            return kExitBadInput;
        };
        const ProjectContents contents = readProjectFile(part);
        if (!contents.isProject) {
            std::cerr << "Cannot merge: " << contents.firstFault() << " " << projectPath
                      << " was not changed.\n";
            return kExitBadInput;
        }
        if (!contents.faults.empty()) {
            std::cerr << "Cannot merge: " << contents.damageMessage() << "\n" << projectPath
                      << " was not changed.\n";
            return kExitBadInput;
        }
        const ComputationRecord& record = contents.record;
        std::string problem;
        const RecordStatus status = contents.recordStatus;
        if (status == RecordStatus::absent) return refuse("holds no record of a computation");
        // A sliceCount of zero marks a file computed whole rather than as a slice.
        if (record.sliceCount == 0)
            return refuse("is not the part file of a slice (tarnivo-cli compute --slice)");
        // Works on a copy of the project's engine settings. With a clock seed, the part's recorded
        // seed replaces the copy's seed, so the fingerprint is checked with the seed that part
        // used.
        EngineSettings engine = job.engine;
        if (job.clockSeed) {
            if (!record.hasSeed) return refuse("does not record the seed it was computed with");
            engine.seed = record.seed;
        }
        // The fingerprint covers the engine settings, coordinates and genotypes; a part with no
        // fingerprint, or a different one, is refused.
        if (!record.hasFingerprint ||
            record.fingerprint !=
                computationFingerprint(engine, job.data.coordinates, job.data.genotypes)) {
            return refuse(
                "was computed from other genotype data, settings or seed than " + projectPath);
        }
        // After the first part, job.engine.seed holds the seed of parts[0] (assigned just below),
        // so every later part must match it.
        if (job.clockSeed && k > 0 && engine.seed != job.engine.seed)
            return refuse("was computed with another seed than " + parts[0]);
        job.engine.seed = engine.seed;
        myMatrix<double> partBandwidth, partSystemic;
        if (!storedGridsOf(contents, rows, lines, partBandwidth, partSystemic, &problem))
            return refuse("cannot be read: " + problem);
        for (int x = 0; x < rows; ++x) {
            // A row counts as held when its first cell is computed, and the whole row of both
            // grids is then copied.
            if (!record.cellComputed(x, 0)) continue;
            // A second part claiming the same row is an overlap, for example the same slice file
            // given twice.
            if (owner[x] >= 0) {
                return refuse("holds map column " + std::to_string(x + 1) + ", which " +
                              parts[owner[x]] + " holds too (the parts overlap)");
            }
            owner[x] = static_cast<int>(k);
            for (int y = 0; y < lines; ++y) {
                bandwidth(x, y) = partBandwidth(x, y);
                systemic(x, y) = partSystemic(x, y);
            }
        }
    }
    // Missing rows are collected in increasing order, which rowList needs to build its runs.
    std::vector<int> missing;
    for (int x = 0; x < rows; ++x)
        if (owner[x] < 0) missing.push_back(x);
    if (!missing.empty()) {
        std::cerr << "Cannot merge: no part holds map column" << (missing.size() > 1 ? "s " : " ")
                  << rowList(missing)
                  << " (a slice missing or not finished: 'tarnivo-cli compute ... --slice K/N "
                     "--output PART.tnv --resume' finishes it). "
                  << projectPath << " was not changed.\n";
        return kExitBadInput;
    }
    // Recomputed with job.engine, whose seed is the parts' own seed when the project's seed comes
    // from the clock.
    job.fingerprint = computationFingerprint(job.engine, job.data.coordinates, job.data.genotypes);
    SweepProgress done;
    done.streams = RandomStreams::rows;
    done.complete = true;
    // A progress marked complete over row streams gives the record written beside the merged
    // grids.
    const ComputationRecord record = job.recordAt(done);
    if (!writeProjectFile(projectPath, job.record, &bandwidth, &systemic, std::string(), &error,
                          &record)) {
        std::cerr << error << "\n";
        return kExitBadInput;
    }
    std::cerr << "Merged " << parts.size() << " part" << (parts.size() > 1 ? "s" : "")
              << ": both maps are stored in " << projectPath << ".\n";
    return kExitOk;
}
