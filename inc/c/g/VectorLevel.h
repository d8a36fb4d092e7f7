// The widest vector instruction set the pixel loops may use, decided once per
// process from the CPU's features and the environment switch CORVA_SIMD.
#pragma once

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

}  // namespace corva::g
