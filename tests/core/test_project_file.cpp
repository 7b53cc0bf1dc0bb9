// The project file: exact bytes, round trip, stored sections, the atomic
// writer and the header reader's refusals.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "project/computation_record.h"
#include "project/defaults.h"
#include "project/project_file.h"
#include "project/settings.h"
#include "tests/support/scratch_folder.h"

namespace {

// A fixture with short names for the support file helpers, and a count of the scratch folder's
// entries so a test can see whether a write left a temporary file behind.
class ProjectFileTest : public support::ScratchFolderTest {
protected:
    static std::string slurp(const std::string& p) { return support::slurp(p); }
    static void put(const std::string& p, const std::string& bytes) { support::put(p, bytes); }
    // Counts every name in the scratch folder except "." and "..". With one target file in the
    // folder, any result above 1 means another file was created beside it and not removed.
    int entries() const {
        int n = 0;
        DIR* d = opendir(dir_.c_str());
        while (dirent* e = readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        closedir(d);
        return n;
    }
};

// Only the name, seed and delta are set. Every other header value keeps ProjectRecord's default,
// which NewProjectIsThirteenLines pins down as empty lines, "false" and "0".
ProjectRecord newProject() {
    ProjectRecord r;
    r.projectName = "my_project";
    r.randomSeed = "0";
    r.delta = "15000";
    return r;
}

// Every header value is set. The "#" inside the name and the input path shows that a "#" within a
// value is not taken for the line that ends the header. The empty maxBandwidth shows that an empty
// value is written and read back as an empty line.
ProjectRecord fullProject() {
    ProjectRecord r;
    r.projectName = "Oaks # of 2024";
    r.inputFile = "/data/#1/oaks.txt";
    r.projectFlag = true;
    r.geographic = 1;
    r.nbPermutations = "200";
    r.confidenceLevel = "5";
    r.maxBandwidth = "";
    r.precision = "2.5";
    r.nbLines = "2";
    r.nbColumns = "3";
    r.randomSeed = "7";
    r.delta = "15000";
    return r;
}

TEST_F(ProjectFileTest, NewProjectIsThirteenLines) {
    const std::string p = path("new.tnv");
    std::string error;
    // The arguments are: no grids, so no sections; empty kept text; and an error string that
    // receives the reason for a failure.
    ASSERT_TRUE(writeProjectFile(p, newProject(), nullptr, nullptr, "", &error)) << error;
    EXPECT_EQ(slurp(p),
              "my_project\r\n\r\nfalse\r\n0\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n15000\r\n#\r\n");
}

// A new project names its method in its record; a project that names
// none (written by an earlier version, or by hand) or names the original
// values computes with the original method: the same engine settings, so
// the same maps.
TEST_F(ProjectFileTest, WhichMethodAProjectFileMeans) {
    // The header is formatted once. Each case appends its own record line after it.
    const std::string header = formatHeader(fullProject());
    // Builds a record line whose check field is recordHash of everything before " check=", printed
    // as eight hex digits, so the reader accepts the record as unchanged.
    auto record = [](const std::string& words) {
        const std::string line = "#tarnivo-record 1 next=done" + words;
        char check[16];
        std::snprintf(check, sizeof check, "%08x", static_cast<unsigned>(recordHash(line)));
        return line + " check=" + check + "\r\n";
    };
    // The default options with only the streams changed: what a record naming "streams=rows" alone
    // must produce.
    ComputationOptions rows;
    rows.streams = RandomStreams::rows;
    struct Case {
        const char* name;
        std::string afterHeader;
        ComputationOptions options;
    };
    // A missing record, a record naming the original values, and a record with unrelated words all
    // give the default ComputationOptions. Words left out of a record keep the defaults, not the
    // new-project choices.
    const Case cases[] = {
        {"no record", "", ComputationOptions()},
        {"the original values named", record(" resampling=gene-copies search-start=previous"),
         ComputationOptions()},
        {"a record without these words", record(" seed=12"), ComputationOptions()},
        {"only the streams named", record(" streams=rows"), rows},
        {"the recommended method", record(" resampling=individuals search-start=below-previous"),
         newProjectOptions()},
    };
    // Each case overwrites the same file and reads its header. It then passes the header through
    // applyProjectHeader and convertSettings, to check that the engine receives the same three
    // choices the record named.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = path("method.tnv");
        put(p, header + c.afterHeader);
        ProjectHeader read;
        ASSERT_TRUE(readProjectHeader(p, read));
        EXPECT_EQ(c.options, read.options);
        ProjectRecord project = fullProject();
        applyProjectHeader(read, project);
        const ComputationSettings settings = convertSettings(project);
        EXPECT_EQ(c.options.streams, settings.streams);
        EXPECT_EQ(c.options.resampling, settings.resampling);
        EXPECT_EQ(c.options.searchStart, settings.searchStart);
    }
    // Default EngineSettings are gene copies, previous search start and sequence streams. The
    // cases above that read as default options must match these.
    const EngineSettings original;
    EXPECT_EQ(Resampling::geneCopies, original.resampling);
    EXPECT_EQ(SearchStart::previous, original.searchStart);
    EXPECT_EQ(RandomStreams::sequence, original.streams);

    // A new project writes both of its options, and reads them back.
    ProjectRecord created;
    // applyNewProjectSettings gives a fresh record the new-project options, which the written
    // record must then name.
    applyNewProjectSettings(created);
    EXPECT_EQ(newProjectOptions(), created.options);
    const std::string p = path("created.tnv");
    ASSERT_TRUE(writeProjectFile(p, created, nullptr, nullptr));
    const std::string text = slurp(p);
    // The header starts at offset 0, and the record line follows at exactly the header's length,
    // naming both options.
    EXPECT_EQ(0u, text.find(formatHeader(created)));
    EXPECT_EQ(formatHeader(created).size(),
              text.find("#tarnivo-record 1 next=done resampling=individuals "
                        "search-start=below-previous check="));
    ProjectHeader read;
    ASSERT_TRUE(readProjectHeader(p, read));
    EXPECT_EQ(newProjectOptions(), read.options);
    // Options changed before any computation are saved, though the file was
    // read with a record of the earlier ones (kept text without sections).
    // The original method: no record, the file of an earlier version.
    created.options = methodOptions(Method::original);
    ASSERT_TRUE(writeProjectFile(p, created, nullptr, nullptr, readStoredSections(p)));
    EXPECT_EQ(formatHeader(created), slurp(p));
    // A search start that is not part of either named method is still saved in a record and read
    // back unchanged.
    created.options.searchStart = SearchStart::maximum;
    ASSERT_TRUE(writeProjectFile(p, created, nullptr, nullptr, readStoredSections(p)));
    ASSERT_TRUE(readProjectHeader(p, read));
    EXPECT_EQ(created.options, read.options);
}

// After the header come the bandwidth rows, a "#" line, the systemic rows, then one empty line.
// Each value is printed as "%g" followed by a space, and each row ends with CRLF. For example,
// 123456789 keeps six significant digits and becomes 1.23457e+08.
TEST_F(ProjectFileTest, SectionsAfterAComputation) {
    myMatrix<double> bandwidth(3, 2, 0.0), systemic(3, 2, 0.0);
    const double b[3][2] = {{0, 12.5}, {1e-05, 1.5e+07}, {123456789, 0.0001}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            bandwidth(i, j) = b[i][j];
            // Dividing by -3 turns 0 into -0, which %g prints as "-0".
            systemic(i, j) = -b[i][j] / 3;
        }
    const std::string p = path("computed.tnv");
    ASSERT_TRUE(writeProjectFile(p, fullProject(), &bandwidth, &systemic));
    const std::string expected =
        formatHeader(fullProject()) +
        "0 12.5 \r\n1e-05 1.5e+07 \r\n1.23457e+08 0.0001 \r\n#\r\n"
        "-0 -4.16667 \r\n-3.33333e-06 -5e+06 \r\n-4.11523e+07 -3.33333e-05 \r\n\r\n";
    EXPECT_EQ(slurp(p), expected);
}

// formatSection must match printf "%g " value by value, with CRLF after the row. An empty matrix
// gives "" with no line end at all.
TEST_F(ProjectFileTest, SectionFormatIsPrintfGeneral) {
    // The values include rounding edges: 999999.5 has six significant digits and prints as 1e+06,
    // 9.999995e-5 sits at the switch to exponent form, 0.1 + 0.2 prints as 0.3, and 5e-324 is a
    // subnormal.
    const double values[] = {0.0,   1.0,      -2.5,        1e-4,   9.999995e-5, 123456.0, 1234567.0,
                             999999.5, 0.1 + 0.2, 1e300, -1e-300, 5e-324, 6.02214076e23};
    myMatrix<double> row(1, sizeof values / sizeof values[0], 0.0);
    std::string expected;
    char text[64];
    for (int j = 0; j < row.ny; ++j) {
        row(0, j) = values[j];
        std::snprintf(text, sizeof text, "%g ", values[j]);
        expected += text;
    }
    EXPECT_EQ(formatSection(row), expected + "\r\n");
    EXPECT_EQ(formatSection(myMatrix<double>(0, 0, 0.0)), "");
}

// The record is written, then read back through readProjectHeader and applyProjectHeader. Every
// header field must come back equal to what was written.
TEST_F(ProjectFileTest, HeaderRoundTrip) {
    const std::string p = path("round.tnv");
    const ProjectRecord written = fullProject();
    ASSERT_TRUE(writeProjectFile(p, written, nullptr, nullptr));
    ProjectHeader header;
    std::string error;
    ASSERT_TRUE(readProjectHeader(p, header, &error)) << error;
    ProjectRecord read;
    applyProjectHeader(header, read);
    EXPECT_EQ(read.projectName, written.projectName);
    EXPECT_EQ(read.inputFile, written.inputFile);
    EXPECT_EQ(read.projectFlag, written.projectFlag);
    EXPECT_EQ(read.geographic, written.geographic);
    EXPECT_EQ(read.nbPermutations, written.nbPermutations);
    EXPECT_EQ(read.confidenceLevel, written.confidenceLevel);
    EXPECT_EQ(read.maxBandwidth, "");  // an empty line stays an empty value
    EXPECT_EQ(read.precision, written.precision);
    EXPECT_EQ(read.nbLines, written.nbLines);
    EXPECT_EQ(read.nbColumns, written.nbColumns);
    EXPECT_EQ(read.randomSeed, written.randomSeed);
    EXPECT_EQ(read.delta, written.delta);
}

// Header lines are taken as they are. The flag is true only for exactly "true". Geographic skips
// leading spaces, reads an optional sign and digits, and stops at the first other character.
// Beyond the int range it saturates at 2147483647, and with no digits it is 0.
TEST_F(ProjectFileTest, HeaderLinesAsTheyAre) {
    struct Case {
        const char* name;
        std::string line3, line4;
        bool flag;
        int geographic;
    } cases[] = {
        {"true", "true", "1", true, 1},
        {"capital T", "True", "0", false, 0},
        {"true and a space", "true ", "letters", false, 0},
        {"sign and digits", "false", "  -7x", false, -7},
        {"beyond the int range", "false", "99999999999", false, 2147483647},
    };
    // Each end style is used for every line of one file, and each case runs once with CRLF, LF and
    // CR.
    for (const char* end : {"\r\n", "\n", "\r"}) {
        for (const Case& c : cases) {
            // The trace label comes from the end string: a leading '\n' is LF, a second character
            // means CRLF, and otherwise it is CR.
            SCOPED_TRACE(std::string(c.name) + (end[0] == '\n' ? " LF" : end[1] ? " CRLF" : " CR"));
            // Each later line is preceded by the end, so the final "#" has no line end. The reader
            // must accept an unterminated last line.
            std::string text = "name";
            for (const std::string& l : {std::string("in.txt"), c.line3, c.line4, std::string("5"),
                                         std::string("6"), std::string("7"), std::string("8"),
                                         std::string("9"), std::string("10"), std::string("11"),
                                         std::string("12"), std::string("#")})
                text += end + l;
            put(path("h.tnv"), text);
            ProjectHeader header;
            std::string error;
            ASSERT_TRUE(readProjectHeader(path("h.tnv"), header, &error)) << error;
            EXPECT_EQ(header.projectFlag, c.flag);
            EXPECT_EQ(header.geographic, c.geographic);
            EXPECT_EQ(header.inputFile, "in.txt");
            EXPECT_EQ(header.nbPermutations, "5");
            EXPECT_EQ(header.delta, "12");
        }
    }
}

TEST_F(ProjectFileTest, NotAProjectFileIsRefused) {
    ProjectHeader header;
    header.projectName = "kept";
    std::string error;
    EXPECT_FALSE(readProjectHeader(path("none.tnv"), header, &error));
    EXPECT_NE(error.find("Could not open the project file"), std::string::npos) << error;

    put(path("short.tnv"), "a\r\nb\r\nc\r\n");
    EXPECT_FALSE(readProjectHeader(path("short.tnv"), header, &error));
    EXPECT_NE(error.find("it has 3 line(s)"), std::string::npos) << error;

    std::string text;
    for (int i = 1; i <= 13; ++i) text += "x\r\n";
    put(path("nomark.tnv"), text);
    EXPECT_FALSE(readProjectHeader(path("nomark.tnv"), header, &error));
    EXPECT_NE(error.find("line 13 should be \"#\""), std::string::npos) << error;
    EXPECT_EQ(header.projectName, "kept");
}

TEST_F(ProjectFileTest, StoredSectionsSurviveASaveWithoutGrids) {
    myMatrix<double> bandwidth(2, 2, 1.5), systemic(2, 2, 0.25);
    const std::string p = path("kept.tnv");
    ASSERT_TRUE(writeProjectFile(p, fullProject(), &bandwidth, &systemic));
    const std::string before = slurp(p);
    // readStoredSections returns everything after the 13-line header: both sections, the "#"
    // between them and the final empty line. Passing that back on a save without grids reproduces
    // the file byte for byte.
    const std::string kept = readStoredSections(p);
    EXPECT_EQ(kept, "1.5 1.5 \r\n1.5 1.5 \r\n#\r\n0.25 0.25 \r\n0.25 0.25 \r\n\r\n");
    ASSERT_TRUE(writeProjectFile(p, fullProject(), nullptr, nullptr, kept));
    EXPECT_EQ(slurp(p), before);
    // Without kept sections the header alone is written.
    ASSERT_TRUE(writeProjectFile(p, fullProject(), nullptr, nullptr));
    EXPECT_EQ(slurp(p), formatHeader(fullProject()));
    EXPECT_EQ(readStoredSections(p), "");
    EXPECT_EQ(readStoredSections(path("none.tnv")), "");
}

TEST_F(ProjectFileTest, FailedWriteLeavesTheOldFileIntact) {
    const std::string p = path("old.tnv");
    put(p, "old contents\r\n");
    // 0640 is set here so the later successful write can be checked for keeping it.
    chmod(p.c_str(), 0640);
    // Each value prints as "0.333333 ", 9 bytes, so one 300 by 300 section is about 810000 bytes.
    // That is far beyond the 4096-byte limit set below, so the write fails partway.
    myMatrix<double> big(300, 300, 1.0 / 3.0);

    // A write that fails halfway (file size limit).
    struct sigaction ignore {}, previous {};
    // With SIGXFSZ ignored, a write past the file size limit fails with an error instead of
    // killing the test process.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. The limit and the signal handler are restored straight after
    // the call, before any check, so the later writes run without the limit.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = writeProjectFile(p, fullProject(), &big, &big, "", &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find(p), std::string::npos) << error;
    EXPECT_NE(error.find("previous file is unchanged"), std::string::npos) << error;
    EXPECT_EQ(slurp(p), "old contents\r\n");
    // A failed write leaves only the old file in the folder.
    EXPECT_EQ(entries(), 1) << "a temporary file was left behind";

    // A successful write keeps the file's permissions.
    ASSERT_TRUE(writeProjectFile(p, fullProject(), &big, &big, "", &error)) << error;
    struct stat info;
    ASSERT_EQ(stat(p.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(), 1);

    // A folder that does not exist.
    EXPECT_FALSE(writeProjectFile(path("no/such/folder.tnv"), fullProject(), nullptr, nullptr, "",
                                  &error));
    // The system's message for the missing folder is passed through into the error.
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST_F(ProjectFileTest, ReadOnlyFolderIsReported) {
    // Root ignores permission bits, so the read-only folder would not stop the write.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    const std::string p = path("old.tnv");
    put(p, "old contents\r\n");
    // With the folder at 0500 no temporary file can be created beside the target. The mode is
    // restored before any check, so a failing check does not leave the folder read-only.
    chmod(dir_.c_str(), 0500);
    std::string error;
    EXPECT_FALSE(writeProjectFile(p, fullProject(), nullptr, nullptr, "", &error));
    chmod(dir_.c_str(), 0700);
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    EXPECT_EQ(slurp(p), "old contents\r\n");
}

// Writing through a symbolic link replaces the contents of the file it points to, and the link
// itself stays a link.
TEST_F(ProjectFileTest, WritingThroughALinkKeepsTheLink) {
    const std::string real = path("real.tnv"), link = path("link.tnv");
    put(real, "x");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(writeProjectFile(link, newProject(), nullptr, nullptr));
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(slurp(real), formatHeader(newProject()));
}

// fieldWithLineBreak returns the label of a header value that contains CR or LF, or "" if none
// does. When both the name and the delta hold a break, "Project name" is returned. nbIndividuals
// is not checked.
TEST(ProjectFileText, FieldWithLineBreak) {
    ProjectRecord r = fullProject();
    EXPECT_EQ(fieldWithLineBreak(r), "");
    r.delta = "1\n2";
    EXPECT_EQ(fieldWithLineBreak(r), "Delta");
    r.projectName = "a\rb";
    EXPECT_EQ(fieldWithLineBreak(r), "Project name");
    r = fullProject();
    r.nbIndividuals = "1\n";  // not a header value
    EXPECT_EQ(fieldWithLineBreak(r), "");
}

// splitLines accepts CRLF, LF and CR, keeps an empty line between two line ends, adds no empty
// line after a final line end, and returns no lines for empty text.
TEST(ProjectFileText, IntToStringAndSplitLines) {
    EXPECT_EQ(intToString(0), "0");
    EXPECT_EQ(intToString(-15000), "-15000");
    EXPECT_EQ(intToString(2147483647), "2147483647");
    const std::vector<std::string> lines = splitLines("a\r\nb\nc\rd\r\n\r\ne");
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    EXPECT_EQ(splitLines("a\n").size(), 1u);
    EXPECT_TRUE(splitLines("").empty());
}

TEST(ProjectFileText, ResolveInputPath) {
    struct {
        const char* project;
        const char* line2;
        const char* resolved;
    } cases[] = {
        {"/home/u/p/example.tnv", "example.txt", "/home/u/p/example.txt"},
        {"/home/u/p/example.tnv", "data/g.txt", "/home/u/p/data/g.txt"},
        {"/home/u/p/example.tnv", "/abs/g.txt", "/abs/g.txt"},
        {"/home/u/p/example.tnv", "", ""},
        {"example.tnv", "example.txt", "example.txt"},
        {"examples/example.tnv", "example.txt", "examples/example.txt"},
        {"/x.tnv", "g.txt", "/g.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveInputPath(c.project, c.line2), c.resolved);
}

TEST(ProjectFileText, Line2IsWrittenBackAsReadWhileTheGenotypeFileAndTheFolderStay) {
    // Each stored value holds the line as it was read, together with the project path it was read
    // with.
    const StoredInputLine relative = storedInputLine("/home/u/p/a.tnv", "data/g.txt");
    const StoredInputLine absolute = storedInputLine("/home/u/p/a.tnv", "/abs/g.txt");
    struct {
        const char* name;
        const StoredInputLine& stored;
        const char* inputFile;
        const char* project;
        const char* written;
    } cases[] = {
        {"saved in place", relative, "/home/u/p/data/g.txt", "/home/u/p/a.tnv", "data/g.txt"},
        {"saved under another name beside it", relative, "/home/u/p/data/g.txt",
         "/home/u/p/b.tnv", "data/g.txt"},
        {"saved into another folder", relative, "/home/u/p/data/g.txt", "/home/u/q/a.tnv",
         "/home/u/p/data/g.txt"},
        {"another genotype file chosen", relative, "/home/u/p/data/h.txt", "/home/u/p/a.tnv",
         "/home/u/p/data/h.txt"},
        {"an absolute line", absolute, "/abs/g.txt", "/elsewhere/a.tnv", "/abs/g.txt"},
        {"no line read (a new project)", StoredInputLine(), "/d/g.txt", "/d/a.tnv", "/d/g.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, inputLineToWrite(c.stored, c.inputFile, c.project));
    }
    // The relative path is computed from the project's folder and climbs with "..". absolutePath
    // removes "." and ".." parts.
    EXPECT_EQ("data/g.txt", pathRelativeToProject("/home/u/p/a.tnv", "/home/u/p/data/g.txt"));
    EXPECT_EQ("../q/g.txt", pathRelativeToProject("/home/u/p/a.tnv", "/home/u/q/g.txt"));
    EXPECT_EQ("/home/u/q/g.txt", absolutePath("/home/u/p/../q/./g.txt"));
}

}  // namespace
