// What every import produces before it becomes a genotype file: the
// individuals in input order, their coordinates as the input gave them
// (texts, empty when the input holds none) and two alleles per locus.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

struct ImportedGenotypes {
    std::vector<std::string> ids;       // as read (trimmed)
    std::vector<std::string> x, y;      // coordinate texts; empty vectors when not in the input
    bool lonLat = false;                // x and y came from lon/lat columns
    std::vector<std::string> loci;      // locus names
    std::vector<std::vector<int>> alleles;  // per individual: 2 per locus, -1 missing
    std::vector<long> lines;            // the input line of each individual (0 when none)
    // Where the coordinates were read: the file and each individual's line.
    std::string coordinateSource;
    std::vector<long> coordinateLines;
};

// A malformed input: the message names the file and the line (and column).
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "FILE: line N: what" (line and column left out when 0).
std::string importLocation(const std::string& path, long line, long column = 0);
[[noreturn]] void importFail(const std::string& path, long line, const std::string& what,
                             long column = 0);

// Reads a whole text file as lines (CR LF, LF or CR), an ImportError when it
// cannot be read; a UTF-8 byte-order mark at its start is dropped.
std::vector<std::string> importLines(const std::string& path);

std::string trimmed(const std::string& text);
// Splits on runs of spaces and TABs.
std::vector<std::string> whitespaceFields(const std::string& line);
// Splits a delimited line (CSV quotes "..." with "" inside understood).
std::vector<std::string> delimitedFields(const std::string& line, char delimiter);
// TAB when the header holds one, else ';' when it holds one and no ',', else ','.
char guessDelimiter(const std::string& header);
std::string lowercase(std::string text);

// A whole non-negative allele number; false for anything else.
bool alleleFromText(const std::string& text, int& allele);

// The identifiers made fit for a genotype file (inner white space becomes
// '_'); returns how many were changed. Empty or duplicated identifiers are
// refused, naming them.
int normaliseIdentifiers(ImportedGenotypes& data, const std::string& path);

// Names for a message: the first few, then "and N more".
std::string nameList(const std::vector<std::string>& names, std::size_t shown = 10);
