// What a project file keeps of its computation beyond the thirteen header
// lines and the two result sections: how far it got and the seed it used
// when the setting asked for one from the clock. It is one last line after
// the sections,
//
//     #tarnivo-record 1 next=LINE,CELL seed=SEED check=HASH
//
// ("next=done" once every cell is computed; "seed=" only for a clock
// seed). A reader of the sections alone takes it for the end of section 2
// and skips it. A project that needs none of it (no computation, or one
// completed with a seed of its own) has no such line, so its file is byte
// for byte what it would be without this record.
#pragma once

#include <cstdint>
#include <string>

struct ComputationRecord {
    // The next cell to compute: grid row `nextLine` (a map column, X) and
    // cell `nextCell` of it (a map line, Y). Meaningless when complete.
    int nextLine = 0;
    int nextCell = 0;
    bool complete = true;
    // The seed the computation used, kept when the setting is 0.
    bool hasSeed = false;
    std::uint32_t seed = 0;

    // Nothing to keep: no line is written.
    bool empty() const { return complete && !hasSeed; }
    // Whether the cell (x, y) of the grid was computed: every cell before
    // the next one in the sweep's order (grid row after grid row).
    bool cellComputed(int x, int y) const {
        return complete || x < nextLine || (x == nextLine && y < nextCell);
    }
};

// The record's line, CR LF ended; empty when the record is empty.
std::string formatComputationRecord(const ComputationRecord& record);

enum class RecordStatus {
    absent,   // no record: a file of the thirteen lines and the sections alone
    ok,
    damaged,  // a record line that does not hold together (or was edited)
    unknown,  // a record of another kind or a later version
};

// Reads the record of the project file at path; the grid has nbColumns
// rows of nbLines cells (the header's lines 10 and 9). Anything but ok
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
