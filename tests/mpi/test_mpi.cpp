// tarnivo-mpi end to end under mpirun: the project it writes equals the one
// 'tarnivo-cli compute' writes, byte for byte, for 1, 2 and 3 processes; a
// job killed without warning and resumed; the refusals.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "project/computation_record.h"
#include "tests/support/scratch_folder.h"

namespace {

using support::put;
using support::slurp;

// The permutations of a job long enough to be stopped midway (seconds).
constexpr int kLongPermutations = 400;

struct Outcome {
    int status = -1;
    std::string err;
    std::string out;
};

class MpiTest : public support::ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        // Each test starts from the same data.txt: 90 individuals with 10 loci, so 20 allele
        // columns per line.
        put(path("data.txt"), genotypes(90, 10));
    }

    // A genotype file of `individuals` on a 1000 x 1000 area with `loci`
    // loci, from a fixed sequence (a gradient along X and noise).
    static std::string genotypes(int individuals, int loci) {
        // A 32-bit linear congruential sequence with a fixed start, so the file is the same on
        // every run. The unsigned product wraps modulo 2^32, and next() returns 0..999.
        std::uint32_t state = 12345;
        auto next = [&state]() {
            state = state * 1103515245u + 12345u;
            return (state >> 8) % 1000;
        };
        std::string text;
        for (int i = 0; i < individuals; ++i) {
            const int x = static_cast<int>(next()), y = static_cast<int>(next());
            text += "ind" + std::to_string(i) + "\t" + std::to_string(x) + "\t" + std::to_string(y);
            for (int l = 0; l < 2 * loci; ++l) {
                // An individual at x = 200 is 'west' when a draw is below 800. West copies get 100
                // or 102, the others 102 or 104. A draw below 30 (about 3%) makes the allele -1
                // instead, and then no draw is made for the allele value.
                const bool west = static_cast<int>(next()) < 1000 - x;
                const int allele = next() < 30 ? -1 : (west ? 100 : 102) + 2 * (next() % 2);
                text += "\t" + std::to_string(allele);
            }
            text += "\n";
        }
        return text;
    }

    // Starts a program in the scratch folder, in a process group of its
    // own, its stderr going to a file (and its stdout, when outFile is given).
    pid_t start(const std::vector<std::string>& args, const std::string& errFile,
                const std::string& outFile = std::string()) {
        // The stderr file is always under the scratch folder; stdout goes to /dev/null when no
        // outFile is given, so only callers that pass one can read it back.
        const std::string err = path(errFile);
        const std::string outPath = outFile.empty() ? std::string("/dev/null") : path(outFile);
        const pid_t pid = fork();
        // In the child: setpgid(0, 0) gives it a process group of its own. Exit code 99 means
        // chdir failed and 98 means execvp failed, so a test can tell a broken launch from a
        // refusal by the program.
        if (pid == 0) {
            setpgid(0, 0);
            if (chdir(dir_.c_str()) != 0) _exit(99);
            // O_TRUNC empties the files, so a file reused by a later run holds only that run's
            // output.
            const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            // execvp takes non-const char*, so the arguments are copied and pointers into the
            // copies are passed, ended by the null entry execvp requires.
            std::vector<std::string> copy = args;
            std::vector<char*> argv;
            for (std::string& a : copy) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(98);
        }
        return pid;
    }
    Outcome finish(pid_t pid, const std::string& errFile) {
        Outcome r;
        int status = 0;
        waitpid(pid, &status, 0);
        // A normal exit gives its code; otherwise the process is taken as killed and gets 128 plus
        // the signal number, so SIGKILL (9) reads as 137.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.err = slurp(path(errFile));
        return r;
    }
    Outcome cli(const std::vector<std::string>& args) {
        std::vector<std::string> all = {TARNIVO_CLI_PATH};
        all.insert(all.end(), args.begin(), args.end());
        // Every cli call overwrites the same two hidden files, so the output must be read before
        // the next run.
        Outcome r = finish(start(all, ".cli-stderr", ".cli-stdout"), ".cli-stderr");
        r.out = slurp(path(".cli-stdout"));
        return r;
    }
    static std::vector<std::string> mpirun(int processes, const std::vector<std::string>& args) {
        // These mpirun options let -np go past the available slots and let the job start as root.
        std::vector<std::string> all = {MPIEXEC_PATH, "--oversubscribe", "--allow-run-as-root",
                                        "-np", std::to_string(processes), TARNIVO_MPI_PATH};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    Outcome mpi(int processes, const std::vector<std::string>& args) {
        Outcome r = finish(start(mpirun(processes, args), ".mpi-stderr", ".mpi-stdout"),
                           ".mpi-stderr");
        r.out = slurp(path(".mpi-stdout"));
        return r;
    }

    // The grid is always size by size, and every project is built from the data.txt written in
    // SetUp.
    void newProject(const std::string& name, int size, int permutations,
                    const std::string& streams = "rows", const std::string& seed = "7") {
        const Outcome r = cli({"new", "data.txt", name, "--lines", std::to_string(size), "--columns",
                           std::to_string(size), "--permutations", std::to_string(permutations),
                           "--seed", seed, "--streams", streams, "--force"});
        ASSERT_EQ(0, r.status) << r.err;
    }
    // The rows the record of a project says are done (0 without one).
    int rowsDone(const std::string& name, int size) {
        // A project the job has not saved yet has no readable record or no fingerprint, and counts
        // as 0 rows. A complete record counts as every row; otherwise each non-zero entry of
        // rowsDone is one finished row.
        ComputationRecord record;
        if (readComputationRecord(path(name), size, size, record) != RecordStatus::ok ||
            !record.hasFingerprint)
            return 0;
        if (record.complete) return size;
        int done = 0;
        for (char d : record.rowsDone) done += d ? 1 : 0;
        return done;
    }
    // Kills a process and every process below it with SIGKILL.
    static void killTree(pid_t root) { signalTree(root, SIGKILL); }
    // Sends a signal to a process and every process below it, as a
    // terminal's Ctrl-C reaches the whole job (mpirun alone may forward it
    // only after the job has ended).
    static void signalTree(pid_t root, int signal) {
        // The descendants of root are found by scanning /proc again until a pass adds nothing,
        // since a child may be listed before its parent joined the set.
        std::set<pid_t> tree{root};
        for (bool grew = true; grew;) {
            grew = false;
            DIR* proc = opendir("/proc");
            if (proc == nullptr) break;
            while (dirent* entry = readdir(proc)) {
                // atoi gives 0 for entries that are not numbers, such as "self", and those entries
                // are skipped.
                const pid_t pid = std::atoi(entry->d_name);
                if (pid <= 0 || tree.count(pid)) continue;
                std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
                std::string line;
                std::getline(stat, line);
                // Fields are read after the last ')' because the command name in /proc/PID/stat
                // can hold spaces and parentheses; the next two fields are the state and the
                // parent pid.
                const std::size_t close = line.rfind(')');
                if (close == std::string::npos) continue;
                char state = 0;
                int parent = 0;
                if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
                    tree.count(parent)) {
                    tree.insert(pid);
                    grew = true;
                }
            }
            closedir(proc);
        }
        // Signals go out only after the whole tree is collected, so a process forked after the
        // scan is not reached.
        for (pid_t pid : tree) kill(pid, signal);
    }
    // The expected project: a copy computed by tarnivo-cli.
    std::string computedByCli(const std::string& project) {
        // The reference is computed on a copy, so the original project stays uncomputed for the
        // MPI runs.
        put(path("cli-copy.tnv"), slurp(path(project)));
        const Outcome r = cli({"compute", "cli-copy.tnv", "--threads", "2"});
        EXPECT_EQ(0, r.status) << r.err;
        return slurp(path("cli-copy.tnv"));
    }
};

TEST_F(MpiTest, EqualsTarnivoCliForAnyNumberOfProcesses) {
    const int size = 12;
    newProject("fresh.tnv", size, 40);
    const std::string fresh = slurp(path("fresh.tnv"));
    const std::string expected = computedByCli("fresh.tnv");
    // For each process count the uncomputed project is restored first, and the result must match
    // the cli result byte for byte.
    for (int processes : {1, 2, 3}) {
        SCOPED_TRACE(processes);
        put(path("p.tnv"), fresh);
        const Outcome r = mpi(processes, {"p.tnv"});
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("Completed: both maps are stored in p.tnv"))
            << r.err;
        EXPECT_EQ(expected, slurp(path("p.tnv")));
        // Not a terminal: one progress line per saved map column.
        int progressLines = 0;
        // Each match starts at a newline, so a progress line at the very start of stderr would not
        // be counted; with size 12 the count must be 12.
        for (std::size_t at = r.err.find("\nmap column "); at != std::string::npos;
             at = r.err.find("\nmap column ", at + 1))
            ++progressLines;
        EXPECT_EQ(size, progressLines) << r.err;
    }
    // Nothing left to do.
    const Outcome again = mpi(2, {"p.tnv", "--resume"});
    EXPECT_EQ(0, again.status);
    EXPECT_NE(std::string::npos, again.err.find("already complete")) << again.err;
}

TEST_F(MpiTest, AClockSeedIsDrawnOnceForEveryProcess) {
    const int size = 8;
    // Seed "0" is passed to new; the record must then hold the one seed the three processes used.
    newProject("clock.tnv", size, 30, "rows", "0");
    const Outcome r = mpi(3, {"clock.tnv"});
    ASSERT_EQ(0, r.status) << r.err;
    ComputationRecord record;
    ASSERT_EQ(RecordStatus::ok, readComputationRecord(path("clock.tnv"), size, size, record));
    ASSERT_TRUE(record.hasSeed);
    // The same map computed by tarnivo-cli with that seed set.
    newProject("fixed.tnv", size, 30, "rows", std::to_string(static_cast<int>(record.seed)));
    ASSERT_EQ(0, cli({"compute", "fixed.tnv"}).status);
    auto sections = [](const std::string& text) {
        std::size_t at = 0;
        // The first 13 lines and everything from "#tarnivo-record" on are left out of the
        // comparison, so the remaining text differs between the two projects only if the computed
        // maps differ.
        for (int line = 0; line < 13; ++line) at = text.find('\n', at) + 1;
        return text.substr(at, text.find("#tarnivo-record") - at);
    };
    EXPECT_EQ(sections(slurp(path("fixed.tnv"))), sections(slurp(path("clock.tnv"))));
}

TEST_F(MpiTest, KilledAndResumedGivesTheUninterruptedProject) {
    const int size = 40;
    newProject("fresh.tnv", size, kLongPermutations);
    const std::string fresh = slurp(path("fresh.tnv"));
    const std::string expected = computedByCli("fresh.tnv");
    put(path("p.tnv"), fresh);
    const pid_t pid = start(mpirun(3, {"p.tnv"}), ".mpi-stderr");
    // Waiting for one saved row makes the kill land midway. SIGKILL to the whole tree leaves no
    // chance to save, so the asserts check that only rows saved earlier survive.
    ASSERT_TRUE(waitFor([&]() { return rowsDone("p.tnv", size) >= 1; }));
    killTree(pid);
    finish(pid, ".mpi-stderr");
    const int done = rowsDone("p.tnv", size);
    ASSERT_GE(done, 1);
    ASSERT_LT(done, size) << "the job finished before it was killed";
    const std::string stopped = slurp(path("p.tnv"));

    // Other data: refused, the project untouched.
    const std::string data = slurp(path("data.txt"));
    std::string changed = data;
    // The byte after the last tab starts the last allele. The replaced length stops before the
    // final newline, so a line ending "\t102\n" becomes "\t-1\n", and one ending "\t-1\n" becomes
    // "\t100\n".
    const std::size_t last = changed.rfind('\t') + 1;  // the last allele of the last line
    changed.replace(last, changed.size() - 1 - last,
                    changed.compare(last, 2, "-1") == 0 ? "100" : "-1");
    put(path("data.txt"), changed);
    // A resume against changed data must exit 1 and leave the file as it was; data.txt is then put
    // back for the real resume.
    Outcome r = mpi(2, {"p.tnv", "--resume"});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("differ from those it was computed with")) << r.err;
    EXPECT_EQ(stopped, slurp(path("p.tnv")));
    put(path("data.txt"), data);

    r = mpi(2, {"p.tnv", "--resume"});
    EXPECT_EQ(0, r.status) << r.err;
    // Progress is given in cells: with done = 3 rows of 40 columns the message starts "Resuming:
    // 120 of ".
    EXPECT_NE(std::string::npos, r.err.find("Resuming: " + std::to_string(done * size) + " of "))
        << r.err;
    EXPECT_EQ(expected, slurp(path("p.tnv")));
}

TEST_F(MpiTest, StoppedBySigintSavesTheFinishedRows) {
    const int size = 40;
    newProject("fresh.tnv", size, kLongPermutations);
    const std::string expected = computedByCli("fresh.tnv");
    put(path("p.tnv"), slurp(path("fresh.tnv")));
    const pid_t pid = start(mpirun(2, {"p.tnv"}), ".mpi-stderr");
    ASSERT_TRUE(waitFor([&]() { return rowsDone("p.tnv", size) >= 1; }));
    // SIGINT goes to every process, as a terminal's Ctrl-C would reach them. The job must save its
    // finished rows, exit non-zero and report them as a count of the 40 rows.
    signalTree(pid, SIGINT);
    const Outcome stopped = finish(pid, ".mpi-stderr");
    const int done = rowsDone("p.tnv", size);
    ASSERT_LT(done, size) << "the job finished before it was stopped";
    EXPECT_NE(0, stopped.status);
    EXPECT_NE(std::string::npos, stopped.err.find("Stopped: " + std::to_string(done) + " of 40"))
        << stopped.err;
    // Run again without --resume: refused, the rows finished kept.
    const std::string kept = slurp(path("p.tnv"));
    // The product in the expected message is in cells, 40 x 40 = 1600 in all; the run is refused
    // and the saved rows are left unchanged.
    const Outcome plain = mpi(2, {"p.tnv"});
    EXPECT_EQ(1, plain.status);
    EXPECT_NE(std::string::npos,
              plain.err.find("The project p.tnv holds a computation stopped after " +
                             std::to_string(done * size) + " of 1600 cells: --resume continues "
                             "it, --restart starts again."))
        << plain.err;
    EXPECT_EQ(kept, slurp(path("p.tnv")));
    // Resuming with 1 process a job started with 2 must still give the uninterrupted result.
    const Outcome r = mpi(1, {"p.tnv", "--resume"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(expected, slurp(path("p.tnv")));
}

TEST_F(MpiTest, RefusalsOnEveryProcess) {
    newProject("seq.tnv", 6, 20, "sequence");
    const std::string sequence = slurp(path("seq.tnv"));
    newProject("rows.tnv", 6, 20);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 1 is a refusal of the project and 2 a usage error. For --help the empty message is
    // always found, so only the exit status 0 is checked.
    const Case cases[] = {
        {"one sequence", {"seq.tnv"}, 1, "need one stream per map column"},
        {"no project", {"missing.tnv"}, 1, "missing.tnv"},
        {"nothing stopped", {"rows.tnv", "--resume"}, 1, "Cannot resume"},
        {"no argument", {}, 2, "missing PROJECT.tnv"},
        {"two projects", {"rows.tnv", "seq.tnv"}, 2, "too many arguments"},
        {"unknown option", {"rows.tnv", "--threads", "2"}, 2, "unknown option '--threads'"},
        {"help", {"--help"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs with 3 processes, so a refusal must end the whole job with the expected
        // status and message.
        const Outcome r = mpi(3, c.args);
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    }
    // The refused sequence-stream project must be left byte for byte as new wrote it.
    EXPECT_EQ(sequence, slurp(path("seq.tnv")));
}

// The map-wide check's report without its first words, which name the
// project file.
std::string reportBody(const std::string& report) {
    // Without " against" the whole report is returned unchanged.
    const std::size_t at = report.find(" against");
    return at == std::string::npos ? report : report.substr(at);
}

TEST_F(MpiTest, NullCheckEqualsTarnivoCliForAnyNumberOfProcesses) {
    const int size = 6;
    newProject("computed.tnv", size, 30, "sequence");
    ASSERT_EQ(0, cli({"compute", "computed.tnv"}).status);
    const std::string computed = slurp(path("computed.tnv"));
    // The check runs once on the map's own grid and once on a 4 x 5 grid given on the command
    // line.
    for (const std::vector<std::string>& grid :
         {std::vector<std::string>{}, std::vector<std::string>{"--lines", "4", "--columns", "5"}}) {
        SCOPED_TRACE(grid.empty() ? "map's grid" : "own grid");
        put(path("c.tnv"), computed);
        // The single-threaded cli run sets both the expected stdout and the expected project file.
        std::vector<std::string> args = {"null", "c.tnv", "--maps", "7", "--threads", "1"};
        args.insert(args.end(), grid.begin(), grid.end());
        const Outcome one = cli(args);
        ASSERT_EQ(0, one.status) << one.err;
        const std::string expected = slurp(path("c.tnv"));
        for (int processes : {1, 3}) {
            SCOPED_TRACE(processes);
            put(path("c.tnv"), computed);
            std::vector<std::string> mpiArgs = {"c.tnv", "--null", "7"};
            mpiArgs.insert(mpiArgs.end(), grid.begin(), grid.end());
            const Outcome r = mpi(processes, mpiArgs);
            ASSERT_EQ(0, r.status) << r.err;
            EXPECT_EQ(one.out, r.out);
            EXPECT_EQ(expected, slurp(path("c.tnv")));
            EXPECT_NE(std::string::npos, r.err.find("The result is stored in c.tnv")) << r.err;
            // After a finished check no c.tnv.null file may remain; access returns -1 when the
            // file is absent.
            EXPECT_EQ(-1, access(path("c.tnv.null").c_str(), F_OK));
        }
    }
}

TEST_F(MpiTest, NullCheckStoppedAndResumedGivesTheUninterruptedReport) {
    const int size = 10;
    newProject("computed.tnv", size, 100);
    ASSERT_EQ(0, cli({"compute", "computed.tnv"}).status);
    const std::string computed = slurp(path("computed.tnv"));
    const Outcome whole = cli({"null", "computed.tnv", "--maps", "12"});
    ASSERT_EQ(0, whole.status) << whole.err;

    put(path("c.tnv"), computed);
    const pid_t pid = start(mpirun(2, {"c.tnv", "--null", "12"}), ".mpi-stderr");
    // The stop is sent only once c.tnv.null exists, so the check is underway when the interrupt
    // arrives.
    ASSERT_TRUE(waitFor([&]() { return access(path("c.tnv.null").c_str(), F_OK) == 0; }));
    signalTree(pid, SIGINT);
    const Outcome stopped = finish(pid, ".mpi-stderr");
    // If the check ends with status 0, every null map was finished before the stop, and the test
    // is skipped.
    if (stopped.status == 0) GTEST_SKIP() << "every null map was done before the stop";
    EXPECT_NE(std::string::npos, stopped.err.find("--resume' goes on")) << stopped.err;
    // While stopped, the project itself must be unchanged.
    EXPECT_EQ(computed, slurp(path("c.tnv")));

    // The check is resumed with 3 processes after starting with 2. The reports are compared
    // without their first words, which name the project file, because the two runs use different
    // file names.
    const Outcome resumed = mpi(3, {"c.tnv", "--null", "12", "--resume"});
    ASSERT_EQ(0, resumed.status) << resumed.err;
    EXPECT_NE(std::string::npos, resumed.err.find("Resuming: ")) << resumed.err;
    EXPECT_EQ(reportBody(whole.out), reportBody(resumed.out));
}

TEST_F(MpiTest, NullCheckRefusals) {
    newProject("new.tnv", 6, 20);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // A zero K and a bad --fdr are usage errors (status 2). Resuming on an uncomputed project
    // gives the same refusal as starting a check on one.
    const Case cases[] = {
        {"not computed", {"new.tnv", "--null", "5"}, 1, "is not computed yet"},
        {"no K", {"new.tnv", "--null", "0"}, 2, "--null expects a whole number"},
        {"grid without check", {"new.tnv", "--lines", "4"}, 2, "belong to the map-wide check"},
        {"bad rate", {"new.tnv", "--null", "5", "--fdr", "0"}, 2, "--fdr expects"},
        {"nothing to resume", {"new.tnv", "--null", "5", "--resume"}, 1, "is not computed yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = mpi(2, c.args);
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        // No refusal may write anything to stdout.
        EXPECT_EQ("", r.out);
    }
}

}  // namespace
