// The genotype file check (every message, byte by byte) and the reader.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "genotypes/genotype_file.h"
#include "tests/support/scratch_folder.h"

namespace {

// Every test writes its input through the fixture's write, which returns the path that
// checkGenotypeFile and readGenotypeData then open, and uses dir_ where it needs a folder that
// exists.
class GenotypeFileTest : public support::ScratchFolderTest {};

// Caption expected for any failure caused by the file's contents, as opposed to "Could not open
// file".
const std::string kErr = "Error in your input file";
// Prefix of the per-line messages; the line number that follows counts from 1, so a fault on the
// second line reads "line number 2".
const std::string kLine = "There is an error in your input file : line number ";

// individuals and loci are compared only for files that pass, and an empty message on a passing
// case means the message is not checked.
struct CheckCase {
    const char* name;
    std::string bytes;
    bool ok;
    int individuals, loci;
    std::string message;
};

// The loci count follows from the field count: an identifier, X and Y, then two alleles per locus,
// so 7 fields give (7 - 3) / 2 = 2 loci and 5 fields give 1.
TEST_F(GenotypeFileTest, CheckMessagesAndCounts) {
    // Three individuals with seven fields each, ending in LF; several cases are derived from it by
    // cutting or appending bytes.
    const std::string three = "A1\t1\t2\t3\t4\t5\t6\nA2\t3\t4\t5\t6\t7\t8\nA3\t5\t6\t7\t8\t9\t10\n";
    const CheckCase cases[] = {
        {"three lines of seven fields", three, true, 3, 2,
         "Your file has the correct format. It contains 3 individuals and 2 loci."},
        {"last line without line end", three.substr(0, three.size() - 1), true, 3, 2, ""},
        {"CR LF line ends", "A1\t1\t2\t3\t4\t5\t6\r\nA2\t3\t4\t5\t6\t7\t8\r\n", true, 2, 2, ""},
        {"-1 as the very last field", "A\t1\t2\t3\t-1", true, 1, 1, ""},
        {"letters in the identifier", "A17\t1\t2\t3\t4\n", true, 1, 1, ""},
        {"negative coordinates", "A\t-3\t-12\t3\t4\n", true, 1, 1, ""},
        {"two TABs in a row add no field", "A\t1\t\t2\t3\t4\n", true, 1, 1, ""},
        {"last line ending in CR without LF", "A\t1\t2\t3\t4\nB\t1\t2\t3\t4\r", true, 2, 1, ""},
        {"last line ending in TAB without LF", "A\t1\t2\t3\t4\nB\t1\t2\t3\t4\t", true, 2, 1, ""},
        {"empty line at the end", three + "\n", false, 0, 0,
         kLine + "4 contains 0 column(s), whereas preceding lines contain 7."},
        {"empty file", "", false, 0, 0, "Error : your file must contain at least 1 individual"},
        {"four fields", "A\t1\t2\t3\nB\t1\t2\t3\n", false, 0, 0,
         "Error : your file must contain at least 5 columns : individual number, X coordinate, "
         "Y coordinate, allele 1 of the first gene, allele 2 of the first gene, each separated "
         "by tabulation characters. Your file contains only 4 column(s)."},
        {"six fields", "A\t1\t2\t3\t4\t5\n", false, 0, 0,
         "Error : your file must contain an odd number of columns : individual number, X "
         "coordinate, Y coordinate and a par number of alleles, each separated by tabulation "
         "characters.Your file contains 6 columns."},
        {"second line one field short", "A\t1\t2\t3\t4\t5\t6\nB\t1\t2\t3\t4\t5\n", false, 0, 0,
         kLine + "2 contains 6 column(s), whereas preceding lines contain 7."},
        {"decimal coordinate", "A\t12.5\t2\t3\t4\n", false, 0, 0,
         "There is an error in your input file : character '.' (hexadecimal code 2e) was found "
         "at line 1 and is not allowed"},
        {"space after the X field", "A\t1 \t2\t3\t4\n", false, 0, 0,
         "There is an error in your input file : character ' ' (hexadecimal code 20) was found "
         "at line 1 and is not allowed"},
        {"control byte, code without leading zero", "A\t1\t2\t3\t4\nB\t1\t2\x0b\t3\t4\n", false,
         0, 0,
         "There is an error in your input file : character '\x0b' (hexadecimal code b) was "
         "found at line 2 and is not allowed"},
        {"high byte, lower case code", "A\t1\t2\t3\t\xe9\n", false, 0, 0,
         "There is an error in your input file : character '\xe9' (hexadecimal code e9) was "
         "found at line 1 and is not allowed"},
        {"-3 as an allele", "A\t1\t2\t-3\t4\n", false, 0, 0,
         kLine + "1 contains a '-' character which does not belong to a '-1' expression or to a "
                 "coordinate value."},
        {"-12 as an allele", "A\t1\t2\t3\t-12\n", false, 0, 0,
         kLine + "1 contains a negative number. Only '-1' is allowed as a replacement "
                 "character."},
        {"CR alone ends no line", "A\t1\t2\t3\t4\rB\t1\t2\t3\t4\r", false, 0, 0,
         "There is an error in your input file : character 'B' (hexadecimal code 42) was found "
         "at line 1 and is not allowed"},
        // What the reader would misread is refused, naming the line.
        {"space inside the identifier", "A1\t1\t2\t3\t4\nA 2\t1\t2\t3\t4\n", false, 0, 0,
         kLine + "2 contains a space in its first field (the individual's identifier). "
                 "Identifiers must not contain spaces, and the fields must be separated by "
                 "tabulation characters only."},
        {"space at the end of the identifier", "A \t1\t2\t3\t4\n", false, 0, 0,
         kLine + "1 contains a space in its first field (the individual's identifier). "
                 "Identifiers must not contain spaces, and the fields must be separated by "
                 "tabulation characters only."},
        {"TAB at the start of a line", "A\t1\t2\t3\t4\n\tB\t1\t2\t3\t4\n", false, 0, 0,
         kLine + "2 begins with a tabulation character. Each line must begin with the "
                 "individual's identifier."},
        {"lone minus as a coordinate", "A\t-\t1\t2\t3\t4\n", false, 0, 0,
         kLine + "1 contains a '-' character which does not belong to a '-1' expression or to a "
                 "coordinate value."},
        {"number beyond the int range", "A\t1\t2\t3\t2147483648\n", false, 0, 0,
         kLine + "1 contains a number larger than 2147483647, the largest value allowed."},
        {"largest int accepted", "A\t1\t2\t3\t2147483647\n", true, 1, 1, ""},
        {"one identifier ending in a digit at the end of the file", "A\t1\t2\t3\t4\nB2", false,
         0, 0, kLine + "2 contains 1 column(s), whereas preceding lines contain 5."},
    };
    // The same file name is rewritten for every case, so each check sees only that case's bytes.
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GenotypeCheck check = checkGenotypeFile(write("g.txt", c.bytes));
        EXPECT_EQ(check.ok, c.ok);
        // A passing check always carries the caption "Correct file", whatever its message.
        if (c.ok) {
            EXPECT_EQ(check.caption, "Correct file");
            EXPECT_EQ(check.individuals, c.individuals);
            EXPECT_EQ(check.loci, c.loci);
            // Only the first case spells out the success sentence; the others check just the
            // counts.
            if (!c.message.empty()) {
                EXPECT_EQ(check.message, c.message);
            }
        } else {
            // A failing check must match the message byte for byte, including the missing space in
            // "characters.Your" and the unpadded hexadecimal codes.
            EXPECT_EQ(check.caption, kErr);
            EXPECT_EQ(check.message, c.message);
        }
    }
}

// Failures to open the file use their own caption instead of kErr, and the missing-file message
// repeats the path as it was passed.
TEST_F(GenotypeFileTest, MissingFileAndUnreadableFile) {
    const std::string missing = dir_ + "/none.txt";
    GenotypeCheck check = checkGenotypeFile(missing);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.caption, "Could not open file");
    EXPECT_EQ(check.message, "Error : your input file " + missing + " does not seem to exist");

    // Only the caption is checked for a folder, since its message is not part of what this test
    // fixes.
    check = checkGenotypeFile(dir_);  // a folder is no regular file
    EXPECT_EQ(check.caption, "Could not open file");

    // A process running as root ignores permission bits, so chmod 0 would not make the file
    // unreadable; that part is skipped there.
    if (geteuid() != 0) {
        const std::string locked = write("locked.txt", "A\t1\t2\t3\t4\n");
        chmod(locked.c_str(), 0);
        check = checkGenotypeFile(locked);
        EXPECT_FALSE(check.ok);
        // For an unreadable file the reason is carried in systemError and message stays empty.
        EXPECT_TRUE(check.message.empty());
        EXPECT_FALSE(check.systemError.empty());
    }
}

// Row i of coordinates is {1, X, Y}, so A1 gives {1, 10, -1}; a -1 in the Y field is a coordinate
// here, not a missing value. The bounding box comes from X (10, -3, 5 → -3..10) and Y (-1, 20, 6 →
// -1..20).
TEST_F(GenotypeFileTest, ReaderFillsMatricesAndBoundingBox) {
    const std::string path =
        write("g.txt", "A1\t10\t-1\t10\t-1\t12\t7\r\nB\t-3\t20\t-1\t8\t10\t7\r\nC\t5\t6\t7\t8\t9\t0");
    const GenotypeCheck check = checkGenotypeFile(path);
    ASSERT_TRUE(check.ok) << check.message;
    GenotypeData data;
    std::string error;
    // The reader is given the counts the check found rather than counting again.
    ASSERT_TRUE(readGenotypeData(path, check.individuals, check.loci, data, &error)) << error;
    ASSERT_EQ(data.coordinates.nx, 3);
    ASSERT_EQ(data.coordinates.ny, 3);
    ASSERT_EQ(data.genotypes.rows(), 6);
    ASSERT_EQ(data.genotypes.loci(), 2);
    // Column 0 holds 1 for each individual in this data.
    const double coordinates[3][3] = {{1, 10, -1}, {1, -3, 20}, {1, 5, 6}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(data.coordinates(i, j), coordinates[i][j]);
    // Rows 0..2: allele 1 of each individual; rows 3..5: allele 2.
    const double genotypes[6][2] = {{10, 12}, {-1, 10}, {7, 9}, {-1, 7}, {8, 7}, {8, 0}};
    // Individual A1 has 10 and -1 at locus 1 and 12 and 7 at locus 2, so row 0 is {10, 12} and row
    // 3 (0 + 3 individuals) is {-1, 7}.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(data.genotypes(i, j), genotypes[i][j]);
    EXPECT_EQ(data.minX, -3);
    EXPECT_EQ(data.maxX, 10);
    EXPECT_EQ(data.minY, -1);
    EXPECT_EQ(data.maxY, 20);
}

// In each file the individual of interest is last, so only that row is compared, and its second
// allele lies at row individuals + last.
TEST_F(GenotypeFileTest, CarriageReturnsAroundTheIdentifierAreReadRight) {
    // The check takes a CR for a TAB, also before the identifier (LF CR line
    // ends); the reader must too.
    for (const char* bytes :
         {"A\r4\t5\t6\t7\n", "\rA\t4\t5\t6\t7", "B\t0\t0\t0\t0\n\r\rA\t4\t5\t6\t7\n\r"}) {
        SCOPED_TRACE(bytes);
        const std::string path = write("g.txt", bytes);
        const GenotypeCheck check = checkGenotypeFile(path);
        ASSERT_TRUE(check.ok) << check.message;
        GenotypeData data;
        // The error argument is left out here.
        ASSERT_TRUE(readGenotypeData(path, check.individuals, 1, data));
        const int last = check.individuals - 1;
        EXPECT_EQ(data.coordinates(last, 1), 4);
        EXPECT_EQ(data.coordinates(last, 2), 5);
        EXPECT_EQ(data.genotypes(last, 0), 6);
        EXPECT_EQ(data.genotypes(check.individuals + last, 0), 7);
    }
}

// minX is set to a value no read of these files could produce, to show whether a failed read
// touched data.
TEST_F(GenotypeFileTest, ReaderReportsWhatItCannotRead) {
    GenotypeData data;
    data.minX = 42;
    std::string error;
    // The error for a file that cannot be opened names that file.
    EXPECT_FALSE(readGenotypeData(dir_ + "/gone.txt", 1, 1, data, &error));
    EXPECT_NE(error.find("gone.txt"), std::string::npos);

    // Fewer values than counted: refused, and the previous data stay.
    const std::string path = write("short.txt", "A\t1\t2\t3\t4\nB\t1\t2\n");
    error.clear();
    EXPECT_FALSE(readGenotypeData(path, 2, 1, data, &error));
    EXPECT_NE(error.find("individual 2"), std::string::npos) << error;
    // minX still 42 shows that a refused read leaves the earlier contents of data in place.
    EXPECT_EQ(data.minX, 42);
}

}  // namespace
