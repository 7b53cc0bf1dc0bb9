#include "fuzz_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

std::string makeScratchDir() {
    // A memory file system when there is one: the targets write a file per
    // input, and a disk would make that the bottleneck.
    std::error_code ec;
    const bool shm = access("/dev/shm", W_OK) == 0 && std::filesystem::is_directory("/dev/shm", ec);
    std::string base = (shm ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) +
                       "/tarnivo-fuzz-XXXXXX";
    if (!mkdtemp(base.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return base;
}

void removeScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(fuzzScratchDir(), ec);
}

}  // namespace

const std::string& fuzzScratchDir() {
    // Never destroyed: the exit handler that removes the folder needs it.
    static const std::string* const dir = [] {
        auto* d = new std::string(makeScratchDir());
        std::atexit(removeScratchDir);
        return d;
    }();
    return *dir;
}

std::string writeScratchFile(const std::string& name, const void* data, size_t size) {
    std::string path = fuzzScratchDir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) fuzzFail("cannot write scratch file %s", path.c_str());
    return path;
}

std::string writeScratchFile(const std::string& name, const std::string& text) {
    return writeScratchFile(name, text.data(), text.size());
}

void fuzzFail(const char* format, ...) {
    std::fprintf(stderr, "\n*** property broken: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    removeScratchDir();
    std::abort();
}
