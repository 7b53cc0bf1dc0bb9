// What the project file keeps of a map-wide check beyond the record line:
// read back as written, refused when damaged, invisible to readers of the
// sections and of the record line alone, and handed to the map code cell
// by cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maps/map_source.h"
#include "project/computation_record.h"
#include "project/grid_section.h"
#include "project/project_file.h"
#include "tests/reference/map_wide_reference.h"
#include "tests/support/scratch_folder.h"

namespace {

// A check of 99 null maps on a map of 3 map columns and 2 map lines.
ComputationRecord checkedRecord() {
    ComputationRecord r;
    r.hasSeed = true;
    r.seed = 12;
    r.hasNull = true;
    r.null.maps = 99;
    r.null.significant = 4;
    r.null.median = 7.5;
    r.null.hitsCells = 1;
    r.null.hitsMedian = 0;
    r.null.detailed = true;
    r.null.everyCell = 2;
    r.null.fdr = 0.1;
    r.null.cellHits = {0, 99, 2, 0, 1, 7};
    r.null.cellLines = 2;
    return r;
}

// The text of a project file around a record: 13 header lines, two
// sections of 3 lines of 2 values, the empty line.
std::string fileWith(const std::string& record) {
    return std::string(12, '\n') + "#\r\n1 2 \r\n3 4 \r\n5 6 \r\n#\r\n7 8 \r\n9 1 \r\n2 3 \r\n\r\n" +
           record;
}

TEST(MapWideRecord, ReadsBackAsWrittenAndTheRecordLineStaysAsBefore) {
    const ComputationRecord checked = checkedRecord();
    const std::string text = formatComputationRecord(checked);
    // The record line is the one the five numbers alone give: a reader of
    // the record line reads the file as before.
    ComputationRecord plain = checked;
    plain.null.detailed = false;
    plain.null.cellHits.clear();
    const std::string line = formatComputationRecord(plain);
    ASSERT_GT(text.size(), line.size());
    EXPECT_EQ(line, text.substr(text.size() - line.size()));
    EXPECT_EQ(0u, text.find("#tarnivo-null-check 1 every=2 fdr=0.1 check="));
    EXPECT_NE(std::string::npos, text.find("\r\n0 99 \r\n2 0 \r\n1 7 \r\n#tarnivo-record 1 "));

    ComputationRecord read;
    ASSERT_EQ(RecordStatus::ok, parseComputationRecord(fileWith(text), 3, 2, read));
    ASSERT_TRUE(read.hasNull);
    EXPECT_TRUE(read.null.detailed);
    EXPECT_EQ(checked.null.cellHits, read.null.cellHits);
    EXPECT_EQ(2, read.null.cellLines);
    EXPECT_EQ(2, read.null.everyCell);
    EXPECT_EQ(0.1, read.null.fdr);
    EXPECT_TRUE(read.null.onMapGrid());
    EXPECT_EQ(formatComputationRecord(read), text);

    // Without the lines (a check of an earlier version): the five numbers.
    ASSERT_EQ(RecordStatus::ok, parseComputationRecord(fileWith(line), 3, 2, read));
    EXPECT_FALSE(read.null.detailed);
    EXPECT_TRUE(read.null.cellHits.empty());

    // On a grid of its own: the grid, no counts.
    ComputationRecord own = checked;
    own.null.cellHits.clear();
    own.null.gridColumns = 40;
    own.null.gridLines = 30;
    const std::string ownText = formatComputationRecord(own);
    EXPECT_EQ(0u, ownText.find("#tarnivo-null-check 1 every=2 fdr=0.1 grid=40,30 check="));
    ASSERT_EQ(RecordStatus::ok, parseComputationRecord(fileWith(ownText), 3, 2, read));
    EXPECT_EQ(40, read.null.gridColumns);
    EXPECT_EQ(30, read.null.gridLines);
    EXPECT_FALSE(read.null.onMapGrid());
    EXPECT_TRUE(read.null.cellHits.empty());
}

TEST(MapWideRecord, DamagedLinesAreRefused) {
    const std::string text = formatComputationRecord(checkedRecord());
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const std::size_t at = t.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    };
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"a count changed", edited("\r\n2 0 \r\n", "\r\n2 1 \r\n")},
        {"a count line lost", edited("\r\n2 0 \r\n", "\r\n")},
        {"a count line more", edited("\r\n2 0 \r\n", "\r\n2 0 \r\n2 0 \r\n")},
        {"another rate", edited("fdr=0.1", "fdr=0.2")},
        {"another record", edited("null=99:4:7.5:1:0", "null=99:4:7.5:2:0")},
        {"another version", edited("#tarnivo-null-check 1 ", "#tarnivo-null-check 2 ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComputationRecord read;
        std::string problem;
        EXPECT_EQ(RecordStatus::damaged,
                  parseComputationRecord(fileWith(c.text), 3, 2, read, &problem));
        EXPECT_FALSE(problem.empty());
        EXPECT_FALSE(read.hasNull);
    }
}

class MapWideFileTest : public support::ScratchFolderTest {
protected:
    ProjectRecord project() const {
        ProjectRecord r;
        r.projectName = "p";
        r.inputFile = path("g.txt");
        r.nbPermutations = "10";
        r.confidenceLevel = "5";
        r.maxBandwidth = "20";
        r.precision = "1";
        r.nbLines = "2";
        r.nbColumns = "3";
        r.randomSeed = "5";
        r.delta = "0";
        return r;
    }
    void SetUp() override {
        ScratchFolderTest::SetUp();
        support::put(path("g.txt"), "a\t0\t0\t1\t2\nb\t10\t5\t2\t2\nc\t20\t10\t1\t1\n");
    }
    static myMatrix<double> grid(double base) {
        myMatrix<double> g(3, 2, 0.0);
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 2; ++y) g(x, y) = base + 10 * x + y;
        return g;
    }
};

TEST_F(MapWideFileTest, ReadersOfTheSectionsAndSavesKeepWorking) {
    const myMatrix<double> bandwidth = grid(1), systemic = grid(100);
    const ComputationRecord checked = checkedRecord();
    ASSERT_TRUE(writeProjectFile(path("plain.tnv"), project(), &bandwidth, &systemic));
    ASSERT_TRUE(writeProjectFile(path("checked.tnv"), project(), &bandwidth, &systemic, "",
                                 nullptr, &checked));
    for (int section : {1, 2}) {
        GridSection with, without;
        ASSERT_EQ(SectionStatus::Ok, loadGridSection(section, path("checked.tnv"), with));
        ASSERT_EQ(SectionStatus::Ok, loadGridSection(section, path("plain.tnv"), without));
        EXPECT_EQ(without.grid, with.grid);
    }
    // A save of the kept sections writes them back as they are; a record
    // that cannot be trusted leaves with its check's lines.
    const std::string sections = readStoredSections(path("checked.tnv"));
    ASSERT_TRUE(writeProjectFile(path("again.tnv"), project(), nullptr, nullptr, sections));
    EXPECT_EQ(support::slurp(path("checked.tnv")), support::slurp(path("again.tnv")));
    EXPECT_EQ(readStoredSections(path("plain.tnv")), withoutRecordLine(sections));
}

TEST_F(MapWideFileTest, MapSourceHoldsTheCellsPValuesAndSignificance) {
    const myMatrix<double> bandwidth = grid(1), systemic = grid(100);
    ASSERT_TRUE(writeProjectFile(path("plain.tnv"), project(), &bandwidth, &systemic));
    MapSource source;
    std::string error;
    ASSERT_TRUE(loadMapSource(path("plain.tnv"), source, error)) << error;
    EXPECT_TRUE(source.cellPValue.empty());
    EXPECT_TRUE(source.significant.empty());
    EXPECT_EQ(0, source.nullMaps);

    for (double fdr : {0.01, 0.05}) {
        ComputationRecord checked = checkedRecord();
        checked.null.fdr = fdr;
        ASSERT_TRUE(writeProjectFile(path("checked.tnv"), project(), &bandwidth, &systemic, "",
                                     nullptr, &checked));
        ASSERT_TRUE(loadMapSource(path("checked.tnv"), source, error)) << error;
        ASSERT_EQ(3u, source.cellPValue.size());
        ASSERT_EQ(3u, source.significant.size());
        EXPECT_EQ(99, source.nullMaps);
        EXPECT_EQ(fdr, source.significanceFdr);
        std::vector<double> p;
        for (int h : checked.null.cellHits) p.push_back((1.0 + h) / 100.0);
        const std::vector<unsigned char> expected = reference::benjaminiHochberg(p, fdr);
        for (int x = 0; x < 3; ++x) {
            ASSERT_EQ(2u, source.cellPValue[x].size());
            for (int y = 0; y < 2; ++y) {
                EXPECT_EQ(p[x * 2 + y], source.cellPValue[x][y]);
                EXPECT_EQ(expected[x * 2 + y], source.significant[x][y]) << x << "," << y;
            }
        }
        // p = .01 .01 .02 .03 .08 1: none at 1 %, four at 5 % (.03 <= 4 x .05 / 6).
        int count = 0;
        for (unsigned char s : expected) count += s;
        EXPECT_EQ(fdr < 0.02 ? 0 : 4, count);
    }

    // A check on a grid of its own has no cells to show.
    ComputationRecord own = checkedRecord();
    own.null.cellHits.clear();
    own.null.gridColumns = 5;
    own.null.gridLines = 5;
    ASSERT_TRUE(writeProjectFile(path("own.tnv"), project(), &bandwidth, &systemic, "", nullptr,
                                 &own));
    ASSERT_TRUE(loadMapSource(path("own.tnv"), source, error)) << error;
    EXPECT_TRUE(source.cellPValue.empty());
    EXPECT_EQ(0, source.nullMaps);
}

}  // namespace
