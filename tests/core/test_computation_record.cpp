// The record of a computation kept after the result sections: written only
// when there is something to keep, read back as written, invisible to a
// reader of the sections alone, refused when damaged or unknown.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "project/computation_record.h"
#include "project/grid_section.h"
#include "project/project_file.h"
#include "tests/support/scratch_folder.h"

namespace {

// Fixture for writing and reading records against a grid of 3 rows of 2 cells, matching the 3, 2
// passed to every read.
class ComputationRecordTest : public support::ScratchFolderTest {
protected:
    ProjectRecord project() const {
        ProjectRecord r;
        r.projectName = "p";
        r.inputFile = "/d/g.txt";
        r.nbLines = "2";     // cells per grid row
        r.nbColumns = "3";   // grid rows
        r.randomSeed = "0";
        return r;
    }
    // Gives each cell a distinct value, base + 10x + y. For example, g(2,1) = base + 21.
    static myMatrix<double> grid(double base) {
        myMatrix<double> g(3, 2, 0.0);
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 2; ++y) g(x, y) = base + 10 * x + y;
        return g;
    }
};

TEST_F(ComputationRecordTest, WrittenOnlyWhenThereIsSomethingToKeep) {
    // Different bases make the two sections' grids distinguishable.
    const myMatrix<double> bandwidth = grid(1), systemic = grid(100);
    const std::string plain = path("plain.tnv"), kept = path("kept.tnv");
    ASSERT_TRUE(writeProjectFile(plain, project(), &bandwidth, &systemic));
    // A complete computation with a seed of its own: the same bytes.
    ComputationRecord done;
    // A default record is complete with its own seed and default options, so nothing is appended.
    ASSERT_TRUE(writeProjectFile(kept, project(), &bandwidth, &systemic, "", nullptr, &done));
    EXPECT_EQ(support::slurp(plain), support::slurp(kept));

    // Stopped at the second cell of grid row 1, with a clock seed.
    ComputationRecord stopped;
    stopped.complete = false;
    stopped.nextLine = 1;
    stopped.nextCell = 1;
    stopped.hasSeed = true;
    // Above the largest signed 32-bit value, so the seed must survive as unsigned.
    stopped.seed = 4000000000u;
    ASSERT_TRUE(writeProjectFile(kept, project(), &bandwidth, &systemic, "", nullptr, &stopped));
    const std::string text = support::slurp(kept);
    // The record is only appended; the sections before it are unchanged.
    ASSERT_EQ(support::slurp(plain), text.substr(0, support::slurp(plain).size()));
    const std::size_t at = text.rfind("#tarnivo-record");
    ASSERT_NE(std::string::npos, at);
    // The 49 characters cover everything up to the signature, whose value is not checked here.
    EXPECT_EQ(0u, text.compare(at, 49, "#tarnivo-record 1 next=1,1 seed=4000000000 check="));
    EXPECT_EQ("\r\n", text.substr(text.size() - 2));

    ComputationRecord read;
    ASSERT_EQ(RecordStatus::ok, readComputationRecord(kept, 3, 2, read));
    EXPECT_FALSE(read.complete);
    EXPECT_EQ(1, read.nextLine);
    EXPECT_EQ(1, read.nextCell);
    EXPECT_TRUE(read.hasSeed);
    EXPECT_EQ(4000000000u, read.seed);
    // Cells before the next one, (1,1), in row order count as computed, later ones do not.
    EXPECT_TRUE(read.cellComputed(0, 1));
    EXPECT_TRUE(read.cellComputed(1, 0));
    EXPECT_FALSE(read.cellComputed(1, 1));
    EXPECT_FALSE(read.cellComputed(2, 0));

    // A reader of the sections alone still finds both, whole.
    for (int section : {1, 2}) {
        GridSection with, without;
        ASSERT_EQ(SectionStatus::Ok, loadGridSection(section, kept, with));
        ASSERT_EQ(SectionStatus::Ok, loadGridSection(section, plain, without));
        EXPECT_EQ(without.grid, with.grid);
        EXPECT_EQ(3, with.rows);
    }
    // The header is read as before, and the kept sections carry the record
    // through a save without grids.
    ProjectHeader header;
    ASSERT_TRUE(readProjectHeader(kept, header));
    EXPECT_EQ("3", header.nbColumns);
    const std::string copy = path("copy.tnv");
    // Passes the stored sections instead of grids; the copy must keep the record line byte for
    // byte.
    ASSERT_TRUE(writeProjectFile(copy, project(), nullptr, nullptr, readStoredSections(kept)));
    EXPECT_EQ(text, support::slurp(copy));
}

// A complete record still needs a line when its seed came from the clock, because the seed must be
// kept.
TEST_F(ComputationRecordTest, ACompleteComputationKeepsItsClockSeed) {
    ComputationRecord done;
    done.hasSeed = true;
    done.seed = 7;
    const std::string line = formatComputationRecord(done);
    EXPECT_EQ(0u, line.find("#tarnivo-record 1 next=done seed=7 check="));
    ComputationRecord read;
    EXPECT_EQ(RecordStatus::ok,
              parseComputationRecord(std::string(13, '\n') + "1 2 \r\n#\r\n3 4 \r\n\r\n" + line, 3,
                                     2, read));
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(7u, read.seed);
}

TEST_F(ComputationRecordTest, DamagedOrUnknownRecordsAreRefusedWithAReason) {
    ComputationRecord stopped;
    stopped.complete = false;
    stopped.nextLine = 2;
    stopped.nextCell = 0;
    const std::string good = formatComputationRecord(stopped);
    const std::string head = std::string(13, '\n') + "1 2 \r\n#\r\n3 4 \r\n\r\n";
    auto withLine = [&](std::string line) { return head + line; };
    std::string edited = good;
    // Edits a field without re-signing, so the check fails.
    edited.replace(edited.find("next=2,0"), 8, "next=1,0");
    ComputationRecord beyond;
    beyond.complete = false;
    beyond.nextLine = 5;  // the grid has 3 rows
    // The statuses separate a missing line (absent), a signed line that fails its check or its
    // grid (damaged), and a line not in this format or version (unknown).
    const struct {
        const char* name;
        std::string text;
        RecordStatus status;
    } cases[] = {
        {"as written", withLine(good), RecordStatus::ok},
        {"no record", head, RecordStatus::absent},
        {"a section mark with blanks last", head + "# \r\n", RecordStatus::absent},
        {"edited by hand", withLine(edited), RecordStatus::damaged},
        {"cut short", withLine(good.substr(0, good.size() - 6)), RecordStatus::damaged},
        {"a cell outside the map", withLine(formatComputationRecord(beyond)),
         RecordStatus::damaged},
        {"a later version", withLine("#tarnivo-record 2 next=done check=00000000\r\n"),
         RecordStatus::unknown},
        {"another program's line", withLine("#written by hand\r\n"), RecordStatus::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComputationRecord read;
        // Preset to false so the test can see that a refused record is set back to complete.
        read.complete = false;
        std::string problem;
        EXPECT_EQ(c.status, parseComputationRecord(c.text, 3, 2, read, &problem));
        if (c.status == RecordStatus::damaged || c.status == RecordStatus::unknown) {
            EXPECT_FALSE(problem.empty());
            // Never trusted: read as a complete computation.
            EXPECT_TRUE(read.complete);
            // The record line is stripped even when refused, leaving the sections as they were.
            EXPECT_EQ(head, withoutRecordLine(c.text));
        }
    }
}

}  // namespace

namespace {

// Compares every field. The doubles are compared bit for bit with memcmp, so a value written and
// read back must match exactly.
bool sameRecord(const ComputationRecord& a, const ComputationRecord& b) {
    return a.complete == b.complete && a.nextLine == b.nextLine && a.nextCell == b.nextCell &&
           a.hasSeed == b.hasSeed && a.seed == b.seed && a.options == b.options &&
           a.rowsDone == b.rowsDone && a.sliceIndex == b.sliceIndex &&
           a.sliceCount == b.sliceCount && a.hasState == b.hasState &&
           a.generator == b.generator &&
           std::memcmp(&a.observedStatistic, &b.observedStatistic, sizeof(double)) == 0 &&
           std::memcmp(&a.previousBandwidth, &b.previousBandwidth, sizeof(double)) == 0 &&
           a.hasFingerprint == b.hasFingerprint && a.fingerprint == b.fingerprint;
}

TEST(ComputationRecordWords, EveryKindOfRecordReadsBackAsWritten) {
    // Three grid rows of two cells.
    ComputationRecord optionsOnly;
    optionsOnly.options.resampling = Resampling::individuals;
    optionsOnly.options.searchStart = SearchStart::maximum;
    ComputationRecord newDefaults;
    newDefaults.options = newProjectOptions();

    ComputationRecord rows;
    rows.complete = false;
    rows.options.streams = RandomStreams::rows;
    // Formats as "rows=0,2", while part's {0,1,1} formats as the range "rows=1-2".
    rows.rowsDone = {1, 0, 1};
    rows.hasFingerprint = true;
    rows.fingerprint = 0x01abcdefu;

    ComputationRecord noRowDone = rows;
    noRowDone.rowsDone = {0, 0, 0};

    ComputationRecord part = rows;
    part.rowsDone = {0, 1, 1};
    part.sliceIndex = 2;
    part.sliceCount = 2;
    part.hasSeed = true;
    part.seed = 7;

    ComputationRecord sequence;
    sequence.complete = false;
    sequence.nextLine = 2;
    sequence.nextCell = 1;
    sequence.hasState = true;
    // Unsigned multiplication wraps modulo 2^32, giving varied full-width words.
    for (int k = 0; k < 31; ++k) sequence.generator[k] = 0x9E3779B9u * (k + 1);
    // 0.30000000000000004 needs 17 significant digits, so an exact round trip shows full precision
    // is written.
    sequence.observedStatistic = 0.1 + 0.2;  // not a short decimal
    sequence.previousBandwidth = 13.700000000000003;
    sequence.hasFingerprint = true;
    // The largest 32-bit fingerprint, which must survive the eight hex digits.
    sequence.fingerprint = 0xffffffffu;

    ComputationRecord completeRows;
    completeRows.options.streams = RandomStreams::rows;
    completeRows.hasFingerprint = true;

    for (const ComputationRecord& written :
         {optionsOnly, newDefaults, rows, noRowDone, part, sequence, completeRows}) {
        const std::string line = formatComputationRecord(written);
        SCOPED_TRACE(line);
        ASSERT_FALSE(line.empty());
        ComputationRecord read;
        ASSERT_EQ(RecordStatus::ok,
                  parseComputationRecord(std::string(13, '\n') + line, 3, 2, read));
        EXPECT_TRUE(sameRecord(written, read));
    }
    // Row streams restart per row, so no generator state is written.
    EXPECT_EQ(std::string::npos, formatComputationRecord(rows).find("state="));
    EXPECT_NE(std::string::npos, formatComputationRecord(rows).find(" rows=0,2 "));
    EXPECT_NE(std::string::npos, formatComputationRecord(part).find(" rows=1-2 "));
}

TEST(ComputationRecordWords, MapWideCheckReadsBackAfterTheOtherWords) {
    ComputationRecord checked;
    checked.options.streams = RandomStreams::rows;
    checked.hasSeed = true;
    checked.seed = 12;
    checked.hasFingerprint = true;
    checked.fingerprint = 0x0badf00du;
    // Formatted without the check, to compare the other words afterwards.
    const std::string before = formatComputationRecord(checked);
    checked.hasNull = true;
    checked.null.maps = 99;
    checked.null.significant = 1234;
    checked.null.median = 0.1 + 0.2;  // not a short decimal
    checked.null.hitsCells = 3;
    checked.null.hitsMedian = 0;
    const std::string line = formatComputationRecord(checked);
    // The other words as they were, the check last before the signature.
    EXPECT_EQ(before.substr(0, before.find(" check=")) + " null=99:1234:0.30000000000000004:3:0",
              line.substr(0, line.find(" check=")));
    ComputationRecord read;
    ASSERT_EQ(RecordStatus::ok, parseComputationRecord(std::string(13, '\n') + line, 3, 2, read));
    EXPECT_TRUE(sameRecord(checked, read));
    ASSERT_TRUE(read.hasNull);
    EXPECT_EQ(99, read.null.maps);
    EXPECT_EQ(1234, read.null.significant);
    EXPECT_EQ(checked.null.median, read.null.median);
    EXPECT_EQ(3, read.null.hitsCells);
    EXPECT_EQ(0, read.null.hitsMedian);
    // The expected values equal (hits + 1) / (maps + 1): (3+1)/(99+1) = 0.04 and (0+1)/(99+1) =
    // 0.01.
    EXPECT_DOUBLE_EQ(0.04, read.null.pCells());
    EXPECT_DOUBLE_EQ(0.01, read.null.pMedian());

    // A complete map with a seed of its own and the default options keeps
    // a line for its check alone.
    ComputationRecord plain;
    // A complete record with default options and its own seed writes no line.
    EXPECT_TRUE(formatComputationRecord(plain).empty());
    plain.hasNull = true;
    plain.null = checked.null;
    EXPECT_EQ(0u, formatComputationRecord(plain).find("#tarnivo-record 1 next=done null=99:"));
}

TEST(ComputationRecordWords, WordsThatDoNotHoldTogetherAreRefused) {
    // Each line is signed as written, so only its content is wrong.
    auto signedLine = [](const std::string& words) {
        // Signs with 32-bit FNV-1a over the line up to " check=", printed as eight hex digits. The
        // parser accepts this signature, as the ok cases show.
        std::uint32_t hash = 2166136261u;
        const std::string line = "#tarnivo-record 1 " + words;
        for (unsigned char c : line) {
            hash ^= c;
            hash *= 16777619u;
        }
        char check[16];
        std::snprintf(check, sizeof check, "%08x", hash);
        return std::string(13, '\n') + line + " check=" + check + "\r\n";
    };
    struct Case {
        const char* words;
        RecordStatus status;
    };
    // The grid has 3 rows, so rows 0-2 are valid. An unrecognised streams value is unknown rather
    // than damaged.
    const Case cases[] = {
        {"next=rows rows=0-3 streams=rows", RecordStatus::damaged},   // beyond 3 rows
        {"next=rows rows=2-1 streams=rows", RecordStatus::damaged},   // backwards
        {"next=rows streams=rows", RecordStatus::damaged},            // no rows word
        {"next=rows rows=0", RecordStatus::damaged},                  // rows of one sequence
        {"next=0,1 streams=rows", RecordStatus::damaged},             // a cell with rows
        {"next=done slice=3/2", RecordStatus::damaged},
        {"next=0,1 state=12", RecordStatus::damaged},
        {"next=done for=xyz", RecordStatus::damaged},
        {"next=done streams=columns", RecordStatus::unknown},
        {"next=rows rows= streams=rows", RecordStatus::ok},
        {"next=done null=19:12:3.5:0:2", RecordStatus::ok},
        {"next=done null=19:12:3.5:20:2", RecordStatus::damaged},   // more hits than maps
        {"next=done null=0:12:3.5:0:0", RecordStatus::damaged},     // no null map
        {"next=done null=19:12:3.5:0", RecordStatus::damaged},      // a number short
        {"next=done null=19:12:3.5x:0:1", RecordStatus::damaged},
        {"next=done null=19:12:-1:0:1", RecordStatus::damaged},
        {"next=0,1 null=19:12:3.5:0:1", RecordStatus::damaged},     // of a map not complete
    };
    for (const Case& c : cases) {
        ComputationRecord read;
        std::string problem;
        EXPECT_EQ(c.status, parseComputationRecord(signedLine(c.words), 3, 2, read, &problem))
            << c.words;
        // Every refusal must give a reason.
        if (c.status != RecordStatus::ok) {
            EXPECT_FALSE(problem.empty()) << c.words;
        }
    }
}

}  // namespace
