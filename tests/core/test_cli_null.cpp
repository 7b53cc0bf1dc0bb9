// tarnivo-cli null end to end: the map-wide check of a computed map against
// null maps of permuted coordinates, on generated data with and without
// spatial structure.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/map_wide_check.h"
#include "project/computation_record.h"
#include "project/map_wide_check_job.h"
#include "maps/map_source.h"
#include "project/grid_section.h"
#include "project/project_file.h"
#include "tests/reference/map_wide_reference.h"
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
    // The modulo of raw words is used instead of std::uniform_int_distribution, whose results may
    // differ between standard libraries. That keeps the generated files the same on every
    // platform.
    std::mt19937 random(seed);  // its raw words are the same everywhere
    auto below = [&](std::uint32_t n) { return static_cast<int>(random() % n); };
    // Per group, the allele 100, 102, 104 or 106 a draw of 0 .. 9 gives:
    // 100 seven times in ten in the first group, 106 in the second.
    const int firstGroup[10] = {100, 100, 100, 100, 100, 100, 100, 102, 104, 106};
    // The mirror of the first group: 106 seven times in ten and 100 once, so the two groups differ
    // strongly at every locus.
    const int secondGroup[10] = {106, 106, 106, 106, 106, 106, 106, 102, 104, 100};
    std::string text;
    for (int i = 0; i < individuals; ++i) {
        // Coordinates run from 0 to 999.
        const int x = below(1000), y = below(1000);
        // Structured data put every individual with x < 500 in the first group. Otherwise each
        // individual takes one more draw, and its group does not depend on where it stands.
        const bool first = structured ? x < 500 : below(2) == 0;
        const int* alleles = first ? firstGroup : secondGroup;
        // Each line holds a name, x and y, then two gene copies per locus, tab-separated: the
        // genotype file layout that "check" reads.
        text += "ind" + std::to_string(i) + "\t" + std::to_string(x) + "\t" + std::to_string(y);
        // Each gene copy is drawn on its own from the group's table.
        for (int copy = 0; copy < 2 * loci; ++copy) text += "\t" + std::to_string(alleles[below(10)]);
        text += "\n";
    }
    return text;
}

// The p-value after "p = " on the report's line that starts with `what`.
double reportedP(const std::string& report, const std::string& what) {
    // Report lines are indented by two spaces and the label ends in a colon. The value -1 is
    // returned when the label is missing, a value no p can have, so the expectations fail.
    const std::size_t line = report.find("  " + what + ":");
    if (line == std::string::npos) return -1.0;
    const std::size_t at = report.find("p = ", line);
    if (at == std::string::npos) return -1.0;
    // std::stod reads the leading number and stops at the text after it: "p = 0.05; ..." gives
    // 0.05.
    return std::stod(report.substr(at + 4));
}

class CliNullTest : public support::ScratchFolderTest {
protected:
    Result run(const std::vector<std::string>& args) { return runCli(args); }
    // A project of generated data, `size` x `size` cells, computed.
    void computedProject(const std::string& name, bool structured, int size = 6,
                         bool compute = true, const std::string& streams = "sequence") {
        // 60 individuals and 8 loci from data seed 5, written to the project's name plus ".txt".
        // Every run of a test builds the same file.
        put(path(name + ".txt"), generatedGenotypes(structured, 60, 8, 5));
        // 50 permutations and seed 11, so the maps and the null checks can be repeated.
        Result r = run({"new", name + ".txt", name, "--lines", std::to_string(size), "--columns",
                        std::to_string(size), "--permutations", "50", "--seed", "11", "--streams",
                        streams, "--force"});
        ASSERT_EQ(0, r.status) << r.err;
        // With compute false the project has only its header, for the tests that need an
        // uncomputed project.
        if (!compute) return;
        r = run({"compute", name, "--threads", "2"});
        ASSERT_EQ(0, r.status) << r.err;
    }
    // Reads the record for a size x size grid. The failure is an EXPECT, not an ASSERT, so a
    // default record comes back and the caller's checks fail on it.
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
    // With 19 null maps a p-value is (1 + hits) / (19 + 1). 0.05 is the smallest it can be,
    // reached when no null map comes as far as the observed map (hits 0, as 699 and 700 confirm).
    EXPECT_DOUBLE_EQ(0.05, reportedP(structured.out, "median bandwidth"));
    // p > 0.2 means (1 + hits) / 20 > 0.2, so at least 4 of the 19 null maps reached the observed
    // value.
    EXPECT_GT(reportedP(free.out, "significant cells"), 0.2);
    EXPECT_GT(reportedP(free.out, "median bandwidth"), 0.2);
    EXPECT_NE(std::string::npos,
              structured.out.find("A small p: the map shows structure; a large p: its patches "
                                  "may be chance.\n"));

    // The result joins the project's record; the maps stay as they were.
    const ComputationRecord kept = record("structured.tnv");
    // The check's result is stored in the project's computation record.
    ASSERT_TRUE(kept.hasNull);
    EXPECT_EQ(19, kept.null.maps);
    EXPECT_EQ(0, kept.null.hitsCells);
    EXPECT_EQ(0, kept.null.hitsMedian);
    // The count in the report equals the one stored in the record; 36 is the 6 x 6 grid.
    EXPECT_NE(std::string::npos,
              structured.out.find("  significant cells: " + std::to_string(kept.null.significant) +
                                  " of 36;"));
    // No side file is left once the check has finished.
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
    // One and two threads give the same report.
    EXPECT_EQ(one.out, two.out);
    // Running the same check again leaves the file byte for byte as the first check left it.
    EXPECT_EQ(checked, slurp(path("p.tnv")));
    // Only the record line differs from the computed project: the maps stay.
    EXPECT_EQ(withoutRecordLine(computed.substr(0, computed.rfind("\r\n") + 2)),
              withoutRecordLine(checked.substr(0, checked.rfind("\r\n") + 2)));
    const std::string tail = checked.substr(checked.rfind("#tarnivo-record"));
    // The record says the computation is done and carries a null check of 7 maps.
    EXPECT_EQ(0u, tail.find("#tarnivo-record 1 next=done ")) << tail;
    EXPECT_NE(std::string::npos, tail.find(" null=7:")) << tail;
}

TEST_F(CliNullTest, StoppedAndResumedGivesTheUninterruptedResult) {
    // A 10 x 10 grid, so the check takes long enough to be stopped.
    computedProject("whole.tnv", true, 10);
    const Result whole = run({"null", "whole.tnv", "--maps", "19", "--threads", "2"});
    ASSERT_EQ(0, whole.status) << whole.err;

    computedProject("stopped.tnv", true, 10);
    // The side file next to the project, named with ".null" added, holds the progress of a check
    // that is still running.
    const std::string side = path("stopped.tnv.null");
    const pid_t pid = startCli({"null", "stopped.tnv", "--maps", "19", "--threads", "2"});
    ASSERT_TRUE(waitFor([&]() { return support::exists(side); }));
    kill(pid, SIGINT);
    const Result stopped = finishCli(pid);
    // If all the null maps were done before the signal arrived, the tool exits with 0 and there is
    // nothing to resume, so the test is skipped.
    if (stopped.status == 0) GTEST_SKIP() << "every null map was done before the stop";
    ASSERT_EQ(130, stopped.status) << stopped.err;
    EXPECT_NE(std::string::npos, stopped.err.find("--resume' goes on")) << stopped.err;
    // A stopped check writes no null result into the project.
    EXPECT_EQ(std::string::npos, slurp(path("stopped.tnv")).find(" null="));

    // Another K is another check.
    const Result otherK = run({"null", "stopped.tnv", "--maps", "18", "--resume"});
    EXPECT_EQ(1, otherK.status);
    EXPECT_NE(std::string::npos, otherK.err.find("run it again without --resume")) << otherK.err;

    // Resumed on one thread where the uninterrupted check used two.
    const Result resumed = run({"null", "stopped.tnv", "--maps", "19", "--resume", "--threads", "1"});
    ASSERT_EQ(0, resumed.status) << resumed.err;
    EXPECT_NE(std::string::npos, resumed.err.find("Resuming: ")) << resumed.err;
    // Compared from " against" on, since the first words name the project file, and that differs
    // here.
    const std::string expected = whole.out.substr(whole.out.find(" against"));
    EXPECT_EQ(expected, resumed.out.substr(resumed.out.find(" against")));
    // The side file is removed once the resumed check completes.
    EXPECT_FALSE(support::exists(side));
}

TEST_F(CliNullTest, WhatCannotBeCheckedIsRefused) {
    // Left uncomputed (compute is false) for the first case.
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
        {{"null", "done.tnv", "--fdr", "0"}, 2, "--fdr expects a false discovery rate"},
        {{"null", "done.tnv", "--fdr", "100"}, 2, "--fdr expects"},
        {{"null", "done.tnv", "--fdr", "5%"}, 2, "--fdr expects"},
        {{"null", "done.tnv", "--lines", "1"}, 2, "--lines expects a whole number of map lines"},
        {{"null", "done.tnv", "--columns", "x"}, 2, "--columns expects"},
        {{"null", "done.tnv", "--slice", "4/3", "--output", "p"}, 2, "--slice expects I/N"},
        {{"null", "done.tnv", "--slice", "1/3"}, 2, "--slice needs --output"},
        {{"null", "done.tnv", "--output", "p"}, 2, "--output is for the part file"},
        {{"null", "done.tnv", "--slice", "1/3", "--output", "done.tnv"}, 2, "not be the project"},
        {{"null", "done.tnv", "--lines", "20000", "--columns", "20000"}, 1, "at most 100000000 cells"},
    };
    const std::string before = slurp(path("done.tnv"));
    for (const Case& c : cases) {
        // The trace shows the second argument and the number of arguments.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " " + std::to_string(c.args.size()) : "");
        const Result r = run(c.args);
        // Status 2 for malformed options, 1 for what the project cannot give. The message with the
        // empty text matches any error, so for "-3" only the status is checked.
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        // No refusal writes anything to standard output.
        EXPECT_EQ("", r.out);
    }
    // None of the refusals changed the computed project.
    EXPECT_EQ(before, slurp(path("done.tnv")));

    // A side file of another check, or damaged.
    for (const std::string side : {"tarnivo-null 1 for=00000000 maps=99\n",
                                   "something else\n"}) {
        // A side file that does not belong to this check, and one that is not a side file at all:
        // --resume is refused in both cases.
        put(path("done.tnv.null"), side);
        const Result r = run({"null", "done.tnv", "--resume"});
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find("run it again without --resume")) << r.err;
    }

    // A map stopped half-way, and a map of other data than the project's.
    computedProject("half.tnv", true, 40, false);
    // A 40 x 40 map with a checkpoint interval of 0, so progress is saved without waiting.
    const pid_t pid = startCli({"compute", "half.tnv", "--threads", "1", "--checkpoint", "0"});
    // Stops the computation once the record holds a fingerprint.
    ASSERT_TRUE(waitFor([&]() {
        ComputationRecord read;
        return readComputationRecord(path("half.tnv"), 40, 40, read) == RecordStatus::ok &&
               read.hasFingerprint;
    }));
    kill(pid, SIGINT);
    // Checked only if the signal really stopped the computation; if it had already finished, there
    // is nothing incomplete to refuse.
    if (finishCli(pid).status == 130) {
        const Result r = run({"null", "half.tnv"});
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find("is not complete: finish its computation first"))
            << r.err;
        // The refusal names the exact command that finishes the map.
        EXPECT_NE(std::string::npos, r.err.find("'tarnivo-cli compute half.tnv --resume'")) << r.err;
    }
    // A record that keeps the fingerprint of the map's data (one stream per
    // row) tells a genotype file changed since.
    computedProject("rows.tnv", true, 6, true, "rows");
    std::string data = slurp(path("rows.tnv.txt"));
    // Changes the first field that reads "\t100\t" in the genotype file after the map was
    // computed.
    data.replace(data.find("\t100\t"), 5, "\t102\t");
    put(path("rows.tnv.txt"), data);
    Result r = run({"null", "rows.tnv", "--maps", "3"});
    EXPECT_EQ(1, r.status);
    // With one stream per row the record keeps the fingerprint of the data, so the change is
    // noticed and the check refused.
    EXPECT_NE(std::string::npos, r.err.find("other genotype data or settings")) << r.err;
}

// The report without its first words, which name the project file.
std::string reportBody(const std::string& report) { return report.substr(report.find(" against")); }

TEST_F(CliNullTest, ReportsTheMedianFirstAndEveryCellAndKeepsThePerCellCounts) {
    computedProject("p.tnv", true);
    const Result r = run({"null", "p.tnv", "--maps", "19", "--fdr", "20", "--threads", "2"});
    ASSERT_EQ(0, r.status) << r.err;
    // The report gives the median bandwidth first, then the significant cells, the null maps
    // significant in every cell, and the per-cell result at the chosen false discovery rate.
    const std::size_t median = r.out.find("  median bandwidth:");
    const std::size_t cells = r.out.find("  significant cells:");
    const std::size_t every = r.out.find("  null maps significant in every cell: ");
    const std::size_t perCell = r.out.find(
        "  cells significant at a false discovery rate of 20 % (Benjamini-Hochberg");
    ASSERT_NE(std::string::npos, median) << r.out;
    EXPECT_LT(median, cells);
    EXPECT_LT(cells, every);
    EXPECT_LT(every, perCell);
    EXPECT_NE(std::string::npos, r.out.find("on the map's grid of 6 lines and 6 columns:"));

    // The record keeps the per-cell counts; the map code gets p-values and
    // significance from them.
    const ComputationRecord kept = record("p.tnv");
    ASSERT_TRUE(kept.null.detailed);
    // "--fdr 20" is a percentage, stored as the rate 0.2.
    EXPECT_EQ(0.2, kept.null.fdr);
    // One hit count per cell of the 6 x 6 grid.
    ASSERT_EQ(36u, kept.null.cellHits.size());
    MapSource source;
    std::string error;
    ASSERT_TRUE(loadMapSource(path("p.tnv"), source, error)) << error;
    ASSERT_EQ(19, source.nullMaps);
    std::vector<double> p;
    // Each cell's p-value from its hits among the 19 null maps: (1 + h) / 20, so h = 0 gives 0.05
    // and h = 19 gives 1.
    for (int h : kept.null.cellHits) p.push_back((1.0 + h) / 20.0);
    // The reference Benjamini-Hochberg procedure at rate 0.2 gives the cells the map code must
    // mark significant.
    const std::vector<unsigned char> significant = reference::benjaminiHochberg(p, 0.2);
    int count = 0;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 6; ++y) {
            // The counts are stored with x as the outer index: cell (x, y) sits at x * 6 + y.
            EXPECT_EQ(p[x * 6 + y], source.cellPValue[x][y]);
            EXPECT_EQ(significant[x * 6 + y], source.significant[x][y]);
            count += significant[x * 6 + y];
        }
    // The report's per-cell line gives the same count of significant cells out of 36.
    EXPECT_NE(std::string::npos, r.out.find("): " + std::to_string(count) + " of 36\n")) << r.out;
    // Structured data: some cells hold against every null map.
    EXPECT_GT(count, 0);
}

TEST_F(CliNullTest, SlicesMergedGiveTheReportAndProjectOfOneRun) {
    // Runs once on the map's own grid and once on a grid of 4 lines and 3 columns given on the
    // command line.
    for (const std::vector<std::string>& grid :
         {std::vector<std::string>{}, std::vector<std::string>{"--lines", "4", "--columns", "3"}}) {
        SCOPED_TRACE(grid.empty() ? "map's grid" : "own grid");
        // A fresh project on each pass, because the first pass left a null result in whole.tnv.
        computedProject("whole.tnv", true);
        const std::string computed = slurp(path("whole.tnv"));
        std::vector<std::string> args = {"null", "whole.tnv", "--maps", "8", "--threads", "2"};
        args.insert(args.end(), grid.begin(), grid.end());
        const Result whole = run(args);
        ASSERT_EQ(0, whole.status) << whole.err;

        // A copy of the computed project before any check, to be filled in by the merge.
        put(path("sliced.tnv"), computed);
        std::vector<std::string> parts;
        for (int k = 1; k <= 3; ++k) {
            const std::string part = "part" + std::to_string(k);
            // Three slices of the same 8 null maps, each written to its own part file.
            std::vector<std::string> sliceArgs = {"null", "sliced.tnv", "--maps", "8", "--slice",
                                                  std::to_string(k) + "/3", "--output", part,
                                                  "--threads", "1"};
            sliceArgs.insert(sliceArgs.end(), grid.begin(), grid.end());
            const Result slice = run(sliceArgs);
            ASSERT_EQ(0, slice.status) << slice.err;
            // A slice reports nothing on standard output; its progress goes to standard error.
            EXPECT_EQ("", slice.out);
            EXPECT_NE(std::string::npos, slice.err.find("Slice " + std::to_string(k) + " of 3 done"))
                << slice.err;
            parts.push_back(part);
        }
        EXPECT_EQ(computed, slurp(path("sliced.tnv"))) << "a slice changed the project";
        // In any order.
        const Result merged = run({"merge", "sliced.tnv", parts[2], parts[0], parts[1]});
        ASSERT_EQ(0, merged.status) << merged.err;
        EXPECT_EQ(reportBody(whole.out), reportBody(merged.out));
        // The merged project is byte-identical to the one checked in a single run.
        EXPECT_EQ(slurp(path("whole.tnv")), slurp(path("sliced.tnv")));
    }
}

TEST_F(CliNullTest, OnAGridOfItsOwnTheMapIsComputedThereToo) {
    computedProject("p.tnv", true, 6);
    // 3 lines and 4 columns: the check has 12 cells instead of the map's 36.
    const Result r = run({"null", "p.tnv", "--maps", "5", "--lines", "3", "--columns", "4"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("on a grid of its own of 3 lines and 4 columns (the map's: 6 lines and 6 "
                         "columns; the map was computed again on it):"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("  significant cells: "));
    EXPECT_NE(std::string::npos, r.out.find(" of 12;")) << r.out;
    const ComputationRecord kept = record("p.tnv");
    EXPECT_EQ(4, kept.null.gridColumns);
    EXPECT_EQ(3, kept.null.gridLines);
    // This check runs on a grid of its own and without --fdr, and keeps no per-cell counts.
    EXPECT_TRUE(kept.null.cellHits.empty());

    // The observed measures are those of the project computed on that grid.
    put(path("coarse.tnv.txt"), slurp(path("p.tnv.txt")));
    ASSERT_EQ(0, run({"new", "coarse.tnv.txt", "coarse.tnv", "--lines", "3", "--columns", "4",
                      "--permutations", "50", "--seed", "11", "--force"})
                     .status);
    ASSERT_EQ(0, run({"compute", "coarse.tnv"}).status);
    myMatrix<double> bandwidth, systemic;
    // Reads the grids stored in coarse.tnv at 4 and 3, the grid's sizes.
    ASSERT_TRUE(readStoredGrids(path("coarse.tnv"), 4, 3, bandwidth, systemic));
    ProjectHeader header;
    ASSERT_TRUE(readProjectHeader(path("coarse.tnv"), header));
    // The reference measures take the precision and maximum bandwidth from the header, where they
    // are kept as text.
    const reference::Measures m =
        reference::measure(bandwidth, std::stod(header.precision), std::stod(header.maxBandwidth));
    EXPECT_EQ(m.significant, kept.null.significant);
    EXPECT_EQ(m.median, kept.null.median);
}

TEST_F(CliNullTest, MergesThatCannotBeMadeAreRefused) {
    computedProject("p.tnv", true);
    const std::string before = slurp(path("p.tnv"));
    for (int k = 1; k <= 3; ++k) {
        // Three slices of 6 null maps, two maps each: slice 3 holds maps 5 and 6.
        ASSERT_EQ(0, run({"null", "p.tnv", "--maps", "6", "--slice", std::to_string(k) + "/3",
                          "--output", "part" + std::to_string(k)})
                         .status);
    }
    // A check of 7 maps and a check at another rate: parts that cannot be merged with the others.
    ASSERT_EQ(0, run({"null", "p.tnv", "--maps", "7", "--slice", "1/3", "--output", "other"}).status);
    ASSERT_EQ(0, run({"null", "p.tnv", "--maps", "6", "--fdr", "10", "--slice", "2/3", "--output",
                      "rate"})
                     .status);
    std::string damaged = slurp(path("part3"));
    // Replaces the character after "\ncells " in a copy of part 3, damaging that copy.
    damaged.replace(damaged.find("\ncells ") + 7, 1, "9");
    put(path("damaged"), damaged);
    // A slice with none of its maps computed yet.
    MapWideCheckRequest request;
    request.maps = 6;
    MapWideCheckJob job;
    std::string error;
    ASSERT_TRUE(openMapWideCheck(path("p.tnv"), request, job, error)) << error;
    auto check = makeMapWideCheck(job);
    // Limits the check to units 5 to 7, as a slice would, and writes its tally before any map is
    // done. The merge reports it as 0 of 2.
    ASSERT_TRUE(check->limitUnits(5, 7));
    ASSERT_TRUE(writeMapWideTally(path("unfinished"), job, check->tally(), 3, 3, error)) << error;
    put(path("progress"), "");
    // A tally written with 0 and 0 in place of 3 and 3 is not taken as a slice's part file.
    ASSERT_TRUE(writeMapWideTally(path("progress"), job, check->tally(), 0, 0, error)) << error;

    struct Case {
        std::vector<std::string> parts;
        const char* message;
    };
    const Case cases[] = {
        {{"part1", "part2"}, "no part holds null maps 5-6"},
        {{"part1", "part2", "part3", "part2"}, "part2 holds null maps that part2 holds too"},
        {{"part1", "part2", "unfinished"}, "unfinished is not finished: 0 of 2"},
        {{"part1", "other"}, "other is the check of other data, settings, seed, number of null"},
        {{"part1", "rate", "part3"}, "rate asks another false discovery rate than part1"},
        {{"part1", "part2", "damaged"}, "damaged is damaged (line"},
        {{"part1", "part2", "progress"}, "progress is not the part file of a slice"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"merge", "p.tnv"};
        args.insert(args.end(), c.parts.begin(), c.parts.end());
        SCOPED_TRACE(c.message);
        const Result r = run(args);
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        // Every refusal says the project was left unchanged.
        EXPECT_NE(std::string::npos, r.err.find("p.tnv was not changed")) << r.err;
        EXPECT_EQ("", r.out);
    }
    // None of the refused merges touched the project.
    EXPECT_EQ(before, slurp(path("p.tnv")));
    // The three matching parts still merge, so the failed merges did not spoil them.
    const Result merged = run({"merge", "p.tnv", "part1", "part2", "part3"});
    EXPECT_EQ(0, merged.status) << merged.err;
}

}  // namespace
