// What a project file keeps of its computation beyond the thirteen header
// lines and the two result sections: how far it got and the seed it used
// when the setting asked for one from the clock. It is one last line after
// the sections,
//
//     #tarnivo-record 1 next=LINE,CELL seed=SEED check=HASH
//
// ("next=done" once every cell is computed; "seed=" only for a clock
// seed). Other words follow where they apply: the options that are not
// the defaults ("streams=rows", "resampling=individuals",
// "search-start=maximum"), the rows done with one stream per row
// ("next=rows rows=0-4,7"), the slice a part file holds ("slice=2/8"),
// what a sweep with one sequence needs to go on exactly ("state=" the
// generator's 31 words, the observed statistic and the previous cell's
// bandwidth in hexadecimal) and the fingerprint of the data and settings
// the computation started from ("for="), and the result of a map-wide
// check against null maps ("null=K:S:M:HITS_CELLS:HITS_MEDIAN", see
// NullCheck). A reader of the sections alone takes it for the end of section 2
// and skips it.
//
// What a map-wide check keeps beyond those five numbers comes in lines of
// its own right before the record line, so that readers that know only
// the record line read the file as before:
//
//     #tarnivo-null-check 1 every=E fdr=Q [grid=COLUMNS,LINES] check=HASH
//     H H H ...        (per map column, per map line: the null maps whose
//     ...               bandwidth there is at most the map's)
//
// the count lines only when the check ran on the map's own grid. Its hash
// covers these lines and the record's null= word. A project that needs none of it (no computation, or one
// completed with a seed of its own) has no such line, so its file is byte
// for byte what it would be without this record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/computation.h"
#include "engine/my_matrix.h"
#include "project/computation_options.h"

struct ComputationRecord {
    // The next cell to compute: grid row `nextLine` (a map column, X) and
    // cell `nextCell` of it (a map line, Y). Meaningless when complete.
    int nextLine = 0;
    int nextCell = 0;
    bool complete = true;
    // The seed the computation used, kept when the setting is 0.
    bool hasSeed = false;
    std::uint32_t seed = 0;
    ComputationOptions options;
    // One stream per row, not complete: per grid row whether it is done.
    std::vector<char> rowsDone;
    // A part file of slice sliceIndex (1 ..) of sliceCount; 0 for none.
    int sliceIndex = 0;
    int sliceCount = 0;
    // One sequence, not complete: the state to go on from exactly.
    bool hasState = false;
    std::array<std::uint32_t, 31> generator{};
    double observedStatistic = 0.0;
    double previousBandwidth = 0.0;
    // The fingerprint of the data and settings (computationFingerprint).
    bool hasFingerprint = false;
    std::uint32_t fingerprint = 0;
    // The map-wide check of a complete map: K null maps with the
    // coordinates permuted among the individuals; the map's significant
    // cells S and median bandwidth M; how many null maps had at least S
    // significant cells, and a median of at most M. With `detailed` (checks
    // since the per-cell record), also how many null maps were significant
    // in every cell, the grid the check ran on when it was not the map's,
    // the false discovery rate asked for the cells, and on the map's grid
    // per cell the null maps whose bandwidth there was at most the map's.
    struct NullCheck {
        int maps = 0;
        long long significant = 0;
        double median = 0.0;
        int hitsCells = 0;
        int hitsMedian = 0;
        bool detailed = false;
        int everyCell = 0;
        // The check's own grid (map columns, map lines); 0 x 0: the map's.
        int gridColumns = 0;
        int gridLines = 0;
        // A fraction (0.05 for 5 %).
        double fdr = 0.05;
        // Per cell, x * cellLines + y (cellLines the map's lines); empty on
        // a grid of the check's own.
        std::vector<int> cellHits;
        int cellLines = 0;
        double pCells() const { return (1.0 + hitsCells) / (maps + 1.0); }
        double pMedian() const { return (1.0 + hitsMedian) / (maps + 1.0); }
        bool onMapGrid() const { return gridColumns == 0 && gridLines == 0; }
    };
    bool hasNull = false;
    NullCheck null;

    // Nothing to keep: no line is written.
    bool empty() const {
        return complete && !hasSeed && options.isOriginal() && sliceCount == 0 && !hasNull;
    }
    // The cells computed of a map of nbLines map lines (every one when
    // complete: pass the map's columns too).
    long long cellsDone(int nbColumns, int nbLines) const {
        if (complete) return static_cast<long long>(nbColumns) * nbLines;
        if (options.streams == RandomStreams::rows) {
            long long rows = 0;
            for (char done : rowsDone) rows += done ? 1 : 0;
            return rows * nbLines;
        }
        return static_cast<long long>(nextLine) * nbLines + nextCell;
    }
    // Whether the cell (x, y) of the grid was computed: with one stream per
    // row, every cell of a row done; otherwise every cell before the next
    // one in the sweep's order (grid row after grid row).
    bool cellComputed(int x, int y) const {
        if (complete) return true;
        if (options.streams == RandomStreams::rows)
            return x >= 0 && static_cast<std::size_t>(x) < rowsDone.size() && rowsDone[x] != 0;
        return x < nextLine || (x == nextLine && y < nextCell);
    }
};

// A fingerprint of everything a computation's result depends on: the
// engine's settings (the seed in use included, the thread count not) and
// the data.
std::uint32_t computationFingerprint(const EngineSettings& settings,
                                     const myMatrix<double>& coordinates,
                                     const GenotypeTable& genotypes);

// The hash that tells an edited or damaged record line (FNV-1a, 32 bits).
std::uint32_t recordHash(const std::string& text);

// The record of a computation at `progress`, with its options, the seed
// kept when the setting is 0 and the fingerprint.
ComputationRecord recordOfProgress(const SweepProgress& progress, const EngineSettings& settings,
                                   bool clockSeed, std::uint32_t fingerprint);
// The progress a record says a computation reached, for resumeFrom(); false
// with a reason when it cannot say exactly (a record without the state of
// its sweep).
bool progressOfRecord(const ComputationRecord& record, int nbColumns, SweepProgress& progress,
                      std::string* problem = nullptr);

// The record's line, CR LF ended, after the lines of a detailed map-wide
// check; empty when the record is empty.
std::string formatComputationRecord(const ComputationRecord& record);

enum class RecordStatus {
    absent,   // no record: a file of the thirteen lines and the sections alone
    ok,
    damaged,  // a record line that does not hold together (or was edited)
    unknown,  // a record of another kind or a later version
};

// Reads the record of the project file at path (readProjectFile); the grid
// has nbColumns rows of nbLines cells: the header's lines 10 and 9, as the
// reader takes them from the file itself. Anything but ok
// leaves `out` as a complete record without a seed, and sets *problem to a
// sentence a user can read for damaged and unknown records.
RecordStatus readComputationRecord(const std::string& path, int nbColumns, int nbLines,
                                   ComputationRecord& out, std::string* problem = nullptr);
// The same on the text of a project file.
RecordStatus parseComputationRecord(const std::string& text, int nbColumns, int nbLines,
                                    ComputationRecord& out, std::string* problem = nullptr);

// The text after the header without a record line that cannot be trusted
// (the sections a save writes back).
std::string withoutRecordLine(const std::string& sections);
