// Genotype file: the byte-level check, then the reader.
//
// Properties: the check never crashes and always explains a refusal; it
// accepts exactly the files of the documented shape (a simple split on TAB
// and LF, with CR standing for TAB, finds the same individuals and loci,
// every field a well-formed number of the int range; a number directly
// followed by "-1" counts as two fields, as the check counts them); the
// reader fills matrices of exactly the checked shape with the values that
// an independent parse of those fields gives, and the bounding box is the
// extent of the coordinates.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "genotypes/genotype_file.h"
#include "fuzz_support.h"

namespace {

// Digits from `i` on, at most the largest int; advances `i`.
bool takeDigits(const std::string& s, size_t& i) {
    const size_t from = i;
    long long value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + (s[i] - '0');
        if (value > 2147483647LL) return false;
        ++i;
    }
    return i > from;
}

// Splits one TAB-separated field into its numbers. A number directly
// followed by "-1" holds two fields (the "-1" marks the next one missing),
// as the check counts them. `count` is the number of fields before it.
bool splitNumbers(const std::string& field, size_t count, std::vector<std::string>& out) {
    size_t i = 0;
    const bool coordinate = count == 1 || count == 2;
    if (field[0] == '-' && !coordinate) {
        if (field != "-1") return false;
        out.push_back(field);
        return true;
    }
    if (field[0] == '-') ++i;
    if (!takeDigits(field, i)) return false;
    out.push_back(field.substr(0, i));
    if (i == field.size()) return true;
    if (field.compare(i, std::string::npos, "-1") != 0) return false;
    out.push_back("-1");
    return true;
}

// The documented format, parsed the plain way.
struct PlainParse {
    bool ok = false;
    std::vector<std::vector<std::string>> rows;  // fields of each line
};

PlainParse plainParse(const std::string& text) {
    PlainParse p;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // A last line of CRs alone, without a line end, holds no field.
    if (!lines.empty() && text.back() != '\n' &&
        lines.back().find_first_not_of('\r') == std::string::npos)
        lines.pop_back();
    size_t expected = 0;
    for (const std::string& raw : lines) {
        // CRs before the identifier are skipped; a TAB there is refused.
        std::string line = raw.substr(std::min(raw.find_first_not_of('\r'), raw.size()));
        for (char& c : line)
            if (c == '\r') c = '\t';
        // The identifier starts the line and holds no space.
        if (line.empty() || line[0] == '\t') return p;
        std::vector<std::string> pieces;
        size_t s = 0;
        while (s <= line.size()) {
            size_t e = line.find('\t', s);
            if (e == std::string::npos) e = line.size();
            if (e > s) pieces.push_back(line.substr(s, e - s));
            s = e + 1;
        }
        if (pieces[0].find(' ') != std::string::npos) return p;
        std::vector<std::string> fields{pieces[0]};
        for (size_t f = 1; f < pieces.size(); ++f)
            if (!splitNumbers(pieces[f], fields.size(), fields)) return p;
        if (fields.size() < 5 || fields.size() % 2 == 0) return p;
        if (expected == 0) expected = fields.size();
        if (fields.size() != expected) return p;
        p.rows.push_back(std::move(fields));
    }
    p.ok = !p.rows.empty();
    return p;
}

bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = writeScratchFile("genotypes.txt", text);

    GenotypeCheck check = checkGenotypeFile(path);
    FUZZ_CHECK(!check.message.empty(), "check gave no message");
    if (!check.ok) {
        FUZZ_CHECK(check.caption == "Error in your input file",
                   "refusal with caption '%s': %s", check.caption.c_str(), check.message.c_str());
        // A file in the documented format is never refused.
        FUZZ_CHECK(!plainParse(text).ok, "check refused a well-formed file: %s",
                   check.message.c_str());
        return 0;
    }
    FUZZ_CHECK(check.caption == "Correct file", "acceptance with caption '%s'", check.caption.c_str());

    // The check takes the end of the file as a separator without looking
    // at the last byte once the identifier is behind it (the reader then
    // ignores that byte too); the plain parse leaves such a byte out.
    std::string body = text;
    const size_t lastLine = body.find_last_of('\n') == std::string::npos ? 0 : body.find_last_of('\n') + 1;
    const bool afterMissing = body.size() >= 3 && body.compare(body.size() - 3, 3, "-1-") == 0;
    if (body.size() >= 2 && std::string("0123456789\t\r\n").find(body.back()) == std::string::npos &&
        (body.back() != '-' || afterMissing) &&
        body.find_first_of("\t\r", lastLine) < body.size() - 1)
        body.pop_back();
    const PlainParse plain = plainParse(body);
    FUZZ_CHECK(plain.ok, "check accepted a file outside the format (%d individuals, %d loci)",
               check.individuals, check.loci);
    const int n = static_cast<int>(plain.rows.size());
    const int loci = static_cast<int>((plain.rows[0].size() - 3) / 2);
    FUZZ_CHECK(check.individuals == n && check.loci == loci,
               "check counted %d individuals, %d loci; the file holds %d, %d", check.individuals,
               check.loci, n, loci);

    // Every number as the plain parse reads it.
    bool allFinite = true;
    std::vector<std::vector<double>> values(n);
    for (int i = 0; i < n; ++i)
        for (size_t f = 1; f < plain.rows[i].size(); ++f) {
            double v = std::strtod(plain.rows[i][f].c_str(), nullptr);
            allFinite = allFinite && std::isfinite(v);
            values[i].push_back(v);
        }

    GenotypeData out;
    std::string error;
    const bool read = readGenotypeData(path, check.individuals, check.loci, out, &error);
    if (!read) {
        // Refusing a number that no double holds is sound; refusing a
        // well-formed file that the check accepted is not.
        FUZZ_CHECK(!allFinite, "reader refused a checked file: %s", error.c_str());
        FUZZ_CHECK(!error.empty(), "reader refused without a reason");
        return 0;
    }
    FUZZ_CHECK(allFinite, "reader accepted a number beyond the double range");
    FUZZ_CHECK(out.coordinates.nx == n && out.coordinates.ny == 3,
               "coordinates are %d x %d, expected %d x 3", out.coordinates.nx, out.coordinates.ny, n);
    FUZZ_CHECK(out.genotypes.rows() == 2 * n && out.genotypes.loci() == loci,
               "genotypes are %d x %d, expected %d x %d", out.genotypes.rows(), out.genotypes.loci(), 2 * n,
               loci);
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < n; ++i) {
        const double x = values[i][0], y = values[i][1];
        FUZZ_CHECK(out.coordinates(i, 0) == 1.0, "coordinates(%d, 0) is not 1.0", i);
        FUZZ_CHECK(sameValue(out.coordinates(i, 1), x), "X of individual %d: read %.17g, file %.17g",
                   i, out.coordinates(i, 1), x);
        FUZZ_CHECK(sameValue(out.coordinates(i, 2), y), "Y of individual %d: read %.17g, file %.17g",
                   i, out.coordinates(i, 2), y);
        if (i == 0 || x < minX) minX = x;
        if (i == 0 || x > maxX) maxX = x;
        if (i == 0 || y < minY) minY = y;
        if (i == 0 || y > maxY) maxY = y;
        for (int j = 0; j < loci; ++j) {
            FUZZ_CHECK(sameValue(out.genotypes(i, j), values[i][2 + 2 * j]),
                       "allele 1 of individual %d, locus %d: read %.17g, file %.17g", i, j,
                       out.genotypes(i, j), values[i][2 + 2 * j]);
            FUZZ_CHECK(sameValue(out.genotypes(n + i, j), values[i][3 + 2 * j]),
                       "allele 2 of individual %d, locus %d: read %.17g, file %.17g", i, j,
                       out.genotypes(n + i, j), values[i][3 + 2 * j]);
        }
    }
    FUZZ_CHECK(out.minX == minX && out.maxX == maxX && out.minY == minY && out.maxY == maxY,
               "bounding box [%g, %g] x [%g, %g], expected [%g, %g] x [%g, %g]", out.minX, out.maxX,
               out.minY, out.maxY, minX, maxX, minY, maxY);
    return 0;
}
