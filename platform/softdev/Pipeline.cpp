// The software device's drawing: vertices are transformed (or taken as
// screen positions), clipped at the near plane, scan converted with pixel
// centres at integer coordinates and the top-left fill rule, and each
// covered pixel runs the two texture stages, fog, the alpha test and the
// blend into the render target. Nothing is written outside the target's
// pixels, the viewport and, when enabled, the scissor rectangle.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "c/g/VectorLevel.h"
#include "platform/softdev/SoftDevice.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {
namespace softdev {

namespace {

// State ids the pipeline reads.
namespace rs {
constexpr uint32_t fillmode = 8, alphatestenable = 15, srcblend = 19, destblend = 20, cullmode = 22,
                   alpharef = 24, alphafunc = 25, alphablendenable = 27, fogenable = 28, fogcolor = 34,
                   fogtablemode = 35, fogstart = 36, fogend = 37, fogdensity = 38, fogvertexmode = 140,
                   blendop = 171, scissortestenable = 174, separatealphablendenable = 206,
                   srcblendalpha = 207, destblendalpha = 208, blendopalpha = 209;
}
namespace tss {
constexpr uint32_t colorop = 1, colorarg1 = 2, colorarg2 = 3, alphaop = 4, alphaarg1 = 5, alphaarg2 = 6,
                   texcoordindex = 11, texturetransformflags = 24;
}
namespace ss {
constexpr uint32_t addressu = 1, addressv = 2, magfilter = 5;
}

// x * y / 255 rounded to nearest, for 8-bit x and y.
inline int mul255(int x, int y) {
  const int t = x * y + 0x80;
  return ((t >> 8) + t) >> 8;
}
inline int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

struct Argb {
  int a, r, g, b;
};
inline Argb unpack(uint32_t c) { return Argb{int(c >> 24), int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)}; }
inline uint32_t pack(const Argb& c) {
  return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

// Inlined where it is called: the span loops read a texel with it per pixel.
inline __attribute__((always_inline)) uint32_t read_pixel(const uint8_t* p, uint32_t format,
                                                           const std::vector<PaletteEntry>* palette) {
  switch (format) {
    case fmt::a8r8g8b8: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case fmt::x8r8g8b8: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v | 0xFF000000u;
    }
    case fmt::r5g6b5: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      const uint32_t r = v >> 11, g = v >> 5 & 63, b = v & 31;
      return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
    case fmt::x1r5g5b5:
    case fmt::a1r5g5b5: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      const uint32_t r = v >> 10 & 31, g = v >> 5 & 31, b = v & 31;
      const uint32_t a = format == fmt::x1r5g5b5 || (v & 0x8000) ? 0xFF : 0;
      return a << 24 | (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
    }
    case fmt::a4r4g4b4:
    case fmt::x4r4g4b4: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      const uint32_t a = format == fmt::x4r4g4b4 ? 15 : v >> 12;
      return (a * 17) << 24 | ((v >> 8 & 15) * 17) << 16 | ((v >> 4 & 15) * 17) << 8 | (v & 15) * 17;
    }
    case fmt::a8:
      return uint32_t(p[0]) << 24;
    case fmt::l8:
      return 0xFF000000u | p[0] * 0x010101u;
    case fmt::p8:
      if (palette && p[0] < palette->size()) {
        const PaletteEntry& e = (*palette)[p[0]];
        return uint32_t(e.flags) << 24 | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
      }
      return 0xFF000000u;
    default:
      return 0;
  }
}

void write_pixel(uint8_t* p, uint32_t format, uint32_t c) {
  switch (format) {
    case fmt::a8r8g8b8:
    case fmt::x8r8g8b8:
      std::memcpy(p, &c, 4);
      break;
    case fmt::r5g6b5: {
      const uint16_t v = uint16_t((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F));
      std::memcpy(p, &v, 2);
      break;
    }
    case fmt::x1r5g5b5:
    case fmt::a1r5g5b5: {
      const uint16_t v = uint16_t((c >> 31) << 15 | (c >> 9 & 0x7C00) | (c >> 6 & 0x03E0) | (c >> 3 & 0x001F));
      std::memcpy(p, &v, 2);
      break;
    }
    case fmt::a4r4g4b4:
    case fmt::x4r4g4b4: {
      const uint16_t v = uint16_t((c >> 16 & 0xF000) | (c >> 12 & 0x0F00) | (c >> 8 & 0x00F0) | (c >> 4 & 0x000F));
      std::memcpy(p, &v, 2);
      break;
    }
    default:
      break;
  }
}

// floor() of a number no larger than 1e9 either way, as an int.
inline int floor_int(double v) {
  const int i = int(v);
  return double(i) > v ? i - 1 : i;
}

// A texture as the stages sample it.
struct Sampler {
  const uint8_t* bits = nullptr;
  int32_t pitch = 0;
  int width = 0, height = 0, bpp = 0;
  uint32_t format = 0;
  uint32_t address_u = 1, address_v = 1;
  bool linear = false;
  const std::vector<PaletteEntry>* palette = nullptr;
  Surface* level = nullptr;  // the texture level read, for its runs of one texel

  // A texture whose texels are all one colour samples to that colour at
  // every coordinate, point or filtered: every address mode lands on one of
  // its texels, and the filter's four equal texels mix back to the texel
  // itself. Set by find_uniform() for small textures.
  bool uniform = false;
  uint32_t uniform_texel = 0;

  void find_uniform() {
    uniform = false;
    if (!bits || width * height > 256) return;
    // Every texel lies inside: read in place, without the address modes.
    const uint32_t first = read_pixel(bits, format, palette);
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = bits + size_t(y) * pitch;
      for (int x = 0; x < width; ++x)
        if (read_pixel(row + size_t(x) * bpp, format, palette) != first) return;
    }
    uniform = true;
    uniform_texel = first;
  }

  static int address(int i, int n, uint32_t mode) {
    switch (mode) {
      case 3:  // clamp
      case 4:  // border: the edge texel stands for the border colour
        return i < 0 ? 0 : i >= n ? n - 1 : i;
      case 2: {  // mirror
        const int period = 2 * n;
        int k = i % period;
        if (k < 0) k += period;
        return k < n ? k : period - 1 - k;
      }
      default: {  // wrap
        int k = i % n;
        return k < 0 ? k + n : k;
      }
    }
  }
  uint32_t texel(int x, int y) const {
    x = address(x, width, address_u);
    y = address(y, height, address_v);
    return read_pixel(bits + size_t(y) * pitch + size_t(x) * bpp, format, palette);
  }
  // Texel coordinates far beyond any texture are brought near it first.
  static double tame(double t) { return t < -1e9 ? -1e9 : t > 1e9 ? 1e9 : t; }
  // The point-sampled texel index at coordinate c along an axis of n texels.
  static int point_at(float c, int n) { return floor_int(tame(double(c) * n)); }
  // The filter's first texel index at coordinate c along an axis of n
  // texels, and the weight of the texel after it, out of 256.
  static int filter_at(float c, int n, int& weight) {
    const double f = tame(double(c) * n - 0.5);
    const int f0 = floor_int(f);
    weight = int((f - f0) * 256.0);
    return f0;
  }
  // Four texels (left and right on the upper row, then on the lower row)
  // mixed with weights wx across and wy down, out of 256: across, then
  // down, rounded.
  static uint32_t mix(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, int wx, int wy) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      auto at = [shift](uint32_t c) { return int(c >> shift & 0xFF); };
      const int top = at(c00) * (256 - wx) + at(c10) * wx, bottom = at(c01) * (256 - wx) + at(c11) * wx;
      out |= uint32_t((top * (256 - wy) + bottom * wy + (1 << 15)) >> 16) << shift;
    }
    return out;
  }
  uint32_t sample(float u, float v) const {
    if (!bits) return 0xFFFFFFFFu;
    if (!(u == u) || !(v == v)) return texel(0, 0);
    if (!linear) return texel(point_at(u, width), point_at(v, height));
    int wx, wy;
    const int ix = filter_at(u, width, wx), iy = filter_at(v, height, wy);
    if (unsigned(ix) < unsigned(width - 1) && unsigned(iy) < unsigned(height - 1)) {
      // All four texels inside the texture: every address mode keeps their
      // indices as they are.
      const uint8_t* q = bits + size_t(iy) * pitch + size_t(ix) * bpp;
      return mix(read_pixel(q, format, palette), read_pixel(q + bpp, format, palette),
                 read_pixel(q + pitch, format, palette), read_pixel(q + pitch + bpp, format, palette), wx, wy);
    }
    return mix(texel(ix, iy), texel(ix + 1, iy), texel(ix, iy + 1), texel(ix + 1, iy + 1), wx, wy);
  }
};

// One vertex after transform: screen position, 1/w and the attributes.
struct ScreenVertex {
  double x, y;
  float rhw;
  float a, r, g, b;
  float u1, v1, u2, v2;
  float depth;  // view depth, for fog
};

// One vertex in clip space, before the divide.
struct ClipVertex {
  double cx, cy, cz, cw;
  float a, r, g, b, u1, v1, u2, v2, depth;
};

ClipVertex lerp(const ClipVertex& p, const ClipVertex& q, double t) {
  auto f = [t](float a, float b) { return float(a + (b - a) * t); };
  ClipVertex o;
  o.cx = p.cx + (q.cx - p.cx) * t;
  o.cy = p.cy + (q.cy - p.cy) * t;
  o.cz = p.cz + (q.cz - p.cz) * t;
  o.cw = p.cw + (q.cw - p.cw) * t;
  o.a = f(p.a, q.a);
  o.r = f(p.r, q.r);
  o.g = f(p.g, q.g);
  o.b = f(p.b, q.b);
  o.u1 = f(p.u1, q.u1);
  o.v1 = f(p.v1, q.v1);
  o.u2 = f(p.u2, q.u2);
  o.v2 = f(p.v2, q.v2);
  o.depth = f(p.depth, q.depth);
  return o;
}

bool finite(double v) { return std::isfinite(v) && std::fabs(v) < 1e15; }

// The vector loops a draw's spans take, fixed once a draw: none (the plain
// loops), SSE2, or SSE2 and AVX2.
enum class Simd { plain, sse2, avx2 };

}  // namespace

// Everything one draw call needs, fixed before its first pixel.
struct DrawSetup {
  uint8_t* target = nullptr;
  int32_t pitch = 0;
  uint32_t format = 0;
  int bpp = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // drawable pixels, right and bottom excluded
  uint32_t cull = 1, fill = 3;
  Sampler tex[2];
  uint32_t op[2] = {4, 1}, arg1[2] = {2, 2}, arg2[2] = {1, 1};
  uint32_t aop[2] = {4, 1}, aarg1[2] = {2, 2}, aarg2[2] = {1, 1};
  int coord_set[2] = {0, 1};
  bool fog = false;
  uint32_t fog_mode = 1;
  float fog_density = 0, fog_start = 0, fog_end = 1;
  Argb fog_colour{};
  bool alpha_test = false;
  uint32_t alpha_func = 8;
  int alpha_ref = 0;
  bool blend = false, separate = false;
  uint32_t src = 2, dst = 1, blend_op = 1, src_a = 2, dst_a = 1, blend_op_a = 1;
  int64_t pixels = 0;
  // The span path: 32-bit target, stage 0 texture times diffuse (or either
  // alone), no second stage, no fog. No blend, a source-alpha blend onto
  // inverse source alpha or onto one, the same over blend keeping the larger
  // alpha (what a render-target layer is drawn with) and a whole source onto
  // inverse source alpha (a premultiplied layer put on screen) are written
  // out; any other blend is put() pixel by pixel. Filtered textures sample
  // each pixel as the general stages do.
  bool fast = false;
  int fast_source = 0;  // 0 diffuse only, 1 texture times diffuse, 2 texture only
  // 0 none, 1 over, 2 additive, 3 any other blend, pixel by pixel as put()
  // blends, 4 over keeping the larger alpha, 5 premultiplied over
  int fast_blend = 0;
  Simd simd = Simd::plain;

  Argb arg(uint32_t sel, const Argb& diffuse, const Argb& current, const Argb& texture) const {
    Argb v;
    switch (sel & 0xF) {
      case 0: v = diffuse; break;
      case 2: v = texture; break;
      case 3: v = Argb{255, 255, 255, 255}; break;  // texture factor: white
      case 4: v = Argb{0, 0, 0, 0}; break;          // specular: never used here
      default: v = current; break;
    }
    if (sel & 0x20) v.r = v.g = v.b = v.a;
    if (sel & 0x10) v = Argb{255 - v.a, 255 - v.r, 255 - v.g, 255 - v.b};
    return v;
  }
  static int apply(uint32_t o, int x, int y, int current) {
    switch (o) {
      case 1: return current;
      case 2: return x;
      case 3: return y;
      case 5: return std::min(255, 2 * mul255(x, y));
      case 6: return std::min(255, 4 * mul255(x, y));
      case 7: return std::min(255, x + y);
      case 8: return clamp255(x + y - 128);
      case 10: return clamp255(x - y);
      default: return mul255(x, y);
    }
  }
  static int factor(uint32_t f, int channel_src, int channel_dst, int src_alpha, int dst_alpha) {
    switch (f) {
      case 1: return 0;
      case 2: return 255;
      case 3: return channel_src;
      case 4: return 255 - channel_src;
      case 5: return src_alpha;
      case 6: return 255 - src_alpha;
      case 7: return dst_alpha;
      case 8: return 255 - dst_alpha;
      case 9: return channel_dst;
      case 10: return 255 - channel_dst;
      case 11: return std::min(src_alpha, 255 - dst_alpha);
      default: return 255;
    }
  }
  static int combine(uint32_t o, int s, int d) {
    switch (o) {
      case 2: return clamp255(s - d);
      case 3: return clamp255(d - s);
      case 4: return std::min(s, d);
      case 5: return std::max(s, d);
      default: return std::min(255, s + d);
    }
  }

  // Colour of one pixel from the interpolated attributes.
  bool shade(const float* at, uint32_t& out) const {
    const Argb diffuse{clamp255(int(at[0] + 0.5f)), clamp255(int(at[1] + 0.5f)), clamp255(int(at[2] + 0.5f)),
                       clamp255(int(at[3] + 0.5f))};
    Argb current = diffuse;
    for (int s = 0; s < 2; ++s) {
      if (op[s] == 1) break;
      const float* uv = at + 4 + 2 * coord_set[s];
      const Argb t = tex[s].bits || s == 0 ? unpack(tex[s].sample(uv[0], uv[1])) : Argb{255, 255, 255, 255};
      const Argb c1 = arg(arg1[s], diffuse, current, t), c2 = arg(arg2[s], diffuse, current, t);
      Argb next = current;
      next.r = apply(op[s], c1.r, c2.r, current.r);
      next.g = apply(op[s], c1.g, c2.g, current.g);
      next.b = apply(op[s], c1.b, c2.b, current.b);
      if (aop[s] != 1) {
        const Argb a1 = arg(aarg1[s], diffuse, current, t), a2 = arg(aarg2[s], diffuse, current, t);
        next.a = apply(aop[s], a1.a, a2.a, current.a);
      }
      current = next;
    }
    if (fog) {
      const float depth = at[8];
      double f;
      if (fog_mode == 3)
        f = fog_end == fog_start ? 1.0 : (double(fog_end) - depth) / (double(fog_end) - fog_start);
      else if (fog_mode == 2)
        f = std::exp(-(double(fog_density) * depth) * (double(fog_density) * depth));
      else
        f = std::exp(-double(fog_density) * depth);
      if (!(f >= 0)) f = 0;
      const int k = int(std::min(1.0, f) * 255.0 + 0.5);
      current.r = mul255(current.r, k) + mul255(fog_colour.r, 255 - k);
      current.g = mul255(current.g, k) + mul255(fog_colour.g, 255 - k);
      current.b = mul255(current.b, k) + mul255(fog_colour.b, 255 - k);
    }
    if (alpha_test) {
      const int a = current.a;
      bool pass;
      switch (alpha_func) {
        case 1: pass = false; break;
        case 2: pass = a < alpha_ref; break;
        case 3: pass = a == alpha_ref; break;
        case 4: pass = a <= alpha_ref; break;
        case 5: pass = a > alpha_ref; break;
        case 6: pass = a != alpha_ref; break;
        case 7: pass = a >= alpha_ref; break;
        default: pass = true; break;
      }
      if (!pass) return false;
    }
    out = pack(current);
    return true;
  }

  void put(int x, int y, uint32_t colour) {
    uint8_t* p = target + size_t(y) * pitch + size_t(x) * bpp;
    if (blend) {
      const Argb s = unpack(colour), d = unpack(read_pixel(p, format, nullptr));
      Argb o;
      // Minimum and maximum take the colours themselves, without factors.
      auto channel = [&](int sc, int dc, uint32_t fs, uint32_t fd, uint32_t bo) {
        if (bo == 4 || bo == 5) return combine(bo, sc, dc);
        return combine(bo, mul255(sc, factor(fs, sc, dc, s.a, d.a)), mul255(dc, factor(fd, sc, dc, s.a, d.a)));
      };
      o.r = channel(s.r, d.r, src, dst, blend_op);
      o.g = channel(s.g, d.g, src, dst, blend_op);
      o.b = channel(s.b, d.b, src, dst, blend_op);
      o.a = separate ? channel(s.a, d.a, src_a, dst_a, blend_op_a) : channel(s.a, d.a, src, dst, blend_op);
      colour = pack(o);
      ++counters().pixels_blended_singly;
    }
    write_pixel(p, format, colour);
    ++pixels;
  }
};

namespace {

constexpr int attribute_count = 9;  // a r g b u1 v1 u2 v2 depth

void attributes_of(const ScreenVertex& v, float* out) {
  out[0] = v.a;
  out[1] = v.r;
  out[2] = v.g;
  out[3] = v.b;
  out[4] = v.u1;
  out[5] = v.v1;
  out[6] = v.u2;
  out[7] = v.v2;
  out[8] = v.depth;
}

// The vector forms of the span and stretch loops: on when the CPU has SSE2
// and the plain loops are not forced (CORVA_SIMD=0, or the device's test
// switch).
bool vector_spans() {
#if defined(__x86_64__)
  return corva::g::vector_level() >= corva::g::VectorLevel::sse2 && !test_config().plain_spans;
#else
  return false;
#endif
}

Simd span_simd() {
  if (!vector_spans()) return Simd::plain;
  return corva::g::vector_level() >= corva::g::VectorLevel::avx2 ? Simd::avx2 : Simd::sse2;
}

#if defined(__x86_64__)
// mul255 for eight 16-bit lanes: t = x y + 128 < 65536 for 8-bit x and y,
// so nothing leaves its lane, and (t + (t >> 8)) >> 8 is (t 257) >> 16 for
// every such t: one high product.
inline __m128i mul255_16(__m128i x, __m128i y) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(0x80));
  return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}
// Each pixel's alpha in its four lanes.
inline __m128i alpha_16(__m128i c) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF); }
#endif

// Source weighted by its alpha, per channel: the constant part of the blends
// of the span path, the alpha channel included.
inline uint32_t weighted(uint32_t c, int a) {
  return uint32_t(mul255(int(c >> 24), a)) << 24 | uint32_t(mul255(int(c >> 16 & 0xFF), a)) << 16 |
         uint32_t(mul255(int(c >> 8 & 0xFF), a)) << 8 | uint32_t(mul255(int(c & 0xFF), a));
}

// One pixel of the span path: c written at p as it is (blend 0, or a blend
// over with a whole alpha), or blended with the target: each channel
// mul255(c, a) + mul255(d, weight of d), at most 255, the weight 255 - a
// (over, blends 1 and 4) or 255 (additive, blend 2); a premultiplied source
// (blend 5) enters whole, c + mul255(d, 255 - a). Blend 4 keeps the larger
// of the two alphas. An X8R8G8B8 target reads as opaque, as the general
// blend reads it.
inline void blend_pixel(uint8_t* p, uint32_t c, int blend, uint32_t force) {
  const int a = int(c >> 24);
  if (blend != 0 && !(blend != 2 && a == 255)) {
    uint32_t d;
    std::memcpy(&d, p, 4);
    d |= force;
    const int ia = blend == 2 ? 255 : 255 - a;
    uint32_t o = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int sc = int(c >> shift & 0xFF);
      const int v = (blend == 5 ? sc : mul255(sc, a)) + mul255(int(d >> shift & 0xFF), ia);
      o |= uint32_t(v > 255 ? 255 : v) << shift;
    }
    if (blend == 4) o = (o & 0x00FFFFFFu) | std::max(c & 0xFF000000u, d & 0xFF000000u);
    c = o;
  }
  std::memcpy(p, &c, 4);
}

#if defined(__x86_64__)
// The alpha bytes of four blended pixels replaced by the larger of the
// source's and the target's (blend 4).
inline __m128i larger_alpha(__m128i out, __m128i src, __m128i d) {
  const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
  return _mm_or_si128(_mm_andnot_si128(alpha, out), _mm_and_si128(alpha, _mm_max_epu8(src, d)));
}
#endif

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline __m256i mul255_avx2(__m256i x, __m256i y);

// constant_span's blended loop eight pixels a step on AVX2, the same
// arithmetic lane by lane; returns the pixels done.
__attribute__((target("avx2"))) int constant_span_avx2(uint8_t* p, int n, uint32_t c, int blend, uint32_t force,
                                                       uint32_t weighted_c) {
  const int a = int(c >> 24);
  const __m256i s = _mm256_set1_epi32(int32_t(weighted_c)), f = _mm256_set1_epi32(int32_t(force));
  const __m256i src = _mm256_set1_epi32(int32_t(c)), alpha = _mm256_set1_epi32(int32_t(0xFF000000u));
  const __m256i zero = _mm256_setzero_si256(), w = _mm256_set1_epi16(int16_t(blend == 2 ? 255 : 255 - a));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint8_t* q = p + size_t(i) * 4;
    const __m256i old = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), f);
    __m256i d = old;
    if (blend != 2)
      d = _mm256_packus_epi16(mul255_avx2(_mm256_unpacklo_epi8(d, zero), w),
                              mul255_avx2(_mm256_unpackhi_epi8(d, zero), w));
    __m256i out = _mm256_adds_epu8(d, s);
    if (blend == 4)
      out = _mm256_or_si256(_mm256_andnot_si256(alpha, out), _mm256_and_si256(alpha, _mm256_max_epu8(src, old)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), out);
  }
  return i;
}
#endif

// n pixels of one colour c written into a 32-bit row with blend_pixel.
void constant_span(uint8_t* p, int n, uint32_t c, int blend, bool opaque_target, Simd simd) {
  const int a = int(c >> 24);
  const uint32_t force = opaque_target ? 0xFF000000u : 0;
  int i = 0;
#if defined(__x86_64__)
  if (simd == Simd::avx2 && blend != 0 && !(blend != 2 && a == 255))
    i = constant_span_avx2(p, n, c, blend, force, blend == 5 ? c : weighted(c, a));
  if (simd != Simd::plain) {
    if (blend == 0 || (blend != 2 && a == 255)) {
      const __m128i v = _mm_set1_epi32(int32_t(c));
      for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + size_t(i) * 4), v);
    } else {
      // mul255(c, a) is the same for every pixel (c itself when
      // premultiplied); mul255(d, 255) is d itself.
      const __m128i s = _mm_set1_epi32(int32_t(blend == 5 ? c : weighted(c, a))), f = _mm_set1_epi32(int32_t(force));
      const __m128i src = _mm_set1_epi32(int32_t(c));
      const __m128i zero = _mm_setzero_si128(), w = _mm_set1_epi16(int16_t(blend == 2 ? 255 : 255 - a));
      for (; i + 4 <= n; i += 4) {
        uint8_t* q = p + size_t(i) * 4;
        const __m128i old = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), f);
        __m128i d = old;
        if (blend != 2)
          d = _mm_packus_epi16(mul255_16(_mm_unpacklo_epi8(d, zero), w), mul255_16(_mm_unpackhi_epi8(d, zero), w));
        __m128i out = _mm_adds_epu8(d, s);
        if (blend == 4) out = larger_alpha(out, src, old);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q), out);
      }
    }
  }
#endif
  for (; i < n; ++i) blend_pixel(p + size_t(i) * 4, c, blend, force);
}

#if defined(__x86_64__)
// mul255 for sixteen 16-bit lanes, as mul255_16 does it for eight.
__attribute__((target("avx2"))) inline __m256i mul255_avx2(__m256i x, __m256i y) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(0x80));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}
__attribute__((target("avx2"))) inline __m256i alpha_avx2(__m256i c) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0xFF), 0xFF);
}

// What the span path's blends take from eight source pixels alone: each
// channel weighted by its alpha (or whole, premultiplied) and the weight of
// the target beside it, in 16-bit lanes, low and high halves.
struct SourcePart {
  __m256i wlo, whi, ilo, ihi;
};
__attribute__((target("avx2"), always_inline)) inline SourcePart source_part(__m256i src, int blend) {
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
  const __m256i slo = _mm256_unpacklo_epi8(src, zero), shi = _mm256_unpackhi_epi8(src, zero);
  const __m256i alo = alpha_avx2(slo), ahi = alpha_avx2(shi);
  return SourcePart{blend == 5 ? slo : mul255_avx2(slo, alo), blend == 5 ? shi : mul255_avx2(shi, ahi),
                    blend == 2 ? full : _mm256_sub_epi16(full, alo), blend == 2 ? full : _mm256_sub_epi16(full, ahi)};
}
// Eight pixels d (the target as it reads) blended under that source part:
// mul255(d, 255) is d, so the additive blend keeps the target whole; blend 4
// keeps the larger alpha.
__attribute__((target("avx2"), always_inline)) inline __m256i blend_part(const SourcePart& s, __m256i src, __m256i d,
                                                                          int blend) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
  if (blend != 2) {
    dlo = mul255_avx2(dlo, s.ilo);
    dhi = mul255_avx2(dhi, s.ihi);
  }
  __m256i out = _mm256_packus_epi16(_mm256_add_epi16(s.wlo, dlo), _mm256_add_epi16(s.whi, dhi));
  if (blend == 4) {
    const __m256i alpha_bytes = _mm256_set1_epi32(int32_t(0xFF000000u));
    out = _mm256_or_si256(_mm256_andnot_si256(alpha_bytes, out),
                          _mm256_and_si256(alpha_bytes, _mm256_max_epu8(src, d)));
  }
  return out;
}
// Eight texels tinted channel by channel by k (16-bit lanes b g r a).
__attribute__((target("avx2"), always_inline)) inline __m256i tinted(__m256i c, __m256i k) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packus_epi16(mul255_avx2(_mm256_unpacklo_epi8(c, zero), k),
                             mul255_avx2(_mm256_unpackhi_epi8(c, zero), k));
}
// Eight pixels at q, or the first lanes of them that valid marks.
__attribute__((target("avx2"), always_inline)) inline __m256i load_lanes(const uint8_t* q, bool all, __m256i valid) {
  return all ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q))
             : _mm256_maskload_epi32(reinterpret_cast<const int*>(q), valid);
}

// The first lanes of eight pixels written at q by plain stores (a masked
// store is far dearer on some processors).
__attribute__((target("avx2"), always_inline)) inline void store_lanes(uint8_t* q, __m256i v, int lanes) {
  __m128i part = _mm256_castsi256_si128(v);
  if (lanes >= 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), part);
    part = _mm256_extracti128_si256(v, 1);
    q += 16;
    lanes -= 4;
  }
  if (lanes >= 2) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(q), part);
    part = _mm_srli_si128(part, 8);
    q += 8;
    lanes -= 2;
  }
  if (lanes) {
    const uint32_t last = uint32_t(_mm_cvtsi128_si32(part));
    std::memcpy(q, &last, 4);
  }
}

// texel_span's loop eight pixels a step on AVX2, the same arithmetic lane by
// lane, the last step masked to the pixels that remain; with tint, each
// texel is first tinted as tint_texels tints it. Rows of n pixels, each
// p_pitch bytes below the one before and reading texels c_pitch bytes on.
// Long rows keep what the blend takes from the source alone while eight
// texels repeat the eight before, as a layer of one colour does, and skip
// the arithmetic for eight whole or eight clear alphas; short rows (a glyph's)
// change from step to step, and take every step's arithmetic straight
// through, which gives the same bytes: an alpha of 255 weighs the target 0
// and the source whole, one of 0 the source 0 and the target whole. Returns
// the pixels written.
__attribute__((target("avx2"))) int texel_rows_avx2(uint8_t* p, std::ptrdiff_t p_pitch, const uint8_t* c,
                                                    std::ptrdiff_t c_pitch, int n, int rows, int blend,
                                                    uint32_t force, bool test, int ref, const Argb* tint) {
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255), f = _mm256_set1_epi32(int32_t(force));
  const __m256i limit = _mm256_set1_epi32(test ? ref : -1), whole_alpha = _mm256_set1_epi32(255);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i k = zero;
  if (tint)
    k = _mm256_setr_epi16(int16_t(tint->b), int16_t(tint->g), int16_t(tint->r), int16_t(tint->a), int16_t(tint->b),
                          int16_t(tint->g), int16_t(tint->r), int16_t(tint->a), int16_t(tint->b), int16_t(tint->g),
                          int16_t(tint->r), int16_t(tint->a), int16_t(tint->b), int16_t(tint->g), int16_t(tint->r),
                          int16_t(tint->a));
  int written = 0;
  if (n <= 32) {
    for (int r = 0; r < rows; ++r, p += p_pitch, c += c_pitch) {
      for (int i = 0; i < n; i += 8) {
        const int lanes = std::min(8, n - i);
        const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), lane);
        uint8_t* q = p + size_t(i) * 4;
        const uint8_t* from = c + size_t(i) * 4;
        const bool all = lanes == 8;
        __m256i src = load_lanes(from, all, valid);
        const __m256i old = load_lanes(q, all, valid);
        if (tint) src = tinted(src, k);
        // Texels that fail the alpha test, and lanes past the span, leave
        // their pixels as they are.
        const __m256i pass = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_srli_epi32(src, 24), limit), valid);
        __m256i out = src;
        if (blend != 0) out = blend_part(source_part(src, blend), src, _mm256_or_si256(old, f), blend);
        out = _mm256_blendv_epi8(old, out, pass);
        if (all) _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), out);
        else store_lanes(q, out, lanes);
        written += __builtin_popcount(unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(pass))));
      }
    }
    return written;
  }
  // The source's part: its texels as read, as blended, which pass the
  // alpha test, and each channel weighted by its alpha (or whole) with the
  // weight of the target beside it.
  __m256i raw = zero, src = zero, pass = zero;
  SourcePart part{zero, zero, full, full};
  int passed = 0;
  bool whole = false, none = false, known = false;
  for (int r = 0; r < rows; ++r, p += p_pitch, c += c_pitch) {
    for (int i = 0; i < n; i += 8) {
      const int lanes = std::min(8, n - i);
      const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), lane);
      uint8_t* q = p + size_t(i) * 4;
      const uint8_t* from = c + size_t(i) * 4;
      const __m256i next = load_lanes(from, lanes == 8, valid);
      if (!known || lanes != 8 || _mm256_movemask_epi8(_mm256_cmpeq_epi32(next, raw)) != -1) {
        raw = next;
        known = lanes == 8;
        src = tint ? tinted(next, k) : next;
        const __m256i alphas = _mm256_srli_epi32(src, 24);
        // Texels that fail the alpha test, and lanes past the span, leave
        // their pixels as they are.
        pass = _mm256_and_si256(_mm256_cmpgt_epi32(alphas, limit), valid);
        passed = _mm256_movemask_ps(_mm256_castsi256_ps(pass));
        whole = blend != 2 && _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(alphas, whole_alpha))) == 0xFF;
        none = blend != 5 && _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(alphas, zero))) == 0xFF;
        if (blend != 0 && !whole && !none) part = source_part(src, blend);
      }
      if (passed == 0) continue;
      __m256i out = src, old = zero;
      const bool need_old = passed != 0xFF || (blend != 0 && !whole);
      if (need_old)
        old = load_lanes(q, lanes == 8, valid);
      if (blend != 0 && !whole) {
        const __m256i d = _mm256_or_si256(old, f);
        out = none ? d : blend_part(part, src, d, blend);
      }
      if (lanes == 8) {
        if (passed != 0xFF) out = _mm256_blendv_epi8(old, out, pass);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), out);
      } else {
        store_lanes(q, _mm256_blendv_epi8(old, out, pass), lanes);
      }
      written += __builtin_popcount(unsigned(passed));
    }
  }
  return written;
}

// One row of texel_rows_avx2.
__attribute__((target("avx2"))) int texel_span_avx2(uint8_t* p, const uint8_t* c, int n, int blend, uint32_t force,
                                                    bool test, int ref, const Argb* tint) {
  return texel_rows_avx2(p, 0, c, 0, n, 1, blend, force, test, ref, tint);
}
#endif

// n texels c (32-bit, already tinted; any alignment) written into a 32-bit
// row with blend_pixel; with the alpha test, texels of alpha ref or less
// leave their pixel alone. Returns the pixels written.
int texel_span(uint8_t* p, const uint8_t* c, int n, int blend, bool opaque_target, bool test, int ref, Simd simd) {
  const uint32_t force = opaque_target ? 0xFF000000u : 0;
  int i = 0, written = 0;
#if defined(__x86_64__)
  if (simd == Simd::avx2) return texel_span_avx2(p, c, n, blend, force, test, ref, nullptr);
  if (simd == Simd::sse2) {
    // mul255(c, 255) is c and mul255(d, 0) is 0: over with a whole alpha
    // needs no case of its own.
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), f = _mm_set1_epi32(int32_t(force));
    const __m128i limit = _mm_set1_epi32(test ? ref : -1);
    for (; i + 4 <= n; i += 4) {
      uint8_t* q = p + size_t(i) * 4;
      const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + size_t(i) * 4));
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      const __m128i alphas = _mm_srli_epi32(src, 24);
      const __m128i pass = _mm_cmpgt_epi32(alphas, limit);
      __m128i out = src;
      // Four whole alphas over: the texels themselves; four alphas 0 over or
      // added: the target as it reads.
      auto all = [](__m128i m) { return _mm_movemask_ps(_mm_castsi128_ps(m)) == 0xF; };
      const bool whole = blend != 2 && all(_mm_cmpeq_epi32(alphas, _mm_set1_epi32(255)));
      const bool none = blend != 0 && blend != 5 && all(_mm_cmpeq_epi32(alphas, zero));
      if (none) {
        out = _mm_or_si128(old, f);
      } else if (blend != 0 && !whole) {
        const __m128i d = _mm_or_si128(old, f);
        const __m128i slo = _mm_unpacklo_epi8(src, zero), shi = _mm_unpackhi_epi8(src, zero);
        const __m128i alo = alpha_16(slo), ahi = alpha_16(shi);
        __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
        if (blend != 2) {
          dlo = mul255_16(dlo, _mm_sub_epi16(full, alo));
          dhi = mul255_16(dhi, _mm_sub_epi16(full, ahi));
        }
        const __m128i wlo = blend == 5 ? slo : mul255_16(slo, alo), whi = blend == 5 ? shi : mul255_16(shi, ahi);
        out = _mm_packus_epi16(_mm_add_epi16(wlo, dlo), _mm_add_epi16(whi, dhi));
        if (blend == 4) out = larger_alpha(out, src, d);
      }
      out = _mm_or_si128(_mm_and_si128(pass, out), _mm_andnot_si128(pass, old));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q), out);
      static const uint8_t passed[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
      written += passed[_mm_movemask_ps(_mm_castsi128_ps(pass))];
    }
  }
#endif
  for (; i < n; ++i) {
    uint32_t texel;
    std::memcpy(&texel, c + size_t(i) * 4, 4);
    if (test && int(texel >> 24) <= ref) continue;
    blend_pixel(p + size_t(i) * 4, texel, blend, force);
    ++written;
  }
  return written;
}

// Tints n texels by a colour, channel by channel with mul255.
void tint_texels(uint32_t* c, int n, const Argb& k, Simd simd) {
  int i = 0;
#if defined(__x86_64__)
  if (simd != Simd::plain) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i t = _mm_setr_epi16(int16_t(k.b), int16_t(k.g), int16_t(k.r), int16_t(k.a), int16_t(k.b),
                                     int16_t(k.g), int16_t(k.r), int16_t(k.a));
    for (; i + 4 <= n; i += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i),
                       _mm_packus_epi16(mul255_16(_mm_unpacklo_epi8(v, zero), t), mul255_16(_mm_unpackhi_epi8(v, zero), t)));
    }
  }
#endif
  for (; i < n; ++i) {
    const Argb v = unpack(c[i]);
    c[i] = pack(Argb{mul255(v.a, k.a), mul255(v.r, k.r), mul255(v.g, k.g), mul255(v.b, k.b)});
  }
}

// The point-sampled texel at texture coordinates (u, v), as the general
// stages take it.
inline uint32_t point_texel(const Sampler& t, float u, float v) {
  // A coordinate that is not a number reads the first texel, as in shade().
  if (!(u == u) || !(v == v)) return t.texel(0, 0);
  const double fu = Sampler::tame(double(u) * t.width), fv = Sampler::tame(double(v) * t.height);
  const int ix = floor_int(fu), iy = floor_int(fv);
  // Inside the texture every address mode keeps the index as it is.
  if (unsigned(ix) < unsigned(t.width) && unsigned(iy) < unsigned(t.height)) {
    const uint8_t* q = t.bits + size_t(iy) * t.pitch + size_t(ix) * t.bpp;
    if (t.format == fmt::a8r8g8b8) {
      uint32_t c;
      std::memcpy(&c, q, 4);
      return c;
    }
    return read_pixel(q, t.format, t.palette);
  }
  return t.texel(ix, iy);
}

// A texel coordinate of the span path at pixel px, in texels, as the general
// stages take it: the planes' value over the plane of 1/w rounded to float,
// times the texture's size (exact in double).
inline double texel_coordinate(const double* plane, double at_y, double inv, int px, int size) {
  const float c = float((plane[0] + plane[1] * px + at_y) * inv);
  return double(c) * size;
}

// Where a level span's texels start and how they step, when they step by
// whole texels: both coordinates are affine in the pixel, so when the
// coordinates at the two ends lie well inside a texel (a sixteenth from its
// edges, far more than the rounding of the planes and of the float can move
// them) and the ends' indices differ by a whole step a pixel, every pixel
// between lies as well inside the texel of that step, and reads the texel
// point_texel reads. Both ends inside the texture keep every index inside.
struct TexelRun {
  const uint8_t* first = nullptr;  // the texel of pixel x
  int step[2] = {0, 0};            // texels a pixel across and down
};
bool run_of_steps(const Sampler& t, const double* pu, const double* pv, double uy, double vy, double inv, int x,
                  int n, TexelRun& run) {
  if (n < 2) return false;
  const int last = x + n - 1;
  const double* planes[2] = {pu, pv};
  const double at_y[2] = {uy, vy};
  const int sizes[2] = {t.width, t.height};
  int start[2];
  for (int k = 0; k < 2; ++k) {
    const double* p = planes[k];
    const double reach =
        (std::fabs(p[0]) + std::fabs(p[1]) * double(std::max(std::abs(x), std::abs(last))) + std::fabs(at_y[k])) *
        std::fabs(inv) * sizes[k];
    if (!(reach < 0x1p30)) return false;
    const double a = texel_coordinate(p, at_y[k], inv, x, sizes[k]);
    const double b = texel_coordinate(p, at_y[k], inv, last, sizes[k]);
    if (!(std::fabs(a) < 0x1p15 && std::fabs(b) < 0x1p15)) return false;
    const double fa = std::floor(a), fb = std::floor(b), margin = 1.0 / 16;
    if (a - fa < margin || a - fa > 1 - margin || b - fb < margin || b - fb > 1 - margin) return false;
    const int ia = int(fa), ib = int(fb);
    if (unsigned(ia) >= unsigned(sizes[k]) || unsigned(ib) >= unsigned(sizes[k]) || (ib - ia) % (n - 1) != 0)
      return false;
    start[k] = ia;
    run.step[k] = (ib - ia) / (n - 1);
  }
  run.first = t.bits + size_t(start[1]) * t.pitch + size_t(start[0]) * t.bpp;
  return true;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) int widen_row_avx2(const uint8_t* q, int n, uint32_t format, uint32_t* out);
#endif

// n texels of a run from its texel i on, as 32-bit texels.
void read_run(const Sampler& t, const TexelRun& run, int i, int n, uint32_t* out, Simd simd) {
  const ptrdiff_t next = ptrdiff_t(run.step[1]) * t.pitch + ptrdiff_t(run.step[0]) * t.bpp;
  const uint8_t* q = run.first + next * i;
  int k = 0;
  if (run.step[0] == 1 && run.step[1] == 0) {
    if (t.format == fmt::a8r8g8b8) {
      std::memcpy(out, q, size_t(n) * 4);
      k = n;
    }
#if defined(__x86_64__)
    else if ((t.format == fmt::r5g6b5 || t.format == fmt::a4r4g4b4) && simd == Simd::avx2)
      k = widen_row_avx2(q, n, t.format, out);
#endif
  }
  for (q += next * k; k < n; ++k, q += next) out[k] = read_pixel(q, t.format, t.palette);
}

// A span's texel coordinates as the general stages take them: at pixel px,
// (p0 + p1 px + py) times the inverse of the plane of 1/w there,
// (w0 + w1 px + wy), or times inv when that plane is level along the row.
struct SpanCoordinates {
  const double *pu, *pv, *pw;
  double uy, vy, wy, inv;
  bool level;
};

#if defined(__x86_64__)
// The inverse of the plane of 1/w at four pixels px, as fast_span takes it
// at one: 0 where the plane is 0.
__attribute__((target("avx2"), always_inline)) inline __m256d span_inverse(const SpanCoordinates& c, __m256d level,
                                                                           __m256d px) {
  if (c.level) return level;
  const __m256d wq =
      _mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(c.pw[0]), _mm256_mul_pd(_mm256_set1_pd(c.pw[1]), px)),
                    _mm256_set1_pd(c.wy));
  return _mm256_andnot_pd(_mm256_cmp_pd(wq, _mm256_setzero_pd(), _CMP_EQ_OQ), _mm256_div_pd(_mm256_set1_pd(1.0), wq));
}
#endif

#if defined(__x86_64__)
// Eight R5G6B5 or A4R4G4B4 texels, one in the low half of each 32-bit lane
// of v, widened as read_pixel widens one (each 4-bit channel n becomes the
// byte n * 17).
__attribute__((target("avx2"))) inline __m256i widen8(__m256i v, uint32_t format) {
  if (format == fmt::r5g6b5) {
    const __m256i r = _mm256_srli_epi32(v, 11);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 5), _mm256_set1_epi32(63));
    const __m256i b = _mm256_and_si256(v, _mm256_set1_epi32(31));
    const __m256i r8 = _mm256_or_si256(_mm256_slli_epi32(r, 3), _mm256_srli_epi32(r, 2));
    const __m256i g8 = _mm256_or_si256(_mm256_slli_epi32(g, 2), _mm256_srli_epi32(g, 4));
    const __m256i b8 = _mm256_or_si256(_mm256_slli_epi32(b, 3), _mm256_srli_epi32(b, 2));
    return _mm256_or_si256(_mm256_set1_epi32(int32_t(0xFF000000u)),
                           _mm256_or_si256(_mm256_slli_epi32(r8, 16), _mm256_or_si256(_mm256_slli_epi32(g8, 8), b8)));
  }
  const __m256i t = _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi32(0xF)),
                      _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xF0)), 4)),
      _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xF00)), 8),
                      _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xF000)), 12)));
  return _mm256_or_si256(t, _mm256_slli_epi32(t, 4));
}

// Four texels likewise, in the lanes of a 128-bit v.
__attribute__((target("avx2"))) inline __m128i widen4(__m128i v, uint32_t format) {
  return _mm256_castsi256_si128(widen8(_mm256_castsi128_si256(v), format));
}

// A row of n R5G6B5 or A4R4G4B4 texels widened eight, then four, at a time;
// returns the texels done (a whole number of fours).
__attribute__((target("avx2"))) int widen_row_avx2(const uint8_t* q, int n, uint32_t format, uint32_t* out) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + size_t(i) * 2)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), widen8(v, format));
  }
  for (; i + 4 <= n; i += 4) {
    const __m128i v =
        _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + size_t(i) * 2)), _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), widen4(v, format));
  }
  return i;
}

// n texels of a span from pixel x on, four a step: each lane computes
// (p0 + p1 x + py) inv, rounds it to float and scales it by the texture size
// exactly as point_texel's caller and point_texel do, in the same order and
// precision. Four lanes all inside the texture are read here; any other
// four go through point_texel. Returns the texels done.
__attribute__((target("avx2"))) int point_texels_avx2(const Sampler& t, const SpanCoordinates& c, int x, int n,
                                                      uint32_t* out) {
  const __m256d step = _mm256_setr_pd(0, 1, 2, 3);
  const __m256d u0 = _mm256_set1_pd(c.pu[0]), u1 = _mm256_set1_pd(c.pu[1]), uyv = _mm256_set1_pd(c.uy);
  const __m256d v0 = _mm256_set1_pd(c.pv[0]), v1 = _mm256_set1_pd(c.pv[1]), vyv = _mm256_set1_pd(c.vy);
  const __m256d level = _mm256_set1_pd(c.inv), w = _mm256_set1_pd(double(t.width)), h = _mm256_set1_pd(double(t.height));
  const __m256d lo = _mm256_set1_pd(-1e9), hi = _mm256_set1_pd(1e9);
  const __m128i wi = _mm_set1_epi32(t.width), hii = _mm_set1_epi32(t.height);
  const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
  const bool direct = t.format == fmt::a8r8g8b8;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d px = _mm256_add_pd(_mm256_set1_pd(double(x + i)), step);
    const __m256d k = span_inverse(c, level, px);
    const __m128 u = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(u0, _mm256_mul_pd(u1, px)), uyv), k));
    const __m128 v = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(v0, _mm256_mul_pd(v1, px)), vyv), k));
    const __m256d fu = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(_mm256_cvtps_pd(u), w), lo), hi);
    const __m256d fv = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(_mm256_cvtps_pd(v), h), lo), hi);
    const __m128i ix = _mm256_cvttpd_epi32(_mm256_floor_pd(fu)), iy = _mm256_cvttpd_epi32(_mm256_floor_pd(fv));
    // Inside: index < size, and 0 <= index (no sign bit in either).
    const __m128i inside = _mm_andnot_si128(_mm_or_si128(ix, iy),
                                            _mm_and_si128(_mm_cmpgt_epi32(wi, ix), _mm_cmpgt_epi32(hii, iy)));
    const bool numbers = _mm_movemask_ps(_mm_cmpunord_ps(u, v)) == 0;
    const int all_inside = _mm_movemask_ps(_mm_castsi128_ps(inside));
    if (numbers && all_inside == 0xF) {
      alignas(16) int32_t cx[4], cy[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(cx), ix);
      _mm_store_si128(reinterpret_cast<__m128i*>(cy), iy);
      // Four texels side by side on one row, as a blit at one texel per
      // pixel reads them, are read at once.
      const __m128i row_run = _mm_and_si128(_mm_cmpeq_epi32(ix, _mm_add_epi32(_mm_set1_epi32(cx[0]), lanes)),
                                            _mm_cmpeq_epi32(iy, _mm_set1_epi32(cy[0])));
      const bool run = _mm_movemask_ps(_mm_castsi128_ps(row_run)) == 0xF;
      const uint8_t* q0 = t.bits + size_t(cy[0]) * t.pitch + size_t(cx[0]) * t.bpp;
      if (direct && run) {
        std::memcpy(out + i, q0, 16);
      } else if (run && (t.format == fmt::r5g6b5 || t.format == fmt::a4r4g4b4)) {
        const __m128i v = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q0)), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), widen4(v, t.format));
      } else {
        for (int l = 0; l < 4; ++l) {
          const uint8_t* q = t.bits + size_t(cy[l]) * t.pitch + size_t(cx[l]) * t.bpp;
          if (direct) std::memcpy(out + i + l, q, 4);
          else out[i + l] = read_pixel(q, t.format, t.palette);
        }
      }
    } else {
      alignas(16) float fu4[4], fv4[4];
      _mm_store_ps(fu4, u);
      _mm_store_ps(fv4, v);
      for (int l = 0; l < 4; ++l) out[i + l] = point_texel(t, fu4[l], fv4[l]);
    }
  }
  return i;
}
#endif

#if defined(__x86_64__)
// Four filtered texels, one a lane, from each lane's four texels (left and
// right on the upper row, then on the lower row) and its weights wx and wy
// out of 256, mixed as Sampler::sample mixes them: across each row, then
// down, rounded. The sums across are at most 255 x 256 and stay exact in 16
// bits; the mix down takes them less 32768 as signed lanes, as mix_down does.
__attribute__((target("avx2"), always_inline)) inline __m128i bilinear4(__m128i c00, __m128i c10, __m128i c01, __m128i c11,
                                                         __m128i wx, __m128i wy) {
  const __m128i w16 = _mm_packs_epi32(wx, wx);
  const __m128i w2 = _mm_unpacklo_epi16(w16, w16);
  // Each lane's weight across in its four channels.
  const __m256i right =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi32(w2, w2)), _mm_unpackhi_epi32(w2, w2), 1);
  const __m256i left = _mm256_sub_epi16(_mm256_set1_epi16(256), right);
  const __m256i flip = _mm256_set1_epi16(int16_t(0x8000));
  const __m256i top = _mm256_xor_si256(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(c00), left), _mm256_mullo_epi16(_mm256_cvtepu8_epi16(c10), right)),
      flip);
  const __m256i bottom = _mm256_xor_si256(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(c01), left), _mm256_mullo_epi16(_mm256_cvtepu8_epi16(c11), right)),
      flip);
  // (256 - wy, wy) per lane as 16-bit pairs; the low unpack holds lanes 0
  // and 2, the high one lanes 1 and 3.
  const __m256i down = _mm256_castsi128_si256(
      _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(256), wy), _mm_slli_epi32(wy, 16)));
  const __m256i down_lo = _mm256_permutevar8x32_epi32(down, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2));
  const __m256i down_hi = _mm256_permutevar8x32_epi32(down, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3));
  const __m256i bias = _mm256_set1_epi32(32768 * 256 + 32768);
  const __m256i lo =
      _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(top, bottom), down_lo), bias), 16);
  const __m256i hi =
      _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(top, bottom), down_hi), bias), 16);
  const __m256i words = _mm256_packs_epi32(lo, hi);  // lanes 0 1 | 2 3
  const __m256i bytes = _mm256_packus_epi16(words, words);
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08));
}

// Four pairs of neighbouring texels of a filtered texture, one pair a lane
// at byte offsets o from bits, widened as read_pixel widens them: 32-bit
// (wide) or 16-bit texels; the pairs' first texels in first, their second
// in second.
template <uint32_t format>
__attribute__((target("avx2"))) inline void pairs4(const uint8_t* bits, const int32_t* o, __m128i& first,
                                                   __m128i& second) {
  if (format == fmt::a8r8g8b8 || format == fmt::x8r8g8b8) {
    const __m128i p01 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + o[0])),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + o[1])));
    const __m128i p23 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + o[2])),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + o[3])));
    first = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(p01), _mm_castsi128_ps(p23), _MM_SHUFFLE(2, 0, 2, 0)));
    second = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(p01), _mm_castsi128_ps(p23), _MM_SHUFFLE(3, 1, 3, 1)));
  } else {
    int32_t v[4];
    for (int l = 0; l < 4; ++l) std::memcpy(&v[l], bits + o[l], 4);
    const __m128i p = _mm_setr_epi32(v[0], v[1], v[2], v[3]);
    first = _mm_and_si128(p, _mm_set1_epi32(0xFFFF));
    second = _mm_srli_epi32(p, 16);
    first = widen4(first, format);
    second = widen4(second, format);
  }
  if (format == fmt::x8r8g8b8 || format == fmt::x4r4g4b4) {
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    first = _mm_or_si128(first, opaque);
    second = _mm_or_si128(second, opaque);
  }
}

// n filtered texels of a level span of a 32-bit, R5G6B5 or 4-bit-channel
// texture from pixel x on, four a step: each lane finds its coordinates and
// weights exactly as Sampler::sample does from the coordinates the span loop
// gives it. Under clamp (and border, which reads the edge texel) the indices
// are clamped texel by texel as Sampler::texel clamps them; under wrap and
// mirror a lane whose four texels do not all lie inside the texture, and any
// lane whose coordinates are not numbers, is sampled by Sampler::sample
// itself. Returns the texels done. Written out for each texture format, and
// for textures that clamp both ways (clamped) or not.
template <uint32_t format, bool clamped>
__attribute__((target("avx2"))) int linear_texels_of(const Sampler& t, const SpanCoordinates& c, int x, int n,
                                                     uint32_t* out) {
  constexpr bool wide = format == fmt::a8r8g8b8 || format == fmt::x8r8g8b8;
  const bool clamp_u = t.address_u == 3 || t.address_u == 4, clamp_v = t.address_v == 3 || t.address_v == 4;
  const __m128i bpp_shift = _mm_cvtsi32_si128(wide ? 2 : 1);
  const __m256d step = _mm256_setr_pd(0, 1, 2, 3);
  const __m256d u0 = _mm256_set1_pd(c.pu[0]), u1 = _mm256_set1_pd(c.pu[1]), uyv = _mm256_set1_pd(c.uy);
  const __m256d v0 = _mm256_set1_pd(c.pv[0]), v1 = _mm256_set1_pd(c.pv[1]), vyv = _mm256_set1_pd(c.vy);
  const __m256d level = _mm256_set1_pd(c.inv), w = _mm256_set1_pd(double(t.width)), h = _mm256_set1_pd(double(t.height));
  const __m256d half = _mm256_set1_pd(0.5), lo = _mm256_set1_pd(-1e9), hi = _mm256_set1_pd(1e9);
  const __m256d scale = _mm256_set1_pd(256.0);
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
  const __m128i last_x = _mm_set1_epi32(t.width - 1), last_y = _mm_set1_epi32(t.height - 1);
  const __m128i pair_x = _mm_set1_epi32(t.width - 2);
  // An axis that clamps takes any index; one that wraps or mirrors only
  // indices whose pair lies inside.
  const __m128i any_x = _mm_set1_epi32(clamp_u ? -1 : 0), any_y = _mm_set1_epi32(clamp_v ? -1 : 0);
  const __m128i pitch = _mm_set1_epi32(t.pitch);
  const uint8_t* bits = t.bits;
  int i = 0;
  for (; i < n; i += 4) {
    const __m256d px = _mm256_add_pd(_mm256_set1_pd(double(x + i)), step);
    const __m256d k = span_inverse(c, level, px);
    const __m128 u = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(u0, _mm256_mul_pd(u1, px)), uyv), k));
    const __m128 v = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(v0, _mm256_mul_pd(v1, px)), vyv), k));
    const __m256d fx = _mm256_min_pd(_mm256_max_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_cvtps_pd(u), w), half), lo), hi);
    const __m256d fy = _mm256_min_pd(_mm256_max_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_cvtps_pd(v), h), half), lo), hi);
    const __m256d x0 = _mm256_floor_pd(fx), y0 = _mm256_floor_pd(fy);
    const __m128i ix = _mm256_cvttpd_epi32(x0), iy = _mm256_cvttpd_epi32(y0);
    const __m128i wx = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(fx, x0), scale));
    const __m128i wy = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(fy, y0), scale));
    // Inside: 0 <= index < size - 1.
    const __m128i inside_x = _mm_andnot_si128(_mm_cmpgt_epi32(zero, ix), _mm_cmpgt_epi32(last_x, ix));
    const __m128i inside_y = _mm_andnot_si128(_mm_cmpgt_epi32(zero, iy), _mm_cmpgt_epi32(last_y, iy));
    const __m128i numbers = _mm_castps_si128(_mm_cmpord_ps(u, v));
    const __m128i usable =
        clamped ? numbers
                : _mm_and_si128(numbers, _mm_and_si128(_mm_or_si128(inside_x, any_x), _mm_or_si128(inside_y, any_y)));
    // Each row index clamped into the texture (inside lanes keep theirs).
    // Across, each lane reads a pair of texels from the column clamped to
    // [0, width - 2]: left of the texture both its texels are the pair's
    // first, right of it both are the pair's second, as Sampler::texel
    // clamps them; otherwise the pair is the lane's two texels. Lanes not
    // usable read the first texels here and are sampled again below.
    const __m128i col = _mm_and_si128(usable, _mm_sll_epi32(_mm_max_epi32(zero, _mm_min_epi32(ix, pair_x)), bpp_shift));
    const __m128i iy0 = _mm_max_epi32(zero, _mm_min_epi32(iy, last_y));
    const __m128i iy1 = _mm_max_epi32(zero, _mm_min_epi32(_mm_add_epi32(iy, one), last_y));
    alignas(16) int32_t o0[4], o1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(o0), _mm_add_epi32(_mm_and_si128(usable, _mm_mullo_epi32(iy0, pitch)), col));
    _mm_store_si128(reinterpret_cast<__m128i*>(o1), _mm_add_epi32(_mm_and_si128(usable, _mm_mullo_epi32(iy1, pitch)), col));
    __m128i first0, second0, first1, second1;
    pairs4<format>(bits, o0, first0, second0);
    pairs4<format>(bits, o1, first1, second1);
    const __m128i right = _mm_cmpgt_epi32(ix, pair_x), left = _mm_cmpgt_epi32(zero, ix);
    const __m128i mixed = bilinear4(_mm_blendv_epi8(first0, second0, right), _mm_blendv_epi8(second0, first0, left),
                                    _mm_blendv_epi8(first1, second1, right), _mm_blendv_epi8(second1, first1, left),
                                    wx, wy);
    // The last step may reach past the span: its extra lanes are not kept.
    const int lanes = std::min(4, n - i), kept = (1 << lanes) - 1;
    const int by_hand = ~_mm_movemask_ps(_mm_castsi128_ps(usable)) & kept;
    if (lanes == 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), mixed);
    } else {
      alignas(16) uint32_t four[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(four), mixed);
      std::memcpy(out + i, four, size_t(lanes) * 4);
    }
    if (by_hand) {
      alignas(16) float fu[4], fv[4];
      _mm_store_ps(fu, u);
      _mm_store_ps(fv, v);
      for (int l = 0; l < lanes; ++l)
        if (by_hand >> l & 1) out[i + l] = t.sample(fu[l], fv[l]);
    }
  }
  return n;
}

template <uint32_t format>
__attribute__((target("avx2"))) int linear_texels_as(bool clamped, const Sampler& t, const SpanCoordinates& c, int x,
                                                     int n, uint32_t* out) {
  return clamped ? linear_texels_of<format, true>(t, c, x, n, out) : linear_texels_of<format, false>(t, c, x, n, out);
}

__attribute__((target("avx2"))) int linear_texels_avx2(const Sampler& t, const SpanCoordinates& c, int x, int n,
                                                       uint32_t* out) {
  if (t.width < 2) return 0;
  // Byte offsets of texels are taken in 32-bit lanes.
  if (uint64_t(uint32_t(t.pitch)) * uint32_t(t.height) >= (uint64_t(1) << 31)) return 0;
  const bool clamped = (t.address_u == 3 || t.address_u == 4) && (t.address_v == 3 || t.address_v == 4);
  switch (t.format) {
    case fmt::a8r8g8b8: return linear_texels_as<fmt::a8r8g8b8>(clamped, t, c, x, n, out);
    case fmt::x8r8g8b8: return linear_texels_as<fmt::x8r8g8b8>(clamped, t, c, x, n, out);
    case fmt::r5g6b5: return linear_texels_as<fmt::r5g6b5>(clamped, t, c, x, n, out);
    case fmt::a4r4g4b4: return linear_texels_as<fmt::a4r4g4b4>(clamped, t, c, x, n, out);
    case fmt::x4r4g4b4: return linear_texels_as<fmt::x4r4g4b4>(clamped, t, c, x, n, out);
    default: return 0;
  }
}
#endif

// The blend of a chunk of n texels at pixel x of row y, tinted by tint
// when it is given, as the span path blends: pixel by pixel through put()
// for blend 3, else written out (on AVX2 tinted and blended in one pass).
void blend_texels(DrawSetup& s, uint8_t* row, int x, int y, uint32_t* texels, int n, bool opaque_target, bool test,
                  const Argb* tint) {
  const bool fused = s.simd == Simd::avx2 && s.fast_blend != 3;
  if (tint && !fused) tint_texels(texels, n, *tint, s.simd);
  if (s.fast_blend == 3) {
    for (int i = 0; i < n; ++i)
      if (!test || int(texels[i] >> 24) > s.alpha_ref) s.put(x + i, y, texels[i]);
    return;
  }
  const uint8_t* c = reinterpret_cast<const uint8_t*>(texels);
#if defined(__x86_64__)
  if (fused) {
    s.pixels += texel_span_avx2(row + size_t(x) * 4, c, n, s.fast_blend, opaque_target ? 0xFF000000u : 0, test,
                                s.alpha_ref, tint);
    return;
  }
#endif
  s.pixels += texel_span(row + size_t(x) * 4, c, n, s.fast_blend, opaque_target, test, s.alpha_ref, s.simd);
}

// The pixels lo to hi of rows y to y + rows - 1 from a run of whole texel
// steps, each row's first texel down bytes after the one above's: a row of
// 32-bit texels is read in place (tinted on the way on AVX2, the rows in one
// call), an opaque row of 16-bit texels that covers its pixels is widened
// straight into them, any other is read a chunk at a time.
void run_span(DrawSetup& s, const TexelRun& run, int lo, int hi, int y, const Argb& colour, bool tint, int rows = 1,
              std::ptrdiff_t down = 0) {
  const Sampler& t = s.tex[0];
  const bool opaque_target = s.format == fmt::x8r8g8b8;
  const bool test = s.alpha_test && s.alpha_func == 5;
  const int total = hi - lo + 1;
  counters().texels_read_in_steps += int64_t(total) * rows;
  const bool across = run.step[0] == 1 && run.step[1] == 0;
#if defined(__x86_64__)
  if (across && s.fast_blend != 3 && t.format == fmt::a8r8g8b8 && s.simd == Simd::avx2) {
    const uint32_t force = opaque_target ? 0xFF000000u : 0;
    const Argb* k = tint ? &colour : nullptr;
    const Surface::TexelRuns* runs =
        t.level && total >= int(Surface::TexelRuns::shortest) ? t.level->texel_runs() : nullptr;
    if (!runs) {
      s.pixels += texel_rows_avx2(s.target + size_t(y) * s.pitch + size_t(lo) * 4, s.pitch, run.first, down, total,
                                  rows, s.fast_blend, force, test, s.alpha_ref, k);
      return;
    }
    // A long run of one texel is blended as one colour, its texels unread;
    // the pixels between runs as they are.
    for (int r = 0; r < rows; ++r) {
      uint8_t* row = s.target + size_t(y + r) * s.pitch + size_t(lo) * 4;
      const uint8_t* first = run.first + down * r;
      const size_t offset = size_t(first - t.bits);
      const int64_t tx = int64_t(offset % size_t(t.pitch) / 4);
      const size_t ty = offset / size_t(t.pitch);
      auto texels = [&](int64_t from, int64_t to) {
        if (to > from)
          s.pixels += texel_span_avx2(row + size_t(from) * 4, first + size_t(from) * 4, int(to - from), s.fast_blend,
                                      force, test, s.alpha_ref, k);
      };
      int64_t done = 0;
      for (uint32_t i = runs->row_start[ty]; i < runs->row_start[ty + 1]; ++i) {
        const Surface::Run& u = runs->runs[i];
        const int64_t from = std::max<int64_t>(int64_t(u.x) - tx, done);
        const int64_t to = std::min<int64_t>(int64_t(u.x) + u.count - tx, total);
        if (to - from < int64_t(Surface::TexelRuns::shortest)) continue;
        texels(done, from);
        uint32_t c;
        std::memcpy(&c, first + size_t(from) * 4, 4);
        if (tint) tint_texels(&c, 1, colour, s.simd);
        if (!(test && int(c >> 24) <= s.alpha_ref)) {
          constant_span(row + size_t(from) * 4, int(to - from), c, s.fast_blend, opaque_target, s.simd);
          s.pixels += to - from;
        }
        done = to;
      }
      texels(done, total);
    }
    return;
  }
#endif
  for (int r = 0; r < rows; ++r) {
    uint8_t* row = s.target + size_t(y + r) * s.pitch;
    TexelRun line = run;
    line.first = run.first + down * r;
    if (across && s.fast_blend != 3 && t.format == fmt::a8r8g8b8 && !tint) {
      s.pixels +=
          texel_span(row + size_t(lo) * 4, line.first, total, s.fast_blend, opaque_target, test, s.alpha_ref, s.simd);
      continue;
    }
#if defined(__x86_64__)
    // Opaque texels replace what they cover under every blend of the span
    // path but the additive one, and pass the alpha test unless its
    // reference is 255.
    if (across && !tint && t.format == fmt::r5g6b5 && s.fast_blend != 2 && s.fast_blend != 3 &&
        !(test && s.alpha_ref >= 255) && s.simd == Simd::avx2) {
      uint8_t* p = row + size_t(lo) * 4;
      int i = widen_row_avx2(line.first, total, t.format, reinterpret_cast<uint32_t*>(p));
      for (; i < total; ++i) {
        const uint32_t c = read_pixel(line.first + size_t(i) * 2, t.format, nullptr);
        std::memcpy(p + size_t(i) * 4, &c, 4);
      }
      s.pixels += total;
      continue;
    }
#endif
    constexpr int chunk = 64;
    uint32_t texels[chunk];
    for (int x = lo; x <= hi; x += chunk) {
      const int n = std::min(chunk, hi - x + 1);
      read_run(t, line, x - lo, n, texels, s.simd);
      blend_texels(s, row, x, y + r, texels, n, opaque_target, test, tint ? &colour : nullptr);
    }
  }
}

// One span of the span path: the colour is constant, and the blend is
// written out for its two cases.
void fast_span(DrawSetup& s, const double (*plane)[3], int lo, int hi, int y, const Argb& colour) {
  if (lo > hi) return;
  const Sampler& t = s.tex[0];
  const bool textured = s.fast_source != 0 && t.bits;
  const bool tint = s.fast_source != 2 &&
                    !(colour.a == 255 && colour.r == 255 && colour.g == 255 && colour.b == 255);
  const bool opaque_target = s.format == fmt::x8r8g8b8;
  const bool test = s.alpha_test && s.alpha_func == 5;  // only GREATER and ALWAYS reach the span path
  uint8_t* row = s.target + size_t(y) * s.pitch;
  if (!textured || t.uniform) {
    // One colour for the whole span. A stage that reads its texture while
    // none is bound reads white, as the general stages do.
    uint32_t c = textured ? t.uniform_texel : s.fast_source == 2 ? 0xFFFFFFFFu : pack(colour);
    if (textured && tint) tint_texels(&c, 1, colour, s.simd);
    if (test && int(c >> 24) <= s.alpha_ref) return;
    if (s.fast_blend == 3) {
      for (int x = lo; x <= hi; ++x) s.put(x, y, c);
      return;
    }
    constant_span(row + size_t(lo) * 4, hi - lo + 1, c, s.fast_blend, opaque_target, s.simd);
    s.pixels += hi - lo + 1;
    return;
  }
  // Texel coordinates are taken as the general stages take them: each
  // pixel's value of the planes, over the plane of 1/w, rounded to float; so
  // both paths sample the same texels. The plane of 1/w is most often level
  // along the row, and then divides once a span.
  const double* pw = plane[attribute_count];
  const double* pu = plane[4 + 2 * s.coord_set[0]];
  const double* pv = plane[5 + 2 * s.coord_set[0]];
  const double wy = pw[2] * y, uy = pu[2] * y, vy = pv[2] * y;
  const bool level_w = pw[1] == 0;
  double inv = 0;
  if (level_w) {
    const double wq = pw[0] + pw[1] * lo + wy;
    inv = wq != 0 ? 1.0 / wq : 0.0;
  }
  // A level point-sampled span whose texels step by whole texels is read
  // as a run.
  TexelRun run;
  if (!t.linear && level_w && run_of_steps(t, pu, pv, uy, vy, inv, lo, hi - lo + 1, run)) {
    run_span(s, run, lo, hi, y, colour, tint);
    return;
  }
  // Otherwise spans find four texel coordinates a step on AVX2, point
  // sampled or filtered, the same arithmetic lane by lane; where the plane
  // of 1/w is not level along the row (as a rotated quad's may be by a
  // rounding) each lane divides by its own.
  const bool avx2 = s.simd == Simd::avx2;
  const bool wide = !t.linear && avx2, wide_linear = t.linear && avx2;
  const SpanCoordinates coordinates{pu, pv, pw, uy, vy, wy, inv, level_w};
  constexpr int chunk = 64;
  uint32_t texels[chunk];
  for (int x = lo; x <= hi;) {
    const int n = std::min(chunk, hi - x + 1);
    int i = 0;
    if (!t.linear && level_w && n >= 2) {
      TexelRun part;
      if (run_of_steps(t, pu, pv, uy, vy, inv, x, n, part)) {
        read_run(t, part, 0, n, texels, s.simd);
        counters().texels_read_in_steps += n;
        i = n;
      }
    }
#if defined(__x86_64__)
    if (wide && i == 0) i = point_texels_avx2(t, coordinates, x, n, texels);
    if (wide_linear && i == 0) i = linear_texels_avx2(t, coordinates, x, n, texels);
#endif
    for (; i < n; ++i) {
      const int px = x + i;
      if (!level_w) {
        const double wq = pw[0] + pw[1] * px + wy;
        inv = wq != 0 ? 1.0 / wq : 0.0;
      }
      const float u = float((pu[0] + pu[1] * px + uy) * inv), v = float((pv[0] + pv[1] * px + vy) * inv);
      texels[i] = t.linear ? t.sample(u, v) : point_texel(t, u, v);
    }
    blend_texels(s, row, x, y, texels, n, opaque_target, test, tint ? &colour : nullptr);
    x += n;
  }
}

// A triangle's edge, from p along (dx, dy); ratio is dx / dy (0 when level).
struct Edge {
  double px, py, dx, dy, ratio;
  bool top_left;
  double at(double x, double y) const { return dx * (y - py) - dy * (x - px); }
  bool inside(double x, double y) const {
    const double e = at(x, y);
    return e > 0 || (e == 0 && top_left);
  }
};

// The edges of a triangle whose vertices v run clockwise on screen.
void triangle_edges(const ScreenVertex* const v[3], Edge e[3]) {
  for (int i = 0; i < 3; ++i) {
    const ScreenVertex& p = *v[i];
    const ScreenVertex& q = *v[(i + 1) % 3];
    e[i].px = p.x;
    e[i].py = p.y;
    e[i].dx = q.x - p.x;
    e[i].dy = q.y - p.y;
    e[i].ratio = e[i].dy != 0 ? e[i].dx / e[i].dy : 0.0;
    e[i].top_left = e[i].dy < 0 || (e[i].dy == 0 && e[i].dx > 0);
  }
}

// Attribute planes of a clockwise triangle of the given area (value = c +
// gx x + gy y), each attribute weighted by 1/w for perspective, and the plane
// of 1/w last. Only the attributes whose bits are set in which are found,
// the others left 0; the plane of 1/w always is.
void triangle_planes(const ScreenVertex* const v[3], const Edge e[3], double area, bool flat_w,
                     double (*plane)[3], unsigned which = ~0u) {
  float at[3][attribute_count];
  for (int i = 0; i < 3; ++i) attributes_of(*v[i], at[i]);
  double q[3];
  for (int i = 0; i < 3; ++i) q[i] = flat_w ? 1.0 : double(v[i]->rhw);
  // Barycentric weight of vertex i = edge opposite i / area.
  // w0 from edge 1 (v1->v2), w1 from edge 2 (v2->v0), w2 from edge 0 (v0->v1).
  const Edge* opp[3] = {&e[1], &e[2], &e[0]};
  for (int k = 0; k <= attribute_count; ++k) {
    if (k < attribute_count && !(which >> k & 1)) {
      plane[k][0] = plane[k][1] = plane[k][2] = 0;
      continue;
    }
    double val[3];
    for (int i = 0; i < 3; ++i) val[i] = (k == attribute_count ? 1.0 : double(at[i][k])) * q[i];
    double c = 0, gx = 0, gy = 0;
    for (int i = 0; i < 3; ++i) {
      // weight_i(x, y) = (dx (y - py) - dy (x - px)) / area
      const Edge& o = *opp[i];
      const double w = val[i] / area;
      gx += -o.dy * w;
      gy += o.dx * w;
      c += (o.dy * o.px - o.dx * o.py) * w;
    }
    plane[k][0] = c;
    plane[k][1] = gx;
    plane[k][2] = gy;
  }
}

// A triangle as it is scanned: its vertices clockwise on screen, its edges,
// and the rows and columns of the drawable area its corners bound.
class TriangleScan {
 public:
  const ScreenVertex* v[3];
  Edge e[3];
  double area;
  int y0, y1, xa, xb;
  bool near;

  // False, with nothing set up, when the triangle covers no pixel: a corner
  // not a real number, no area, culled, or outside the drawable area.
  bool start(const DrawSetup& s, const ScreenVertex& a0, const ScreenVertex& b0, const ScreenVertex& c0) {
    if (!finite(a0.x) || !finite(a0.y) || !finite(b0.x) || !finite(b0.y) || !finite(c0.x) || !finite(c0.y))
      return false;
    area = (b0.x - a0.x) * (c0.y - a0.y) - (b0.y - a0.y) * (c0.x - a0.x);
    if (!(area != 0) || !std::isfinite(area)) return false;
    // Clockwise on screen (y down) has a positive area.
    if ((s.cull == 2 && area > 0) || (s.cull == 3 && area < 0)) return false;
    v[0] = &a0;
    v[1] = &b0;
    v[2] = &c0;
    if (area < 0) {
      std::swap(v[1], v[2]);
      area = -area;
    }
    const double min_y = std::min({v[0]->y, v[1]->y, v[2]->y}), max_y = std::max({v[0]->y, v[1]->y, v[2]->y});
    const double min_x = std::min({v[0]->x, v[1]->x, v[2]->x}), max_x = std::max({v[0]->x, v[1]->x, v[2]->x});
    y0 = int(std::max<double>(s.top, std::ceil(std::max(min_y, double(s.top) - 1))));
    y1 = int(std::min<double>(s.bottom - 1, std::floor(std::min(max_y, double(s.bottom)))));
    xa = int(std::max<double>(s.left, std::ceil(std::max(min_x, double(s.left) - 1))));
    xb = int(std::min<double>(s.right - 1, std::floor(std::min(max_x, double(s.right)))));
    if (y0 > y1 || xa > xb) return false;
    triangle_edges(v, e);
    // Where an edge crosses a row is first guessed, then settled by the
    // edge's own inside() on the pixels beside the guess, which is monotonic
    // along the row. With every vertex within 2^20 of the origin the guess
    // px + (y - py) dx / dy, its ratio taken once, lies as near the crossing
    // as the quotient taken row by row, and both settle on the same pixel.
    near = true;
    for (const ScreenVertex* p : v) near = near && std::fabs(p->x) < 0x1p20 && std::fabs(p->y) < 0x1p20;
    for (int i = 0; i < 3; ++i) {
      column[i] = 0;
      upright[i] = e[i].dx == 0 && e[i].dy != 0 && bound(e[i], y0, column[i]);
    }
    return true;
  }

  // The pixels lo to hi of row y inside all three edges (lo > hi for none).
  void row(int y, int& lo, int& hi) const {
    lo = xa;
    hi = xb;
    for (int i = 0; i < 3; ++i) {
      const Edge& ed = e[i];
      if (ed.dy == 0) {
        if (!ed.inside(double(lo), y)) hi = lo - 1;
        continue;
      }
      int k = column[i];
      if (!upright[i] && !bound(ed, y, k)) {
        hi = lo - 1;
        continue;
      }
      if (ed.dy < 0) lo = std::max(lo, k);
      else hi = std::min(hi, k);
    }
  }

 private:
  // An upright edge bounds every row at the same pixel: dx (y - py) is a
  // zero in its inside() and its guess.
  bool upright[3];
  int column[3];

  // The first (dy < 0) or last (dy > 0) pixel of row y inside an edge that
  // is not level; false when its crossing is not a number.
  bool bound(const Edge& ed, int y, int& k) const {
    const double A = -ed.dy;
    const double B = ed.dx * (y - ed.py) + ed.dy * ed.px;
    double t = near ? ed.px + (y - ed.py) * ed.ratio : -B / A;
    if (!(t == t)) return false;
    t = std::max(double(xa) - 2, std::min(double(xb) + 2, t));
    if (A > 0) {
      k = int(std::ceil(t));
      for (int n = 0; n < 2 && ed.inside(k - 1, y); ++n) --k;
      for (int n = 0; n < 2 && !ed.inside(k, y); ++n) ++k;
    } else {
      k = int(std::floor(t));
      for (int n = 0; n < 2 && ed.inside(k + 1, y); ++n) ++k;
      for (int n = 0; n < 2 && !ed.inside(k, y); ++n) --k;
    }
    return true;
  }
};

// The common quad: a rectangle on whole pixels, one point-sampled texture
// at one texel per pixel or less, a constant colour, source-alpha blending.
// Filled span by span without per-pixel plane arithmetic.
void fill_triangle(DrawSetup& s, const ScreenVertex& a0, const ScreenVertex& b0, const ScreenVertex& c0) {
  TriangleScan scan;
  if (!scan.start(s, a0, b0, c0)) return;
  const ScreenVertex* const* v = scan.v;
  const bool flat_w = v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw;
  const bool fast = s.fast && flat_w && v[0]->a == v[1]->a && v[1]->a == v[2]->a && v[0]->r == v[1]->r &&
                    v[1]->r == v[2]->r && v[0]->g == v[1]->g && v[1]->g == v[2]->g && v[0]->b == v[1]->b &&
                    v[1]->b == v[2]->b;
  // The span path reads only stage 0's texel coordinates (and 1/w).
  double plane[attribute_count + 1][3];  // value = c + gx * x + gy * y
  triangle_planes(v, scan.e, scan.area, flat_w, plane, fast ? 3u << (4 + 2 * s.coord_set[0]) : ~0u);
  float attr[attribute_count];
  const Argb flat_colour{clamp255(int(v[0]->a + 0.5f)), clamp255(int(v[0]->r + 0.5f)), clamp255(int(v[0]->g + 0.5f)),
                         clamp255(int(v[0]->b + 0.5f))};
  for (int y = scan.y0; y <= scan.y1; ++y) {
    int lo, hi;
    scan.row(y, lo, hi);
    if (fast) {
      fast_span(s, plane, lo, hi, y, flat_colour);
      continue;
    }
    for (int x = lo; x <= hi; ++x) {
      const double wq = plane[attribute_count][0] + plane[attribute_count][1] * x + plane[attribute_count][2] * y;
      const double inv = wq != 0 ? 1.0 / wq : 0.0;
      for (int k = 0; k < attribute_count; ++k)
        attr[k] = float((plane[k][0] + plane[k][1] * x + plane[k][2] * y) * inv);
      uint32_t colour;
      if (s.shade(attr, colour)) s.put(x, y, colour);
    }
  }
}

// Whether a strip's four corners share one 1/w and one colour.
bool alike(const ScreenVertex* const* v, int n) {
  for (int i = 1; i < n; ++i)
    if (v[i]->rhw != v[0]->rhw || v[i]->a != v[0]->a || v[i]->r != v[0]->r || v[i]->g != v[0]->g ||
        v[i]->b != v[0]->b)
      return false;
  return true;
}
bool alike(const ScreenVertex q[4]) {
  const ScreenVertex* const v[4] = {&q[0], &q[1], &q[2], &q[3]};
  return alike(v, 4);
}

// A strip's two triangles that cover an axis-aligned rectangle, filled as
// the rectangle. With every coordinate a multiple of 1/256 below 2^15 the
// edge functions are exact: the two triangles share the diagonal's pixels
// without a gap or an overlap, and between them cover the pixels whose
// centres lie in [left, right) x [top, bottom). Each pixel reads the texel
// either triangle's planes give it when, at the rectangle's corner pixels,
// both triangles' texel coordinates lie well inside texels that step by whole
// texels across and down: the coordinates are affine over the rectangle, so
// every pixel between lies as well inside the texel of its step (as for a
// span's run). False, with nothing drawn, when the strip is not such a
// rectangle: its triangles are then filled one by one.
bool fill_rectangle(DrawSetup& s, const ScreenVertex q[4]) {
  if (!s.fast) return false;
  for (int i = 0; i < 4; ++i)
    for (const double c : {q[i].x, q[i].y})
      if (!(std::fabs(c) < 0x1p15) || c * 256 != double(int32_t(c * 256))) return false;
  // q[0] and q[3] are opposite corners, the diagonal joins q[1] and q[2].
  const bool across_first = q[1].x == q[3].x && q[1].y == q[0].y && q[2].x == q[0].x && q[2].y == q[3].y;
  const bool down_first = q[1].x == q[0].x && q[1].y == q[3].y && q[2].x == q[3].x && q[2].y == q[0].y;
  if (!(across_first || down_first) || q[0].x == q[3].x || q[0].y == q[3].y || !alike(q)) return false;
  // The strip's triangles as it draws them: (q0, q1, q2) and (q2, q1, q3),
  // both wound alike.
  const ScreenVertex* tri[2][3] = {{&q[0], &q[1], &q[2]}, {&q[2], &q[1], &q[3]}};
  double area[2];
  for (int k = 0; k < 2; ++k) {
    const ScreenVertex &a = *tri[k][0], &b = *tri[k][1], &c = *tri[k][2];
    area[k] = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  }
  if ((area[0] > 0) != (area[1] > 0)) return false;
  if ((s.cull == 2 && area[0] > 0) || (s.cull == 3 && area[0] < 0)) return true;
  const double left = std::min(q[0].x, q[3].x), right = std::max(q[0].x, q[3].x);
  const double top = std::min(q[0].y, q[3].y), bottom = std::max(q[0].y, q[3].y);
  const int x0 = std::max(s.left, int(std::ceil(left))), x1 = std::min(s.right - 1, int(std::ceil(right)) - 1);
  const int y0 = std::max(s.top, int(std::ceil(top))), y1 = std::min(s.bottom - 1, int(std::ceil(bottom)) - 1);
  if (x0 > x1 || y0 > y1) return true;
  const Argb colour{clamp255(int(q[0].a + 0.5f)), clamp255(int(q[0].r + 0.5f)), clamp255(int(q[0].g + 0.5f)),
                    clamp255(int(q[0].b + 0.5f))};
  const Sampler& t = s.tex[0];
  const bool textured = s.fast_source != 0 && t.bits;
  if (!textured || t.uniform) {
    // One colour: no plane is read.
    const double none[attribute_count + 1][3] = {};
    for (int y = y0; y <= y1; ++y) fast_span(s, none, x0, x1, y, colour);
    return true;
  }
  if (t.linear) return false;
  // Each texel coordinate's first index and whole steps across and down,
  // the same from both triangles' planes.
  int first[2] = {0, 0}, across[2] = {0, 0}, down[2] = {0, 0};
  const int sizes[2] = {t.width, t.height};
  const int corner_x[4] = {x0, x1, x0, x1}, corner_y[4] = {y0, y0, y1, y1};
  const double reach_x = std::max(std::abs(x0), std::abs(x1)), reach_y = std::max(std::abs(y0), std::abs(y1));
  for (int k = 0; k < 2; ++k) {
    const ScreenVertex* v[3] = {tri[k][0], tri[k][1], tri[k][2]};
    double a = area[k];
    if (a < 0) {
      std::swap(v[1], v[2]);
      a = -a;
    }
    Edge e[3];
    triangle_edges(v, e);
    // Only stage 0's texel coordinates (and 1/w) are read.
    double plane[attribute_count + 1][3];
    triangle_planes(v, e, a, true, plane, 3u << (4 + 2 * s.coord_set[0]));
    const double* pw = plane[attribute_count];
    if (pw[1] != 0 || pw[2] != 0 || pw[0] == 0) return false;
    const double inv = 1.0 / pw[0];
    for (int c = 0; c < 2; ++c) {
      const double* p = plane[4 + 2 * s.coord_set[0] + c];
      const double reach = (std::fabs(p[0]) + std::fabs(p[1]) * reach_x + std::fabs(p[2]) * reach_y) *
                           std::fabs(inv) * sizes[c];
      if (!(reach < 0x1p30)) return false;
      // The four corners are all found before one test of them, so that
      // their arithmetic overlaps.
      int index[4];
      bool refused = false;
      for (int i = 0; i < 4; ++i) {
        const double at = texel_coordinate(p, p[2] * corner_y[i], inv, corner_x[i], sizes[c]);
        const bool near = std::fabs(at) < 0x1p15;  // false for a number that is not one
        const double held = near ? at : 0.5;       // in floor_int's range either way
        const int f = floor_int(held);
        const double margin = 1.0 / 16, part = held - f;
        refused |= !near | (part < margin) | (part > 1 - margin) | (unsigned(f) >= unsigned(sizes[c]));
        index[i] = f;
      }
      if (refused) return false;
      const int dx = x1 - x0, dy = y1 - y0;
      const int sx = dx ? (index[1] - index[0]) / dx : 0, sy = dy ? (index[2] - index[0]) / dy : 0;
      if (index[1] != index[0] + sx * dx || index[2] != index[0] + sy * dy || index[3] != index[0] + sx * dx + sy * dy)
        return false;
      if (k == 1 && (index[0] != first[c] || sx != across[c] || sy != down[c])) return false;
      first[c] = index[0];
      across[c] = sx;
      down[c] = sy;
    }
  }
  const bool tint = s.fast_source != 2 &&
                    !(colour.a == 255 && colour.r == 255 && colour.g == 255 && colour.b == 255);
  TexelRun run;
  run.step[0] = across[0];
  run.step[1] = across[1];
  run.first = t.bits + size_t(first[1]) * t.pitch + size_t(first[0]) * t.bpp;
  run_span(s, run, x0, x1, y0, colour, tint, y1 - y0 + 1,
           std::ptrdiff_t(down[1]) * t.pitch + std::ptrdiff_t(down[0]) * t.bpp);
  return true;
}

// Defined below, beside the stretch whose taps it shares.
bool fill_filtered_pair(DrawSetup& s, const ScreenVertex* const (&tri)[2][3]);

void draw_line(DrawSetup& s, const ScreenVertex& p, const ScreenVertex& q) {
  if (!finite(p.x) || !finite(p.y) || !finite(q.x) || !finite(q.y)) return;
  const double dx = q.x - p.x, dy = q.y - p.y;
  const double n = std::ceil(std::max(std::fabs(dx), std::fabs(dy)));
  // Lines longer than any target are cut to the drawable area's size of steps.
  const double limit = 4.0 * (double(s.right - s.left) + double(s.bottom - s.top)) + 4;
  if (n > limit * 1024) return;
  const int steps = int(n);
  float a[attribute_count], b[attribute_count], attr[attribute_count];
  attributes_of(p, a);
  attributes_of(q, b);
  for (int i = 0; i < std::max(steps, 1); ++i) {
    const double t = steps ? double(i) / steps : 0.0;
    const int x = int(std::floor(p.x + dx * t + 0.5)), y = int(std::floor(p.y + dy * t + 0.5));
    if (x < s.left || x >= s.right || y < s.top || y >= s.bottom) continue;
    for (int k = 0; k < attribute_count; ++k) attr[k] = float(a[k] + (b[k] - a[k]) * t);
    uint32_t colour;
    if (s.shade(attr, colour)) s.put(x, y, colour);
  }
}

void mul_row(const double* v, const float* m, double* out) {
  for (int j = 0; j < 4; ++j) out[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
}

// (u, v, 1, 0) through a texture matrix, as the fixed stages do for two coordinates.
void texture_transform(const float* m, float& u, float& v) {
  const double in[4] = {u, v, 1.0, 0.0};
  double out[4];
  mul_row(in, m, out);
  u = float(out[0]);
  v = float(out[1]);
}

// The cache lines of a box of a surface's pixels, from x0 to x1 and y0 to
// y1 (clamped to the surface), asked into the cache when the box is small:
// only a hint, nothing is read or changed.
void ask_box_into_cache(Surface* surface, float x0, float x1, float y0, float y1) {
#if defined(__x86_64__)
  if (!surface || !(x0 <= x1 && y0 <= y1 && x0 > -0x1p20f && x1 < 0x1p20f && y0 > -0x1p20f && y1 < 0x1p20f)) return;
  const SurfaceDesc& d = surface->description();
  const int bpp = bytes_per_pixel(d.format);
  const int left = std::max(0, floor_int(x0)), right = std::min(int(d.width) - 1, floor_int(x1));
  const int top = std::max(0, floor_int(y0)), bottom = std::min(int(d.height) - 1, floor_int(y1));
  if (bpp == 0 || left > right || top > bottom || (right - left + 1) * bpp > 512 || bottom - top >= 64) return;
  const uint8_t* row = surface->bits() + size_t(top) * surface->pitch();
  for (int y = top; y <= bottom; ++y, row += surface->pitch()) {
    const uintptr_t from = reinterpret_cast<uintptr_t>(row + size_t(left) * bpp);
    const uintptr_t last = reinterpret_cast<uintptr_t>(row + size_t(right + 1) * bpp - 1);
    for (uintptr_t line = from & ~uintptr_t(63); line <= last; line += 64)
      _mm_prefetch(reinterpret_cast<const char*>(line), _MM_HINT_T0);
  }
#else
  (void)surface, (void)x0, (void)x1, (void)y0, (void)y1;
#endif
}

}  // namespace

int Device::transform_slot(uint32_t type) {
  switch (type) {
    case 256: return 0;
    case 2: return 1;
    case 3: return 2;
    case 16: return 3;
    case 17: return 4;
    default: return -1;
  }
}

const float* Device::transform(uint32_t type) const {
  static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int slot = transform_slot(type);
  return slot < 0 ? identity : transforms_[slot];
}

void Device::draw_vertices(uint32_t type, uint32_t primitives, const uint8_t* data, uint32_t stride) {
  uint32_t count = 0;
  switch (type) {
    case 1: count = primitives; break;
    case 2: count = primitives * 2; break;
    case 3: count = primitives + 1; break;
    case 4: count = primitives * 3; break;
    case 5: case 6: count = primitives + 2; break;
    default: return;
  }
  const TestConfig& config = test_config();
  if (config.capture_draws) {
    DrawRecord r;
    r.type = type;
    r.primitives = primitives;
    r.fvf = fvf_;
    r.stride = stride;
    r.vertices.assign(data, data + size_t(count) * stride);
    r.texture0 = textures_[0];
    r.src_blend = render_states_[rs::srcblend];
    r.dest_blend = render_states_[rs::destblend];
    draw_log().push_back(std::move(r));
  }
  if (!target_ || primitives == 0) return;
  const bool pretransformed = (fvf_ & 0x00E) == 0x004;
  const bool untransformed = (fvf_ & 0x00E) == 0x002;
  if (!pretransformed && !untransformed) return;
  const uint32_t position_bytes = pretransformed ? 16 : 12;
  const uint32_t diffuse_at = position_bytes;
  const uint32_t specular_at = diffuse_at + ((fvf_ & 0x40) ? 4 : 0);
  const uint32_t tex_at = specular_at + ((fvf_ & 0x80) ? 4 : 0);
  const uint32_t tex_sets = (fvf_ >> 8) & 0xF;
  if (tex_at + 8 * tex_sets > stride) return;

  // A small blit's pixels and texels (as its corners' texel coordinates
  // bound them) are asked into the cache first: their misses then wait while
  // the draw is set up rather than row by row as it blends.
  if (type == 5 && count == 4 && pretransformed && tex_sets > 0) {
    float lo[4] = {1e30f, 1e30f, 1e30f, 1e30f}, hi[4] = {-1e30f, -1e30f, -1e30f, -1e30f};
    for (uint32_t i = 0; i < 4; ++i) {
      float at[4];
      std::memcpy(at, data + size_t(i) * stride, 8);
      std::memcpy(at + 2, data + size_t(i) * stride + tex_at, 8);
      for (int k = 0; k < 4; ++k) {
        lo[k] = std::min(lo[k], at[k]);
        hi[k] = std::max(hi[k], at[k]);
      }
    }
    ask_box_into_cache(target_, lo[0], hi[0], lo[1], hi[1]);
    if (Surface* l = textures_[0] ? textures_[0]->level(0) : nullptr) {
      const float w = float(l->description().width), h = float(l->description().height);
      ask_box_into_cache(l, lo[2] * w, hi[2] * w, lo[3] * h, hi[3] * h);
    }
  }

  DrawSetup s;
  const SurfaceDesc& td = target_->description();
  s.format = td.format;
  s.bpp = bytes_per_pixel(td.format);
  if (s.bpp != 2 && s.bpp != 4) return;
  s.target = target_->bits();
  s.pitch = target_->pitch();
  s.left = int(std::min(viewport_.x, td.width));
  s.top = int(std::min(viewport_.y, td.height));
  s.right = int(std::min<uint64_t>(uint64_t(viewport_.x) + viewport_.width, td.width));
  s.bottom = int(std::min<uint64_t>(uint64_t(viewport_.y) + viewport_.height, td.height));
  if (render_states_[rs::scissortestenable]) {
    s.left = std::max(s.left, scissor_.left);
    s.top = std::max(s.top, scissor_.top);
    s.right = std::min(s.right, scissor_.right);
    s.bottom = std::min(s.bottom, scissor_.bottom);
  }
  if (s.left >= s.right || s.top >= s.bottom) return;
  s.cull = render_states_[rs::cullmode];
  s.fill = render_states_[rs::fillmode];
  bool sampled = true;
  for (int i = 0; i < 2; ++i) {
    s.op[i] = stage_states_[i][tss::colorop];
    s.arg1[i] = stage_states_[i][tss::colorarg1];
    s.arg2[i] = stage_states_[i][tss::colorarg2];
    s.aop[i] = stage_states_[i][tss::alphaop];
    s.aarg1[i] = stage_states_[i][tss::alphaarg1];
    s.aarg2[i] = stage_states_[i][tss::alphaarg2];
    s.coord_set[i] = std::min<int>(1, int(stage_states_[i][tss::texcoordindex] & 0xFFFF));
    if (s.op[i] == 0) s.op[i] = i == 0 ? 4 : 1;
    if (s.aop[i] == 0) s.aop[i] = i == 0 ? 2 : 1;
    // A stage after a disabled one, or disabled itself, samples nothing.
    sampled = sampled && s.op[i] != 1;
    Texture* t = textures_[i];
    if (sampled && t && t->level(0)) {
      Surface* l = t->level(0);
      Sampler& m = s.tex[i];
      m.bits = l->bits();
      m.pitch = l->pitch();
      m.width = int(l->description().width);
      m.height = int(l->description().height);
      m.format = l->description().format;
      m.bpp = bytes_per_pixel(m.format);
      m.level = l;
      m.address_u = sampler_states_[i][ss::addressu];
      m.address_v = sampler_states_[i][ss::addressv];
      m.linear = sampler_states_[i][ss::magfilter] == 2;
      if (current_palette_ < palettes_.size()) m.palette = &palettes_[current_palette_];
      if (m.bpp == 0 || m.width == 0 || m.height == 0) m = Sampler();
      m.find_uniform();
    }
  }
  s.fog = render_states_[rs::fogenable] != 0;
  s.fog_mode = render_states_[rs::fogtablemode] ? render_states_[rs::fogtablemode] : render_states_[rs::fogvertexmode];
  if (s.fog_mode == 0) s.fog = false;
  std::memcpy(&s.fog_density, &render_states_[rs::fogdensity], 4);
  std::memcpy(&s.fog_start, &render_states_[rs::fogstart], 4);
  std::memcpy(&s.fog_end, &render_states_[rs::fogend], 4);
  s.fog_colour = unpack(render_states_[rs::fogcolor]);
  s.alpha_test = render_states_[rs::alphatestenable] != 0;
  s.alpha_func = render_states_[rs::alphafunc];
  s.alpha_ref = int(render_states_[rs::alpharef] & 0xFF);
  s.blend = render_states_[rs::alphablendenable] != 0;
  s.src = render_states_[rs::srcblend];
  s.dst = render_states_[rs::destblend];
  s.blend_op = render_states_[rs::blendop];
  s.separate = render_states_[rs::separatealphablendenable] != 0;
  s.src_a = render_states_[rs::srcblendalpha];
  s.dst_a = render_states_[rs::destblendalpha];
  s.blend_op_a = render_states_[rs::blendopalpha];
  {
    const bool tex_mod = (s.arg1[0] == 2 && s.arg2[0] == 0) || (s.arg1[0] == 0 && s.arg2[0] == 2);
    const bool alpha_mod = (s.aarg1[0] == 2 && s.aarg2[0] == 0) || (s.aarg1[0] == 0 && s.aarg2[0] == 2);
    int source = -1;
    if (s.op[0] == 4 && s.aop[0] == 4 && tex_mod && alpha_mod) source = 1;
    else if (s.op[0] == 2 && s.aop[0] == 2 && s.arg1[0] == 2 && s.aarg1[0] == 2) source = 2;
    else if (s.op[0] == 3 && s.aop[0] == 3 && s.arg2[0] == 0 && s.aarg2[0] == 0) source = 0;
    int blend_kind = 3;
    if (!s.blend) blend_kind = 0;
    else if (!s.separate && s.blend_op == 1 && s.src == 5 && s.dst == 6) blend_kind = 1;
    else if (!s.separate && s.blend_op == 1 && s.src == 5 && s.dst == 2) blend_kind = 2;
    else if (s.separate && s.blend_op == 1 && s.src == 5 && s.dst == 6 && s.blend_op_a == 5) blend_kind = 4;
    else if (!s.separate && s.blend_op == 1 && s.src == 2 && s.dst == 6) blend_kind = 5;
    const bool test_ok = !s.alpha_test || s.alpha_func == 5 || s.alpha_func == 8;
    s.fast = source >= 0 && test_ok && s.op[1] == 1 && !s.fog && s.bpp == 4 &&
             (s.format == fmt::a8r8g8b8 || s.format == fmt::x8r8g8b8) && !config.general_path_only;
    s.fast_source = source;
    s.fast_blend = blend_kind;
    s.simd = span_simd();
    if (s.alpha_func == 8) s.alpha_test = false;
  }

  // Vertices in clip space.
  const float* world = transforms_[0];
  const float* view = transforms_[1];
  const float* projection = transforms_[2];
  const bool tex_transform[2] = {(stage_states_[0][tss::texturetransformflags] & 0xFF) != 0,
                                 (stage_states_[1][tss::texturetransformflags] & 0xFF) != 0};
  // The few vertices of most draws are kept on the stack.
  ClipVertex few[8];
  std::vector<ClipVertex> many;
  if (count > 8) many.resize(count);
  ClipVertex* const clip = count > 8 ? many.data() : few;
  const uint32_t coordinates = std::min<uint32_t>(tex_sets, 2) * 2;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = data + size_t(i) * stride;
    float pos[4] = {0, 0, 0, 1};
    std::memcpy(pos, p, position_bytes);
    uint32_t diffuse = 0xFFFFFFFFu;
    if (fvf_ & 0x40) std::memcpy(&diffuse, p + diffuse_at, 4);
    ClipVertex& c = clip[i];
    c.a = float(diffuse >> 24);
    c.r = float(diffuse >> 16 & 0xFF);
    c.g = float(diffuse >> 8 & 0xFF);
    c.b = float(diffuse & 0xFF);
    // Coordinate by coordinate: a wide read of what was just written
    // piecewise waits for the writes.
    float* const uv[4] = {&c.u1, &c.v1, &c.u2, &c.v2};
    for (uint32_t k = 0; k < 4; ++k) {
      *uv[k] = 0;
      if (k < coordinates) std::memcpy(uv[k], p + tex_at + 4 * k, 4);
    }
    if (tex_transform[0]) texture_transform(transforms_[3], c.u1, c.v1);
    if (tex_transform[1]) texture_transform(transforms_[4], c.u2, c.v2);
    if (pretransformed) {
      // Screen position and 1/w as given; carried through as w = 1 so the
      // near-plane step passes them unchanged.
      c.cx = pos[0];
      c.cy = pos[1];
      c.cz = pos[2];
      c.cw = pos[3];  // the reciprocal w, checked below
      c.depth = pos[3] > 0 ? 1.0f / pos[3] : 0.0f;
    } else {
      const double in[4] = {pos[0], pos[1], pos[2], 1.0};
      double w[4], v[4], o[4];
      mul_row(in, world, w);
      mul_row(w, view, v);
      mul_row(v, projection, o);
      c.cx = o[0];
      c.cy = o[1];
      c.cz = o[2];
      c.cw = o[3];
      c.depth = float(v[2]);
    }
  }
  auto to_screen = [&](const ClipVertex& c, ScreenVertex& o) {
    if (pretransformed) {
      o.x = c.cx;
      o.y = c.cy;
      o.rhw = float(c.cw);
    } else {
      const double inv = 1.0 / c.cw;
      o.x = viewport_.x + (c.cx * inv + 1.0) * 0.5 * viewport_.width;
      o.y = viewport_.y + (1.0 - c.cy * inv) * 0.5 * viewport_.height;
      o.rhw = float(inv);
    }
    o.a = c.a;
    o.r = c.r;
    o.g = c.g;
    o.b = c.b;
    o.u1 = c.u1;
    o.v1 = c.v1;
    o.u2 = c.u2;
    o.v2 = c.v2;
    o.depth = c.depth;
  };
  // Every vertex must be a real number; pre-transformed ones need 1/w > 0.
  auto usable = [&](const ClipVertex& c) {
    if (!finite(c.cx) || !finite(c.cy) || !finite(c.cz) || !finite(c.cw)) return false;
    return !pretransformed || c.cw > 0;
  };

  auto triangle = [&](const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    if (!usable(a) || !usable(b) || !usable(c)) return;
    ClipVertex poly[8], next[8];
    int n = 3;
    poly[0] = a;
    poly[1] = b;
    poly[2] = c;
    if (!pretransformed) {
      // Near plane (z >= 0) and w > 0, one Sutherland-Hodgman pass each.
      for (int plane = 0; plane < 2 && n >= 3; ++plane) {
        auto dist = [plane](const ClipVertex& v) { return plane == 0 ? v.cz : v.cw - 1e-6; };
        int m = 0;
        for (int i = 0; i < n; ++i) {
          const ClipVertex& p = poly[i];
          const ClipVertex& q = poly[(i + 1) % n];
          const double dp = dist(p), dq = dist(q);
          if (dp >= 0) next[m++] = p;
          if ((dp >= 0) != (dq >= 0)) next[m++] = lerp(p, q, dp / (dp - dq));
        }
        n = m;
        std::copy(next, next + m, poly);
      }
      if (n < 3) return;
    }
    ScreenVertex sv[8];
    for (int i = 0; i < n; ++i) to_screen(poly[i], sv[i]);
    if (s.fill == 2 || s.fill == 1) {
      // Wireframe: the edges of the triangle (points: its corners).
      for (int i = 0; i < n; ++i) {
        if (s.fill == 2) draw_line(s, sv[i], sv[(i + 1) % n]);
        else draw_line(s, sv[i], sv[i]);
      }
      return;
    }
    for (int i = 2; i < n; ++i) fill_triangle(s, sv[0], sv[i - 1], sv[i]);
  };
  auto line = [&](const ClipVertex& a, const ClipVertex& b) {
    if (!usable(a) || !usable(b)) return;
    if (!pretransformed && (a.cw <= 1e-6 || b.cw <= 1e-6 || a.cz < 0 || b.cz < 0)) return;
    ScreenVertex p, q;
    to_screen(a, p);
    to_screen(b, q);
    draw_line(s, p, q);
  };

  switch (type) {
    case 1:
      for (uint32_t i = 0; i < count; ++i) line(clip[i], clip[i]);
      break;
    case 2:
      for (uint32_t i = 0; i + 1 < count; i += 2) line(clip[i], clip[i + 1]);
      break;
    case 3:
      for (uint32_t i = 0; i + 1 < count; ++i) line(clip[i], clip[i + 1]);
      break;
    case 4:
      // A list of two triangles is most often a quad, a rectangle on screen.
      if (count == 6 && pretransformed && s.fill != 1 && s.fill != 2 &&
          std::all_of(clip, clip + 6, [&](const ClipVertex& c) { return usable(c); })) {
        ScreenVertex sv[6];
        for (int i = 0; i < 6; ++i) to_screen(clip[size_t(i)], sv[i]);
        const ScreenVertex* const tri[2][3] = {{&sv[0], &sv[1], &sv[2]}, {&sv[3], &sv[4], &sv[5]}};
        if (fill_filtered_pair(s, tri)) break;
      }
      for (uint32_t i = 0; i + 2 < count; i += 3) triangle(clip[i], clip[i + 1], clip[i + 2]);
      break;
    case 5:
      // A strip of two triangles is most often a rectangle on screen.
      if (count == 4 && pretransformed && s.fill != 1 && s.fill != 2 && usable(clip[0]) && usable(clip[1]) &&
          usable(clip[2]) && usable(clip[3])) {
        ScreenVertex corners[4];
        for (int i = 0; i < 4; ++i) to_screen(clip[size_t(i)], corners[i]);
        // The strip's triangles as it draws them: (q0, q1, q2) and (q2, q1, q3).
        const ScreenVertex* const tri[2][3] = {{&corners[0], &corners[1], &corners[2]},
                                               {&corners[2], &corners[1], &corners[3]}};
        if (fill_rectangle(s, corners) || fill_filtered_pair(s, tri)) break;
      }
      // Every second triangle of a strip is turned back to the strip's winding.
      for (uint32_t i = 0; i + 2 < count; ++i) {
        if (i & 1) triangle(clip[i + 1], clip[i], clip[i + 2]);
        else triangle(clip[i], clip[i + 1], clip[i + 2]);
      }
      break;
    case 6:
      for (uint32_t i = 1; i + 1 < count; ++i) triangle(clip[0], clip[i], clip[i + 1]);
      break;
  }
  counters().pixels_drawn += s.pixels;
}

namespace {

// The stretch's vector form. Each destination column (and row) takes its
// texel pair and weights once, by the sampler's own arithmetic; a pair the
// clamp folds onto one texel gets the weights (256, 0), which gives the same
// sums. The filter is then two passes of exact integer sums: each needed
// source row mixed across (a (256 - wx) + b wx, at most 65280), then two such
// rows mixed down and rounded as Sampler::sample rounds.
struct Tap {
  int at;      // first texel of the pair, inside the source
  int w0, w1;  // weights of at and at + 1
};

Tap linear_tap(int i, int n_dst, int n_src) {
  int w;
  const int k = Sampler::filter_at(float((i + 0.5) / n_dst), n_src, w);
  if (k < 0) return Tap{0, 256, 0};
  if (k >= n_src - 1) return Tap{n_src - 1, 256, 0};
  return Tap{k, 256 - w, w};
}

int point_tap(int i, int n_dst, int n_src) {
  const int k = Sampler::point_at(float((i + 0.5) / n_dst), n_src);
  return k < 0 ? 0 : k >= n_src ? n_src - 1 : k;
}

// One source row as 32-bit texels the way read_pixel gives them, with the
// last texel repeated once after the row.
void source_row(const uint8_t* p, uint32_t format, int bpp, int n, uint32_t* out,
                const std::vector<PaletteEntry>* palette = nullptr) {
  if (format == fmt::a8r8g8b8) {
    std::memcpy(out, p, size_t(n) * 4);
  } else if (format == fmt::x8r8g8b8) {
    for (int i = 0; i < n; ++i) {
      uint32_t v;
      std::memcpy(&v, p + size_t(i) * 4, 4);
      out[i] = v | 0xFF000000u;
    }
  } else {
    for (int i = 0; i < n; ++i) out[i] = read_pixel(p + size_t(i) * bpp, format, palette);
  }
  out[n] = out[n - 1];
}

#if defined(__x86_64__)
// A row mixed across: four 16-bit sums a pixel, each with its top bit
// flipped (the sum less 32768, as a signed lane) for the mix down.
// weights holds w0 four times then w1 four times for each pixel.
void mix_across(const uint32_t* src, const Tap* taps, const uint16_t* weights, int n, uint16_t* out) {
  const __m128i zero = _mm_setzero_si128(), flip = _mm_set1_epi16(int16_t(0x8000));
  int x = 0;
  for (; x + 2 <= n; x += 2) {
    __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + taps[x].at)), zero);
    __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + taps[x + 1].at)), zero);
    a = _mm_mullo_epi16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + size_t(x) * 8)));
    b = _mm_mullo_epi16(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + size_t(x) * 8 + 8)));
    const __m128i t = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4), _mm_xor_si128(t, flip));
  }
  for (; x < n; ++x) {
    const uint32_t a = src[taps[x].at], b = src[taps[x].at + 1];
    for (int c = 0; c < 4; ++c)
      out[size_t(x) * 4 + c] =
          uint16_t(((a >> (8 * c) & 0xFF) * taps[x].w0 + (b >> (8 * c) & 0xFF) * taps[x].w1) ^ 0x8000);
  }
}

// Two mixed rows mixed down with weights w0 and w1 (w0 + w1 = 256):
// (s0 w0 + s1 w1 + 32768) >> 16 per channel, into 32-bit pixels. The lanes
// hold s - 32768, so the sum comes out 32768 x 256 short.
void mix_down(const uint16_t* h0, const uint16_t* h1, int w0, int w1, int n, uint32_t* out) {
  const __m128i w = _mm_set1_epi32(int32_t(uint32_t(uint16_t(w0)) | uint32_t(w1) << 16));
  const __m128i bias = _mm_set1_epi32(32768 * 256 + 32768);
  auto two = [&](const uint16_t* a, const uint16_t* b) {
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i lo = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(s0, s1), w), bias), 16);
    const __m128i hi = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(s0, s1), w), bias), 16);
    return _mm_packs_epi32(lo, hi);
  };
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i p = two(h0 + size_t(x) * 4, h1 + size_t(x) * 4);
    const __m128i q = two(h0 + size_t(x) * 4 + 8, h1 + size_t(x) * 4 + 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(p, q));
  }
  for (; x < n; ++x) {
    uint32_t c = 0;
    for (int k = 0; k < 4; ++k) {
      const int s0 = h0[size_t(x) * 4 + k] ^ 0x8000, s1 = h1[size_t(x) * 4 + k] ^ 0x8000;
      c |= uint32_t((s0 * w0 + s1 * w1 + (1 << 15)) >> 16) << (8 * k);
    }
    out[x] = c;
  }
}
#endif

// The filter's pair along an axis of n texels at coordinate c, under an
// address mode, as a Tap on a row of the n texels followed by the texel
// address n reads: Sampler::sample mixes texels first and second with
// weights 256 - w and w. Pairs the address mode folds onto one texel, or
// takes backwards (mirror), are the same sums read forwards, the last
// texel alone as the second of the pair before it; wrap takes texel n - 1
// and the one after the row.
Tap filter_tap(float c, int n, uint32_t mode) {
  int w;
  const int k = Sampler::filter_at(c, n, w);
  const int first = Sampler::address(k, n, mode), second = Sampler::address(k + 1, n, mode);
  if (second == first) return first == n - 1 && n > 1 ? Tap{first - 1, 0, 256} : Tap{first, 256, 0};
  if (second == first - 1) return Tap{second, w, 256 - w};
  return Tap{first, 256 - w, w};  // second is first + 1, or the texel after the row
}

#if defined(__x86_64__)
// n filtered texels from two rows of 32-bit texels (upper, lower), each
// followed by the texel after the row, mixed across by taps and down by
// (256 - wy, wy), four a step with bilinear4; out has room for n rounded up
// to four, and taps holds as many (the extra ones inside the rows).
__attribute__((target("avx2"))) void filter_row_avx2(const uint32_t* upper, const uint32_t* lower, const Tap* taps,
                                                    int wy, int n, uint32_t* out) {
  const __m128i down = _mm_set1_epi32(wy);
  for (int i = 0; i < n; i += 4) {
    const Tap* k = taps + i;
    auto pairs = [k](const uint32_t* row, __m128i& first, __m128i& second) {
      const __m128i p01 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + k[0].at)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + k[1].at)));
      const __m128i p23 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + k[2].at)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + k[3].at)));
      first = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(p01), _mm_castsi128_ps(p23), _MM_SHUFFLE(2, 0, 2, 0)));
      second = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(p01), _mm_castsi128_ps(p23), _MM_SHUFFLE(3, 1, 3, 1)));
    };
    __m128i c00, c10, c01, c11;
    pairs(upper, c00, c10);
    pairs(lower, c01, c11);
    const __m128i across = _mm_setr_epi32(k[0].w1, k[1].w1, k[2].w1, k[3].w1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bilinear4(c00, c10, c01, c11, across, down));
  }
}
#endif

// A row's filter down: its two texture rows as addressed, and the second's
// weight out of 256.
struct RowTap {
  int first, second, weight;
};

// What a strip's filtered fill keeps between draws, grown as needed.
struct StripScratch {
  std::vector<Tap> taps[2];  // a set's columns'
  std::vector<RowTap> rows[2];
  std::vector<uint32_t> upper, lower, texels;
};

// Two triangles (a strip's, or a list's quad) with one filtered texture
// whose texel coordinates run along the axes, u with x alone and v with y
// alone over a level plane of 1/w, as an axis-aligned rectangle's do at any
// position. Each is taken with its vertices in the order its primitive
// gives them to fill_triangle, so its planes are the same. Each triangle
// covers the pixels it covers when filled alone (off the 1/256 grid the
// diagonal's pixels may fall in both or neither), and its columns and rows
// take their filter taps once, from the coordinates its planes give, by the
// sampler's own arithmetic and address modes: every pixel mixes the texels
// Sampler::sample mixes, with its weights and arithmetic. A row's pieces
// from the two triangles are blended as one span where they meet without
// sharing a pixel. False, with nothing drawn, for any other pair: its
// triangles are then filled one by one.
bool fill_filtered_pair(DrawSetup& s, const ScreenVertex* const (&tri)[2][3]) {
  const Sampler& t = s.tex[0];
  const ScreenVertex* const all[6] = {tri[0][0], tri[0][1], tri[0][2], tri[1][0], tri[1][1], tri[1][2]};
  if (!s.fast || s.fast_source == 0 || !t.bits || t.uniform || !t.linear || !alike(all, 6)) return false;
  TriangleScan scan[2];
  bool covers[2];
  double plane[2][attribute_count + 1][3];
  double inv[2] = {0, 0};
  const int u_at = 4 + 2 * s.coord_set[0];
  int x0 = s.right, x1 = s.left - 1, y0 = s.bottom, y1 = s.top - 1;
  for (int k = 0; k < 2; ++k) {
    covers[k] = scan[k].start(s, *tri[k][0], *tri[k][1], *tri[k][2]);
    if (!covers[k]) continue;
    const TriangleScan& c = scan[k];
    triangle_planes(c.v, c.e, c.area, true, plane[k], 3u << u_at);
    const double *pu = plane[k][u_at], *pv = plane[k][u_at + 1], *pw = plane[k][attribute_count];
    if (pu[2] != 0 || pv[1] != 0 || pw[1] != 0 || pw[2] != 0 || !(pw[0] != 0)) return false;
    inv[k] = 1.0 / pw[0];
    // Coordinates far inside what a float and an int hold: none is not a
    // number, which the sampler reads otherwise.
    const double reach_x = std::max(std::abs(c.xa), std::abs(c.xb)), reach_y = std::max(std::abs(c.y0), std::abs(c.y1));
    const double reach = std::max((std::fabs(pu[0]) + std::fabs(pu[1]) * reach_x) * t.width,
                                  (std::fabs(pv[0]) + std::fabs(pv[2]) * reach_y) * t.height) *
                         std::fabs(inv[k]);
    if (!(reach < 0x1p30)) return false;
    x0 = std::min(x0, c.xa);
    x1 = std::max(x1, c.xb);
    y0 = std::min(y0, c.y0);
    y1 = std::max(y1, c.y1);
  }
  if (!covers[0] && !covers[1]) return true;
  // The second triangle takes the first's taps when its planes are the
  // same (as they most often are).
  const bool shared = covers[0] && covers[1] && inv[0] == inv[1] &&
                      std::memcmp(plane[0][u_at], plane[1][u_at], sizeof(double) * 6) == 0;
  auto set_of = [&](int k) { return shared ? 0 : k; };
  // Each column's taps across and each row's down, the coordinates taken
  // as the span path takes them (the terms of the other axis are zeros). A
  // 32-bit texture whose taps across all lie inside its rows is read in
  // place.
  static thread_local StripScratch scratch;
  const int columns = x1 - x0 + 1, rows = y1 - y0 + 1;
  bool in_place = t.format == fmt::a8r8g8b8;
  for (int k = 0; k < 2; ++k) {
    if (!covers[k] || set_of(k) != k) continue;
    const double *pu = plane[k][u_at], *pv = plane[k][u_at + 1];
    std::vector<Tap>& taps = scratch.taps[k];
    taps.resize(size_t(columns) + 3);
    for (int i = 0; i < columns; ++i) {
      const Tap tap = filter_tap(float((pu[0] + pu[1] * (x0 + i) + pu[2] * y0) * inv[k]), t.width, t.address_u);
      in_place = in_place && tap.at + 1 < t.width;
      taps[size_t(i)] = tap;
    }
    for (int i = columns; i < columns + 3; ++i) taps[size_t(i)] = Tap{0, 256, 0};
    std::vector<RowTap>& down = scratch.rows[k];
    down.resize(size_t(rows));
    for (int i = 0; i < rows; ++i) {
      int w;
      const int r = Sampler::filter_at(float((pv[0] + pv[1] * x0 + pv[2] * (y0 + i)) * inv[k]), t.height, w);
      down[size_t(i)] =
          RowTap{Sampler::address(r, t.height, t.address_v), Sampler::address(r + 1, t.height, t.address_v), w};
    }
  }
  for (std::vector<uint32_t>* v : {&scratch.upper, &scratch.lower}) v->resize(size_t(t.width) + 1);
  scratch.texels.resize(size_t(columns) + 3);
  uint32_t* texels = scratch.texels.data();
  // Texture row r as 32-bit texels followed by the texel address n reads,
  // in place, or widened into the upper or lower buffer (slot 0 or 1) unless
  // either holds it already.
  int widened[2] = {-1, -1};
  auto texture_row = [&](int r, int slot) -> const uint32_t* {
    const uint8_t* p = t.bits + size_t(r) * t.pitch;
    if (in_place) return reinterpret_cast<const uint32_t*>(p);
    std::vector<uint32_t>* buffers[2] = {&scratch.upper, &scratch.lower};
    for (int k = 0; k < 2; ++k)
      if (widened[k] == r) return buffers[k]->data();
    uint32_t* out = buffers[slot]->data();
    source_row(p, t.format, t.bpp, t.width, out, t.palette);
    out[size_t(t.width)] = out[size_t(Sampler::address(t.width, t.width, t.address_u))];
    widened[slot] = r;
    return out;
  };
  const bool avx2 = s.simd == Simd::avx2;
  // The filtered texels of pixels lo to hi of row y from triangle k's taps.
  auto filter = [&](int k, int y, int lo, int hi) {
    const int set = set_of(k);
    const RowTap& down = scratch.rows[set][size_t(y - y0)];
    // The upper row where it keeps the lower one, then the lower one into
    // the other buffer.
    const uint32_t* upper = texture_row(down.first, widened[0] == down.second ? 1 : 0);
    const uint32_t* lower = texture_row(down.second, upper == scratch.upper.data() ? 1 : 0);
    const Tap* taps = scratch.taps[set].data() + (lo - x0);
    uint32_t* out = texels + (lo - x0);
    const int n = hi - lo + 1;
#if defined(__x86_64__)
    if (avx2) {
      filter_row_avx2(upper, lower, taps, down.weight, n, out);
      return;
    }
#endif
    for (int i = 0; i < n; ++i)
      out[i] = Sampler::mix(upper[taps[i].at], upper[taps[i].at + 1], lower[taps[i].at], lower[taps[i].at + 1],
                            taps[i].w1, down.weight);
  };
  const ScreenVertex& q0 = *tri[0][0];
  const Argb colour{clamp255(int(q0.a + 0.5f)), clamp255(int(q0.r + 0.5f)), clamp255(int(q0.g + 0.5f)),
                    clamp255(int(q0.b + 0.5f))};
  const bool tint = s.fast_source != 2 &&
                    !(colour.a == 255 && colour.r == 255 && colour.g == 255 && colour.b == 255);
  const bool opaque_target = s.format == fmt::x8r8g8b8;
  const bool test = s.alpha_test && s.alpha_func == 5;
  auto blend = [&](int y, int lo, int hi) {
    blend_texels(s, s.target + size_t(y) * s.pitch, lo, y, texels + (lo - x0), hi - lo + 1, opaque_target, test,
                 tint ? &colour : nullptr);
  };
  for (int y = y0; y <= y1; ++y) {
    int lo[2] = {0, 0}, hi[2] = {-1, -1};
    for (int k = 0; k < 2; ++k)
      if (covers[k] && y >= scan[k].y0 && y <= scan[k].y1) scan[k].row(y, lo[k], hi[k]);
    const bool both = lo[0] <= hi[0] && lo[1] <= hi[1];
    if (both && (hi[0] < lo[1] || hi[1] < lo[0])) {
      // Pieces apart: their texels side by side, one span where they meet.
      const int from = std::min(lo[0], lo[1]), to = std::max(hi[0], hi[1]);
      if (shared) {
        filter(0, y, from, to);
      } else {
        filter(0, y, lo[0], hi[0]);
        filter(1, y, lo[1], hi[1]);
      }
      if (hi[0] + 1 == lo[1] || hi[1] + 1 == lo[0]) {
        blend(y, from, to);
      } else {
        blend(y, lo[0], hi[0]);
        blend(y, lo[1], hi[1]);
      }
      continue;
    }
    // Otherwise each piece by itself, the first triangle's first.
    for (int k = 0; k < 2; ++k) {
      if (lo[k] > hi[k]) continue;
      filter(k, y, lo[k], hi[k]);
      blend(y, lo[k], hi[k]);
    }
  }
  return true;
}

// The stretch of Device::stretch_rect in vector form: the same pixels as
// its plain loop. False when this build has no vector form.
bool stretch_vector(const Sampler& m, bool linear, uint8_t* dst, int32_t dst_pitch, uint32_t dst_format, int db,
                    int dw, int dh) {
#if defined(__x86_64__)
  const int sw = m.width, sh = m.height;
  std::vector<uint32_t> row(static_cast<size_t>(sw) + 1), out(static_cast<size_t>(dw));
  auto write = [&](int y, const uint32_t* c) {
    uint8_t* p = dst + size_t(y) * dst_pitch;
    if (dst_format == fmt::a8r8g8b8 || dst_format == fmt::x8r8g8b8) {
      std::memcpy(p, c, size_t(dw) * 4);
    } else {
      for (int x = 0; x < dw; ++x) write_pixel(p + size_t(x) * db, dst_format, c[x]);
    }
  };
  auto convert = [&](int r, uint32_t* to) { source_row(m.bits + size_t(r) * m.pitch, m.format, m.bpp, sw, to); };
  if (!linear) {
    std::vector<int> at(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x) at[size_t(x)] = point_tap(x, dw, sw);
    int have = -1;
    for (int y = 0; y < dh; ++y) {
      const int r = point_tap(y, dh, sh);
      if (r != have) convert(r, row.data());
      have = r;
      for (int x = 0; x < dw; ++x) out[size_t(x)] = row[size_t(at[size_t(x)])];
      write(y, out.data());
    }
    return true;
  }
  std::vector<Tap> taps(static_cast<size_t>(dw));
  std::vector<uint16_t> weights(size_t(dw) * 8);
  for (int x = 0; x < dw; ++x) {
    taps[size_t(x)] = linear_tap(x, dw, sw);
    for (int k = 0; k < 4; ++k) {
      weights[size_t(x) * 8 + size_t(k)] = uint16_t(taps[size_t(x)].w0);
      weights[size_t(x) * 8 + 4 + size_t(k)] = uint16_t(taps[size_t(x)].w1);
    }
  }
  // The two most recent source rows mixed across, by source row.
  std::vector<uint16_t> mixed[2] = {std::vector<uint16_t>(size_t(dw) * 4), std::vector<uint16_t>(size_t(dw) * 4)};
  int tag[2] = {-1, -1};
  auto mixed_row = [&](int r, int keep) -> const uint16_t* {
    for (int k = 0; k < 2; ++k)
      if (tag[k] == r) return mixed[k].data();
    const int slot = tag[0] == keep ? 1 : 0;
    convert(r, row.data());
    mix_across(row.data(), taps.data(), weights.data(), dw, mixed[slot].data());
    tag[slot] = r;
    return mixed[slot].data();
  };
  for (int y = 0; y < dh; ++y) {
    const Tap t = linear_tap(y, dh, sh);
    const uint16_t* h0 = mixed_row(t.at, -2);
    const uint16_t* h1 = t.w1 ? mixed_row(t.at + 1, t.at) : h0;
    mix_down(h0, h1, t.w0, t.w1, dw, out.data());
    write(y, out.data());
  }
  return true;
#else
  (void)m, (void)linear, (void)dst, (void)dst_pitch, (void)dst_format, (void)db, (void)dw, (void)dh;
  return false;
#endif
}

}  // namespace

Result Device::stretch_rect(Surface* source, const Rect* source_rect, Surface* destination,
                            const Rect* destination_rect, uint32_t filter) {
  ++counters().stretch_rect;
  if (!source || !destination || source == destination) return invalid_call;
  memo_settle();
  destination->changed();
  const SurfaceDesc& sd = source->description();
  const SurfaceDesc& dd = destination->description();
  const int sb = bytes_per_pixel(sd.format), db = bytes_per_pixel(dd.format);
  if ((sb != 2 && sb != 4) || (db != 2 && db != 4)) return invalid_call;
  if (sd.pool != pool_default || dd.pool != pool_default) return invalid_call;
  if (!(dd.usage & usage_render_target)) return invalid_call;
  if (source->locked() || destination->locked()) return invalid_call;
  Rect s{0, 0, int32_t(sd.width), int32_t(sd.height)}, d{0, 0, int32_t(dd.width), int32_t(dd.height)};
  auto inside = [](const Rect& r, const SurfaceDesc& desc) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && uint32_t(r.right) <= desc.width &&
           uint32_t(r.bottom) <= desc.height;
  };
  if (source_rect) s = *source_rect;
  if (destination_rect) d = *destination_rect;
  if (!inside(s, sd) || !inside(d, dd)) return invalid_call;
  const int sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
  Sampler m;
  m.bits = source->bits() + size_t(s.top) * source->pitch() + size_t(s.left) * sb;
  m.pitch = source->pitch();
  m.width = sw;
  m.height = sh;
  m.bpp = sb;
  m.format = sd.format;
  m.address_u = m.address_v = 3;
  m.linear = filter == 2 && (sw != dw || sh != dh);
  uint8_t* corner = destination->bits() + size_t(d.top) * destination->pitch() + size_t(d.left) * db;
  if (!(sw == dw && sh == dh && sd.format == dd.format) && vector_spans() &&
      stretch_vector(m, m.linear, corner, destination->pitch(), dd.format, db, dw, dh))
    return ok;
  for (int y = 0; y < dh; ++y) {
    uint8_t* row = destination->bits() + size_t(d.top + y) * destination->pitch() + size_t(d.left) * db;
    const float v = float((y + 0.5) / dh);
    if (sw == dw && sh == dh && sd.format == dd.format) {
      std::memcpy(row, m.bits + size_t(y) * m.pitch, size_t(dw) * db);
      continue;
    }
    for (int x = 0; x < dw; ++x) write_pixel(row + size_t(x) * db, dd.format, m.sample(float((x + 0.5) / dw), v));
  }
  return ok;
}

}  // namespace softdev
}  // namespace platform
