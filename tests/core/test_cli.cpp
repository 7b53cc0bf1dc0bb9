// tarnivo-cli end to end: check, new and compute on the bundled example.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "project/computation_record.h"
#include "project/grid_section.h"
#include "project/project_file.h"
#include "tests/support/scratch_folder.h"

namespace {

using support::put;
using support::slurp;
using Result = support::CliResult;

// The bundled example in a private folder, which is also the tool's
// temporary folder.
class CliTest : public support::ScratchFolderTest {
protected:
    // Copies the bundled genotype file and project into the scratch folder, so the tests that
    // compute into example.tnv or change its header never touch the source tree; the commands
    // below name these copies by relative path.
    void SetUp() override {
        ScratchFolderTest::SetUp();
        put(path("example.txt"), slurp(std::string(TARNIVO_SOURCE_DIR) + "/examples/example.txt"));
        put(path("example.tnv"), slurp(std::string(TARNIVO_SOURCE_DIR) + "/examples/example.tnv"));
    }

    // Starts the tool without waiting for it to end. The temporary folder is the scratch folder,
    // which is where recovered projects land (see ResultsAreKeptWhenTheProjectFolderGoes). With a
    // nonzero fileSizeLimit, the test that passes 2000 bytes expects the first save to fail.
    pid_t start(const std::vector<std::string>& args, long fileSizeLimit = 0) {
        support::CliOptions options;
        options.fileSizeLimit = fileSizeLimit;
        options.tmpdir = dir_;
        return startCli(args, options);
    }
    // Waits for the process and collects its exit status, standard output and standard error.
    Result finish(pid_t pid) { return finishCli(pid); }
    // Starts and then finishes the tool, for commands that need nothing done to them while they
    // run.
    Result run(const std::vector<std::string>& args, long fileSizeLimit = 0) {
        return finish(start(args, fileSizeLimit));
    }
};

// Project files end their lines in "\r\n". The tests compare the split lines without it and
// rebuild edited headers by joining them with "\r\n" again.
std::vector<std::string> lines(const std::string& path) { return splitLines(slurp(path)); }

TEST_F(CliTest, Check) {
    // Two groups in Hardy-Weinberg proportions with different allele
    // frequencies: pooled, they lack heterozygotes.
    Result r = run({"check", "example.txt"});
    // The F_IS warning goes to standard error and does not change the exit status of a successful
    // check.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "example.txt: Your file has the correct format. It contains 60 individuals and 8 "
              "loci.\n"
              "Heterozygote deficit F_IS = 0.168 (observed heterozygosity 0.61, expected 0.73)\n");
    // Position 0: the warning must be the first thing written to standard error.
    EXPECT_EQ(0u, r.err.find("Warning: F_IS is above 0.05. Resampling gene copies (the default) "
                             "assumes Hardy-Weinberg proportions"))
        << r.err;
    // The hint names both ways to switch resampling: the option of "new" and the setting in the
    // application.
    EXPECT_NE(std::string::npos, r.err.find("--resampling individuals (tarnivo-cli new)"));
    EXPECT_NE(std::string::npos, r.err.find("\"Resampling: individuals\" in Advanced settings"));

    // Locus 1: Ho 2/4, He 1/2 (the fifth individual, with a missing allele,
    // left out); locus 2: Ho 4/5, He 1 - 0.36. F = 1 - 1.3 / 1.14.
    put(dir_ + "/balanced.txt",
        "a\t1\t1\t1\t2\t5\t6\nb\t2\t2\t1\t1\t5\t6\nc\t3\t3\t2\t2\t5\t7\n"
        "d\t4\t4\t2\t1\t6\t6\ne\t5\t5\t-1\t1\t7\t5\n");
    // Worked through the formula above: Ho averages (0.5 + 0.8) / 2 = 0.65 and He averages (0.5 +
    // 0.64) / 2 = 0.57, so F_IS = 1 - 1.3 / 1.14 = -0.140. The negative value is an excess of
    // heterozygotes.
    r = run({"check", "balanced.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "balanced.txt: Your file has the correct format. It contains 5 individuals and 2 "
              "loci.\n"
              "Heterozygote deficit F_IS = -0.140 (observed heterozygosity 0.65, expected 0.57)\n");
    // At -0.140, F_IS is not above 0.05, so no warning is written.
    EXPECT_EQ(r.err, "");

    // One locus whose only allele is 3, with one copy missing. Expected heterozygosity is zero, so
    // F_IS cannot be formed and is reported as not available, still with status 0.
    put(dir_ + "/monomorphic.txt", "a\t1\t1\t3\t3\nb\t2\t2\t3\t-1\n");
    r = run({"check", "monomorphic.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(std::string::npos,
              r.out.find("\nHeterozygote deficit F_IS: not available (no locus with"));
    EXPECT_EQ(r.err, "");

    // The first line has a name, two coordinates and two alleles (5 columns); the second lacks
    // one. The message gives the line number and both counts.
    put(dir_ + "/bad.txt", "A\t1\t2\t3\t4\nB\t1\t2\t3\n");
    r = run({"check", "bad.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "bad.txt: There is an error in your input file : line number 2 contains 4 "
              "column(s), whereas preceding lines contain 5.\n");

    // A file that does not exist fails with status 1, the status for files that cannot be used,
    // not 2, which is kept for bad arguments.
    r = run({"check", "missing.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error : your input file missing.txt does not seem to exist\n");
}

// A file in a format the import reads is not a genotype file: the check
// says so and names the command that turns it into one. Other faulty files
// get no such hint.
TEST_F(CliTest, CheckPointsToTheImport) {
    // Sample files in other formats, read from the source tree and copied into the scratch folder
    // one by one.
    const std::string data = std::string(TARNIVO_SOURCE_DIR) + "/tests/data/import/";
    const struct {
        const char* file;
        const char* hint;  // empty: none
    } cases[] = {
        {"twodigit.gen", "twodigit.gen looks like a GENEPOP file: 'tarnivo-cli import "
                         "twodigit.gen --output GENOTYPES.txt' turns it into a genotype file"},
        {"snps.vcf", "snps.vcf looks like a VCF file: 'tarnivo-cli import snps.vcf"},
        {"fish.str", "fish.str looks like a STRUCTURE file"},
        {"mice.tsv", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        put(path(c.file), slurp(data + c.file));
        const Result r = run({"check", c.file});
        EXPECT_EQ(r.status, 1);
        // Every refusal starts with the file's name followed by ": ".
        EXPECT_EQ(r.err.find(std::string(c.file) + ": "), 0u) << r.err;
        // An empty hint means the message must not mention the import command at all.
        if (*c.hint != '\0')
            EXPECT_NE(r.err.find(c.hint), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("tarnivo-cli import"), std::string::npos) << r.err;
    }
}

// Every malformed command line exits with status 2 and says why on standard error.
TEST_F(CliTest, BadUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"check"},
        {"check", "a", "b"},
        {"check", "--verbose", "example.txt"},
        {"new", "example.txt"},
        {"new", "example.txt", "p.tnv", "--lines", "abc"},
        {"new", "example.txt", "p.tnv", "--precision", "1,5"},
        {"new", "example.txt", "p.tnv", "--lines"},
        {"new", "example.txt", "p.tnv", "--force=yes"},
        {"compute"},
        {"compute", "example.tnv", "--threads", "many"},
    };
    for (const auto& args : cases) {
        std::string shown;
        // The arguments joined with spaces, only to label failures.
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(r.err.empty());
    }
    // None of the rejected "new" commands created p.tnv: arguments are checked before anything is
    // written.
    EXPECT_NE(access((dir_ + "/p.tnv").c_str(), F_OK), 0);
    // rfind with position 0 tests that the output starts with the usage line of that command;
    // asking for help exits with 0.
    for (const char* command : {"check", "new", "compute"}) {
        const Result r = run({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("Usage: tarnivo-cli ") + command, 0), 0u) << r.out;
    }
    EXPECT_EQ(run({"--help"}).status, 0);
}

TEST_F(CliTest, NewWritesWhatTheApplicationWouldSave) {
    Result r = run({"new", "example.txt", "p.tnv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir_ + "/p.tnv"), "my_project\r\n" + dir_ + "/example.txt\r\nfalse\r\n0\r\n" +
                                          "200\r\n5\r\n560\r\n8\r\n100\r\n100\r\n0\r\n70\r\n#\r\n");

    // An existing file is kept unless --force.
    put(dir_ + "/p.tnv", "precious");
    r = run({"new", "example.txt", "p.tnv", "--name", "other"});
    // The arguments are valid, so the refusal is status 1, not 2, and the existing file keeps its
    // content.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir_ + "/p.tnv"), "precious");

    r = run({"new", "example.txt", "p.tnv", "--force", "--name", "Oaks #2", "--lines=30",
             "--columns", "20", "--permutations", "99", "--confidence", "2.5", "--max-bandwidth",
             "100", "--precision", "0.5", "--seed", "3", "--delta", "9", "--relative-input"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The file keeps its own field order, not the order of the options. With --relative-input the
    // input name is stored as given rather than made absolute.
    EXPECT_EQ(lines(dir_ + "/p.tnv"),
              (std::vector<std::string>{"Oaks #2", "example.txt", "false", "0", "99", "2.5", "100",
                                        "0.5", "30", "20", "3", "9", "#"}));
}

// Both individuals stand at (5, 5), so there is no spread of locations to size the map from.
TEST_F(CliTest, NewWithAllLocationsEqual) {
    put(dir_ + "/same.txt", "A\t5\t5\t1\t2\nB\t5\t5\t2\t2\n");
    const Result r = run({"new", "same.txt", "same.tnv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Warning:all locations are equal."), std::string::npos) << r.err;
    const std::vector<std::string> l = lines(dir_ + "/same.tnv");
    // Still the 13 lines of any new project.
    ASSERT_EQ(l.size(), 13u);
    EXPECT_EQ(l[6], "573");  // maximum bandwidth keeps the fixed default
    EXPECT_EQ(l[7], "");     // precision, seed and delta as a new project holds them
    EXPECT_EQ(l[10], "0");
    EXPECT_EQ(l[11], "15000");
}

TEST_F(CliTest, NewRefusesAPathWithALineBreak) {
    // A line break in the input path would split the stored path across two lines of the
    // line-based project file; the tool refuses it and writes no project.
    put(dir_ + "/odd\nname.txt", slurp(dir_ + "/example.txt"));
    const Result r = run({"new", "odd\nname.txt", "p.tnv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"Input file\" contains a line break"), std::string::npos) << r.err;
    EXPECT_NE(access((dir_ + "/p.tnv").c_str(), F_OK), 0);
}

TEST_F(CliTest, NewRefusesABadGenotypeFile) {
    // An allele of "1.5" is not a whole number. The message points at the '.' and no project is
    // written.
    put(dir_ + "/bad.txt", "A\t1.5\t2\t3\t4\n");
    const Result r = run({"new", "bad.txt", "p.tnv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("character '.'"), std::string::npos) << r.err;
    EXPECT_NE(access((dir_ + "/p.tnv").c_str(), F_OK), 0);
}

TEST_F(CliTest, ComputeTheExample) {
    // The header as written by "new", kept to check that computing only appends after it.
    const std::string header = slurp(dir_ + "/example.tnv");
    const Result r = run({"compute", "example.tnv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Progress goes to standard error and reaches the last of the 30 map columns.
    EXPECT_NE(r.err.find("map column 30 of 30  100.0%"), std::string::npos) << r.err;
    const std::string text = slurp(dir_ + "/example.tnv");
    EXPECT_EQ(text.compare(0, header.size(), header), 0) << "the header changed";
    // The last five characters of a computed project are " \r\n\r\n".
    EXPECT_EQ(text.substr(text.size() - 5), " \r\n\r\n");
    // Section 1 is the bandwidth map and section 2 the systemic map; both are 30 x 30, the
    // example's grid.
    for (int section : {1, 2}) {
        GridSection grid;
        ASSERT_EQ(loadGridSection(section, dir_ + "/example.tnv", grid), SectionStatus::Ok);
        EXPECT_EQ(grid.rows, 30);
        EXPECT_EQ(grid.columns, 30);
        EXPECT_GE(grid.smallest, 0.0);
        EXPECT_GT(grid.largest, 0.0);
    }
    // The bandwidths stay within 0 .. precision + maximum bandwidth (8 + 560).
    GridSection bandwidth;
    ASSERT_EQ(loadGridSection(1, dir_ + "/example.tnv", bandwidth), SectionStatus::Ok);
    EXPECT_LE(bandwidth.largest, 568.0);
    // At least one cell has a bandwidth below the upper bound of 568.
    EXPECT_LT(bandwidth.smallest, 568.0) << "nothing significant along the boundary";
}

TEST_F(CliTest, ComputeIsReproducibleWhateverTheThreads) {
    put(dir_ + "/copy.tnv", slurp(dir_ + "/example.tnv"));
    // The seed stored in the example makes runs with one thread and with two give byte-identical
    // files.
    ASSERT_EQ(run({"compute", "example.tnv", "--threads", "1"}).status, 0);
    ASSERT_EQ(run({"compute", "copy.tnv", "--threads=2"}).status, 0);
    EXPECT_EQ(slurp(dir_ + "/example.tnv"), slurp(dir_ + "/copy.tnv"));
}

TEST_F(CliTest, ComputeRefusesWhatCannotBeComputed) {
    std::vector<std::string> header = lines(dir_ + "/example.tnv");
    // Index 7 of the header lines is the precision (0-based, in the order of 226). A precision of
    // 0 is refused before any map is written, and the file keeps its bytes.
    header[7] = "0";  // precision
    std::string text;
    for (const auto& l : header) text += l + "\r\n";
    put(dir_ + "/zero.tnv", text);
    Result r = run({"compute", "zero.tnv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"Precision\" must be a number greater than 0"), std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(dir_ + "/zero.tnv"), text);

    header = lines(dir_ + "/example.tnv");
    // Index 1 is the input file; a name that does not exist is refused with status 1.
    header[1] = "gone.txt";
    text.clear();
    for (const auto& l : header) text += l + "\r\n";
    put(dir_ + "/gone.tnv", text);
    r = run({"compute", "gone.tnv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("does not seem to exist"), std::string::npos) << r.err;

    // Two lines are far short of a project header.
    put(dir_ + "/short.tnv", "a\r\nb\r\n");
    r = run({"compute", "short.tnv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a Tarnivo project file"), std::string::npos) << r.err;

    // A project that does not exist is also status 1.
    r = run({"compute", "none.tnv"});
    EXPECT_EQ(r.status, 1);
}

TEST_F(CliTest, ComputeReportsAFailedWrite) {
    const std::string before = slurp(dir_ + "/example.tnv");
    // Files may not grow beyond 2000 bytes: the first save fails.
    const Result r = run({"compute", "example.tnv"}, 2000);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Could not write the project file example.tnv"), std::string::npos)
        << r.err;
    // After the failed save the project still has the bytes it had before the run.
    EXPECT_EQ(slurp(dir_ + "/example.tnv"), before);
}

TEST_F(CliTest, ResultsAreKeptWhenTheProjectFolderGoes) {
    const std::string sub = dir_ + "/sub", moved = dir_ + "/moved";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    put(sub + "/example.txt", slurp(dir_ + "/example.txt"));
    std::vector<std::string> header = lines(dir_ + "/example.tnv");
    // Indices 8 and 9 are lines and columns: a 200 x 200 map runs long enough for the folder to be
    // moved while it computes.
    header[8] = header[9] = "200";
    std::string text;
    for (const auto& l : header) text += l + "\r\n";
    put(sub + "/big.tnv", text);
    const pid_t pid = start({"compute", sub + "/big.tnv"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Polls the tool's captured standard error until the first progress line shows, giving up
    // after 120 s. A timeout does not fail here; the assertions below do.
    while (slurp(path(".cli-stderr")).find("map column ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // With its folder renamed, the project's path no longer exists, so the next save fails.
    ASSERT_EQ(rename(sub.c_str(), moved.c_str()), 0);
    const Result r = finish(pid);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Could not write the project file " + sub + "/big.tnv"), std::string::npos)
        << r.err;
    // The results go to the temporary folder (the scratch folder, see start), named after the
    // project file and the process id.
    const std::string recovered = dir_ + "/big.tnv.recovered-" + std::to_string(pid) + ".tnv";
    EXPECT_NE(r.err.find("were saved to " + recovered), std::string::npos) << r.err;
    ProjectHeader read;
    ASSERT_TRUE(readProjectHeader(recovered, read));
    // The recovered header still names the input file under the original folder.
    EXPECT_EQ(read.inputFile, sub + "/example.txt");
    GridSection grid;
    ASSERT_EQ(loadGridSection(1, recovered, grid), SectionStatus::Ok);
    // The recovered bandwidth map keeps the project's full 200 x 200 grid, although the
    // computation did not finish.
    EXPECT_EQ(grid.rows, 200);
    EXPECT_EQ(grid.columns, 200);
}

TEST_F(CliTest, InterruptStopsSavesAndExits130) {
    // A larger map, so that the computation is still running when stopped.
    std::vector<std::string> header = lines(dir_ + "/example.tnv");
    // A 200 x 200 grid instead of the example's 30 x 30.
    header[8] = header[9] = "200";
    std::string text;
    for (const auto& l : header) text += l + "\r\n";
    put(dir_ + "/big.tnv", text);
    const pid_t pid = start({"compute", "big.tnv"});
    // Wait for the first saved grid line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (slurp(path(".cli-stderr")).find("map column ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Sent only once a progress line shows, so at least one column has been saved.
    kill(pid, SIGINT);
    const Result r = finish(pid);
    // 130 is 128 plus the number of SIGINT, the shell's status for a process stopped by it.
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("Stopped in map column "), std::string::npos) << r.err;
    // Both maps are saved at full size although the computation stopped part-way.
    for (int section : {1, 2}) {
        GridSection grid;
        ASSERT_EQ(loadGridSection(section, dir_ + "/big.tnv", grid), SectionStatus::Ok);
        EXPECT_EQ(grid.rows, 200);
        EXPECT_EQ(grid.columns, 200);
    }
    // The project says where the computation stopped; the cells after it
    // were not computed.
    ComputationRecord progress;
    ASSERT_EQ(readComputationRecord(dir_ + "/big.tnv", 200, 200, progress), RecordStatus::ok);
    EXPECT_FALSE(progress.complete);
    EXPECT_GT(progress.nextLine, 0);
    EXPECT_FALSE(progress.hasSeed) << "the example has a seed of its own";
    // The report counts map columns from 1 and the record counts them from 0, so nextLine 4 is
    // reported as column 5.
    EXPECT_NE(r.err.find("Stopped in map column " + std::to_string(progress.nextLine + 1) + " "),
              std::string::npos)
        << r.err;
}

TEST_F(CliTest, AClockSeedIsKeptInTheProject) {
    std::vector<std::string> header = lines(dir_ + "/example.tnv");
    // A 4 x 4 map keeps the two computations short.
    header[8] = header[9] = "4";
    header[10] = "0";  // the seed: from the clock
    std::string text;
    for (const auto& l : header) text += l + "\r\n";
    put(dir_ + "/clock.tnv", text);
    ASSERT_EQ(run({"compute", "clock.tnv"}).status, 0);
    ComputationRecord progress;
    ASSERT_EQ(readComputationRecord(dir_ + "/clock.tnv", 4, 4, progress), RecordStatus::ok);
    EXPECT_TRUE(progress.complete);
    // A seed drawn from the clock is kept in the computation record.
    ASSERT_TRUE(progress.hasSeed);
    // That seed, set on line 11, gives the same maps again.
    header[10] = std::to_string(progress.seed);
    text.clear();
    for (const auto& l : header) text += l + "\r\n";
    put(dir_ + "/again.tnv", text);
    ASSERT_EQ(run({"compute", "again.tnv"}).status, 0);
    for (int section : {1, 2}) {
        GridSection first, second;
        ASSERT_EQ(loadGridSection(section, dir_ + "/clock.tnv", first), SectionStatus::Ok);
        ASSERT_EQ(loadGridSection(section, dir_ + "/again.tnv", second), SectionStatus::Ok);
        // With the recorded seed set in the header, both maps come out equal cell for cell.
        EXPECT_EQ(first.grid, second.grid);
    }
    ComputationRecord none;
    // The second project has a seed of its own, and once computed its file carries no computation
    // record.
    EXPECT_EQ(readComputationRecord(dir_ + "/again.tnv", 4, 4, none), RecordStatus::absent);
}

}  // namespace
