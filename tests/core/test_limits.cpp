// Inputs at and beyond the limits: empty, binary and huge files, numbers
// beyond the int range, short or non-numeric project files, a genotype file
// that vanishes between the check and the read, odd and very long paths.
// Each gets a clear message; nothing crashes or hangs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "genotypes/genotype_file.h"
#include "project/grid_section.h"
#include "project/project_file.h"
#include "tests/support/scratch_folder.h"

namespace {

using support::CliResult;
using support::exists;
using support::slurp;

class LimitsTest : public support::ScratchFolderTest {};

const char* const kErrorCaption = "Error in your input file";

std::string header13(const std::string& inputFile, const std::string& lines = "3",
                     const std::string& columns = "2") {
    return "limits\r\n" + inputFile + "\r\nfalse\r\n0\r\n20\r\n5\r\n10\r\n1\r\n" + lines + "\r\n" +
           columns + "\r\n7\r\n15000\r\n#\r\n";
}

// A small genotype file with distinct locations.
const char* const kSmallGenotypes =
    "a\t0\t0\t1\t2\t3\t3\n"
    "b\t10\t0\t2\t2\t3\t4\n"
    "c\t0\t10\t1\t1\t4\t4\n"
    "d\t10\t10\t2\t1\t3\t4\n";

TEST_F(LimitsTest, EmptyFile) {
    const std::string p = write("empty", "");
    const GenotypeCheck check = checkGenotypeFile(p);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.caption, kErrorCaption);
    EXPECT_EQ(check.message, "Error : your file must contain at least 1 individual");

    ProjectHeader header;
    std::string error;
    EXPECT_FALSE(readProjectHeader(p, header, &error));
    EXPECT_NE(error.find("not a Tarnivo project file"), std::string::npos) << error;
    EXPECT_EQ(readStoredSections(p), "");

    GridSection section;
    EXPECT_EQ(loadGridSection(1, p, section), SectionStatus::Ok);
    EXPECT_EQ(section.rows, 0);
    EXPECT_EQ(section.columns, -1);

    const CliResult r = runCli({"check", "empty"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "empty: Error : your file must contain at least 1 individual\n");
}

// Binary files: every byte value, NULs, and random bytes. The check refuses
// them (naming the first byte that does not belong, or the column count of
// a file that is one long identifier); the project and section readers
// refuse or find nothing, without crashing.
TEST_F(LimitsTest, BinaryFiles) {
    std::string everyByte;
    for (int i = 0; i < 256; ++i) everyByte.push_back(static_cast<char>(i));
    std::mt19937 random(20261215);
    std::vector<std::string> files = {everyByte, std::string(4096, '\0')};
    for (int f = 0; f < 20; ++f) {
        std::string bytes(1 + random() % 8192, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        files.push_back(bytes);
    }
    for (size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE("binary file " + std::to_string(f));
        const std::string p = write("binary", files[f]);
        const GenotypeCheck check = checkGenotypeFile(p);
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.caption, kErrorCaption);
        EXPECT_TRUE(check.message.rfind("There is an error in your input file", 0) == 0 ||
                    check.message.rfind("Error : your file must contain", 0) == 0)
            << check.message;

        ProjectHeader header;
        std::string error;
        if (!readProjectHeader(p, header, &error)) {
            EXPECT_FALSE(error.empty());
        }
        for (int s : {1, 2}) {
            GridSection section;
            EXPECT_NE(loadGridSection(s, p, section), SectionStatus::CannotOpen);
        }
    }
    // The offending byte is named with its code.
    const std::string p = write("nul", std::string("A\t1\t2\t3\0\t4\n", 11));
    EXPECT_EQ(checkGenotypeFile(p).message,
              "There is an error in your input file : character '" + std::string(1, '\0') +
                  "' (hexadecimal code 0) was found at line 1 and is not allowed");
}

// Lines of 10 MB: a long identifier, a long run of loci, a line without any
// separator; a project name and a section line of the same size.
TEST_F(LimitsTest, TenMegabyteLines) {
    const size_t tenMB = 10u << 20;
    {
        const std::string p = write("long-id", std::string(tenMB, 'A') + "\t1\t2\t3\t4\nB\t5\t6\t7\t8\n");
        const GenotypeCheck check = checkGenotypeFile(p);
        ASSERT_TRUE(check.ok) << check.message;
        EXPECT_EQ(check.individuals, 2);
        EXPECT_EQ(check.loci, 1);
        GenotypeData data;
        ASSERT_TRUE(readGenotypeData(p, 2, 1, data));
        EXPECT_EQ(data.coordinates(0, 1), 1);
        EXPECT_EQ(data.genotypes(3, 0), 8);
    }
    {
        std::string line = "id\t1\t2";
        const int loci = static_cast<int>(tenMB / 4);
        line.reserve(tenMB + 16);
        for (int j = 0; j < loci; ++j) line += j + 1 == loci ? "\t7\t-1" : "\t7\t8";
        const std::string p = write("long-loci", line + "\n");
        const GenotypeCheck check = checkGenotypeFile(p);
        ASSERT_TRUE(check.ok) << check.message;
        EXPECT_EQ(check.individuals, 1);
        EXPECT_EQ(check.loci, loci);
        GenotypeData data;
        ASSERT_TRUE(readGenotypeData(p, 1, loci, data));
        EXPECT_EQ(data.genotypes(0, loci - 1), 7);
        EXPECT_EQ(data.genotypes(1, loci - 2), 8);
        EXPECT_EQ(data.genotypes(1, loci - 1), -1);
    }
    {
        const std::string p = write("no-separator", std::string(tenMB, 'x'));
        const GenotypeCheck check = checkGenotypeFile(p);
        EXPECT_FALSE(check.ok);
        EXPECT_NE(check.message.find("Your file contains only 1 column(s)."), std::string::npos)
            << check.message.substr(0, 200);
    }
    {
        ProjectRecord record;
        record.projectName = std::string(tenMB, 'n');
        record.inputFile = "/data/g.txt";
        const std::string p = path("long-name.tnv");
        std::string error;
        ASSERT_TRUE(writeProjectFile(p, record, nullptr, nullptr, "", &error)) << error;
        ProjectHeader header;
        ASSERT_TRUE(readProjectHeader(p, header, &error)) << error;
        EXPECT_EQ(header.projectName, record.projectName);
    }
    {
        std::string row;
        row.reserve(tenMB + 2);
        while (row.size() < tenMB) row += "0.5 ";
        const std::string p = write("long-section.tnv", header13("/g.txt", std::to_string(tenMB / 4), "1") + row + "\r\n#\r\n" + row +
                                                  "\r\n");
        GridSection section;
        ASSERT_EQ(loadGridSection(2, p, section), SectionStatus::Ok);
        EXPECT_EQ(section.rows, 1);
        EXPECT_EQ(section.columns, static_cast<int>(tenMB / 4));
        EXPECT_EQ(section.largest, 0.5);
    }
}

TEST_F(LimitsTest, ManyIndividuals) {
    const int n = 50000;
    std::string text;
    text.reserve(static_cast<size_t>(n) * 32);
    for (int i = 0; i < n; ++i)
        text += "ind" + std::to_string(i) + "\t" + std::to_string(i % 997) + "\t" +
                std::to_string(i / 997) + "\t" + std::to_string(i % 7) + "\t-1\t3\t" +
                std::to_string(i % 5) + "\r\n";
    const std::string p = write("many.txt", text);
    const GenotypeCheck check = checkGenotypeFile(p);
    ASSERT_TRUE(check.ok) << check.message;
    EXPECT_EQ(check.individuals, n);
    EXPECT_EQ(check.loci, 2);
    GenotypeData data;
    ASSERT_TRUE(readGenotypeData(p, n, 2, data));
    const int last = n - 1;
    EXPECT_EQ(data.coordinates(last, 1), last % 997);
    EXPECT_EQ(data.coordinates(last, 2), last / 997);
    EXPECT_EQ(data.genotypes(last, 0), last % 7);
    EXPECT_EQ(data.genotypes(n + last, 0), -1);
    EXPECT_EQ(data.genotypes(n + last, 1), last % 5);
    EXPECT_EQ(data.maxX, 996);
    EXPECT_EQ(data.maxY, last / 997);
}

// Allele codes and coordinates are whole numbers of the int range; a
// larger one is refused by the check with the line it is on, whatever its
// number of digits. Leading zeros do not count.
TEST_F(LimitsTest, NumbersBeyondTheIntRange) {
    const std::string tooLarge =
        "There is an error in your input file : line number 2 contains a number larger than "
        "2147483647, the largest value allowed.";
    struct Case {
        const char* name;
        std::string secondLine;
        bool ok;
        double x = 0, y = 0, allele1 = 0, allele2 = 0;
    } cases[] = {
        {"largest allele", "b\t1\t2\t2147483647\t0", true, 1, 2, 2147483647.0, 0},
        {"allele beyond int", "b\t1\t2\t2147483648\t0", false, 0, 0, 0, 0},
        {"allele of 400 digits", "b\t1\t2\t" + std::string(400, '9') + "\t0", false, 0, 0, 0, 0},
        {"allele with leading zeros", "b\t1\t2\t" + std::string(400, '0') + "12\t0", true, 1, 2, 12, 0},
        {"largest coordinates", "b\t-2147483647\t2147483647\t1\t1", true, -2147483647.0, 2147483647.0, 1, 1},
        {"X beyond int", "b\t99999999999\t2\t1\t1", false, 0, 0, 0, 0},
        {"Y beyond int", "b\t1\t2147483648\t1\t1", false, 0, 0, 0, 0},
        {"negative X beyond int", "b\t-2147483648\t2\t1\t1", false, 0, 0, 0, 0},
        {"X of 400 digits", "b\t-" + std::string(400, '7') + "\t2\t1\t1", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = write("range.txt", "a\t0\t0\t5\t5\n" + c.secondLine + "\n");
        const GenotypeCheck check = checkGenotypeFile(p);
        if (!c.ok) {
            EXPECT_FALSE(check.ok);
            EXPECT_EQ(check.message, tooLarge);
            continue;
        }
        ASSERT_TRUE(check.ok) << check.message;
        GenotypeData data;
        ASSERT_TRUE(readGenotypeData(p, 2, 1, data));
        EXPECT_EQ(data.coordinates(1, 1), c.x);
        EXPECT_EQ(data.coordinates(1, 2), c.y);
        EXPECT_EQ(data.genotypes(1, 0), c.allele1);
        EXPECT_EQ(data.genotypes(3, 0), c.allele2);
    }
}

// The extreme values of the int range go through a whole computation.
TEST_F(LimitsTest, ComputationWithExtremeValues) {
    write("extreme.txt",
          "a\t-2147483647\t-2147483647\t2147483647\t0\n"
          "b\t2147483647\t-2147483647\t0\t2147483647\n"
          "c\t0\t2147483647\t2147483647\t2147483647\n"
          "d\t5\t5\t-1\t0\n");
    write("extreme.tnv", header13("extreme.txt"));
    const CliResult r = runCli({"compute", "extreme.tnv", "--threads", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    GridSection section;
    ASSERT_EQ(loadGridSection(1, path("extreme.tnv"), section), SectionStatus::Ok);
    EXPECT_EQ(section.rows, 2);
    EXPECT_EQ(section.columns, 3);
}

// A project file must hold its 13 header lines, the last one "#".
TEST_F(LimitsTest, ProjectFileWithFewerThanThirteenLines) {
    const std::string full = header13("g.txt");
    const std::vector<std::string> lines = splitLines(full);
    ASSERT_EQ(lines.size(), 13u);
    for (size_t n = 0; n < 13; ++n) {
        SCOPED_TRACE(std::to_string(n) + " lines");
        std::string text;
        for (size_t k = 0; k < n; ++k) text += lines[k] + "\r\n";
        const std::string p = write("short.tnv", text);
        ProjectHeader header;
        std::string error;
        EXPECT_FALSE(readProjectHeader(p, header, &error));
        EXPECT_NE(error.find("is not a Tarnivo project file"), std::string::npos) << error;
        EXPECT_EQ(readStoredSections(p), "");
    }
    // The command-line tool refuses it and leaves it as it is.
    write("g.txt", kSmallGenotypes);
    const std::string twelve = full.substr(0, full.size() - 3);
    write("twelve.tnv", twelve);
    const CliResult r = runCli({"compute", "twelve.tnv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("twelve.tnv is not a Tarnivo project file: it has 12 line(s)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(path("twelve.tnv")), twelve);
}

// A hand-edited project file with a setting that is not a number: the
// computation does not start, and the message names the setting.
TEST_F(LimitsTest, ComputeRefusesNonNumericSettings) {
    write("g.txt", kSmallGenotypes);
    const struct {
        int line;
        const char* label;
    } settings[] = {{5, "Number of permutations"}, {6, "Confidence level (%)"},
                    {7, "Max bandwidth"},           {8, "Precision"},
                    {9, "Map nb of lines"},        {10, "Map nb of columns"},
                    {11, "Random seed"},           {12, "Delta"}};
    for (const auto& s : settings) {
        SCOPED_TRACE(s.label);
        std::vector<std::string> lines = splitLines(header13("g.txt"));
        lines[s.line - 1] = "abc";
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        write("p.tnv", text);
        const CliResult r = runCli({"compute", "p.tnv"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string("\"") + s.label + "\""), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("abc"), std::string::npos) << r.err;
        EXPECT_EQ(slurp(path("p.tnv")), text);
    }
}

// The genotype file disappears or changes between the check and the read.
TEST_F(LimitsTest, GenotypeFileChangedBetweenCheckAndRead) {
    const std::string p = write("g.txt", kSmallGenotypes);
    const GenotypeCheck check = checkGenotypeFile(p);
    ASSERT_TRUE(check.ok) << check.message;

    GenotypeData data;
    data.minX = 42;
    ASSERT_EQ(unlink(p.c_str()), 0);
    std::string error;
    EXPECT_FALSE(readGenotypeData(p, check.individuals, check.loci, data, &error));
    EXPECT_NE(error.find(p), std::string::npos) << error;
    EXPECT_EQ(data.minX, 42) << "a failed read changed the data";

    // Replaced by a shorter file.
    write("g.txt", "a\t0\t0\t1\t2\t3\t3\nb\t10\t0\t2\t2\t3\t4\n");
    EXPECT_FALSE(readGenotypeData(p, check.individuals, check.loci, data, &error));
    EXPECT_NE(error.find("no longer holds"), std::string::npos) << error;
    EXPECT_EQ(data.minX, 42);
}

// Replaced by a folder: refused with a reason, not an exception (a folder
// opens as a stream on Linux and throws at the first read).
TEST_F(LimitsTest, GenotypeFileReplacedByAFolder) {
    const std::string p = write("g.txt", kSmallGenotypes);
    const GenotypeCheck check = checkGenotypeFile(p);
    ASSERT_TRUE(check.ok) << check.message;
    ASSERT_EQ(unlink(p.c_str()), 0);
    ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
    GenotypeData data;
    data.minX = 42;
    std::string error;
    EXPECT_FALSE(readGenotypeData(p, check.individuals, check.loci, data, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(data.minX, 42);
}

// A FIFO or a device where a project file is expected: refused at once,
// neither waiting for a writer nor reading without end.
TEST_F(LimitsTest, SpecialFilesAreRefused) {
    const std::string fifo = path("fifo.tnv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", path("zero.tnv").c_str()), 0);
    for (const std::string& p : {fifo, path("zero.tnv")}) {
        SCOPED_TRACE(p);
        ProjectHeader header;
        std::string error;
        EXPECT_FALSE(readProjectHeader(p, header, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(readStoredSections(p), "");
        GridSection section;
        EXPECT_NE(loadGridSection(1, p, section), SectionStatus::Ok);
        EXPECT_FALSE(checkGenotypeFile(p).ok);
        const CliResult r = runCli({"compute", p});
        EXPECT_EQ(r.status, 1) << r.err;
    }
}

// Paths are bytes: a Latin-1 name works like any other, end to end.
TEST_F(LimitsTest, NonUtf8Path) {
    const std::string folder = "donn\xE9" "es \xFF";
    ASSERT_EQ(mkdir(path(folder).c_str(), 0700), 0);
    const std::string genotypes = folder + "/g\xE8nes.txt";
    write(genotypes, kSmallGenotypes);
    const GenotypeCheck check = checkGenotypeFile(path(genotypes));
    ASSERT_TRUE(check.ok) << check.message;

    const std::string project = folder + "/proj\xE9t.tnv";
    CliResult r = runCli({"new", genotypes, project, "--lines", "2", "--columns", "2",
                          "--permutations", "5", "--seed", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    ProjectHeader header;
    std::string error;
    ASSERT_TRUE(readProjectHeader(path(project), header, &error)) << error;
    EXPECT_EQ(header.inputFile, path(genotypes));
    r = runCli({"compute", project, "--threads", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    GridSection section;
    ASSERT_EQ(loadGridSection(2, path(project), section), SectionStatus::Ok);
    EXPECT_EQ(section.rows, 2);

    // A message that names the path carries its bytes as they are.
    const GenotypeCheck missing = checkGenotypeFile(path(folder + "/\xFE.txt"));
    EXPECT_EQ(missing.message, "Error : your input file " + path(folder + "/\xFE.txt") +
                                   " does not seem to exist");
}

// Paths longer than the system allows are refused with a message, not a
// crash; a file name of the longest length allowed works.
TEST_F(LimitsTest, VeryLongPaths) {
    const std::string tooLong = path(std::string(300, 'n') + ".txt");  // one name beyond 255
    std::string deep = dir_;
    while (deep.size() < 5000) deep += "/" + std::string(200, 'd');  // beyond PATH_MAX
    for (const std::string& p : {tooLong, deep + "/g.txt"}) {
        SCOPED_TRACE(p.size());
        const GenotypeCheck check = checkGenotypeFile(p);
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.message, "Error : your input file " + p + " does not seem to exist");
        GenotypeData data;
        std::string error;
        EXPECT_FALSE(readGenotypeData(p, 4, 2, data, &error));
        EXPECT_FALSE(error.empty());
        ProjectHeader header;
        EXPECT_FALSE(readProjectHeader(p, header, &error));
        EXPECT_FALSE(error.empty());
        GridSection section;
        EXPECT_EQ(loadGridSection(1, p, section), SectionStatus::CannotOpen);
        ProjectRecord record;
        EXPECT_FALSE(writeProjectFile(p, record, nullptr, nullptr, "", &error));
        EXPECT_NE(error.find("Could not write the project file"), std::string::npos) << error;
    }

    // The longest name the system allows is read.
    const std::string longest = path(std::string(251, 'g') + ".txt");
    support::put(longest, kSmallGenotypes);
    EXPECT_TRUE(checkGenotypeFile(longest).ok);
}

// A project file whose name has the longest length allowed (255 bytes) is
// written, also over an existing one, like any other.
TEST_F(LimitsTest, ProjectFileWithTheLongestNameAllowed) {
    const std::string project = path(std::string(251, 'p') + ".tnv");
    ProjectRecord record;
    record.projectName = "long";
    std::string error;
    EXPECT_TRUE(writeProjectFile(project, record, nullptr, nullptr, "", &error)) << error;
    EXPECT_TRUE(writeProjectFile(project, record, nullptr, nullptr, "", &error)) << error;
    ProjectHeader header;
    EXPECT_TRUE(readProjectHeader(project, header, &error)) << error;
}

}  // namespace
