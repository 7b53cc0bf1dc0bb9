// storedComputationOffer: what a project file offers a program that holds
// its data and settings already: nothing, a stopped computation to go on
// from exactly, or one that no longer fits.
#include <gtest/gtest.h>

#include <string>

#include "engine/computation.h"
#include "project/computation_job.h"
#include "project/project_file.h"
#include "tests/support/scratch_folder.h"

namespace {

using support::put;
using support::slurp;

// Asks a pause after `cells` cells (0: never).
class PauseAfter : public ComputationReceiver {
public:
    explicit PauseAfter(int cells) : cells_(cells) {}
    Computation* computation = nullptr;
    void cellComputed(int, int) override {
        if (cells_ > 0 && ++seen_ == cells_) computation->requestPause();
    }

private:
    int cells_;
    int seen_ = 0;
};

class ResumeOfferTest : public support::ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        put(path("example.txt"), slurp(std::string(TARNIVO_SOURCE_DIR) + "/examples/example.txt"));
    }
    // A 6 x 6 project of the example with these streams and seed, read as
    // a computation would read it.
    void newProject(const std::string& streams, const std::string& seed) {
        const support::CliResult r =
            runCli({"new", "example.txt", "p.tnv", "--lines", "6", "--columns", "6",
                    "--permutations", "20", "--seed", seed, "--streams", streams, "--force"});
        ASSERT_EQ(0, r.status) << r.err;
        std::string error;
        ASSERT_TRUE(openComputationJob(path("p.tnv"), false, job, error)) << error;
        job.engine.threads = 1;
    }
    // Computes the project to its end, or stops after `cells` cells, and
    // writes it as a computing program does.
    void computeAndWrite(int cells) {
        PauseAfter receiver(cells);
        Computation computation(job.engine, job.data.coordinates, job.data.genotypes, &receiver);
        receiver.computation = &computation;
        computation.run();
        const SweepProgress progress = computation.progress();
        myMatrix<double> bandwidth(0, 0, 0.0), systemic(0, 0, 0.0);
        computation.takeGrids(bandwidth, systemic);
        const ComputationRecord record = job.recordAt(progress);
        std::string error;
        ASSERT_TRUE(writeProjectFile(path("p.tnv"), job.record, &bandwidth, &systemic,
                                     std::string(), &error, &record))
            << error;
    }
    ResumeOffer offer() {
        return storedComputationOffer(path("p.tnv"), job.settings, job.data.coordinates,
                                      job.data.genotypes);
    }
    // The project file of a computation that has run.
    void writeGrids(Computation& computation, const std::string& name) {
        const ComputationRecord record = job.recordAt(computation.progress());
        myMatrix<double> bandwidth(0, 0, 0.0), systemic(0, 0, 0.0);
        computation.takeGrids(bandwidth, systemic);
        std::string error;
        ASSERT_TRUE(writeProjectFile(path(name), job.record, &bandwidth, &systemic,
                                     std::string(), &error, &record))
            << error;
    }

    ComputationJob job;
};

TEST_F(ResumeOfferTest, AStoppedComputationIsOfferedAndGoesOnExactly) {
    for (const std::string streams : {"sequence", "rows"}) {
        for (const std::string seed : {"11", "0"}) {
            SCOPED_TRACE(streams + " seed " + seed);
            newProject(streams, seed);
            computeAndWrite(14);
            ComputationRecord stored;
            ASSERT_EQ(RecordStatus::ok, readComputationRecord(path("p.tnv"), 6, 6, stored));
            ASSERT_FALSE(stored.complete);
            long long done = 0;
            for (int x = 0; x < 6; ++x)
                for (int y = 0; y < 6; ++y) done += stored.cellComputed(x, y) ? 1 : 0;

            // Read back as the desktop application holds it: a clock seed
            // drawn again must give way to the recorded one.
            std::string error;
            ASSERT_TRUE(openComputationJob(path("p.tnv"), false, job, error)) << error;
            const ResumeOffer o = offer();
            ASSERT_EQ(o.kind, StoredComputation::resumable) << o.problem;
            EXPECT_EQ(o.cellsDone, done);
            EXPECT_EQ(o.totalCells, 36);
            EXPECT_EQ(o.engine.threads, 0);
            EXPECT_EQ(o.clockSeed, seed == "0");
            EXPECT_EQ(o.engine.seed, stored.hasSeed ? stored.seed : 11u);

            // The files written (six digits a value) are those of an
            // uninterrupted computation.
            Computation resumed(o.engine, job.data.coordinates, job.data.genotypes);
            ASSERT_TRUE(resumed.resumeFrom(o.progress, o.bandwidth, o.systemic));
            ASSERT_EQ(resumed.run(), Computation::RunResult::completed);
            job.engine = o.engine;
            job.fingerprint = o.fingerprint;
            writeGrids(resumed, "resumed.tnv");
            Computation whole(o.engine, job.data.coordinates, job.data.genotypes);
            ASSERT_EQ(whole.run(), Computation::RunResult::completed);
            writeGrids(whole, "whole.tnv");
            EXPECT_EQ(slurp(path("resumed.tnv")), slurp(path("whole.tnv")));
        }
    }
}

TEST_F(ResumeOfferTest, NothingIsOfferedWithoutAStoppedComputation) {
    newProject("rows", "11");
    EXPECT_EQ(offer().kind, StoredComputation::none);  // not computed yet
    computeAndWrite(0);
    EXPECT_EQ(offer().kind, StoredComputation::none);  // complete
}

TEST_F(ResumeOfferTest, AStoppedComputationOfOtherSettingsOrDataIsNotResumable) {
    struct Change {
        const char* what;
        void (*apply)(ComputationJob&);
    };
    const Change changes[] = {
        {"permutations", [](ComputationJob& j) { j.settings.nbPermutations += 1; }},
        {"seed", [](ComputationJob& j) { j.settings.randomSeed += 1; }},
        {"streams", [](ComputationJob& j) { j.settings.streams = RandomStreams::rows; }},
        {"genotypes", [](ComputationJob& j) { j.data.genotypes.set(0, 0, j.data.genotypes(0, 0) + 1); }},
        {"coordinates", [](ComputationJob& j) { j.data.coordinates(0, 1) += 1; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        newProject("sequence", "11");
        computeAndWrite(9);
        change.apply(job);
        const ResumeOffer o = offer();
        EXPECT_EQ(o.kind, StoredComputation::notResumable);
        EXPECT_NE(o.problem.find("differ"), std::string::npos) << o.problem;
    }
    // Grids that do not hold together with the record.
    newProject("sequence", "11");
    computeAndWrite(9);
    std::string text = slurp(path("p.tnv"));
    const std::size_t second = text.find("\r\n#\r\n");
    ASSERT_NE(second, std::string::npos);
    // The first row of section 2 gone.
    text.erase(second + 5, text.find("\r\n", second + 5) + 2 - (second + 5));
    put(path("p.tnv"), text);
    const ResumeOffer o = offer();
    EXPECT_EQ(o.kind, StoredComputation::notResumable);
    EXPECT_FALSE(o.problem.empty());
    EXPECT_EQ(o.problem.find("Cannot resume"), std::string::npos) << o.problem;
}

}  // namespace
