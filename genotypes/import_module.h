// The import's functions that live in the import and export module
// (common/io_module.h): the VCF/BCF reader and the projection of
// coordinates. genotypes/import_module.cpp forwards the declarations of
// genotypes/import.h to them.
#pragma once

#include <string>

#include "genotypes/import.h"

struct ImportModuleFunctions {
    bool (*looksLikeVcf)(const std::string& path);
    ImportedGenotypes (*importVcf)(const std::string& path);
    ResolvedCoordinates (*resolveCoordinates)(const ImportedGenotypes& data,
                                              const CoordinateOptions& options,
                                              const std::string& sourcePath);
};

// The module's entry that returns them.
constexpr const char* kImportModuleEntry = "tarnivo_io_import_functions";
