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
    static const ExportModuleFunctions functions = {
        [](const FigureLayout& l, const MapSource& s, int x) { return l.cellCentreX(s, x); },
        [](const FigureLayout& l, const MapSource& s, int y) { return l.cellCentreY(s, y); },
        [](const FigureLayout& l, const ColourScale& scale, double value) {
            return l.legendY(scale, value);
        },
        &figureLayout,
        &figureScale,
        &shownValue,
        &scaleBarLength,
        &figureSurfaceSize,
        &drawMapFigure,
        &figureTitle,
        &exportMapFigure,
        &autoContourValues,
        &parseContourValues,
        &exportMapContours,
        &reportSummary,
        &exportReport,
        &rasterCrsWkt,
        &exportMapRaster,
        &wktCoordinateUnit,
    };
    return &functions;
}
