// tarnivo-cli on projects whose file says more than its settings: a
// computation stopped part-way, maps damaged or cut short, maps computed
// with other settings. Nothing is thrown away unasked, nothing wrong is
// used, and every refusal names the file (and the line).
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "project/project_reader.h"
#include "tests/support/scratch_folder.h"

namespace {

using support::put;
using support::slurp;
using Result = support::CliResult;

class CliDamagedTest : public support::ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        put(path("example.txt"), slurp(std::string(TARNIVO_SOURCE_DIR) + "/examples/example.txt"));
    }
    Result run(const std::vector<std::string>& args) { return runCli(args); }
    void newProject(const std::string& name, int size, const std::string& streams = "sequence") {
        const Result r = run({"new", "example.txt", name, "--lines", std::to_string(size),
                              "--columns", std::to_string(size), "--permutations", "100", "--seed",
                              "11", "--streams", streams, "--force"});
        ASSERT_EQ(0, r.status) << r.err;
    }
    // A small computed project (with a seed from the clock: its record keeps
    // the seed and the fingerprint of its settings and data).
    std::string computed(const std::string& name, const std::string& seed = "11") {
        const Result made = run({"new", "example.txt", name, "--lines", "6", "--columns", "6",
                                 "--permutations", "100", "--seed", seed, "--force"});
        EXPECT_EQ(0, made.status) << made.err;
        const Result r = run({"compute", name, "--threads", "1"});
        EXPECT_EQ(0, r.status) << r.err;
        return slurp(path(name));
    }
};

TEST_F(CliDamagedTest, PlainComputeKeepsAStoppedComputation) {
    const int size = 60;
    for (const std::string streams : {"sequence", "rows"}) {
        SCOPED_TRACE(streams);
        newProject("p.tnv", size, streams);
        const pid_t pid = startCli({"compute", "p.tnv", "--threads", "1", "--checkpoint", "0"});
        ASSERT_TRUE(waitFor([&]() {
            const ProjectContents c = readProjectFile(path("p.tnv"));
            return c.recordStatus == RecordStatus::ok && c.hasMaps &&
                   c.record.cellsDone(size, size) > 0;
        }));
        kill(pid, SIGINT);
        finishCli(pid);
        const std::string stopped = slurp(path("p.tnv"));
        const ProjectContents contents = readProjectFile(path("p.tnv"));
        ASSERT_FALSE(contents.record.complete) << "finished before it was stopped";
        const long long done = contents.record.cellsDone(size, size);

        Result r = run({"compute", "p.tnv", "--threads", "1"});
        EXPECT_EQ(1, r.status);
        EXPECT_EQ("The project p.tnv holds a computation stopped after " + std::to_string(done) +
                      " of " + std::to_string(size * size) +
                      " cells: --resume continues it, --restart starts again.\n",
                  r.err);
        EXPECT_EQ(stopped, slurp(path("p.tnv")));

        r = run({"compute", "p.tnv", "--resume", "--restart"});
        EXPECT_EQ(2, r.status);
        EXPECT_EQ(stopped, slurp(path("p.tnv")));
    }

    // --restart computes from the start: the map of an uninterrupted run.
    newProject("whole.tnv", size, "rows");
    ASSERT_EQ(0, run({"compute", "whole.tnv", "--threads", "2"}).status);
    Result r = run({"compute", "p.tnv", "--restart", "--threads", "2"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(slurp(path("whole.tnv")), slurp(path("p.tnv")));
    // A complete project is computed again, as before.
    r = run({"compute", "p.tnv", "--threads", "2"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(slurp(path("whole.tnv")), slurp(path("p.tnv")));
}

TEST_F(CliDamagedTest, NothingButTheReportOnStandardOutput) {
    newProject("p.tnv", 6);
    const Result r = run({"compute", "p.tnv", "--threads", "1"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.out);
    const Result check = run({"null", "p.tnv", "--maps", "2", "--threads", "1"});
    ASSERT_EQ(0, check.status) << check.err;
    EXPECT_EQ(0u, check.out.find("Map-wide check of p.tnv")) << check.out;
}

// A damaged project is refused by every command that would use its maps,
// naming the file, the line and what is wrong; the file stays as it was.
TEST_F(CliDamagedTest, DamagedMapsAreNamedAndNotUsed) {
    const std::string good = computed("good.tnv");
    const std::size_t mark = good.find("\r\n#\r\n", good.find("#\r\n") + 3);
    ASSERT_NE(mark, std::string::npos);
    const struct {
        const char* name;
        std::string file;
        const char* fault;
    } cases[] = {
        {"cut inside section 1", good.substr(0, good.find("\r\n", good.find("#\r\n") + 8) - 2),
         "d.tnv, line 14: the file ends inside this line of the bandwidth map (section 1): it was "
         "cut short."},
        {"cut inside section 2", good.substr(0, mark + 12),
         "line 21: the file ends inside this line of the systemic map (section 2)"},
        {"a value changed into text", good.substr(0, mark + 5) + "x" + good.substr(mark + 6),
         "d.tnv, line 21: \"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(path("d.tnv"), c.file);
        const std::vector<std::vector<std::string>> commands = {
            {"null", "d.tnv", "--maps", "2"},
            {"export", "d.tnv", "--output", "d.csv"},
            {"compute", "d.tnv"},
        };
        for (const auto& command : commands) {
            SCOPED_TRACE(command[0]);
            const Result r = run(command);
            EXPECT_EQ(1, r.status);
            EXPECT_NE(r.err.find("The project file d.tnv is damaged: its maps cannot be used.\n"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find(c.fault), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("not computed yet"), std::string::npos) << r.err;
            EXPECT_EQ(c.file, slurp(path("d.tnv")));
            EXPECT_FALSE(support::exists(path("d.csv")));
        }
    }
    // --restart computes the maps again.
    const Result r = run({"compute", "d.tnv", "--restart", "--threads", "1"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(good, slurp(path("d.tnv")));
}

// Maps are never used or kept beside settings they were not computed with.
TEST_F(CliDamagedTest, MapsOfOtherSettingsAreNotUsed) {
    const std::string good = computed("p.tnv", "0");
    ASSERT_NE(good.find(" for="), std::string::npos);
    std::string edited = good;
    const std::size_t line5 = edited.find("\r\n100\r\n");  // the permutations
    ASSERT_NE(line5, std::string::npos);
    edited.replace(line5, 7, "\r\n99\r\n");
    put(path("p.tnv"), edited);
    Result r = run({"export", "p.tnv", "--output", "p.csv"});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(r.err.find("were computed with other settings or other genotype data"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(support::exists(path("p.csv")));

    // A project with maps replaced by a new one: the maps go, and it is said.
    put(path("p.tnv"), good);
    r = run({"new", "example.txt", "p.tnv", "--lines", "7", "--force"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(r.err.find("were removed"), std::string::npos) << r.err;
    EXPECT_FALSE(readProjectFile(path("p.tnv")).hasMaps);
}

}  // namespace
