// The entries of the import and export module (tarnivo-io.so), the only
// symbols it exports: its version, and the tables of the functions the
// core forwards to it (genotypes/import_module.h, maps/export_module.h).
// The module is compiled with hidden symbols, so the addresses taken here
// are those of its own definitions.
#include "genotypes/import_module.h"
#include "maps/export_module.h"
#include "tarnivo_version.h"

#define TARNIVO_IO_ENTRY extern "C" __attribute__((visibility("default")))

TARNIVO_IO_ENTRY const char* tarnivo_io_version() { return TARNIVO_VERSION; }

TARNIVO_IO_ENTRY const ImportModuleFunctions* tarnivo_io_import_functions() {
    static const ImportModuleFunctions functions = {&looksLikeVcf, &importVcf,
                                                    &resolveCoordinates};
    return &functions;
}

TARNIVO_IO_ENTRY const ExportModuleFunctions* tarnivo_io_export_functions() {
    static const ExportModuleFunctions functions = {&exportMapFigure, &rasterCrsWkt,
                                                    &exportMapRaster};
    return &functions;
}
