// tarnivo-cli end to end with stopped computations and slices: a run
// killed without warning and resumed, slices merged, and the refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "project/computation_record.h"
#include "project/project_file.h"
#include "tests/support/scratch_folder.h"

namespace {

using support::put;
using support::slurp;
using Result = support::CliResult;

// Fixture that drives the command-line tool on projects in a scratch folder. Each test starts with
// the example genotype file copied in beside the projects it creates, so the bare name
// "example.txt" in the arguments matches the file made with path().
class CliResumeTest : public support::ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        put(path("example.txt"), slurp(std::string(TARNIVO_SOURCE_DIR) + "/examples/example.txt"));
    }
    // Runs the tool to completion and returns its exit status with its captured stderr in err.
    Result run(const std::vector<std::string>& args) { return runCli(args); }
    // A project of the example, `size` x `size` cells, with these streams.
    void newProject(const std::string& name, const std::string& streams, int size = 40) {
        // The tests re-create the same project name inside their loops, so --force is always
        // passed. The fixed seed 11 makes every re-creation compute to the same bytes.
        const Result r = run({"new", "example.txt", name, "--lines", std::to_string(size),
                              "--columns", std::to_string(size), "--permutations", "100", "--seed",
                              "11", "--streams", streams, "--force"});
        // An ASSERT in a void helper returns only from the helper, so the calling test goes on
        // after a failed creation.
        ASSERT_EQ(0, r.status) << r.err;
    }
    // The rows the record of a project says are done (0 without a record).
    int rowsDone(const std::string& name, int size) {
        // Reads only the record line; any status other than ok counts as nothing done.
        ComputationRecord record;
        // A project not computed yet has a record of its options alone.
        if (readComputationRecord(path(name), size, size, record) != RecordStatus::ok ||
            !record.hasFingerprint)
            return 0;
        // A complete record no longer lists rows, so it is counted as the whole grid.
        if (record.complete) return size;
        // Sequence streams compute rows in order, so the next row's index is the count done. For
        // example, nextLine 7 means rows 0-6 are done.
        if (record.options.streams == RandomStreams::sequence) return record.nextLine;
        int done = 0;
        // Row streams can finish rows in any order, so the done flags are counted. For example,
        // {1,0,1} gives 2.
        for (char d : record.rowsDone) done += d ? 1 : 0;
        return done;
    }
};

// The tool is killed with no chance to save, then resumed. The resumed project must match a run
// that was never stopped, byte for byte.
TEST_F(CliResumeTest, KilledAndResumedGivesTheUninterruptedProject) {
    const int size = 40;
    for (const std::string streams : {"sequence", "rows"}) {
        SCOPED_TRACE(streams);
        newProject("whole.tnv", streams, size);
        // Reference file, computed without interruption on two threads.
        ASSERT_EQ(0, run({"compute", "whole.tnv", "--threads", "2"}).status);
        const std::string expected = slurp(path("whole.tnv"));
        // Killed once a row is saved, and again once half of them are,
        // with a checkpoint after every row and with one at most every
        // quarter of a second (the rows of several checkpoints apart).
        int resumes = 0;
        // Four runs per stream mode: two checkpoint intervals times two kill points (1 row and 20
        // rows).
        for (const char* interval : {"0", "0.25"})
        for (int killAt : {1, size / 2}) {
            SCOPED_TRACE(std::string("checkpoint ") + interval + ", kill at " +
                         std::to_string(killAt));
            newProject("killed.tnv", streams, size);
            // Starts the tool without waiting for it and returns its process id, so the test can
            // signal it mid-run.
            const pid_t pid = startCli(
                {"compute", "killed.tnv", "--threads", "2", "--checkpoint", interval});
            // Polls the record, which the running tool rewrites at each checkpoint, until at least
            // killAt rows show as saved.
            ASSERT_TRUE(waitFor([&]() { return rowsDone("killed.tnv", size) >= killAt; }));
            // SIGKILL cannot be caught, so the file keeps only what the last checkpoint wrote.
            kill(pid, SIGKILL);
            const Result killed = finishCli(pid);
            const int done = rowsDone("killed.tnv", size);
            // It may finish first (a checkpoint's rows arrive together):
            // nothing to resume then.
            if (killed.status == 0 && done == size) continue;
            // A process ended by a signal reports 128 plus the signal number, here 128 + 9 = 137.
            ASSERT_EQ(128 + SIGKILL, killed.status);
            // Killed after the last checkpoint but before it exited: everything is saved, so there
            // is no resume to test.
            if (done == size) continue;
            // Resumes on one thread while the reference used two, so equal bytes also show that
            // the thread count does not change the result.
            const Result resumed = run({"compute", "killed.tnv", "--resume", "--threads", "1"});
            EXPECT_EQ(0, resumed.status) << resumed.err;
            EXPECT_NE(std::string::npos, resumed.err.find("Resuming: ")) << resumed.err;
            EXPECT_EQ(expected, slurp(path("killed.tnv")));
            ++resumes;
        }
        // Guards against every combination finishing too soon, which would leave resume untested.
        EXPECT_GT(resumes, 0) << "every run finished before it was killed";
        // A complete project has nothing to resume.
        const Result again = run({"compute", "whole.tnv", "--resume"});
        EXPECT_EQ(0, again.status);
        EXPECT_NE(std::string::npos, again.err.find("already complete")) << again.err;
    }
}

// The project is written at most once per checkpoint interval while the
// map is computed (each write prints a status line when stderr is not a
// terminal), always at the end, and where a stop ends the run even when no
// interval has passed since the last write.
TEST_F(CliResumeTest, CheckpointsAreWrittenAtMostOncePerInterval) {
    const int size = 40;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* environment;  // TARNIVO_CHECKPOINT_SECONDS, or null
        int writes;
    };
    // A zero interval saves after every grid row: 40 writes for 40 rows. An hour-long interval
    // leaves only the final write in a run this short. The explicit option wins over the
    // environment variable.
    const Case cases[] = {
        {"after every row", {"--checkpoint", "0"}, nullptr, size},
        {"from the environment", {}, "0", size},
        {"the option over the environment", {"--checkpoint", "3600"}, "0", 1},
        {"only at the end", {"--checkpoint", "3600"}, nullptr, 1},
        {"the default", {}, nullptr, 1},
    };
    newProject("whole.tnv", "sequence", size);
    // The uncomputed project is kept so each case can be restored to it before its run.
    const std::string fresh = slurp(path("whole.tnv"));
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(path("whole.tnv"), fresh);
        // The third argument 1 overwrites any value already set.
        if (c.environment != nullptr) setenv("TARNIVO_CHECKPOINT_SECONDS", c.environment, 1);
        std::vector<std::string> args = {"compute", "whole.tnv", "--threads", "2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = run(args);
        // Cleared right after the run so the setting cannot leak into later cases or tests.
        unsetenv("TARNIVO_CHECKPOINT_SECONDS");
        ASSERT_EQ(0, r.status) << r.err;
        int writes = 0;
        // Counts status lines. The first is found anywhere in err; each later one only where a
        // line starts with it.
        for (std::size_t at = r.err.find("map column "); at != std::string::npos;
             at = r.err.find("\nmap column ", at + 1))
            ++writes;
        EXPECT_EQ(c.writes, writes) << r.err;
        // The first case's result becomes the reference. Every checkpoint setting must yield the
        // same bytes.
        if (expected.empty()) expected = slurp(path("whole.tnv"));
        EXPECT_EQ(expected, slurp(path("whole.tnv")));
    }

    // Stopped before any interval passed: the stop writes what is done, and
    // a resume goes on from there.
    for (const std::string streams : {"sequence", "rows"}) {
        SCOPED_TRACE(streams);
        newProject("whole.tnv", streams, size);
        ASSERT_EQ(0, run({"compute", "whole.tnv", "--threads", "1"}).status);
        newProject("stopped.tnv", streams, size);
        const pid_t pid =
            startCli({"compute", "stopped.tnv", "--threads", "1", "--checkpoint", "3600"});
        // Waits until the stderr the tool writes to .cli-stderr announces the map computation, so
        // the stop lands mid-computation.
        ASSERT_TRUE(waitFor([&]() {
            return slurp(path(".cli-stderr")).find("Computing a map") != std::string::npos;
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Unlike SIGKILL, SIGINT lets the tool save what is done. It then exits with 128 + 2 =
        // 130.
        kill(pid, SIGINT);
        const Result stopped = finishCli(pid);
        if (stopped.status == 0) continue;  // it finished first
        ASSERT_EQ(130, stopped.status) << stopped.err;
        ComputationRecord record;
        // The stop must have left a readable record that marks the map as unfinished.
        ASSERT_EQ(RecordStatus::ok, readComputationRecord(path("stopped.tnv"), size, size, record));
        EXPECT_TRUE(record.hasFingerprint);
        EXPECT_FALSE(record.complete);
        const Result resumed = run({"compute", "stopped.tnv", "--resume", "--threads", "2"});
        EXPECT_EQ(0, resumed.status) << resumed.err;
        EXPECT_EQ(slurp(path("whole.tnv")), slurp(path("stopped.tnv")));
    }

    // A value that is not a number is a usage error with status 2, unlike the status 1 of the
    // refusals.
    const Result refused = run({"compute", "whole.tnv", "--checkpoint", "soon"});
    EXPECT_EQ(2, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find("--checkpoint expects seconds")) << refused.err;
}

TEST_F(CliResumeTest, AResumeThatDoesNotMatchItsProjectIsRefused) {
    // 80 x 80 cells, so the run lasts long enough to be stopped after its first saved row.
    const int size = 80;
    newProject("p.tnv", "rows", size);
    // Checkpoint 0 saves after every row, so the first row is on disk as soon as it is done.
    const pid_t pid = startCli({"compute", "p.tnv", "--threads", "1", "--checkpoint", "0"});
    ASSERT_TRUE(waitFor([&]() { return rowsDone("p.tnv", size) >= 1; }));
    kill(pid, SIGINT);
    // Its status is not checked. The assertion below confirms on disk that the run stopped part
    // way.
    finishCli(pid);
    ASSERT_LT(rowsDone("p.tnv", size), size) << "finished before it was stopped";
    const std::string stopped = slurp(path("p.tnv"));

    struct Case {
        const char* name;
        std::string project;  // the project file's text
        std::string data;     // the genotype file's text
        const char* message;
    };
    std::string otherSeed = stopped;
    // Replaces the CRLF-delimited line holding only the seed 11, set by newProject, with 12.
    otherSeed.replace(otherSeed.find("\r\n11\r\n"), 6, "\r\n12\r\n");
    std::string damaged = stopped;
    // Changes a record word without re-signing the line, so its check no longer matches.
    damaged.replace(damaged.find(" rows=0"), 7, " rows=1");
    std::string data = slurp(path("example.txt"));
    std::string otherData = data;
    otherData.replace(otherData.find("\t"), 1, "x\t");  // another identifier: same data
    std::string changedData = data;
    // Changes the first "104" in the data to "106", so the genotypes themselves differ.
    changedData.replace(changedData.find("104"), 3, "106");
    const Case cases[] = {
        {"other seed", otherSeed, data, "differ from those it was computed with"},
        {"changed genotypes", stopped, changedData, "differ from those it was computed with"},
        {"record edited", damaged, data, "changed or damaged"},
    };
    // Each case writes both files. The resume must fail with status 1 and leave the project
    // untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(path("p.tnv"), c.project);
        put(path("example.txt"), c.data);
        const Result r = run({"compute", "p.tnv", "--resume"});
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        EXPECT_EQ(c.project, slurp(path("p.tnv")));
    }
    // Identifiers are not part of the data the maps depend on.
    put(path("p.tnv"), stopped);
    put(path("example.txt"), otherData);
    // The changed identifier alone does not stop the resume from being accepted.
    EXPECT_EQ(0, run({"compute", "p.tnv", "--resume"}).status);
}

TEST_F(CliResumeTest, SlicesMergedGiveTheWholeMap) {
    const int size = 20;
    newProject("whole.tnv", "rows", size);
    ASSERT_EQ(0, run({"compute", "whole.tnv"}).status);
    const std::string expected = slurp(path("whole.tnv"));
    newProject("p.tnv", "rows", size);
    const std::string fresh = slurp(path("p.tnv"));
    // Each slice goes to its own part file through --output, which leaves p.tnv as it was. The
    // thread counts differ (1, 2 and 3) without changing the merged result.
    for (int k = 1; k <= 3; ++k) {
        const std::string part = "part" + std::to_string(k) + ".tnv";
        const Result r = run({"compute", "p.tnv", "--slice", std::to_string(k) + "/3", "--output",
                              part, "--threads", std::to_string(k)});
        ASSERT_EQ(0, r.status) << r.err;
    }
    // One cell larger, so its slice belongs to a different project and must be rejected by the
    // merge.
    newProject("other.tnv", "rows", size + 1);
    ASSERT_EQ(0, run({"compute", "other.tnv", "--slice", "1/3", "--output", "other1.tnv"}).status);

    struct Refusal {
        const char* name;
        std::vector<std::string> parts;
        const char* message;
    };
    const Refusal refusals[] = {
        {"a slice missing", {"part1.tnv", "part3.tnv"}, "no part holds map columns 7-13"},
        {"overlap", {"part1.tnv", "part2.tnv", "part2.tnv", "part3.tnv"}, "overlap"},
        {"another project", {"other1.tnv", "part2.tnv", "part3.tnv"}, "was computed from other genotype data"},
        {"not a part", {"part1.tnv", "part2.tnv", "part3.tnv", "whole.tnv"},
         "is not the part file of a slice"},
    };
    // Every refusal exits with 1 and must leave p.tnv byte-identical to its uncomputed state.
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"merge", "p.tnv"};
        args.insert(args.end(), c.parts.begin(), c.parts.end());
        const Result r = run(args);
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        EXPECT_EQ(fresh, slurp(path("p.tnv")));
    }
    // The parts are given out of order; the merge must still rebuild the whole map.
    const Result merged = run({"merge", "p.tnv", "part3.tnv", "part1.tnv", "part2.tnv"});
    ASSERT_EQ(0, merged.status) << merged.err;
    EXPECT_EQ(expected, slurp(path("p.tnv")));
}

TEST_F(CliResumeTest, SlicesNeedRowStreamsAndAFixedSeed) {
    newProject("seq.tnv", "sequence", 10);
    Result r = run({"compute", "seq.tnv", "--slice", "1/2", "--output", "part.tnv"});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("slices need one stream per map column")) << r.err;
    // Seed 0 leaves the seed to the clock, which the slice refusal below rejects.
    ASSERT_EQ(0, run({"new", "example.txt", "clock.tnv", "--streams", "rows", "--seed", "0"}).status);
    r = run({"compute", "clock.tnv", "--slice", "1/2", "--output", "part.tnv"});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("need one seed")) << r.err;

    struct Usage {
        std::vector<std::string> args;
        const char* message;
    };
    // Argument errors exit with 2: a slice K larger than N, a slice without an output, an output
    // without a slice, and unknown option values.
    const Usage usages[] = {
        {{"compute", "seq.tnv", "--slice", "3/2", "--output", "x.tnv"}, "--slice expects K/N"},
        {{"compute", "seq.tnv", "--slice", "1/2"}, "--slice needs --output"},
        {{"compute", "seq.tnv", "--output", "x.tnv"}, "--output is for the part file"},
        {{"new", "example.txt", "x.tnv", "--streams", "lines"}, "--streams expects"},
        {{"new", "example.txt", "x.tnv", "--resampling", "alleles"}, "--resampling expects"},
        {{"new", "example.txt", "x.tnv", "--search-start", "middle"}, "--search-start expects"},
    };
    for (const Usage& u : usages) {
        r = run(u.args);
        EXPECT_EQ(2, r.status) << u.message;
        EXPECT_NE(std::string::npos, r.err.find(u.message)) << r.err;
    }
}

}  // namespace
