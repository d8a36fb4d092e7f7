#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <vpx/vp8dx.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "c/g/VectorLevel.h"

#include "framework/media/VideoImage.h"
#include "framework/pak/PakInterface.h"

namespace Pax {

namespace {

std::atomic<int64_t> g_decode_ms{0};

// The five conversion tables (BT.601 limited range, 16.16 fixed point).
struct ColourTables {
  int16_t vr[256];
  int16_t bu[256];
  int32_t gu[256];
  int32_t gv[256];
  uint8_t clamp_storage[481 + 227 + 1];
  const uint8_t* clamp;  // index -227 .. 481
  ColourTables() {
    for (int i = 0; i < 256; ++i) {
      vr[i] = static_cast<int16_t>((89858 * i - 11469056) >> 16);
      bu[i] = static_cast<int16_t>((113618 * i - 14510336) >> 16);
      gu[i] = 2850560 - 22014 * i;
      gv[i] = 5858944 - 45773 * i;
    }
    int k = -18504001;
    for (int j = -227; j <= 481; ++j, k += 76283) {
      uint8_t v;
      if (k < 0)
        v = 0;
      else if (k >= (1 << 24))
        v = 255;
      else
        v = static_cast<uint8_t>(k >> 16);
      clamp_storage[j + 227] = v;
    }
    clamp = clamp_storage + 227;
  }
};

const ColourTables& tables() {
  static const ColourTables t;
  return t;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

#if defined(__x86_64__)
// The conversion's arithmetic without tables, exact for every input (the
// tables' own formulas split so each product fits the 16-bit lanes):
//   bu = 2u - 221 + ((-17454u - 26880) >> 16)
//   vr = v - 175 + ((24322v - 256) >> 16)
//   g  = 132 - v + ((58752 - 22014u + 19763v) >> 16)
//   clamp[j] = j - 18 + ((10747j - 8112) >> 16), saturated to 0..255.
inline __m128i pair_sum(__m128i a, __m128i b, int16_t ka, int16_t kb) {
  const __m128i k = _mm_set1_epi32(int32_t(uint32_t(uint16_t(ka)) | uint32_t(uint16_t(kb)) << 16));
  const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), k), 16);
  const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), k), 16);
  return _mm_packs_epi32(lo, hi);
}

// clamp[j] for eight 16-bit lanes, still in 16-bit lanes (0..255).
inline __m128i clamp_lanes(__m128i j) {
  const __m128i q = _mm_add_epi16(_mm_add_epi16(j, _mm_set1_epi16(-18)),
                                  pair_sum(j, _mm_set1_epi16(1), 10747, -8112));
  return _mm_min_epi16(_mm_max_epi16(q, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// The three chroma terms of one chroma row, n of them, into bu, g and vr;
// eight a step, the tables for the rest.
void chroma_terms(const uint8_t* pu, const uint8_t* pv, int n, int16_t* bu, int16_t* g, int16_t* vr,
                  const ColourTables& t) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i u = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pu + i)), zero);
    const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pv + i)), zero);
    const __m128i b = _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(u, u), _mm_set1_epi16(221)),
                                    pair_sum(u, one, -17454, -26880));
    const __m128i r = _mm_add_epi16(_mm_sub_epi16(v, _mm_set1_epi16(175)), pair_sum(v, one, 24322, -256));
    // 58752 does not fit a lane: it joins the 32-bit sums.
    const __m128i k = _mm_set1_epi32(int32_t(uint32_t(uint16_t(int16_t(-22014))) | uint32_t(19763) << 16));
    const __m128i c = _mm_set1_epi32(58752);
    const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u, v), k), c), 16);
    const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u, v), k), c), 16);
    const __m128i gg = _mm_add_epi16(_mm_sub_epi16(_mm_set1_epi16(132), v), _mm_packs_epi32(lo, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bu + i), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), gg);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(vr + i), r);
  }
  for (; i < n; ++i) {
    bu[i] = t.bu[pu[i]];
    vr[i] = t.vr[pv[i]];
    g[i] = int16_t((t.gu[pu[i]] + t.gv[pv[i]]) >> 16);
  }
}

// Eight pixels a step of one row; returns the pixels done (a multiple of 8).
template <bool kAlpha>
int convert_row(const uint8_t* py, const int16_t* bu, const int16_t* g, const int16_t* vr, int w, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = _mm_set1_epi32(kAlpha ? 0x00FFFFFF : int32_t(0xFF000000u));
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(py + x)), zero);
    // Each chroma term serves two pixels.
    auto twice = [x](const int16_t* p) {
      const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + x / 2));
      return _mm_unpacklo_epi16(c, c);
    };
    const __m128i b = clamp_lanes(_mm_add_epi16(y, twice(bu)));
    uint8_t* q = out + size_t(x) * 4;
    const __m128i old0 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), keep);
    const __m128i old1 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16)), keep);
    __m128i p0, p1;
    if (kAlpha) {
      // The blue value becomes the alpha byte.
      const __m128i a = _mm_slli_epi16(b, 8);
      p0 = _mm_unpacklo_epi16(zero, a);
      p1 = _mm_unpackhi_epi16(zero, a);
    } else {
      const __m128i gg = clamp_lanes(_mm_add_epi16(y, twice(g)));
      const __m128i r = clamp_lanes(_mm_add_epi16(y, twice(vr)));
      const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(gg, 8));
      p0 = _mm_unpacklo_epi16(bg, r);
      p1 = _mm_unpackhi_epi16(bg, r);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_or_si128(old0, p0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 16), _mm_or_si128(old1, p1));
  }
  return x;
}
// The same work on a CPU with AVX2, sixteen pixels a step. Its chroma terms
// carry the offset kTermOffset, so that y + term stays within 0 .. 65535 and
// the clamp takes one unsigned high multiply:
//   clamp[j] = j' + ((10747 j') >> 16) + kClampAdd   (j' = j + kTermOffset),
// as 10747 kTermOffset = 8112 + 65536 * 5371 and
// kClampAdd = -18 - 5371 - kTermOffset (mod 65536); exact for j in -227 .. 481.
// Within a block of sixteen pixels the rows hold pixels 0-3 and 8-11 in the
// low half and 4-7 and 12-15 in the high half, the order in which the byte
// unpacks give back whole pixels in memory order.
constexpr int kTermOffset = 32752;
constexpr int16_t kClampAdd = int16_t(65536 - 38141);
// The pixel of a block at each place of that order.
constexpr int kBlockOrder[16] = {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15};

#define CORVA_AVX2 __attribute__((target("avx2")))
// clamp[j] from j' = j + kTermOffset, before its saturation, which the byte
// packs do.
CORVA_AVX2 inline __m256i clamp_lanes_256(__m256i j) {
  const __m256i high = _mm256_mulhi_epu16(j, _mm256_set1_epi16(10747));
  return _mm256_add_epi16(_mm256_add_epi16(j, high), _mm256_set1_epi16(kClampAdd));
}

// The blue and red terms, bu[i] = (113618 i - 14510336) >> 16 and
// vr[i] = (89858 i - 11469056) >> 16, are i + (k i + c) >> 16 with k = 48082,
// 24322 below 65536; since k * 16256 = c + 65536 m (m = 12148, 6208), that is
// i + ((k (i + 16256)) >> 16) - m, one unsigned high multiply. Offset by
// kTermOffset.
CORVA_AVX2 inline __m256i offset_term(__m256i i, int k, int m) {
  const __m256i high = _mm256_mulhi_epu16(_mm256_add_epi16(i, _mm256_set1_epi16(16256)),
                                          _mm256_set1_epi16(int16_t(uint16_t(k))));
  return _mm256_add_epi16(_mm256_add_epi16(i, high), _mm256_set1_epi16(int16_t(kTermOffset - m)));
}

// Sixteen terms, each twice, over two blocks.
CORVA_AVX2 inline void store_twice(int16_t* at, __m256i terms) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_unpacklo_epi16(terms, terms));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 16), _mm256_unpackhi_epi16(terms, terms));
}

// The chroma terms of one chroma row for the AVX2 rows: for the first blocks
// * 16 pixels, each pixel's term, offset and in the block order above.
template <bool kAlpha>
CORVA_AVX2 void pixel_terms_avx2(const uint8_t* pu, const uint8_t* pv, int blocks, int16_t* tb, int16_t* tg,
                                 int16_t* tr, const ColourTables& t) {
  // Sixteen chroma samples serve two blocks; taken in this order, each
  // term's two copies land in the block order.
  const __m128i order = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
  const __m256i k = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(int16_t(-22014))) | uint32_t(19763) << 16));
  const __m256i c = _mm256_set1_epi32(58752);
  int b = 0;
  for (; b + 2 <= blocks; b += 2) {
    const int i = 8 * b;
    const __m256i u = _mm256_cvtepu8_epi16(
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pu + i)), order));
    store_twice(tb + 16 * b, offset_term(u, 48082, 12148));
    if (kAlpha) continue;
    const __m256i v = _mm256_cvtepu8_epi16(
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pv + i)), order));
    store_twice(tr + 16 * b, offset_term(v, 24322, 6208));
    // 58752 does not fit a lane: it joins the 32-bit sums.
    const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(u, v), k), c), 16);
    const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(u, v), k), c), 16);
    const __m256i g = _mm256_sub_epi16(_mm256_set1_epi16(int16_t(132 + kTermOffset)), v);
    store_twice(tg + 16 * b, _mm256_add_epi16(g, _mm256_packs_epi32(lo, hi)));
  }
  // A last block of its own, from the tables.
  for (; b < blocks; ++b)
    for (int place = 0; place < 16; ++place) {
      const int x = 16 * b + kBlockOrder[place], u = pu[x / 2], v = pv[x / 2];
      tb[16 * b + place] = int16_t(t.bu[u] + kTermOffset);
      if (kAlpha) continue;
      tg[16 * b + place] = int16_t(((t.gu[u] + t.gv[v]) >> 16) + kTermOffset);
      tr[16 * b + place] = int16_t(t.vr[v] + kTermOffset);
    }
}

// One channel of sixteen pixels from their luma y and their terms.
CORVA_AVX2 inline __m256i channel(__m256i y, const int16_t* terms) {
  return clamp_lanes_256(_mm256_add_epi16(y, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms))));
}

// Sixteen pixels of one row from their luma and the terms of their block,
// the bytes the mode keeps left as they are.
template <bool kAlpha>
CORVA_AVX2 inline void store_sixteen(const uint8_t* py, const int16_t* tb, const int16_t* tg, const int16_t* tr,
                                     uint8_t* q) {
  const __m256i zero = _mm256_setzero_si256();
  // The luma in the block order.
  const __m256i y = _mm256_permute4x64_epi64(
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(py))), 0xD8);
  const __m256i b = channel(y, tb);
  __m256i p0, p1;  // pixels 0-7 and 8-15
  if (kAlpha) {
    const __m256i a = _mm256_unpacklo_epi8(zero, _mm256_packus_epi16(b, b));
    p0 = _mm256_unpacklo_epi16(zero, a);
    p1 = _mm256_unpackhi_epi16(zero, a);
  } else {
    const __m256i br = _mm256_packus_epi16(b, channel(y, tr));  // blue then red bytes in each half
    const __m256i g = channel(y, tg);
    const __m256i bg = _mm256_unpacklo_epi8(br, _mm256_packus_epi16(g, g));
    const __m256i rz = _mm256_unpackhi_epi8(br, zero);
    p0 = _mm256_unpacklo_epi16(bg, rz);
    p1 = _mm256_unpackhi_epi16(bg, rz);
  }
  const __m256i keep = _mm256_set1_epi32(kAlpha ? 0x00FFFFFF : int32_t(0xFF000000u));
  const __m256i old0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  const __m256i old1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_blendv_epi8(p0, old0, keep));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 32), _mm256_blendv_epi8(p1, old1, keep));
}

// One row, or two rows of the same chroma row (py2 and out2 set), sixteen
// pixels a step; returns the pixels done in each row.
template <bool kAlpha>
CORVA_AVX2 int convert_rows_avx2(const uint8_t* py, const uint8_t* py2, const int16_t* tb, const int16_t* tg,
                                 const int16_t* tr, int w, uint8_t* out, uint8_t* out2) {
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    store_sixteen<kAlpha>(py + x, tb + x, tg + x, tr + x, out + size_t(x) * 4);
    if (py2) store_sixteen<kAlpha>(py2 + x, tb + x, tg + x, tr + x, out2 + size_t(x) * 4);
  }
  return x;
}
#undef CORVA_AVX2
#endif


// The plain loop over the pixels x .. w - 1 of one row (x even).
template <bool kAlpha>
void plain_row(const uint8_t* py, const uint8_t* pu, const uint8_t* pv, int x, int w, uint8_t* out,
               const ColourTables& t) {
  for (; x < w; x += 2) {
    int u = pu[x / 2], v = pv[x / 2];
    int bu = t.bu[u], vr = t.vr[v], g = (t.gu[u] + t.gv[v]) >> 16;
    for (int i = 0; i < 2 && x + i < w; ++i) {
      int luma = py[x + i];
      uint8_t* px = out + 4 * (x + i);
      if (kAlpha) {
        px[3] = t.clamp[luma + bu];
      } else {
        px[0] = t.clamp[luma + bu];
        px[1] = t.clamp[luma + g];
        px[2] = t.clamp[luma + vr];
      }
    }
  }
}

template <bool kAlpha>
void convert(MemoryImage* image, const vpx_image_t* frame, bool vector) {
  const ColourTables& t = tables();
  // A frame of another size than the image writes only the overlap.
  int w = std::min<int>(static_cast<int>(frame->d_w), image->GetWidth());
  int h = std::min<int>(static_cast<int>(frame->d_h), image->GetHeight());
  if (w <= 0 || h <= 0) return;
  Image::Lock lock(image, Rect(0, 0, w, h), 2);
  if (lock.mFirstPixel == nullptr) return;
  auto row_of = [&](int plane, int y) {
    return frame->planes[plane] + static_cast<ptrdiff_t>(y) * frame->stride[plane];
  };
  auto out_of = [&](int y) {
    return reinterpret_cast<uint8_t*>(lock.mFirstPixel) + static_cast<ptrdiff_t>(y) * lock.mPitch;
  };
#if defined(__x86_64__)
  if (vector) {
    // The rows two at a time, the two of one chroma row sharing its terms:
    // those of whole blocks of sixteen pixels for the AVX2 loop, the rest
    // for the SSE2 loop, the plain loop for the last few pixels.
    const bool avx2 = corva::g::vector_level() >= corva::g::VectorLevel::avx2;
    const int blocks = avx2 ? w / 16 : 0;
    const int chroma = (w + 1) / 2;
    std::vector<int16_t> terms(size_t(blocks) * 48 + size_t(chroma) * 3);
    int16_t* tb = terms.data();
    int16_t* tg = tb + blocks * 16;
    int16_t* tr = tg + blocks * 16;
    int16_t* bu = tr + blocks * 16;
    int16_t* g = bu + chroma;
    int16_t* vr = g + chroma;
    for (int y = 0; y < h; y += 2) {
      const uint8_t* pu = row_of(VPX_PLANE_U, y / 2);
      const uint8_t* pv = row_of(VPX_PLANE_V, y / 2);
      const int rows = std::min(2, h - y);
      const int done = blocks * 16;
      if (blocks > 0) {
        pixel_terms_avx2<kAlpha>(pu, pv, blocks, tb, tg, tr, t);
        convert_rows_avx2<kAlpha>(row_of(VPX_PLANE_Y, y), rows == 2 ? row_of(VPX_PLANE_Y, y + 1) : nullptr, tb, tg,
                                  tr, w, out_of(y), rows == 2 ? out_of(y + 1) : nullptr);
      }
      const int first = done / 2;
      chroma_terms(pu + first, pv + first, chroma - first, bu, g, vr, t);
      for (int r = y; r < y + rows; ++r) {
        const uint8_t* py = row_of(VPX_PLANE_Y, r);
        uint8_t* out = out_of(r);
        const int x = done + convert_row<kAlpha>(py + done, bu, g, vr, w - done, out + size_t(done) * 4);
        plain_row<kAlpha>(py, pu, pv, x, w, out, t);
      }
    }
    return;
  }
#endif
  (void)vector;
  for (int y = 0; y < h; ++y)
    plain_row<kAlpha>(row_of(VPX_PLANE_Y, y), row_of(VPX_PLANE_U, y / 2), row_of(VPX_PLANE_V, y / 2), 0, w,
                      out_of(y), t);
}

}  // namespace

int64_t GetVP8DecodeTime() { return g_decode_ms.load(); }

// ---- VideoImage ----

VideoImage::VideoImage() { SetAlphaFlags(false, false); }

void VideoImage::SetTime(float seconds) {
  mPreviousTime = mTime;
  mTime = seconds;
  OnTimeChanged(mPreviousTime);
}

// ---- VP8Stream ----

VP8Stream::~VP8Stream() { Close(); }

void VP8Stream::Close() {
  if (mFile != nullptr) {
    paklib::PakClose(mFile);
    mFile = nullptr;
  }
  if (mDecoderOpen) {
    vpx_codec_destroy(&mDecoder);
    mDecoderOpen = false;
  }
}

void VP8Stream::Rewind() { paklib::PakSeek(mFile, static_cast<int32_t>(mFirstFrame), SEEK_SET); }

bool VP8Stream::ReadFrameHeader(uint32_t& size, uint64_t& timestamp) {
  if (mFile == nullptr) return false;
  if (paklib::PakRead(mFrameHeader, 1, 12, mFile) != 12) return false;
  size = le32(mFrameHeader);
  timestamp = uint64_t(le32(mFrameHeader + 4)) | uint64_t(le32(mFrameHeader + 8)) << 32;
  // A frame size past the file's end ends the stream.
  int64_t left = mFileSize - paklib::PakTell(mFile);
  return static_cast<int64_t>(size) <= left;
}

bool VP8Stream::SkipFrame(uint32_t size) {
  return paklib::PakSeek(mFile, static_cast<int32_t>(paklib::PakTell(mFile) + size), SEEK_SET) == 0;
}

void VP8Stream::ReadHeader() {
  uint8_t h[32];
  if (mFile == nullptr || paklib::PakRead(h, 1, 32, mFile) != 32 || std::memcmp(h, "DKIF", 4) != 0)
    throw std::runtime_error(mFileName + " is not an IVF file.");
  int version = h[4] | h[5] << 8;
  if (version != 0) std::cerr << "Error: Unrecognized IVF version! This file may not decode properly.\n";
  mWidth = h[12] | h[13] << 8;
  mHeight = h[14] | h[15] << 8;
  // VP8 pictures are at most 16383 pixels a side: a larger header is damaged
  // and would make an image of gigabytes.
  if (mWidth > 16383 || mHeight > 16383) throw std::runtime_error(mFileName + " is not an IVF file.");
  uint32_t rate = le32(h + 16), scale = le32(h + 20), frames = le32(h + 24);
  if (scale == 1 && rate == 1000) {
    mFrameDuration = 0.03f;
    int read = 0;
    uint32_t size = 0;
    uint64_t ts = 0;
    uint32_t last = 0;
    while (read < 10 && ReadFrameHeader(size, ts)) {
      ++read;
      last = static_cast<uint32_t>(ts);
      if (!SkipFrame(size)) break;
    }
    // A single frame header read gives no interval: keep the default.
    if (last > 0 && read > 1) mFrameDuration = static_cast<float>(last / 1000.0 / (read - 1));
    Rewind();
  } else {
    uint32_t half = rate / 2;
    mFrameDuration = half != 0 ? static_cast<float>(scale) / static_cast<float>(half) : 0.0f;
  }
  mDuration = static_cast<float>(frames) * mFrameDuration;
}

void VP8Stream::Open(const std::string& file_name) {
  Close();
  mFileName = file_name;
  mFile = paklib::PakOpen(file_name, "rb");
  mFileSize = 0;
  if (mFile != nullptr) {
    paklib::PakSeek(mFile, 0, SEEK_END);
    mFileSize = paklib::PakTell(mFile);
    paklib::PakSeek(mFile, 0, SEEK_SET);
  }
  ReadHeader();
  if (mDuration == 0.0f) {
    int count = 0;
    uint32_t size = 0;
    uint64_t ts = 0;
    while (ReadFrameHeader(size, ts) && SkipFrame(size)) ++count;
    Rewind();
    mDuration = static_cast<float>(count) * mFrameDuration;
  }
  if (vpx_codec_dec_init(&mDecoder, vpx_codec_vp8_dx(), nullptr, 0) != VPX_CODEC_OK)
    throw std::runtime_error("Failed to initialize decoder");
  mDecoderOpen = true;
  tables();
}

bool VP8Stream::DecodeNextFrame() {
  uint32_t size = 0;
  uint64_t ts = 0;
  if (!mDecoderOpen || !ReadFrameHeader(size, ts)) return false;
  if (mFrameData.size() < size) mFrameData.resize(size);
  if (paklib::PakRead(mFrameData.data(), 1, size, mFile) != size) return false;
  vpx_codec_decode(&mDecoder, mFrameData.data(), size, nullptr, 1);
  return true;
}

bool VP8Stream::CopyFrame(MemoryImage* image) {
  if (!mDecoderOpen) return false;
  mIterator = nullptr;
  vpx_image_t* frame = vpx_codec_get_frame(&mDecoder, &mIterator);
  if (frame == nullptr) return false;
  // A real picture: now the image is worth its size.
  if (auto* video = dynamic_cast<VP8VideoImage*>(image)) video->MakeImage();
  if (mAlpha)
    VP8VideoImage::copy_to_texture_alpha_mode(image, frame);
  else
    VP8VideoImage::copy_to_texture(image, frame);
  return true;
}

// ---- VP8VideoImage ----

int VP8VideoImage::clamp_table(int j) { return tables().clamp[j]; }

void VP8VideoImage::copy_to_texture(MemoryImage* image, const vpx_image_t* frame) {
  convert<false>(image, frame, corva::g::vector_level() >= corva::g::VectorLevel::sse2);
}

void VP8VideoImage::copy_to_texture_alpha_mode(MemoryImage* image, const vpx_image_t* frame) {
  convert<true>(image, frame, corva::g::vector_level() >= corva::g::VectorLevel::sse2);
}

void VP8VideoImage::copy_to_texture(MemoryImage* image, const vpx_image_t* frame, bool alpha_mode, bool vector) {
  if (alpha_mode)
    convert<true>(image, frame, vector);
  else
    convert<false>(image, frame, vector);
}

VP8VideoImage::~VP8VideoImage() {
  if (mColour) mColour->Close();
  if (mAlphaStream) mAlphaStream->Close();
}

void VP8VideoImage::Open(const std::string& file_name) {
  mFileName = file_name;
  VP8Stream* main = nullptr;
  if (IsAlphaOnly()) {
    mColour.reset();
    mAlphaStream = std::make_unique<VP8Stream>();
    mAlphaStream->Open(file_name);
    main = mAlphaStream.get();
  } else {
    mColour = std::make_unique<VP8Stream>();
    mColour->Open(file_name);
    size_t slash = file_name.find_last_of("/\\");
    size_t at = slash == std::string::npos ? 0 : slash + 1;
    std::string alpha_name = file_name.substr(0, at) + "_" + file_name.substr(at);
    if (paklib::PakFileExists(alpha_name)) {
      mAlphaStream = std::make_unique<VP8Stream>();
      mAlphaStream->Open(alpha_name);
    } else {
      mAlphaStream.reset();
    }
    main = mColour.get();
  }
  mWidth = main->GetWidth();
  mHeight = main->GetHeight();
  mDuration = main->GetDuration();
  mFrameDuration = main->GetFrameDuration();
  if (mAlphaStream) mAlphaStream->mAlpha = 1;
  // The picture is made when the first frame is decoded (MakeImage): the
  // header alone claims up to 16383 x 16383 pixels, however few bytes follow.
  // A reopen of the same size keeps the picture shown so far.
  if (mImageMade && (GetWidth() != mWidth || GetHeight() != mHeight)) {
    Create(0, 0);
    mImageMade = false;
  }
  mLastCopied = -1;
}

void VP8VideoImage::MakeImage() {
  if (mImageMade) return;
  Create(mWidth, mHeight);
  FillRect(Rect(0, 0, mWidth, mHeight), Color(255, 255, 255, 255), 0);
  mImageMade = true;
}

void VP8VideoImage::Close() {
  if (mColour) mColour->Close();
  if (mAlphaStream) mAlphaStream->Close();
  mFramesDecoded = 0;
  mFrameDuration = 0.0f;
}

void VP8VideoImage::Reopen() {
  Close();
  Open(mFileName);
}

void VP8VideoImage::do_update() {
  // Without a frame duration no frame is ever due (a stream that did not open).
  while (mFrameDuration > 0.0f && static_cast<float>(mFramesDecoded) * mFrameDuration <= mPosition) {
    // Taken afresh each round: a restart replaces the streams.
    VP8Stream* streams[2] = {mColour.get(), mAlphaStream.get()};
    bool all = true;
    bool late = mPosition > static_cast<float>(mFramesDecoded + 1) * mFrameDuration;
    auto begin = std::chrono::steady_clock::now();
    for (VP8Stream* s : streams)
      if (s != nullptr && !s->DecodeNextFrame()) all = false;
    if (!late)
      g_decode_ms += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
                         .count();
    if (all && (streams[0] != nullptr || streams[1] != nullptr)) {
      ++mFramesDecoded;
      continue;
    }
    bool restarted = false;
    if (mPlayMode == 1) {
      mPlayMode = 0;
    } else if (mPlayMode == 3 && mFramesDecoded > 0) {
      // A stream that yields no frame from its start is not restarted again.
      Reopen();
      mPosition = 0.0f;
      mUpdateTime = mTime;
      restarted = true;
    }
    if (!restarted) break;
  }
  if (mFramesDecoded != mLastCopied) {
    if (mColour) mColour->CopyFrame(this);
    if (mAlphaStream) mAlphaStream->CopyFrame(this);
    mLastCopied = mFramesDecoded;
  }
}

void VP8VideoImage::OnTimeChanged(float previous_time) {
  float position = mPosition + (mTime - previous_time);
  if (position < 0.0f) {
    Reopen();
    mPosition = mTime;
    mUpdateTime = 0.0f;
  } else if (position < mPosition) {
    Reopen();
    mPosition = position;
    mUpdateTime = mTime;
  } else {
    mPosition = position;
  }
  do_update();
}

void VP8VideoImage::Update() {
  mPosition += mTime - mUpdateTime;
  do_update();
  mUpdateTime = mTime;
}

}  // namespace Pax
