/*
 * Finds the import and export code at run time. The first request loads the module once per
 * process with dlopen and refuses a file whose tarnivo_io_version differs from the program's own
 * version. Either the handle or the reason is kept, and entries are then looked up by name with
 * dlsym. With TARNIVO_IO_BUILTIN the code is linked in instead: every lookup fails, and the module
 * always counts as available.
 */
#include "common/io_module.h"

#ifndef TARNIVO_IO_BUILTIN
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "tarnivo_version.h"

namespace {

struct Module {
    void* handle = nullptr;
    std::string error;
};

// The module's file: TARNIVO_IO_MODULE, else tarnivo/tarnivo-io.so in the
// folder of the library holding this code (as installed), else
// tarnivo-io.so there (the build tree, where "tarnivo" is the program).
std::string modulePath() {
    const char* chosen = std::getenv("TARNIVO_IO_MODULE");
    if (chosen != nullptr && *chosen != '\0') return chosen;
    Dl_info info{};
    std::string folder = ".";
    // dladdr on a function of this file gives the path of the object that holds it. Without a
    // slash in that path, the folder stays ".".
    if (::dladdr(reinterpret_cast<void*>(&ioModuleEntry), &info) != 0 && info.dli_fname != nullptr) {
        const std::string library = info.dli_fname;
        const std::size_t slash = library.rfind('/');
        if (slash != std::string::npos) folder = library.substr(0, slash);
    }
    const std::string installed = folder + "/tarnivo/tarnivo-io.so";
    const std::string built = folder + "/tarnivo-io.so";
    // The build tree's file is chosen only when the installed file is missing and the build file
    // exists. Otherwise the installed path is returned even when absent, so the dlopen error names
    // it.
    return ::access(installed.c_str(), F_OK) != 0 && ::access(built.c_str(), F_OK) == 0 ? built
                                                                                      : installed;
}

const Module& module() {
    static Module loaded;
    static std::once_flag once;
    // A failure is kept as well, so a missing module is tried once rather than on every call.
    // Concurrent first calls wait for that one load.
    std::call_once(once, [] {
        const std::string path = modulePath();
        // RTLD_NOW resolves every symbol at load, so a module missing one of its libraries fails
        // here rather than in the middle of an export.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = ::dlerror();
            loaded.error = "The import and export module " + path + " cannot be loaded: " +
                           (reason != nullptr ? reason : "unknown reason") + ".";
            return;
        }
        using VersionFunction = const char* (*)();
        auto version = reinterpret_cast<VersionFunction>(::dlsym(handle, "tarnivo_io_version"));
        const std::string found = version != nullptr ? version() : "unknown";
        // A module without the version function counts as "unknown" and is refused like any other
        // mismatch.
        if (found != TARNIVO_VERSION) {
            loaded.error = "The import and export module " + path + " is of version " + found +
                           ", not " + TARNIVO_VERSION + ": install Tarnivo again.";
            ::dlclose(handle);
            return;
        }
        loaded.handle = handle;
    });
    return loaded;
}

}  // namespace

void* ioModuleEntry(const char* name, std::string& error) {
    const Module& m = module();
    if (m.handle == nullptr) {
        error = m.error;
        return nullptr;
    }
    void* entry = ::dlsym(m.handle, name);
    if (entry == nullptr) error = std::string("The import and export module has no entry ") + name + ".";
    return entry;
}

bool ioModuleAvailable(std::string& error) {
    const Module& m = module();
    if (m.handle == nullptr) error = m.error;
    return m.handle != nullptr;
}

#else

void* ioModuleEntry(const char*, std::string& error) {
    error = "The import and export code is linked in: there is no module to load.";
    return nullptr;
}

bool ioModuleAvailable(std::string&) { return true; }

#endif
