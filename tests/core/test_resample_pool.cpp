// The resample threads' pool: every item of every batch runs exactly once,
// on any slot, and Run returns only when all of them are done, whether the
// workers were spinning, asleep or late to read the job.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "engine/resample_pool.h"

namespace {

struct Batch {
    std::vector<std::atomic<int>> runs;
    std::atomic<int> badSlot{0};
    int workers = 0;
    int preludes = 0;
    explicit Batch(int size) : runs(size) {}
};

void countItems(void* context, int first, int end, int slot) {
    Batch& b = *static_cast<Batch*>(context);
    if (slot < 0 || slot > b.workers || first >= end) b.badSlot.fetch_add(1);
    for (int item = first; item < end; ++item) b.runs[item].fetch_add(1, std::memory_order_relaxed);
}

void countPrelude(void* context) { ++static_cast<Batch*>(context)->preludes; }

TEST(ResamplePool, EveryItemOfEveryBatchRunsOnce) {
    std::mt19937 random(7);
    for (int workers : {1, 2, 3}) {
        ResamplePool pool;
        pool.Start(workers);
        ASSERT_EQ(pool.Workers(), workers);
        for (int run = 0; run < 3000; ++run) {
            const int size = 1 + static_cast<int>(random() % 300);
            const int chunk = 1 + static_cast<int>(random() % 9);
            const int align = 1 + static_cast<int>(random() % 5);
            const bool prelude = random() % 2 == 0;
            Batch batch(size);
            batch.workers = workers;
            pool.Run(size, &countItems, &batch, prelude ? &countPrelude : nullptr, chunk, align);
            // Everything is done when Run returns: read without waiting.
            for (int item = 0; item < size; ++item)
                ASSERT_EQ(batch.runs[item].load(std::memory_order_relaxed), 1)
                    << "workers " << workers << ", run " << run << ", item " << item;
            ASSERT_EQ(batch.preludes, prelude ? 1 : 0);
            ASSERT_EQ(batch.badSlot.load(), 0);
            // Now and then a pause long enough for the workers to go to sleep.
            if (run % 500 == 499) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        pool.Stop();
        EXPECT_EQ(pool.Workers(), 0);
    }
}

struct ClosingBatch {
    std::vector<std::atomic<int>> started;
    std::vector<std::atomic<int>> finished;
    ResamplePool* pool = nullptr;
    int closeAt = 0;
    std::atomic<bool> closed{false};
    explicit ClosingBatch(int size) : started(size), finished(size) {}
};

void closingItem(ClosingBatch& b, int item) {
    b.started[item].fetch_add(1);
    if (item == b.closeAt) {
        b.pool->Close();
        b.pool->Close();
        b.closed.store(true);
    } else if (item > b.closeAt) {
        // Claimed before the close: held until it happened, so that each
        // thread holds at most one claim past the closing item then.
        while (!b.closed.load()) ResamplePool::Pause();
    }
    // Some items take a while, so that others are still running when the
    // batch is closed.
    if (item % 3 == 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) ResamplePool::Pause();
    }
    b.finished[item].fetch_add(1);
}

void closingItems(void* context, int first, int end, int /*slot*/) {
    for (int item = first; item < end; ++item) closingItem(*static_cast<ClosingBatch*>(context), item);
}

TEST(ResamplePool, ClosingABatchHandsOutNoMoreItemsAndWaitsForTheClaimedOnes) {
    std::mt19937 random(11);
    for (int workers : {0, 1, 2, 3}) {
        ResamplePool pool;
        pool.Start(workers);
        for (int run = 0; run < 400; ++run) {
            const int size = 2 + static_cast<int>(random() % 120);
            ClosingBatch batch(size);
            batch.pool = &pool;
            batch.closeAt = static_cast<int>(random() % size);
            const int chunk = 1 + static_cast<int>(random() % 8);
            pool.Run(size, &closingItems, &batch, nullptr, chunk);
            // The items claimed before the close ran once and are finished;
            // none after them ran. Each thread holds at most one claim of at
            // most `chunk` items when the batch is closed.
            int claimed = 0;
            while (claimed < size && batch.started[claimed].load() == 1) ++claimed;
            ASSERT_GT(claimed, batch.closeAt) << "workers " << workers << ", run " << run;
            ASSERT_LE(claimed, batch.closeAt + chunk * (workers + 1))
                << "workers " << workers << ", run " << run;
            if (workers == 0) {
                ASSERT_EQ(claimed, batch.closeAt + 1);
            }
            for (int item = 0; item < size; ++item) {
                ASSERT_EQ(batch.started[item].load(), item < claimed ? 1 : 0)
                    << "workers " << workers << ", run " << run << ", item " << item;
                ASSERT_EQ(batch.finished[item].load(), batch.started[item].load())
                    << "workers " << workers << ", run " << run << ", item " << item;
            }
            // The next batch runs whole.
            Batch next(37);
            next.workers = workers;
            pool.Run(37, &countItems, &next, nullptr, 4);
            for (int item = 0; item < 37; ++item) ASSERT_EQ(next.runs[item].load(), 1);
        }
    }
}

struct SlotRecord {
    std::vector<std::atomic<int>> slot;
    explicit SlotRecord(int size) : slot(size) {
        for (std::atomic<int>& s : slot) s.store(-1);
    }
};

void recordSlot(void* context, int first, int end, int slot) {
    for (int item = first; item < end; ++item) {
        static_cast<SlotRecord*>(context)->slot[item].store(slot);
        // Long enough for the threads to take turns.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(2);
        while (std::chrono::steady_clock::now() < until) ResamplePool::Pause();
    }
}

TEST(ResamplePool, AlignedClaimsKeepEachLineOfItemsOnOneThread) {
    std::mt19937 random(5);
    for (int workers : {1, 2, 3}) {
        ResamplePool pool;
        pool.Start(workers);
        const int threads = workers + 1;
        for (int run = 0; run < 300; ++run) {
            const int size = 40 + static_cast<int>(random() % 260);
            const int align = 3 + run % 3;
            SlotRecord record(size);
            pool.Run(size, &recordSlot, &record, nullptr, 8, align);
            // Claims end on a multiple of `align` once they have grown to
            // `align` (by item 4 x align at the latest) and until they
            // shrink below it (within 2 x threads x align of the end): every
            // group of `align` items in between went to one thread.
            for (int first = 4 * align; first + align <= size - 2 * threads * align; first += align)
                for (int item = first; item < first + align; ++item)
                    ASSERT_EQ(record.slot[item].load(), record.slot[first].load())
                        << "workers " << workers << ", run " << run << ", align " << align
                        << ", item " << item;
            for (int item = 0; item < size; ++item) ASSERT_GE(record.slot[item].load(), 0);
        }
    }
}

TEST(ResamplePool, WithoutWorkersTheCallerRunsEverythingInOrder) {
    ResamplePool pool;
    struct Order {
        std::vector<int> items;
        bool preludeFirst = false;
    } order;
    auto task = [](void* context, int first, int end, int slot) {
        Order& o = *static_cast<Order*>(context);
        EXPECT_EQ(slot, 0);
        for (int item = first; item < end; ++item) o.items.push_back(item);
    };
    auto prelude = [](void* context) {
        static_cast<Order*>(context)->preludeFirst =
            static_cast<Order*>(context)->items.empty();
    };
    pool.Run(5, task, &order, prelude, 2);
    EXPECT_EQ(order.items, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(order.preludeFirst);
}

TEST(ResamplePool, RestartsAndStopsCleanly) {
    ResamplePool pool;
    for (int workers : {2, 1, 3, 0, 2}) {
        pool.Start(workers);
        Batch batch(64);
        batch.workers = workers;
        pool.Run(64, &countItems, &batch, nullptr, 4);
        for (int item = 0; item < 64; ++item) ASSERT_EQ(batch.runs[item].load(), 1);
    }
    pool.Stop();
    pool.Stop();
}

}  // namespace
