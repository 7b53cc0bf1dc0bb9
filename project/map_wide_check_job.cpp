/*
 * Prepares, saves, merges and reports a map-wide check of a project's computed map against null
 * maps. openMapWideCheck validates the project and the request and fills a MapWideCheckJob, from
 * which makeMapWideCheck builds the check. Progress is kept in a text tally file whose first line
 * carries the job's identity and whose last line is a hash of everything before it.
 * mergeMapWideParts rebuilds the job from the first part's header, adds the finished slices and
 * refuses overlaps or gaps; mapWideReport and storeMapWideResult then present or persist the
 * result.
 */
#include "project/map_wide_check_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "common/replacing_file.h"
#include "common/text_file.h"
#include "project/grid_section.h"
#include "project/project_file.h"
#include "project/settings.h"

namespace {

// Eight zero-padded lowercase hex digits, used for the fingerprint in the identity and for the
// check line.
std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

// to_chars without a format writes the shortest text that reads back to the same double, so rates
// and medians round-trip exactly through the tally file; 0.05 is written "0.05".
std::string shortest(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Only plain digits, at most 12 of them, so no sign, space or long long overflow reaches
// from_chars; "007" reads as 7, while "-1" and "1e3" fail.
bool wholeNumber(const std::string& text, long long limit, long long& value) {
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && value <= limit;
}

// The whole text must parse: "0.5x" fails because ptr stops before the end.
bool decimalNumber(const std::string& text, double& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Splits on each single space and keeps empty words: "a  b" gives "a", "", "b", and an empty line
// gives one empty word, so doubled spaces show up as extra or unknown words.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    for (std::size_t start = 0;;) {
        const std::size_t space = line.find(' ', start);
        out.push_back(line.substr(start, space == std::string::npos ? space : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return out;
}

// A text shorter than the prefix compares unequal, so it gives false.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The identity of a check in its tally file: the project's data, settings
// and seed, K and the grid.
std::string tallyIdentity(const MapWideCheckJob& job) {
    // Two jobs share a tally file only when the project fingerprint, the number of null maps and
    // the check grid (columns, then lines) all match; the rate and the units are not part of it.
    return "for=" + hex32(job.project.fingerprint) + " maps=" + std::to_string(job.settings.maps) +
           " grid=" + std::to_string(job.settings.engine.nbColumns) + "," +
           std::to_string(job.settings.engine.nbLines);
}

// Delegates to replaceFileContents and prefixes its reason with the path.
bool writeFileAtomically(const std::string& path, const std::string& content, std::string& error) {
    std::string reason;
    if (replaceFileContents(path, content, reason)) return true;
    error = "Could not write " + path + ": " + reason;
    return false;
}

// Four significant digits, with exponent form only for very small p: 0.0001234 prints as is,
// 0.00001 as 1e-05.
std::string pText(double p) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", p);
    return text;
}

// Lines come first, singular for 1: gridText(3, 1) gives "1 line and 3 columns".
std::string gridText(int columns, int lines) {
    return std::to_string(lines) + (lines == 1 ? " line" : " lines") + " and " +
           std::to_string(columns) + (columns == 1 ? " column" : " columns");
}

}  // namespace

bool openMapWideCheck(const std::string& path, const MapWideCheckRequest& request,
                      MapWideCheckJob& job, std::string& error, MapWideRefusal* refusal) {
    // The job is reset first, so a refusal at any step leaves nothing from an earlier call.
    job = MapWideCheckJob();
    job.request = request;
    auto refuse = [&](MapWideRefusal why, const std::string& message) {
        if (refusal != nullptr) *refusal = why;
        error = message;
        return false;
    };
    // Stays none whenever true is returned; each refusal overwrites it.
    if (refusal != nullptr) *refusal = MapWideRefusal::none;
    if (!openComputationJob(path, true, job.project, error))
        return refuse(MapWideRefusal::unreadable, error);
    const ComputationJob& p = job.project;
    const ComputationSettings& s = p.settings;
    if (!p.contents.faults.empty())
        return refuse(MapWideRefusal::unreadable, p.contents.damageMessage());
    // A stored record that is unfinished, or still split into slices, blocks the check.
    if (p.storedStatus == RecordStatus::ok && (!p.stored.complete || p.stored.sliceCount > 0))
        return refuse(MapWideRefusal::notComplete,
                      "The map of " + path +
                          " is not complete: finish its computation first, then check it.");
    // Compared only when the stored record carries a fingerprint; a record without one goes on to
    // the grid test.
    if (p.storedStatus == RecordStatus::ok && p.stored.hasFingerprint &&
        p.stored.fingerprint != p.fingerprint)
        return refuse(MapWideRefusal::otherData,
                      "The map of " + path +
                          " was computed from other genotype data or settings: compute it "
                          "again, then check it.");
    // The stored grids must have the project's own shape; they are copied into the job here.
    if (!storedGridsOf(p.contents, s.nbColumns, s.nbLines, job.bandwidth, job.systemic))
        return refuse(MapWideRefusal::notComputed,
                      "The map of " + path + " is not computed yet: compute it first, then check it.");

    // The project is judged before the request, so a damaged or unfinished project is reported
    // even when the request is wrong too.
    if (request.maps < 1 || request.maps > kMaxNullMaps)
        return refuse(MapWideRefusal::badRequest,
                      "The map-wide check needs from 1 to " + std::to_string(kMaxNullMaps) +
                          " null maps, not " + std::to_string(request.maps) + ".");
    // Written with negations so that a NaN rate fails and is refused.
    if (!(request.fdr > 0.0) || !(request.fdr < 1.0))
        return refuse(MapWideRefusal::badRequest,
                      "The false discovery rate must lie above 0 % and below 100 %.");
    // Zero or negative columns or lines mean the map's own grid.
    const int columns = request.columns > 0 ? request.columns : s.nbColumns;
    const int lines = request.lines > 0 ? request.lines : s.nbLines;
    // The product is taken in long long so two large ints cannot overflow before the comparison
    // with kMaxMapCells.
    if (columns < 2 || lines < 2 || static_cast<long long>(columns) * lines > kMaxMapCells)
        return refuse(MapWideRefusal::badRequest,
                      "The grid of a map-wide check needs at least 2 lines and 2 columns and at "
                      "most " + std::to_string(kMaxMapCells) + " cells; " +
                          gridText(columns, lines) + " is not one.");
    // Decides whether the stored bandwidth grid is passed to the check and whether per-cell hits
    // are written, read and reported.
    job.onMapGrid = columns == s.nbColumns && lines == s.nbLines;
    // The engine settings start from the project's and take only the grid and the thread count
    // from the request; the rate stays in job.request.
    job.settings.engine = p.engine;
    job.settings.engine.nbColumns = columns;
    job.settings.engine.nbLines = lines;
    job.settings.engine.threads = request.threads;
    job.settings.maps = request.maps;
    return true;
}

std::unique_ptr<MapWideCheck> makeMapWideCheck(const MapWideCheckJob& job,
                                               MapWideCheckReceiver* receiver) {
    // Off the map's grid a null pointer is passed instead of the stored bandwidth grid.
    return std::make_unique<MapWideCheck>(job.settings, job.project.data.coordinates,
                                          job.project.data.genotypes,
                                          job.onMapGrid ? &job.bandwidth : nullptr, receiver);
}

// The tally file sits beside the project, named by appending ".null".
std::string mapWideProgressPath(const std::string& projectPath) { return projectPath + ".null"; }

std::string formatMapWideTally(const MapWideCheckJob& job, const MapWideTally& tally,
                               int sliceIndex, int sliceCount) {
    // Header: format tag and version 2, the identity, the half-open unit range, the rate, and the
    // slice only when sliceCount > 0; a tally of all 200 null maps on the map's grid reads
    // units=1-201.
    std::string text = "tarnivo-null 2 " + tallyIdentity(job) + " units=" +
                       std::to_string(tally.firstUnit) + "-" + std::to_string(tally.endUnit) +
                       " fdr=" + shortest(job.request.fdr);
    if (sliceCount > 0)
        text += " slice=" + std::to_string(sliceIndex) + "/" + std::to_string(sliceCount);
    text += "\n";
    // Only finished units are written, one line each: unit, significant cells, median.
    for (int unit = tally.firstUnit; unit < tally.endUnit; ++unit) {
        if (!tally.unitDone(unit)) continue;
        const MapMeasures& m = tally.measures[unit - tally.firstUnit];
        text += std::to_string(unit) + " " + std::to_string(m.significant) + " " +
                shortest(m.median) + "\n";
    }
    const int lines = job.settings.engine.nbLines;
    // Cell hits go out in rows of nbLines values, each row starting with "cells"; 100 columns by
    // 50 lines gives 100 rows. The lines > 0 test keeps the step from being zero.
    for (std::size_t start = 0; lines > 0 && start < tally.cellHits.size();
         start += static_cast<std::size_t>(lines)) {
        text += "cells";
        for (std::size_t c = start; c < start + static_cast<std::size_t>(lines) &&
                                    c < tally.cellHits.size();
             ++c)
            text += " " + std::to_string(tally.cellHits[c]);
        text += "\n";
    }
    // The hash covers every character before the check line, header and last newline included.
    return text + "check=" + hex32(recordHash(text)) + "\n";
}

bool writeMapWideTally(const std::string& path, const MapWideCheckJob& job,
                       const MapWideTally& tally, int sliceIndex, int sliceCount,
                       std::string& error) {
    return writeFileAtomically(path, formatMapWideTally(job, tally, sliceIndex, sliceCount), error);
}

// Only the format tag is looked at; the version is not.
bool looksLikeMapWideTally(const std::string& path) {
    std::string text;
    return readWholeFile(path, text) && startsWith(text, "tarnivo-null ");
}

bool readMapWideTally(const std::string& path, const MapWideCheckJob& job, StoredTally& out,
                      std::string& error) {
    std::string text;
    if (!readWholeFile(path, text)) {
        error = path + " cannot be read.";
        return false;
    }
    auto damaged = [&](std::size_t line) {
        error = path + " is damaged (line " + std::to_string(line) + ").";
        return false;
    };
    // A different tag means no tally at all; the right tag with another version number gets its
    // own message.
    if (!startsWith(text, "tarnivo-null ")) {
        error = path + " is not the file of a map-wide check.";
        return false;
    }
    if (!startsWith(text, "tarnivo-null 2 ")) {
        error = path + " was written by another version of Tarnivo.";
        return false;
    }
    // The check line is the last "check=", must start a line, and must equal the hash of all
    // before it plus a newline with nothing after; otherwise the line count from splitLines is
    // reported as damaged.
    const std::size_t checkAt = text.rfind("check=");
    if (checkAt == std::string::npos || (checkAt > 0 && text[checkAt - 1] != '\n') ||
        text.compare(checkAt, std::string::npos,
                     "check=" + hex32(recordHash(text.substr(0, checkAt))) + "\n") != 0)
        return damaged(splitLines(text).size());
    // Lines before the check line; lines[0] is the header, since the text starts with the tag.
    const std::vector<std::string> lines = splitLines(text.substr(0, checkAt));
    // The first line: the identity, then the units, the rate and the slice.
    const std::string identity = "tarnivo-null 2 " + tallyIdentity(job) + " ";
    // Matched as a prefix with its trailing space, so a job with "grid=100,10" cannot accept a
    // file with "grid=100,100".
    if (!startsWith(lines[0], identity)) {
        error = path +
                " is the check of other data, settings, seed, number of null maps or grid.";
        return false;
    }
    StoredTally stored;
    MapWideTally& tally = stored.tally;
    tally.maps = job.settings.maps;
    bool sawUnits = false, sawFdr = false;
    for (const std::string& word : words(lines[0].substr(identity.size()))) {
        if (startsWith(word, "units=")) {
            const std::string value = word.substr(6);
            const std::size_t dash = value.find('-');
            long long first = 0, end = 0;
            // Needs first <= end <= maps + 1; on the map's grid unit 0 is refused.
            if (dash == std::string::npos || !wholeNumber(value.substr(0, dash), kMaxNullMaps + 1, first) ||
                !wholeNumber(value.substr(dash + 1), kMaxNullMaps + 1, end) || first > end ||
                end > job.settings.maps + 1 || first < (job.onMapGrid ? 1 : 0))
                return damaged(1);
            tally.firstUnit = static_cast<int>(first);
            tally.endUnit = static_cast<int>(end);
            sawUnits = true;
        } else if (startsWith(word, "fdr=")) {
            if (!decimalNumber(word.substr(4), stored.fdr) || !(stored.fdr > 0.0) ||
                !(stored.fdr < 1.0))
                return damaged(1);
            sawFdr = true;
        } else if (startsWith(word, "slice=")) {
            const std::string value = word.substr(6);
            const std::size_t slash = value.find('/');
            long long index = 0, count = 0;
            // The slice index runs from 1 to the count, both at most 2^30.
            if (slash == std::string::npos || !wholeNumber(value.substr(0, slash), 1LL << 30, index) ||
                !wholeNumber(value.substr(slash + 1), 1LL << 30, count) || index < 1 ||
                index > count)
                return damaged(1);
            stored.sliceIndex = static_cast<int>(index);
            stored.sliceCount = static_cast<int>(count);
        } else {
            return damaged(1);
        }
    }
    if (!sawUnits || !sawFdr) return damaged(1);
    // Every unit starts as not done; each unit line marks its own.
    tally.done.assign(static_cast<std::size_t>(tally.endUnit - tally.firstUnit), 0);
    tally.measures.assign(tally.done.size(), MapMeasures());
    const long long cells =
        static_cast<long long>(job.settings.engine.nbColumns) * job.settings.engine.nbLines;
    std::size_t k = 1;
    // Unit lines run until the first line starting with "cells" or the end of the lines.
    for (; k < lines.size() && !startsWith(lines[k], "cells"); ++k) {
        const std::vector<std::string> w = words(lines[k]);
        long long unit = 0, significant = 0;
        double median = 0.0;
        if (w.size() != 3 || !wholeNumber(w[0], kMaxNullMaps + 1, unit) ||
            !tally.hasUnit(static_cast<int>(unit)) || tally.unitDone(static_cast<int>(unit)) ||
            !wholeNumber(w[1], cells, significant) || !decimalNumber(w[2], median) ||
            !(median >= 0.0))
            return damaged(k + 1);
        MapMeasures& m = tally.measures[unit - tally.firstUnit];
        m.significant = significant;
        m.median = median;
        // everyCell is derived rather than stored: true when the count equals columns times lines.
        m.everyCell = significant == cells;
        tally.done[unit - tally.firstUnit] = 1;
    }
    // Cell rows are expected only on the map's grid; off it, any line after the unit lines is
    // damage.
    if (job.onMapGrid) {
        tally.cellHits.reserve(static_cast<std::size_t>(cells));
        const int done = tally.unitsDone();
        for (; k < lines.size(); ++k) {
            const std::vector<std::string> w = words(lines[k]);
            if (w.size() != static_cast<std::size_t>(job.settings.engine.nbLines) + 1 ||
                w[0] != "cells")
                return damaged(k + 1);
            for (std::size_t c = 1; c < w.size(); ++c) {
                long long hits = 0;
                // A cell cannot have more hits than the units this tally has finished.
                if (!wholeNumber(w[c], done, hits)) return damaged(k + 1);
                tally.cellHits.push_back(static_cast<int>(hits));
            }
        }
        // The values must number exactly columns times lines.
        if (static_cast<long long>(tally.cellHits.size()) != cells) return damaged(lines.size());
    } else if (k != lines.size()) {
        return damaged(k + 1);
    }
    // out is written only once every line has passed.
    out = std::move(stored);
    return true;
}

namespace {

// K, the grid and the rate that the first line of a tally file names.
bool requestOfTally(const std::string& path, MapWideCheckRequest& request, std::string& error) {
    // Rebuilds the request from the header words maps=, grid= and fdr= alone, ignoring the rest;
    // the hash is checked later, when readMapWideTally reads each part.
    std::string text;
    if (!readWholeFile(path, text)) {
        error = path + " cannot be read";
        return false;
    }
    if (!startsWith(text, "tarnivo-null 2 ")) {
        error = startsWith(text, "tarnivo-null ") ? path + " was written by another version of Tarnivo"
                                                  : path + " is not the part file of a map-wide check";
        return false;
    }
    const std::vector<std::string> lines = splitLines(text);
    bool maps = false, grid = false, fdr = false;
    for (const std::string& word : words(lines[0])) {
        long long value = 0;
        if (startsWith(word, "maps=") && wholeNumber(word.substr(5), kMaxNullMaps, value)) {
            request.maps = static_cast<int>(value);
            maps = true;
        } else if (startsWith(word, "grid=")) {
            const std::string g = word.substr(5);
            const std::size_t comma = g.find(',');
            long long columns = 0, gridLines = 0;
            grid = comma != std::string::npos && wholeNumber(g.substr(0, comma), 1LL << 30, columns) &&
                   wholeNumber(g.substr(comma + 1), 1LL << 30, gridLines);
            request.columns = static_cast<int>(columns);
            request.lines = static_cast<int>(gridLines);
        } else if (startsWith(word, "fdr=")) {
            fdr = decimalNumber(word.substr(4), request.fdr);
        }
    }
    if (!maps || !grid || !fdr) {
        error = path + " is damaged (line 1)";
        return false;
    }
    return true;
}

// "3", "3-5, 9": unit numbers.
std::string unitList(const std::vector<int>& units) {
    // Collapses runs of consecutive ascending numbers: {3, 4, 5, 9} gives "3-5, 9"; beyond 200
    // characters the list stops with ", ...".
    std::string text;
    for (std::size_t k = 0; k < units.size();) {
        std::size_t end = k;
        while (end + 1 < units.size() && units[end + 1] == units[end] + 1) ++end;
        if (!text.empty()) text += ", ";
        text += std::to_string(units[k]);
        if (end > k) text += "-" + std::to_string(units[end]);
        k = end + 1;
        if (text.size() > 200) {
            text += ", ...";
            break;
        }
    }
    return text;
}

}  // namespace

bool mergeMapWideParts(const std::string& projectPath, const std::vector<std::string>& parts,
                       MapWideCheckJob& job, MapWideResult& result, std::string& error) {
    if (parts.empty()) {
        error = "Cannot merge: no part files. " + projectPath + " was not changed.";
        return false;
    }
    MapWideCheckRequest request;
    std::string problem;
    // The first part's header sets the request, so the other parts must match its null maps, grid
    // and rate to pass readMapWideTally.
    if (!requestOfTally(parts[0], request, problem)) {
        error = "Cannot merge: " + problem + ". " + projectPath + " was not changed.";
        return false;
    }
    if (!openMapWideCheck(projectPath, request, job, error)) return false;
    const std::unique_ptr<MapWideCheck> check = makeMapWideCheck(job);
    // The check's empty tally gives the job's full unit range; owner, indexed by unit, records
    // which part supplied each unit for the overlap message.
    MapWideTally total = check->tally();
    std::vector<std::string> owner(static_cast<std::size_t>(total.endUnit), std::string());
    for (const std::string& part : parts) {
        auto refuse = [&](const std::string& why) {
            error = "Cannot merge: " + part + " " + why + ". " + projectPath + " was not changed.";
            return false;
        };
        StoredTally stored;
        if (!readMapWideTally(part, job, stored, problem)) {
            // The trailing period and the leading path are stripped so the reason fits refuse's
            // sentence.
            if (!problem.empty() && problem.back() == '.') problem.pop_back();
            // The sentence names the part first.
            if (startsWith(problem, part + " ")) problem = problem.substr(part.size() + 1);
            return refuse(problem);
        }
        // Only slice part files merge; a tally of a whole run has no slice.
        if (stored.sliceCount == 0)
            return refuse("is not the part file of a slice ('null --slice I/N --output PART')");
        // Compared exactly: both rates were written as round-trip text, so equal rates read back
        // equal.
        if (stored.fdr != job.request.fdr)
            return refuse("asks another false discovery rate than " + parts[0]);
        if (!stored.tally.complete())
            return refuse("is not finished: " + std::to_string(stored.tally.unitsDone()) + " of " +
                          std::to_string(stored.tally.endUnit - stored.tally.firstUnit) +
                          " of its maps are computed (its slice resumed with --resume finishes "
                          "it)");
        // Overlaps are checked before adding, so owner[unit] names the earlier part.
        for (int unit = stored.tally.firstUnit; unit < stored.tally.endUnit; ++unit) {
            if (total.unitDone(unit))
                return refuse("holds null maps that " + owner[unit] +
                              " holds too (the parts overlap)");
        }
        if (!addTally(total, stored.tally)) return refuse("does not fit the check of the others");
        for (int unit = stored.tally.firstUnit; unit < stored.tally.endUnit; ++unit)
            owner[unit] = part;
    }
    std::vector<int> missing;
    for (int unit = total.firstUnit; unit < total.endUnit; ++unit)
        if (!total.unitDone(unit)) missing.push_back(unit);
    if (!missing.empty()) {
        // Unit 0 is named as the map on the check's grid, the others as null maps.
        const bool observed = missing.front() == 0;
        if (observed) missing.erase(missing.begin());
        error = "Cannot merge: no part holds ";
        if (observed) error += "the map on the check's grid";
        if (observed && !missing.empty()) error += " nor ";
        if (!missing.empty())
            error += std::string(missing.size() > 1 ? "null maps " : "null map ") + unitList(missing);
        error += " (a slice missing or not finished). " + projectPath + " was not changed.";
        return false;
    }
    // The merged tally is handed to the check and the result read from it; the project file is not
    // written here.
    check->resumeFrom(total);
    result = check->result();
    return true;
}

ComputationRecord recordWithMapWideResult(const MapWideCheckJob& job,
                                          const MapWideResult& result) {
    const ComputationJob& p = job.project;
    ComputationRecord record;
    // Starts from the stored record when it was read fine, otherwise from the project's options
    // alone, then attaches the null check.
    if (p.storedStatus == RecordStatus::ok) {
        record = p.stored;
    } else {
        record.options = p.record.options;
    }
    ComputationRecord::NullCheck check;
    check.maps = result.maps;
    check.significant = result.observed.significant;
    check.median = result.observed.median;
    check.hitsCells = result.hitsCells;
    check.hitsMedian = result.hitsMedian;
    check.detailed = true;
    check.everyCell = result.everyCell;
    check.fdr = job.request.fdr;
    // Cell hits are kept only on the map's grid; off it, the check's grid size is recorded
    // instead.
    if (job.onMapGrid) {
        check.cellHits = result.cellHits;
        check.cellLines = job.settings.engine.nbLines;
    } else {
        check.gridColumns = job.settings.engine.nbColumns;
        check.gridLines = job.settings.engine.nbLines;
    }
    record.hasNull = true;
    record.null = check;
    return record;
}

bool storeMapWideResult(const MapWideCheckJob& job, const MapWideResult& result,
                        std::string& error) {
    const ComputationRecord record = recordWithMapWideResult(job, result);
    // Rewrites the project file with its record, its stored grids and the record holding the
    // check.
    return writeProjectFile(job.project.projectPath, job.project.record, &job.bandwidth,
                            &job.systemic, std::string(), &error, &record);
}

long long significantCellCount(const MapWideResult& result, double fdr) {
    long long count = 0;
    // No cell hits (off the map's grid) gives 0; otherwise the cells' p-values from hits and maps
    // go through Benjamini-Hochberg at fdr, and the flags are summed.
    if (result.cellHits.empty()) return 0;
    for (unsigned char s : benjaminiHochberg(cellPValues(result.cellHits, result.maps), fdr))
        count += s;
    return count;
}

std::string mapWideReport(const MapWideCheckJob& job, const MapWideResult& result) {
    const EngineSettings& grid = job.settings.engine;
    const long long cells = static_cast<long long>(grid.nbColumns) * grid.nbLines;
    const std::string k = std::to_string(result.maps);
    std::string text = "Map-wide check of " + job.project.projectPath + " against " + k +
                       " null maps (coordinates permuted among the individuals)";
    if (job.onMapGrid) {
        text += ", on the map's grid of " + gridText(grid.nbColumns, grid.nbLines) + ":\n";
    } else {
        text += ", on a grid of its own of " + gridText(grid.nbColumns, grid.nbLines) +
                " (the map's: " +
                gridText(job.project.settings.nbColumns, job.project.settings.nbLines) +
                "; the map was computed again on it):\n";
    }
    text += "  median bandwidth: " + shortest(result.observed.median) +
            "; null maps with a median as small or smaller: " + std::to_string(result.hitsMedian) +
            " of " + k + "; p = " + pText(result.pMedian()) + "\n";
    text += "  significant cells: " + std::to_string(result.observed.significant) + " of " +
            std::to_string(cells) + "; null maps with as many or more: " +
            std::to_string(result.hitsCells) + " of " + k + "; p = " + pText(result.pCells()) +
            "\n";
    text += "  null maps significant in every cell: " + std::to_string(result.everyCell) + " of " +
            k + "\n";
    // %g prints the rate as a percentage: fdr 0.05 gives "5".
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", 100.0 * job.request.fdr);
    // The count per cell is given only on the map's grid, where cell hits are kept.
    if (job.onMapGrid) {
        text += "  cells significant at a false discovery rate of " + std::string(rate) +
                " % (Benjamini-Hochberg over the cells' p-values): " +
                std::to_string(significantCellCount(result, job.request.fdr)) + " of " +
                std::to_string(cells) + "\n";
    } else {
        text += "  cells: p-values cell by cell need the map's own grid\n";
    }
    text += "A small p: the map shows structure; a large p: its patches may be chance.\n";
    return text;
}
