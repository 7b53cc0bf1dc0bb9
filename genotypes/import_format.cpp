/*
 * Maps format names to ImportFormat and back, and tells an input's format without the user naming
 * it. The extension is tried first. Next, htslib opens the file to recognise VCF or BCF. Last, the
 * first lines are searched for a GENEPOP "Pop" line, a delimited table header or STRUCTURE's
 * numeric rows. looksImportable reuses that guess but keeps only STRUCTURE by extension, GENEPOP
 * and VCF.
 */
#include <htslib/hts.h>

#include <memory>

#include "common/text_file.h"
#include "genotypes/import.h"

bool importFormatFromName(const std::string& name, ImportFormat& format) {
    // Case is ignored, and "bcf" selects Vcf as well.
    const std::string n = lowercase(name);
    if (n == "genepop") format = ImportFormat::Genepop;
    else if (n == "structure") format = ImportFormat::Structure;
    else if (n == "table") format = ImportFormat::Table;
    else if (n == "vcf" || n == "bcf") format = ImportFormat::Vcf;
    else return false;
    return true;
}

const char* importFormatName(ImportFormat format) {
    switch (format) {
        case ImportFormat::Genepop: return "GENEPOP";
        case ImportFormat::Structure: return "STRUCTURE";
        case ImportFormat::Table: return "table";
        case ImportFormat::Vcf: return "VCF";
    }
    return "";
}

namespace {

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An optional minus, then at least one digit: "-9" and "12" pass, "-" and "" do not.
bool isNumberField(const std::string& t) {
    std::size_t k = (!t.empty() && t[0] == '-') ? 1 : 0;
    if (k >= t.size()) return false;
    for (; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    return true;
}

}  // namespace

ImportFormat guessImportFormat(const std::string& path) {
    // Lowercased, so "DATA.VCF.GZ" matches ".vcf.gz".
    const std::string name = lowercase(path);
    for (const char* e : {".vcf", ".vcf.gz", ".vcf.bgz", ".bcf"})
        if (endsWith(name, e)) return ImportFormat::Vcf;
    for (const char* e : {".gen", ".genepop", ".gp"})
        if (endsWith(name, e)) return ImportFormat::Genepop;
    for (const char* e : {".str", ".stru", ".structure"})
        if (endsWith(name, e)) return ImportFormat::Structure;
    for (const char* e : {".csv", ".tsv"})
        if (endsWith(name, e)) return ImportFormat::Table;

    // From the content.
    {
        // htslib's log level is global, so it stays off after this call; opening a non-VCF file
        // would otherwise print htslib messages.
        hts_set_log_level(HTS_LOG_OFF);
        htsFile* file = hts_open(path.c_str(), "r");
        if (file != nullptr) {
            const htsExactFormat f = hts_get_format(file)->format;
            hts_close(file);
            if (f == vcf || f == bcf) return ImportFormat::Vcf;
        }
    }
    std::string bytes, reason;
    if (!readWholeFile(path, bytes, &reason)) throw ImportError(path + ": cannot be read: " + reason);
    // Only the first 1 MiB (1 << 20 bytes) is split into lines and examined.
    std::vector<std::string> lines = splitLines(bytes.substr(0, 1 << 20));
    std::vector<std::string> content;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string t = lowercase(trimmed(lines[k]));
        // The first line is skipped because a GENEPOP file's first line is its title. "Pop" and
        // "POP 2" count as Pop lines; "pop 1, 0101" does not, because of its comma.
        if (k > 0 && (t == "pop" || t.compare(0, 4, "pop ") == 0) && t.find(',') == std::string::npos)
            return ImportFormat::Genepop;
        if (!t.empty()) content.push_back(lines[k]);
    }
    if (content.size() >= 2) {
        const std::string& header = content[0];
        // A comma or semicolon in the first line means a table, tested before the STRUCTURE rule.
        if (header.find(',') != std::string::npos || header.find(';') != std::string::npos)
            return ImportFormat::Table;
        const std::vector<std::string> a = whitespaceFields(content[0]);
        const std::vector<std::string> b = whitespaceFields(content[1]);
        // STRUCTURE is chosen when the first line has at least two fields and all after the first
        // are integers, as in "ind1 1 -9 3".
        bool numbers = a.size() > 1;
        for (std::size_t k = 1; k < a.size(); ++k) numbers = numbers && isNumberField(a[k]);
        if (numbers) return ImportFormat::Structure;
        // A TAB header whose field count equals the second line's also means a table.
        if (header.find('\t') != std::string::npos && a.size() == b.size()) return ImportFormat::Table;
    }
    throw ImportError(path + ": its format cannot be told from its name or content; give --format "
                             "genepop, structure, table or vcf");
}

bool looksImportable(const std::string& path, ImportFormat& format) {
    const std::string name = lowercase(path);
    // STRUCTURE counts only by extension, so a content guess of STRUCTURE or table returns false
    // below, as does any failure.
    for (const char* e : {".str", ".stru", ".structure"}) {
        if (endsWith(name, e)) {
            format = ImportFormat::Structure;
            return true;
        }
    }
    try {
        const ImportFormat guessed = guessImportFormat(path);
        if (guessed != ImportFormat::Genepop && guessed != ImportFormat::Vcf) return false;
        format = guessed;
        return true;
    } catch (const ImportError&) {
        return false;
    }
}
