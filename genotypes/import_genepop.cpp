/*
 * Reads a GENEPOP file in two stages. Locus names are read up to the first "Pop" line; after it,
 * each non-blank line that is not a Pop line is one individual, checked against the locus count
 * and split into two alleles per locus. Pop lines only separate groups and are skipped, so all
 * individuals end up in one list; no coordinates are read, leaving x and y empty. Every error
 * names the line and, for a genotype, its column.
 */
#include <cstddef>

#include "genotypes/import.h"

namespace {

// "Population" fails because its fourth character is 'u'.
bool isPopLine(const std::string& line) {
    const std::string t = lowercase(trimmed(line));
    if (t.compare(0, 3, "pop") != 0) return false;
    if (t.size() == 3) return true;
    // "Pop" followed by a note, but not an individual ("pop1 , 0101").
    return (t[3] == ' ' || t[3] == '\t') && t.find(',') == std::string::npos;
}

}  // namespace

ImportedGenotypes importGenepop(const std::string& path) {
    const std::vector<std::string> lines = importLines(path);
    ImportedGenotypes data;
    // k is a zero-based index, so a message's line number is k + 1.
    std::size_t k = 1;  // line 1: the title
    if (lines.empty()) importFail(path, 0, "is empty");
    // Locus names up to the first Pop line.
    for (; k < lines.size() && !isPopLine(lines[k]); ++k) {
        const std::string line = trimmed(lines[k]);
        if (line.empty()) continue;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = line.find(',', start);
            // When no comma remains, comma - start exceeds the length and substr takes the rest of
            // the line.
            const std::string name = trimmed(line.substr(start, comma - start));
            if (name.empty()) importFail(path, static_cast<long>(k + 1), "an empty locus name");
            data.loci.push_back(name);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    // The loop reached the end without finding a Pop line.
    if (k >= lines.size()) importFail(path, 0, "holds no \"Pop\" line (is this a GENEPOP file?)");
    if (data.loci.empty()) importFail(path, static_cast<long>(k + 1), "no locus names before the first \"Pop\" line");
    const std::size_t nLoci = data.loci.size();
    // The allele width, 2 or 3, is fixed by the first genotype in the file, and every later
    // genotype must match it.
    std::size_t digits = 0;
    for (++k; k < lines.size(); ++k) {
        const long lineNo = static_cast<long>(k + 1);
        const std::string& line = lines[k];
        if (trimmed(line).empty() || isPopLine(line)) continue;
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) {
            importFail(path, lineNo, "expected \"name , genotypes\" (a comma after the name)");
        }
        const std::vector<std::string> genotypes = whitespaceFields(line.substr(comma + 1));
        if (genotypes.size() != nLoci) {
            importFail(path, lineNo,
                       "holds " + std::to_string(genotypes.size()) + " genotypes, whereas " +
                           std::to_string(nLoci) + " loci are named");
        }
        std::vector<int> alleles;
        // Columns are 1-based, and comma + 2 is the first character after the comma.
        long column = static_cast<long>(comma + 2);
        for (std::size_t g = 0; g < genotypes.size(); ++g) {
            const std::string& text = genotypes[g];
            // The search starts at the current column, so the column reported points to this
            // genotype, not an earlier identical text on the line.
            const std::size_t at = line.find(text, static_cast<std::size_t>(column - 1));
            column = static_cast<long>(at + 1);
            const std::string locus = "locus '" + data.loci[g] + "'";
            bool digitsOnly = !text.empty();
            for (char c : text) digitsOnly = digitsOnly && c >= '0' && c <= '9';
            if (!digitsOnly) {
                importFail(path, lineNo, locus + ": '" + text + "' is not a genotype (digits only)", column);
            }
            // Lengths of 2 or 3 get their own haploid message before the general length check.
            if (text.size() == 2 || text.size() == 3) {
                importFail(path, lineNo, locus + ": '" + text + "' is a haploid genotype; only diploid ones (4 or 6 digits) can be imported", column);
            }
            if (text.size() != 4 && text.size() != 6) {
                importFail(path, lineNo, locus + ": '" + text + "' has " + std::to_string(text.size()) + " digits; a genotype has 4 (2-digit alleles) or 6 (3-digit alleles)", column);
            }
            if (digits == 0) digits = text.size() / 2;
            if (text.size() / 2 != digits) {
                importFail(path, lineNo, locus + ": '" + text + "' mixes " + std::to_string(text.size() / 2) + "-digit alleles with the " + std::to_string(digits) + "-digit alleles found before", column);
            }
            // With 3 digits, "120124" gives 120 and 124; "000000" gives two -1, since allele 0
            // means missing. The text is at most three known digits, so the parse always succeeds.
            for (std::size_t a = 0; a < 2; ++a) {
                int allele = 0;
                alleleFromText(text.substr(a * digits, digits), allele);
                alleles.push_back(allele == 0 ? -1 : allele);
            }
            column += static_cast<long>(text.size());
        }
        data.ids.push_back(trimmed(line.substr(0, comma)));
        data.alleles.push_back(std::move(alleles));
        data.lines.push_back(lineNo);
    }
    // Pop lines alone give no individuals.
    if (data.ids.empty()) importFail(path, 0, "holds no individuals");
    return data;
}
