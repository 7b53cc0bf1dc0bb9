// The exports' functions of the import and export module, loaded on first
// use; when it cannot be, they fail with a message naming the module and
// the reason.
#include "maps/export_module.h"

#include "common/io_module.h"

namespace {

const ExportModuleFunctions* functions(std::string& error) {
    using Entry = const ExportModuleFunctions* (*)();
    void* entry = ioModuleEntry(kExportModuleEntry, error);
    return entry == nullptr ? nullptr : reinterpret_cast<Entry>(entry)();
}

}  // namespace

bool exportMapFigure(const MapSource& source, const FigureOptions& options,
                     const std::string& path, std::string& error) {
    const ExportModuleFunctions* f = functions(error);
    return f != nullptr && f->exportMapFigure(source, options, path, error);
}

bool rasterCrsWkt(const MapSource& source, const std::string& crs, std::string& wkt,
                  std::string& error) {
    const ExportModuleFunctions* f = functions(error);
    return f != nullptr && f->rasterCrsWkt(source, crs, wkt, error);
}

bool exportMapRaster(const MapSource& source, MapKind kind, const std::string& path,
                     const std::string& crs, std::string& error) {
    const ExportModuleFunctions* f = functions(error);
    return f != nullptr && f->exportMapRaster(source, kind, path, crs, error);
}
