#pragma once

// Row loops of the memory images' scaled blits: the smooth resampling (a
// horizontal then a vertical pass in doubles) and the fast stretch (nearest
// source pixel, blended over the destination). They give the same bytes as
// the plain per-pixel loops in MemoryImageDraw.cpp, which stay in use at the
// scalar vector level (CORVA_SIMD=0).
//
// The smooth form computes each axis's weights once per call, the horizontal
// pass only for the source rows the vertical weights use (a few rows kept in
// a ring), and works on whole rows: the sums are the same products added in
// the same order as the plain loops, so the doubles round alike. In a blend
// it leaves out the output pixels whose taps reach only source pixels of
// alpha 0 (the rule leaves the destination as it is under them).

#include <cstdint>
#include <vector>

#include "c/g/VectorLevel.h"
#include "framework/graphics/Color.h"

namespace Pax {
namespace ScaleRows {

using corva::g::VectorLevel;

// The level the scaled blits use: the process's level, unless a test has set
// another with SetLevel.
VectorLevel Level();
// Sets the level for the blits that start after it (never above what the CPU
// runs); a negative value returns to the process's level. For tests that
// compare the row loops with the plain ones.
void SetLevel(int level);

// A source image's pixels: its ARGB bits, or a colour table and its indices.
struct Source {
    const uint32_t* bits = nullptr;
    const uint32_t* table = nullptr;
    const uint8_t* indices = nullptr;
    int width = 0;
};

// One axis of the resampling: output k takes the taps start[k] .. start[k + 1] - 1
// of index (a source sample, kept within the source rect) and weight.
struct Axis {
    std::vector<int> start, index;
    std::vector<double> weight;
    int window = 1;  // the most source samples, first to last, one output spans
    int maxTaps = 0;
};
// The weights the plain loop's lists hold, for the output samples of a span of
// length source samples from start, kept within [lo, hi].
Axis MakeAxis(double start, double length, int outCount, int lo, int hi);

// The scaled blit of the clipped destination rect cd of dest (pitch in pixels)
// from the source span (sx, sw) x (sy, sh), whose samples are kept within the
// source rect [xlo, xhi] x [ylo, yhi]. Replace writes the resampled pixels,
// else they are blended over the destination. Returns false (and draws
// nothing) at the scalar level: the caller runs its plain loops.
bool Smooth(const Source& src, uint32_t* dest, int pitch, const Rect& cd, double sx, double sw, double sy,
            double sh, int xlo, int xhi, int ylo, int yhi, bool replace);
bool FastStretch(const Source& src, uint32_t* dest, int pitch, const Rect& cd, double sx, double sw, double sy,
                 double sh, int xlo, int xhi, int ylo, int yhi);

// The row loops, in one copy per instruction set (ScaleRowsAvx2.cpp for AVX2,
// the portable copy in ScaleRows.cpp below that).
struct Kernels {
    // channels[4 * i .. 4 * i + 3] = the blue, green, red and alpha of row[i], as
    // doubles. The rows of doubles here start on 32-byte boundaries.
    void (*channels)(const uint32_t* row, int count, double* channels);
    // mid[4 * j .. 4 * j + 3] = the taps of column j over the channels of a row,
    // whose indices count from the first column converted.
    void (*horizontal)(const double* channels, const int* start, const int* index, const double* weight,
                       int count, double* mid);
    // The same with two taps a column: column j's are at the offsets
    // offsets[2 * j], offsets[2 * j + 1] into channels (four doubles a source
    // column), weighted by weights[2 * j], weights[2 * j + 1].
    void (*horizontal2)(const double* channels, const int* offsets, const double* weights, int count, double* mid);
    // The rounded, clamped sum over taps t of rows[t][j] * weights[t]: written to
    // out[j], or with blend blended over it by the smooth blit's rule.
    void (*vertical)(const double* const* rows, const double* weights, int taps, int count, uint32_t* out,
                     bool blend);
    // The resampled pixels blended over the destination by the smooth blit's rule.
    void (*blend)(uint32_t* dest, const uint32_t* src, int count);
    // The fast stretch's rule: each source pixel over the destination.
    void (*over)(uint32_t* dest, const uint32_t* src, int count);
};
const Kernels& PortableKernels();
#if defined(__x86_64__)
const Kernels& Avx2Kernels();
#endif

} // namespace ScaleRows
} // namespace Pax
