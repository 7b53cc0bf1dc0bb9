/*
 * Helpers shared by every importer. AlleleRows stores each individual's alleles as bytes holding
 * allele + 1 until an allele outside -1..254 arrives; it then converts all rows to ints at once
 * and stays wide. The text helpers read a file as lines, split lines into white-space or delimited
 * fields and parse allele numbers. importLocation and importFail build the located ImportError
 * messages the readers throw. normaliseIdentifiers makes a final pass over the identifiers.
 */
#include "genotypes/import_data.h"

#include <algorithm>
#include <climits>
#include <map>

#include "common/text_file.h"

// Decodes each byte row by subtracting the offset of one, reserving the old capacity first. Each
// byte row is freed by the swap as soon as it is copied, so the full narrow and full wide tables
// never exist together.
void AlleleRows::widen() {
    wideRows_.resize(narrowRows_.size());
    for (std::size_t i = 0; i < narrowRows_.size(); ++i) {
        wideRows_[i].reserve(narrowRows_[i].capacity());
        for (std::uint8_t a : narrowRows_[i]) wideRows_[i].push_back(static_cast<int>(a) - 1);
        std::vector<std::uint8_t>().swap(narrowRows_[i]);
    }
    narrowRows_.clear();
    // wide_ is set only here and never cleared, so once widened the rows stay four bytes an
    // allele.
    wide_ = true;
}

void AlleleRows::resize(std::size_t n) {
    if (wide_)
        wideRows_.resize(n);
    else
        narrowRows_.resize(n);
}

// The new row starts empty and is filled through assign, so any widening happens there.
void AlleleRows::push_back(const std::vector<int>& alleles) {
    resize(size() + 1);
    assign(size() - 1, alleles.data(), alleles.data() + alleles.size());
}

void AlleleRows::assign(std::size_t i, const int* first, const int* last) {
    // The whole range is checked before anything is written, so a row is never split across
    // representations. For {3, 300}, every row is widened first, then the row is stored as ints.
    if (!wide_ && !std::all_of(first, last, fitsByte)) widen();
    if (wide_) {
        wideRows_[i].assign(first, last);
        return;
    }
    std::vector<std::uint8_t>& row = narrowRows_[i];
    row.clear();
    row.reserve(static_cast<std::size_t>(last - first));
    // The offset of one maps -1 (missing) to 0 and 254 to 255, exactly the byte's range.
    for (const int* a = first; a != last; ++a) row.push_back(static_cast<std::uint8_t>(*a + 1));
}

void AlleleRows::append(std::size_t i, int allele) {
    if (!wide_ && !fitsByte(allele)) widen();
    if (wide_)
        wideRows_[i].push_back(allele);
    else
        narrowRows_[i].push_back(static_cast<std::uint8_t>(allele + 1));
}

// Returns a copy, decoded when narrow; at() reads one allele without building a row.
std::vector<int> AlleleRows::operator[](std::size_t i) const {
    if (wide_) return wideRows_[i];
    std::vector<int> row;
    row.reserve(narrowRows_[i].size());
    for (std::uint8_t a : narrowRows_[i]) row.push_back(static_cast<int>(a) - 1);
    return row;
}

std::string importLocation(const std::string& path, long line, long column) {
    std::string text = path;
    if (line > 0) text += ": line " + std::to_string(line);
    if (column > 0) text += ", column " + std::to_string(column);
    return text;
}

void importFail(const std::string& path, long line, const std::string& what, long column) {
    throw ImportError(importLocation(path, line, column) + ": " + what);
}

std::vector<std::string> importLines(const std::string& path) {
    std::string bytes, reason;
    if (!readWholeFile(path, bytes, &reason)) {
        throw ImportError(path + ": cannot be read: " + reason);
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    // A NUL byte anywhere makes the file count as not text, checked before any splitting.
    if (bytes.find('\0') != std::string::npos) {
        throw ImportError(path + ": is not a text file (it holds NUL bytes)");
    }
    return splitLines(bytes);
}

std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// Runs of spaces or TABs, leading and trailing ones included, give no empty fields: "  a\t\tb "
// gives {"a", "b"}. Other white space, such as CR, stays inside fields.
std::vector<std::string> whitespaceFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
        if (k >= line.size()) break;
        const std::size_t start = k;
        while (k < line.size() && line[k] != ' ' && line[k] != '\t') ++k;
        fields.push_back(line.substr(start, k - start));
    }
    return fields;
}

// A quote opens quoting only when the field so far is blank. Inside quotes, "" gives one quote and
// a lone quote closes. Every field is trimmed when pushed, quoted text included. A trailing
// delimiter gives a final empty field: a,"b,c", gives {"a", "b,c", ""}.
std::vector<std::string> delimitedFields(const std::string& line, char delimiter) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (quoted) {
            if (c == '"') {
                if (k + 1 < line.size() && line[k + 1] == '"') {
                    field.push_back('"');
                    ++k;
                } else {
                    quoted = false;
                }
            } else {
                field.push_back(c);
            }
        } else if (c == '"' && trimmed(field).empty()) {
            field.clear();
            quoted = true;
        } else if (c == delimiter) {
            fields.push_back(trimmed(field));
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    fields.push_back(trimmed(field));
    return fields;
}

// "id;x;y" gives ';', but "id;x,y" gives ','.
char guessDelimiter(const std::string& header) {
    if (header.find('\t') != std::string::npos) return '\t';
    if (header.find(';') != std::string::npos && header.find(',') == std::string::npos) return ';';
    return ',';
}

std::string lowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Only digits are accepted, so "-9", "+3" and " 4" are refused, and allele is then left unchanged.
// The value is checked against INT_MAX after every digit, so a long digit string is refused before
// it can overflow. Leading zeros pass: "007" gives 7.
bool alleleFromText(const std::string& text, int& allele) {
    if (text.empty()) return false;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return false;
    }
    allele = static_cast<int>(value);
    return true;
}

int normaliseIdentifiers(ImportedGenotypes& data, const std::string& path) {
    int changed = 0;
    std::map<std::string, std::size_t> seen;
    std::vector<std::string> duplicates;
    for (std::size_t i = 0; i < data.ids.size(); ++i) {
        std::string& id = data.ids[i];
        const long line = i < data.lines.size() ? data.lines[i] : 0;
        // An empty identifier fails at once, before any duplicate check.
        if (id.empty()) importFail(path, line, "an individual has no identifier");
        bool change = false;
        for (char& c : id) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
                c = '_';
                change = true;
            }
        }
        if (change) ++changed;
        // Duplicates are compared after the replacement, so "a b" and "a_b" collide. Every repeat
        // after the first is listed, so a name present three times appears twice.
        if (!seen.emplace(id, i).second) duplicates.push_back(id);
    }
    if (!duplicates.empty()) {
        throw ImportError(path + ": duplicated identifiers (each individual needs its own): " +
                          nameList(duplicates));
    }
    return changed;
}

std::string nameList(const std::vector<std::string>& names, std::size_t shown) {
    std::string text;
    for (std::size_t k = 0; k < names.size() && k < shown; ++k) {
        if (k > 0) text += ", ";
        text += "'" + names[k] + "'";
    }
    // With the default of 10 and twelve names, the result is ten quoted names, then " and 2 more".
    if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}
