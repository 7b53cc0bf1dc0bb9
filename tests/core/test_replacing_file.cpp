// The one writer of files: a temporary file beside the target, flushed,
// renamed over it; the target's permissions and links kept; nothing left
// behind, and the old file intact, when it fails.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "common/replacing_file.h"
#include "tests/support/scratch_folder.h"

namespace {

using support::put;
using support::slurp;

// A fixture listing and inspecting the scratch folder, so a test can see exactly which files a
// write left behind.
class ReplacingFileTest : public support::ScratchFolderTest {
protected:
    // The names in the scratch folder (the CLI's own output files left out).
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        DIR* dir = opendir(dir_.c_str());
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // Names starting with ".cli-" are skipped. Sorting makes the comparisons independent
            // of readdir's order.
            if (name != "." && name != ".." && name.compare(0, 5, ".cli-") != 0)
                out.push_back(name);
        }
        closedir(dir);
        std::sort(out.begin(), out.end());
        return out;
    }
    unsigned mode(const std::string& name) const {
        struct stat info;
        // Returns the permission and special bits, or 0 if the file cannot be stat'ed.
        return stat(path(name).c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }
};

TEST_F(ReplacingFileTest, ReplacesKeepingPermissionsAndLinks) {
    std::string reason;
    ASSERT_TRUE(replaceFileContents(path("new.txt"), "one", reason)) << reason;
    EXPECT_EQ("one", slurp(path("new.txt")));
    // umask returns the previous mask while setting a new one, so calling it twice reads the mask
    // and puts it back.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(0666u & ~mask, mode("new.txt"));

    put(path("old.txt"), "before");
    ASSERT_EQ(0, chmod(path("old.txt").c_str(), 0640));
    ASSERT_TRUE(replaceFileContents(path("old.txt"), "after", reason)) << reason;
    EXPECT_EQ("after", slurp(path("old.txt")));
    EXPECT_EQ(0640u, mode("old.txt"));

    // The link target is relative and resolves within the link's own folder. Writing through the
    // link must change old.txt and create no third file.
    ASSERT_EQ(0, symlink("old.txt", path("link.txt").c_str()));
    ASSERT_TRUE(replaceFileContents(path("link.txt"), "through", reason)) << reason;
    struct stat info;
    ASSERT_EQ(0, lstat(path("link.txt").c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ("through", slurp(path("old.txt")));
    EXPECT_EQ((std::vector<std::string>{"link.txt", "new.txt", "old.txt"}), names());
}

// Each refusal leaves old.txt's contents and the folder's names exactly as they were.
TEST_F(ReplacingFileTest, RefusalsLeaveEverythingAsItWas) {
    put(path("old.txt"), "before");
    ASSERT_EQ(0, mkdir(path("folder").c_str(), 0700));
    const struct {
        const char* name;
        std::string target;
        bool replace;
        const char* reason;
    } cases[] = {
        {"a folder", path("folder"), true, "it is a folder"},
        {"an existing file without replace", path("old.txt"), false, "exists already"},
        {"a missing folder", path("none/x.txt"), true, "cannot create a file in the folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_FALSE(replaceFileContents(c.target, "new", reason, c.replace));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ("before", slurp(path("old.txt")));
        EXPECT_EQ((std::vector<std::string>{"folder", "old.txt"}), names());
    }
    // Abandoned before its commit: the temporary file goes, the target stays.
    {
        // After open and write, a temporary file sits beside the target as a third name. Leaving
        // the scope without a commit removes it and leaves the target untouched.
        ReplacingFile file;
        std::string reason;
        ASSERT_TRUE(file.open(path("old.txt"), reason)) << reason;
        ASSERT_TRUE(file.write("half", reason)) << reason;
        EXPECT_EQ(3u, names().size());
    }
    EXPECT_EQ("before", slurp(path("old.txt")));
    EXPECT_EQ((std::vector<std::string>{"folder", "old.txt"}), names());
}

// The project, the import and the exports are written alike: an existing
// file keeps its permissions, and no temporary file is left beside it.
TEST_F(ReplacingFileTest, EveryWriterKeepsTheTargetsPermissions) {
    put(path("example.txt"), slurp(std::string(TARNIVO_SOURCE_DIR) + "/examples/example.txt"));
    put(path("table.csv"), slurp(std::string(TARNIVO_SOURCE_DIR) + "/tests/data/import/beetles.csv"));
    ASSERT_EQ(0, runCli({"new", "example.txt", "p.tnv", "--lines", "4", "--columns", "4",
                         "--permutations", "5", "--seed", "3"})
                     .status);
    const struct {
        const char* target;
        std::vector<std::string> command;
    } cases[] = {
        {"p.tnv", {"compute", "p.tnv", "--threads", "1"}},
        {"map.csv", {"export", "p.tnv", "--output", "map.csv"}},
        {"map.png", {"export", "p.tnv", "--map", "bandwidth", "--output", "map.png"}},
        {"map.asc", {"export", "p.tnv", "--map", "bandwidth", "--output", "map.asc"}},
        {"imported.txt", {"import", "table.csv", "--output", "imported.txt", "--force"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // p.tnv already exists from "new". The other targets are seeded with "old" so that there
        // is a file to replace.
        if (!support::exists(path(c.target))) put(path(c.target), "old");
        ASSERT_EQ(0, chmod(path(c.target).c_str(), 0604));
        const support::CliResult r = runCli(c.command);
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_NE("old", slurp(path(c.target)));
        EXPECT_EQ(0604u, mode(c.target));
        for (const std::string& name : names())
            EXPECT_EQ(std::string::npos, name.find("tmp")) << name;
        for (const std::string& name : names())
            EXPECT_NE('.', name[0]) << name;
    }
}

}  // namespace
