// What an exported map is drawn from: the two result grids of a project,
// the grid positions, the sampled locations and the settings a legend names.
// No GUI here: the desktop application can fill a MapSource itself and hand
// it to the same exporters.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "maps/map_units.h"

enum class MapKind { Bandwidth, Systemic };

struct MapSource {
    std::string projectName;
    bool geographic = false;  // coordinates in degrees, bandwidths in km
    int columns = 0;          // grid positions along X (nbColumns)
    int lines = 0;            // grid positions along Y (nbLines)
    // values[x][y]: x from 0 (smallest X) to columns-1, y from 0 (smallest Y)
    // to lines-1, as the project file's sections hold them.
    std::vector<std::vector<double>> bandwidth, systemic;
    std::vector<double> xs, ys;  // the grid positions
    std::vector<double> sampleX, sampleY;
    // The individuals' identifiers, as the genotype file names them (empty
    // when unknown).
    std::vector<std::string> sampleIds;
    // The units of the coordinates and bandwidths (the project's coordinate
    // system: geographic mode, or the ".prj" beside the genotype file).
    MapUnits units;
    // The step of the bandwidth search (the hull's default margin).
    double precision = 0.0;
    // What makes the map reproducible, as (name, value) pairs in the order a
    // reader wants them: permutations, level, resampling, search start,
    // seed, grid, random streams, the program's version.
    std::vector<std::pair<std::string, std::string>> settings;
    // The bandwidth map's "nothing significant" value: precision + maximum
    // bandwidth.
    double nothingSignificant = 0.0;
    // The genotype file, for a ".prj" beside it.
    std::string genotypePath;
    // The map-wide check cell by cell, when the project holds one made on
    // its map's grid (empty vectors and 0 otherwise), [x][y] as the maps:
    // the cell's p-value (1 + null maps whose bandwidth there is at most
    // the map's) / (nullMaps + 1), and 1 where the cell is significant
    // after the Benjamini-Hochberg procedure at the false discovery rate
    // significanceFdr (a fraction: 0.05 for 5 %) over all cells.
    std::vector<std::vector<double>> cellPValue;
    std::vector<std::vector<unsigned char>> significant;
    double significanceFdr = 0;
    int nullMaps = 0;
    // Whether the cell at (x, y) has been computed; empty: every cell is.
    std::function<bool(int x, int y)> cellComputed;

    // Cells outside the sampled area ([x][y] not 0), masked out of every
    // picture, raster, table and scale; empty: none.
    std::vector<std::vector<unsigned char>> outside;

    bool computed(int x, int y) const { return !cellComputed || cellComputed(x, y); }
    bool isOutside(int x, int y) const { return !outside.empty() && outside[x][y] != 0; }
    // Computed and inside the sampled area: a value to show.
    bool shown(int x, int y) const { return computed(x, y) && !isOutside(x, y); }
    const std::vector<std::vector<double>>& values(MapKind kind) const {
        return kind == MapKind::Bandwidth ? bandwidth : systemic;
    }
    // The shown values of one map (computed, inside the sampled area), in
    // no particular order.
    std::vector<double> computedValues(MapKind kind) const;
};

// The grid positions as the computation places them: `count` positions
// evenly spaced from lo to hi, one position in the middle.
std::vector<double> gridPositions(double lo, double hi, int count);

// Reads a project file, its two result sections and the locations of its
// genotype file. false with a message a user can read when the file is not
// a project, has no computed maps, or its sections do not fit its grid.
bool loadMapSource(const std::string& projectPath, MapSource& out, std::string& error);

// The units of a project's maps: geographic mode, or the coordinate system
// of the ".prj" beside its genotype file (unknown without one, or when it
// cannot be read).
MapUnits projectMapUnits(const std::string& genotypePath, bool geographic);

// The caption line under a figure: the settings as "name value" pairs
// joined by ", ".
std::string settingsCaption(const MapSource& source);

// The file name's extension in lower case, without the dot ("" when none).
std::string lowerExtension(const std::string& path);
