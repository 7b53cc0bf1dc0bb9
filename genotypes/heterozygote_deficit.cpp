#include "genotypes/heterozygote_deficit.h"

#include <algorithm>
#include <iomanip>
#include <locale>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// Gene-copy counts of the alleles at one locus. Loci hold few alleles, so
// a short list searched from the front is quick; a locus with very many
// (every copy its own allele) is counted by sorting instead.
class AlleleCounts {
public:
    void clear() {
        counts_.clear();
        overflow_.clear();
    }
    void add(double allele) {
        if (!overflow_.empty()) {
            overflow_.push_back(allele);
            return;
        }
        for (auto& entry : counts_) {
            if (entry.first == allele) {
                ++entry.second;
                return;
            }
        }
        if (counts_.size() < kListLimit) {
            counts_.emplace_back(allele, 1);
            return;
        }
        for (const auto& entry : counts_) overflow_.insert(overflow_.end(), entry.second, entry.first);
        overflow_.push_back(allele);
    }
    // The sum over the alleles of (count / copies)^2.
    double sumOfSquaredFrequencies(long copies) {
        if (!overflow_.empty()) {
            std::sort(overflow_.begin(), overflow_.end());
            counts_.clear();
            for (std::size_t i = 0; i < overflow_.size();) {
                std::size_t j = i;
                while (j < overflow_.size() && overflow_[j] == overflow_[i]) ++j;
                counts_.emplace_back(overflow_[i], static_cast<long>(j - i));
                i = j;
            }
        }
        double sum = 0.0;
        for (const auto& entry : counts_) {
            const double p = static_cast<double>(entry.second) / static_cast<double>(copies);
            sum += p * p;
        }
        return sum;
    }

private:
    static constexpr std::size_t kListLimit = 64;
    std::vector<std::pair<double, long>> counts_;
    std::vector<double> overflow_;
};

std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

}  // namespace

HeterozygoteDeficit heterozygoteDeficit(const myMatrix<double>& genotypes) {
    HeterozygoteDeficit result;
    if (!genotypes.hasStorage() || genotypes.nx < 2) return result;
    const int individuals = genotypes.nx / 2;
    double sumObserved = 0.0;
    double sumExpected = 0.0;
    AlleleCounts counts;
    for (int locus = 0; locus < genotypes.ny; ++locus) {
        counts.clear();
        long complete = 0;
        long heterozygous = 0;
        for (int i = 0; i < individuals; ++i) {
            const double first = genotypes(i, locus);
            const double second = genotypes(individuals + i, locus);
            // An individual with a missing allele tells nothing of its
            // genotype at this locus.
            if (first == -1.0 || second == -1.0) continue;
            ++complete;
            if (first != second) ++heterozygous;
            counts.add(first);
            counts.add(second);
        }
        if (complete == 0) continue;
        ++result.loci;
        sumObserved += static_cast<double>(heterozygous) / static_cast<double>(complete);
        sumExpected += 1.0 - counts.sumOfSquaredFrequencies(2 * complete);
    }
    // Ratio of sums over the loci (not a mean of per-locus ratios): a
    // monomorphic locus adds 0 to both and a nearly monomorphic one cannot
    // swing the result.
    if (result.loci == 0 || !(sumExpected > 0.0)) return result;
    result.available = true;
    result.fis = 1.0 - sumObserved / sumExpected;
    result.observed = sumObserved / result.loci;
    result.expected = sumExpected / result.loci;
    return result;
}

std::string deficitLine(const HeterozygoteDeficit& d) {
    if (!d.available) {
        return "Heterozygote deficit F_IS: not available (no locus with an individual whose two "
               "alleles are present and with more than one allele)";
    }
    return "Heterozygote deficit F_IS = " + fixed(d.fis, 3) + " (observed heterozygosity " +
           fixed(d.observed, 2) + ", expected " + fixed(d.expected, 2) + ")";
}

std::string deficitStatus(const HeterozygoteDeficit& d) {
    if (!d.available) return "F_IS: not available";
    if (deficitTooLarge(d))
        return "F_IS = " + fixed(d.fis, 3) + " > " + fixed(kHeterozygoteDeficitLimit, 2) +
               ": resample individuals";
    return "F_IS = " + fixed(d.fis, 3);
}

const char* const kDeficitWarning =
    "Resampling gene copies (the default) assumes Hardy-Weinberg proportions and will find "
    "structure too often in these data; resampling individuals keeps the test's level.";
