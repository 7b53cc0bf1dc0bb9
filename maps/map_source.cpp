/*
 * Turns a computed project file into the MapSource that the map exporters draw from. loadMapSource
 * reads the project and checks, in turn, that it is a project, that its grid has cells, that it is
 * undamaged and holds maps, that its genotype file loads and still matches the stored maps, and
 * that the genotype file holds locations. Only then does it fill the grid positions from the
 * locations' bounding box, the sample points and the units. From a trusted computation record it
 * also fills which cells were reached and the per-cell map-wide significance. The grid-position,
 * extension, units and caption helpers are shared with the other exporters.
 */
#include "maps/map_source.h"

#include "project/computation_record.h"

#include <algorithm>
#include <cctype>

#include "common/number_text.h"
#include "common/text_file.h"
#include "maps/raster_export.h"
#include "tarnivo_version.h"
#include "engine/map_wide_check.h"
#include "genotypes/genotype_file.h"
#include "project/computation_job.h"
#include "project/grid_section.h"
#include "project/project_reader.h"
#include "project/project_file.h"
#include "project/settings.h"

std::vector<double> MapSource::computedValues(MapKind kind) const {
    std::vector<double> out;
    const auto& grid = values(kind);
    // Walks x outer and y inner, skipping cells that are not computed or lie outside the sampled
    // area; an empty grid gives an empty vector.
    for (int x = 0; x < columns; ++x)
        for (int y = 0; y < lines; ++y)
            if (shown(x, y)) out.push_back(grid[x][y]);
    return out;
}

std::vector<double> gridPositions(double lo, double hi, int count) {
    std::vector<double> out;
    if (count <= 0) return out;
    // A single position sits midway: lo 2 and hi 8 give {5}.
    if (count == 1) return {(lo + hi) * 0.5};
    // Both ends are included: lo 0, hi 10 and count 3 give step 5 and positions 0, 5 and 10.
    const double step = (hi - lo) / (count - 1);
    for (int i = 0; i < count; ++i) out.push_back(i * step + lo);
    return out;
}

std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name, as in "out.d/map", so there is no
    // extension; "maps/Map.TIF" gives "tif".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

namespace {

// The per-cell p-values and significance of a map-wide check made on the
// map's grid.
void fillCellSignificance(const ComputationRecord& record, MapSource& source) {
    const ComputationRecord::NullCheck& check = record.null;
    const std::size_t cells = static_cast<std::size_t>(source.columns) * source.lines;
    // Nothing is filled unless the record holds a detailed check made on the map's grid with one
    // hit count per cell; otherwise cellPValue and significant stay empty for a fresh source.
    if (!record.hasNull || !check.detailed || !check.onMapGrid() || check.cellHits.size() != cells)
        return;
    const std::vector<double> p = cellPValues(check.cellHits, check.maps);
    const std::vector<unsigned char> significant = benjaminiHochberg(p, check.fdr);
    source.cellPValue.assign(source.columns, std::vector<double>(source.lines, 0.0));
    source.significant.assign(source.columns, std::vector<unsigned char>(source.lines, 0));
    // c walks the flat per-cell vectors in the same x-outer, y-inner order, so cellHits is read as
    // laid out that way.
    std::size_t c = 0;
    for (int x = 0; x < source.columns; ++x) {
        for (int y = 0; y < source.lines; ++y, ++c) {
            source.cellPValue[x][y] = p[c];
            source.significant[x][y] = significant[c];
        }
    }
    source.significanceFdr = check.fdr;
    source.nullMaps = check.maps;
}

// The first field of every line of a genotype file (its identifiers).
std::vector<std::string> readIdentifiers(const std::string& path) {
    std::vector<std::string> out;
    std::string bytes;
    if (!readWholeFile(path, bytes)) return out;
    for (const std::string& line : splitLines(bytes)) {
        if (line.empty()) continue;
        // The identifier ends at the first tab, space or carriage return, and a line without any
        // of these is kept whole; an unreadable file gives no identifiers.
        out.push_back(line.substr(0, line.find_first_of("\t \r")));
    }
    return out;
}

std::string seedText(const std::string& typed) {
    // A seed that reads as 0 is shown with a note that the clock chooses it; any other seed is
    // shown as the integer read from the text.
    return integerFromText(typed) == 0 ? "0 (the clock)" : std::to_string(integerFromText(typed));
}

}  // namespace

MapUnits projectMapUnits(const std::string& genotypePath, bool geographic) {
    MapSource source;
    source.genotypePath = genotypePath;
    source.geographic = geographic;
    std::string wkt, ignored;
    // When no coordinate system is found, the WKT is left empty, so the units are degrees in
    // geographic mode and unknown otherwise.
    if (!rasterCrsWkt(source, std::string(), wkt, ignored)) wkt.clear();
    return mapUnitsFromWkt(wkt, geographic);
}

std::string settingsCaption(const MapSource& source) {
    std::string out;
    for (const auto& setting : source.settings) {
        if (!out.empty()) out += ", ";
        out += setting.first + " " + setting.second;
    }
    return out;
}

bool loadMapSource(const std::string& projectPath, MapSource& out, std::string& error) {
    const ProjectContents contents = readProjectFile(projectPath);
    if (!contents.isProject) {
        error = contents.firstFault();
        return false;
    }
    const ProjectHeader& header = contents.header;
    ProjectRecord record;
    applyProjectHeader(header, record);
    const ComputationSettings settings = convertSettings(record);
    MapSource source;
    source.projectName = header.projectName;
    source.geographic = header.geographic != 0;
    source.columns = settings.nbColumns;
    source.lines = settings.nbLines;
    // One search step beyond the largest bandwidth: precision 0.5 and maximum 20 give 20.5.
    source.nothingSignificant = settings.precision + settings.maxBandwidth;
    source.precision = settings.precision;
    source.settings = {
        {"permutations", std::to_string(settings.nbPermutations)},
        {"level", plainNumber(settings.confidenceLevel) + " %"},
        {"resampling", optionName(header.options.resampling)},
        {"search start", optionName(header.options.searchStart)},
        {"seed", seedText(header.randomSeed)},
        {"grid", std::to_string(settings.nbColumns) + " x " + std::to_string(settings.nbLines)},
        {"streams", optionName(header.options.streams)},
        {"Tarnivo", tarnivoVersion()},
    };
    if (source.columns <= 0 || source.lines <= 0) {
        error = projectPath + ": the project's grid has no cells.";
        return false;
    }
    if (!contents.faults.empty()) {
        error = contents.damageMessage();
        return false;
    }
    if (!contents.hasMaps) {
        error = projectPath + ": the project has no computed maps; run 'tarnivo-cli compute' first.";
        return false;
    }
    source.bandwidth = contents.bandwidth.grid;
    source.systemic = contents.systemic.grid;

    source.genotypePath = resolveInputPath(projectPath, header.inputFile);
    GenotypeLoad load = loadGenotypeFile(source.genotypePath);
    // The genotype file is required even though the maps are stored, because its locations set
    // where the grid lies.
    if (!load.ok()) {
        error = source.genotypePath + ": the genotype file of the project cannot be read (" +
                (load.readError.empty() ? load.check.caption : load.readError) +
                "); its locations place the grid.";
        return false;
    }
    if (!storedMapsMatch(contents, settings, load.data.coordinates, load.data.genotypes)) {
        error = "The maps of " + projectPath +
                " were computed with other settings or other genotype data than the project "
                "now holds: compute them again ('tarnivo-cli compute " + projectPath + "').";
        return false;
    }
    const myMatrix<double>& c = load.data.coordinates;
    // Column 1 holds X and column 2 holds Y, so fewer than three columns means there are no
    // locations.
    if (!c.hasStorage() || c.nx <= 0 || c.ny < 3) {
        error = source.genotypePath + ": the genotype file holds no locations.";
        return false;
    }
    double minX = c(0, 1), maxX = minX, minY = c(0, 2), maxY = minY;
    for (int i = 0; i < c.nx; ++i) {
        minX = std::min(minX, c(i, 1));
        maxX = std::max(maxX, c(i, 1));
        minY = std::min(minY, c(i, 2));
        maxY = std::max(maxY, c(i, 2));
        source.sampleX.push_back(c(i, 1));
        source.sampleY.push_back(c(i, 2));
    }
    source.sampleIds = readIdentifiers(source.genotypePath);
    // Identifiers are kept only when there is exactly one per location, so no sample is labelled
    // with another's name.
    if (source.sampleIds.size() != source.sampleX.size()) source.sampleIds.clear();
    source.units = projectMapUnits(source.genotypePath, source.geographic);
    // The grid spans the bounding box of the sampled locations.
    source.xs = gridPositions(minX, maxX, source.columns);
    source.ys = gridPositions(minY, maxY, source.lines);
    // The cells a stopped computation did not reach, as its record says; a
    // record that cannot be trusted is not used.
    const ComputationRecord& progress = contents.record;
    const bool recorded = contents.recordStatus == RecordStatus::ok;
    if (recorded && !progress.complete) {
        // The lambda holds its own copy of the record, so it stays valid after contents goes out
        // of scope.
        source.cellComputed = [progress](int x, int y) { return progress.cellComputed(x, y); };
    }
    // A complete but trusted record still supplies significance; an untrusted record supplies
    // neither this nor cellComputed.
    if (recorded) fillCellSignificance(progress, source);
    // out is assigned only here, so it keeps its old content whenever false is returned.
    out = std::move(source);
    return true;
}
