// The exports' functions of the import and export module, loaded on first
// use. When it cannot be loaded, those that report failures fail with a
// message naming the module and the reason; the others (the figure's
// layout, which measures text with Cairo, and the like) throw it as a
// std::runtime_error.
#include "maps/export_module.h"

#include <stdexcept>

#include "common/io_module.h"

namespace {

// Looks the entry up through ioModuleEntry and calls it to get the table. When the module cannot
// be loaded, it returns null with the reason in error. The table is a static object inside the
// module.
const ExportModuleFunctions* functions(std::string& error) {
    using Entry = const ExportModuleFunctions* (*)();
    void* entry = ioModuleEntry(kExportModuleEntry, error);
    return entry == nullptr ? nullptr : reinterpret_cast<Entry>(entry)();
}

// Used by forwards that have no error parameter: the loader's reason becomes a std::runtime_error,
// so their callers must expect an exception rather than a failed result.
const ExportModuleFunctions& required() {
    std::string error;
    const ExportModuleFunctions* f = functions(error);
    if (f == nullptr) throw std::runtime_error(error);
    return *f;
}

}  // namespace

// FigureLayout's members reach the module through plain function slots that take the layout as
// their first argument.
double FigureLayout::cellCentreX(const MapSource& s, int x) const {
    return required().cellCentreX(*this, s, x);
}
double FigureLayout::cellCentreY(const MapSource& s, int y) const {
    return required().cellCentreY(*this, s, y);
}
double FigureLayout::legendY(const ColourScale& scale, double value) const {
    return required().legendY(*this, scale, value);
}

// Each call looks the table up again through functions; this file keeps no pointer to it.
FigureLayout figureLayout(const MapSource& source, const FigureOptions& options) {
    return required().figureLayout(source, options);
}

ColourScale figureScale(const MapSource& source, const FigureOptions& options) {
    return required().figureScale(source, options);
}

double shownValue(const MapSource& source, MapKind kind, double value) {
    return required().shownValue(source, kind, value);
}

double scaleBarLength(double mapWidth) { return required().scaleBarLength(mapWidth); }

void figureSurfaceSize(const FigureLayout& layout, const FigureOptions& options, bool png,
                       int& width, int& height, double& factor) {
    required().figureSurfaceSize(layout, options, png, width, height, factor);
}

void drawMapFigure(cairo_t* cr, const MapSource& source, const FigureOptions& options,
                   const FigureLayout& layout) {
    required().drawMapFigure(cr, source, options, layout);
}

std::string figureTitle(const MapSource& source, MapKind kind) {
    return required().figureTitle(source, kind);
}

// Forwards that have an error parameter report an unloadable module as false: functions has
// already filled error, and the && skips the call.
bool exportMapFigure(const MapSource& source, const FigureOptions& options,
                     const std::string& path, std::string& error) {
    const ExportModuleFunctions* f = functions(error);
    return f != nullptr && f->exportMapFigure(source, options, path, error);
}

// Unlike parseContourValues and exportMapContours, this forward has no error channel and throws
// when the module is missing.
std::vector<double> autoContourValues(const MapSource& source, MapKind kind, int wanted) {
    return required().autoContourValues(source, kind, wanted);
}

bool parseContourValues(const std::string& text, std::vector<double>& values, bool& automatic,
                        std::string& error) {
    const ExportModuleFunctions* f = functions(error);
    return f != nullptr && f->parseContourValues(text, values, automatic, error);
}

bool exportMapContours(const MapSource& source, MapKind kind, const std::vector<double>& values,
                       const std::string& crs, const std::string& path, std::string& error) {
    const ExportModuleFunctions* f = functions(error);
    return f != nullptr && f->exportMapContours(source, kind, values, crs, path, error);
}

bool reportSummary(const std::string& projectPath, const MapSource& source,
                   std::vector<std::pair<std::string, std::vector<std::string>>>& sections,
                   std::string& error) {
    const ExportModuleFunctions* f = functions(error);
    return f != nullptr && f->reportSummary(projectPath, source, sections, error);
}

bool exportReport(const std::string& projectPath, const ReportOptions& options,
                  const std::string& path, std::string& error) {
    const ExportModuleFunctions* f = functions(error);
    return f != nullptr && f->exportReport(projectPath, options, path, error);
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

// Throws like the figure helpers, so a caller that reads a WKT must be ready for that.
CoordinateUnit wktCoordinateUnit(const std::string& wkt) {
    return required().wktCoordinateUnit(wkt);
}
