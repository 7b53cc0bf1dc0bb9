/*
 * Turns a computation's progress into the record line that ends a project file, and reads that
 * line back. recordOfProgress and formatComputationRecord write; parseComputationRecord and
 * progressOfRecord read in the reverse order. Every written line ends in a hash of the text before
 * " check=", and a reader refuses the line as damaged before it looks at any word if that hash
 * does not match. A detailed map-wide check adds its own hashed lines just above the record line.
 * withoutRecordLine strips both the record line and those check lines from the sections before
 * they are written back.
 */
#include "project/computation_record.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/text_file.h"
#include "project/project_file.h"
#include "project/project_reader.h"

namespace {

// The trailing space separates the prefix from the version word, which is compared whole against
// kVersion when parsing.
const char* const kPrefix = "#tarnivo-record ";
const char* const kVersion = "1";

// FNV-1a, 32 bits: enough to tell a record line that was edited by hand or
// damaged on its way.
std::uint32_t hashOf(const std::string& text) {
    // The FNV-1a offset basis. hashBytes uses the same multiplier, so computationFingerprint
    // builds on the same 32-bit scheme.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// Always eight lowercase digits, for example 255 as "000000ff". readHex accepts only that form, so
// an uppercase digit typed by hand fails to read.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

// Accepts only unsigned decimal digits, with no sign and no spaces; leading zeros are allowed.
// With at most 12 digits the value stays below 10^12, so from_chars into a long long cannot
// overflow. The limit is inclusive.
bool readWhole(const std::string& text, long long limit, long long& value) {
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && value <= limit;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Writes the double's raw 64 bits rather than a decimal text, so the value read back by the state=
// parsing is bit for bit the same, NaN included.
std::string hex64(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// Needs exactly `digits` lowercase hex digits. The length check keeps a 64-bit value in range for
// 16 digits, and the callers narrow 8-digit values to 32 bits.
bool readHex(const std::string& text, std::size_t digits, std::uint64_t& value) {
    if (text.size() != digits) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return result.ec == std::errc();
}

// "0-4,7": the rows done, in ranges; "" when none.
std::string rowRanges(const std::vector<char>& done) {
    // For example, done = {1,1,1,0,1} gives "0-2,4", and a lone row gives just its index.
    std::string text;
    const int rows = static_cast<int>(done.size());
    for (int x = 0; x < rows;) {
        if (!done[x]) {
            ++x;
            continue;
        }
        int end = x;
        while (end + 1 < rows && done[end + 1]) ++end;
        if (!text.empty()) text += ",";
        text += std::to_string(x);
        if (end > x) text += "-" + std::to_string(end);
        x = end + 1;
    }
    return text;
}

bool readRowRanges(const std::string& text, int rows, std::vector<char>& done) {
    // The result always has `rows` entries, even when the text is refused. An empty text means no
    // row is done.
    done.assign(rows > 0 ? rows : 0, 0);
    if (text.empty()) return true;
    std::size_t start = 0;
    // Each comma-separated piece must be N or N-M, with N ≤ M < rows. An empty piece, from a
    // leading, doubled or trailing comma, fails readWhole and refuses the whole text.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string range = text.substr(start, comma - start);
        const std::size_t dash = range.find('-');
        long long first = 0, last = 0;
        // When there is no dash, substr(0, npos) is the whole piece, so a single row reads as
        // first == last.
        if (!readWhole(range.substr(0, dash), 1LL << 31, first)) return false;
        last = first;
        if (dash != std::string::npos && !readWhole(range.substr(dash + 1), 1LL << 31, last))
            return false;
        if (last < first || last >= rows) return false;
        for (long long x = first; x <= last; ++x) done[static_cast<std::size_t>(x)] = 1;
        start = comma + 1;
        // Without this break, start would pass text.size() after the last piece, and substr would
        // throw.
        if (comma == text.size()) break;
    }
    return true;
}

// Hashes the object's bytes in memory order. A value therefore hashes differently if its type or
// size changes, and the same value can hash differently on machines of another byte order.
void hashBytes(std::uint32_t& hash, const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t k = 0; k < size; ++k) {
        hash ^= bytes[k];
        hash *= 16777619u;
    }
}

template <class T>
void hashValue(std::uint32_t& hash, T value) {
    hashBytes(hash, &value, sizeof value);
}

void hashMatrix(std::uint32_t& hash, const myMatrix<double>& m) {
    // A matrix without storage hashes as 0 x 0, so it differs from any matrix that has cells but
    // never reads nx or ny of an empty one.
    hashValue(hash, m.hasStorage() ? m.nx : 0);
    hashValue(hash, m.hasStorage() ? m.ny : 0);
    if (!m.hasStorage()) return;
    for (int i = 0; i < m.nx; ++i)
        for (int j = 0; j < m.ny; ++j) hashValue(hash, m(i, j));
}

// "K:S:M:HITS_CELLS:HITS_MEDIAN", the median in its shortest exact text.
std::string nullText(const ComputationRecord::NullCheck& check) {
    // For example, 200 maps, 37 significant cells, median 0.125, 3 and 12 hits give
    // "200:37:0.125:3:12". The median is written as the shortest text that reads back to the same
    // double.
    char median[32];
    const auto result = std::to_chars(median, median + sizeof median, check.median);
    return std::to_string(check.maps) + ":" + std::to_string(check.significant) + ":" +
           std::string(median, result.ptr) + ":" + std::to_string(check.hitsCells) + ":" +
           std::to_string(check.hitsMedian);
}

bool readNullText(const std::string& text, ComputationRecord::NullCheck& check) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        // When there is no further colon, substr with npos takes the rest of the text, so an empty
        // piece is kept and later fails readWhole.
        parts.push_back(text.substr(start, colon == std::string::npos ? colon : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() != 5) return false;
    long long maps = 0, significant = 0, hitsCells = 0, hitsMedian = 0;
    // Needs at least one null map. The two hit counts can never exceed the number of maps, since
    // pCells and pMedian are fractions over maps + 1.
    if (!readWhole(parts[0], 1LL << 30, maps) || !readWhole(parts[1], 1LL << 62, significant) ||
        !readWhole(parts[3], maps, hitsCells) || !readWhole(parts[4], maps, hitsMedian) ||
        maps < 1)
        return false;
    const std::string& m = parts[2];
    double median = 0.0;
    const auto result = std::from_chars(m.data(), m.data() + m.size(), median);
    // The text must be used up completely. The negated comparison refuses NaN as well as negative
    // values, and the upper bound refuses infinity.
    if (m.empty() || result.ec != std::errc() || result.ptr != m.data() + m.size() ||
        !(median >= 0.0) || median > 1e300)
        return false;
    check.maps = static_cast<int>(maps);
    check.significant = significant;
    check.median = median;
    check.hitsCells = static_cast<int>(hitsCells);
    check.hitsMedian = static_cast<int>(hitsMedian);
    return true;
}

// Ends in a space like kPrefix. The head's words are split on single spaces by readCheckLines.
const char* const kCheckPrefix = "#tarnivo-null-check ";

// "0.05": a fraction in its shortest exact text.
std::string shortestText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The hash of a map-wide check's lines: its first line up to " check=", its
// count lines and the record's null= word.
std::uint32_t checkLinesHash(const std::string& head, const std::vector<std::string>& cells,
                             const ComputationRecord::NullCheck& check) {
    // The hash covers the head without its " check=" word, each count line as written (with its
    // trailing space), and the null= text. The five summary numbers therefore cannot be edited
    // apart from the count lines without the check failing.
    std::string text = head;
    for (const std::string& line : cells) text += "\n" + line;
    text += "\n" + nullText(check);
    return hashOf(text);
}

// The lines of a detailed map-wide check, CR LF ended.
std::string checkLines(const ComputationRecord::NullCheck& check) {
    std::string head = std::string(kCheckPrefix) + "1 every=" + std::to_string(check.everyCell) +
                       " fdr=" + shortestText(check.fdr);
    // The grid= word is written only for a grid of the check's own. Its absence is what onMapGrid
    // means on reading.
    if (!check.onMapGrid())
        head += " grid=" + std::to_string(check.gridColumns) + "," + std::to_string(check.gridLines);
    std::vector<std::string> cells;
    if (check.onMapGrid()) {
        // One line per map column: its map lines' counts.
        const std::size_t total = check.cellHits.size();
        // Breaks cellHits into runs of cellLines values, one run per map column, matching the x *
        // cellLines + y layout. A cellLines of 0 writes no count lines at all.
        const std::size_t perLine = check.cellLines > 0 ? static_cast<std::size_t>(check.cellLines) : 0;
        for (std::size_t start = 0; perLine > 0 && start < total; start += perLine) {
            std::string line;
            for (std::size_t c = start; c < start + perLine && c < total; ++c) {
                // Every count is followed by a space, the last one included. The reader stops at
                // the end of the line, so this trailing space yields no extra number.
                line += std::to_string(check.cellHits[c]);
                line += ' ';
            }
            cells.push_back(line);
        }
    }
    std::string out = head + " check=" + hex(checkLinesHash(head, cells, check)) + "\r\n";
    for (const std::string& line : cells) out += line + "\r\n";
    return out;
}

// Reads the lines of a detailed check, lines[first .. end), the first of
// them its head, into `check` (whose five numbers are read already).
bool readCheckLines(const std::vector<std::string>& lines, std::size_t first, std::size_t end,
                    int nbColumns, int nbLines, ComputationRecord::NullCheck& check) {
    // `check.maps` must already come from the null= word, because every= and each count are
    // limited by it.
    const std::string& line = lines[first];
    const std::size_t checkAt = line.rfind(" check=");
    if (checkAt == std::string::npos) return false;
    const std::string head = line.substr(0, checkAt);
    std::vector<std::string> words;
    for (std::size_t start = 0;;) {
        const std::size_t space = head.find(' ', start);
        words.push_back(head.substr(start, space == std::string::npos ? space : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    // A head with an unknown version, or any word other than every=, fdr= and grid=, refuses the
    // detailed lines. The five numbers on the record line stay as read.
    if (words.size() < 2 || words[0] != "#tarnivo-null-check" || words[1] != "1") return false;
    bool sawEvery = false, sawFdr = false;
    for (std::size_t k = 2; k < words.size(); ++k) {
        const std::string& word = words[k];
        long long value = 0;
        if (startsWith(word, "every=")) {
            if (!readWhole(word.substr(6), check.maps, value)) return false;
            check.everyCell = static_cast<int>(value);
            sawEvery = true;
        } else if (startsWith(word, "fdr=")) {
            const std::string text = word.substr(4);
            double fdr = 0.0;
            const auto result = std::from_chars(text.data(), text.data() + text.size(), fdr);
            // The false discovery rate must lie strictly between 0 and 1. The negated comparisons
            // also refuse NaN.
            if (text.empty() || result.ec != std::errc() ||
                result.ptr != text.data() + text.size() || !(fdr > 0.0) || !(fdr < 1.0))
                return false;
            check.fdr = fdr;
            sawFdr = true;
        } else if (startsWith(word, "grid=")) {
            const std::string value2 = word.substr(5);
            const std::size_t comma = value2.find(',');
            long long columns = 0, gridLines = 0;
            if (comma == std::string::npos ||
                !readWhole(value2.substr(0, comma), 1LL << 30, columns) ||
                !readWhole(value2.substr(comma + 1), 1LL << 30, gridLines) || columns < 1 ||
                gridLines < 1)
                return false;
            check.gridColumns = static_cast<int>(columns);
            check.gridLines = static_cast<int>(gridLines);
        } else {
            return false;
        }
    }
    if (!sawEvery || !sawFdr) return false;
    std::vector<std::string> cells(lines.begin() + static_cast<std::ptrdiff_t>(first + 1),
                                   lines.begin() + static_cast<std::ptrdiff_t>(end));
    // The hash is verified before any count is parsed, so a hand-edited count is refused as
    // damage, not read as a number.
    if (line.substr(checkAt + 7) != hex(checkLinesHash(head, cells, check))) return false;
    check.cellHits.clear();
    // On a grid of the check's own no count lines may follow the head. Any line there makes the
    // lines refused.
    if (!check.onMapGrid()) return cells.empty();
    // The lines must match the project's grid: one count line per map column and, further down,
    // nbLines counts per line. A check made before the grid changed is refused.
    if (nbColumns < 1 || nbLines < 1 || cells.size() != static_cast<std::size_t>(nbColumns))
        return false;
    check.cellLines = nbLines;
    check.cellHits.reserve(static_cast<std::size_t>(nbColumns) * nbLines);
    for (const std::string& cellLine : cells) {
        std::size_t pos = 0;
        int count = 0;
        while (pos < cellLine.size()) {
            const std::size_t space = cellLine.find(' ', pos);
            const std::string number =
                cellLine.substr(pos, space == std::string::npos ? space : space - pos);
            long long value = 0;
            if (!readWhole(number, check.maps, value)) return false;
            check.cellHits.push_back(static_cast<int>(value));
            ++count;
            if (space == std::string::npos) break;
            pos = space + 1;
        }
        if (count != nbLines) return false;
    }
    // Only now does the check count as detailed. On every earlier refusal `detailed` stays false,
    // although some fields may be partly set.
    check.detailed = true;
    return true;
}

}  // namespace

std::uint32_t recordHash(const std::string& text) { return hashOf(text); }

std::uint32_t computationFingerprint(const EngineSettings& settings,
                                     const myMatrix<double>& coordinates,
                                     const GenotypeTable& genotypes) {
    // The order and the byte size of each hashed field are part of the fingerprint. Reordering
    // fields or changing a type changes the fingerprint of every existing project.
    std::uint32_t hash = 2166136261u;
    hashValue(hash, settings.nbLines);
    hashValue(hash, settings.nbColumns);
    hashValue(hash, settings.nbPermutations);
    hashValue(hash, settings.confidenceLevel);
    hashValue(hash, settings.precision);
    hashValue(hash, settings.maxBandwidth);
    hashValue(hash, settings.geographic);
    hashValue(hash, settings.seed);
    // The enums are hashed as int, so their numeric values, not their names, enter the
    // fingerprint.
    hashValue(hash, static_cast<int>(settings.streams));
    hashValue(hash, static_cast<int>(settings.resampling));
    hashValue(hash, static_cast<int>(settings.searchStart));
    hashMatrix(hash, coordinates);
    // As the matrix of doubles hashes (2 x individuals rows x loci).
    const bool held = !genotypes.empty();
    hashValue(hash, held ? genotypes.rows() : 0);
    hashValue(hash, held ? genotypes.loci() : 0);
    if (held)
        for (int i = 0; i < genotypes.rows(); ++i)
            for (int j = 0; j < genotypes.loci(); ++j) hashValue(hash, genotypes(i, j));
    return hash;
}

ComputationRecord recordOfProgress(const SweepProgress& progress, const EngineSettings& settings,
                                   bool clockSeed, std::uint32_t fingerprint) {
    ComputationRecord record;
    record.options.streams = settings.streams;
    record.options.resampling = settings.resampling;
    record.options.searchStart = settings.searchStart;
    record.complete = progress.complete;
    record.hasSeed = clockSeed;
    record.seed = settings.seed;
    record.hasFingerprint = true;
    record.fingerprint = fingerprint;
    // A complete record keeps no position, rows or generator state, because
    // formatComputationRecord writes "next=done" and nothing of them.
    if (record.complete) return record;
    // With one stream per row, only the set of rows done is needed to go on. A single sequence
    // needs the exact cell, the generator's words and the two values carried from the previous
    // cell.
    if (settings.streams == RandomStreams::rows) {
        record.rowsDone = progress.rowsDone;
    } else {
        record.nextLine = progress.next.line;
        record.nextCell = progress.next.cell;
        record.hasState = true;
        record.generator = progress.generator;
        record.observedStatistic = progress.observedStatistic;
        record.previousBandwidth = progress.previousBandwidth;
    }
    return record;
}

bool progressOfRecord(const ComputationRecord& record, int nbColumns, SweepProgress& progress,
                      std::string* problem) {
    // Resetting first means fields the record does not set keep SweepProgress's own defaults.
    progress = SweepProgress();
    progress.streams = record.options.streams;
    progress.complete = record.complete;
    if (record.options.streams == RandomStreams::rows) {
        // A complete record marks every row done. An incomplete one must carry exactly one entry
        // per grid row, or resuming is refused.
        progress.rowsDone.assign(nbColumns > 0 ? nbColumns : 0, record.complete ? 1 : 0);
        if (!record.complete) {
            if (record.rowsDone.size() != progress.rowsDone.size()) {
                if (problem != nullptr) *problem = "its record of the rows done does not fit its map";
                return false;
            }
            progress.rowsDone = record.rowsDone;
        }
        return true;
    }
    if (record.complete) return true;
    // Without the saved generator state the sequence cannot be rejoined at the same number, so
    // this refuses to resume rather than restart the random sequence.
    if (!record.hasState) {
        if (problem != nullptr)
            *problem = "it was stopped by a version of Tarnivo that did not record where its "
                       "random sequence stood";
        return false;
    }
    progress.next.line = record.nextLine;
    progress.next.cell = record.nextCell;
    progress.generator = record.generator;
    progress.observedStatistic = record.observedStatistic;
    progress.previousBandwidth = record.previousBandwidth;
    return true;
}

std::string formatComputationRecord(const ComputationRecord& record) {
    // An empty record writes nothing, so a project with nothing to keep saves exactly as it would
    // without records.
    if (record.empty()) return std::string();
    const bool rows = record.options.streams == RandomStreams::rows;
    std::string line = std::string(kPrefix) + kVersion + " next=";
    if (record.complete)
        line += "done";
    else if (rows)
        line += "rows rows=" + rowRanges(record.rowsDone);
    else
        line += std::to_string(record.nextLine) + "," + std::to_string(record.nextCell);
    // Only the non-default values are named. The one-sequence, gene-copies and previous options,
    // the original method's, are what a reader assumes when the words are absent.
    if (rows) line += " streams=" + optionName(record.options.streams);
    if (record.options.resampling != Resampling::geneCopies)
        line += " resampling=" + optionName(record.options.resampling);
    if (record.options.searchStart != SearchStart::previous)
        line += " search-start=" + optionName(record.options.searchStart);
    if (record.sliceCount > 0)
        line += " slice=" + std::to_string(record.sliceIndex) + "/" +
                std::to_string(record.sliceCount);
    if (record.hasSeed) line += " seed=" + std::to_string(record.seed);
    // This word holds 31 words of 8 hex digits, then ":" and 16 digits, then ":" and 16 digits,
    // 282 characters in all. parseComputationRecord checks exactly this length.
    if (!record.complete && !rows && record.hasState) {
        line += " state=";
        for (std::uint32_t word : record.generator) line += hex(word);
        line += ":" + hex64(record.observedStatistic) + ":" + hex64(record.previousBandwidth);
    }
    if (record.hasFingerprint) line += " for=" + hex(record.fingerprint);
    if (record.hasNull) line += " null=" + nullText(record.null);
    const std::string details = record.hasNull && record.null.detailed ? checkLines(record.null)
                                                                        : std::string();
    // The detailed check lines come first, so the record line stays the file's last line. The hash
    // covers the line up to, but not including, " check=".
    return details + line + " check=" + hex(hashOf(line)) + "\r\n";
}

RecordStatus parseComputationRecord(const std::string& text, int nbColumns, int nbLines,
                                    ComputationRecord& out, std::string* problem) {
    out = ComputationRecord();
    const std::vector<std::string> lines = splitLines(text);
    // The last line that is not empty, after the header.
    std::size_t last = lines.size();
    while (last > static_cast<std::size_t>(kHeaderLines) && lines[last - 1].empty()) --last;
    if (last <= static_cast<std::size_t>(kHeaderLines)) return RecordStatus::absent;
    const std::string& line = lines[last - 1];
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    // Not a "#" line, or a section mark.
    if (end == 0 || line[0] != '#' || end == 1) return RecordStatus::absent;

    auto refuse = [&](RecordStatus status, const std::string& why) {
        if (problem != nullptr) *problem = why;
        return status;
    };
    // Any other "#" line at the end counts as a record of an unknown kind. It is reported as
    // unknown, not damaged, so a newer writer's line is not called corrupt.
    if (!startsWith(line, kPrefix)) {
        return refuse(RecordStatus::unknown,
                      "its last line \"" + line.substr(0, 40) +
                          "\" is not a record this version of Tarnivo knows");
    }
    // Words separated by single spaces.
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t space = line.find(' ', start);
        const std::size_t end = space == std::string::npos ? line.size() : space;
        words.push_back(line.substr(start, end - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    if (words.size() < 2 || words[1] != kVersion) {
        return refuse(RecordStatus::unknown,
                      "its record of the computation is of a later version (" +
                          (words.size() > 1 ? words[1] : std::string()) + ")");
    }
    const std::size_t checkAt = line.rfind(" check=");
    // The hash is checked before any word is interpreted. After that, a word that is out of range
    // is still reported as damaged, since the line hashed correctly yet cannot belong to this map.
    if (checkAt == std::string::npos || line.substr(checkAt + 7) != hex(hashOf(line.substr(0, checkAt))))
        return refuse(RecordStatus::damaged, "its record of the computation was changed or damaged");

    ComputationRecord record;
    bool sawNext = false;
    bool rowsNext = false;
    bool sawRows = false;
    // The last word is the check= word already verified, so the loop stops one short of it.
    for (std::size_t k = 2; k + 1 < words.size(); ++k) {
        const std::string& word = words[k];
        if (startsWith(word, "next=")) {
            const std::string value = word.substr(5);
            sawNext = true;
            if (value == "done") {
                record.complete = true;
                continue;
            }
            if (value == "rows") {
                record.complete = false;
                rowsNext = true;
                continue;
            }
            const std::size_t comma = value.find(',');
            long long line2 = 0, cell = 0;
            if (comma == std::string::npos || !readWhole(value.substr(0, comma), 1LL << 31, line2) ||
                !readWhole(value.substr(comma + 1), 1LL << 31, cell) || line2 >= nbColumns ||
                cell >= nbLines) {
                return refuse(RecordStatus::damaged,
                              "its record names a next cell (" + value +
                                  ") outside the map of its settings");
            }
            record.complete = false;
            record.nextLine = static_cast<int>(line2);
            record.nextCell = static_cast<int>(cell);
        } else if (startsWith(word, "seed=")) {
            long long seed = 0;
            if (!readWhole(word.substr(5), 0xFFFFFFFFLL, seed))
                return refuse(RecordStatus::damaged, "its record holds a seed that is not one");
            record.hasSeed = true;
            record.seed = static_cast<std::uint32_t>(seed);
        } else if (startsWith(word, "rows=")) {
            sawRows = true;
            if (!readRowRanges(word.substr(5), nbColumns, record.rowsDone))
                return refuse(RecordStatus::damaged,
                              "its record names rows done outside the map of its settings");
        } else if (startsWith(word, "streams=") &&
                   optionFromName(word.substr(8), record.options.streams)) {
        } else if (startsWith(word, "resampling=") &&
                   optionFromName(word.substr(11), record.options.resampling)) {
        } else if (startsWith(word, "search-start=") &&
                   optionFromName(word.substr(13), record.options.searchStart)) {
        } else if (startsWith(word, "slice=")) {
            const std::string value = word.substr(6);
            const std::size_t slash = value.find('/');
            long long index = 0, count = 0;
            if (slash == std::string::npos || !readWhole(value.substr(0, slash), 1LL << 31, index) ||
                !readWhole(value.substr(slash + 1), 1LL << 31, count) || index < 1 ||
                index > count)
                return refuse(RecordStatus::damaged, "its record names a slice that is not one");
            record.sliceIndex = static_cast<int>(index);
            record.sliceCount = static_cast<int>(count);
        } else if (startsWith(word, "state=")) {
            const std::string value = word.substr(6);
            const std::size_t words31 = 8 * 31;
            std::uint64_t observed = 0, previous = 0;
            // Here words31 is 248. The colons must sit at offsets 248 and 265, with the observed
            // statistic at 249..264 and the previous bandwidth at 266..281.
            bool good = value.size() == words31 + 2 * 17 && value[words31] == ':' &&
                        value[words31 + 17] == ':' &&
                        readHex(value.substr(words31 + 1, 16), 16, observed) &&
                        readHex(value.substr(words31 + 18, 16), 16, previous);
            for (int w = 0; good && w < 31; ++w) {
                std::uint64_t word32 = 0;
                good = readHex(value.substr(8 * w, 8), 8, word32);
                record.generator[w] = static_cast<std::uint32_t>(word32);
            }
            if (!good)
                return refuse(RecordStatus::damaged, "its record of the random sequence is damaged");
            // The bits are copied back unchanged, the inverse of hex64, so the resumed sweep sees
            // exactly the doubles it stopped with.
            std::memcpy(&record.observedStatistic, &observed, sizeof observed);
            std::memcpy(&record.previousBandwidth, &previous, sizeof previous);
            record.hasState = true;
        } else if (startsWith(word, "for=")) {
            std::uint64_t value = 0;
            if (!readHex(word.substr(4), 8, value))
                return refuse(RecordStatus::damaged, "its record's fingerprint is damaged");
            record.hasFingerprint = true;
            record.fingerprint = static_cast<std::uint32_t>(value);
        } else if (startsWith(word, "null=")) {
            if (!readNullText(word.substr(5), record.null))
                return refuse(RecordStatus::damaged, "its record of the map-wide check is damaged");
            record.hasNull = true;
        } else {
            return refuse(RecordStatus::unknown,
                          "its record holds \"" + word + "\", unknown to this version of Tarnivo");
        }
    }
    if (!sawNext) return refuse(RecordStatus::damaged, "its record does not say how far it got");
    const bool rows = record.options.streams == RandomStreams::rows;
    // next=rows is allowed only with streams=rows on an incomplete record, and it needs a rows=
    // word. A record with one sequence that says next=rows is refused.
    if (rowsNext != (rows && !record.complete) || (rowsNext && !sawRows))
        return refuse(RecordStatus::damaged, "its record of the rows done does not hold together");
    // A map-wide check belongs only to a complete map in a whole file, never to a part file of one
    // slice.
    if (record.hasNull && (!record.complete || record.sliceCount > 0))
        return refuse(RecordStatus::damaged, "its record of the map-wide check does not hold together");
    if (record.hasNull) {
        // The lines of a detailed check, right before the record line: the
        // count lines back up to a line that starts with "#".
        std::size_t head = last - 1;
        // The scan walks back over the count lines to the nearest "#" line. If that line is not a
        // check head, for example a section mark, the null check stays not detailed rather than
        // refused.
        while (head > static_cast<std::size_t>(kHeaderLines) && !startsWith(lines[head - 1], "#"))
            --head;
        if (head > static_cast<std::size_t>(kHeaderLines) && startsWith(lines[head - 1], kCheckPrefix) &&
            !readCheckLines(lines, head - 1, last - 1, nbColumns, nbLines, record.null))
            return refuse(RecordStatus::damaged, "its record of the map-wide check is damaged");
    }
    // `out` was reset at the start, so every refusal above leaves it as a default record, complete
    // and without a seed.
    out = record;
    return RecordStatus::ok;
}

RecordStatus readComputationRecord(const std::string& path, int, int, ComputationRecord& out,
                                   std::string* problem) {
    // The record as the file's own settings (lines 10 and 9) place it.
    const ProjectContents contents = readProjectFile(path);
    // The status, record and problem sentence are those readProjectFile found, so a path and its
    // text give the same answer as parseComputationRecord.
    out = contents.record;
    if (problem != nullptr && !contents.recordProblem.empty()) *problem = contents.recordProblem;
    return contents.recordStatus;
}

std::string withoutRecordLine(const std::string& sections) {
    // The last line that is not empty, when it starts with "#" and is not
    // a section mark; then the lines of a map-wide check before it.
    std::size_t end = sections.size();
    while (end > 0 && (sections[end - 1] == '\n' || sections[end - 1] == '\r')) --end;
    // When end is 0 the whole text is line breaks, and the test below returns it unchanged.
    const std::size_t lineStart = sections.find_last_of("\r\n", end == 0 ? 0 : end - 1);
    const std::size_t begin = lineStart == std::string::npos ? 0 : lineStart + 1;
    std::size_t last = end;
    while (last > begin && (sections[last - 1] == ' ' || sections[last - 1] == '\t')) --last;
    // These are the same tests parseComputationRecord uses to decide whether a record is absent.
    // The line break before the record line stays in `kept`.
    if (begin >= last || sections[begin] != '#' || last - begin == 1) return sections;
    std::string kept = sections.substr(0, begin);
    // The check's first line, with nothing but count lines after it.
    const std::size_t head = kept.rfind(kCheckPrefix);
    // The check head is dropped only when it starts a line and no later line starts with "#".
    // Count lines are never mistaken for the head, and a "#tarnivo-null-check " text inside an
    // earlier section is left alone.
    if (head != std::string::npos && (head == 0 || kept[head - 1] == '\n' || kept[head - 1] == '\r') &&
        kept.find("\n#", head) == std::string::npos && kept.find("\r#", head) == std::string::npos)
        kept.erase(head);
    return kept;
}
