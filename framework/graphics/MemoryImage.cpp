/*
 * Holds an image's ARGB pixels as plain 32-bit bits, as a compressed copy, or as a 256-entry
 * colour table with one index byte a pixel. GetBits hands out the plain form, unpacking the
 * compressed copy or allocating new storage when needed, while PurgeBits and ConvertToPalette go
 * the other way and release it. Code that writes pixels has to call OnBitsChanged afterwards,
 * because the compressed copy, the derived buffers and the alpha flags all depend on the bits. The
 * flags are rescanned later by UpdateAlphaFlags, and the native and run-length buffers are built
 * on first request and kept until something frees them.
 */
#include "framework/graphics/MemoryImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "framework/graphics/AppHost.h"
#include "platform/compress/Compress.h"

namespace Pax {

namespace {
// Written to the one entry past the last pixel, which is why bits are allocated and copied as
// count + 1 entries.
const uint32_t kGuardWord = 0x4BEEFADE;
// While this is null, GetMemoryUsage leaves the device texture out of its total.
TextureDataSizeFunc gTextureDataSize = nullptr;

// Multiplies in 64 bits so that two int sides cannot overflow, and takes a negative side as 0. The
// limit leaves room for four bytes a pixel and the guard entry: where size_t has 32 bits, 32768 by
// 32768 gives 1073741824 pixels, above the limit of 1073741823, and throws.
size_t CheckedCount(int width, int height)
{
    const uint64_t count = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0);
    // A byte count that cannot be allocated is asked for as the largest size, which fails.
    if (count + 1 > std::numeric_limits<size_t>::max() / 4)
        throw std::bad_alloc();
    return size_t(count);
}

// Run-length coding of three (or two) classes: every byte tells how many pixels
// of the same class follow in the row, itself included, capped at 255.
template <typename ClassOf>
void RunLength(uint8_t* out, int width, int height, ClassOf classOf)
{
    // Rows are coded separately, so at width 1 each pixel is a run of its own and the classes need
    // not be read.
    if (width == 1) {
        std::memset(out, 1, size_t(height));
        return;
    }
    for (int y = 0; y < height; ++y) {
        const size_t row = size_t(y) * size_t(width);
        int x = 0;
        while (x < width) {
            const int cls = classOf(row + size_t(x));
            int end = x + 1;
            while (end < width && classOf(row + size_t(end)) == cls)
                ++end;
            // Each entry holds what is left of its run, so a reader may start anywhere inside one.
            // A run of 300 stores 255 in its first 46 entries and then 254 down to 1; a jump of
            // 255 from the start lands on an entry of 45, which leads exactly to the end.
            for (int i = x; i < end; ++i)
                out[row + size_t(i)] = uint8_t(std::min(end - i, 255));
            x = end;
        }
    }
}
}  // namespace

void SetTextureDataSizeFunc(TextureDataSizeFunc func) { gTextureDataSize = func; }

MemoryImage::MemoryImage() : MemoryImage(GetAppHost()) {}

MemoryImage::MemoryImage(AppHost* app)
    : mBits(nullptr), mCompressedBits(nullptr), mChangeCount(0), mCompressedSize(0), mTextureData(nullptr),
      mDeviceFlags(0), mColorTable(nullptr), mColorIndices(nullptr), mForced(0), mHasTrans(0), mHasAlpha(0),
      mVolatile(0), mPurgeBits(1), mPalettized(0), mNativeAlphaData(nullptr), mRLAlphaData(nullptr),
      mRLAdditiveData(nullptr), mAlphaScanPending(0), mApp(app)
{
    // A null application is allowed: the image is then not registered, and the destructor and
    // FreeDeviceTexture skip the application too.
    if (mApp)
        mApp->AddMemoryImage(this);
}

// Gives the copy its own buffers throughout. The device texture stays with the source, and so does
// the compressed copy, since the new image receives the plain bits or the palette instead.
MemoryImage::MemoryImage(const MemoryImage& other)
    : Image(other), mBits(nullptr), mCompressedBits(nullptr), mChangeCount(other.mChangeCount),
      mCompressedSize(0), mTextureData(nullptr), mDeviceFlags(other.mDeviceFlags), mColorTable(nullptr),
      mColorIndices(nullptr), mForced(other.mForced), mHasTrans(other.mHasTrans), mHasAlpha(other.mHasAlpha),
      mVolatile(other.mVolatile), mPurgeBits(other.mPurgeBits), mPalettized(other.mPalettized),
      mNativeAlphaData(nullptr), mRLAlphaData(nullptr), mRLAdditiveData(nullptr),
      mAlphaScanPending(other.mAlphaScanPending), mApp(other.mApp)
{
    MemoryImage& src = const_cast<MemoryImage&>(other);
    // Remembers that the source held nothing but compressed pixels. They are unpacked for the
    // copying, and the PurgeBits call at the end puts the source back into its small form.
    const bool repurge = !src.mBits && !src.mColorTable && src.mCompressedBits;
    if (!src.mBits && !src.mColorTable)
        src.GetBits();
    const size_t count = PixelCount();
    if (src.mBits) {
        mBits = new uint32_t[count + 1];
        std::memcpy(mBits, src.mBits, (count + 1) * 4);
    }
    if (src.mColorTable) {
        mColorTable = new uint32_t[256];
        std::memcpy(mColorTable, src.mColorTable, 1024);
    }
    if (src.mColorIndices) {
        mColorIndices = new uint8_t[count];
        std::memcpy(mColorIndices, src.mColorIndices, count);
    }
    if (src.mNativeAlphaData) {
        // The length follows GetNativeAlphaData, which makes one entry per table colour for a
        // palettized image and one per pixel otherwise.
        const size_t n = src.mColorTable ? 256 : count;
        mNativeAlphaData = new uint32_t[n];
        std::memcpy(mNativeAlphaData, src.mNativeAlphaData, n * 4);
    }
    if (src.mRLAlphaData) {
        mRLAlphaData = new uint8_t[count];
        std::memcpy(mRLAlphaData, src.mRLAlphaData, count);
    }
    if (src.mRLAdditiveData) {
        mRLAdditiveData = new uint8_t[count];
        std::memcpy(mRLAdditiveData, src.mRLAdditiveData, count);
    }
    if (repurge)
        src.PurgeBits();
    if (mApp)
        mApp->AddMemoryImage(this);
}

MemoryImage::~MemoryImage()
{
    if (mApp)
        mApp->RemoveMemoryImage(this);
    FreeBits();
    delete[] mNativeAlphaData;
    delete[] mRLAlphaData;
    delete[] mRLAdditiveData;
    delete[] mColorIndices;
    delete[] mColorTable;
    // This buffer comes from malloc and realloc in PurgeBits, so it needs free, unlike the arrays
    // made with new[].
    std::free(mCompressedBits);
}

size_t MemoryImage::PixelCount() const { return CheckedCount(mWidth, mHeight); }

void MemoryImage::FreeBits()
{
    delete[] mBits;
    mBits = nullptr;
}

// Overwrites mBits without freeing it, so the caller must have released the old bits. The pixels
// are left uninitialised; just the guard entry is set.
void MemoryImage::AllocateBits()
{
    const size_t count = PixelCount();
    mBits = new uint32_t[count + 1];
    mBits[count] = kGuardWord;
}

int MemoryImage::GetMemoryUsage()
{
    if (mParentTexture)
        return 172;
    // Summed in 64 bits and cut to the int range on return: 30000 by 30000 pixels take 3600000000
    // bytes, which is reported as 2147483647.
    int64_t total = 172;
    if (mBits)
        total += int64_t(mWidth) * mHeight * 4;
    if (mCompressedBits)
        total += mCompressedSize;
    if (mTextureData && gTextureDataSize)
        total += gTextureDataSize(mTextureData);
    return int(std::min<int64_t>(total, std::numeric_limits<int>::max()));
}

void MemoryImage::do_lock(Lock* lock, const Rect& rect, int)
{
    uint32_t* bits = GetBits();
    lock->mRect = rect;
    // A rect outside the image gives no pixels rather than a pointer past the bits.
    if (rect.mX < 0 || rect.mY < 0 || rect.mWidth < 0 || rect.mHeight < 0 ||
        int64_t(rect.mX) + rect.mWidth > mWidth || int64_t(rect.mY) + rect.mHeight > mHeight)
        return;
    // The pitch is a whole image row in bytes, not the width of the rect: any rect of an image 100
    // pixels wide has a pitch of 400.
    lock->mFirstPixel = bits + size_t(rect.mY) * size_t(mWidth) + size_t(rect.mX);
    lock->mPitch = mWidth * 4;
}

void MemoryImage::do_unlock(Lock* lock)
{
    // Mode 1 ends without a change notice, so pixels must not be written under such a lock; the
    // derived buffers and the compressed copy would keep the old content.
    if (lock->mMode == 1)
        return;
    OnBitsChanged();
    UpdateAlphaFlags();
}

Color MemoryImage::do_get_pixel(int x, int y)
{
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return Color(0, 0, 0, 0);
    // Reads through the palette, so that asking for a single pixel does not allocate plain bits
    // for the whole image.
    if (!mBits && mColorTable && mColorIndices)
        return Color(mColorTable[mColorIndices[size_t(y) * size_t(mWidth) + size_t(x)]]);
    return Color(GetBits()[size_t(y) * size_t(mWidth) + size_t(x)]);
}

void MemoryImage::ClearRect(const Rect& rect)
{
    const Rect r = rect.Intersection(Rect(0, 0, mWidth, mHeight));
    uint32_t* bits = GetBits();
    for (int y = r.mY; y < r.mY + r.mHeight; ++y)
        std::memset(bits + size_t(y) * size_t(mWidth) + size_t(r.mX), 0, size_t(r.mWidth) * 4);
    OnBitsChanged();
}

void MemoryImage::Create(int width, int height)
{
    FreeBits();
    mWidth = width;
    mHeight = height;
    // No pixel storage is allocated here; that is left to the first GetBits. Both alpha flags
    // start set, so the image counts as having alpha until a scan finds otherwise.
    mPurgeBits = 0;
    mHasTrans = 1;
    mHasAlpha = 1;
    OnBitsChanged();
}

void MemoryImage::OnBitsChanged()
{
    // The compressed copy is stale once the plain bits have been written. Without mBits it may be
    // the only copy of the pixels, so it is kept.
    if (mBits && mCompressedBits) {
        std::free(mCompressedBits);
        mCompressedBits = nullptr;
        mCompressedSize = 0;
    }
    ++mChangeCount;
    mAlphaScanPending = 1;
    delete[] mNativeAlphaData;
    mNativeAlphaData = nullptr;
    delete[] mRLAlphaData;
    mRLAlphaData = nullptr;
    delete[] mRLAdditiveData;
    mRLAdditiveData = nullptr;
}

void MemoryImage::UpdateAlphaFlags()
{
    if (!mAlphaScanPending || mForced)
        return;
    const uint32_t* pixels = nullptr;
    size_t count = 0;
    if (mBits) {
        pixels = mBits;
        count = PixelCount();
    } else if (mColorTable) {
        pixels = mColorTable;
        count = 256;
    }
    if (pixels) {
        mHasTrans = 0;
        mHasAlpha = 0;
        // Blocks without an early exit inside, so the compiler can run each
        // block in vector form; the scan stops after the block that found both.
        // A block all opaque (or all clear) shows in the AND (the OR) of its
        // pixels, which is cheaper than looking at each alpha.
        constexpr size_t block = 512;
        for (size_t i = 0; i < count && !(mHasTrans && mHasAlpha); i += block) {
            const size_t n = std::min(block, count - i);
            uint32_t all = ~0u, any = 0;
            for (size_t k = 0; k < n; ++k) {
                all &= pixels[i + k];
                any |= pixels[i + k];
            }
            // The AND of the block has a top byte of 255 only if each alpha in it is 255, so an
            // opaque block sets neither flag.
            if (all >> 24 == 255)
                continue;
            if (any >> 24 == 0) {
                mHasTrans = 1;
                continue;
            }
            uint32_t zero = 0, partial = 0;
            for (size_t k = 0; k < n; ++k) {
                const uint32_t alpha = pixels[i + k] >> 24;
                zero |= alpha == 0;
                // A single unsigned comparison tests for 1..254: alpha 0 wraps to 4294967295 and
                // alpha 255 gives 254, both outside, while 1 gives 0 and 254 gives 253.
                partial |= uint32_t(alpha - 1) < 254u;
            }
            if (zero)
                mHasTrans = 1;
            if (partial)
                mHasAlpha = 1;
        }
    } else {
        mHasTrans = 1;
        mHasAlpha = 0;
    }
    mAlphaScanPending = 0;
}

void MemoryImage::SetBits(const uint32_t* source, int width, int height, bool commit)
{
    // Handing the image its own bits does nothing, not even a change notice, so a caller that
    // wrote in place calls OnBitsChanged itself. Any other source must lie outside the old bits,
    // as these may be freed before the copy.
    if (source == mBits && source)
        return;
    delete[] mColorIndices;
    mColorIndices = nullptr;
    delete[] mColorTable;
    mColorTable = nullptr;
    // Storage of the right size is reused, so repeated updates at one size do not allocate.
    if (width != mWidth || height != mHeight || !mBits) {
        FreeBits();
        mWidth = width;
        mHeight = height;
        AllocateBits();
    }
    const size_t count = PixelCount();
    if (count && source)
        std::memcpy(mBits, source, count * sizeof(uint32_t));
    mBits[count] = kGuardWord;
    OnBitsChanged();
    if (commit)
        UpdateAlphaFlags();
}

uint32_t* MemoryImage::GetBits()
{
    if (mCompressedBits && !mBits) {
        std::lock_guard<std::recursive_mutex> l(mImageLock);
        // Tested again under the lock, because another thread may have restored the bits while
        // this one was waiting.
        if (!mBits) {
            AllocateBits();
            const size_t count = PixelCount();
            if (!platform::compress::Decompress(mCompressedBits, size_t(mCompressedSize), mBits, count * 4))
                std::memset(mBits, 0, count * 4);  // damaged copy: never hand out garbage
        }
    }
    if (mBits)
        return mBits;
    AllocateBits();
    if (!mTextureData)
        std::memset(mBits, 0, PixelCount() * 4);
    return mBits;
}

void MemoryImage::PurgeBits()
{
    mPurgeBits = 1;
    if (!mBits)
        return;
    std::lock_guard<std::recursive_mutex> l(mImageLock);
    // An existing compressed copy still matches the bits, since OnBitsChanged drops it after a
    // write; purging again then costs no compression.
    if (!mCompressedBits) {
        const size_t bytes = PixelCount() * 4;
        uint8_t* buffer = static_cast<uint8_t*>(std::malloc(bytes + platform::compress::kOverhead));
        const size_t size = buffer ? platform::compress::Compress(mBits, buffer, bytes) : 0;
        // On failure, or when compressing saves nothing, the plain bits stay and mPurgeBits is
        // taken back. The size must also fit the signed 32-bit mCompressedSize.
        if (!buffer || size == 0 || size > bytes || size > size_t(std::numeric_limits<int32_t>::max())) {
            std::free(buffer);
            mCompressedBits = nullptr;
            mCompressedSize = 0;
            mPurgeBits = 0;
            return;
        }
        uint8_t* shrunk = static_cast<uint8_t*>(std::realloc(buffer, size));
        // When realloc fails the old block stays valid, so the larger buffer is kept instead.
        mCompressedBits = shrunk ? shrunk : buffer;
        mCompressedSize = int32_t(size);
    }
    FreeBits();
    // The compressed copy holds the full pixels by now, so the palette can go without losing any.
    if (mTextureData) {
        delete[] mColorIndices;
        mColorIndices = nullptr;
        delete[] mColorTable;
        mColorTable = nullptr;
    }
}

void MemoryImage::FreeDerivedBuffers()
{
    if (!mBits && !mColorIndices && !mCompressedBits)
        GetBits();
    delete[] mNativeAlphaData;
    mNativeAlphaData = nullptr;
    delete[] mRLAlphaData;
    mRLAlphaData = nullptr;
    delete[] mRLAdditiveData;
    mRLAdditiveData = nullptr;
}

void MemoryImage::FreeDeviceTexture()
{
    if (mApp)
        mApp->FreeImageDeviceData(this);
}

void MemoryImage::FreeAllDerivedData()
{
    FreeDerivedBuffers();
    FreeDeviceTexture();
}

void MemoryImage::RebuildPalette()
{
    // mPalettized outlives the table, which PurgeBits may have dropped, and so tells that the
    // image should be converted again. If the table is still there, ConvertToPalette returns at
    // once.
    if (mPalettized)
        ConvertToPalette();
}

void MemoryImage::FreeDeviceBuffers()
{
    if (!mBits && !mColorIndices && !mCompressedBits)
        GetBits();
    // Only the buffers built for a PixelFormatDesc go. The alpha run lengths do not depend on the
    // device format and stay usable.
    delete[] mNativeAlphaData;
    mNativeAlphaData = nullptr;
    delete[] mRLAdditiveData;
    mRLAdditiveData = nullptr;
}

void MemoryImage::Clear()
{
    uint32_t* bits = GetBits();
    if (!bits)
        return;
    std::memset(bits, 0, PixelCount() * 4);
    OnBitsChanged();
}

void MemoryImage::SetAlphaFlags(bool hasTransparency, bool hasAlpha)
{
    mHasTrans = hasTransparency ? 1 : 0;
    mHasAlpha = hasAlpha ? 1 : 0;
    mForced = 1;
}

uint32_t* MemoryImage::GetNativeAlphaData(const PixelFormatDesc& d)
{
    // The cached buffer is returned whatever d says, so after a change of format FreeDeviceBuffers
    // has to run first. The image keeps ownership of it.
    if (mNativeAlphaData)
        return mNativeAlphaData;
    UpdateAlphaFlags();
    const uint32_t* src;
    size_t count;
    if (mColorTable) {
        src = mColorTable;
        count = 256;
    } else {
        src = GetBits();
        count = PixelCount();
    }
    mNativeAlphaData = new uint32_t[count ? count : 1];
    // Premultiplies and reduces one channel. The factor a is alpha + 1, so full alpha multiplies
    // by 256 and changes nothing. With alpha 127, a value of 200 becomes 200 * 128 >> 8 = 100, and
    // in a 5-bit channel 100 >> 3 = 12.
    auto channel = [](uint32_t c, uint32_t a, int bits, int shift, uint32_t mask) {
        const int drop = 8 - bits;
        const uint32_t v = ((c * a) >> 8) >> (drop > 0 ? drop : 0);
        return (v << shift) & mask;
    };
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = src[i];
        const uint32_t a = (p >> 24) + 1;
        mNativeAlphaData[i] = (p & 0xFF000000u) | channel((p >> 16) & 0xFF, a, d.mRedBits, d.mRedShift, d.mRedMask) |
                              channel((p >> 8) & 0xFF, a, d.mGreenBits, d.mGreenShift, d.mGreenMask) |
                              channel(p & 0xFF, a, d.mBlueBits, d.mBlueShift, d.mBlueMask);
    }
    return mNativeAlphaData;
}

uint8_t* MemoryImage::GetRLAlphaData()
{
    if (mRLAlphaData)
        return mRLAlphaData;
    UpdateAlphaFlags();
    const size_t count = PixelCount();
    mRLAlphaData = new uint8_t[count ? count : 1];
    const uint32_t* pixels = nullptr;
    if (mColorTable && mColorIndices && !mBits) {
        const uint32_t* table = mColorTable;
        const uint8_t* idx = mColorIndices;
        // Class 0 is clear, 1 opaque and 2 anything between. A run of class 2 can mix alphas, so
        // its reader still has to look at each pixel.
        RunLength(mRLAlphaData, mWidth, mHeight, [&](size_t i) {
            const uint32_t a = table[idx[i]] >> 24;
            return a == 0 ? 0 : a == 255 ? 1 : 2;
        });
        return mRLAlphaData;
    }
    // The native data keeps the original alpha byte on top, so it serves as well as the bits and
    // may spare unpacking them.
    pixels = mNativeAlphaData ? mNativeAlphaData : GetBits();
    RunLength(mRLAlphaData, mWidth, mHeight, [&](size_t i) {
        const uint32_t a = pixels[i] >> 24;
        return a == 0 ? 0 : a == 255 ? 1 : 2;
    });
    return mRLAlphaData;
}

uint8_t* MemoryImage::GetRLAdditiveData(const PixelFormatDesc& desc)
{
    if (mRLAdditiveData)
        return mRLAdditiveData;
    // The classes come from the premultiplied, reduced colours, because a pixel that ends up black
    // adds nothing: blue 10 at alpha 20 gives 10 * 21 >> 8 = 0 and counts as black.
    const uint32_t* native = GetNativeAlphaData(desc);
    const size_t count = PixelCount();
    uint8_t* out = new uint8_t[count ? count : 1];
    if (mColorTable && mColorIndices && !mBits) {
        const uint8_t* idx = mColorIndices;
        RunLength(out, mWidth, mHeight, [&](size_t i) { return (native[idx[i]] & 0xFFFFFF) ? 1 : 0; });
    } else {
        RunLength(out, mWidth, mHeight, [&](size_t i) { return (native[i] & 0xFFFFFF) ? 1 : 0; });
    }
    mRLAdditiveData = out;
    return mRLAdditiveData;
}

// Looks each pixel up by binary search in a sorted copy of the table, while the table itself grows
// in order of appearance. Pixels 30, 10, 30, 20 give the table 30, 10, 20 and the indices 0, 1, 0,
// 2. An empty input succeeds and writes nothing.
bool BuildPalette(const uint32_t* pixels, size_t count, uint8_t* indices, uint32_t* table)
{
    if (count == 0)
        return true;
    // Sorted colours beside the table: (colour, index).
    uint32_t sortedColor[256];
    uint8_t sortedIndex[256];
    int found = 1;
    table[0] = pixels[0];
    sortedColor[0] = pixels[0];
    sortedIndex[0] = 0;
    indices[0] = 0;
    for (size_t i = 1; i < count; ++i) {
        const uint32_t c = pixels[i];
        const uint32_t* pos = std::lower_bound(sortedColor, sortedColor + found, c);
        const int at = int(pos - sortedColor);
        if (at < found && sortedColor[at] == c) {
            indices[i] = sortedIndex[at];
            continue;
        }
        // The 257th distinct colour ends the attempt with both outputs partly written, so the
        // caller has to discard them.
        if (found == 256)
            return false;
        std::memmove(sortedColor + at + 1, sortedColor + at, size_t(found - at) * 4);
        std::memmove(sortedIndex + at + 1, sortedIndex + at, size_t(found - at));
        sortedColor[at] = c;
        sortedIndex[at] = uint8_t(found);
        table[found] = c;
        indices[i] = uint8_t(found);
        ++found;
    }
    // The unused entries are cleared because the table is copied and converted as a whole 256
    // entries.
    for (int i = found; i < 256; ++i)
        table[i] = 0;
    return true;
}

bool MemoryImage::ConvertToPalette()
{
    // Settles the flags before the table replaces the bits: a table with fewer than 256 colours is
    // padded with zeros, which the scan would take for clear pixels.
    UpdateAlphaFlags();
    if (mColorTable)
        return true;
    uint32_t* bits = GetBits();
    if (!bits)
        return false;
    const size_t count = PixelCount();
    mColorIndices = new uint8_t[count ? count : 1];
    mColorTable = new uint32_t[256];
    if (BuildPalette(bits, count, mColorIndices, mColorTable)) {
        // The native data must go because its layout changes from one entry a pixel to one a table
        // colour. The run lengths are counted per pixel in either form and remain valid.
        FreeBits();
        delete[] mNativeAlphaData;
        mNativeAlphaData = nullptr;
        mPalettized = 1;
        return true;
    }
    delete[] mColorIndices;
    mColorIndices = nullptr;
    delete[] mColorTable;
    mColorTable = nullptr;
    mPalettized = 0;
    return false;
}

} // namespace Pax
