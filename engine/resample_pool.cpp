#include "engine/resample_pool.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARNIVO_PAUSE() _mm_pause()
#else
#define TARNIVO_PAUSE() std::this_thread::yield()
#endif

void ResamplePool::Pause() { TARNIVO_PAUSE(); }

void ResamplePool::Start(int workers) {
    Stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = false;
    }
    for (int k = 0; k < workers; ++k) threads_.emplace_back(&ResamplePool::WorkerLoop, this, k + 1);
}

void ResamplePool::Stop() {
    if (threads_.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        generation_.fetch_add(1, std::memory_order_release);
        wake_.notify_all();
    }
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void ResamplePool::Work(std::uint32_t generation, const Job& job, int slot) {
    std::uint64_t claim = claim_.load(std::memory_order_acquire);
    int finished = 0;
    for (;;) {
        if (static_cast<std::uint32_t>(claim >> 32) != generation) break;
        const int item = static_cast<int>(claim & 0xffffffffu);
        if (item >= job.count) break;
        const int end = job.count - item > job.chunk ? item + job.chunk : job.count;
        if (claim_.compare_exchange_weak(claim, claim + static_cast<std::uint64_t>(end - item),
                                         std::memory_order_acq_rel, std::memory_order_acquire)) {
            for (int k = item; k < end; ++k) job.task(job.context, k, slot);
            finished += end - item;
            claim = claim_.load(std::memory_order_acquire);
        }
    }
    if (finished > 0) done_.fetch_add(finished, std::memory_order_release);
}

bool ResamplePool::Run(int count, Task task, void* context, void (*prelude)(void*), int chunk) {
    if (threads_.empty() || count <= 1) {
        if (prelude != nullptr) prelude(context);
        for (int item = 0; item < count; ++item) task(context, item, 0);
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    Job job;
    job.task = task;
    job.context = context;
    job.count = count;
    job.chunk = chunk > 0 ? chunk : 1;
    std::uint32_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        generation = generation_.load(std::memory_order_relaxed) + 1;
        done_.store(0, std::memory_order_relaxed);
        claim_.store(static_cast<std::uint64_t>(generation) << 32, std::memory_order_release);
        generation_.store(generation, std::memory_order_release);
        if (sleeping_ > 0) wake_.notify_all();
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
    return std::chrono::steady_clock::now() - worked > worked - start;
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
        Job job;
        std::uint32_t generation;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (generation_.load(std::memory_order_acquire) == seen && !quit_) {
                ++sleeping_;
                wake_.wait(lock, [&] {
                    return quit_ || generation_.load(std::memory_order_acquire) != seen;
                });
                --sleeping_;
            }
            if (quit_) return;
            generation = generation_.load(std::memory_order_acquire);
            job = job_;
        }
        seen = generation;
        Work(generation, job, slot);
    }
}
