// tarnivo-cli null end to end: the map-wide check of a computed map against
// null maps of permuted coordinates, on generated data with and without
// spatial structure.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "project/computation_record.h"
#include "project/grid_section.h"
#include "project/project_file.h"
#include "tests/support/scratch_folder.h"

namespace {

using support::put;
using support::slurp;
using Result = support::CliResult;

// Individuals at random places in a 1000 x 1000 square, each drawn from
// one of two groups with opposite allele frequencies at every locus. With
// `structured`, the group is the west or east half of the square; without,
// it is drawn at random, whatever the place: the same mixture of
// genotypes, no spatial structure.
std::string generatedGenotypes(bool structured, int individuals, int loci, std::uint32_t seed) {
    std::mt19937 random(seed);  // its raw words are the same everywhere
    auto below = [&](std::uint32_t n) { return static_cast<int>(random() % n); };
    // Per group, the allele 100, 102, 104 or 106 a draw of 0 .. 9 gives:
    // 100 seven times in ten in the first group, 106 in the second.
    const int firstGroup[10] = {100, 100, 100, 100, 100, 100, 100, 102, 104, 106};
    const int secondGroup[10] = {106, 106, 106, 106, 106, 106, 106, 102, 104, 100};
    std::string text;
    for (int i = 0; i < individuals; ++i) {
        const int x = below(1000), y = below(1000);
        const bool first = structured ? x < 500 : below(2) == 0;
        const int* alleles = first ? firstGroup : secondGroup;
        text += "ind" + std::to_string(i) + "\t" + std::to_string(x) + "\t" + std::to_string(y);
        for (int copy = 0; copy < 2 * loci; ++copy) text += "\t" + std::to_string(alleles[below(10)]);
        text += "\n";
    }
    return text;
}

// The p-value after "p = " on the report's line that starts with `what`.
double reportedP(const std::string& report, const std::string& what) {
    const std::size_t line = report.find("  " + what + ":");
    if (line == std::string::npos) return -1.0;
    const std::size_t at = report.find("p = ", line);
    if (at == std::string::npos) return -1.0;
    return std::stod(report.substr(at + 4));
}

class CliNullTest : public support::ScratchFolderTest {
protected:
    Result run(const std::vector<std::string>& args) { return runCli(args); }
    // A project of generated data, `size` x `size` cells, computed.
    void computedProject(const std::string& name, bool structured, int size = 6,
                         bool compute = true, const std::string& streams = "sequence") {
        put(path(name + ".txt"), generatedGenotypes(structured, 60, 8, 5));
        Result r = run({"new", name + ".txt", name, "--lines", std::to_string(size), "--columns",
                        std::to_string(size), "--permutations", "50", "--seed", "11", "--streams",
                        streams, "--force"});
        ASSERT_EQ(0, r.status) << r.err;
        if (!compute) return;
        r = run({"compute", name, "--threads", "2"});
        ASSERT_EQ(0, r.status) << r.err;
    }
    ComputationRecord record(const std::string& name, int size = 6) {
        ComputationRecord read;
        EXPECT_EQ(RecordStatus::ok, readComputationRecord(path(name), size, size, read));
        return read;
    }
};

TEST_F(CliNullTest, StructureGivesASmallPAndItsAbsenceALargeOne) {
    computedProject("structured.tnv", true);
    computedProject("free.tnv", false);
    const Result structured = run({"null", "structured.tnv", "--maps", "19", "--threads", "2"});
    ASSERT_EQ(0, structured.status) << structured.err;
    const Result free = run({"null", "free.tnv", "--maps", "19", "--threads", "2"});
    ASSERT_EQ(0, free.status) << free.err;
    SCOPED_TRACE(structured.out + free.out);
    // No null map of the structured data comes near it; the map without
    // structure is one of its null maps.
    EXPECT_DOUBLE_EQ(0.05, reportedP(structured.out, "significant cells"));
    EXPECT_DOUBLE_EQ(0.05, reportedP(structured.out, "median bandwidth"));
    EXPECT_GT(reportedP(free.out, "significant cells"), 0.2);
    EXPECT_GT(reportedP(free.out, "median bandwidth"), 0.2);
    EXPECT_NE(std::string::npos,
              structured.out.find("A small p: the map shows structure; a large p: its patches "
                                  "may be chance.\n"));

    // The result joins the project's record; the maps stay as they were.
    const ComputationRecord kept = record("structured.tnv");
    ASSERT_TRUE(kept.hasNull);
    EXPECT_EQ(19, kept.null.maps);
    EXPECT_EQ(0, kept.null.hitsCells);
    EXPECT_EQ(0, kept.null.hitsMedian);
    EXPECT_NE(std::string::npos,
              structured.out.find("  significant cells: " + std::to_string(kept.null.significant) +
                                  " of 36;"));
    EXPECT_FALSE(support::exists(path("structured.tnv.null")));
}

TEST_F(CliNullTest, TheResultDoesNotDependOnTheThreadsAndKeepsTheMaps) {
    computedProject("p.tnv", false);
    const std::string computed = slurp(path("p.tnv"));
    const Result one = run({"null", "p.tnv", "--maps", "7", "--threads", "1"});
    ASSERT_EQ(0, one.status) << one.err;
    const std::string checked = slurp(path("p.tnv"));
    const Result two = run({"null", "p.tnv", "--maps", "7", "--threads", "2"});
    ASSERT_EQ(0, two.status) << two.err;
    EXPECT_EQ(one.out, two.out);
    EXPECT_EQ(checked, slurp(path("p.tnv")));
    // Only the record line differs from the computed project: the maps stay.
    EXPECT_EQ(withoutRecordLine(computed.substr(0, computed.rfind("\r\n") + 2)),
              withoutRecordLine(checked.substr(0, checked.rfind("\r\n") + 2)));
    const std::string tail = checked.substr(checked.rfind("#tarnivo-record"));
    EXPECT_EQ(0u, tail.find("#tarnivo-record 1 next=done null=7:")) << tail;
}

TEST_F(CliNullTest, StoppedAndResumedGivesTheUninterruptedResult) {
    computedProject("whole.tnv", true, 10);
    const Result whole = run({"null", "whole.tnv", "--maps", "19", "--threads", "2"});
    ASSERT_EQ(0, whole.status) << whole.err;

    computedProject("stopped.tnv", true, 10);
    const std::string side = path("stopped.tnv.null");
    const pid_t pid = startCli({"null", "stopped.tnv", "--maps", "19", "--threads", "2"});
    ASSERT_TRUE(waitFor([&]() { return support::exists(side); }));
    kill(pid, SIGINT);
    const Result stopped = finishCli(pid);
    if (stopped.status == 0) GTEST_SKIP() << "every null map was done before the stop";
    ASSERT_EQ(130, stopped.status) << stopped.err;
    EXPECT_NE(std::string::npos, stopped.err.find("--resume' goes on")) << stopped.err;
    EXPECT_EQ(std::string::npos, slurp(path("stopped.tnv")).find(" null="));

    // Another K is another check.
    const Result otherK = run({"null", "stopped.tnv", "--maps", "18", "--resume"});
    EXPECT_EQ(1, otherK.status);
    EXPECT_NE(std::string::npos, otherK.err.find("run it again without --resume")) << otherK.err;

    const Result resumed = run({"null", "stopped.tnv", "--maps", "19", "--resume", "--threads", "1"});
    ASSERT_EQ(0, resumed.status) << resumed.err;
    EXPECT_NE(std::string::npos, resumed.err.find("Resuming: ")) << resumed.err;
    const std::string expected = whole.out.substr(whole.out.find(" against"));
    EXPECT_EQ(expected, resumed.out.substr(resumed.out.find(" against")));
    EXPECT_FALSE(support::exists(side));
}

TEST_F(CliNullTest, WhatCannotBeCheckedIsRefused) {
    computedProject("new.tnv", true, 6, false);
    computedProject("done.tnv", true);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"null", "new.tnv"}, 1, "is not computed yet: compute it first"},
        {{"null", "missing.tnv"}, 1, "missing.tnv"},
        {{"null", "done.tnv", "--resume"}, 1, "no map-wide check in progress"},
        {{"null", "done.tnv", "--maps", "0"}, 2, "--maps expects a whole number"},
        {{"null", "done.tnv", "--maps", "-3"}, 2, ""},
        {{"null", "done.tnv", "--maps", "many"}, 2, "--maps expects a whole number"},
        {{"null", "done.tnv", "--maps", "100000"}, 2, "--maps expects a whole number"},
        {{"null", "done.tnv", "--threads", "x"}, 2, "--threads expects a whole number"},
        {{"null"}, 2, "missing PROJECT.tnv"},
        {{"null", "done.tnv", "other.tnv"}, 2, "too many arguments"},
    };
    const std::string before = slurp(path("done.tnv"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " " + std::to_string(c.args.size()) : "");
        const Result r = run(c.args);
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        EXPECT_EQ("", r.out);
    }
    EXPECT_EQ(before, slurp(path("done.tnv")));

    // A side file of another check, or damaged.
    for (const std::string side : {"tarnivo-null 1 for=00000000 maps=99\n",
                                   "something else\n"}) {
        put(path("done.tnv.null"), side);
        const Result r = run({"null", "done.tnv", "--resume"});
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find("run it again without --resume")) << r.err;
    }

    // A map stopped half-way, and a map of other data than the project's.
    computedProject("half.tnv", true, 40, false);
    const pid_t pid = startCli({"compute", "half.tnv", "--threads", "1"});
    ASSERT_TRUE(waitFor([&]() {
        ComputationRecord read;
        return readComputationRecord(path("half.tnv"), 40, 40, read) == RecordStatus::ok &&
               read.hasFingerprint;
    }));
    kill(pid, SIGINT);
    if (finishCli(pid).status == 130) {
        const Result r = run({"null", "half.tnv"});
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find("is not complete: finish it first")) << r.err;
    }
    // A record that keeps the fingerprint of the map's data (one stream per
    // row) tells a genotype file changed since.
    computedProject("rows.tnv", true, 6, true, "rows");
    std::string data = slurp(path("rows.tnv.txt"));
    data.replace(data.find("\t100\t"), 5, "\t102\t");
    put(path("rows.tnv.txt"), data);
    Result r = run({"null", "rows.tnv", "--maps", "3"});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("other genotype data or settings")) << r.err;
}

}  // namespace
