// A map's boundaries as vector layers in a GeoPackage: layer "contours",
// the lines where the map crosses given values (GDAL's contour generator on
// the map's raster, cells not computed or outside the sampled area left
// out), with the value as an attribute named as the table's column
// ("bandwidth_m", "bandwidth", "statistic", ...); layer "samples", the
// sampled locations as points with their identifier, X and Y. Both in the
// project's coordinate system.
#pragma once

#include <string>
#include <vector>

#include "maps/map_source.h"

// Round values between the smallest and the largest shown value of the
// map (in its own units), about `wanted` of them; none when the map is flat.
std::vector<double> autoContourValues(const MapSource& source, MapKind kind, int wanted = 6);

// "V1,V2,..." (plain decimal numbers, signed) or "auto"; false with a
// message otherwise.
bool parseContourValues(const std::string& text, std::vector<double>& values, bool& automatic,
                        std::string& error);

// Writes the GeoPackage through a temporary file. `crs` as for a raster.
// false with a message.
bool exportMapContours(const MapSource& source, MapKind kind, const std::vector<double>& values,
                       const std::string& crs, const std::string& path, std::string& error);
