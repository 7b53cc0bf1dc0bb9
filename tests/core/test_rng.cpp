// The engine's generator reproduces the C library's srand/rand sequence.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/glibc_random.h"

namespace {

TEST(GlibcRandom, MatchesTheCLibraryForSeveralSeeds) {
    ASSERT_EQ(RAND_MAX, GlibcRandom::kMax);
    const unsigned int seeds[] = {0u, 1u, 2u, 7u, 42u, 12345u, 2147483647u, 2147483648u,
                                  4294967295u, 1734220800u};
    for (unsigned int seed : seeds) {
        std::srand(seed);
        GlibcRandom random(seed);
        const int draws = 2000000;
        int mismatches = 0;
        for (int k = 0; k < draws && mismatches == 0; ++k) {
            const int expected = std::rand();
            const int got = random.Next();
            if (expected != got) {
                ++mismatches;
                ADD_FAILURE() << "seed " << seed << " draw " << k << ": " << got << " instead of "
                              << expected;
            }
        }
    }
}

TEST(GlibcRandom, ReseedingRestartsAndCopiesContinue) {
    GlibcRandom a(7);
    const int first = a.Next();
    a.Next();
    GlibcRandom copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(copy.Next(), a.Next());
    a.Seed(7);
    EXPECT_EQ(a.Next(), first);
    EXPECT_EQ(GlibcRandom(0), GlibcRandom(1));
}

TEST(GlibcRandom, BlocksOfWordsContinueTheSequence) {
    for (unsigned int seed : {1u, 5u, 31337u}) {
        GlibcRandom random(seed);
        GlibcRandom stepwise(seed);
        for (int skip = 0; skip < 17 * static_cast<int>(seed % 5); ++skip) {
            random.Next();
            stepwise.Next();
        }
        std::vector<std::uint32_t> words(GlibcRandom::kDegree + 1000);
        random.History(words.data());
        for (int count : {1, 2, 3, 15, 16, 17, 18, 19, 31, 100, 1000}) {
            GlibcRandom::Extend(words.data(), count);
            for (int k = 0; k < count; ++k)
                ASSERT_EQ(static_cast<int>(words[GlibcRandom::kDegree + k] >> 1), stepwise.Next())
                    << "seed " << seed << " block " << count << " word " << k;
            // The history after the block continues the generator.
            random.SetHistory(words.data() + count);
            EXPECT_EQ(random, stepwise);
            random.History(words.data());
        }
        EXPECT_EQ(random.Next(), stepwise.Next());
    }
}

}  // namespace
