// Failing disks while a project is written: a disk that fills up, a folder
// that becomes read-only or is deleted during a computation, a file size
// limit. The results computed so far are not lost: the user is told, the
// previous file stays whole, and the results are saved elsewhere.
//
// The small disks are tmpfs mounts; where mounting is not permitted (no
// root, a container without the capability) those tests are skipped.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "project/grid_section.h"
#include "project/project_file.h"
#include "tests/support/scratch_folder.h"

namespace {

using support::CliOptions;
using support::CliResult;
using support::exists;
using support::slurp;

// The map of the computations: 60 grid rows of 30 cells, a few
// milliseconds per row in an optimised build. The computations held after
// their first save take twice as many rows, so that they are still running
// when the test stops them, even on a busy machine.
constexpr int kLines = 30;
constexpr int kColumns = 60;
constexpr int kHeldColumns = 120;

class DiskFaultTest : public support::ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        genotypes_ = write("g.txt", slurp(std::string(TARNIVO_SOURCE_DIR) + "/examples/example.txt"));
        ASSERT_EQ(mkdir(path("tmp").c_str(), 0700), 0);
    }

    // The example's settings with a map of `lines` x `columns`, seed 1.
    std::string projectText(int lines, int columns) const {
        return "faults\r\n" + genotypes_ + "\r\nfalse\r\n0\r\n50\r\n5\r\n560\r\n8\r\n" +
               std::to_string(lines) + "\r\n" + std::to_string(columns) +
               "\r\n1\r\n70\r\n#\r\n";
    }

    // The same project computed to the end in a healthy folder (once per
    // map size for the whole suite).
    std::vector<GridSection> reference(int lines, int columns) {
        static std::map<std::pair<int, int>, std::vector<GridSection>> done;
        auto found = done.find({lines, columns});
        if (found != done.end()) return found->second;
        write("reference.tnv", projectText(lines, columns));
        const CliResult r = runCli({"compute", "reference.tnv", "--threads", "1"});
        EXPECT_EQ(r.status, 0) << r.err;
        return done[{lines, columns}] = sections(path("reference.tnv"));
    }

    static std::vector<GridSection> sections(const std::string& file) {
        std::vector<GridSection> both(2);
        for (int s = 0; s < 2; ++s)
            EXPECT_EQ(loadGridSection(s + 1, file, both[s]), SectionStatus::Ok) << file;
        return both;
    }

    // Every cell holds the full computation's value or is still 0.
    static void expectPrefixOf(const std::vector<GridSection>& partial,
                               const std::vector<GridSection>& full, const std::string& what) {
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(partial[s].rows, full[s].rows) << what;
            ASSERT_EQ(partial[s].columns, full[s].columns) << what;
            for (int r = 0; r < full[s].rows; ++r)
                for (int c = 0; c < full[s].columns; ++c)
                    if (partial[s].grid[r][c] != 0.0) {
                        ASSERT_EQ(partial[s].grid[r][c], full[s].grid[r][c])
                            << what << ": section " << s + 1 << " cell (" << r << ", " << c << ")";
                    }
        }
    }

    static int computedCells(const std::vector<GridSection>& partial) {
        int n = 0;
        for (const auto& row : partial[0].grid)
            for (double v : row) n += v != 0.0;
        return n;
    }

    // The file named by "were saved to FILE." on the tool's error output.
    static std::string recoveredFile(const std::string& err) {
        const std::string mark = "were saved to ";
        const size_t from = err.find(mark);
        if (from == std::string::npos) return "";
        const size_t end = err.find(".\n", from);
        if (end == std::string::npos) return "";
        return err.substr(from + mark.size(), end - from - mark.size());
    }

    // Starts the computation and holds it (SIGSTOP) once it has saved its
    // first grid line, so that the disk can change under it.
    pid_t startAndHoldAfterFirstSave(const std::string& project) {
        CliOptions options;
        options.tmpdir = path("tmp");
        const pid_t pid = startCli({"compute", project, "--threads", "1"}, options);
        const bool saved = waitFor(
            [this] { return slurp(path(".cli-stderr")).find("map column ") != std::string::npos; });
        kill(pid, SIGSTOP);
        EXPECT_TRUE(saved);
        EXPECT_EQ(slurp(path(".cli-stderr")).find("Completed"), std::string::npos)
            << "the computation ended before the disk changed";
        return pid;
    }
    CliResult resume(pid_t pid) {
        kill(pid, SIGCONT);
        return finishCli(pid);
    }

    // The tool's report of a failed save, the recovered results and their
    // agreement with a full computation; returns the recovered sections.
    std::vector<GridSection> expectRecovered(const CliResult& r, const std::string& reason,
                                             int lines, int columns) {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Could not write the project file"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        const std::string recovered = recoveredFile(r.err);
        EXPECT_FALSE(recovered.empty()) << r.err;
        if (recovered.empty()) return {};
        ProjectHeader header;
        std::string error;
        EXPECT_TRUE(readProjectHeader(recovered, header, &error)) << error;
        EXPECT_EQ(header.projectName, "faults");
        EXPECT_EQ(header.inputFile, genotypes_);
        const std::vector<GridSection> saved = sections(recovered);
        expectPrefixOf(saved, reference(lines, columns), "recovered file");
        EXPECT_GT(computedCells(saved), 0);
        return saved;
    }

    std::string genotypes_;
};

// A disk that fills up during the computation: the save that no longer
// fits fails, the file keeps the last complete save, and the results go to
// the temporary folder.
TEST_F(DiskFaultTest, ComputeOnADiskThatFillsUp) {
    if (!mountSmallDisk("disk", 16 * 1024)) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    write("disk/p.tnv", projectText(kLines, kColumns));
    CliOptions options;
    options.tmpdir = path("tmp");
    const CliResult r = runCli({"compute", "disk/p.tnv", "--threads", "1"}, options);
    const auto saved = expectRecovered(r, "No space left on device", kLines, kColumns);
    EXPECT_NE(r.err.find("the previous file is unchanged"), std::string::npos) << r.err;

    // The previous file is a whole project holding fewer results.
    const std::vector<GridSection> previous = sections(path("disk/p.tnv"));
    expectPrefixOf(previous, reference(kLines, kColumns), "previous file");
    if (!saved.empty()) {
        EXPECT_LT(computedCells(previous), computedCells(saved));
    }
    std::vector<std::string> lines = splitLines(slurp(path("disk/p.tnv")));
    lines.resize(13);
    EXPECT_EQ(lines, splitLines(projectText(kLines, kColumns)));
}

// The disk turns read-only during the computation (a remount): the file
// stays as it was at that moment.
TEST_F(DiskFaultTest, ComputeWhenTheDiskBecomesReadOnly) {
    if (!mountSmallDisk("disk", 1 << 20)) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    write("disk/p.tnv", projectText(kLines, kHeldColumns));
    const pid_t pid = startAndHoldAfterFirstSave("disk/p.tnv");
    EXPECT_EQ(system(("mount -o remount,ro '" + path("disk") + "'").c_str()), 0);
    const std::string frozen = slurp(path("disk/p.tnv"));
    const CliResult r = resume(pid);
    expectRecovered(r, "Read-only file system", kLines, kHeldColumns);
    EXPECT_EQ(slurp(path("disk/p.tnv")), frozen);
    expectPrefixOf(sections(path("disk/p.tnv")), reference(kLines, kHeldColumns), "previous file");
}

// The project's folder is deleted during the computation.
TEST_F(DiskFaultTest, ComputeWhenTheFolderIsDeleted) {
    ASSERT_EQ(mkdir(path("work").c_str(), 0700), 0);
    write("work/p.tnv", projectText(kLines, kHeldColumns));
    const pid_t pid = startAndHoldAfterFirstSave("work/p.tnv");
    EXPECT_EQ(system(("rm -rf '" + path("work") + "'").c_str()), 0);
    const CliResult r = resume(pid);
    expectRecovered(r, "No such file or directory", kLines, kHeldColumns);
    EXPECT_EQ(recoveredFile(r.err).rfind(path("tmp") + "/p.tnv.recovered-", 0), 0u) << r.err;
}

// A folder that loses its write permission (not testable as root, whom
// permissions do not bind).
TEST_F(DiskFaultTest, ComputeWhenTheFolderBecomesReadOnly) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    ASSERT_EQ(mkdir(path("work").c_str(), 0700), 0);
    write("work/p.tnv", projectText(kLines, kHeldColumns));
    const pid_t pid = startAndHoldAfterFirstSave("work/p.tnv");
    EXPECT_EQ(chmod(path("work").c_str(), 0500), 0);
    const std::string frozen = slurp(path("work/p.tnv"));
    const CliResult r = resume(pid);
    chmod(path("work").c_str(), 0700);
    expectRecovered(r, "Permission denied", kLines, kHeldColumns);
    EXPECT_EQ(slurp(path("work/p.tnv")), frozen);
}

// A file size limit that the growing project file reaches: no file can
// take the results any more; the user is told, and the project file keeps
// its last complete save.
TEST_F(DiskFaultTest, ComputeUnderAFileSizeLimit) {
    write("p.tnv", projectText(kLines, kColumns));
    CliOptions options;
    options.tmpdir = path("tmp");
    options.fileSizeLimit = 9000;
    const CliResult r = runCli({"compute", "p.tnv", "--threads", "1"}, options);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Could not write the project file p.tnv"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the previous file is unchanged"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("could not be saved anywhere"), std::string::npos) << r.err;
    const std::vector<GridSection> previous = sections(path("p.tnv"));
    expectPrefixOf(previous, reference(kLines, kColumns), "previous file");
    EXPECT_GT(computedCells(previous), 0);
}

// In-process: a write that does not fit on the disk leaves the previous
// file and no temporary file behind, gives the space back, and the same
// project can be written elsewhere.
TEST_F(DiskFaultTest, WriteOnAFullDiskKeepsThePreviousFile) {
    if (!mountSmallDisk("disk", 16 * 1024)) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const std::string target = path("disk/p.tnv");
    write("disk/p.tnv", projectText(3, 2));
    const std::string before = slurp(target);
    ProjectRecord record;
    record.projectName = "faults";
    record.nbLines = record.nbColumns = "200";
    myMatrix<double> grid(200, 200, 1.0 / 3.0);
    std::string error;
    EXPECT_FALSE(writeProjectFile(target, record, &grid, &grid, "", &error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_NE(error.find("the previous file is unchanged"), std::string::npos) << error;
    EXPECT_EQ(slurp(target), before);
    EXPECT_EQ(system(("test $(ls -A '" + path("disk") + "' | wc -l) -eq 1").c_str()), 0)
        << "a temporary file was left on the full disk";

    // The space is given back: a smaller project still fits.
    myMatrix<double> small(3, 2, 0.5);
    EXPECT_TRUE(writeProjectFile(target, record, &small, &small, "", &error)) << error;
    // And the large one can be saved elsewhere.
    EXPECT_TRUE(writeProjectFile(path("elsewhere.tnv"), record, &grid, &grid, "", &error)) << error;
    GridSection section;
    ASSERT_EQ(loadGridSection(2, path("elsewhere.tnv"), section), SectionStatus::Ok);
    EXPECT_EQ(section.rows, 200);
}

}  // namespace
