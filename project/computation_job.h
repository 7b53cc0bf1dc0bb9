// A project read for computing, as the command line, the cluster program
// and the map-wide check share it: its settings, its genotype data, the
// seed in use, what its file records of an earlier computation, and the
// grids and progress to go on from.
#pragma once

#include <cstdint>
#include <string>

#include "engine/computation.h"
#include "genotypes/genotype_file.h"
#include "project/computation_record.h"
#include "project/project_file.h"
#include "project/project_reader.h"
#include "project/settings.h"

struct ComputationJob {
    std::string projectPath;
    // The project file as it was read (its faults included).
    ProjectContents contents;
    // The header's settings, the counts of the genotype file, the working
    // file: what a save writes back.
    ProjectRecord record;
    GenotypeData data;
    ComputationSettings settings;
    // The settings the engine gets: the seed in use (see openComputationJob)
    // and every core (callers set the threads).
    EngineSettings engine;
    // The seed setting is 0: the seed in use is kept in the record.
    bool clockSeed = false;
    // The record of the project file, and what reading it found.
    ComputationRecord stored;
    RecordStatus storedStatus = RecordStatus::absent;
    std::string storedProblem;
    // computationFingerprint of engine and data.
    std::uint32_t fingerprint = 0;

    // The record of a computation of this job at `progress`.
    ComputationRecord recordAt(const SweepProgress& progress) const;
};

// Reads the project at path, its genotype file (line 2, a relative path
// from the project's folder) and its record, and checks the settings.
// A clock seed (setting 0) is the one the record keeps when
// `keepRecordedSeed` and the record holds one, otherwise drawn now. false
// with a message a user can read.
bool openComputationJob(const std::string& path, bool keepRecordedSeed, ComputationJob& job,
                        std::string& error);

// The grids and progress that the project file at `from` (the project
// itself, or a part file of it) records of a stopped computation of this
// job, for Computation::resumeFrom. false with a message when there is
// nothing to go on from or it does not match the job (other data, other
// settings, another seed). *complete is set when the stored computation is
// already complete (then false is returned, with no message).
bool storedResumePoint(const ComputationJob& job, const std::string& from, SweepProgress& progress,
                       myMatrix<double>& bandwidth, myMatrix<double>& systemic, bool* complete,
                       std::string& error);

// What the project file at a path offers a program that already holds its
// data and settings (the desktop application, after opening it): nothing
// (no record, a complete computation, or a record that cannot be read), a
// stopped computation to go on from, or one that cannot be continued.
enum class StoredComputation {
    none,
    resumable,
    notResumable,  // the data or settings changed, or its grids do not fit
};

struct ResumeOffer {
    StoredComputation kind = StoredComputation::none;
    // The engine's settings of the computation (the seed it used: for a
    // clock seed the recorded one; every core), whether that seed came from
    // the clock, and the fingerprint of its data and settings.
    EngineSettings engine;
    bool clockSeed = false;
    std::uint32_t fingerprint = 0;
    // resumable: where it stopped and its grids, for Computation::resumeFrom.
    SweepProgress progress;
    myMatrix<double> bandwidth{0, 0, 0.0};
    myMatrix<double> systemic{0, 0, 0.0};
    // The cells computed (of rows done, with one stream per row) and all.
    long long cellsDone = 0;
    long long totalCells = 0;
    // notResumable: why, a sentence a user can read without a final stop.
    std::string problem;
};

// Checks the record of the project file at path against the settings and
// data that will compute it (settings that validateSettings accepts), as
// storedResumePoint does for the command line.
ResumeOffer storedComputationOffer(const std::string& path, const ComputationSettings& settings,
                                   const myMatrix<double>& coordinates,
                                   const GenotypeTable& genotypes);

// Whether the maps of a project file were computed from these settings
// and data, as the fingerprint its record keeps says: false when they were
// computed with other settings (edited since) or other genotype data; true
// when the record keeps no fingerprint (files of earlier versions) or, for
// a clock seed, not the seed it drew.
bool storedMapsMatch(const ProjectContents& contents, const ComputationSettings& settings,
                     const myMatrix<double>& coordinates, const GenotypeTable& genotypes);

// Why computing from the start would throw away what a project (or part)
// file holds: a computation stopped part-way ("<opening>PATH holds a
// computation stopped after N of M cells: --resume continues it, --restart
// starts again."), or maps that cannot be read (the damage, then what
// --restart does). Empty when nothing would be lost (no maps, or complete
// ones).
std::string restartRefusal(const ProjectContents& stored, int nbColumns, int nbLines,
                           const std::string& opening);

// Slice k (1 .. count) of the grid rows: the k-th of `count` contiguous,
// near-equal runs, [first, end).
void sliceRows(int rows, int k, int count, int& first, int& end);

// After a failed write of the project at projectPath: the project with its
// grids and record written next to it (PROJECT.tnv.recovered-PID.tnv), or
// into the temporary folder ($TMPDIR, else /tmp) when that folder cannot be
// written either, naming its genotype file absolutely. The path written, or
// empty when neither could be.
std::string saveProjectElsewhere(const std::string& projectPath, ProjectRecord record,
                                 const myMatrix<double>& bandwidth,
                                 const myMatrix<double>& systemic,
                                 const ComputationRecord& progress);
