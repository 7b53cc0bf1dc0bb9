// The instruction sets the engine's kernels are compiled for. The local
// fit's normal matrix and the resample loop are also compiled for AVX2,
// chosen per computation where the processor has it: the same double
// operations in the same order either way, no FMA. (VEX encoding lets an
// addition take its operand from memory without a copy, and the row
// offsets go eight at a time.)
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TARNIVO_AVX2_DISPATCH 1
#endif
#define TARNIVO_INLINE inline __attribute__((always_inline))
