// The widest vector instruction set the pixel loops may use, decided once per
// process from the CPU's features and the environment switch CORVA_SIMD.
#pragma once

#include <atomic>

namespace corva::g {

// Ordered: each level includes the ones below it.
enum class VectorLevel : int { scalar = 0, sse2 = 1, ssse3 = 2, sse41 = 3, avx2 = 4 };

// What this CPU offers, whatever the switch says (x86-64 always has SSE2;
// other machines report scalar).
VectorLevel cpu_vector_level();

// The level that the given switch value allows on a CPU of level cpu:
// "0" forces the plain loops, anything else (or no value) keeps cpu.
VectorLevel vector_level_for(VectorLevel cpu, const char* corva_simd);

// The level in force: read once, on the first call, from the CPU and the
// environment; the same for the whole run after that.
VectorLevel vector_level();

// The level one group of loops runs at: the level in force until a test sets
// another, which is never above what the CPU runs (a negative value goes
// back to the level in force).
class VectorLevelSwitch {
 public:
  VectorLevel level() const {
    const int forced = forced_.load(std::memory_order_relaxed);
    return forced < 0 ? vector_level() : VectorLevel(forced);
  }
  void set(int level) {
    const int cpu = static_cast<int>(cpu_vector_level());
    forced_.store(level > cpu ? cpu : level, std::memory_order_relaxed);
  }

 private:
  std::atomic<int> forced_{-1};
};

}  // namespace corva::g
