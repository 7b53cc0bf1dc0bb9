// The working state of one computation, in parts: the settings, the data
// laid out for the statistic, the workspace of one tested bandwidth, the
// scheduler of the resampling threads and the position of the sweep. The
// engine's operations are functions of this state (engine/setup.h,
// engine/resampling_test.h, engine/sweep.h); Computation owns one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/compact_codes.h"
#include "engine/computation.h"
#include "engine/generator_jump.h"
#include "engine/glibc_random.h"
#include "engine/local_fit.h"
#include "engine/my_matrix.h"
#include "engine/resample_pool.h"
#include "engine/statistic.h"

// The individuals and their alleles, laid out for the statistic, and the
// grid's coordinates.
struct DataLayout {
    int nbIndividuals = 0;
    int nbLoci = 0;
    // The individuals' rows (1, X, Y).
    myMatrix<double> coordinates{0, 0, 0.0};
    // The same rows in one block, read at every test.
    std::vector<double> points;
    // Recoded alleles: 2 x nbIndividuals rows, nbLoci columns, 0 = missing.
    myMatrix<int> alleleCodes{0, 0, 0};
    // Entry i: codes taken by the loci before locus i; last entry nbAlleles.
    std::vector<int> alleleOffsets;
    int nbAlleles = 0;
    // The codes again, one gene copy after the other in one block (row j
    // at j x nbLoci), each code doubled: the place of its (X, Y) pair of
    // allele sums. And the row offsets of the real data.
    std::vector<int> packedCodes;
    std::vector<int> identityOffsets;
    // Resampling::individuals: the divisors of the shuffle's draws; none
    // otherwise.
    ShuffleDivisors shuffleDivisors;
    // Set: the packed codes of another computation's layout, read in place
    // of packedCodes (the computers of grid rows share one copy).
    const int* sharedCodes = nullptr;
    const int* codes() const { return sharedCodes != nullptr ? sharedCodes : packedCodes.data(); }
    // Instead of alleleCodes and packedCodes, with many loci: the codes
    // laid out compactly (EngineSettings::compactCodes); identityOffsets
    // then holds row indices (row j: j).
    CompactCodes compact;
    // Set: the compact codes of another computation's layout.
    const CompactCodes* sharedCompact = nullptr;
    const CompactCodes* compactCodes() const {
        if (sharedCompact != nullptr) return sharedCompact;
        return compact.empty() ? nullptr : &compact;
    }
    // X of every grid row, Y of every cell of a row.
    myMatrix<double> xGrid{0, 1, 0.0};
    myMatrix<double> yGrid{0, 1, 0.0};
};

// The storage of one tested bandwidth.
struct Workspace {
    // Squared distance of every individual to the current cell.
    std::vector<double> distances;
    LocalFit fit;
    // Contributing individuals of the current fit below nbIndividuals.
    int activeCount = 0;
    // Observed statistic of the last test whose fit succeeded; 0 before any.
    double observedStatistic = 0.0;
    StatisticKernels kernels;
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
struct alignas(64) ThreadScratch {
    // The allele sums, 2 x (nbAlleles + 1).
    PaddedArray<double> sums;
    // The row offsets of one resample, 2 x nbIndividuals (with
    // Resampling::individuals the first nbIndividuals hold its order).
    PaddedArray<int> offsets;
    // A generator history followed by the words of one resample
    // (resampleWords), or of a group of them over compact codes.
    PaddedArray<std::uint32_t> words;
    // Compact codes: the sums of one block of loci (2 x blockSlots).
    PaddedArray<double> blockSums;
    // The batch (its number) of lastItem; the thread itself notices a new
    // batch, so the calling thread never writes another thread's line.
    unsigned batch = 0;
    // Resample of that batch whose words follow the history in `words`
    // (-1: none).
    int lastItem = -1;
    // Resamples this thread computed since its storage was made.
    long long computed = 0;
};

// The statistics of kResamples consecutive resamples of a batch, on a
// cache line of their own (the threads' claims, of at least kResamples
// resamples, end on a line's end, so a line is mostly written by one
// thread).
struct alignas(64) ResultLine {
    static constexpr int kResamples = 4;
    double statistic[kResamples] = {};
    // Per resample: the number of the batch whose statistic it holds.
    std::atomic<unsigned> batch[kResamples] = {};
};

// The threads computing the resamples of a test and the batch they share.
struct Scheduler {
    // Threads asked for (EngineSettings::threads, 0 = every core).
    int threads = 0;
    // false: always use every thread (tests of the parallel path).
    bool adaptiveThreads = true;
    std::unique_ptr<ResamplePool> pool;
    // Per thread (slot 0 the calling thread): its scratch.
    std::vector<ThreadScratch> scratch;
    // Jumps of whole resamples (resampleWords each: 2 x nbIndividuals
    // words, or nbIndividuals - 1 with Resampling::individuals) in the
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
};

// Where the sweep stands: the next cell, and the generator's place in its
// sequence.
struct SweepPosition {
    int xIndex = 0;  // grid row
    int yIndex = 0;  // cell of the row
    GlibcRandom random;
    // The bandwidth of the cell before (xIndex, yIndex) in its row, where
    // the next search starts from.
    double previousBandwidth = 0.0;
    // The first grid row not yet handed over whole at a checkpoint.
    int firstChangedRow = 0;
};

// The results, nbColumns x nbLines.
struct ResultGrids {
    myMatrix<double> bandwidth{0, 0, 0.0};
    myMatrix<double> systemic{0, 0, 0.0};
};

struct ComputationState {
    // As given; the grid's sizes at least 0.
    EngineSettings settings;
    DataLayout data;
    Workspace workspace;
    Scheduler scheduler;
    SweepPosition position;
    ResultGrids grids;
    // Set up and not yet released.
    bool active = false;
};
