/*
 * Turns a project record's setting texts into a computation's numbers and refuses settings that a
 * computation cannot work with; each check returns the first problem as a message, or an empty
 * string. The record path runs emptySetting first, then a number-text check of each setting in the
 * order settingTexts gives, then convertSettings, then the numeric validateSettings. The numeric
 * checks are ordered so that each guards the next, such as precision above 0 before anything is
 * divided by it. The loaded coordinates and genotypes, when given, are compared with the counts
 * last.
 */
#include "project/settings.h"

#include <vector>

#include <climits>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <ctime>

namespace {

// "%g" with a "." decimal point whatever the locale.
std::string number(double value) {
    char text[64];
    // Precision 6 in general format matches "%g": 1234567 gives "1.23457e+06". The text is not
    // ended with "\0", so the string is built up to result.ptr.
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string quoted(const char* label) { return std::string("\"") + label + "\""; }

}  // namespace

// Converts only; whether the texts are numbers at all is checked by validateSettings(record)
// before it calls this.
ComputationSettings convertSettings(const ProjectRecord& record) {
    ComputationSettings s;
    s.nbLines = integerFromText(record.nbLines);
    s.nbColumns = integerFromText(record.nbColumns);
    s.nbPermutations = integerFromText(record.nbPermutations);
    s.maxBandwidthInt = integerFromText(record.maxBandwidth);
    s.precision = floatingFromText(record.precision);
    s.confidenceLevel = floatingFromText(record.confidenceLevel);
    s.delta = static_cast<double>(integerFromText(record.delta));
    s.maxBandwidth = static_cast<double>(integerFromText(record.maxBandwidth));
    s.geographic = record.geographic;
    applyOptions(record.options, s);
    s.nbIndividuals = integerFromText(record.nbIndividuals);
    s.nbLoci = integerFromText(record.nbLoci);
    s.randomSeed = integerFromText(record.randomSeed);
    // A negative typed seed wraps around: -1 gives 4294967295 with a 32-bit unsigned int.
    s.seed = static_cast<unsigned int>(s.randomSeed);
    return s;
}

unsigned int seedInUse(int randomSeed) {
    return randomSeed != 0 ? static_cast<unsigned int>(randomSeed)
                           : static_cast<unsigned int>(std::time(nullptr));
}

std::string validateSettings(const ComputationSettings& s, const myMatrix<double>* coordinates,
                             const GenotypeTable* genotypes) {
    if (s.nbLines < 2) {
        return quoted("Map nb of lines") + " must be at least 2; it is " +
               std::to_string(s.nbLines) + ".";
    }
    if (s.nbColumns < 2) {
        return quoted("Map nb of columns") + " must be at least 2; it is " +
               std::to_string(s.nbColumns) + ".";
    }
    // Taken in long long so that 100000 by 100000 (1e10 cells) is refused rather than overflowing
    // int; 10001 by 10000 already exceeds kMaxMapCells.
    const long long cells = static_cast<long long>(s.nbLines) * s.nbColumns;
    if (cells > kMaxMapCells) {
        return "The map of " + std::to_string(s.nbLines) + " lines and " +
               std::to_string(s.nbColumns) + " columns is too large: " + quoted("Map nb of lines") +
               " times " + quoted("Map nb of columns") + " must not exceed " +
               std::to_string(kMaxMapCells) + ".";
    }
    if (s.nbPermutations < 0) {
        return quoted("Number of permutations") + " must not be negative; it is " +
               std::to_string(s.nbPermutations) + ".";
    }
    if (s.maxBandwidth < 0) {
        return quoted("Max bandwidth") + " must not be negative; it is " + number(s.maxBandwidth) +
               ".";
    }
    // !(precision > 0) also refuses a NaN precision; this check must pass before the division
    // below.
    if (!(s.precision > 0) || !std::isfinite(s.precision)) {
        return quoted("Precision") + " must be a number greater than 0; it is " +
               number(s.precision) + ".";
    }
    // maxBandwidth 1000 with precision 0.0001 needs about 10000001 steps, above
    // kMaxBandwidthSteps. The second test refuses a precision so small that adding it leaves
    // maxBandwidth unchanged.
    if ((s.maxBandwidth + s.precision) / s.precision > kMaxBandwidthSteps ||
        s.maxBandwidth + s.precision == s.maxBandwidth) {
        return quoted("Precision") + " (" + number(s.precision) + ") is too small for " +
               quoted("Max bandwidth") + " (" + number(s.maxBandwidth) +
               "): the bandwidth search would need more than " +
               std::to_string(static_cast<long long>(kMaxBandwidthSteps)) +
               " steps per map cell.";
    }
    if (s.nbIndividuals < 1) {
        return "The project holds no individuals: choose a genotype file first.";
    }
    if (s.nbLoci < 1) {
        return "The project holds no loci: choose a genotype file first.";
    }
    if (coordinates != nullptr &&
        (!coordinates->hasStorage() || coordinates->nx != s.nbIndividuals || coordinates->ny != 3)) {
        return "The loaded locations do not match the project's " +
               std::to_string(s.nbIndividuals) + " individuals: load the genotype file again.";
    }
    if (genotypes != nullptr &&
        (genotypes->empty() || genotypes->individuals() != s.nbIndividuals ||
         genotypes->loci() != s.nbLoci)) {
        return "The loaded genotypes do not match the project's " +
               std::to_string(s.nbIndividuals) + " individuals and " + std::to_string(s.nbLoci) +
               " loci: load the genotype file again.";
    }
    return std::string();
}

namespace {

// One setting as the form names it: its label, a pointer into the record (which must outlive the
// vector), and whether a fraction is allowed.
struct SettingText {
    const char* label;
    const std::string* text;
    bool decimal;
};

std::vector<SettingText> settingTexts(const ProjectRecord& record) {
    // The order here is the order of the checks, so the first bad setting in this list is the one
    // reported.
    return {
        {"Map nb of lines", &record.nbLines, false},
        {"Map nb of columns", &record.nbColumns, false},
        {"Number of permutations", &record.nbPermutations, false},
        {"Confidence level (%)", &record.confidenceLevel, true},
        {"Max bandwidth", &record.maxBandwidth, false},
        {"Precision", &record.precision, true},
        {"Random seed", &record.randomSeed, false},
        {"Delta", &record.delta, false},
    };
}

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

std::string kindOf(const SettingText& t) {
    return t.decimal ? " must be a number" : " must be a whole number";
}

}  // namespace

std::string emptySetting(const ProjectRecord& record) {
    for (const SettingText& t : settingTexts(record))
        if (blank(*t.text) && t.text != &record.randomSeed) return quoted(t.label) + kindOf(t) + "; it is empty.";
    return std::string();
}

std::string validateSettings(const ProjectRecord& record, const myMatrix<double>* coordinates,
                             const GenotypeTable* genotypes) {
    // Runs first so that an empty text gets "it is empty" rather than the number-text message
    // quoting it.
    const std::string empty = emptySetting(record);
    if (!empty.empty()) return empty;
    for (const SettingText& t : settingTexts(record)) {
        if (!isNumberText(*t.text, t.decimal ? kSettingDecimal : kSettingWhole))
            return quoted(t.label) + kindOf(t) + "; it is \"" + *t.text + "\".";
    }
    return validateSettings(convertSettings(record), coordinates, genotypes);
}
