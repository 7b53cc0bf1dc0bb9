// A small persistent pool of worker threads that computes the items of one
// batch together with the calling thread. Items are claimed a few at a
// time, so a worker that is late (asleep, or not scheduled) only leaves
// more items to the others; Run returns when every item is done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class ResamplePool {
public:
    // Task for the items [first, end) of one claim, in ascending order;
    // slot 0 is the calling thread, 1..workers the pool's.
    using Task = void (*)(void* context, int first, int end, int slot);

    ResamplePool() = default;
    ResamplePool(const ResamplePool&) = delete;
    ResamplePool& operator=(const ResamplePool&) = delete;
    ~ResamplePool() { Stop(); }

    // Starts `workers` threads (after stopping the present ones).
    void Start(int workers);
    // Joins every worker.
    void Stop();
    int Workers() const { return static_cast<int>(threads_.size()); }
    // A short pause inside a spin-wait loop.
    static void Pause();

    // Runs task(context, first, end, slot) over every item in [0, count),
    // each thread claiming consecutive items [first, end) (without workers,
    // the calling thread takes them one by one): one at
    // first, doubling up to `chunk`, and fewer again near the end; claims
    // of `align` items or more end on a multiple of `align` (items whose
    // results share a cache line are then taken by one thread). The
    // calling thread first runs prelude(context) when given, while the
    // workers start on the items. Returns true when the calling thread,
    // its own items done, then waited longer for the workers' last items
    // than it had worked while more tasks were waiting for a processor
    // than this process has cores: the workers do not get a core of their
    // own (other programs keep the machine busy, or more threads than
    // cores). A virtual processor paused for a while by its host is no
    // reason: the machine then shows no more tasks than cores. Where the
    // system does not tell, every such wait counts.
    bool Run(int count, Task task, void* context, void (*prelude)(void*) = nullptr,
             int chunk = 1, int align = 1);
    // From a task during Run: the items not claimed yet are not handed
    // out (they count as done), so the threads leave the batch at once
    // instead of claiming them only to find them not needed.
    void Close();

private:
    struct Job {
        Task task = nullptr;
        void* context = nullptr;
        int count = 0;
        int chunk = 1;
        int align = 1;
    };

    void WorkerLoop(int slot);
    void Work(std::uint32_t generation, const Job& job, int slot);

    std::vector<std::thread> threads_;
    // The processors this process may use, found at Start.
    int cores_ = 1;
    // Only for workers that go to sleep between batches.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<int> sleeping_{0};
    std::atomic<bool> quit_{false};
    // Set by Close, for a batch the calling thread runs alone.
    std::atomic<bool> closed_{false};
    // The current job, written before its generation is published.
    std::atomic<Task> jobTask_{nullptr};
    std::atomic<void*> jobContext_{nullptr};
    std::atomic<int> jobCount_{0};
    std::atomic<int> jobChunk_{1};
    std::atomic<int> jobAlign_{1};
    // The job as last written (calling thread only).
    Job written_{nullptr, nullptr, 0, 1, 1};
    // Each on a cache line of its own: the claim changes at every item,
    // the others once per batch and thread.
    alignas(64) std::atomic<std::uint32_t> generation_{0};
    // Generation in the high half, next unclaimed item in the low half.
    alignas(64) std::atomic<std::uint64_t> claim_{0};
    // Items finished, added by each thread once it finds none left.
    alignas(64) std::atomic<int> done_{0};
};
