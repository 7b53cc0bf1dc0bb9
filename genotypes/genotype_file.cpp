/*
 * Checks a tab-separated genotype file in one byte-by-byte pass, then reads it again as numbers.
 * checkBytes accepts, on each line, an identifier, whole-number X and Y coordinates, and
 * non-negative alleles or the missing marker -1. Every line must have the first line's field
 * count, which must be at least 5 and odd, and the resulting line and locus counts are the sizes
 * the readers rely on. loadGenotypeFile runs checkGenotypeFile, then readGenotypeData, whose
 * visitor fills the matrices line by line through readGenotypeLines.
 */
#include "genotypes/genotype_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include <algorithm>

#include "common/text_file.h"
#include "genotypes/import.h"

namespace {

// checkGenotypeFile compares captions with this text to decide when a failed file is probed for an
// import format.
const char* const kErrorCaption = "Error in your input file";
const char* const kLinePrefix = "There is an error in your input file : line number ";

constexpr unsigned char TAB = 0x09;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char CR = 0x0D;

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

std::string decimal(long long value) { return std::to_string(value); }

// Buffered byte-at-a-time reading, with "bytes are left" answered without
// consuming anything.
class ByteSource {
public:
    explicit ByteSource(std::FILE* file) : file_(file) {}
    // Refills the buffer once it is used up; it returns true only when fread returns no byte,
    // which both end of file and a read error produce.
    bool atEnd() {
        if (pos_ < len_) return false;
        len_ = std::fread(buffer_, 1, sizeof buffer_, file_);
        pos_ = 0;
        return len_ == 0;
    }
    // Only after atEnd() returned false.
    unsigned char take() { return static_cast<unsigned char>(buffer_[pos_++]); }

private:
    std::FILE* file_;
    char buffer_[1 << 16];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

GenotypeCheck failure(const std::string& caption, const std::string& message) {
    GenotypeCheck result;
    result.caption = caption;
    result.message = message;
    return result;
}

// Line numbers are 1-based and the text follows the number directly, so callers begin their text
// with a space.
GenotypeCheck lineError(long long line, const std::string& text) {
    return failure(kErrorCaption, kLinePrefix + decimal(line) + text);
}

std::string hexCode(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(c));
    return text;
}

}  // namespace

std::string correctFileMessage(const std::string& individuals, const std::string& loci) {
    return "Your file has the correct format. It contains " + individuals + " individuals and " +
           loci + " loci.";
}

namespace {

GenotypeCheck checkBytes(const std::string& path);

}  // namespace

// Only content errors are probed for an import format; a missing or unopenable file is reported as
// it is.
GenotypeCheck checkGenotypeFile(const std::string& path) {
    GenotypeCheck result = checkBytes(path);
    ImportFormat format = ImportFormat::Table;
    if (!result.ok && result.caption == kErrorCaption && looksImportable(path, format))
        result.importFormat = importFormatName(format);
    return result;
}

namespace {

GenotypeCheck checkBytes(const std::string& path) {
    struct stat info;
    // stat runs first, so a missing path or a directory gets the "does not seem to exist" box. An
    // existing file that fopen still refuses gets only systemError, with caption and message left
    // empty.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return failure("Could not open file",
                       "Error : your input file " + path + " does not seem to exist");
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        GenotypeCheck result;
        result.systemError = std::strerror(errno);
        return result;
    }
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};

    ByteSource src(file);
    // lines counts finished lines and count the fields of the current line; expected is the first
    // line's field count, and stays -1 until that line ends.
    long long lines = 0;
    long long count = 0;
    long long expected = -1;
    unsigned char c = 0;

    const std::string dashText =
        " contains a '-' character which does not belong to a '-1' expression or to a "
        "coordinate value.";

    // End of the current line: compares its field count with the first line's.
    // Returns false after recording the error in `error`.
    GenotypeCheck error;
    // Called at every line end: the first line fixes expected and later lines must match it. lines
    // stops at INT_MAX because the count is later stored in an int.
    auto endOfLine = [&]() -> bool {
        if (expected < 0) {
            expected = count;
        } else if (count != expected) {
            error = lineError(lines + 1, " contains " + decimal(count) +
                                             " column(s), whereas preceding lines contain " +
                                             decimal(expected) + ".");
            return false;
        }
        if (lines == INT_MAX) {
            error = failure(kErrorCaption, "Error : your file contains more than " +
                                               decimal(INT_MAX) + " lines.");
            return false;
        }
        lines += 1;
        count = 0;
        return true;
    };

    for (;;) {
        if (src.atEnd()) break;
        c = src.take();

        // Identifier field.
        if (count == 0) {
            if (c == TAB) {
                return lineError(lines + 1,
                                 " begins with a tabulation character. Each line must begin "
                                 "with the individual's identifier.");
            }
            // A CR or LF at a line start skips the identifier step. The CR is then ignored, while
            // a lone LF ends a line of 0 fields, which fails the column comparison or, on the
            // first line, the 5-column minimum.
            if (c != CR && c != LF) {
                // The identifier is any run of bytes up to a TAB, CR or LF, and only a space in it
                // is refused; the byte that ends it is left in c for the separator step.
                count = 1;
                bool hasSpace = (c == ' ');
                bool endOfFile = false;
                for (;;) {
                    if (src.atEnd()) {
                        endOfFile = true;
                        break;
                    }
                    c = src.take();
                    if (c == TAB || c == CR || c == LF) break;
                    if (c == ' ') hasSpace = true;
                }
                if (hasSpace) {
                    return lineError(lines + 1,
                                     " contains a space in its first field (the individual's "
                                     "identifier). Identifiers must not contain spaces, and the "
                                     "fields must be separated by tabulation characters only.");
                }
                if (endOfFile) {
                    // The identifier is the last field of the file.
                    if (!endOfLine()) return error;
                    continue;
                }
            }
        }

        bool missing = false;
        // Sign of a coordinate.
        if (c == '-') {
            // Only fields 2 and 3, the X and Y coordinates, may be negative. There a '-' must be
            // followed by a digit; elsewhere it must begin -1.
            if (count == 1 || count == 2) {
                if (src.atEnd() || !isDigit(c = src.take())) return lineError(lines + 1, dashText);
            } else {
                missing = true;
            }
        }

        // Number.
        if (!missing && isDigit(c)) {
            // Digits stop accumulating once value passes INT_MAX, so it cannot overflow while the
            // rest of the number is still consumed; "2147483648" is refused.
            long long value = c - '0';
            while (!src.atEnd()) {
                c = src.take();
                if (!isDigit(c)) break;
                if (value <= INT_MAX) value = value * 10 + (c - '0');
            }
            if (value > INT_MAX) {
                return lineError(lines + 1, " contains a number larger than " + decimal(INT_MAX) +
                                                ", the largest value allowed.");
            }
            count += 1;
        }
        if (!missing && c == '-') missing = true;

        // Missing value "-1".
        bool lastFieldOfFile = false;
        if (missing) {
            // After the '-', exactly a '1' must follow and the byte after it must not be a digit,
            // so -10 and -12 are refused while -1 is kept as the missing marker.
            if (!src.atEnd()) c = src.take();
            if (c != '1') return lineError(lines + 1, dashText);
            count += 1;
            if (src.atEnd()) {
                lastFieldOfFile = true;
            } else {
                c = src.take();
                if (isDigit(c)) {
                    return lineError(lines + 1,
                                     " contains a negative number. Only '-1' is allowed as a "
                                     "replacement character.");
                }
            }
        }

        // Separator.
        if (!lastFieldOfFile && c == CR) continue;
        // src.atEnd() also closes the last line when input ends right after a field or a TAB, with
        // no line feed.
        if (lastFieldOfFile || c == LF || src.atEnd()) {
            if (!endOfLine()) return error;
            continue;
        }
        if (c == TAB) continue;
        // Any other byte, such as a '.' in a coordinate or a letter after the identifier, is
        // refused along with its hexadecimal code.
        return failure(kErrorCaption, "There is an error in your input file : character '" +
                                          std::string(1, static_cast<char>(c)) +
                                          "' (hexadecimal code " + hexCode(c) +
                                          ") was found at line " + decimal(lines + 1) +
                                          " and is not allowed");
    }

    // A last line that ends in a TAB or a CR without a line feed is still a line.
    if (count > 0 && !endOfLine()) return error;

    if (lines == 0) {
        return failure(kErrorCaption, "Error : your file must contain at least 1 individual");
    }
    if (expected < 5) {
        return failure(kErrorCaption,
                       "Error : your file must contain at least 5 columns : individual number, "
                       "X coordinate, Y coordinate, allele 1 of the first gene, allele 2 of the "
                       "first gene, each separated by tabulation characters. Your file contains "
                       "only " +
                           decimal(expected) + " column(s).");
    }
    if (expected % 2 == 0) {
        return failure(kErrorCaption,
                       "Error : your file must contain an odd number of columns : individual "
                       "number, X coordinate, Y coordinate and a par number of alleles, each "
                       "separated by tabulation characters.Your file contains " +
                           decimal(expected) + " columns.");
    }
    GenotypeCheck result;
    result.ok = true;
    // 7 columns give (7 - 3) / 2 = 2 loci: the identifier, X and Y, then two alleles per locus.
    result.individuals = static_cast<int>(lines);
    result.loci = static_cast<int>((expected - 3) / 2);
    result.caption = "Correct file";
    result.message =
        correctFileMessage(std::to_string(result.individuals), std::to_string(result.loci));
    return result;
}

}  // namespace

namespace {

bool isStreamSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

// Reads the first nbIndividuals lines again, taking only numbers. The counts come from a passed
// check but the text is parsed afresh, so a file changed since then fails with a message. The
// firsts and seconds arrays handed to visit are reused for every line and hold only the current
// individual.
bool readGenotypeLines(const std::string& path, int nbIndividuals, int nbLoci,
                       const GenotypeLineVisitor& visit, std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error != nullptr) *error = reason;
        return false;
    };
    if (nbIndividuals <= 0 || nbLoci <= 0) {
        return fail("The genotype file " + path + " must hold at least one individual and one locus.");
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return fail("Could not read the genotype file " + path + ": " + std::strerror(errno));
    }
    struct Closer {
        std::FILE* f;
        char* line;
        ~Closer() {
            std::free(line);
            std::fclose(f);
        }
    } closer{file, nullptr};

    // One line at a time (its LF ends it; a CR right before is part of the
    // line end): the other CRs are spaces between numbers, as the check
    // takes them.
    std::vector<double> firsts(static_cast<std::size_t>(nbLoci));
    std::vector<double> seconds(static_cast<std::size_t>(nbLoci));
    std::size_t capacity = 0;
    const char* text = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    int individual = 0;
    // Skips whitespace, CRs included, and a '+' that std::from_chars would refuse, then parses one
    // double within the current line only. At the line's end or on other text it returns false, so
    // a short line is reported instead of borrowing numbers from the next.
    auto readNumber = [&](double& value) -> bool {
        while (pos < size && isStreamSpace(text[pos])) ++pos;
        if (pos < size && text[pos] == '+') ++pos;
        const char* first = text + pos;
        const char* last = text + size;
        auto result = std::from_chars(first, last, value);
        if (result.ec != std::errc() || result.ptr == first) return false;
        pos += static_cast<std::size_t>(result.ptr - first);
        return true;
    };
    auto notAsChecked = [&](const std::string& what) {
        return fail("The genotype file " + path + " no longer holds what its check found: " + what +
                    " of individual " + std::to_string(individual + 1) + " (line " +
                    std::to_string(individual + 1) + ") cannot be read.");
    };

    for (individual = 0; individual < nbIndividuals; ++individual) {
        errno = 0;
        const ssize_t length = ::getline(&closer.line, &capacity, file);
        // A read error reports the system's reason; plain end of input before nbIndividuals lines
        // means the file has lost lines since the check.
        if (length < 0) {
            if (std::ferror(file))
                return fail("Could not read the genotype file " + path + ": " +
                            std::strerror(errno != 0 ? errno : EIO));
            return notAsChecked("the X coordinate");
        }
        text = closer.line;
        size = static_cast<std::size_t>(length);
        // The LF is dropped first, then one CR right before it.
        if (size > 0 && text[size - 1] == '\n') --size;
        if (size > 0 && text[size - 1] == '\r') --size;
        pos = 0;
        // CRs before the identifier stand for TABs, which the check skips
        // there; the identifier runs up to and including the first space,
        // TAB or CR.
        while (pos < size && text[pos] == '\r') ++pos;
        // The identifier is skipped unread, together with the one byte that ends it:
        // "ind1\t3\t-4\t12\t-1" with one locus then gives x 3, y -4, first allele 12 and second
        // -1.
        while (pos < size) {
            char c = text[pos++];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
        }
        double x = 0.0, y = 0.0;
        if (!readNumber(x)) return notAsChecked("the X coordinate");
        if (!readNumber(y)) return notAsChecked("the Y coordinate");
        for (int locus = 0; locus < nbLoci; ++locus) {
            if (!readNumber(firsts[locus])) {
                return notAsChecked("allele 1 of locus " + std::to_string(locus + 1));
            }
            if (!readNumber(seconds[locus])) {
                return notAsChecked("allele 2 of locus " + std::to_string(locus + 1));
            }
        }
        visit(individual, x, y, firsts.data(), seconds.data());
    }
    return true;
}

// Fills a local GenotypeData and moves it into out only when every line was read, so out keeps its
// old value on failure.
bool readGenotypeData(const std::string& path, int nbIndividuals, int nbLoci, GenotypeData& out,
                      std::string* error) {
    GenotypeData data;
    if (nbIndividuals > 0 && nbLoci > 0) {
        // Each coordinate row starts as 1.0 in all columns; the visitor overwrites columns 1 and 2
        // with X and Y, leaving column 0 at 1.0.
        data.coordinates = myMatrix<double>(nbIndividuals, 3, 1.0);
        data.genotypes = GenotypeTable(nbIndividuals, nbLoci, 0.0);
    }
    const bool read = readGenotypeLines(
        path, nbIndividuals, nbLoci,
        [&](int i, double x, double y, const double* firsts, const double* seconds) {
            data.coordinates(i, 1) = x;
            data.coordinates(i, 2) = y;
            // i == 0 seeds the bounding box from the first individual, since the zero defaults
            // could lie outside the data.
            if (i == 0 || x < data.minX) data.minX = x;
            if (i == 0 || x > data.maxX) data.maxX = x;
            if (i == 0 || y < data.minY) data.minY = y;
            if (i == 0 || y > data.maxY) data.maxY = y;
            data.genotypes.setIndividual(i, firsts, seconds);
        },
        error);
    if (!read) return false;
    out = std::move(data);
    return true;
}

// A reading failure without a reason still gets one, so ok() is false whenever reading failed.
GenotypeLoad loadGenotypeFile(const std::string& path) {
    GenotypeLoad load;
    load.check = checkGenotypeFile(path);
    if (!load.check.ok) return load;
    if (!readGenotypeData(path, load.check.individuals, load.check.loci, load.data,
                          &load.readError) &&
        load.readError.empty()) {
        load.readError = "the file could not be read";
    }
    return load;
}
