// A whole computation on hostile but valid data: whatever genotype file
// passes the check (one individual, all locations equal, every allele
// missing, extreme coordinates) and whatever small settings pass the
// validation, the sweep ends, touches nothing out of bounds, and fills
// the bandwidth grid with numbers between 0 and the maximum bandwidth.
//
// The first ten bytes are the settings (the last one the threads and the
// resampling), the rest is the genotype file.
#include <cmath>
#include <string>

#include "genotypes/genotype_file.h"
#include "engine/computation.h"
#include "fuzz_support.h"
#include "project/settings.h"

namespace {

class Receiver : public ComputationReceiver {
public:
    void completed() override { done = true; }
    bool done = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    ComputationSettings s;
    s.nbLines = 2 + data[0] % 3;
    s.nbColumns = 2 + data[1] % 3;
    s.nbPermutations = data[2] % 8;
    s.maxBandwidth = static_cast<double>(data[3] | (data[4] << 8));
    s.maxBandwidthInt = static_cast<int>(s.maxBandwidth);
    // At most 64 bandwidth steps per cell.
    s.precision = (s.maxBandwidth + 1.0) / (1 + data[5] % 64);
    s.confidenceLevel = data[6] % 101;
    s.delta = 1;
    s.geographic = data[7] & 1;
    s.randomSeed = 1 + data[8];
    s.seed = static_cast<unsigned int>(s.randomSeed);
    const std::string path = writeScratchFile("compute.txt", data + 10, size - 10);

    const GenotypeCheck check = checkGenotypeFile(path);
    if (!check.ok) return 0;
    GenotypeData genotypes;
    FUZZ_CHECK(readGenotypeData(path, check.individuals, check.loci, genotypes),
               "a checked file was not read");
    s.nbIndividuals = check.individuals;
    s.nbLoci = check.loci;
    if (!validateSettings(s, &genotypes.coordinates, &genotypes.genotypes).empty()) return 0;

    s.threads = 1 + data[9] % 2;
    s.resampling = (data[9] & 2) != 0 ? Resampling::individuals : Resampling::geneCopies;
    Receiver receiver;
    Computation computation(s, genotypes.coordinates, genotypes.genotypes, &receiver);
    FUZZ_CHECK(computation.run() == Computation::RunResult::completed, "the run did not complete");
    FUZZ_CHECK(receiver.done, "the sweep did not report completion");
    const myMatrix<double>& bandwidth = computation.bandwidthGrid();
    FUZZ_CHECK(bandwidth.nx == s.nbColumns && bandwidth.ny == s.nbLines, "the grid changed shape");
    for (int x = 0; x < s.nbColumns; ++x)
        for (int y = 0; y < s.nbLines; ++y) {
            const double b = bandwidth(x, y);
            FUZZ_CHECK(b >= 0.0 && b <= s.maxBandwidth + s.precision,
                       "bandwidth %.17g at (%d, %d) outside [0, %g]", b, x, y, s.maxBandwidth);
        }
    return 0;
}
