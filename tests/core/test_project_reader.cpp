// The one reader of project files: the settings, the result sections found
// by their own "#" lines, the record, and every fault named by its line.
#include <gtest/gtest.h>

#include <string>

#include "project/grid_section.h"
#include "project/project_file.h"
#include "project/project_reader.h"
#include "tests/support/scratch_folder.h"

namespace {

// Every test writes and reads the single file p.tnv in the scratch folder.
class ProjectReaderTest : public support::ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        path_ = path("p.tnv");
    }
    void put(const std::string& bytes) { support::put(path_, bytes); }
    std::string path_;
};

// The map is 2 lines by 3 columns. Every other value stays at its default.
ProjectRecord record(const std::string& name, const std::string& input) {
    ProjectRecord r;
    r.projectName = name;
    r.inputFile = input;
    r.nbLines = "2";
    r.nbColumns = "3";
    return r;
}

// A header for a map of 2 lines and 3 columns (three lines of two values
// per section).
std::string header(const std::string& lines = "2", const std::string& columns = "3") {
    return "p\r\ng.txt\r\nfalse\r\n0\r\n10\r\n5\r\n100\r\n1\r\n" + lines + "\r\n" + columns +
           "\r\n0\r\n15000\r\n#\r\n";
}

// A valid section for the default header, with values 1 to 6, so its smallest is 1 and its largest
// is 6.
const char* const kSection = "1 2 \r\n3 4 \r\n5 6 \r\n";

// A file with only a header is a project with no maps and no faults.
TEST_F(ProjectReaderTest, ProjectWithoutResultsHasNoMapsAndNoFault) {
    ASSERT_TRUE(writeProjectFile(path_, record("#", "#"), nullptr, nullptr));
    const ProjectContents contents = readProjectFile(path_);
    EXPECT_TRUE(contents.isProject);
    EXPECT_FALSE(contents.hasMaps);
    EXPECT_TRUE(contents.faults.empty()) << contents.faultReport();
    EXPECT_FALSE(contents.mapsCanBeShown());
    GridSection out;
    // rows is set beforehand to show that loadGridSection overwrites it: 0 rows and -1 columns
    // when there are no sections.
    out.rows = 7;
    ASSERT_EQ(loadGridSection(1, path_, out), SectionStatus::Ok);
    EXPECT_EQ(out.rows, 0);
    EXPECT_EQ(out.columns, -1);
}

TEST_F(ProjectReaderTest, HashesInNameAndPathDoNoHarm) {
    myMatrix<double> bandwidth(3, 2, 0.0), systemic(3, 2, 0.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            // Bandwidth runs from 1 to 22 (10*2+1+1) and systemic from 0 to 1.5 (0.5*(2+1)); these
            // are the expected extremes.
            bandwidth(i, j) = 10 * i + j + 1;
            systemic(i, j) = 0.5 * (i + j);
        }
    for (const char* name : {"plain", "#", "run #2", "##"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(writeProjectFile(path_, record(name, "/data/#x/g#.txt"), &bandwidth, &systemic));
        const ProjectContents contents = readProjectFile(path_);
        ASSERT_TRUE(contents.mapsCanBeShown()) << contents.faultReport();
        EXPECT_EQ(contents.header.projectName, name);
        const GridSection& first = contents.bandwidth;
        const GridSection& second = contents.systemic;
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

// Other layouts the reader accepts: TABs, LF line ends, empty lines between rows, exponents of any
// length, a "+" sign, and no final empty line.
TEST_F(ProjectReaderTest, SectionsThatRead) {
    const struct {
        const char* name;
        std::string file;
        double smallest1, largest1;
    } cases[] = {
        {"as written", header() + kSection + "#\r\n" + kSection + "\r\n", 1.0, 6.0},
        {"TABs, LF line ends, empty lines skipped",
         "p\ng\nfalse\n0\n10\n5\n100\n1\n2\n3\n0\n15000\n#\n4\t5\n\n6\t7\n8 9\n#\n1 2\n3 4\n5 6\n",
         4.0, 9.0},
        {"exponents of any length, signs",
         header() + "1e-005 2.5E+300 \r\n-3 +4 \r\n0 0 \r\n#\r\n" + kSection, -3.0, 2.5e300},
        {"the map size with a fraction, as the computation reads it",
         header("2.0", "3.7") + kSection + "#\r\n" + kSection, 1.0, 6.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.file);
        const ProjectContents contents = readProjectFile(path_);
        ASSERT_TRUE(contents.mapsCanBeShown()) << contents.faultReport();
        EXPECT_EQ(contents.bandwidth.rows, 3);
        EXPECT_EQ(contents.bandwidth.columns, 2);
        EXPECT_EQ(contents.bandwidth.smallest, c.smallest1);
        EXPECT_EQ(contents.bandwidth.largest, c.largest1);
        EXPECT_EQ(contents.systemic.rows, 3);
    }
}

// Every damage is named by its line, and the maps are refused: by the
// verdict and by every entry point that reads sections.
TEST_F(ProjectReaderTest, DamageIsNamedByItsLine) {
    const std::string good = header() + kSection + "#\r\n" + kSection + "\r\n";
    const struct {
        const char* name;
        std::string file;
        std::string fault;  // the first fault, as the report gives it
    } cases[] = {
        {"cut inside a value of section 1", good.substr(0, good.find("3 4")) + "3",
         "p.tnv, line 15: the file ends inside this line of the bandwidth map (section 1): it "
         "was cut short."},
        {"cut after section 1", header() + kSection,
         "p.tnv, line 16: the systemic map (section 2) is missing"},
        {"cut inside section 2", header() + kSection + "#\r\n1 2 \r\n3",
         "p.tnv, line 19: the file ends inside this line of the systemic map (section 2)"},
        {"a value that is not a number", header() + "1 2 \r\n3 x4 \r\n5 6 \r\n#\r\n" + kSection,
         "p.tnv, line 15: \"x4\" in the bandwidth map (section 1) is not a number."},
        {"nan is not a number", header() + kSection + "#\r\n1 2 \r\nnan 4 \r\n5 6 \r\n",
         "p.tnv, line 19: \"nan\" in the systemic map (section 2) is not a number."},
        {"a value too many", header() + kSection + "#\r\n1 2 \r\n3 4 7 \r\n5 6 \r\n",
         "p.tnv, line 19: the systemic map (section 2): 3 values on this line, where a map "
         "column holds 2 (one per map line, line 9)."},
        {"a map column too few", header() + "1 2 \r\n3 4 \r\n#\r\n" + kSection,
         "p.tnv, line 15: the bandwidth map (section 1) holds 2 map columns (lines of values), "
         "where the settings ask for 3 (line 10): it ends here."},
        {"a map column too many", header() + kSection + "#\r\n" + kSection + "7 8 \r\n",
         "holds 4 map columns"},
        {"a third section", header() + kSection + "#\r\n" + kSection + "#\r\n" + kSection,
         "p.tnv, line 21: a second line \"#\" after the settings"},
        {"map size not a number", header("two") + kSection + "#\r\n" + kSection,
         "p.tnv, line 9: the map's number of lines \"two\" is not a whole number"},
        {"record edited",
         header() + kSection + "#\r\n" + kSection + "\r\n#tarnivo-record 1 next=done seed=7 check=00000000\r\n",
         "p.tnv, line 22: its record of the computation was changed or damaged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.file);
        const ProjectContents contents = readProjectFile(path_);
        EXPECT_TRUE(contents.isProject);
        EXPECT_FALSE(contents.mapsCanBeShown());
        ASSERT_FALSE(contents.faults.empty());
        EXPECT_NE(contents.faultReport().find(c.fault), std::string::npos) << contents.faultReport();
        // The report begins with the file's path, and each entry point that reads sections refuses
        // the damaged file.
        EXPECT_EQ(contents.faultReport().find(path_), 0u);
        GridSection section;
        EXPECT_EQ(loadGridSection(1, path_, section), SectionStatus::Inconsistent);
        myMatrix<double> bandwidth, systemic;
        std::string problem;
        EXPECT_FALSE(readStoredGrids(path_, 3, 2, bandwidth, systemic, &problem));
        EXPECT_FALSE(problem.empty());
    }
}

TEST_F(ProjectReaderTest, EveryFaultIsListedUpToALimit) {
    std::string file = header();
    for (int k = 0; k < 3; ++k) file += "x y \r\n";
    file += "#\r\n";
    for (int k = 0; k < 3; ++k) file += "1 2 3 \r\n";
    put(file);
    ProjectContents contents = readProjectFile(path_);
    ASSERT_EQ(contents.faults.size(), 6u) << contents.faultReport();
    EXPECT_EQ(contents.faults[0].line, 14);
    EXPECT_EQ(contents.faults[5].line, 20);

    std::string many = header();
    for (int k = 0; k < 3; ++k) many += "1 2 \r\n";
    many += "#\r\n";
    // 100 one-value lines in section 2 give more faults than kMaxFaults. The list stops at the
    // limit, and its last entry says that more faults follow.
    for (int k = 0; k < 100; ++k) many += "1 \r\n";
    put(many);
    contents = readProjectFile(path_);
    ASSERT_EQ(contents.faults.size(), ProjectContents::kMaxFaults);
    EXPECT_NE(contents.faults.back().what.find("more faults"), std::string::npos);
}

// A missing file is neither readable nor a project, and it cannot be opened for sections.
TEST_F(ProjectReaderTest, NotAProjectOrUnreadable) {
    const ProjectContents missing = readProjectFile(dir_ + "/none.tnv");
    EXPECT_FALSE(missing.readable);
    EXPECT_FALSE(missing.isProject);
    GridSection out;
    EXPECT_EQ(loadGridSection(1, dir_ + "/none.tnv", out), SectionStatus::CannotOpen);

    // This file has four lines, fewer than the header's thirteen, so it is readable but not a
    // project, and it yields no section.
    put("#\r\n1 2\r\n#\r\n3 4\r\n");  // "#" lines inside the first 12 lines are header values
    const ProjectContents shortFile = readProjectFile(path_);
    EXPECT_TRUE(shortFile.readable);
    EXPECT_FALSE(shortFile.isProject);
    EXPECT_NE(shortFile.firstFault().find("is not a Tarnivo project file"), std::string::npos);
    ASSERT_EQ(loadGridSection(1, path_, out), SectionStatus::Ok);
    EXPECT_EQ(out.rows, 0);
}

}  // namespace
