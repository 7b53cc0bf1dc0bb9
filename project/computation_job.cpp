/*
 * Prepares a project for computing and judges what its file records of an earlier computation.
 * openComputationJob fills a ComputationJob from the project file, its genotype file and validated
 * settings, then fixes the seed and fingerprint. storedResumePoint, storedComputationOffer,
 * storedMapsMatch and restartRefusal compare that fingerprint, or the record's progress, with the
 * file to decide whether the stored grids can be continued, are complete, or would be lost.
 * sliceRows splits grid rows for part files, and saveProjectElsewhere writes a fallback copy when
 * the project cannot be saved.
 */
#include "project/computation_job.h"

#include <unistd.h>

#include <cstdlib>

#include "project/grid_section.h"
#include "project/settings.h"

// The record carries the engine settings with the seed in use, whether that seed came from the
// clock, and the job's fingerprint, so a later resume can be matched against it.
ComputationRecord ComputationJob::recordAt(const SweepProgress& progress) const {
    return recordOfProgress(progress, engine, clockSeed, fingerprint);
}

bool openComputationJob(const std::string& path, bool keepRecordedSeed, ComputationJob& job,
                        std::string& error) {
    // Clears every field, so nothing from an earlier use of job survives a failure part-way.
    job = ComputationJob();
    job.projectPath = path;
    job.contents = readProjectFile(path);
    if (!job.contents.isProject) {
        // A file that was read but is not a project reports its first fault; an unreadable one
        // reports the read error.
        error = job.contents.readable ? job.contents.firstFault()
                                      : "Could not open the project file " + path + ": " +
                                            job.contents.readError;
        return false;
    }
    const ProjectHeader& header = job.contents.header;
    applyProjectHeader(header, job.record);
    job.record.workingFile = path;

    // The genotype file named in the header is resolved against the project's path.
    const std::string genotypePath = resolveInputPath(path, header.inputFile);
    GenotypeLoad load = loadGenotypeFile(genotypePath);
    if (!load.check.ok) {
        error = !load.check.message.empty()
                    ? load.check.message
                    : "Error : your input file " + genotypePath +
                          " cannot be read: " + load.check.systemError;
        return false;
    }
    if (!load.readError.empty()) {
        error = load.readError;
        return false;
    }
    job.data = std::move(load.data);
    // The counts go into the record as text, where a save writes them back.
    job.record.nbIndividuals = intToString(load.check.individuals);
    job.record.nbLoci = intToString(load.check.loci);

    job.settings = convertSettings(job.record);
    // Validation needs the loaded coordinates and genotypes, so it runs only after the genotype
    // file has loaded.
    const std::string problem =
        validateSettings(job.record, &job.data.coordinates, &job.data.genotypes);
    if (!problem.empty()) {
        error = "The project " + path + " cannot be computed: " + problem;
        return false;
    }
    job.storedStatus = job.contents.recordStatus;
    job.stored = job.contents.record;
    job.storedProblem = job.contents.recordProblem;
    job.engine = job.settings;
    job.clockSeed = job.settings.randomSeed == 0;
    // With a clock seed, the recorded seed is reused only when the caller asks for it and the
    // record is ok and holds one; otherwise seedInUse supplies it.
    if (job.clockSeed && keepRecordedSeed && job.storedStatus == RecordStatus::ok &&
        job.stored.hasSeed)
        job.engine.seed = job.stored.seed;
    else
        job.engine.seed = seedInUse(job.settings.randomSeed);
    // The seed is part of engine, so the fingerprint must be taken after the seed is set.
    job.fingerprint = computationFingerprint(job.engine, job.data.coordinates, job.data.genotypes);
    return true;
}

bool storedResumePoint(const ComputationJob& job, const std::string& from, SweepProgress& progress,
                       myMatrix<double>& bandwidth, myMatrix<double>& systemic, bool* complete,
                       std::string& error) {
    if (complete != nullptr) *complete = false;
    const int columns = job.settings.nbColumns, lines = job.settings.nbLines;
    // When from is the project itself, the job's contents are used, and read stays an empty,
    // unused object.
    const ProjectContents read = from == job.projectPath ? ProjectContents() : readProjectFile(from);
    const ProjectContents& contents = from == job.projectPath ? job.contents : read;
    const ComputationRecord& stored = contents.record;
    std::string problem = contents.recordProblem;
    const RecordStatus status = contents.recordStatus;
    // Every refusal returns false, with error prefixed by the path; callers may strip that prefix.
    auto refuse = [&](const std::string& why) {
        error = "Cannot resume the computation of " + from + ": " + why + ".";
        return false;
    };
    if (!contents.readable) return refuse("it cannot be read (" + contents.readError + ")");
    if (!contents.faults.empty()) return refuse(faultText(contents.faults.front()));
    // Without a record, readable grids mean a finished map: false with *complete set and error
    // left empty.
    if (status == RecordStatus::absent) {
        // Maps without a record are complete maps.
        if (storedGridsOf(contents, columns, lines, bandwidth, systemic)) {
            if (complete != nullptr) *complete = true;
            return false;
        }
        return refuse("it holds no record of a stopped computation");
    }
    if (status != RecordStatus::ok) return refuse(problem);
    if (stored.complete && !storedGridsOf(contents, columns, lines, bandwidth, systemic))
        return refuse("it holds no record of a stopped computation");
    if (stored.complete) {
        if (complete != nullptr) *complete = true;
        return false;
    }
    // The fingerprint covers data, settings and seed, so any change since the stop refuses before
    // progress or grids are parsed.
    if (!stored.hasFingerprint || stored.fingerprint != job.fingerprint) {
        return refuse(
            "the genotype data, the settings or the seed differ from those it was computed "
            "with (compute it again without --resume)");
    }
    if (!progressOfRecord(stored, columns, progress, &problem)) return refuse(problem);
    if (!storedGridsOf(contents, columns, lines, bandwidth, systemic, &problem))
        return refuse(problem);
    return true;
}

ResumeOffer storedComputationOffer(const std::string& path, const ComputationSettings& settings,
                                   const myMatrix<double>& coordinates,
                                   const GenotypeTable& genotypes) {
    ResumeOffer offer;
    const int columns = settings.nbColumns, lines = settings.nbLines;
    // The product is taken in long long: for example, 50000 × 50000 is 2.5e9, beyond int.
    offer.totalCells = static_cast<long long>(columns) * lines;
    // The job as the command line would set it up, with the recorded seed.
    ComputationJob job;
    job.projectPath = path;
    job.contents = readProjectFile(path);
    const ComputationRecord& stored = job.contents.record;
    // No offer (kind none) when the record is missing, unreadable or complete.
    if (job.contents.recordStatus != RecordStatus::ok || stored.complete) return offer;

    job.settings = settings;
    job.engine = settings;
    // Threads 0 gives every core, as ResumeOffer's engine notes.
    job.engine.threads = 0;
    job.clockSeed = settings.randomSeed == 0;
    // Unlike openComputationJob, a clock seed always takes the recorded seed when the record holds
    // one.
    job.engine.seed = job.clockSeed && stored.hasSeed ? stored.seed : seedInUse(settings.randomSeed);
    job.fingerprint = computationFingerprint(job.engine, coordinates, genotypes);
    offer.engine = job.engine;
    offer.clockSeed = job.clockSeed;
    offer.fingerprint = job.fingerprint;

    // From here a failure leaves the offer notResumable with a problem.
    offer.kind = StoredComputation::notResumable;
    if (!stored.hasFingerprint || stored.fingerprint != job.fingerprint) {
        offer.problem =
            "the genotype data or the settings differ from those it was computed with";
        return offer;
    }
    bool complete = false;
    std::string error;
    // Passing path as from makes storedResumePoint use the contents read above without reading the
    // file again.
    if (!storedResumePoint(job, path, offer.progress, offer.bandwidth, offer.systemic, &complete,
                           error)) {
        // The reason alone, without the command line's opening words.
        const std::string opening = "Cannot resume the computation of " + path + ": ";
        // "Cannot resume the computation of a.tnv: it cannot be read (x)." becomes "it cannot be
        // read (x)".
        offer.problem = error.compare(0, opening.size(), opening) == 0
                            ? error.substr(opening.size())
                            : error;
        if (!offer.problem.empty() && offer.problem.back() == '.') offer.problem.pop_back();
        if (complete) offer.kind = StoredComputation::none;
        return offer;
    }
    if (offer.progress.streams == RandomStreams::rows) {
        for (char done : offer.progress.rowsDone)
            if (done) offer.cellsDone += lines;
    } else {
        offer.cellsDone = static_cast<long long>(offer.progress.next.line) * lines +
                          offer.progress.next.cell;
    }
    // Copied into progress so that the resumed computation keeps counting from here.
    offer.progress.cellsDone = offer.cellsDone;
    offer.kind = StoredComputation::resumable;
    return offer;
}

bool storedMapsMatch(const ProjectContents& contents, const ComputationSettings& settings,
                     const myMatrix<double>& coordinates, const GenotypeTable& genotypes) {
    const ComputationRecord& stored = contents.record;
    // With nothing to compare (a record that is not ok, or no fingerprint), the maps are taken as
    // matching.
    if (contents.recordStatus != RecordStatus::ok || !stored.hasFingerprint) return true;
    EngineSettings engine = settings;
    if (settings.randomSeed == 0) {
        // A clock seed whose draw was not recorded cannot be reproduced, so the maps count as
        // matching.
        if (!stored.hasSeed) return true;
        engine.seed = stored.seed;
    } else {
        engine.seed = seedInUse(settings.randomSeed);
    }
    return computationFingerprint(engine, coordinates, genotypes) == stored.fingerprint;
}

std::string restartRefusal(const ProjectContents& stored, int nbColumns, int nbLines,
                           const std::string& opening) {
    // A file without maps has nothing to lose.
    if (!stored.isProject || !stored.hasMaps) return std::string();
    if (!stored.faults.empty())
        return stored.damageMessage() + "\n--restart computes the maps again from the start; " +
               stored.path + " was not changed.";
    if (stored.recordStatus != RecordStatus::ok) return std::string();
    const ComputationRecord& record = stored.record;
    // A complete whole-map record loses nothing; a complete slice still goes through the count
    // below.
    if (record.complete && record.sliceCount == 0) return std::string();
    long long total = static_cast<long long>(nbColumns) * nbLines;
    const long long done = record.cellsDone(nbColumns, nbLines);
    // A part file holds only its slice, so its total is the slice's rows × lines: with 10 rows,
    // slice 2 of 3 covers rows [3, 6), giving 3 × lines.
    if (record.sliceCount > 0) {
        int first = 0, end = 0;
        sliceRows(nbColumns, record.sliceIndex, record.sliceCount, first, end);
        total = static_cast<long long>(end - first) * nbLines;
    }
    if (done >= total) return std::string();
    return opening + stored.path + " holds a computation stopped after " + std::to_string(done) +
           " of " + std::to_string(total) + " cells: --resume continues it, --restart starts again.";
}

void sliceRows(int rows, int k, int count, int& first, int& end) {
    // With 10 rows and 3 slices, k = 1, 2, 3 give [0,3), [3,6), [6,10). Each end is the next
    // slice's first, so the slices cover all rows with no gap or overlap. The long long product
    // keeps rows × k from overflowing int.
    first = static_cast<int>(static_cast<long long>(rows) * (k - 1) / count);
    end = static_cast<int>(static_cast<long long>(rows) * k / count);
}

std::string saveProjectElsewhere(const std::string& projectPath, ProjectRecord record,
                                 const myMatrix<double>& bandwidth,
                                 const myMatrix<double>& systemic,
                                 const ComputationRecord& progress) {
    // The copy may lie in another folder: name the genotype file absolutely.
    const std::string input = resolveInputPath(projectPath, record.inputFile);
    if (!input.empty()) record.inputFile = absolutePath(input);
    // Only the file name is kept, for the copy in the temporary folder.
    const std::size_t slash = projectPath.find_last_of('/');
    const std::string name = slash == std::string::npos ? projectPath : projectPath.substr(slash + 1);
    // An unset or empty TMPDIR falls back to /tmp.
    const char* tmp = std::getenv("TMPDIR");
    const std::string candidates[] = {
        projectPath + ".recovered-" + std::to_string(::getpid()) + ".tnv",
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name + ".recovered-" +
            std::to_string(::getpid()) + ".tnv",
    };
    // The copy next to the project is tried first and the temporary folder second; the process id
    // keeps copies from separate runs apart. The first path written is returned.
    for (const std::string& candidate : candidates) {
        if (writeProjectFile(candidate, record, &bandwidth, &systemic, std::string(), nullptr,
                             &progress))
            return candidate;
    }
    return std::string();
}
