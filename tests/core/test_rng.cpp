// The engine's generator reproduces the C library's srand/rand sequence.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/generator_jump.h"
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

TEST(GeneratorJumps, JumpsLandWhereTheSequenceGoes) {
    // Strides of one word, a few words, and whole resamples of various
    // sizes; every jump from 0 to the largest prepared; with the portable
    // build of the matrix product and the AVX2 one (where the processor
    // has it).
    for (int widest : {0, 1}) {
        // Fewer blocks than one matrix product covers, exactly that many,
        // one more, and the engine's largest batch.
        const std::pair<int, int> tables[] = {{0, 40}, {1, 40},   {2, 40},    {3, 15},
                                              {3, 16}, {3, 17},   {30, 40},   {31, 40},
                                              {32, 47}, {400, 12}, {400, 256}, {1001, 33}};
        for (const auto& [stride, blocks] : tables) {
            GeneratorJumps jumps;
            jumps.AllowWide(widest == 1);
            jumps.Prepare(stride, blocks);
            ASSERT_TRUE(jumps.Prepared(stride, blocks));
            EXPECT_FALSE(jumps.Prepared(stride + 1, blocks));
            for (unsigned int seed : {1u, 99u, 4294967295u}) {
                GlibcRandom random(seed);
                std::vector<std::uint32_t> words(GlibcRandom::kDegree +
                                                 static_cast<std::size_t>(stride) * blocks);
                random.History(words.data());
                GlibcRandom::Extend(words.data(), stride * blocks);
                for (int k = 0; k <= blocks; ++k) {
                    std::uint32_t out[GlibcRandom::kDegree];
                    jumps.Jump(k, words.data(), out);
                    for (int i = 0; i < GlibcRandom::kDegree; ++i)
                        ASSERT_EQ(out[i], words[static_cast<std::size_t>(k) * stride + i])
                            << "instructions " << widest << " stride " << stride << " seed "
                            << seed << " jump " << k << " word " << i;
                }
            }
        }
    }
}

TEST(GeneratorJumps, AJumpContinuesTheGeneratorFromAnyState) {
    // From a history that no seed gives (every word odd and large), and
    // on through many draws after the jump.
    GeneratorJumps jumps;
    jumps.Prepare(400, 3);
    std::uint32_t history[GlibcRandom::kDegree];
    for (int i = 0; i < GlibcRandom::kDegree; ++i) history[i] = 0xffffffffu - 2u * i;
    GlibcRandom stepwise;
    stepwise.SetHistory(history);
    for (int k = 0; k < 3 * 400; ++k) stepwise.Next();
    std::uint32_t out[GlibcRandom::kDegree];
    jumps.Jump(3, history, out);
    GlibcRandom jumped;
    jumped.SetHistory(out);
    EXPECT_EQ(jumped, stepwise);
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(jumped.Next(), stepwise.Next());
}

}  // namespace
