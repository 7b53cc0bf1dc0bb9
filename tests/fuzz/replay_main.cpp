// Runs a fuzz target over stored inputs without libFuzzer: every argument
// is a file or a folder of files, replayed in name order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

// Reads the whole file as raw bytes and hands them to the target once; it returns false only when
// the file cannot be opened, so a broken property, which aborts, ends the run itself.
static bool replayFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

int main(int argc, char** argv) {
    int replayed = 0;
    bool ok = true;
    for (int a = 1; a < argc; ++a) {
        fs::path arg(argv[a]);
        std::error_code ec;
        // With the error code, a path that does not exist is not a folder, so it goes to
        // replayFile, which reports it; folders are read one level deep, regular files only,
        // sorted by path so each run replays the same order.
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(arg))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) {
                // replayFile comes before && so a file that cannot be read does not stop the later
                // files from being replayed.
                ok = replayFile(f) && ok;
                ++replayed;
            }
        } else {
            ok = replayFile(arg) && ok;
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    // No arguments, or only empty folders, count as failure so a run with nothing to replay does
    // not pass.
    if (replayed == 0) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    return ok ? 0 : 1;
}
