// The import's functions of the import and export module, loaded on first
// use; an ImportError names the module and the reason when it cannot be.
#include "genotypes/import_module.h"

#include "common/io_module.h"

namespace {

const ImportModuleFunctions& functions() {
    std::string error;
    using Entry = const ImportModuleFunctions* (*)();
    void* entry = ioModuleEntry(kImportModuleEntry, error);
    if (entry == nullptr) throw ImportError(error);
    return *reinterpret_cast<Entry>(entry)();
}

}  // namespace

bool looksLikeVcf(const std::string& path) { return functions().looksLikeVcf(path); }

ImportedGenotypes importVcf(const std::string& path) { return functions().importVcf(path); }

ResolvedCoordinates resolveCoordinates(const ImportedGenotypes& data,
                                       const CoordinateOptions& options,
                                       const std::string& sourcePath) {
    return functions().resolveCoordinates(data, options, sourcePath);
}
