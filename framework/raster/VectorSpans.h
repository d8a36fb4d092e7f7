#pragma once

// Vector forms of the span loops: 8 pixels a step with AVX2, 4 with SSE4.1 or
// SSE2. Each works on the leftmost pixels of a span, a whole number of steps,
// and returns how many it did (0 at the scalar level, for a span shorter than
// a step, or where it has no form); the caller's plain loop does the rest.
// Interpolants passed by pointer are advanced by the pixels done. Results
// equal the plain loops bit for bit.

#include <cstdint>

#include "c/g/VectorLevel.h"
#include "framework/raster/SoftRaster.h"

namespace Pax {
namespace SoftRaster {
namespace vec {

using corva::g::VectorLevel;

// The level the fills use: the process's level (corva::g::vector_level()),
// unless a test has set another with SetSpanLevel.
VectorLevel SpanLevel();
// Sets the level for the fills that start after it; a negative value returns
// to the process's level. For tests that compare the vector and plain forms.
void SetSpanLevel(int level);

// Pixels the narrowest vector step covers: shorter spans are left to the plain loops.
constexpr int kStep = 4;

// The untextured fill of the ARGB or the RGB group (kGroupArgb, kGroupRgb):
// values and grads hold a, r, g, b.
int VertexColorSpan(int group, uint32_t* pixels, uint32_t* values, const int32_t* grads, int count,
                    VectorLevel level);
// The same for the 16-bit groups (kGroup565, kGroup555).
int VertexColorSpan16(int group, uint16_t* pixels, uint32_t* values, const int32_t* grads, int count,
                      VectorLevel level);

// The texels of a span, point-sampled or filtered: out[i] is the fetch at
// (u + i * du, v + i * dv). u and v are advanced.
int FetchSpan(bool filter, uint32_t* out, uint32_t& u, uint32_t& v, int32_t du, int32_t dv, int count,
              const TextureInfo& texture, VectorLevel level);

// A whole textured span (fetch and write) of an untinted mode without vertex
// colours into the ARGB group (modes 16, 17, 24, 25) or the RGB group (modes
// 24, 25). uv and grads hold u and v. Other modes return 0.
int TexturedSpan(int group, int mode, uint32_t* pixels, uint32_t* uv, const int32_t* grads, int count,
                 const TextureInfo& texture, VectorLevel level);

// A whole textured span of the tinted, filtered, blended mode without vertex
// colours into the ARGB group (mode 27); factors hold the tint's a, r, g, b
// (0..255). Other modes and groups return 0.
int TintedSpan(int group, int mode, uint32_t* pixels, uint32_t* uv, const int32_t* grads, int count,
               const TextureInfo& texture, const uint32_t* factors, VectorLevel level);

// The same into the 16-bit groups (kGroup565, kGroup555) for modes 16 and 17.
int TexturedSpan16(int group, int mode, uint16_t* pixels, uint32_t* uv, const int32_t* grads, int count,
                   const TextureInfo& texture, VectorLevel level);

} // namespace vec
} // namespace SoftRaster
} // namespace Pax
