/*
 * Estimates the heterozygote deficit F_IS over all loci from each individual's two alleles.
 * HeterozygoteTally takes one individual at a time, keeping per locus the number with both alleles
 * present, the heterozygotes among them and the gene-copy counts. It can therefore be fed line by
 * line, or from a whole GenotypeTable through heterozygoteDeficit. result() then relates the
 * observed and expected heterozygosity summed over loci, and the remaining functions turn that
 * result into display text.
 */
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
    // Up to kListLimit distinct alleles are counted in the list. The next new allele expands every
    // count into repeated copies in overflow_, and from then on each copy is appended there.
    // Alleles are matched by exact double equality.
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

// The classic locale keeps '.' as the decimal point whatever the global locale is.
std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

}  // namespace

struct HeterozygoteTally::Locus {
    AlleleCounts counts;
    long complete = 0;
    long heterozygous = 0;
};

HeterozygoteTally::HeterozygoteTally(int loci) : loci_(static_cast<std::size_t>(loci > 0 ? loci : 0)) {}

HeterozygoteTally::~HeterozygoteTally() = default;

// firsts and seconds must each hold one allele per locus of the tally.
void HeterozygoteTally::addIndividual(const double* firsts, const double* seconds) {
    for (std::size_t locus = 0; locus < loci_.size(); ++locus) {
        const double first = firsts[locus];
        const double second = seconds[locus];
        // An individual with a missing allele tells nothing of its
        // genotype at this locus.
        if (first == -1.0 || second == -1.0) continue;
        Locus& l = loci_[locus];
        ++l.complete;
        if (first != second) ++l.heterozygous;
        l.counts.add(first);
        l.counts.add(second);
    }
}

HeterozygoteDeficit HeterozygoteTally::result() {
    HeterozygoteDeficit result;
    double sumObserved = 0.0;
    double sumExpected = 0.0;
    for (Locus& l : loci_) {
        // Loci where no individual had both alleles are left out of the count.
        if (l.complete == 0) continue;
        ++result.loci;
        sumObserved += static_cast<double>(l.heterozygous) / static_cast<double>(l.complete);
        // Expected heterozygosity is 1 minus the sum of squared allele frequencies over the
        // 2*complete copies of the complete individuals.
        sumExpected += 1.0 - l.counts.sumOfSquaredFrequencies(2 * l.complete);
    }
    // Ratio of sums over the loci (not a mean of per-locus ratios): a
    // monomorphic locus adds 0 to both and a nearly monomorphic one cannot
    // swing the result.
    if (result.loci == 0 || !(sumExpected > 0.0)) return result;
    // Loci with observed 0.2 and 0.4 and expected 0.5 and 0.5 give F_IS = 1 - 0.6 / 1.0 = 0.4,
    // with observed 0.3 and expected 0.5. When every counted locus has one allele, sumExpected is
    // 0 and the result stays unavailable.
    result.available = true;
    result.fis = 1.0 - sumObserved / sumExpected;
    result.observed = sumObserved / result.loci;
    result.expected = sumExpected / result.loci;
    return result;
}

HeterozygoteDeficit heterozygoteDeficit(const GenotypeTable& genotypes) {
    if (genotypes.individuals() == 0) return HeterozygoteDeficit();
    const int individuals = genotypes.individuals(), loci = genotypes.loci();
    HeterozygoteTally tally(loci);
    std::vector<double> firsts(static_cast<std::size_t>(loci)), seconds(firsts.size());
    for (int i = 0; i < individuals; ++i) {
        for (int l = 0; l < loci; ++l) {
            // The second allele of individual i is stored in row individuals + i.
            firsts[l] = genotypes(i, l);
            seconds[l] = genotypes(individuals + i, l);
        }
        tally.addIndividual(firsts.data(), seconds.data());
    }
    return tally.result();
}

std::string deficitLine(const HeterozygoteDeficit& d) {
    if (!d.available) {
        return "Heterozygote deficit F_IS: not available (no locus with an individual whose two "
               "alleles are present and with more than one allele)";
    }
    return "Heterozygote deficit F_IS = " + fixed(d.fis, 3) + " (observed heterozygosity " +
           fixed(d.observed, 2) + ", expected " + fixed(d.expected, 2) + ")";
}

const char* const kDeficitMeaning =
    "F_IS above 0.05 comes from inbreeding or selfing, from null alleles, or from several groups "
    "with different allele frequencies pooled in one sample (the Wahlund effect: each group can "
    "be in Hardy-Weinberg proportions and the whole sample still lacks heterozygotes, so spatial "
    "structure itself raises F_IS).";

// When the deficit is too large, the suffix names the likely causes if individuals were already
// resampled, and otherwise asks for that resampling.
std::string deficitStatus(const HeterozygoteDeficit& d, bool individualsResampled) {
    if (!d.available) return "F_IS: not available";
    if (deficitTooLarge(d))
        return "F_IS = " + fixed(d.fis, 3) + " > " + fixed(kHeterozygoteDeficitLimit, 2) +
               (individualsResampled ? ": Wahlund effect or inbreeding" : ": resample individuals");
    return "F_IS = " + fixed(d.fis, 3);
}

const char* const kDeficitWarning =
    "Resampling gene copies (the original method) assumes Hardy-Weinberg proportions and will "
    "find structure too often in these data; resampling individuals keeps the test's level.";

const char* const kDeficitIndividualsNote =
    "Whole individuals are resampled, which keeps the test's level.";

// Empty unless deficitTooLarge holds; in that case the meaning text is followed by the note
// matching the resampling in use.
std::string deficitNote(const HeterozygoteDeficit& d, bool individualsResampled) {
    if (!deficitTooLarge(d)) return std::string();
    return std::string(kDeficitMeaning) + " " +
           (individualsResampled ? kDeficitIndividualsNote : kDeficitWarning);
}
