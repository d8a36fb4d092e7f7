// Memory images as device textures: the piece grid, the format choice and
// the upload of each piece.

#include <algorithm>
#include <cstring>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "c/g/VectorLevel.h"
#include "corva/Profiler.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/d3d/D3dImages.h"

namespace sd = platform::softdev;

namespace Pax {

namespace {

namespace texture_data_cpp {
bool IsPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }
}  // namespace texture_data_cpp

// Smallest power of two not below v. Zero and negatives give 1, and the cap at 1 << 30 keeps the
// shift from overflowing an int.
int NextPow2(int v) {
  int c = 1;
  while (c < v && c < (1 << 30)) c <<= 1;
  return c;
}

// Regular piece side for each image side below 2048, built once on first use. Padding of up to 64
// texels is accepted, so 200 becomes 256. Otherwise the side is cut into smaller pieces, halving
// until the remainder is under 64 or itself a power of two: 300 takes 256 and leaves 44, 400
// passes over 256 (144 left) for 128 (16 left), and 384 keeps 256 because 128 is left.
const std::vector<int>& SizeTable() {
  static const std::vector<int> table = [] {
    std::vector<int> t(2048);
    for (int i = 0; i < 2048; ++i) {
      const int c = NextPow2(i);
      if (c - i <= 64) {
        t[i] = c;
        continue;
      }
      int d = c / 2;
      while (d > 1 && i % d >= 64 && !texture_data_cpp::IsPow2(i % d)) d /= 2;
      t[i] = d;
    }
    return t;
  }();
  return table;
}

// The kinds 1, 2 and 4 are also the bits that CreateTextures tests in mFormats, so the two must
// stay in step.
uint32_t D3dFormatOf(int kind) {
  return kind == 2 ? sd::fmt::a4r4g4b4 : kind == 4 ? sd::fmt::r5g6b5 : sd::fmt::a8r8g8b8;
}

}  // namespace

int PieceSizeFor(int side) { return side >= 0 && side < 2048 ? SizeTable()[size_t(side)] : 2048; }

// Turns a wanted size into one the device accepts, in place. Flag 2 forces 64 by 64 and skips the
// limits below.
void ChoosePieceSize(int& w, int& h, bool edge, bool pow2, uint32_t flags) {
  const D3DTextureLimits& t = TextureLimits();
  if (flags & 2) {
    w = h = 64;
    return;
  }
  if (pow2) {
    // An edge piece must hold its whole remainder in one texture, so it only rounds up; flag 1
    // asks the same of regular pieces. Other regular sizes come from the table and may shrink,
    // which splits the image into more pieces.
    auto round = [&](int v, int max) {
      if (v >= max) return max;
      if (edge || (flags & 1)) return v <= 1 ? 1 : NextPow2(v);
      return PieceSizeFor(v);
    };
    w = round(w, t.mMaxWidth);
    h = round(h, t.mMaxHeight);
  }
  w = std::min(std::max(w, t.mMinWidth), t.mMaxWidth);
  h = std::min(std::max(h, t.mMinHeight), t.mMaxHeight);
  // The shorter side doubles until the ratio fits: with a limit of 8, 256 by 16 becomes 256 by 32.
  // The 64-bit type keeps the products from overflowing.
  const int64_t r = std::max(1, t.mMaxAspectRatio);
  if (h < w)
    while (int64_t(w) > r * h) h *= 2;
  else if (w < h)
    while (int64_t(h) > r * w) w *= 2;
}

// Lays out regular pieces and sizes the last column, last row and corner separately. With
// power-of-two sizes, no flags and roomy limits, a 300 by 200 image gets 256 by 256 pieces in two
// columns and one row; the 44 pixels left on the right go into a piece 64 wide.
void TextureData::BuildPieceGrid(MemoryImage* image) {
  const int W = image->mWidth, H = image->mHeight;
  const bool pow2 = TextureLimits().mPow2Required;
  int pw = W, ph = H;
  ChoosePieceSize(pw, ph, false, pow2, mTextureFlags);
  // A remainder of zero means the last column is a regular one, so it keeps the regular width.
  int rw = W % pw, rh = ph;
  if (rw > 0) ChoosePieceSize(rw, rh, true, pow2, mTextureFlags);
  else rw = pw;
  int bw = pw, bh = H % ph;
  if (bh > 0) ChoosePieceSize(bw, bh, true, pow2, mTextureFlags);
  else bh = ph;
  int cw = rw, ch = bh;
  ChoosePieceSize(cw, ch, true, pow2, mTextureFlags);
  mPieceWidth = pw;
  mPieceHeight = ph;
  // Rounds up, so a partial column still counts: (256 + 300 - 1) / 256 is 2.
  mColumns = (pw + W - 1) / pw;
  mRows = (ph + H - 1) / ph;
  mPieces.assign(size_t(mColumns) * size_t(mRows), TexturePiece{nullptr, pw, ph});
  // Pieces are stored row by row. The column and row loops both write the corner, so its own size
  // has to be set after them.
  for (int r = 0; r < mRows; ++r) mPieces[size_t(r) * mColumns + mColumns - 1] = TexturePiece{nullptr, rw, rh};
  for (int c = 0; c < mColumns; ++c) mPieces[size_t(mRows - 1) * mColumns + c] = TexturePiece{nullptr, bw, bh};
  if (!mPieces.empty()) mPieces.back() = TexturePiece{nullptr, cw, ch};
  // Image size measured in regular pieces, so it is not a whole number when the last piece is only
  // partly covered: 300 over 256 is about 1.17.
  mUScale = float(W) / float(pw);
  mVScale = float(H) / float(ph);
}

// Gives back the one reference held by each piece. Entries can be null when creation stopped half
// way. The empty list makes the next CreateTextures build a new grid.
void TextureData::ReleasePieces() {
  for (TexturePiece& p : mPieces)
    if (p.mTexture) p.mTexture->release();
  mPieces.clear();
  mByteTotal = 0;
}

namespace {

// 32-bit pixels to the 16-bit texels of an upload, the top bits of each
// channel: R5G6B5 (kind 4) or A4R4G4B4 (kind 2).
inline uint16_t Narrow16(uint32_t c, int kind) {
  // Each shift drops a channel's low bits and lands the rest in place, without rounding:
  // 0xFF8040C0 becomes 0xF84C as kind 2 and 0x8218 as kind 4, where alpha is lost.
  return kind == 2 ? uint16_t((c >> 16 & 0xF000) | (c >> 12 & 0x0F00) | (c >> 8 & 0x00F0) | (c >> 4 & 0x000F))
                   : uint16_t((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F));
}

#if defined(__x86_64__)
// Narrow16 on eight pixels.
__attribute__((target("avx2"))) inline __m256i NarrowEight(__m256i c, int kind) {
  // The same shifts and masks as Narrow16, one pixel per 32-bit lane; the two must change
  // together. Results stay within 16 bits, so the unsigned pack in the caller never saturates.
  if (kind == 2)
    return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(c, 16), _mm256_set1_epi32(0xF000)),
                                           _mm256_and_si256(_mm256_srli_epi32(c, 12), _mm256_set1_epi32(0x0F00))),
                           _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(c, 8), _mm256_set1_epi32(0x00F0)),
                                           _mm256_and_si256(_mm256_srli_epi32(c, 4), _mm256_set1_epi32(0x000F))));
  return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(c, 8), _mm256_set1_epi32(0xF800)),
                                         _mm256_and_si256(_mm256_srli_epi32(c, 5), _mm256_set1_epi32(0x07E0))),
                         _mm256_and_si256(_mm256_srli_epi32(c, 3), _mm256_set1_epi32(0x001F)));
}

// Sixteen pixels a step, for NarrowTexels on a CPU with AVX2. Returns the
// pixels done.
__attribute__((target("avx2"))) int NarrowTexelsAvx2(const uint32_t* from, uint8_t* to, int n, int kind) {
  int i = 0;
  // Stops when fewer than 16 pixels remain, so nothing is read or written past n; the caller
  // finishes the tail from the returned index.
  for (; i + 16 <= n; i += 16) {
    const __m256i a = NarrowEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)), kind);
    const __m256i b = NarrowEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 8)), kind);
    // The pack works within each half: put the quarters back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + size_t(i) * 2), packed);
  }
  return i;
}
#endif

}  // namespace

// Converts n pixels in up to three stages that share i, each starting where the last one stopped.
// With AVX2 and n of 29, the first does 16, the SSE2 loop 8 and the scalar loop 5. All must give
// the same texels, or a row would change shade part way along.
void NarrowTexels(const uint32_t* from, uint8_t* to, int n, int kind, bool vector) {
  int i = 0;
#if defined(__x86_64__)
  if (vector && corva::g::vector_level() >= corva::g::VectorLevel::avx2) i = NarrowTexelsAvx2(from, to, n, kind);
  if (vector) {
    auto four = [kind](__m128i c) {
      __m128i v;
      if (kind == 2)
        v = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 16), _mm_set1_epi32(0xF000)),
                                      _mm_and_si128(_mm_srli_epi32(c, 12), _mm_set1_epi32(0x0F00))),
                         _mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 8), _mm_set1_epi32(0x00F0)),
                                      _mm_and_si128(_mm_srli_epi32(c, 4), _mm_set1_epi32(0x000F))));
      else
        v = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 8), _mm_set1_epi32(0xF800)),
                                      _mm_and_si128(_mm_srli_epi32(c, 5), _mm_set1_epi32(0x07E0))),
                         _mm_and_si128(_mm_srli_epi32(c, 3), _mm_set1_epi32(0x001F)));
      // Sign-extended from 16 bits, so the signed pack keeps every value.
      return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    };
    for (; i + 8 <= n; i += 8) {
      const __m128i a = four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
      const __m128i b = four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 4)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size_t(i) * 2), _mm_packs_epi32(a, b));
    }
  }
#endif
  for (; i < n; ++i) {
    // Goes through memcpy because the destination is a byte pointer with no promised 16-bit
    // alignment.
    const uint16_t v = Narrow16(from[i], kind);
    std::memcpy(to + size_t(i) * 2, &v, 2);
  }
}

// Copies the part of the image that starts at x, y into one texture, converting to the given kind.
// A failed lock leaves the texture as it was.
void UploadPiece(sd::Texture* texture, MemoryImage* image, int x, int y, int pw, int ph, int kind) {
  sd::LockedRect lock;
  if (CheckDXError(texture->lock_rect(0, lock, nullptr, 0), "Lock Texture")) return;
  // The piece may reach past the image, so only the overlap is copied: 44 columns of a 64 wide
  // piece at x 256 in a 300 wide image.
  const int cw = std::min(image->mWidth - x, pw), ch = std::min(image->mHeight - y, ph);
  // Palette images without 32-bit pixels are looked up pixel by pixel, and GetBits is not called
  // for them.
  const bool indexed = !image->mBits && image->mColorTable && image->mColorIndices;
  const uint32_t* bits = indexed ? nullptr : image->GetBits();
  const int bytes = kind == 1 ? 4 : 2;
  if (cw >= 1 && ch >= 1 && (kind == 1 || kind == 2 || kind == 4)) {
    auto pixel = [&](int i, int j) {
      const size_t at = size_t(y + j) * size_t(image->mWidth) + size_t(x + i);
      return indexed ? image->mColorTable[image->mColorIndices[at]] : bits[at];
    };
    auto store = [&](uint8_t* row, int i, uint32_t c) {
      if (kind == 1) {
        std::memcpy(row + size_t(i) * 4, &c, 4);
      } else {
        const uint16_t v = Narrow16(c, kind);
        std::memcpy(row + size_t(i) * 2, &v, 2);
      }
    };
    uint8_t* base = static_cast<uint8_t*>(lock.bits);
    for (int j = 0; j < ch; ++j) {
      // Rows are stepped by the locked pitch, which can be larger than the width times the texel
      // size.
      uint8_t* row = base + size_t(j) * lock.pitch;
      if (kind == 1 && !indexed) {
        std::memcpy(row, bits + size_t(y + j) * size_t(image->mWidth) + size_t(x), size_t(cw) * 4);
      } else if (!indexed) {
        NarrowTexels(bits + size_t(y + j) * size_t(image->mWidth) + size_t(x), row, cw, kind,
                     corva::g::vector_level() >= corva::g::VectorLevel::sse2);
      } else {
        for (int i = 0; i < cw; ++i) store(row, i, pixel(i, j));
      }
      // Repeats the last pixel once to the right, so filtering at the image's edge blends with the
      // same colour instead of unset texels.
      if (cw < pw) std::memcpy(row + size_t(cw) * bytes, row + size_t(cw - 1) * bytes, size_t(bytes));
    }
    if (ch < ph) {
      // Repeats the last row below in the same way, including the extra column just written, so
      // the corner texel is filled too. Here 44 copied columns give 45 texels.
      const size_t row_bytes = size_t(std::min(cw + 1, pw)) * bytes;
      std::memcpy(base + size_t(ch) * lock.pitch, base + size_t(ch - 1) * lock.pitch, row_bytes);
    }
  }
  CheckDXError(texture->unlock_rect(0), "Texture Unlock");
}

// Picks a format, rebuilds the grid if size, format or flags changed, then uploads every piece.
// When only the pixels changed, the existing textures are kept and refilled.
void TextureData::CreateTextures(MemoryImage* image, corva::g::d3d::Device* device) {
  corva::ProfileScope scope("TextureData::create_direct3d_textures");
  image->FreeDerivedBuffers();
  image->UpdateAlphaFlags();
  const int formats = TextureLimits().mFormats;
  int kind = 1;
  // Opaque images take kind 4 when the device has it and flag 8 is clear. Flag 4 asks for kind 2,
  // granted if available or if kind 1 is missing too. Without that flag, kind 2 is only the
  // fallback for a missing kind 1.
  if (!image->mHasTrans && !image->mHasAlpha && (formats & 4) && !(image->mDeviceFlags & 8)) kind = 4;
  if ((image->mDeviceFlags & 4) && kind == 1) {
    if ((formats & 2) || !(formats & 3)) kind = 2;
  } else if (kind == 1 && !(formats & 1)) {
    kind = 2;
  }
  bool fresh = false;
  if (mWidth != image->mWidth || mHeight != image->mHeight || mFormatKind != kind ||
      mTextureFlags != image->mDeviceFlags || mPieces.empty()) {
    ReleasePieces();
    // Both fields are set before BuildPieceGrid, which reads mTextureFlags.
    mFormatKind = kind;
    mTextureFlags = image->mDeviceFlags;
    BuildPieceGrid(image);
    fresh = true;
  }
  const int bpp = kind == 1 ? 4 : 2;
  size_t index = 0;
  for (int y = 0; y < image->mHeight; y += mPieceHeight) {
    // Visits pieces in the row by row order of the grid, so index and x, y stay matched.
    for (int x = 0; x < image->mWidth && index < mPieces.size(); x += mPieceWidth, ++index) {
      TexturePiece& p = mPieces[index];
      if (fresh) {
        if (device->textures[0]) device->set_texture(0, nullptr);
        p.mTexture = device->create_direct3d_texture(uint32_t(p.mWidth), uint32_t(p.mHeight), D3dFormatOf(kind), 1,
                                                     0, sd::pool_managed);
        if (!p.mTexture) {
          // Kind 0 marks the set as unusable. It matches no real kind, so the next attempt
          // releases the pieces made so far and starts again.
          mFormatKind = 0;
          return;
        }
        mByteTotal += p.mWidth * p.mHeight * bpp;
      }
      // The piece's own texture size bounds the copy: an edge piece can be
      // smaller than the regular pieces.
      UploadPiece(p.mTexture, image, x, y, p.mWidth, p.mHeight, kind);
    }
  }
  // Recorded only once every piece is uploaded; PrepareImageTexture compares these to decide
  // whether the textures are stale.
  mWidth = image->mWidth;
  mHeight = image->mHeight;
  mChangeCount = image->mChangeCount;
  mFormatKind = kind;
}

// Finds the piece under x, y and cuts width and height to what it holds, so a caller covers a
// larger area by stepping on. With pieces 256 wide, x 250 and width 40 return width 6 and u from
// 250/256 to 1. The grid must exist, since its piece size is a divisor.
sd::Texture* TextureData::GetPieceAt(int x, int y, int& width, int& height, float& u0, float& v0, float& u1,
                                     float& v1) const {
  const int col = std::min(std::max(x / mPieceWidth, 0), std::max(mColumns - 1, 0));
  const int row = std::min(std::max(y / mPieceHeight, 0), std::max(mRows - 1, 0));
  const size_t i = size_t(row) * size_t(mColumns) + size_t(col);
  if (i >= mPieces.size()) {
    u0 = v0 = u1 = v1 = 0;
    return nullptr;
  }
  const TexturePiece& p = mPieces[i];
  const int px = x - col * mPieceWidth, py = y - row * mPieceHeight;
  width = std::min(width, p.mWidth - px);
  height = std::min(height, p.mHeight - py);
  u0 = float(px) / float(p.mWidth);
  v0 = float(py) / float(p.mHeight);
  u1 = float(px + width) / float(p.mWidth);
  v1 = float(py + height) / float(p.mHeight);
  return p.mTexture;
}

// Makes sure the image has current textures, and returns false if it has none to draw with.
bool D3DInterface::PrepareImageTexture(MemoryImage* image) {
  if (!image || !mDevice->d3d_device() || image->mWidth <= 0 || image->mHeight <= 0) return false;
  if (auto* target = static_cast<sd::Texture*>(image->GetRenderTargetTexture())) {
    if (image->mTextureData) return true;
    auto* data = new TextureData();
    // The single piece holds its own reference, because ReleasePieces releases every piece it
    // finds.
    target->add_ref();
    data->mPieces.push_back(TexturePiece{target, image->mWidth, image->mHeight});
    data->mPieceWidth = data->mWidth = image->mWidth;
    data->mPieceHeight = data->mHeight = image->mHeight;
    data->mColumns = data->mRows = 1;
    data->mFormatKind = 1;
    image->mTextureData = data;
    return true;
  }
  bool made = false, purged = false;
  if (!image->mTextureData) {
    image->mTextureData = new TextureData();
    // An image that may give up its bits does so once its first textures exist.
    purged = image->mPurgeBits != 0;
    made = true;
    // The lock covers only the insertion into the shared set, not the texture creation below.
    std::lock_guard<CriticalSection> l(mCritSect);
    mTextureImages.insert(image);
  }
  TextureData* data = image->mTextureData;
  if (data->mFormatKind == 0 || data->mWidth != image->mWidth || data->mHeight != image->mHeight ||
      data->mChangeCount != image->mChangeCount || data->mTextureFlags != image->mDeviceFlags)
    data->CreateTextures(image, mDevice.get());
  // Purging has to follow CreateTextures, which reads the pixels for the upload.
  if (made && purged) image->PurgeBits();
  return data->mFormatKind != 0;
}

}  // namespace Pax
