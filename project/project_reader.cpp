/*
 * Reads a project file in one pass. The bytes are split into lines and the first 13 become the
 * header settings. The lines up to the first "#"-line that is not the section mark hold the two
 * result grids, and the whole text also goes to the record parser. Every problem found goes
 * through one FaultList, which caps how many faults are stored; it must be closed before each
 * return so that its count of dropped faults is appended. The grids are kept only when their
 * reading found no fault, and the ProjectContents methods turn the faults back into sentences.
 */
#include "project/project_reader.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "common/number_text.h"
#include "common/text_file.h"

namespace {

// A line of the text and whether a line end closes it.
struct TextLine {
    std::string text;
    // False only for a final line that the text ends without a line end; readSection reports such
    // a line as cut short.
    bool ended = true;
};

// Splits on "\n", "\r" and "\r\n" alike, a "\r\n" pair counting as one line end: "a\r\nb\nc" gives
// "a" and "b" ended and "c" not ended. Empty text gives no lines, and a text ending in a line end
// gives no empty last line, so lines.size() is the file's line count.
std::vector<TextLine> linesOf(const std::string& text) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    const std::size_t size = text.size();
    for (std::size_t k = 0; k < size; ++k) {
        const char c = text[k];
        if (c != '\n' && c != '\r') continue;
        lines.push_back({std::string(text, start, k - start), true});
        // Skips the "\n" of a "\r\n" pair so that it does not make an empty line.
        if (c == '\r' && k + 1 < size && text[k + 1] == '\n') ++k;
        start = k + 1;
    }
    if (start < size) lines.push_back({std::string(text, start, size - start), false});
    return lines;
}

// Offset just past the line end of line `count` (1-based), or npos.
std::size_t offsetAfterLines(const std::string& text, int count) {
    // Counts line ends by the same rule as linesOf, so the offset agrees with its numbering: count
    // 2 on "a\r\nb\nc" returns 5, the start of "c". The result is npos when the text holds fewer
    // than count line ends.
    int seen = 0;
    const std::size_t size = text.size();
    for (std::size_t k = 0; k < size; ++k) {
        const char c = text[k];
        if (c != '\n' && c != '\r') continue;
        if (c == '\r' && k + 1 < size && text[k + 1] == '\n') ++k;
        if (++seen == count) return k + 1;
    }
    return std::string::npos;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimmedEnd(const std::string& line) {
    std::size_t end = line.size();
    while (end > 0 && isBlank(line[end - 1])) --end;
    return line.substr(0, end);
}

bool isEmptyLine(const std::string& line) { return trimmedEnd(line).empty(); }

// A line "#" (blanks after it allowed): the mark between the two sections.
bool isSectionMark(const std::string& line) { return trimmedEnd(line) == "#"; }

// One number as a section holds it: an optional sign, digits with an
// optional fraction and exponent, and nothing else; finite.
bool sectionNumber(const std::string& word, double& value) {
    std::size_t start = 0;
    // std::from_chars does not accept a leading "+", so it is skipped here; a "-" is left for
    // from_chars to read.
    if (!word.empty() && word[0] == '+') start = 1;
    const char* first = word.data() + start;
    const char* last = word.data() + word.size();
    if (first == last) return false;
    const auto result = std::from_chars(first, last, value);
    // The whole word must be consumed, so "1.5x" fails; from_chars reads "inf" and "nan", which
    // isfinite then refuses.
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

// Splits on runs of spaces and tabs; leading and trailing blanks give no empty words, and a blank
// line gives no words.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && isBlank(line[k])) ++k;
        const std::size_t start = k;
        while (k < line.size() && !isBlank(line[k])) ++k;
        if (k > start) words.push_back(line.substr(start, k - start));
    }
    return words;
}

std::string quoted(const std::string& text) {
    const std::size_t shown = 24;
    // A 30-character word shows as its first 24 characters followed by "...", inside quotes.
    return "\"" + (text.size() > shown ? text.substr(0, shown) + "..." : text) + "\"";
}

std::string plural(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Appends to the fault list it refers to, which must outlive it. add() stores a fault while fewer
// than kMaxFaults - 1 are stored and otherwise only counts it; close() then adds one whole-file
// fault with that count. With kMaxFaults 20 and 25 faults found, 19 are stored and close() adds
// "holds 6 more faults after these", making 20.
class FaultList {
public:
    explicit FaultList(std::vector<ProjectFault>& faults) : faults_(faults) {}
    void add(int line, const std::string& what) {
        if (faults_.size() + 1 < ProjectContents::kMaxFaults) {
            faults_.push_back({line, what});
        } else {
            ++more_;
        }
    }
    void close() {
        if (more_ > 0)
            faults_.push_back({0, "holds " + plural(more_, "more fault", "more faults") +
                                      " after these"});
    }

private:
    std::vector<ProjectFault>& faults_;
    long long more_ = 0;
};

// The map size a header line gives, or 0 when it is not a whole number of
// at least 1.
int mapSize(const std::string& text) {
    // Read as the computation reads it (a fraction dropped).
    if (!isNumberText(text, kSettingWhole)) return 0;
    // Texts that isNumberText refuses, and values of 0 or below, all give 0, which callers read as
    // no usable size.
    const int value = integerFromText(text);
    return value >= 1 ? value : 0;
}

// Reads section `index` (1 or 2) from lines [begin, end) (0-based), each
// line of it a map column of `lines` values; `columns` rows expected.
void readSection(int index, const std::vector<TextLine>& text, std::size_t begin,
                 std::size_t end, int columns, int lines, GridSection& out, FaultList& faults,
                 bool& good) {
    const char* name = index == 1 ? "the bandwidth map (section 1)" : "the systemic map (section 2)";
    // The section starts empty, so on any failure the caller gets a default GridSection rather
    // than part of a grid.
    out = GridSection();
    int rows = 0;
    int lastLine = static_cast<int>(begin);  // 1-based number of the line before the section
    for (std::size_t k = begin; k < end; ++k) {
        const std::string& line = text[k].text;
        // Blank lines are skipped anywhere in the section; they count neither as rows nor as the
        // line a fault is reported on.
        if (isEmptyLine(line)) continue;
        const int number = static_cast<int>(k) + 1;
        lastLine = number;
        // Only the file's last line can lack a line end, so this catches a file cut off inside its
        // final row.
        if (!text[k].ended) {
            faults.add(number, "the file ends inside this line of " + std::string(name) +
                                   ": it was cut short");
            good = false;
        }
        const std::vector<std::string> words = wordsOf(line);
        std::vector<double> row;
        row.reserve(words.size());
        bool numbers = true;
        for (const std::string& word : words) {
            double value = 0.0;
            // The first word that is not a number ends the row, so one bad line gives one fault
            // rather than one per word.
            if (!sectionNumber(word, value)) {
                faults.add(number, quoted(word) + " in " + name + " is not a number");
                numbers = false;
                good = false;
                break;
            }
            row.push_back(value);
        }
        // Every non-empty line counts as a map column, numbers or not, so the count check after
        // the loop still runs on a damaged section.
        ++rows;
        if (numbers && lines > 0 && static_cast<int>(row.size()) != lines) {
            faults.add(number, std::string(name) + ": " +
                                   plural(static_cast<long long>(row.size()), "value", "values") +
                                   " on this line, where a map column holds " +
                                   std::to_string(lines) + " (one per map line, line 9)");
            good = false;
        }
        // good is shared with the caller and with the other section, so once any fault is found,
        // later rows are only counted and checked, never stored.
        if (!good) continue;
        for (std::size_t k = 0; k < row.size(); ++k) {
            const double value = row[k];
            // -1.0 stands for "no value yet" only while the section is
            // empty: a value of -1 itself is the smallest from then on.
            if (out.grid.empty() && k == 0) out.smallest = value;
            else if (out.smallest > value) out.smallest = value;
            if (out.largest < value) out.largest = value;
        }
        out.grid.push_back(std::move(row));
    }
    // With columns 5 and only 3 value lines, the fault goes on the section's last value line and
    // ends with "it ends here".
    if (columns > 0 && rows != columns) {
        faults.add(lastLine, std::string(name) + " holds " +
                                 plural(rows, "map column", "map columns") + " (lines of values)" +
                                 ", where the settings ask for " + std::to_string(columns) +
                                 " (line 10)" + (rows < columns ? ": it ends here" : ""));
        good = false;
    }
    if (!good) {
        out = GridSection();
        return;
    }
    // rows counts the stored rows (map columns) and columns the values in the first of them (map
    // lines).
    out.rows = static_cast<int>(out.grid.size());
    out.columns = out.grid.empty() ? -1 : static_cast<int>(out.grid.front().size());
}

}  // namespace

namespace {

// "PATH, line N: what." or, for the file as a whole, "The file PATH what."
std::string faultSentence(const std::string& path, const ProjectFault& fault) {
    if (fault.line > 0) return path + ", line " + std::to_string(fault.line) + ": " + fault.what + ".";
    return "The file " + path + " " + fault.what + ".";
}

}  // namespace

std::string faultText(const ProjectFault& fault) {
    return (fault.line > 0 ? "line " + std::to_string(fault.line) + ": " : std::string()) +
           fault.what;
}

// Joins one faultSentence per fault with "\n", with no line end after the last; the result is
// empty without faults.
std::string ProjectContents::faultReport() const {
    std::string text;
    for (const ProjectFault& fault : faults) {
        if (!text.empty()) text += "\n";
        text += faultSentence(path, fault);
    }
    return text;
}

std::string ProjectContents::damageMessage() const {
    return "The project file " + path + " is damaged: its maps cannot be used.\n" + faultReport();
}

std::string ProjectContents::firstFault() const {
    if (faults.empty()) return std::string();
    return faultSentence(path, faults.front());
}

// An unreadable file gives readable and isProject false, the system's reason in readError, and a
// single whole-file fault.
ProjectContents readProjectFile(const std::string& path) {
    std::string text, reason;
    if (!readWholeFile(path, text, &reason)) {
        ProjectContents contents;
        contents.path = path;
        contents.readError = reason;
        contents.faults.push_back({0, "cannot be read (" + reason + ")"});
        return contents;
    }
    return parseProjectFile(path, text);
}

ProjectContents parseProjectFile(const std::string& path, const std::string& text) {
    ProjectContents contents;
    contents.path = path;
    // Set here, so a text parsed from memory also counts as a readable file.
    contents.readable = true;
    FaultList faults(contents.faults);
    const std::vector<TextLine> lines = linesOf(text);

    // The header.
    if (lines.size() < static_cast<std::size_t>(kHeaderLines)) {
        // With fewer than 13 lines nothing more is read and isProject stays false.
        faults.add(0, "is not a Tarnivo project file: it has " + std::to_string(lines.size()) +
                          " line(s), whereas a project file begins with 13 lines, the last of "
                          "them \"#\"");
        faults.close();
        return contents;
    }
    if (lines[kHeaderLines - 1].text != "#") {
        faults.add(0, "is not a Tarnivo project file: its line 13 should be \"#\"");
        faults.close();
        return contents;
    }
    contents.isProject = true;
    ProjectHeader& header = contents.header;
    header.projectName = lines[0].text;
    header.inputFile = lines[1].text;
    // Only the exact text "true" sets the flag.
    header.projectFlag = lines[2].text == "true";
    header.geographic = integerFromText(lines[3].text);
    header.nbPermutations = lines[4].text;
    header.confidenceLevel = lines[5].text;
    header.maxBandwidth = lines[6].text;
    header.precision = lines[7].text;
    header.nbLines = lines[8].text;
    header.nbColumns = lines[9].text;
    header.randomSeed = lines[10].text;
    header.delta = lines[11].text;
    const std::size_t after = offsetAfterLines(text, kHeaderLines);
    contents.sectionsText = after == std::string::npos ? std::string() : text.substr(after);

    const int mapLines = mapSize(header.nbLines);
    const int mapColumns = mapSize(header.nbColumns);

    // The record's lines: from the first line after the header that starts
    // with "#" and is not the mark between the sections.
    const std::size_t first = static_cast<std::size_t>(kHeaderLines);
    // Both start at lines.size(), meaning not found.
    std::size_t trailer = lines.size();
    std::size_t mark = lines.size();
    for (std::size_t k = first; k < lines.size(); ++k) {
        const std::string& line = lines[k].text;
        if (line.empty() || line[0] != '#') continue;
        // The first section mark is remembered and passed over; a second mark, or any other
        // "#"-line, becomes the trailer. For values, "#", values, "# ..." after the header, mark
        // is the "#" line and trailer is the "# ..." line.
        if (isSectionMark(line)) {
            if (mark == lines.size()) {
                mark = k;
                continue;
            }
        }
        trailer = k;
        break;
    }

    // The record of the computation.
    std::string& problem = contents.recordProblem;
    // The record parser takes the whole text and the map sizes and finds its own lines; when its
    // status is not ok, the record is reset before returning.
    contents.recordStatus = parseComputationRecord(text, mapColumns, mapLines, contents.record,
                                                   &problem);
    if (contents.recordStatus == RecordStatus::ok) header.options = contents.record.options;
    std::size_t recordLine = lines.size();
    while (recordLine > first && isEmptyLine(lines[recordLine - 1].text)) --recordLine;

    // The sections: lines [first, trailer) hold values, empty lines, and at
    // most one mark.
    bool anyValues = false;
    for (std::size_t k = first; k < trailer; ++k)
        if (!isEmptyLine(lines[k].text) && !isSectionMark(lines[k].text)) anyValues = true;
    // mark < trailer holds exactly when a mark was found, because the scan sets trailer only after
    // the mark. A mark alone still counts as maps, so missing rows get reported.
    contents.hasMaps = anyValues || mark < trailer;

    if (contents.hasMaps) {
        bool good = true;
        const bool sized = mapLines > 0 && mapColumns > 0;
        if (mapLines == 0) {
            faults.add(9, "the map's number of lines " + quoted(header.nbLines) +
                              " is not a whole number of at least 1, so its maps cannot be read");
            good = false;
        }
        if (mapColumns == 0) {
            faults.add(10, "the map's number of columns " + quoted(header.nbColumns) +
                               " is not a whole number of at least 1, so its maps cannot be read");
            good = false;
        }
        const std::size_t end1 = mark < trailer ? mark : trailer;
        readSection(1, lines, first, end1, sized ? mapColumns : 0, sized ? mapLines : 0,
                    contents.bandwidth, faults, good);
        if (mark < trailer) {
            readSection(2, lines, mark + 1, trailer, sized ? mapColumns : 0, sized ? mapLines : 0,
                        contents.systemic, faults, good);
        } else {
            // trailer taken as a 1-based number is the line just before the trailer, or the file's
            // last line when there is no trailer.
            faults.add(static_cast<int>(trailer),
                       "the systemic map (section 2) is missing: no line \"#\" follows the "
                       "bandwidth map");
            good = false;
        }
        // A fault in either section clears both, so neither grid is kept alone.
        if (!good) {
            contents.bandwidth = GridSection();
            contents.systemic = GridSection();
        }
    }

    // The lines after the sections belong to the record.
    if (trailer < lines.size()) {
        const int line = static_cast<int>(recordLine);
        // trailer + 1 is the 1-based number of the second mark's own line.
        if (isSectionMark(lines[trailer].text)) {
            faults.add(static_cast<int>(trailer) + 1,
                       "a second line \"#\" after the settings, where a project file holds "
                       "two sections");
        } else if (contents.recordStatus == RecordStatus::damaged ||
                   contents.recordStatus == RecordStatus::unknown) {
            faults.add(line, problem);
        } else if (contents.recordStatus == RecordStatus::absent) {
            faults.add(static_cast<int>(trailer) + 1,
                       quoted(lines[trailer].text) +
                           " begins a record of the computation that the file does not finish");
        } else if (!contents.record.complete && !contents.hasMaps) {
            faults.add(line, "the record says a computation stopped part-way, but the file "
                             "holds no maps");
        }
    }
    if (contents.recordStatus != RecordStatus::ok) contents.record = ComputationRecord();
    // Must come last, so that the count of dropped faults follows every stored fault. Any fault in
    // the list keeps mapsCanBeShown() false.
    faults.close();
    return contents;
}
