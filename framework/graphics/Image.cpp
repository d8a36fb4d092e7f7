/*
 * Gives images their common behaviour: sub-images that share a parent's pixels, scoped pixel locks
 * and animation timing. Most drawing methods here have empty bodies, while outlines and spans are
 * broken down into FillRect calls. A sub-image holds a parent and a rectangle within it; locks and
 * pixel reads add up the offsets along the parent chain and end at the top image, whose do_lock,
 * do_unlock and do_get_pixel do the work.
 */
#include "framework/graphics/Image.h"

#include <algorithm>

#include "framework/graphics/ImageLink.h"

namespace Pax {

void ImageAnimInfo::Compute(int cels, int beginDelay, int endDelay)
{
    mNumCels = std::max(cels, 1);
    mFrameDelay = std::max(mFrameDelay, 1);
    // Type 2 plays forward and back without repeating the end cels: 4 cels give the map 0, 1, 2,
    // 3, 2, 1. The cel count then becomes the map's length, 6, and the delays below are per map
    // entry, not per cel.
    if (mAnimType == 2 && mNumCels > 1) {
        mFrameMap.clear();
        for (int i = 0; i < mNumCels; ++i)
            mFrameMap.push_back(i);
        for (int i = mNumCels - 2; i >= 1; --i)
            mFrameMap.push_back(i);
    }
    if (!mFrameMap.empty())
        mNumCels = int(mFrameMap.size());
    if (beginDelay > 0) {
        if (mPerFrameDelay.empty())
            mPerFrameDelay.resize(1);
        mPerFrameDelay[0] = beginDelay;
    }
    if (endDelay > 0) {
        if (int(mPerFrameDelay.size()) < mNumCels)
            mPerFrameDelay.resize(size_t(mNumCels));
        // With a single frame this is the same entry as the begin delay, so the end delay wins.
        mPerFrameDelay[size_t(mNumCels - 1)] = endDelay;
    }
    // The total saturates in 32 bits: delays read from data may be huge.
    int64_t total = 0;
    if (mPerFrameDelay.empty()) {
        total = int64_t(mNumCels) * mFrameDelay;
    } else {
        // Entries added by the resize are 0 and take the common delay in the loop. With 4 frames,
        // a frame delay of 10 and a begin delay of 50, the list becomes 50, 10, 10, 10 and the
        // total 80.
        mPerFrameDelay.resize(size_t(mNumCels));
        for (int32_t& d : mPerFrameDelay) {
            if (d < 1)
                d = mFrameDelay;
            total += d;
        }
    }
    mTotalAnimTime = int32_t(std::min<int64_t>(total, INT32_MAX));
    if (!mFrameMap.empty())
        mFrameMap.resize(size_t(mNumCels));
}

// LockArea hands this object to the top image's do_lock. mFirstPixel stays null unless that call
// sets it, and the destructor takes null to mean there is nothing to unlock. The image is held by
// plain pointer and must outlive the lock.
Image::Lock::Lock(Image* image, const Rect& rect, int mode)
    : mImage(image), mRect(), mMode(mode), mFirstPixel(nullptr), mPitch(0)
{
    if (image)
        image->LockArea(this, rect, mode);
}

Image::Lock::~Lock()
{
    if (!mFirstPixel || !mImage)
        return;
    // The unlock has to reach the same top image that was locked, so the parent chain must not
    // change while a lock is held.
    if (mImage->mParentTexture)
        mImage->UnlockTopParent(this);
    else
        mImage->do_unlock(this);
}

Image::Image() = default;

// mLinkRegistered starts at 0 because the copy has not registered with ImageLinkRegistry; carrying
// the flag over would make its destructor release a link it never took. The animation data is
// duplicated, so the two images can change theirs separately.
Image::Image(const Image& other)
    : mParentTexture(other.mParentTexture), mSubRect(other.mSubRect), mLinkRegistered(0),
      mFilePath(other.mFilePath), mWidth(other.mWidth), mHeight(other.mHeight), mNumRows(other.mNumRows),
      mNumCols(other.mNumCols),
      mAnimInfo(other.mAnimInfo ? std::make_unique<ImageAnimInfo>(*other.mAnimInfo) : nullptr),
      mGraphics(other.mGraphics), mRenderTarget(other.mRenderTarget)
{
    // The copy of a sub-image keeps its sub-rectangle, so it shows the same pixels.
}

Image::~Image()
{
    if (mParentTexture && mLinkRegistered)
        ImageLinkRegistry::Get().ReleaseTexture(mParentTexture.get());
}

// A sub-image reports a small fixed size because its pixels belong to the parent; counting them
// here would count them twice.
int Image::GetMemoryUsage()
{
    if (mParentTexture)
        return 88;
    return int(mFilePath.size()) + mWidth * mHeight * 4 + 89;
}

bool Image::FillPolygonOnDevice(const int32_t*, int, const Rect&, const Color&, int, int, int) { return false; }
void Image::do_lock(Lock*, const Rect&, int) {}
void Image::do_unlock(Lock*) {}

// Reads through a lock of one pixel, and gives transparent black when the lock yields no pixel.
// The colour is copied out before the lock ends.
Color Image::do_get_pixel(int x, int y)
{
    Color result(0, 0, 0, 0);
    Lock lock(this, Rect(x, y, 1, 1), 1);
    if (lock.mFirstPixel)
        result = Color(*lock.mFirstPixel);
    return result;
}

void Image::FillRect(const Rect&, const Color&, int) {}

// The outline spans mWidth + 1 by mHeight + 1 pixels: (0, 0, 10, 5) touches columns 0 to 10 and
// rows 0 to 5. The sides cover just rows 1 to 4, so a translucent colour is not laid twice on the
// corners.
void Image::DrawRect(const Rect& r, const Color& color, int drawMode)
{
    FillRect(Rect(r.mX, r.mY, r.mWidth + 1, 1), color, drawMode);
    FillRect(Rect(r.mX, r.mY + r.mHeight, r.mWidth + 1, 1), color, drawMode);
    FillRect(Rect(r.mX, r.mY + 1, 1, r.mHeight - 1), color, drawMode);
    FillRect(Rect(r.mX + r.mWidth, r.mY + 1, 1, r.mHeight - 1), color, drawMode);
}

void Image::ClearRect(const Rect&) {}
void Image::DrawLine(double, double, double, double, const Color&, int) {}
void Image::DrawSmoothLine(double, double, double, double, const Color&, int) {}

void Image::FillSpans(const int32_t* spans, int count, const Color& color, int drawMode)
{
    // A span is three ints in the order row, left, width: 7, 20, 5 fills five pixels of row 7 from
    // column 20.
    for (int i = 0; i < count; ++i)
        FillRect(Rect(spans[3 * i + 1], spans[3 * i], spans[3 * i + 2], 1), color, drawMode);
}

void Image::FillSpansWithCoverage(const int32_t*, int, const Color&, int, const uint8_t*, int, int, int, int) {}
void Image::Blt(Image*, int, int, const Rect&, const Color&, int) {}
void Image::BltAtFloat(Image*, float, float, const Rect&, const Rect&, const Color&, int) {}
void Image::BltWithRotation(Image*, float, float, const Rect&, const Rect&, const Color&, int, double, float,
                            float) {}
void Image::BltScaled(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}
void Image::BltThroughMatrix(Image*, float, float, const Matrix3&, const Rect&, const Color&, int, const Rect&,
                             bool) {}
void Image::BltTexturedTriangles(Image*, const TriVertex*, int, const Rect&, const Color&, int, float, float,
                                 bool) {}
void Image::BltMeshTriangles(Image*, const void*, int, const Rect&, const Color&, int, float, float, bool) {}
void Image::BltFlipped(Image*, int, int, const Rect&, const Color&, int) {}
void Image::BltScaledFlipped(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}
void Image::Create(int, int) {}
bool Image::IsSurfaceReady() { return true; }
void Image::begin_draw() {}
void Image::end_draw() {}
void* Image::GetRenderTargetTexture() { return nullptr; }

// Takes on the rectangle's size but does not check it against the parent or set mLinkRegistered.
void Image::SetSubImage(const ImagePtr& parent, const Rect& rect)
{
    mParentTexture = parent;
    mSubRect = rect;
    mWidth = rect.mWidth;
    mHeight = rect.mHeight;
}

Color Image::GetPixel(int x, int y)
{
    // The clamp comes before the offsets, so a read outside a sub-image repeats its own edge and
    // not a neighbour's pixel. For an 8 by 8 sub-image at (32, 16), (10, -1) becomes (7, 0) and
    // then (39, 16) in the parent.
    x = std::max(0, std::min(x, mWidth - 1));
    y = std::max(0, std::min(y, mHeight - 1));
    Image* top = this;
    while (top->mParentTexture) {
        x += top->mSubRect.mX;
        y += top->mSubRect.mY;
        top = top->mParentTexture.get();
    }
    // Still needed after the clamp: an empty image clamps to 0, and a sub-rectangle may reach past
    // its parent.
    if (x < 0 || y < 0 || x >= top->mWidth || y >= top->mHeight)
        return Color(0, 0, 0, 0);
    return top->do_get_pixel(x, y);
}

// Moves the rectangle into the parent's coordinates at each step up, without clipping it. The lock
// keeps pointing at the image it was made for, which is why unlocking walks the chain again.
void Image::LockArea(Lock* lock, const Rect& rect, int mode)
{
    if (mParentTexture) {
        mParentTexture->LockArea(lock, Rect(rect.mX + mSubRect.mX, rect.mY + mSubRect.mY, rect.mWidth, rect.mHeight),
                                 mode);
        return;
    }
    do_lock(lock, rect, mode);
}

void Image::UnlockTopParent(Lock* lock)
{
    Image* top = this;
    while (top->mParentTexture)
        top = top->mParentTexture.get();
    top->do_unlock(lock);
}

// Goes up one level only, unlike GetPixel and LockArea: a parent that is itself a sub-image is
// returned as it is. The caller's rectangle is changed in place, and a null image comes back as
// null with the rectangle untouched.
Image* ResolveSubImage(Image* image, Rect& rect)
{
    if (image && image->mParentTexture) {
        rect.mX += image->mSubRect.mX;
        rect.mY += image->mSubRect.mY;
        return image->mParentTexture.get();
    }
    return image;
}

} // namespace Pax
