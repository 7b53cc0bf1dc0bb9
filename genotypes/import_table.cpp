/*
 * Reads delimited genotype tables and coordinates tables, both through readTableStart. The header
 * is the first non-blank line, and its delimiter (TAB or comma) splits every later row. A genotype
 * table has an identifier, optionally x/y or lon/lat in columns two and three, then loci either as
 * one "a/b" column or as two columns each. Missing-allele tokens become -1. A coordinates table
 * finds its id, x/y or lon/lat columns by header name and keeps the coordinates as text with their
 * file lines.
 */
#include "genotypes/import.h"

#include <cstdlib>

namespace {

// Compared in lower case, so "NA" and "na" both match; "0" counts as missing, so no allele 0 comes
// out of a table.
bool isMissingText(const std::string& t) {
    const std::string l = lowercase(t);
    return l.empty() || l == "na" || l == "0" || l == "-1" || l == "-9" || l == "." || l == "?";
}

int tableAllele(const std::string& path, long line, long column, const std::string& text,
                const std::string& locus) {
    // The test uses the trimmed text, while the message quotes the cell as given.
    const std::string t = trimmed(text);
    if (isMissingText(t)) return -1;
    int allele = 0;
    if (!alleleFromText(t, allele)) {
        importFail(path, line,
                   "locus '" + locus + "': '" + text +
                       "' is not an allele (a whole number; NA, empty, 0, -1 or -9 when missing)",
                   column);
    }
    return allele;
}

// The lines of a table and its header: the first line that is not empty,
// its delimiter (TAB or comma) and its column names.
struct TableStart {
    std::vector<std::string> lines;
    // 0-based index into lines; the header's file line is headerIndex + 1.
    std::size_t headerIndex = 0;
    // Replaced by readTableStart with what guessDelimiter finds in the header line.
    char delimiter = ',';
    std::vector<std::string> header;
};

TableStart readTableStart(const std::string& path) {
    TableStart t;
    t.lines = importLines(path);
    std::size_t h = 0;
    while (h < t.lines.size() && trimmed(t.lines[h]).empty()) ++h;
    if (h >= t.lines.size()) importFail(path, 0, "is empty");
    t.headerIndex = h;
    t.delimiter = guessDelimiter(t.lines[h]);
    t.header = delimitedFields(t.lines[h], t.delimiter);
    return t;
}

}  // namespace

ImportedGenotypes importTable(const std::string& path) {
    const TableStart start = readTableStart(path);
    const std::vector<std::string>& lines = start.lines;
    const std::size_t h = start.headerIndex;
    const char delimiter = start.delimiter;
    const std::vector<std::string>& header = start.header;
    const long headerLine = static_cast<long>(h + 1);
    ImportedGenotypes data;
    std::size_t firstLocus = 1;
    bool hasCoordinates = false;
    // Coordinates are recognised only in columns two and three, case-insensitively; otherwise loci
    // start at column two.
    if (header.size() >= 3) {
        const std::string a = lowercase(header[1]), b = lowercase(header[2]);
        if (a == "x" && b == "y") {
            hasCoordinates = true;
        } else if ((a == "lon" || a == "longitude") && (b == "lat" || b == "latitude")) {
            hasCoordinates = true;
            data.lonLat = true;
        }
    }
    if (hasCoordinates) firstLocus = 3;
    // e.g. a header "id,x,y" leaves no locus column.
    if (header.size() <= firstLocus) {
        importFail(path, headerLine, "the header names no locus columns after the identifier" +
                                         std::string(hasCoordinates ? " and the coordinates" : ""));
    }
    struct Row {
        long line;
        std::vector<std::string> fields;
    };
    std::vector<Row> rows;
    bool slashForm = false;
    for (std::size_t k = h + 1; k < lines.size(); ++k) {
        if (trimmed(lines[k]).empty()) continue;
        Row row{static_cast<long>(k + 1), delimitedFields(lines[k], delimiter)};
        // Every data row must have exactly as many fields as the header.
        if (row.fields.size() != header.size()) {
            importFail(path, row.line,
                       "holds " + std::to_string(row.fields.size()) + " columns, whereas the header holds " +
                           std::to_string(header.size()) +
                           (delimiter == '\t' ? " (TAB-separated)" : std::string(" (separated by '") + delimiter + "')"));
        }
        // One '/' in any locus cell of any row switches the whole table to the
        // one-column-per-locus form.
        for (std::size_t c = firstLocus; c < row.fields.size(); ++c)
            if (row.fields[c].find('/') != std::string::npos) slashForm = true;
        rows.push_back(std::move(row));
    }
    if (rows.empty()) importFail(path, 0, "holds a header but no individuals");
    if (hasCoordinates) data.coordinateSource = path;
    const std::size_t locusColumns = header.size() - firstLocus;
    // Two-column form: e.g. an identifier and 6 locus columns give 3 loci; 7 would fail here.
    if (!slashForm && locusColumns % 2 != 0) {
        importFail(path, headerLine,
                   std::to_string(locusColumns) +
                       " locus columns: a locus takes one column \"a/b\" or two columns");
    }
    const std::size_t nLoci = slashForm ? locusColumns : locusColumns / 2;
    for (std::size_t l = 0; l < nLoci; ++l)
        data.loci.push_back(header[firstLocus + (slashForm ? l : 2 * l)]);
    for (const Row& row : rows) {
        std::vector<int> alleles;
        for (std::size_t l = 0; l < nLoci; ++l) {
            if (slashForm) {
                const std::size_t col = firstLocus + l;
                const std::string& cell = row.fields[col];
                const long column = static_cast<long>(col + 1);
                const std::size_t slash = cell.find('/');
                // In slash form a cell without '/' must be a missing token, and it yields two -1
                // values.
                if (slash == std::string::npos) {
                    if (!isMissingText(trimmed(cell))) {
                        importFail(path, row.line,
                                   "locus '" + data.loci[l] + "': '" + cell +
                                       "' is not a genotype \"a/b\" (NA, 0/0 or empty when missing)",
                                   column);
                    }
                    alleles.push_back(-1);
                    alleles.push_back(-1);
                    continue;
                }
                // e.g. "1/2/3" is rejected here.
                if (cell.find('/', slash + 1) != std::string::npos) {
                    importFail(path, row.line,
                               "locus '" + data.loci[l] + "': '" + cell +
                                   "' holds more than two alleles; only diploid genotypes can be imported",
                               column);
                }
                // Each half is checked on its own, so "12/" gives 12 and -1, and "0/0" gives -1
                // and -1.
                alleles.push_back(tableAllele(path, row.line, column, cell.substr(0, slash), data.loci[l]));
                alleles.push_back(tableAllele(path, row.line, column, cell.substr(slash + 1), data.loci[l]));
            } else {
                for (std::size_t a = 0; a < 2; ++a) {
                    const std::size_t col = firstLocus + 2 * l + a;
                    alleles.push_back(tableAllele(path, row.line, static_cast<long>(col + 1),
                                                  row.fields[col], data.loci[l]));
                }
            }
        }
        data.ids.push_back(row.fields[0]);
        if (hasCoordinates) {
            // Coordinates stay as text with their line, to be converted and reported later.
            data.x.push_back(row.fields[1]);
            data.y.push_back(row.fields[2]);
            data.coordinateLines.push_back(row.line);
        }
        data.alleles.push_back(std::move(alleles));
        data.lines.push_back(row.line);
    }
    return data;
}

CoordinatesTable readCoordinatesTable(const std::string& path) {
    const TableStart start = readTableStart(path);
    const std::vector<std::string>& lines = start.lines;
    const std::size_t h = start.headerIndex;
    const char delimiter = start.delimiter;
    const std::vector<std::string>& header = start.header;
    // -1 means not found; for duplicate names the later column wins, e.g. both "id" and
    // "individual" pick the last.
    int id = -1, x = -1, y = -1, lon = -1, lat = -1;
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string n = lowercase(header[c]);
        const int col = static_cast<int>(c);
        if (n == "id" || n == "identifier" || n == "individual") id = col;
        if (n == "x") x = col;
        if (n == "y") y = col;
        if (n == "lon" || n == "longitude") lon = col;
        if (n == "lat" || n == "latitude") lat = col;
    }
    CoordinatesTable table;
    if (id < 0) importFail(path, static_cast<long>(h + 1), "the header names no \"id\" column");
    // x and y are preferred; lon and lat are used only when x or y is absent, and the table is
    // then marked as lon/lat.
    if (x < 0 || y < 0) {
        if (lon < 0 || lat < 0) {
            importFail(path, static_cast<long>(h + 1),
                       "the header names neither \"x\" and \"y\" nor \"lon\" and \"lat\" columns");
        }
        x = lon;
        y = lat;
        table.lonLat = true;
    }
    for (std::size_t k = h + 1; k < lines.size(); ++k) {
        if (trimmed(lines[k]).empty()) continue;
        const std::vector<std::string> fields = delimitedFields(lines[k], delimiter);
        if (fields.size() != header.size()) {
            importFail(path, static_cast<long>(k + 1),
                       "holds " + std::to_string(fields.size()) + " columns, whereas the header holds " +
                           std::to_string(header.size()));
        }
        table.ids.push_back(fields[static_cast<std::size_t>(id)]);
        table.x.push_back(fields[static_cast<std::size_t>(x)]);
        table.y.push_back(fields[static_cast<std::size_t>(y)]);
        table.lines.push_back(static_cast<long>(k + 1));
        // Checked after pushing the row, on the identifier field exactly as split.
        if (table.ids.back().empty()) importFail(path, static_cast<long>(k + 1), "an empty identifier");
    }
    return table;
}
