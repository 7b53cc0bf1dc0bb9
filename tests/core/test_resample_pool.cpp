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

void countItem(void* context, int item, int slot) {
    Batch& b = *static_cast<Batch*>(context);
    if (slot < 0 || slot > b.workers) b.badSlot.fetch_add(1);
    b.runs[item].fetch_add(1, std::memory_order_relaxed);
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
            const bool prelude = random() % 2 == 0;
            Batch batch(size);
            batch.workers = workers;
            pool.Run(size, &countItem, &batch, prelude ? &countPrelude : nullptr, chunk);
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

TEST(ResamplePool, WithoutWorkersTheCallerRunsEverythingInOrder) {
    ResamplePool pool;
    struct Order {
        std::vector<int> items;
        bool preludeFirst = false;
    } order;
    auto task = [](void* context, int item, int slot) {
        Order& o = *static_cast<Order*>(context);
        EXPECT_EQ(slot, 0);
        o.items.push_back(item);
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
        pool.Run(64, &countItem, &batch, nullptr, 4);
        for (int item = 0; item < 64; ++item) ASSERT_EQ(batch.runs[item].load(), 1);
    }
    pool.Stop();
    pool.Stop();
}

}  // namespace
