// Failures that no real disk produces on demand: an input/output error at
// the write, at the flush to the disk, at the final rename. This test
// executable puts its own write, fsync and rename in front of the C
// library's; they pass every call through unless a test arms one of them
// to fail once.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "project/project_file.h"
#include "tests/support/scratch_folder.h"

namespace {

enum class Fault { None, Write, Fsync, Rename };
Fault armed = Fault::None;
int armedErrno = EIO;

// Fails the armed call once, with the armed error.
bool failNow(Fault which) {
    if (armed != which) return false;
    armed = Fault::None;
    errno = armedErrno;
    return true;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (failNow(Fault::Write)) return -1;
    return real(fd, buffer, count);
}

extern "C" int fsync(int fd) {
    static auto real = next<int (*)(int)>("fsync");
    if (failNow(Fault::Fsync)) return -1;
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static auto real = next<int (*)(const char*, const char*)>("rename");
    if (failNow(Fault::Rename)) return -1;
    return real(from, to);
}

namespace {

class InjectedFaultTest : public support::ScratchFolderTest {
protected:
    void TearDown() override {
        armed = Fault::None;
        ScratchFolderTest::TearDown();
    }
};

// Each failure point of the writer: false with the system's reason, the
// previous file unchanged, no temporary file left, and the next attempt
// (the disk recovered) writes the project.
TEST_F(InjectedFaultTest, EveryFailurePointOfTheWriterKeepsThePreviousFile) {
    const struct {
        const char* name;
        Fault fault;
        int error;
        const char* reason;
    } cases[] = {
        {"write", Fault::Write, EIO, "writing failed (Input/output error)"},
        {"disk full at write", Fault::Write, ENOSPC, "writing failed (No space left on device)"},
        {"fsync", Fault::Fsync, EIO, "writing to the disk failed (Input/output error)"},
        {"rename", Fault::Rename, EIO, "replacing the file failed (Input/output error)"},
        {"rename across devices", Fault::Rename, EXDEV, "replacing the file failed"},
    };
    ProjectRecord record;
    record.projectName = "injected";
    myMatrix<double> grid(40, 30, 0.25);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = write("p.tnv", "previous contents\r\n");
        armed = c.fault;
        armedErrno = c.error;
        std::string error;
        EXPECT_FALSE(writeProjectFile(target, record, &grid, &grid, "", &error));
        EXPECT_EQ(armed, Fault::None) << "the armed call was not made";
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find("the previous file is unchanged"), std::string::npos) << error;
        EXPECT_EQ(support::slurp(target), "previous contents\r\n");
        EXPECT_EQ(system(("test $(ls -A '" + dir_ + "' | wc -l) -eq 1").c_str()), 0)
            << "a temporary file was left behind";

        EXPECT_TRUE(writeProjectFile(target, record, &grid, &grid, "", &error)) << error;
        ProjectHeader header;
        EXPECT_TRUE(readProjectHeader(target, header, &error)) << error;
        EXPECT_EQ(header.projectName, "injected");
    }
}

}  // namespace
