// The units of a map and the numbers on its axes and legends: what the
// coordinate system says the coordinates are (metres, degrees or nothing
// known), the names of the axes and of the bandwidth, the values shown for
// coordinates and bandwidths, and the tick values at round steps with texts
// that never use an exponent and never overlap. The map windows, the
// figures, the legends, the status bar and the table's column names all
// take them from here.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum class CoordinateUnit {
    unknown,  // no coordinate system, or one in other units
    metres,   // a projected system in metres (shown in km)
    degrees   // longitude and latitude
};

struct MapUnits {
    CoordinateUnit unit = CoordinateUnit::unknown;
    // The computation's distances are km (geographic mode), whatever the
    // coordinates.
    bool bandwidthInKm = false;

    // "Easting (km)" / "Northing (km)", "Longitude (°E)" / "Latitude (°N)",
    // "X" / "Y".
    std::string axisName(bool isX) const;
    // The name alone: "Easting", "Longitude", "X".
    std::string axisWord(bool isX) const;
    // The unit after a shown coordinate: " km", "°E" / "°N", "".
    std::string axisSuffix(bool isX) const;
    // A coordinate as the axes show it (metres in km).
    double axisValue(double coordinate) const;
    // The factor from coordinates to shown values (0.001 for metres).
    double axisFactor() const;

    // "km", "°" or "coordinate units".
    std::string bandwidthUnit() const;
    // "Bandwidth (km)", "Bandwidth (coordinate units)".
    std::string bandwidthName() const;
    // The factor from computed bandwidths to shown ones (0.001 for metres).
    double bandwidthFactor() const;

    // The table's column names, for values as the computation holds them:
    // "easting_m", "northing_m", "bandwidth_m"; "longitude", "latitude",
    // "bandwidth_km"; "x", "y", "bandwidth".
    std::string tableName(int column) const;  // 0: x, 1: y, 2: bandwidth
};

// The units of a coordinate system given as WKT (empty: none). A geographic
// system gives degrees, a projected one in metres; anything else,
// or WKT that cannot be read, unknown. `geographicMode`: the project
// computes in km on longitudes and latitudes.
MapUnits mapUnitsFromWkt(const std::string& wkt, bool geographicMode);

// A number as text in plain decimal notation (never an exponent), with up
// to `significant` significant digits and no trailing zeros: "5042540",
// "0.00512923", "-3.5", "0".
std::string plainNumber(double value, int significant = 6);

// The texts of tick values at a common step: as many decimals as the
// smallest gap between neighbours needs, no exponent ("0.05", "0.10";
// "5000", "5010"). Each value on its own (plainNumber) when `logarithmic`.
std::vector<std::string> tickTexts(const std::vector<double>& values, bool logarithmic = false);

struct AxisTick {
    double value = 0;  // in shown units
    std::string text;
};

// Ticks of an axis from low to high (shown units) drawn `length` units long:
// values at round steps (1, 2 or 5 times a power of ten), the most of them,
// up to about `most`, whose texts leave at least `gap` between neighbours.
// `extent` gives the room a text takes along the axis (its width on a
// horizontal axis, its height on a vertical one).
std::vector<AxisTick> axisTicks(double low, double high, double length,
                                const std::function<double(const std::string&)>& extent,
                                double gap = 6.0, int most = 8);
