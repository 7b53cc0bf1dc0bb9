// Shared helpers of the fuzz targets: a private scratch folder for the
// files the readers take by path, and a loud failure for broken properties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A folder of this process, removed at exit.
const std::string& fuzzScratchDir();

// Writes bytes to `name` inside the scratch folder and returns its path.
std::string writeScratchFile(const std::string& name, const void* data, size_t size);
std::string writeScratchFile(const std::string& name, const std::string& text);

// Reports a broken property and aborts, so the fuzzer keeps the input.
[[noreturn]] void fuzzFail(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define FUZZ_CHECK(cond, ...)          \
    do {                               \
        if (!(cond)) fuzzFail(__VA_ARGS__); \
    } while (0)
