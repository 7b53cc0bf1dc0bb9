// What an exported map is drawn from: the two result grids of a project,
// the grid positions, the sampled locations and the settings a legend names.
// No GUI here: the desktop application can fill a MapSource itself and hand
// it to the same exporters.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

    bool computed(int x, int y) const { return !cellComputed || cellComputed(x, y); }
    const std::vector<std::vector<double>>& values(MapKind kind) const {
        return kind == MapKind::Bandwidth ? bandwidth : systemic;
    }
    // The computed values of one map, in no particular order.
    std::vector<double> computedValues(MapKind kind) const;
};

// The grid positions as the computation places them: `count` positions
// evenly spaced from lo to hi, one position in the middle.
std::vector<double> gridPositions(double lo, double hi, int count);

// Reads a project file, its two result sections and the locations of its
// genotype file. false with a message a user can read when the file is not
// a project, has no computed maps, or its sections do not fit its grid.
bool loadMapSource(const std::string& projectPath, MapSource& out, std::string& error);

// The file name's extension in lower case, without the dot ("" when none).
std::string lowerExtension(const std::string& path);
