// The import and export module, tarnivo-io.so: the code that needs GDAL,
// Cairo, PROJ or htslib (the import of VCF/BCF files and the projection of
// coordinates, the figures and the rasters). It is loaded on first use, so
// that a program that needs none of it (checking, creating, computing and
// merging projects) starts without those libraries. It lies in the folder
// "tarnivo" beside libtarnivo.so.0 once installed, beside it in the build
// tree; the environment variable TARNIVO_IO_MODULE may name another file. A build with a static core (the
// sanitized and fuzz builds) has the module's code linked in.
#pragma once

#include <string>

// The module's extern "C" entry `name`, the module loaded first (once per
// process); nullptr with a sentence naming the file and the reason when it
// cannot be loaded or is of another version.
void* ioModuleEntry(const char* name, std::string& error);

// Whether the module's code can be used: loaded (or linked in); false with
// the reason otherwise.
bool ioModuleAvailable(std::string& error);
