// The unit of a coordinate system from its WKT, read with GDAL's OGR (part
// of the import and export module, tarnivo-io).
#include <cpl_conv.h>
#include <cpl_error.h>
#include <ogr_srs_api.h>

#include <cmath>

#include "maps/map_units.h"

CoordinateUnit wktCoordinateUnit(const std::string& wkt) {
    CoordinateUnit unit = CoordinateUnit::unknown;
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    std::string copy = wkt;
    char* cursor = &copy[0];
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const OGRErr status = OSRImportFromWkt(srs, &cursor);
    CPLPopErrorHandler();
    if (status == OGRERR_NONE) {
        if (OSRIsGeographic(srs)) {
            unit = CoordinateUnit::degrees;
        } else if (OSRIsProjected(srs)) {
            char* name = nullptr;
            const double toMetres = OSRGetLinearUnits(srs, &name);
            if (std::fabs(toMetres - 1.0) < 1e-12) unit = CoordinateUnit::metres;
        }
    }
    OSRDestroySpatialReference(srs);
    return unit;
}
