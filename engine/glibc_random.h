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

    bool operator==(const GlibcRandom& other) const {
        if (front_ != other.front_ || rear_ != other.rear_) return false;
        for (int i = 0; i < kDegree; ++i)
            if (state_[i] != other.state_[i]) return false;
        return true;
    }
    bool operator!=(const GlibcRandom& other) const { return !(*this == other); }

private:
    int32_t state_[kDegree];
    int front_;
    int rear_;
};
