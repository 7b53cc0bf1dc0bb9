// The engine's pseudo-random generator: the additive feedback generator
// behind the GNU C library's srand/rand (31 words of state, taps 3 and 31,
// 310 discarded outputs after seeding), reproduced exactly so that results
// do not depend on a process-wide generator and a state can be copied.
#pragma once

#include <cstdint>

class GlibcRandom {
public:
    static constexpr int kDegree = 31;
    static constexpr int kSeparation = 3;
    // Largest value returned by Next(), as RAND_MAX.
    static constexpr int kMax = 2147483647;

    GlibcRandom() { Seed(1); }
    explicit GlibcRandom(unsigned int seed) { Seed(seed); }

    // Same sequence as srand(seed) followed by calls to rand().
    void Seed(unsigned int seed) {
        if (seed == 0) seed = 1;
        state_[0] = static_cast<int32_t>(seed);
        int32_t word = static_cast<int32_t>(seed);
        for (int i = 1; i < kDegree; ++i) {
            // state[i] = (16807 * state[i - 1]) % 2147483647 without overflow.
            const int64_t hi = word / 127773;
            const int64_t lo = word % 127773;
            int64_t next = 16807 * lo - 2836 * hi;
            if (next < 0) next += 2147483647;
            word = static_cast<int32_t>(next);
            state_[i] = word;
        }
        front_ = kSeparation;
        rear_ = 0;
        for (int k = 0; k < kDegree * 10; ++k) (void)Next();
    }

    // Next value in [0, kMax], as rand().
    int Next() {
        const uint32_t value = static_cast<uint32_t>(state_[front_]) + static_cast<uint32_t>(state_[rear_]);
        state_[front_] = static_cast<int32_t>(value);
        if (++front_ >= kDegree) {
            front_ = 0;
            ++rear_;
        } else if (++rear_ >= kDegree) {
            rear_ = 0;
        }
        return static_cast<int>(value >> 1);
    }

    // The generator's words in the order they were produced: history[0]
    // is the oldest of the last kDegree words, history[kDegree - 1] the
    // newest. rand()'s value is a word shifted right by one bit.
    void History(std::uint32_t* history) const {
        for (int k = 0; k < kDegree; ++k) {
            int p = front_ + k;
            if (p >= kDegree) p -= kDegree;
            history[k] = static_cast<std::uint32_t>(state_[p]);
        }
    }

    // Continues the generator from a history (kDegree words, oldest first).
    void SetHistory(const std::uint32_t* history) {
        for (int k = 0; k < kDegree; ++k) state_[k] = static_cast<int32_t>(history[k]);
        front_ = 0;
        rear_ = kDegree - kSeparation;
    }

    // words[0 .. kDegree - 1] hold a history; fills words[kDegree ..
    // kDegree + count - 1] with the next count words of that generator:
    // word t = word (t - 31) + word (t - 3), modulo 2^32. The history after
    // m of them is words[m .. m + kDegree - 1].
    static void Extend(std::uint32_t* words, int count) {
        std::uint32_t* w = words + kDegree;
        std::uint32_t a = w[-3];
        std::uint32_t b = w[-2];
        std::uint32_t c = w[-1];
        int t = 0;
        for (; t + 3 <= count; t += 3) {
            a += w[t - 31];
            w[t] = a;
            b += w[t - 30];
            w[t + 1] = b;
            c += w[t - 29];
            w[t + 2] = c;
        }
        for (; t < count; ++t) w[t] = w[t - 31] + w[t - 3];
    }

    // Equal when both will produce the same values from now on.
    bool operator==(const GlibcRandom& other) const {
        std::uint32_t mine[kDegree];
        std::uint32_t theirs[kDegree];
        History(mine);
        other.History(theirs);
        for (int k = 0; k < kDegree; ++k)
            if (mine[k] != theirs[k]) return false;
        return true;
    }
    bool operator!=(const GlibcRandom& other) const { return !(*this == other); }

private:
    int32_t state_[kDegree];
    int front_;
    int rear_;
};
