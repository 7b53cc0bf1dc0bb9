// Jumps ahead in the generator's sequence. The generator is linear over
// 32-bit words (each word the sum of two earlier ones, modulo 2^32), so the
// history after n more words is a fixed 31 x 31 matrix, modulo 2^32, times
// the history before them. With the matrices for n = k x stride at hand,
// the words of the k-th block of stride words can be drawn at once from a
// common starting history, without drawing the blocks before it: threads
// draw the resamples of one test independently, and every word is the one
// the generator would have produced in sequence.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/glibc_random.h"

class GeneratorJumps {
public:
    GeneratorJumps();

    // Whether the matrix products use AVX2 where the processor has it (the
    // default); the same words either way.
    void AllowWide(bool allowed);
    bool Wide() const { return wide_; }

    // Matrices for jumps of k x stride words, k = 0 .. maxBlocks: those of
    // k below kLow, and those of every multiple of kLow up to maxBlocks; a
    // jump by any other k applies one of each. Cost: 31 x (31 + stride)
    // word additions and at most kLow + maxBlocks / kLow matrix products.
    void Prepare(int stride, int maxBlocks);
    void Clear();
    bool Prepared(int stride, int maxBlocks) const {
        return stride == stride_ && maxBlocks == maxBlocks_ && !columns_.empty();
    }
    int MaxBlocks() const { return maxBlocks_; }

    // out (31 words, oldest first) = the history after blocks x stride more
    // words of the generator whose history is `history`. 0 <= blocks <=
    // MaxBlocks(); out must not overlap history.
    void Jump(int blocks, const std::uint32_t* history, std::uint32_t* out) const;
    // Starts fetching the matrices of a jump of `blocks` into the cache,
    // for a Jump soon after (0 <= blocks <= MaxBlocks()).
    void Prefetch(int blocks) const;

    // out = matrix x history, the matrix given by its columns (31 columns
    // of kLanes words, the last lane 0): the history after the matrix's
    // jump. Exact (arithmetic modulo 2^32) on every instruction set; with
    // AVX2 when `wide` (only where the processor has it, see Wide()).
    static void Apply(const std::uint32_t* columns, const std::uint32_t* history,
                      std::uint32_t* out, bool wide);

    static constexpr int kDegree = GlibcRandom::kDegree;
    static constexpr int kLanes = 32;
    static constexpr int kMatrixWords = kDegree * kLanes;
    // Jumps below kLow blocks take one matrix product, longer ones two.
    static constexpr int kLow = 16;

private:
    const std::uint32_t* Low(int k) const {
        return columns_.data() + static_cast<std::size_t>(k) * kMatrixWords;
    }
    const std::uint32_t* High(int a) const {
        return columns_.data() + static_cast<std::size_t>(lowCount_ + a - 1) * kMatrixWords;
    }

    // AVX2 allowed and present.
    bool wide_ = false;
    int stride_ = -1;
    int maxBlocks_ = -1;
    // The matrices of k = 0 .. lowCount_ - 1 blocks, then those of
    // kLow, 2 x kLow, ... blocks, kMatrixWords words each.
    int lowCount_ = 0;
    std::vector<std::uint32_t> columns_;
};
