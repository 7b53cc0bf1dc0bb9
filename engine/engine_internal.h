// The engine's module state and its building blocks, exposed for tests and
// benchmarks. The product uses only engine/engine.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/generator_jump.h"
#include "engine/glibc_random.h"
#include "engine/my_matrix.h"
#include "engine/resample_pool.h"

// Working storage of one tested bandwidth, sized once per computation.
struct LocalFit {
    std::vector<double> weights;       // per individual
    std::vector<double> weighted;      // weighted transposed design, 3 x n: (j, i) at j * n + i
    // Per individual i: its weight in the X slope at 2 i, in the Y slope at 2 i + 1.
    std::vector<double> coefficients;
    // The individuals, ascending, whose two coefficients are not both zero.
    // The others add only zeros to the allele sums, and adding a zero
    // leaves a sum unchanged: the sums start at +0 and so are never -0.
    std::vector<int> active;
    // Their coefficient pairs, in the same order.
    std::vector<double> activePairs;
};

// An array with a cache line of room on each side, so that no other data
// share a cache line with its elements.
template <class T>
class PaddedArray {
public:
    void assign(std::size_t n, T value) {
        store_.assign(n + 2 * kPad, value);
        size_ = n;
    }
    T* data() { return store_.data() + kPad; }
    const T* data() const { return store_.data() + kPad; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    static constexpr std::size_t kPad = 64 / sizeof(T) > 0 ? 64 / sizeof(T) : 1;
    std::vector<T> store_;
    std::size_t size_ = 0;
};

// Scratch of one thread computing resamples, on cache lines of its own:
// threads that write the same cache line slow each other down more than
// the work itself takes.
struct alignas(64) ThreadWork {
    // The allele sums, 2 x (nbAlleles + 1).
    PaddedArray<double> sums;
    // The row offsets of one resample, 2 x nbIndividuals.
    PaddedArray<int> offsets;
    // A generator history followed by the words of one resample.
    PaddedArray<std::uint32_t> words;
    // The batch (its number) of lastItem; the thread itself notices a new
    // batch, so the calling thread never writes another thread's line.
    unsigned batch = 0;
    // Resample of that batch whose words follow the history in `words`
    // (-1: none).
    int lastItem = -1;
    // Resamples this thread computed since its storage was made.
    long long computed = 0;
};

// The statistics of kClaim consecutive resamples of a batch, on a cache
// line of their own (the threads' claims of kClaim resamples or more end
// on a line's end, so a line is mostly written by one thread).
struct alignas(64) ResultLine {
    static constexpr int kClaim = 4;
    double statistic[kClaim] = {};
    // Per resample: the number of the batch whose statistic it holds.
    std::atomic<unsigned> batch[kClaim] = {};
};

// Everything one computation needs between initComputation and
// freeComputation. The engine keeps one instance (engineState()); tests may
// build their own and drive it with the overloads taking a state.
struct ComputationState {
    // Borrowed from the caller (the main window owns them).
    myMatrix<double>* bandwidthGrid = nullptr;
    myMatrix<double>* systemicGrid = nullptr;
    myMatrix<double>* coordinates = nullptr;
    MapReceiver* mainWindow = nullptr;
    SweepReceiver* progressDialog = nullptr;

    // Recoded alleles: 2 x nbIndividuals rows, nbLoci columns, 0 = missing.
    myMatrix<int> alleleCodes{0, 0, 0};
    // Entry i: codes taken by the loci before locus i; last entry nbAlleles.
    std::vector<int> alleleOffsets;
    int nbAlleles = 0;

    myMatrix<double> xGrid;
    myMatrix<double> yGrid;
    // Squared distance of every individual to the current cell.
    std::vector<double> distances;
    // The coordinate matrix's rows (column 0, X, Y) in one block.
    std::vector<double> points;
    // Observed statistic of the last test whose fit succeeded; 0 before any.
    double observedStatistic = 0.0;
    // Next cell of the sweep.
    int xIndex = 0;
    int yIndex = 0;

    int nbPermutations = 0;
    double precision = 0.0;
    int nbColumns = 0;
    int nbLines = 0;
    double alpha = 0.0;
    double maxBandwidth = 0.0;
    int geographic = 0;
    int nbIndividuals = 0;
    int nbLoci = 0;
    int randomSeed = 0;

    GlibcRandom random;

    // The codes again, one gene copy after the other in one block (row j
    // at j x nbLoci), each code doubled: the place of its (X, Y) pair of
    // allele sums. And the row offsets of the real data.
    std::vector<int> packedCodes;
    std::vector<int> identityOffsets;
    LocalFit fit;
    // Contributing individuals of the current fit below nbIndividuals.
    int activeCount = 0;

    // Threads computing the resamples: 0 follows setComputationThreads.
    int threads = 0;
    std::unique_ptr<ResamplePool> pool;
    // Per thread (slot 0 the calling thread): its scratch.
    std::vector<ThreadWork> work;
    // Jumps of whole resamples (2 x nbIndividuals words each) in the
    // generator's sequence, up to maxBatch of them.
    GeneratorJumps jumps;
    // Resamples of one test handed to the threads at a time.
    int maxBatch = 0;
    std::unique_ptr<ResultLine[]> results;
    // Number of the current batch (never 0 while one runs).
    unsigned batchNumber = 0;
    // The generator's history at the start of the current batch (read by
    // every thread during the batch, written only between batches).
    alignas(64) std::uint32_t batchHistory[GlibcRandom::kDegree] = {};
    // The batch's resamples from this one on are not needed: the count in
    // order reaches the threshold before them.
    alignas(64) std::atomic<int> batchNeeded{0};
    // The batch's size, and the calling thread's count in order: the
    // resamples of the batch counted, the number at least as extreme as the
    // observed statistic (those of earlier batches included), the threshold.
    alignas(64) int batchSize = 0;
    int batchCounted = 0;
    int batchCount = 0;
    double batchObserved = 0.0;
    double batchThreshold = 0.0;
    // The test's resamples after this batch.
    int batchLater = 0;
    // Resample statistics computed (those computed past a stop included)
    // on the calling thread alone, and by threads whose storage was
    // dropped since; computedResamples() adds those of the present threads.
    long long resamplesComputed = 0;
    // Batches handed to the pool (each one a synchronisation of the threads).
    long long batchesRun = 0;
    // Processors this process may use (the default count of threads),
    // found at the first test that needs it; 0 until then.
    int availableCores = 0;
    // Tests still to run on the calling thread alone, after the workers
    // were found waiting for a core (only the speed depends on it).
    int soloTests = 0;
    int soloSpan = 64;
    // false: always use every thread (tests of the parallel path).
    bool adaptiveThreads = true;

    // Set up and not yet released.
    bool active = false;
    // Number of set-ups so far (a sweep notices a new one made meanwhile).
    unsigned setUps = 0;
    // Inside computeMap (guards against re-entry from a nested event).
    bool sweeping = false;
};

// The engine's one module state, used by the functions of engine/engine.h.
ComputationState& engineState();

int initComputation(ComputationState& s, myMatrix<double>& bandwidthGrid,
                    myMatrix<double>& systemicGrid, myMatrix<double>& coordinates,
                    const myMatrix<double>& genotypes, int engineFlag, MapReceiver* mainWindow,
                    SweepReceiver* progressDialog, int nbPermutations, int maxBandwidthInt,
                    double precision, int nbColumns, int nbLines, double confidenceLevel,
                    double delta, double maxBandwidth, int geographic, int nbIndividuals,
                    int nbLoci, int randomSeed);
void computeMap(ComputationState& s);
// Resample statistics computed since the set-up, on every thread (read
// while no computation runs).
long long computedResamples(const ComputationState& s);
void freeComputation(ComputationState& s);

// Allele lists of every locus (distinct values of its column, in order of
// first appearance, -1 included); sets nbAlleles and alleleOffsets.
std::vector<myMatrix<double>> listAlleles(ComputationState& s, const myMatrix<double>& genotypes);
// Fills alleleCodes from the genotypes and writes "ok" to standard output.
void recodeAlleles(ComputationState& s, const myMatrix<double>& genotypes,
                   myMatrix<int>& alleleCodes);
// count values evenly from values.Min() to values.Max().
myMatrix<double> gridCoordinates(const myMatrix<double>& values, int count);
void initGrid(ComputationState& s, const myMatrix<double>& coordinates);
// Lays the allele codes out for the statistic and sizes the working
// storage of the fit (after alleleCodes, nbAlleles and the sizes are set).
void prepareWorkspace(ComputationState& s);

// Squared distance of every individual to (x0, y0): plane units squared, or
// km squared when geographic is not 0 (coordinates in degrees).
void squaredDistances(const myMatrix<double>& coordinates, double* distances,
                      double x0, double y0, int geographic);
// weights[i] = exp(-(distances[i] / ((h x h) x 2))) for i below n.
void gaussianWeights(const double* distances, int n, double h, double* weights);
// false where myMatrix<double>(normal).Determinant() == 0; otherwise the
// inverse, bit for bit myMatrix's Inverse().
bool invertNormalMatrix(const double normal[3][3], double inverse[3][3]);
// Weighted least-squares plane at (x0, y0) over the rows of coordinates with
// fit.weights; fills fit.coefficients. false when the normal matrix is
// singular (no coefficients).
bool gradientCoefficients(const myMatrix<double>& coordinates, double x0, double y0, LocalFit& fit);
// Sum over alleles 1..nbAlleles of the length of the fitted gradient, the
// gene copy of row j being the packed row at rowOffsets[j]; packed codes
// are doubled allele codes (packedCodes); only the individuals listed in
// active[0 .. activeCount - 1] contribute (LocalFit::active, all below
// nbIndividuals); sums holds 2 x (nbAlleles + 1) doubles of scratch.
double gradientStatistic(const int* codes, int nbLoci, int nbIndividuals, int nbAlleles,
                         const int* rowOffsets, const double* coefficients, const int* active,
                         int activeCount, double* sums);
// gradientStatistic of the resample drawn from the generator words, one
// per gene copy as resampleRows below, the source row s of a copy found at
// rowStarts[s] = s x nbLoci (identityOffsets); rows are worked out for the
// contributing individuals only;
// activePairs holds their coefficient pairs (LocalFit::activePairs);
// scratch holds 2 x activeCount ints.
double resampleStatistic(const int* codes, int nbLoci, int nbIndividuals, int nbAlleles,
                         const std::uint32_t* words, const int* rowStarts,
                         const double* activePairs, const int* active, int activeCount,
                         int* scratch, double* sums);
// value mod rows, exactly, for a draw value 0 .. 2^31 - 1 and 1 <= rows <
// 2^31, with one multiplication by a reciprocal: with l = ceil(log2 rows),
// s = 31 + l and m = ceil(2^s / rows), (value x m) >> s is the quotient
// for every value below 2^31 (m x rows - 2^s < rows <= 2^l).
class RowRemainder {
public:
    // rows below 1 (no gene copies, nothing to draw) count as 1.
    explicit RowRemainder(int rows) : divisor_(static_cast<std::uint32_t>(rows > 0 ? rows : 1)) {
        int l = 0;
        while ((std::uint64_t{1} << l) < divisor_) ++l;
        shift_ = 31 + l;
        // Below 2^32: 2^s / rows < 2^(31 + l) / 2^(l - 1).
        magic_ = static_cast<std::uint32_t>(((std::uint64_t{1} << shift_) + divisor_ - 1) / divisor_);
    }
    std::uint32_t Row(std::uint32_t value) const {
        const std::uint32_t quotient =
            static_cast<std::uint32_t>((static_cast<std::uint64_t>(value) * magic_) >> shift_);
        return value - quotient * divisor_;
    }
    // Row(v) = v - ((v x Magic()) >> Shift()) x rows, for every v below 2^31.
    std::uint32_t Magic() const { return magic_; }
    int Shift() const { return shift_; }

private:
    std::uint32_t divisor_;
    int shift_;
    std::uint32_t magic_;
};

// offsets[j] = ((words[j] >> 1) mod rows) x stride for j below count, the
// remainder exact for every word; needs 1 <= rows and rows x stride below
// 2^31. RowRemainder's way, eight at a time with AVX2, four with SSE2.
void rowOffsets(const std::uint32_t* words, int count, int rows, int stride, int* offsets);

// Whether the resample loop may use the AVX2 build when the processor has
// it (default true; tests switch it off to check the portable build).
// Returns the previous setting. Set it only while no computation runs.
bool allowWideInstructions(bool allowed);

// A resample: for each of the rows gene copies in order, one generator
// word; the copy becomes source row s = (word >> 1) mod rows, given as its
// offset rowStarts[s]. (word >> 1 is the value rand() returns.)
void resampleRows(const std::uint32_t* words, int rows, const int* rowStarts, int* rowOffsets);
// The same, drawing from the generator itself, offsets s x stride.
void resampleRows(GlibcRandom& random, int rows, int stride, int* rowOffsets);

// Resampling test of bandwidth h at (x0, y0); s.distances must hold the
// squared distances to that point. Writes s.observedStatistic when the fit
// succeeds.
bool testBandwidth(ComputationState& s, double x0, double y0, double h);
// Bandwidth search from start with the limit L.
double searchBandwidth(ComputationState& s, double x0, double y0, double start, double limit);
// The search's walk over bandwidths with step `precision`, deciding each
// bandwidth with `test`.
double searchBandwidth(const std::function<bool(double)>& test, double precision, double start,
                       double limit);
// Threads the tests of s use: s.threads, else the global setting, 0 = cores.
int resolvedThreads(ComputationState& s);
