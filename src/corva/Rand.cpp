/*
 * Draws numbers from a wrapping 32-bit state; from seed 1 the first draw is 2745024 >> 16 = 41.
 */
#include "corva/Rand.h"

namespace corva {
namespace {
thread_local uint32_t state = 1;
}

void srand(uint32_t seed) { state = seed; }

int rand() {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

uint32_t rand_state() { return state; }
void set_rand_state(uint32_t s) { state = s; }

}  // namespace corva
