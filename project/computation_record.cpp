#include "project/computation_record.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "common/text_file.h"
#include "project/project_file.h"

namespace {

const char* const kPrefix = "#tarnivo-record ";
const char* const kVersion = "1";

// FNV-1a, 32 bits: enough to tell a record line that was edited by hand or
// damaged on its way.
std::uint32_t hashOf(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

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

}  // namespace

std::string formatComputationRecord(const ComputationRecord& record) {
    if (record.empty()) return std::string();
    std::string line = std::string(kPrefix) + kVersion + " next=";
    line += record.complete ? std::string("done")
                            : std::to_string(record.nextLine) + "," +
                                  std::to_string(record.nextCell);
    if (record.hasSeed) line += " seed=" + std::to_string(record.seed);
    return line + " check=" + hex(hashOf(line)) + "\r\n";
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
    if (checkAt == std::string::npos || line.substr(checkAt + 7) != hex(hashOf(line.substr(0, checkAt))))
        return refuse(RecordStatus::damaged, "its record of the computation was changed or damaged");

    ComputationRecord record;
    bool sawNext = false;
    for (std::size_t k = 2; k + 1 < words.size(); ++k) {
        const std::string& word = words[k];
        if (startsWith(word, "next=")) {
            const std::string value = word.substr(5);
            sawNext = true;
            if (value == "done") {
                record.complete = true;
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
        } else {
            return refuse(RecordStatus::unknown,
                          "its record holds \"" + word + "\", unknown to this version of Tarnivo");
        }
    }
    if (!sawNext) return refuse(RecordStatus::damaged, "its record does not say how far it got");
    out = record;
    return RecordStatus::ok;
}

RecordStatus readComputationRecord(const std::string& path, int nbColumns, int nbLines,
                                   ComputationRecord& out, std::string* problem) {
    std::string text;
    if (!readWholeFile(path, text)) {
        out = ComputationRecord();
        return RecordStatus::absent;
    }
    return parseComputationRecord(text, nbColumns, nbLines, out, problem);
}

std::string withoutRecordLine(const std::string& sections) {
    // The last line that is not empty, when it starts with "#" and is not
    // a section mark.
    std::size_t end = sections.size();
    while (end > 0 && (sections[end - 1] == '\n' || sections[end - 1] == '\r')) --end;
    const std::size_t lineStart = sections.find_last_of("\r\n", end == 0 ? 0 : end - 1);
    const std::size_t begin = lineStart == std::string::npos ? 0 : lineStart + 1;
    std::size_t last = end;
    while (last > begin && (sections[last - 1] == ' ' || sections[last - 1] == '\t')) --last;
    if (begin >= last || sections[begin] != '#' || last - begin == 1) return sections;
    return sections.substr(0, begin);
}
