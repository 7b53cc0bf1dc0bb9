// The map-wide check of a project, as the command line, the cluster
// program and the desktop application share it: the project opened and
// its map found fit to be checked, the check set up on the map's grid or a
// grid of its own, the file that keeps a check in progress (or a slice of
// one), the result written into the project file, and the report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/map_wide_check.h"
#include "engine/my_matrix.h"
#include "project/computation_job.h"

// What is asked of a check.
struct MapWideCheckRequest {
    // K, the null maps.
    int maps = 99;
    // The check's grid: map columns and map lines; 0 for the map's own.
    int columns = 0;
    int lines = 0;
    // The false discovery rate of the cells, a fraction.
    double fdr = 0.05;
    // Threads computing the rows of one map (0: every core this process
    // may use).
    int threads = 0;
};

// The most null maps a check may have.
constexpr int kMaxNullMaps = 99999;

// Why a project's map cannot be checked.
enum class MapWideRefusal {
    none,
    unreadable,    // the project, its genotype file or its settings
    notComputed,   // no maps stored
    notComplete,   // a computation stopped before its last cell
    otherData,     // the map was computed from other data or settings
    badRequest,    // the grid asked for is not one a map can have
};

struct MapWideCheckJob {
    ComputationJob project;
    // The stored maps.
    myMatrix<double> bandwidth{0, 0, 0.0};
    myMatrix<double> systemic{0, 0, 0.0};
    MapWideCheckRequest request;
    // The engine settings on the check's grid, and K.
    MapWideCheckSettings settings;
    // The check's grid is the map's: the stored map is compared cell by
    // cell; otherwise it is computed again on the check's grid.
    bool onMapGrid = true;
};

// Opens the project at path and its genotype file, reads its map and
// checks that it is complete and of these data and settings, and sets the
// check up as asked. false with a sentence a user can read (naming the
// project) and the reason.
bool openMapWideCheck(const std::string& path, const MapWideCheckRequest& request,
                      MapWideCheckJob& job, std::string& error,
                      MapWideRefusal* refusal = nullptr);

// The check of the job (nothing computed yet).
std::unique_ptr<MapWideCheck> makeMapWideCheck(const MapWideCheckJob& job,
                                               MapWideCheckReceiver* receiver = nullptr);

// The file that keeps the null maps of a check in progress beside its
// project: PROJECT.tnv.null.
std::string mapWideProgressPath(const std::string& projectPath);

// The text of a check's tally: the check in progress beside its project,
// or the part file of a slice (sliceCount > 0). Plain text:
//
//     tarnivo-null 2 for=FINGERPRINT maps=K grid=COLUMNS,LINES units=FIRST-END fdr=Q [slice=I/N]
//     UNIT S M           (per unit done: significant cells, median bandwidth)
//     cells H H H ...    (on the map's grid: per map column, the counts of its cells)
//     check=HASH
std::string formatMapWideTally(const MapWideCheckJob& job, const MapWideTally& tally,
                               int sliceIndex = 0, int sliceCount = 0);
// Writes it through a temporary file renamed over `path`.
bool writeMapWideTally(const std::string& path, const MapWideCheckJob& job,
                       const MapWideTally& tally, int sliceIndex, int sliceCount,
                       std::string& error);

// What a tally file holds.
struct StoredTally {
    MapWideTally tally;
    double fdr = 0.05;
    int sliceIndex = 0;
    int sliceCount = 0;
};
// Reads the tally file at path; false with a sentence when it cannot be
// read, is damaged, or is not of this job's check (other data, settings,
// seed, K or grid).
bool readMapWideTally(const std::string& path, const MapWideCheckJob& job, StoredTally& out,
                      std::string& error);
// Whether the text starts like a tally file.
bool looksLikeMapWideTally(const std::string& path);

// The check the part files of slices hold (computed with --slice I/N),
// joined: the job opened as the parts ask (K, grid, rate) and the result
// of all of their null maps. false with a sentence naming the part and the
// problem when a part cannot be read, is not of this project's check, is
// not finished, overlaps another, or when null maps are missing.
bool mergeMapWideParts(const std::string& projectPath, const std::vector<std::string>& parts,
                       MapWideCheckJob& job, MapWideResult& result, std::string& error);

// The record of the job's project with the check's result, as the project
// file keeps it.
ComputationRecord recordWithMapWideResult(const MapWideCheckJob& job, const MapWideResult& result);
// Writes the result into the project file (its maps as they are).
bool storeMapWideResult(const MapWideCheckJob& job, const MapWideResult& result,
                        std::string& error);

// The cells significant after Benjamini-Hochberg at the job's rate, on the
// map's grid (0 on a grid of the check's own).
long long significantCellCount(const MapWideResult& result, double fdr);

// The report of a complete check, lines ending in LF: the same text for
// the same project and check however and wherever it was computed.
std::string mapWideReport(const MapWideCheckJob& job, const MapWideResult& result);
