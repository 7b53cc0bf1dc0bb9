// VCF and BCF through htslib: the GT field of every site, one locus per site.
#include <htslib/hts.h>
#include <htslib/kstring.h>

#include <cstdlib>
#include <htslib/vcf.h>

#include <memory>

#include "genotypes/import.h"

namespace {

// The unique_ptr deleters release the file, header and record on every way out of importVcf,
// including a throw.
struct FileCloser {
    void operator()(htsFile* f) const { hts_close(f); }
};
struct HeaderDeleter {
    void operator()(bcf_hdr_t* h) const { bcf_hdr_destroy(h); }
};
struct RecordDeleter {
    void operator()(bcf1_t* r) const { bcf_destroy(r); }
};

// The number of header lines of a text VCF: its first site's line is one more.
long headerLineCount(const std::string& path) {
    // Opens the file a second time just to count lines; 0 if it cannot be opened.
    std::unique_ptr<htsFile, FileCloser> file(hts_open(path.c_str(), "r"));
    if (!file) return 0;
    kstring_t line = {0, 0, nullptr};
    long count = 0;
    // Counting stops at the first empty line or the first line without '#', so the #CHROM line is
    // included and the first record follows it.
    while (hts_getline(file.get(), 2 /* KS_SEP_LINE */, &line) >= 0) {
        if (line.l == 0 || line.s[0] != '#') break;
        ++count;
    }
    free(line.s);
    return count;
}

}  // namespace

ImportedGenotypes importVcf(const std::string& path) {
    // Silences htslib's own log; failures are reported only through the messages below.
    hts_set_log_level(HTS_LOG_OFF);
    std::unique_ptr<htsFile, FileCloser> file(hts_open(path.c_str(), "r"));
    if (!file) throw ImportError(path + ": cannot be opened as a VCF or BCF file");
    const htsFormat* format = hts_get_format(file.get());
    // BCF has no text lines, so its line numbers stay 0 and messages start with "site N: ".
    const bool text = format->format == vcf;
    if (format->format != vcf && format->format != bcf) {
        throw ImportError(path + ": is not a VCF or BCF file");
    }
    std::unique_ptr<bcf_hdr_t, HeaderDeleter> header(bcf_hdr_read(file.get()));
    if (!header) throw ImportError(path + ": its VCF header cannot be read");
    const int nSamples = bcf_hdr_nsamples(header.get());
    if (nSamples == 0) throw ImportError(path + ": holds no samples");
    // The extra pass over the header runs only for text VCF.
    const long headerLines = text ? headerLineCount(path) : 0;

    // The records are read one at a time; what is kept of them is their
    // alleles, a byte each (AlleleRows), and the site's name.
    ImportedGenotypes data;
    // One allele row per sample, grown by append at each site.
    data.alleles.resize(static_cast<std::size_t>(nSamples));
    for (int s = 0; s < nSamples; ++s) {
        data.ids.push_back(header->samples[s]);
        data.lines.push_back(text ? headerLines : 0);
    }
    std::unique_ptr<bcf1_t, RecordDeleter> record(bcf_init());
    int32_t* gt = nullptr;
    int gtSize = 0;
    struct GtFree {
        int32_t** p;
        ~GtFree() { free(*p); }
    } gtFree{&gt};
    // 1-based count of the records read, used for line numbers and BCF messages.
    long site = 0;
    for (;;) {
        const int status = bcf_read(file.get(), header.get(), record.get());
        // -1 is the end of the file; lower values are read errors, reported below.
        if (status == -1) break;
        ++site;
        const long line = text ? headerLines + site : 0;
        const std::string where = text ? "" : "site " + std::to_string(site) + ": ";
        if (status < -1) importFail(path, line, where + "cannot be read as a VCF record");
        bcf1_t* r = record.get();
        if (bcf_unpack(r, BCF_UN_STR | BCF_UN_FMT) < 0) {
            importFail(path, line, where + "cannot be read as a VCF record");
        }
        const char* chrom = bcf_seqname(header.get(), r);
        const std::string position = std::string(chrom == nullptr ? "?" : chrom) + ":" +
                                     std::to_string(r->pos + 1);
        const std::string id = r->d.id == nullptr ? "." : r->d.id;
        // A site's ID names the locus unless it is "."; then CHROM:POS with a 1-based POS, e.g.
        // pos 99 on chr2 gives "chr2:100".
        const std::string locus = id == "." ? position : id;
        const std::string site_ = "site " + position + (id == "." ? "" : " (" + id + ")");
        const int n = bcf_get_genotypes(header.get(), r, &gt, &gtSize);
        if (n <= 0) importFail(path, line, where + site_ + " has no GT field");
        // bcf_get_genotypes returns the value count for all samples together, so each sample gets
        // n / nSamples slots, padded with bcf_int32_vector_end when shorter.
        const int ploidy = n / nSamples;
        std::vector<std::string> haploid, polyploid;
        for (int s = 0; s < nSamples; ++s) {
            const int32_t* call = gt + s * ploidy;
            int given = 0;
            while (given < ploidy && call[given] != bcf_int32_vector_end) ++given;
            // One value that is not missing is a haploid call; a lone missing value falls through
            // and becomes two missing alleles.
            if (given == 1 && !bcf_gt_is_missing(call[0])) {  // a lone "." is a missing call
                haploid.push_back(header->samples[s]);
                continue;
            }
            if (given > 2) {
                polyploid.push_back(header->samples[s]);
                continue;
            }
            // Missing slots and a missing given value become -1; called alleles keep htslib's
            // index, 0 for the reference allele. e.g. "./1" gives -1 and 1.
            for (int a = 0; a < 2; ++a) {
                const int32_t value = a < given ? call[a] : bcf_gt_missing;
                data.alleles.append(static_cast<std::size_t>(s),
                                    bcf_gt_is_missing(value) ? -1 : bcf_gt_allele(value));
            }
        }
        // Samples are collected across the whole site first, so the message lists every haploid or
        // polyploid sample at once.
        if (!haploid.empty()) {
            importFail(path, line, where + site_ + ": haploid calls (one allele) of sample(s) " +
                                       nameList(haploid) + "; only diploid calls can be imported");
        }
        if (!polyploid.empty()) {
            importFail(path, line, where + site_ + ": calls of more than two alleles of sample(s) " +
                                       nameList(polyploid) + "; only diploid calls can be imported");
        }
        // The locus is added only once every sample's call at the site has been accepted.
        data.loci.push_back(locus);
    }
    if (data.loci.empty()) throw ImportError(path + ": holds no sites");
    for (long& l : data.lines) l = 0;
    return data;
}

bool looksLikeVcf(const std::string& path) {
    hts_set_log_level(HTS_LOG_OFF);
    // Opens the file only to read the format htslib detects; any other format gives false.
    htsFile* file = hts_open(path.c_str(), "r");
    if (file == nullptr) return false;
    const htsExactFormat f = hts_get_format(file)->format;
    hts_close(file);
    return f == vcf || f == bcf;
}
