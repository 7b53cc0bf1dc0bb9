// The resampling test of one bandwidth: the observed statistic against
// resamples of the gene copies (one by one, or whole individuals), counted
// in the generator's order and stopped as soon as the outcome is known;
// with several threads the resamples are computed ahead in batches
// (engine/resample_pool.h), each thread reaching its resamples' words by
// jumps in the generator's sequence (engine/generator_jump.h).
#include "engine/resampling_test.h"

#include <algorithm>
#include <cmath>

#include "engine/processors.h"

namespace {

constexpr int kHistory = GlibcRandom::kDegree;
// Resamples of one test handed to the threads at a time.
constexpr int kMaxBatch = 256;
// The most resamples a thread claims at a time.
constexpr int kResamplesPerClaim = 8;
// Counts this close to the threshold are followed resample by resample.
constexpr int kNearStop = 6;
// Compact codes: the most resamples computed together on one thread (each
// block of loci passes them all while its codes are in the cache).
constexpr int kGroup = 8;

// Compact codes: the source rows of the resample whose words start at
// `words` into rows (2 x activeCount), from the slot's scratch.
void compactSourceRows(const ComputationState& s, const std::uint32_t* words, int* order,
                       int* rows) {
    const int n = s.data.nbIndividuals;
    if (s.settings.resampling == Resampling::individuals)
        shuffledSourceRows(words, n, s.data.shuffleDivisors, s.workspace.fit.active.data(),
                           s.workspace.activeCount, order, rows);
    else
        resampleSourceRows(s.workspace.kernels, words, n, s.workspace.fit.active.data(),
                           s.workspace.activeCount, rows);
}

// Compact codes: the statistics of `count` consecutive resamples whose
// words follow the history in the slot's words.
void compactGroupStatistics(ComputationState& s, ThreadScratch& w, int count,
                            double* statistics) {
    const int stride = resampleWords(s);
    const int n = s.data.nbIndividuals;
    const int active = s.workspace.activeCount;
    int* order = w.offsets.data();
    const int* firsts[kGroup];
    const int* seconds[kGroup];
    for (int g = 0; g < count; ++g) {
        int* rows = w.offsets.data() + n + 2 * static_cast<std::size_t>(g) * n;
        compactSourceRows(s, w.words.data() + kHistory + static_cast<std::size_t>(g) * stride,
                          order, rows);
        firsts[g] = rows;
        seconds[g] = rows + active;
    }
    compactStatistics(*s.data.compactCodes(), count, firsts, seconds,
                      s.workspace.fit.activePairs.data(), active, w.blockSums.data(),
                      statistics);
}

// Compact codes: the observed statistic (the data's own gene copies).
double compactObserved(ComputationState& s, ThreadScratch& w) {
    const int n = s.data.nbIndividuals;
    const int active = s.workspace.activeCount;
    int* rows = w.offsets.data() + n;
    const int* listed = s.workspace.fit.active.data();
    for (int k = 0; k < active; ++k) {
        rows[k] = listed[k];
        rows[active + k] = n + listed[k];
    }
    const int* firsts[1] = {rows};
    const int* seconds[1] = {rows + active};
    double statistic = 0.0;
    compactStatistics(*s.data.compactCodes(), 1, firsts, seconds,
                      s.workspace.fit.activePairs.data(), active, w.blockSums.data(),
                      &statistic);
    return statistic;
}

// slotStatistic with whole individuals resampled (kept out of line: the
// gene copies' call stays inlined where the resamples are counted).
__attribute__((noinline)) double individualsStatistic(ComputationState& s, ThreadScratch& w) {
    return s.workspace.kernels.individualResampleStatistic(
        s.data.codes(), s.data.nbLoci, s.data.nbIndividuals, s.data.nbAlleles,
        w.words.data() + kHistory, s.data.identityOffsets.data(), s.data.shuffleDivisors,
        s.workspace.fit.activePairs.data(), s.workspace.fit.active.data(),
        s.workspace.activeCount, w.offsets.data(), w.sums.data());
}

// The statistic of the resample whose words follow the history in the
// slot's words (32-bit codes; compact codes go by groups).
inline __attribute__((always_inline)) double slotStatistic(ComputationState& s, int slot) {
    ThreadScratch& w = s.scheduler.scratch[slot];
    if (s.settings.resampling == Resampling::individuals) return individualsStatistic(s, w);
    return s.workspace.kernels.resampleStatistic(
        s.data.codes(), s.data.nbLoci, s.data.nbIndividuals, s.data.nbAlleles,
        w.words.data() + kHistory, s.data.identityOffsets.data(),
        s.workspace.fit.activePairs.data(), s.workspace.fit.active.data(), s.workspace.activeCount,
        w.offsets.data(), w.sums.data());
}

// Whether the statistic of resample `item` of the current batch is stored.
bool resultReady(const ComputationState& s, int item) {
    return s.scheduler.results[item / ResultLine::kResamples]
               .batch[item % ResultLine::kResamples]
               .load(std::memory_order_acquire) == s.scheduler.batchNumber;
}

double resultOf(const ComputationState& s, int item) {
    return s.scheduler.results[item / ResultLine::kResamples]
        .statistic[item % ResultLine::kResamples];
}

// Numbers a new batch: no stored statistic carries its number yet.
void nextBatchNumber(ComputationState& s) {
    if (++s.scheduler.batchNumber == 0) {
        // After 2^32 - 1 batches: clear the numbers once and start again.
        const int lines =
            (s.scheduler.maxBatch + ResultLine::kResamples - 1) / ResultLine::kResamples;
        for (int k = 0; k < lines; ++k)
            for (std::atomic<unsigned>& b : s.scheduler.results[k].batch)
                b.store(0, std::memory_order_relaxed);
        for (ThreadScratch& w : s.scheduler.scratch) w.batch = 0;
        s.scheduler.batchNumber = 1;
    }
}

// Whether `count` resamples at least as extreme, with `remaining` more to
// draw, can no longer reach the threshold: the test's outcome is then
// known (the count stays below the threshold), and the remaining resamples
// only move the generator on.
bool outcomeDecided(int count, int remaining, double threshold) {
    return static_cast<double>(count) + static_cast<double>(remaining) < threshold;
}

// Counts the finished resamples of the batch in order, as far as they go,
// to find early where the count stops, or where it can no longer stop.
// Calling thread only: the workers only compute (counting there too cost
// them more in cache traffic than the earlier stops saved).
void countInOrder(ComputationState& s) {
    int next = s.scheduler.batchCounted;
    int count = s.scheduler.batchCount;
    const int needed = s.scheduler.batchNeeded.load(std::memory_order_relaxed);
    while (next < needed && resultReady(s, next)) {
        if (resultOf(s, next) >= s.scheduler.batchObserved) ++count;
        ++next;
        if (!(count < s.scheduler.batchThreshold) ||
            outcomeDecided(count, s.scheduler.batchSize - next + s.scheduler.batchLater,
                           s.scheduler.batchThreshold)) {
            s.scheduler.batchNeeded.store(next, std::memory_order_release);
            // The generator's history after the batch is a jump over these
            // `next` resamples: its matrices come into the cache while the
            // resamples still running finish.
            s.scheduler.jumps.Prefetch(next);
            // The resamples after it are not needed: no thread claims them.
            s.scheduler.pool->Close();
            break;
        }
    }
    s.scheduler.batchCounted = next;
    s.scheduler.batchCount = count;
}

// Asks for the cache lines of bytes at p, without waiting for them.
void prefetchLines(const void* p, std::size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(c + k);
}

// Whether the count in order nears the threshold or the point where it can
// no longer reach it: resamples are then computed and counted one by one.
bool nearStop(const ComputationState& s) {
    return s.scheduler.batchCount + kNearStop >= s.scheduler.batchThreshold ||
           outcomeDecided(
               s.scheduler.batchCount,
               s.scheduler.batchSize - s.scheduler.batchCounted + s.scheduler.batchLater - kNearStop,
               s.scheduler.batchThreshold);
}

// Whether the calling thread counts after resample `item`: at the end of
// the batch and of each line of results.
bool countAfter(const ComputationState& s, int item) {
    return item + 1 == s.scheduler.batchSize || (item + 1) % ResultLine::kResamples == 0;
}

// Stores the statistic of resample `item` of the batch.
void storeResult(ComputationState& s, int item, double statistic) {
    ResultLine& line = s.scheduler.results[item / ResultLine::kResamples];
    line.statistic[item % ResultLine::kResamples] = statistic;
    line.batch[item % ResultLine::kResamples].store(s.scheduler.batchNumber,
                                                    std::memory_order_release);
}

// The scratch of the thread in `slot` for the current batch. At its first
// resample of the batch the fit's lists were just written on the calling
// thread's core: asking for all their cache lines at once, while the words
// are drawn, waits for one transfer instead of one after the other as the
// sums reach them.
ThreadScratch& batchScratch(ComputationState& s, int slot) {
    ThreadScratch& w = s.scheduler.scratch[slot];
    if (w.batch != s.scheduler.batchNumber) {
        w.batch = s.scheduler.batchNumber;
        w.lastItem = -1;
        prefetchLines(s.workspace.fit.activePairs.data(),
                      s.workspace.fit.activePairs.size() * sizeof(double));
        prefetchLines(s.workspace.fit.active.data(), s.workspace.fit.active.size() * sizeof(int));
    }
    return w;
}

// One resample of a batch, on any thread: its words are drawn from the
// batch's starting history by a jump over the resamples before it (or
// straight on from the thread's own previous resample), so no thread waits
// for another to draw.
void computeBatchItem(ComputationState& s, int item, int slot) {
    // Past the resample at which the count in order already stops: not
    // needed (nor drawn).
    if (item >= s.scheduler.batchNeeded.load(std::memory_order_acquire)) return;
    ThreadScratch& w = batchScratch(s, slot);
    const int stride = resampleWords(s);
    std::uint32_t* words = w.words.data();
    if (w.lastItem >= 0 && w.lastItem < item) {
        // From the history after this thread's previous resample, over the
        // resamples other threads took meanwhile: mostly a short jump,
        // whose matrix stays in the cache (the long ones from the batch's
        // start would each read another).
        const int skipped = item - w.lastItem - 1;
        if (skipped == 0) {
            // (No words per resample: the history stays.)
            if (stride > 0) std::copy(words + stride, words + stride + kHistory, words);
        } else {
            std::uint32_t history[kHistory];
            s.scheduler.jumps.Jump(skipped, words + stride, history);
            std::copy(history, history + kHistory, words);
        }
    } else {
        s.scheduler.jumps.Jump(item, s.scheduler.batchHistory, words);
    }
    GlibcRandom::Extend(words, stride);
    w.lastItem = item;
    ++w.computed;
    storeResult(s, item, slotStatistic(s, slot));
    // The calling thread counts in order at the end of each line of results
    // (reading the workers' results then costs one cache-line transfer per
    // line), and after every resample once the count nears the threshold
    // or the point where it can no longer reach it, so that the stop (or
    // that point) is found early and little is computed past it.
    if (slot == 0 && (countAfter(s, item) || nearStop(s))) countInOrder(s);
}


// Compact codes: the resamples [first, end) of one claim on one thread, in
// groups of up to kGroup consecutive resamples, so that each block of loci
// is read once for the whole group. The words of a group follow one another
// (the generator drawn on from the first resample's history), each
// statistic is computed as alone, and the calling thread counts in order as
// after single resamples. Near the stop the calling thread goes one by one,
// so that little is computed past it. The thread's words keep at their start
// the generator's history after its last resample.
void computeCompactItems(ComputationState& s, int first, int end, int slot) {
    if (first >= s.scheduler.batchNeeded.load(std::memory_order_acquire)) return;
    ThreadScratch& w = batchScratch(s, slot);
    const int stride = resampleWords(s);
    std::uint32_t* words = w.words.data();
    double statistics[kGroup];
    for (int item = first; item < end;) {
        const int needed = s.scheduler.batchNeeded.load(std::memory_order_acquire);
        if (item >= needed) return;
        int size = std::min(std::min(kGroup, end - item), needed - item);
        // The count's state is the calling thread's own: the workers keep
        // to batchNeeded, which the count lowers when it stops.
        if (slot == 0 && nearStop(s)) size = 1;
        if (w.lastItem >= 0 && w.lastItem < item) {
            const int skipped = item - w.lastItem - 1;
            if (skipped > 0) {
                std::uint32_t history[kHistory];
                s.scheduler.jumps.Jump(skipped, words, history);
                std::copy(history, history + kHistory, words);
            }
        } else {
            s.scheduler.jumps.Jump(item, s.scheduler.batchHistory, words);
        }
        GlibcRandom::Extend(words, stride * size);
        compactGroupStatistics(s, w, size, statistics);
        if (stride > 0)
            std::copy(words + static_cast<std::size_t>(size) * stride,
                      words + static_cast<std::size_t>(size) * stride + kHistory, words);
        w.lastItem = item + size - 1;
        w.computed += size;
        bool count = false;
        for (int g = 0; g < size; ++g) {
            storeResult(s, item + g, statistics[g]);
            count = count || countAfter(s, item + g);
        }
        if (slot == 0 && (count || nearStop(s))) countInOrder(s);
        item += size;
    }
}

// The resamples [first, end) of one claim of a batch, on any thread.
void computeBatchItems(void* context, int first, int end, int slot) {
    ComputationState& s = *static_cast<ComputationState*>(context);
    if (s.data.compactCodes() != nullptr) {
        computeCompactItems(s, first, end, slot);
        return;
    }
    for (int item = first; item < end; ++item) computeBatchItem(s, item, slot);
}

// The observed statistic, by the calling thread while the workers start
// on the resamples.
void computeObserved(void* context) {
    ComputationState& s = *static_cast<ComputationState*>(context);
    if (s.data.compactCodes() != nullptr) {
        s.scheduler.batchObserved = compactObserved(s, s.scheduler.scratch[0]);
        return;
    }
    s.scheduler.batchObserved = gradientStatistic(
        s.data.codes(), s.data.nbLoci, s.data.nbIndividuals, s.data.nbAlleles,
        s.data.identityOffsets.data(), s.workspace.fit.coefficients.data(),
        s.workspace.fit.active.data(), s.workspace.activeCount, s.scheduler.scratch[0].sums.data());
}

// Makes the pool and the per-thread storage match the thread count.
void prepareThreads(ComputationState& s, int threads) {
    const int rows = 2 * s.data.nbIndividuals;
    const int stride = resampleWords(s);
    if (threads > 1) {
        if (s.scheduler.pool == nullptr) s.scheduler.pool = std::make_unique<ResamplePool>();
        if (s.scheduler.pool->Workers() != threads - 1) s.scheduler.pool->Start(threads - 1);
    } else if (s.scheduler.pool != nullptr) {
        s.scheduler.pool.reset();
    }
    if (s.scheduler.scratch.size() != static_cast<std::size_t>(threads)) {
        for (const ThreadScratch& w : s.scheduler.scratch)
            s.scheduler.resamplesComputed += w.computed;
        s.scheduler.scratch = std::vector<ThreadScratch>(threads);
        const CompactCodes* compact = s.data.compactCodes();
        for (ThreadScratch& w : s.scheduler.scratch) {
            if (compact != nullptr) {
                // The sums of a block; the shuffle's order and the rows of
                // a group of resamples; the words of the group.
                w.blockSums.assign(2 * static_cast<std::size_t>(compact->blockSlots), 0.0);
                w.offsets.assign(static_cast<std::size_t>(s.data.nbIndividuals) * (1 + 2 * kGroup),
                                 0);
                w.words.assign(kHistory + static_cast<std::size_t>(stride) * kGroup, 0u);
            } else {
                w.sums.assign(2 * static_cast<std::size_t>(s.data.nbAlleles + 1), 0.0);
                w.offsets.assign(rows, 0);
                w.words.assign(kHistory + static_cast<std::size_t>(stride), 0u);
            }
        }
    }
    // No larger than a test's resamples: the jumps prepared (and their
    // cost at set-up) follow the batch.
    const int batch = threads > 1 ? std::max(2, std::min(kMaxBatch, s.settings.nbPermutations)) : 1;
    if (s.scheduler.maxBatch != batch) {
        s.scheduler.maxBatch = batch;
        s.scheduler.results = std::make_unique<ResultLine[]>(static_cast<std::size_t>(
            (batch + ResultLine::kResamples - 1) / ResultLine::kResamples));
        s.scheduler.batchNumber = 0;
    }
    if (threads > 1 && !s.scheduler.jumps.Prepared(stride, batch))
        s.scheduler.jumps.Prepare(stride, batch);
}

// countExtremeResamples on the calling thread alone over compact codes:
// the resamples computed in groups, each as large as it can be while every
// resample of it is one the count in order needs (the count can neither
// reach the threshold nor find the outcome decided before the group's
// last), and counted in order exactly as one after the other.
int countCompactGroups(ComputationState& s, double& observed, double threshold) {
    ThreadScratch& w = s.scheduler.scratch[0];
    observed = compactObserved(s, w);
    const int stride = resampleWords(s);
    const int permutations = s.settings.nbPermutations;
    std::uint32_t* words = w.words.data();
    s.position.random.History(words);
    int count = 0;
    int done = 0;
    double statistics[kGroup];
    while (done < permutations && count < threshold) {
        if (outcomeDecided(count, permutations - done, threshold)) {
            // Drawn (the generator goes on past them), not computed.
            for (; done < permutations; ++done) {
                GlibcRandom::Extend(words, stride);
                if (stride > 0) std::copy(words + stride, words + stride + kHistory, words);
            }
            break;
        }
        // The count reaches the threshold after ceil(threshold - count)
        // resamples at the soonest; the outcome is decided before resample
        // u of the group only when u > count + remaining - threshold.
        const double toThreshold = std::ceil(threshold - static_cast<double>(count));
        const double slack = std::floor(static_cast<double>(count) +
                                        static_cast<double>(permutations - done) - threshold);
        double group = std::min<double>(kGroup, permutations - done);
        group = std::min(group, std::max(1.0, toThreshold));
        group = std::min(group, std::max(1.0, slack + 1.0));
        const int size = static_cast<int>(group);
        GlibcRandom::Extend(words, stride * size);
        compactGroupStatistics(s, w, size, statistics);
        s.scheduler.resamplesComputed += size;
        int used = 0;
        while (used < size && count < threshold &&
               !outcomeDecided(count, permutations - done, threshold)) {
            if (statistics[used] >= observed) ++count;
            ++used;
            ++done;
        }
        // The history after the last resample counted.
        if (stride > 0 && used > 0)
            std::copy(words + static_cast<std::size_t>(used) * stride,
                      words + static_cast<std::size_t>(used) * stride + kHistory, words);
    }
    s.position.random.SetHistory(words);
    return count;
}

// Computes the observed statistic of the current fit into `observed` and
// returns the number of resamples at least as extreme, drawn while that
// number is below `threshold`, at most nbPermutations of them. With several
// threads the resamples are computed ahead in batches and counted in
// order: the count stops exactly where one resample after the other would
// stop, and the generator continues right after the last resample counted.
int countExtremeResamples(ComputationState& s, double& observed, double threshold, int threads) {
    const int stride = resampleWords(s);
    const int permutations = s.settings.nbPermutations;
    int count = 0;
    if (threads <= 1 && s.data.compactCodes() != nullptr)
        return countCompactGroups(s, observed, threshold);
    if (threads <= 1) {
        observed =
            gradientStatistic(s.data.codes(), s.data.nbLoci, s.data.nbIndividuals,
                              s.data.nbAlleles, s.data.identityOffsets.data(),
                              s.workspace.fit.coefficients.data(), s.workspace.fit.active.data(),
                              s.workspace.activeCount, s.scheduler.scratch[0].sums.data());
        std::uint32_t* words = s.scheduler.scratch[0].words.data();
        s.position.random.History(words);
        for (int done = 0; done < permutations && count < threshold; ++done) {
            if (outcomeDecided(count, permutations - done, threshold)) {
                // Drawn (the generator goes on past them), not computed.
                for (; done < permutations; ++done) {
                    GlibcRandom::Extend(words, stride);
                    if (stride > 0) std::copy(words + stride, words + stride + kHistory, words);
                }
                break;
            }
            GlibcRandom::Extend(words, stride);
            if (slotStatistic(s, 0) >= observed) ++count;
            if (stride > 0) std::copy(words + stride, words + stride + kHistory, words);
            ++s.scheduler.resamplesComputed;
        }
        s.position.random.SetHistory(words);
        return count;
    }
    if (!(permutations > 0 && count < threshold)) {
        // No resample to draw.
        computeObserved(&s);
        observed = s.scheduler.batchObserved;
        return count;
    }
    s.position.random.History(s.scheduler.batchHistory);
    int done = 0;
    int batches = 0;
    int stalls = 0;
    bool first = true;
    // Resamples past the stop are skipped as soon as the count in order
    // finds it, so a large batch wastes at most those already in hand.
    while (done < permutations && count < threshold) {
        if (outcomeDecided(count, permutations - done, threshold)) {
            // Drawn (the generator goes on past them), not computed.
            if (first) computeObserved(&s);
            while (done < permutations) {
                const int step = std::min(s.scheduler.maxBatch, permutations - done);
                std::uint32_t next[kHistory];
                s.scheduler.jumps.Jump(step, s.scheduler.batchHistory, next);
                std::copy(next, next + kHistory, s.scheduler.batchHistory);
                done += step;
            }
            break;
        }
        const int size =
            s.scheduler.maxBatch < permutations - done ? s.scheduler.maxBatch : permutations - done;
        ++batches;
        ++s.scheduler.batchesRun;
        s.scheduler.batchNeeded.store(size, std::memory_order_relaxed);
        nextBatchNumber(s);
        s.scheduler.batchSize = size;
        s.scheduler.batchCounted = 0;
        s.scheduler.batchCount = count;
        s.scheduler.batchThreshold = threshold;
        s.scheduler.batchLater = permutations - done - size;
        if (s.scheduler.pool->Run(size, &computeBatchItems, &s, first ? &computeObserved : nullptr,
                                  kResamplesPerClaim, ResultLine::kResamples))
            ++stalls;
        first = false;
        // Every resample before batchNeeded is done: the count goes on from
        // where it stood to the stop, to where the outcome is decided (the
        // rest is drawn at the top of the loop), or to the end of the batch.
        countInOrder(s);
        const int used = s.scheduler.batchCounted;
        count = s.scheduler.batchCount;
        done += used;
        // The generator's history after the last resample counted.
        std::uint32_t next[kHistory];
        s.scheduler.jumps.Jump(used, s.scheduler.batchHistory, next);
        std::copy(next, next + kHistory, s.scheduler.batchHistory);
    }
    observed = s.scheduler.batchObserved;
    s.position.random.SetHistory(s.scheduler.batchHistory);
    // Mostly waiting for workers that do not get a core: the machine is
    // busy; go on alone for a while, then try again, waiting twice as long
    // each time the machine is still busy.
    if (s.scheduler.adaptiveThreads && batches > 0) {
        if (2 * stalls > batches) {
            s.scheduler.soloTests = s.scheduler.soloSpan;
            if (s.scheduler.soloSpan < 8192) s.scheduler.soloSpan *= 2;
        } else {
            s.scheduler.soloSpan = 64;
        }
    }
    return count;
}

}  // namespace

int resampleWords(const ComputationState& s) {
    const int n = s.data.nbIndividuals;
    if (s.settings.resampling == Resampling::individuals) return n > 1 ? n - 1 : 0;
    return 2 * n;
}

int resolvedThreads(ComputationState& s) {
    int n = s.scheduler.threads;
    if (n <= 0) {
        // Found once per computation, at its first test.
        if (s.scheduler.availableCores <= 0) s.scheduler.availableCores = availableCores();
        n = s.scheduler.availableCores;
    }
    if (n <= 0) n = 1;
    return n < 256 ? n : 256;
}

bool testBandwidth(ComputationState& s, double x0, double y0, double h) {
    // prepareWorkspace gives the points and the distances the same length.
    const int n = static_cast<int>(s.data.points.size() / 3);
    gaussianWeights(s.workspace.distances.data(), n, h, s.workspace.fit.weights.data());
    if (!gradientCoefficients(s.data.points.data(), n, x0, y0, s.workspace.fit,
                              s.workspace.kernels.wide))
        return false;
    // Threads only pay off when there are resamples to share out.
    const int threads = s.settings.nbPermutations > 1 ? resolvedThreads(s) : 1;
    prepareThreads(s, threads);
    int useThreads = threads;
    if (s.scheduler.soloTests > 0) {
        --s.scheduler.soloTests;
        useThreads = 1;
    }
    s.workspace.activeCount =
        static_cast<int>(std::lower_bound(s.workspace.fit.active.begin(),
                                          s.workspace.fit.active.end(), s.data.nbIndividuals) -
                         s.workspace.fit.active.begin());
    const double threshold = s.settings.nbPermutations * (s.settings.confidenceLevel * 0.01);
    double observed = 0.0;
    const int count = countExtremeResamples(s, observed, threshold, useThreads);
    s.workspace.observedStatistic = observed;
    return count < threshold;
}

long long computedResamples(const ComputationState& s) {
    long long n = s.scheduler.resamplesComputed;
    for (const ThreadScratch& w : s.scheduler.scratch) n += w.computed;
    return n;
}
