/*
 * Picks the instruction-set level for the vector loops from the CPU, unless an environment
 * variable forces scalar.
 */
#include "c/g/VectorLevel.h"

#include <cstdlib>
#include <cstring>

namespace corva::g {

VectorLevel cpu_vector_level() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return VectorLevel::avx2;
  if (__builtin_cpu_supports("sse4.1")) return VectorLevel::sse41;
  if (__builtin_cpu_supports("ssse3")) return VectorLevel::ssse3;
  return VectorLevel::sse2;
#else
  return VectorLevel::scalar;
#endif
}

VectorLevel vector_level_for(VectorLevel cpu, const char* corva_simd) {
  // Only the exact string "0" forces scalar; null, "" or "00" keep the CPU's level.
  if (corva_simd && std::strcmp(corva_simd, "0") == 0) return VectorLevel::scalar;
  return cpu;
}

VectorLevel vector_level() {
  // Initialised once, on the first call, so later changes to the environment have no effect.
  static const VectorLevel level = vector_level_for(cpu_vector_level(), std::getenv("CORVA_SIMD"));
  return level;
}

}  // namespace corva::g
