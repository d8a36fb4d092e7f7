#include "framework/graphics/MemoryImage.h"

#include "framework/graphics/AppHost.h"

#include <cstring>

namespace Pax {

namespace {
const uint32_t kGuardWord = 0x4BEEFADE;
}

MemoryImage::MemoryImage()
    : mWidth(0), mHeight(0), mBits(nullptr), mColorTable(nullptr), mForced(0), mHasTrans(0),
      mHasAlpha(0), mAlphaScanPending(0), mApp(nullptr), mTextureData(nullptr)
{
}

MemoryImage::MemoryImage(AppHost* app) : MemoryImage()
{
    mApp = app;
    if (mApp)
        mApp->AddMemoryImage(this);
}

MemoryImage::~MemoryImage()
{
    if (mApp)
        mApp->RemoveMemoryImage(this);
    FreeBits();
    delete[] mColorTable;
}

void MemoryImage::FreeBits()
{
    delete[] mBits;
    mBits = nullptr;
}

void MemoryImage::AllocateBits()
{
    const size_t count = size_t(mWidth > 0 ? mWidth : 0) * size_t(mHeight > 0 ? mHeight : 0);
    mBits = new uint32_t[count + 1];
    mBits[count] = kGuardWord;
}

void MemoryImage::OnBitsChanged()
{
    mAlphaScanPending = 1;
}

void MemoryImage::UpdateAlphaFlags()
{
    if (!mAlphaScanPending || mForced)
        return;
    const uint32_t* pixels = nullptr;
    size_t count = 0;
    if (mBits) {
        pixels = mBits;
        count = size_t(mWidth > 0 ? mWidth : 0) * size_t(mHeight > 0 ? mHeight : 0);
    } else if (mColorTable) {
        pixels = mColorTable;
        count = 256;
    }
    if (pixels) {
        mHasTrans = 0;
        mHasAlpha = 0;
        for (size_t i = 0; i < count && !(mHasTrans && mHasAlpha); ++i) {
            const uint32_t alpha = pixels[i] >> 24;
            if (alpha == 0)
                mHasTrans = 1;
            else if (alpha != 255)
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
    if (source == mBits && source)
        return;
    delete[] mColorTable;
    mColorTable = nullptr;
    if (width != mWidth || height != mHeight || !mBits) {
        FreeBits();
        mWidth = width;
        mHeight = height;
        AllocateBits();
    }
    const size_t count = size_t(mWidth > 0 ? mWidth : 0) * size_t(mHeight > 0 ? mHeight : 0);
    if (count)
        std::memcpy(mBits, source, count * sizeof(uint32_t));
    mBits[count] = kGuardWord;
    OnBitsChanged();
    if (commit)
        UpdateAlphaFlags();
}

uint32_t* MemoryImage::GetBits()
{
    if (!mBits) {
        AllocateBits();
        const size_t count = size_t(mWidth > 0 ? mWidth : 0) * size_t(mHeight > 0 ? mHeight : 0);
        std::memset(mBits, 0, count * sizeof(uint32_t));
    }
    return mBits;
}

void MemoryImage::SetAlphaFlags(bool hasTransparency, bool hasAlpha)
{
    mHasTrans = hasTransparency ? 1 : 0;
    mHasAlpha = hasAlpha ? 1 : 0;
    mForced = 1;
}

} // namespace Pax
