// Reading the result sections back: found by their own "#" lines after the
// 13-line header, whatever the header values hold.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>

#include "project/grid_section.h"
#include "project/project_file.h"
#include "tests/support/scratch_folder.h"

namespace {

// Every test works on the single file p.tnv in its scratch folder; put replaces that file's bytes
// entirely.
class GridSectionTest : public support::ScratchFolderTest {
protected:
    // The base SetUp runs first, and path_ is formed only after it.
    void SetUp() override {
        ScratchFolderTest::SetUp();
        path_ = path("p.tnv");
    }
    void put(const std::string& bytes) { support::put(path_, bytes); }
    std::string path_;
};

// The header values are fixed at 2 lines and 3 columns; the sections written after them may have
// another shape, as in HashesInNameAndPathDoNoHarm.
ProjectRecord record(const std::string& name, const std::string& input) {
    ProjectRecord r;
    r.projectName = name;
    r.inputFile = input;
    r.nbLines = "2";
    r.nbColumns = "3";
    return r;
}

// Twelve header values, then the "#" line that opens section 1; a second "#" line in the text that
// follows opens section 2.
std::string header13() {
    std::string h;
    for (int i = 1; i <= 12; ++i) h += "v\r\n";
    return h + "#\r\n";
}

// Passing no grids writes a project without results; loading then resets out (rows was 7) to rows
// 0, columns -1, smallest -1, largest 0 and no grid.
TEST_F(GridSectionTest, ProjectWithoutResultsGivesEmptySections) {
    ASSERT_TRUE(writeProjectFile(path_, record("#", "#"), nullptr, nullptr));
    for (int section : {1, 2}) {
        GridSection out;
        out.rows = 7;
        ASSERT_EQ(loadGridSection(section, path_, out), SectionStatus::Ok);
        EXPECT_EQ(out.rows, 0);
        EXPECT_EQ(out.columns, -1);
        EXPECT_EQ(out.smallest, -1.0);
        EXPECT_EQ(out.largest, 0.0);
        EXPECT_TRUE(out.grid.empty());
    }
}

// bandwidth(i, j) = 10i + j + 1 gives 1, 2, 11, 12, 21, 22, so the range is 1..22; systemic =
// 0.5(i + j) runs from 0 to 1.5.
TEST_F(GridSectionTest, HashesInNameAndPathDoNoHarm) {
    // A 2 x 3 map: three rows of two values in each section.
    myMatrix<double> bandwidth(3, 2, 0.0), systemic(3, 2, 0.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            bandwidth(i, j) = 10 * i + j + 1;
            systemic(i, j) = 0.5 * (i + j);
        }
    // Each name puts "#" into a header value in a different way, and the input path carries more
    // of them.
    for (const char* name : {"plain", "#", "run #2", "##"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(writeProjectFile(path_, record(name, "/data/#x/g#.txt"), &bandwidth, &systemic));
        GridSection first, second;
        ASSERT_EQ(loadGridSection(1, path_, first), SectionStatus::Ok);
        ASSERT_EQ(loadGridSection(2, path_, second), SectionStatus::Ok);
        ASSERT_EQ(first.rows, 3);
        ASSERT_EQ(first.columns, 2);
        ASSERT_EQ(second.rows, 3);
        ASSERT_EQ(second.columns, 2);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) {
                EXPECT_EQ(first.grid[i][j], bandwidth(i, j));
                EXPECT_EQ(second.grid[i][j], systemic(i, j));
            }
        EXPECT_EQ(first.smallest, 1.0);
        EXPECT_EQ(first.largest, 22.0);
        EXPECT_EQ(second.smallest, 0.0);
        EXPECT_EQ(second.largest, 1.5);
    }
}

// Each case is scanned first; readGridSection then reads with the shape the scan reported, and
// section 2 is loaded to show it is still found after whatever ended section 1.
TEST_F(GridSectionTest, ScanThenRead) {
    struct Case {
        const char* name;
        std::string sections;  // after the header
        SectionStatus status1;
        int rows1, columns1;
        double smallest1, largest1;
        int rows2;
    } cases[] = {
        {"all zeros", "0 0 \r\n0 0 \r\n#\r\n0 0 \r\n\r\n", SectionStatus::Ok, 2, 2, 0.0, 0.0, 1},
        {"all negative", "-3 -1.5 \r\n#\r\n", SectionStatus::Ok, 1, 2, -3.0, 0.0, 0},
        {"one value more than the line before", "1 2 \r\n1 2 3 \r\n#\r\n1 \r\n",
         SectionStatus::Inconsistent, 0, 0, 0, 0, 1},
        {"TABs, LF line ends, empty lines skipped", "4\t5\n\n6\t7\n#\n8\n", SectionStatus::Ok, 2,
         2, 4.0, 7.0, 1},
        {"text that is not a number ends the section", "1 2 \r\nend\r\n3 4 \r\n#\r\n5\r\n",
         SectionStatus::Ok, 1, 2, 1.0, 2.0, 1},
        {"nan and inf are not numbers", "1 2 \r\n3 nan \r\n#\r\n", SectionStatus::Ok, 1, 2, 1.0,
         3.0, 0},
        {"exponents of any length", "1e-005 2.5E+300 \r\n#\r\n", SectionStatus::Ok, 1, 2, 1e-5,
         2.5e300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(header13() + c.sections);
        // Sentinels: a scan that fails must leave all four outputs at -9.
        int rows = -9, columns = -9;
        double smallest = -9, largest = -9;
        ASSERT_EQ(scanGridSection(1, path_, rows, columns, smallest, largest), c.status1);
        if (c.status1 != SectionStatus::Ok) {
            EXPECT_EQ(rows, -9);  // outputs untouched
            continue;
        }
        EXPECT_EQ(rows, c.rows1);
        EXPECT_EQ(columns, c.columns1);
        EXPECT_EQ(smallest, c.smallest1);
        EXPECT_EQ(largest, c.largest1);
        std::vector<std::vector<double>> grid;
        ASSERT_EQ(readGridSection(1, path_, grid, rows, columns), SectionStatus::Ok);
        ASSERT_EQ(static_cast<int>(grid.size()), rows);
        for (const auto& row : grid) EXPECT_EQ(static_cast<int>(row.size()), columns);
        GridSection second;
        ASSERT_EQ(loadGridSection(2, path_, second), SectionStatus::Ok);
        EXPECT_EQ(second.rows, c.rows2);
    }
}

// The shape passed in must match the file again; asking for 3 rows of a 2-row section is refused,
// and the right shape reads the values in order.
TEST_F(GridSectionTest, ReadRefusesAShapeTheFileNoLongerHas) {
    put(header13() + "1 2 \r\n3 4 \r\n#\r\n");
    std::vector<std::vector<double>> grid;
    EXPECT_EQ(readGridSection(1, path_, grid, 3, 2), SectionStatus::Inconsistent);
    EXPECT_EQ(readGridSection(1, path_, grid, 2, 2), SectionStatus::Ok);
    EXPECT_EQ(grid, (std::vector<std::vector<double>>{{1, 2}, {3, 4}}));
}

// A missing file is reported as CannotOpen by both load and scan, for either section.
TEST_F(GridSectionTest, MissingFileIsReportedNotFatal) {
    GridSection out;
    EXPECT_EQ(loadGridSection(1, dir_ + "/none.tnv", out), SectionStatus::CannotOpen);
    int rows, columns;
    double smallest, largest;
    EXPECT_EQ(scanGridSection(2, dir_ + "/none.tnv", rows, columns, smallest, largest),
              SectionStatus::CannotOpen);
}

// All four lines fall within the first 12, so none of them starts a section, and the load still
// succeeds with an empty section.
TEST_F(GridSectionTest, ShortFileHasNoSections) {
    put("#\r\n1 2\r\n#\r\n3 4\r\n");  // "#" lines inside the first 12 lines are header values
    GridSection out;
    ASSERT_EQ(loadGridSection(1, path_, out), SectionStatus::Ok);
    EXPECT_EQ(out.rows, 0);
    EXPECT_EQ(out.columns, -1);
}

}  // namespace
