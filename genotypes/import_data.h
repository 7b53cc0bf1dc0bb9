// What every import produces before it becomes a genotype file: the
// individuals in input order, their coordinates as the input gave them
// (texts, empty when the input holds none) and two alleles per locus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The alleles of every individual (two per locus, -1 missing): a byte an
// allele while every allele number is below 255, as a VCF's allele indexes
// nearly always are (5,000 individuals x 50,000 SNPs then take 500 MB, not
// 2 GB), four bytes from the first larger one on.
class AlleleRows {
public:
    std::size_t size() const { return wide_ ? wideRows_.size() : narrowRows_.size(); }
    bool empty() const { return size() == 0; }
    // Individuals without alleles up to n.
    void resize(std::size_t n);
    // A new individual at the end.
    void push_back(const std::vector<int>& alleles);
    // Individual i's alleles replaced, or one more at the end of them.
    void assign(std::size_t i, const int* first, const int* last);
    void append(std::size_t i, int allele);
    std::size_t rowSize(std::size_t i) const {
        return wide_ ? wideRows_[i].size() : narrowRows_[i].size();
    }
    int at(std::size_t i, std::size_t k) const {
        return wide_ ? wideRows_[i][k] : static_cast<int>(narrowRows_[i][k]) - 1;
    }
    // Individual i's alleles.
    std::vector<int> operator[](std::size_t i) const;

private:
    static bool fitsByte(int allele) { return allele >= -1 && allele < 255; }
    void widen();

    bool wide_ = false;
    std::vector<std::vector<std::uint8_t>> narrowRows_;  // allele + 1
    std::vector<std::vector<int>> wideRows_;
};

struct ImportedGenotypes {
    std::vector<std::string> ids;       // as read (trimmed)
    std::vector<std::string> x, y;      // coordinate texts; empty vectors when not in the input
    bool lonLat = false;                // x and y came from lon/lat columns
    std::vector<std::string> loci;      // locus names
    AlleleRows alleles;                 // per individual: 2 per locus, -1 missing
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
