// What the processor running the program can do, for the loops that have a wider variant.
#pragma once

// Where a loop may have an AVX2 variant: built with the target attribute, so
// that the program still runs on any x86-64.
#if defined(__x86_64__) && defined(__GNUC__)
#define ORVELLO_AVX2_VARIANTS 1
#include <immintrin.h>
#endif

namespace orvello {

// A loop with an AVX2 variant asks here which one to take; both give the
// same values.
class MCpu {
 public:
  static bool HasAvx2() {
#if defined(ORVELLO_AVX2_VARIANTS)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
  }
};

}  // namespace orvello
