/*
 * Reads the whitespace-separated STRUCTURE layout. Blank lines are dropped, but each kept row
 * remembers its 1-based file line for messages. An optional first row names the loci. The first
 * individual's row fixes the column count that every later row must match. Each individual is
 * either one row with two columns per locus, or two consecutive rows with the same identifier and
 * one column per locus. In both layouts the identifier and layout.extraColumns columns come before
 * the alleles, which are stored flat with -9 turned into -1.
 */
#include "genotypes/import.h"

namespace {

// -9 becomes -1, the missing value of the imported alleles. Any other text goes through
// alleleFromText, with a 1-based column in the message.
int structureAllele(const std::string& path, long line, long column, const std::string& text) {
    if (text == "-9") return -1;
    int allele = 0;
    if (!alleleFromText(text, allele)) {
        importFail(path, line,
                   "'" + text + "' is not an allele (a whole number, or -9 for a missing one)",
                   column);
    }
    return allele;
}

}  // namespace

ImportedGenotypes importStructure(const std::string& path, const StructureLayout& layout) {
    const std::vector<std::string> lines = importLines(path);
    ImportedGenotypes data;
    struct Row {
        long line;
        std::vector<std::string> fields;
    };
    std::vector<Row> rows;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::vector<std::string> fields = whitespaceFields(lines[k]);
        if (!fields.empty()) rows.push_back({static_cast<long>(k + 1), std::move(fields)});
    }
    std::size_t first = 0;
    if (layout.locusNames) {
        // Without this check, rows[0] below would be read from an empty vector.
        if (rows.empty()) importFail(path, 0, "is empty");
        data.loci = rows[0].fields;
        first = 1;
    }
    if (first >= rows.size()) importFail(path, 0, "holds no individuals");
    // The identifier plus the extra columns; e.g. extraColumns 2 makes the alleles start at field
    // index 3.
    const std::size_t lead = 1 + static_cast<std::size_t>(layout.extraColumns);
    const std::size_t width = rows[first].fields.size();
    if (width <= lead) {
        importFail(path, rows[first].line,
                   "holds " + std::to_string(width) + " columns: no alleles after the identifier" +
                       (layout.extraColumns > 0 ? " and the extra columns" : ""));
    }
    // e.g. 13 fields with lead 3 leave 10 allele columns: 5 loci in the one-row layout, 10 in the
    // two-row layout.
    std::size_t nLoci = width - lead;
    if (layout.oneRow) {
        if (nLoci % 2 != 0) {
            importFail(path, rows[first].line,
                       "holds " + std::to_string(nLoci) +
                           " allele columns; one row per individual needs two per locus");
        }
        nLoci /= 2;
    }
    // Names must match the count the first individual's row implies; without names, loci are
    // called locus1, locus2 and so on.
    if (layout.locusNames && data.loci.size() != nLoci) {
        importFail(path, rows[0].line,
                   "names " + std::to_string(data.loci.size()) + " loci, whereas the rows hold " +
                       std::to_string(nLoci));
    }
    if (!layout.locusNames) {
        for (std::size_t l = 0; l < nLoci; ++l) data.loci.push_back("locus" + std::to_string(l + 1));
    }
    const std::size_t step = layout.oneRow ? 1 : 2;
    // In the two-row layout r steps over pairs, so rows[r] is always the first row of an
    // individual.
    for (std::size_t r = first; r < rows.size(); r += step) {
        // An odd count of individual rows leaves the last individual with one row.
        if (!layout.oneRow && r + 1 >= rows.size()) {
            importFail(path, rows[r].line,
                       "individual '" + rows[r].fields[0] +
                           "' has one row; two rows per individual are expected (or use the "
                           "one-row layout)");
        }
        for (std::size_t s = 0; s < step; ++s) {
            if (rows[r + s].fields.size() != width) {
                importFail(path, rows[r + s].line,
                           "holds " + std::to_string(rows[r + s].fields.size()) +
                               " columns, whereas line " + std::to_string(rows[first].line) +
                               " holds " + std::to_string(width));
            }
        }
        if (!layout.oneRow && rows[r + 1].fields[0] != rows[r].fields[0]) {
            importFail(path, rows[r + 1].line,
                       "the second row of individual '" + rows[r].fields[0] + "' is named '" +
                           rows[r + 1].fields[0] + "'; two rows per individual are expected");
        }
        std::vector<int> alleles(2 * nLoci, -1);
        for (std::size_t l = 0; l < nLoci; ++l) {
            for (std::size_t a = 0; a < 2; ++a) {
                // One-row: allele a of locus l lies in row r at column lead + 2l + a. Two-row: it
                // lies in row r + a at column lead + l. With lead 1 and l = 2, these are columns 5
                // and 6 of one row, or column 3 of both rows.
                const Row& row = layout.oneRow ? rows[r] : rows[r + a];
                const std::size_t col = layout.oneRow ? lead + 2 * l + a : lead + l;
                alleles[2 * l + a] =
                    structureAllele(path, row.line, static_cast<long>(col + 1), row.fields[col]);
            }
        }
        // Identifier and line come from the first row of a two-row pair.
        data.ids.push_back(rows[r].fields[0]);
        data.alleles.push_back(std::move(alleles));
        data.lines.push_back(rows[r].line);
    }
    return data;
}
