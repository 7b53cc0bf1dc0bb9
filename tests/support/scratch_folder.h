// Helpers of the core tests: a private folder per test, whole-file I/O,
// and running tarnivo-cli as a child process with optional limits.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace support {

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void put(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    // The stream is closed before checking, so buffered write failures are seen. A failing ASSERT
    // here only leaves put, so the calling test continues.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

struct CliResult {
    int status = -1;
    std::string out, err;
};

struct CliOptions {
    long fileSizeLimit = 0;          // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
    std::string tmpdir;              // TMPDIR of the child when not empty
};

// A fresh folder per test, removed afterwards.
class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tnv-test-XXXXXX";
        // mkdtemp rewrites the XXXXXX in the writable array itself, which is why dir_ is taken
        // from pattern.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // Mounts are released before removal. chmod restores permissions a test may have removed
        // so that rm can delete everything.
        for (const std::string& m : mounts_) (void)system(("umount '" + m + "' 2>/dev/null").c_str());
        (void)system(("chmod -R u+rwx '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'").c_str());
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) {
        put(path(name), bytes);
        return path(name);
    }

    // Mounts a tmpfs of `bytes` bytes at dir/name; false where mounting is
    // not permitted (not root, or a container without the capability).
    bool mountSmallDisk(const std::string& name, long bytes) {
        const std::string where = path(name);
        // This fails if the folder already exists, without mounting.
        if (mkdir(where.c_str(), 0700) != 0) return false;
        const std::string command = "mount -t tmpfs -o size=" + std::to_string(bytes) +
                                    " tarnivo-test '" + where + "' 2>/dev/null";
        if (system(command.c_str()) != 0) return false;
        // The mount is recorded so TearDown unmounts it.
        mounts_.push_back(where);
        return true;
    }

    // Starts tarnivo-cli in the scratch folder, its output going to files.
    pid_t startCli(const std::vector<std::string>& args, const CliOptions& options = {}) {
        const std::string out = path(".cli-stdout"), err = path(".cli-stderr");
        const pid_t pid = fork();
        if (pid == 0) {
            // The child's own exit codes, 99 for chdir and 98 for execv, reach the test as
            // CliResult.status.
            if (chdir(dir_.c_str()) != 0) _exit(99);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            if (!options.tmpdir.empty()) setenv("TMPDIR", options.tmpdir.c_str(), 1);
            if (options.fileSizeLimit > 0) {
                // With SIGXFSZ ignored, writes beyond the limit fail with an error instead of
                // killing the child. The limit applies to the child only.
                signal(SIGXFSZ, SIG_IGN);
                rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                             static_cast<rlim_t>(options.fileSizeLimit)};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // execv wants mutable char pointers, so the arguments are copied and argv[0] is the
            // program path.
            std::vector<std::string> copy = args;
            std::string program = TARNIVO_CLI_PATH;
            std::vector<char*> argv{&program[0]};
            for (std::string& a : copy) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // _exit skips the parent's atexit handlers and buffered streams inherited by the
            // child.
            _exit(98);
        }
        return pid;
    }
    CliResult finishCli(pid_t pid) {
        CliResult r;
        int status = 0;
        waitpid(pid, &status, 0);
        // A signal gives 128 plus its number, so SIGKILL reports 137.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // The files are read after waitpid, so they hold the child's complete output.
        r.out = slurp(path(".cli-stdout"));
        r.err = slurp(path(".cli-stderr"));
        return r;
    }
    CliResult runCli(const std::vector<std::string>& args, const CliOptions& options = {}) {
        return finishCli(startCli(args, options));
    }
    // Polls until `ready` holds or the time is up.
    static bool waitFor(const std::function<bool()>& ready, int seconds = 120) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // ready is checked before the deadline, every 2 ms.
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Set in SetUp, and removed in TearDown.
    std::string dir_;
    std::vector<std::string> mounts_;
};

}  // namespace support
