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
// The same sixteen pixels a step, on a CPU with AVX2.
#define CORVA_AVX2 __attribute__((target("avx2")))
CORVA_AVX2 inline __m256i pair_sum_256(__m256i a, __m256i b, int16_t ka, int16_t kb) {
  const __m256i k = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(ka)) | uint32_t(uint16_t(kb)) << 16));
  const __m256i lo = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), k), 16);
  const __m256i hi = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), k), 16);
  return _mm256_packs_epi32(lo, hi);
}

// clamp[j] before its saturation, which the byte packs do. The product
// 10747 j comes in two halves: (10747 j - 8112) >> 16 is its high half, less
// one where its low half is below 8112.
CORVA_AVX2 inline __m256i clamp_lanes_256(__m256i j) {
  const __m256i k = _mm256_set1_epi16(10747);
  const __m256i high = _mm256_mulhi_epi16(j, k);
  const __m256i low = _mm256_xor_si256(_mm256_mullo_epi16(j, k), _mm256_set1_epi16(int16_t(0x8000)));
  const __m256i borrow = _mm256_cmpgt_epi16(_mm256_set1_epi16(int16_t(8112 - 32768)), low);
  return _mm256_add_epi16(_mm256_add_epi16(j, _mm256_set1_epi16(-18)), _mm256_add_epi16(high, borrow));
}

// Sixteen chroma terms, each twice, in pixel order.
CORVA_AVX2 inline __m256i twice_256(const int16_t* p) {
  const __m256i c = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  return _mm256_or_si256(c, _mm256_slli_epi32(c, 16));
}

// chroma_terms sixteen a step; returns the terms done.
CORVA_AVX2 int chroma_terms_avx2(const uint8_t* pu, const uint8_t* pv, int n, int16_t* bu, int16_t* g,
                                 int16_t* vr) {
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i k = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(int16_t(-22014))) | uint32_t(19763) << 16));
  const __m256i c = _mm256_set1_epi32(58752);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i u = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pu + i)));
    const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pv + i)));
    const __m256i b = _mm256_add_epi16(_mm256_sub_epi16(_mm256_add_epi16(u, u), _mm256_set1_epi16(221)),
                                       pair_sum_256(u, one, -17454, -26880));
    const __m256i r = _mm256_add_epi16(_mm256_sub_epi16(v, _mm256_set1_epi16(175)), pair_sum_256(v, one, 24322, -256));
    const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(u, v), k), c), 16);
    const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(u, v), k), c), 16);
    const __m256i gg = _mm256_add_epi16(_mm256_sub_epi16(_mm256_set1_epi16(132), v), _mm256_packs_epi32(lo, hi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bu + i), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(g + i), gg);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(vr + i), r);
  }
  return i;
}

// Sixteen pixels of one row from their luma and their chroma terms (each
// twice), the bytes the mode keeps left as they are.
template <bool kAlpha>
CORVA_AVX2 inline void store_sixteen(__m256i y, __m256i tb, __m256i tg, __m256i tr, uint8_t* q) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i keep = _mm256_set1_epi32(kAlpha ? 0x00FFFFFF : int32_t(0xFF000000u));
  const __m256i b = clamp_lanes_256(_mm256_add_epi16(y, tb));
  __m256i p0, p1;  // pixels 0-3 and 8-11, 4-7 and 12-15
  if (kAlpha) {
    const __m256i a = _mm256_unpacklo_epi8(zero, _mm256_packus_epi16(b, b));
    p0 = _mm256_unpacklo_epi16(zero, a);
    p1 = _mm256_unpackhi_epi16(zero, a);
  } else {
    const __m256i gg = clamp_lanes_256(_mm256_add_epi16(y, tg));
    const __m256i r = clamp_lanes_256(_mm256_add_epi16(y, tr));
    const __m256i br = _mm256_packus_epi16(b, r);    // b0-7 r0-7 in each half
    const __m256i g8 = _mm256_packus_epi16(gg, gg);  // g0-7 twice in each half
    const __m256i bg = _mm256_unpacklo_epi8(br, g8);
    const __m256i rz = _mm256_unpackhi_epi8(br, zero);
    p0 = _mm256_unpacklo_epi16(bg, rz);
    p1 = _mm256_unpackhi_epi16(bg, rz);
  }
  const __m256i first = _mm256_permute2x128_si256(p0, p1, 0x20), second = _mm256_permute2x128_si256(p0, p1, 0x31);
  const __m256i old0 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), keep);
  const __m256i old1 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32)), keep);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_or_si256(old0, first));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 32), _mm256_or_si256(old1, second));
}

// One row, or two rows of the same chroma row (py2 and out2 set), sixteen
// pixels a step; returns the pixels done in each row.
template <bool kAlpha>
CORVA_AVX2 int convert_rows_avx2(const uint8_t* py, const uint8_t* py2, const int16_t* bu, const int16_t* g,
                                 const int16_t* vr, int w, uint8_t* out, uint8_t* out2) {
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m256i tb = twice_256(bu + x / 2);
    const __m256i tg = kAlpha ? tb : twice_256(g + x / 2);
    const __m256i tr = kAlpha ? tb : twice_256(vr + x / 2);
    store_sixteen<kAlpha>(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(py + x))), tb, tg,
                          tr, out + size_t(x) * 4);
    if (py2)
      store_sixteen<kAlpha>(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(py2 + x))), tb,
                            tg, tr, out2 + size_t(x) * 4);
  }
  return x;
}
#undef CORVA_AVX2
#endif


template <bool kAlpha>
void convert(MemoryImage* image, const vpx_image_t* frame, bool vector) {
  const ColourTables& t = tables();
  // A frame of another size than the image writes only the overlap.
  int w = std::min<int>(static_cast<int>(frame->d_w), image->GetWidth());
  int h = std::min<int>(static_cast<int>(frame->d_h), image->GetHeight());
  if (w <= 0 || h <= 0) return;
  Image::Lock lock(image, Rect(0, 0, w, h), 2);
  if (lock.mFirstPixel == nullptr) return;
#if defined(__x86_64__)
  // The chroma terms of the current chroma row, shared by its two rows.
  const int chroma = (w + 1) / 2;
  std::vector<int16_t> terms(vector ? size_t(chroma) * 3 : 0);
  int terms_row = -1;
  const bool avx2 = vector && corva::g::vector_level() >= corva::g::VectorLevel::avx2;
  // The second row of a pair the AVX2 loop did with the first, and how far.
  int paired_row = -1, paired_x = 0;
#else
  vector = false;
#endif
  for (int y = 0; y < h; ++y) {
    const uint8_t* py = frame->planes[VPX_PLANE_Y] + static_cast<ptrdiff_t>(y) * frame->stride[VPX_PLANE_Y];
    const uint8_t* pu = frame->planes[VPX_PLANE_U] + static_cast<ptrdiff_t>(y / 2) * frame->stride[VPX_PLANE_U];
    const uint8_t* pv = frame->planes[VPX_PLANE_V] + static_cast<ptrdiff_t>(y / 2) * frame->stride[VPX_PLANE_V];
    uint8_t* out = reinterpret_cast<uint8_t*>(lock.mFirstPixel) + static_cast<ptrdiff_t>(y) * lock.mPitch;
    int x = 0;
#if defined(__x86_64__)
    if (vector) {
      int16_t* bu = terms.data();
      int16_t* g = bu + chroma;
      int16_t* vr = g + chroma;
      if (terms_row != y / 2) {
        const int done = avx2 ? chroma_terms_avx2(pu, pv, chroma, bu, g, vr) : 0;
        chroma_terms(pu + done, pv + done, chroma - done, bu + done, g + done, vr + done, t);
        terms_row = y / 2;
      }
      if (avx2 && y == paired_row) {
        x = paired_x;
      } else if (avx2) {
        const bool pair = y % 2 == 0 && y + 1 < h;
        const uint8_t* py2 = pair ? py + frame->stride[VPX_PLANE_Y] : nullptr;
        uint8_t* out2 = pair ? out + lock.mPitch : nullptr;
        x = convert_rows_avx2<kAlpha>(py, py2, bu, g, vr, w, out, out2);
        if (pair) {
          paired_row = y + 1;
          paired_x = x;
        }
      }
      x += convert_row<kAlpha>(py + x, bu + x / 2, g + x / 2, vr + x / 2, w - x, out + size_t(x) * 4);
    }
#endif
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
