// Both maps as a CSV table: "x,y,bandwidth,statistic" (the names carry the
// units when the coordinate system is known: "easting_m,northing_m,
// bandwidth_m,statistic"), one line per cell, cells not computed or outside
// the sampled area left empty, "." decimal point whatever the locale,
// every value with the digits that read back to the same double.
#pragma once

#include <string>

#include "maps/map_source.h"

std::string formatMapTable(const MapSource& source);

// Writes the table to `path` through a temporary file; false with a message.
bool exportMapTable(const MapSource& source, const std::string& path, std::string& error);
