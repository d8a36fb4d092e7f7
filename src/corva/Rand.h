#pragma once
// The program's seedable generator of numbers 0..32767, in place of the C
// runtime's rand/srand. The state is per thread, starting from seed 1; the
// step is x = x * 214013 + 2531011 and the result is (x >> 16) & 0x7FFF.

#include <cstdint>

namespace corva {

constexpr int rand_max = 32767;

void srand(uint32_t seed);
int rand();

// The raw state, for demo recordings that must replay the same draws.
uint32_t rand_state();
void set_rand_state(uint32_t state);

}  // namespace corva
