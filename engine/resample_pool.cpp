#include "engine/resample_pool.h"

#include <chrono>

#include "engine/processors.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARNIVO_PAUSE() _mm_pause()
#else
#define TARNIVO_PAUSE() std::this_thread::yield()
#endif

void ResamplePool::Pause() { TARNIVO_PAUSE(); }

void ResamplePool::Start(int workers) {
    Stop();
    quit_.store(false);
    cores_ = availableCores();
    for (int k = 0; k < workers; ++k) threads_.emplace_back(&ResamplePool::WorkerLoop, this, k + 1);
}

void ResamplePool::Stop() {
    if (threads_.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_.store(true);
        // By two: the generation stays even (see Run).
        generation_.fetch_add(2);
        wake_.notify_all();
    }
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void ResamplePool::Work(std::uint32_t generation, const Job& job, int slot) {
    const int threads = static_cast<int>(threads_.size()) + 1;
    std::uint64_t claim = claim_.load(std::memory_order_acquire);
    int finished = 0;
    for (;;) {
        if (static_cast<std::uint32_t>(claim >> 32) != generation) break;
        const int item = static_cast<int>(claim & 0xffffffffu);
        if (item >= job.count) break;
        // Claims grow from one item to `chunk` over the first items (items
        // 0 and 1 alone, then 2-3, 4-7, ...) and shrink again towards the
        // end, so that the threads start close together (the items first
        // in order are the ones a stop soon after needs) and finish close
        // together.
        int size = item < 2 ? 1 : item;
        const int share = (job.count - item) / (2 * threads);
        if (size > share) size = share;
        if (size > job.chunk) size = job.chunk;
        if (size >= job.align) size -= (item + size) % job.align;
        if (size < 1) size = 1;
        const int end = item + size < job.count ? item + size : job.count;
        if (claim_.compare_exchange_weak(claim, claim + static_cast<std::uint64_t>(end - item),
                                         std::memory_order_acq_rel, std::memory_order_acquire)) {
            job.task(job.context, item, end, slot);
            finished += end - item;
            claim = claim_.load(std::memory_order_acquire);
        }
    }
    if (finished > 0) done_.fetch_add(finished, std::memory_order_release);
}

void ResamplePool::Close() {
    closed_.store(true, std::memory_order_relaxed);
    const int count = jobCount_.load(std::memory_order_relaxed);
    std::uint64_t claim = claim_.load(std::memory_order_acquire);
    for (;;) {
        const int item = static_cast<int>(claim & 0xffffffffu);
        if (item >= count) return;
        const std::uint64_t closed =
            (claim & ~std::uint64_t{0xffffffffu}) | static_cast<std::uint32_t>(count);
        if (claim_.compare_exchange_weak(claim, closed, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
            done_.fetch_add(count - item, std::memory_order_release);
            return;
        }
    }
}

bool ResamplePool::Run(int count, Task task, void* context, void (*prelude)(void*), int chunk,
                       int align) {
    if (threads_.empty() || count <= 1) {
        closed_.store(false, std::memory_order_relaxed);
        if (prelude != nullptr) prelude(context);
        for (int item = 0; item < count && !closed_.load(std::memory_order_relaxed); ++item)
            task(context, item, item + 1, 0);
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    Job job;
    job.task = task;
    job.context = context;
    job.count = count;
    job.chunk = chunk > 0 ? chunk : 1;
    job.align = align > 0 ? align : 1;
    // Published without a lock: a spinning worker that took a lock here
    // while the calling thread held it would be put to sleep by the system
    // and woken only after a scheduling delay, at every batch. An odd
    // generation marks the job as being written; a worker that read any
    // of the new values then finds the generation changed and reads again.
    const std::uint32_t writing = generation_.load(std::memory_order_relaxed) + 1;
    generation_.store(writing);
    // Only the fields that changed: the workers then find the others in
    // their cache still.
    if (job.task != written_.task) jobTask_.store(job.task, std::memory_order_release);
    if (job.context != written_.context) jobContext_.store(job.context, std::memory_order_release);
    if (job.count != written_.count) jobCount_.store(job.count, std::memory_order_release);
    if (job.chunk != written_.chunk) jobChunk_.store(job.chunk, std::memory_order_release);
    if (job.align != written_.align) jobAlign_.store(job.align, std::memory_order_release);
    written_ = job;
    const std::uint32_t generation = writing + 1;
    done_.store(0, std::memory_order_relaxed);
    claim_.store(static_cast<std::uint64_t>(generation) << 32, std::memory_order_release);
    // Sequentially consistent with the sleeping count: either a worker
    // going to sleep sees the new generation, or this sees it sleeping.
    generation_.store(generation);
    if (sleeping_.load() > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_.notify_all();
    }
    if (prelude != nullptr) prelude(context);
    Work(generation, job, 0);
    // Every item is claimed; wait for those still being computed.
    if (done_.load(std::memory_order_acquire) >= count) return false;
    const auto worked = std::chrono::steady_clock::now();
    int spins = 0;
    while (done_.load(std::memory_order_acquire) < count) {
        if (++spins < 2048)
            TARNIVO_PAUSE();
        else
            std::this_thread::yield();
    }
    return std::chrono::steady_clock::now() - worked > worked - start &&
           moreRunnableTasksThan(cores_);
}

void ResamplePool::WorkerLoop(int slot) {
    std::uint32_t seen = generation_.load(std::memory_order_acquire);
    for (;;) {
        // Wait for the next batch: spin briefly (the batches of one test
        // follow each other closely), then give the core away, then sleep.
        const auto start = std::chrono::steady_clock::now();
        int spins = 0;
        while (generation_.load(std::memory_order_acquire) == seen) {
            if ((++spins & 63) != 0) {
                TARNIVO_PAUSE();
                continue;
            }
            const auto waited = std::chrono::steady_clock::now() - start;
            if (waited > std::chrono::microseconds(150)) break;
            if (waited > std::chrono::microseconds(20)) std::this_thread::yield();
        }
        if (generation_.load(std::memory_order_acquire) == seen) {
            std::unique_lock<std::mutex> lock(mutex_);
            sleeping_.fetch_add(1);
            wake_.wait(lock, [&] { return quit_.load() || generation_.load() != seen; });
            sleeping_.fetch_sub(1);
        }
        // The job of the current generation, read again when a newer one
        // is being written meanwhile (that one's claims are the ones that
        // count).
        Job job;
        std::uint32_t generation;
        for (;;) {
            if (quit_.load()) return;
            generation = generation_.load(std::memory_order_acquire);
            if ((generation & 1u) != 0) {
                TARNIVO_PAUSE();
                continue;
            }
            // Acquiring loads: the check of the generation below is not
            // done before them.
            job.task = jobTask_.load(std::memory_order_acquire);
            job.context = jobContext_.load(std::memory_order_acquire);
            job.count = jobCount_.load(std::memory_order_acquire);
            job.chunk = jobChunk_.load(std::memory_order_acquire);
            job.align = jobAlign_.load(std::memory_order_acquire);
            if (generation_.load(std::memory_order_acquire) == generation) break;
        }
        seen = generation;
        Work(generation, job, slot);
    }
}
