// The engine's generator reproduces the C library's srand/rand sequence.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/glibc_random.h"

namespace {

TEST(GlibcRandom, MatchesTheCLibraryForSeveralSeeds) {
    ASSERT_EQ(RAND_MAX, GlibcRandom::kMax);
    const unsigned int seeds[] = {0u, 1u, 2u, 7u, 42u, 12345u, 2147483647u, 2147483648u,
                                  4294967295u, 1734220800u};
    for (unsigned int seed : seeds) {
        std::srand(seed);
        GlibcRandom random(seed);
        const int draws = (seed == 0u || seed == 1u) ? 3000000 : 300000;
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

}  // namespace
