/*
 * Turns drawing calls on the screen, on device images and on render-target images into calls on
 * one shared D3DInterface. Operations with a source image pass through DeviceOps, which resolves
 * sub-images and adds the destination's Graphics. The screen and the render-target images bracket
 * their drawing with begin_draw and end_draw: the first points the device at the image's own
 * texture, the second puts back the target, depth surface and viewport that were bound before.
 * Reading a render-target image copies its texture back to system memory. Two registration
 * functions install hooks for the texture byte count and for software triangles.
 */
#include "framework/d3d/D3dImages.h"

#include <algorithm>
#include <cstring>

#include "c/g/d3d/Resources.h"
#include "corva/Profiler.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/Graphics.h"
#include "framework/raster/SoftRaster.h"
#include "framework/util/Utils.h"

namespace sd = platform::softdev;
namespace d3d = corva::g::d3d;

namespace Pax {

void RegisterTextureDataSize()
{
    // Null counts as 0 bytes, so the function may be asked about an image that holds no texture
    // data.
    SetTextureDataSizeFunc([](const TextureData* data) { return data ? data->mByteTotal : 0; });
}

void RegisterSoftwareTriangles()
{
    // The vertices are handed over below by reinterpret_cast, without a copy, so both structs must
    // lay out their fields alike. The assertion catches a difference in size only; a change in
    // field order has to be made in both by hand.
    static_assert(sizeof(RasterVertex) == sizeof(SoftRaster::PolyVertex), "one vertex layout");
    // Filled before the hook is installed, so the table is ready when the first triangle arrives.
    SoftRaster::InitFillTable();
    SetTriangleRasterizer([](const RasterVertex* vertices, int count, MemoryImage* texture, const Color& colour,
                             int drawMode, const Rect& clip, void* bits, int pitch, int format, bool smooth,
                             bool vertexColors) {
        const SoftRaster::ClipRect c = {clip.mX, clip.mY, clip.mWidth, clip.mHeight};
        SoftRaster::DrawTriangles(reinterpret_cast<const SoftRaster::PolyVertex*>(vertices), count, texture, colour,
                                  drawMode, c, bits, pitch, format, smooth, vertexColors);
    });
}

namespace {

// A sub-image source becomes its parent with the rectangle moved.
MemoryImage* Source(Image* image, Rect& rect)
{
    // Gives null when the resolved image is not a MemoryImage, and the callers then draw nothing.
    // The rectangle is changed in place, which is why the callers pass a local copy of their const
    // source rectangle.
    return dynamic_cast<MemoryImage*>(ResolveSubImage(image, rect));
}

// The drawing operations shared by the screen image and the device images:
// each hands its work to the interface with the destination's context.
struct DeviceOps {
    // Both pointers are borrowed. The struct is built as a temporary for one drawing call and
    // keeps nothing between calls.
    Image* self;
    D3DInterface* iface;
    Graphics* g() const { return self->GetGraphics(); }

    void Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode) const
    {
        Rect src = srcRect;
        MemoryImage* image = Source(source, src);
        if (!image)
            return;
        // Clips in whole pixels against the destination image. The size comes from src after
        // Source has run, since resolving a sub-image may have altered the rectangle.
        const Rect dest = Rect(x, y, src.mWidth, src.mHeight).Intersection(Rect(0, 0, self->mWidth, self->mHeight));
        if (dest.mWidth <= 0 || dest.mHeight <= 0)
            return;
        // Moves the source origin by as much as clipping moved the destination, so the visible
        // pixels stay in place. With x = -10 and a source at 5 that is 32 wide, dest starts at 0
        // and is 22 wide, and the source starts at 5 + 0 + 10 = 15.
        const Rect moved(src.mX + dest.mX - x, src.mY + dest.mY - y, dest.mWidth, dest.mHeight);
        image->mDrawn = 1;
        iface->Blt(image, float(dest.mX), float(dest.mY), moved, color, drawMode, g(), false);
    }
    void BltAtFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                    int drawMode) const
    {
        Rect src = srcRect;
        MemoryImage* image = Source(source, src);
        if (!image)
            return;
        image->mDrawn = 1;
        const DoubleRect full(x, y, src.mWidth, src.mHeight);
        // The intersection is taken in doubles because x and y may be fractional. At x = 1.5 with
        // a width of 10 and a clip from 0 to 8, the cut is 6.5 wide, so the clipping call is used.
        const DoubleRect cut = full.Intersection(DoubleRect(clip.mX, clip.mY, clip.mWidth, clip.mHeight));
        // An unchanged size means the clip cuts nothing off, and the plain blit will do. If the
        // cut is empty, neither branch draws.
        if (cut.mWidth == full.mWidth && cut.mHeight == full.mHeight)
            iface->Blt(image, x, y, src, color, drawMode, g(), true);
        else if (cut.mWidth > 0 && cut.mHeight > 0)
            iface->BltClipF(image, x, y, src, clip, color, drawMode, g());
    }
    void BltWithRotation(Image* source, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                         int drawMode, double angle, float cx, float cy) const
    {
        Rect src = srcRect;
        if (MemoryImage* image = Source(source, src)) {
            image->mDrawn = 1;
            iface->BltRotated(image, x, y, &clip, color, drawMode, angle, cx, cy, src, g());
        }
    }
    // Serves both BltScaled and BltScaledFlipped of the two image classes; mirror is all that
    // differs between them.
    void BltScaled(Image* source, const Rect& dest, const Rect& srcRect, const Rect& clip, const Color& color,
                   int drawMode, bool fast, bool mirror) const
    {
        Rect src = srcRect;
        if (MemoryImage* image = Source(source, src)) {
            image->mDrawn = 1;
            iface->BltStretched(image, dest, src, &clip, color, drawMode, fast, g(), mirror);
        }
    }
    void BltThroughMatrix(Image* source, float x, float y, const Matrix3& m, const Rect& clip, const Color& color,
                          int drawMode, const Rect& srcRect, bool smooth) const
    {
        Rect src = srcRect;
        if (MemoryImage* image = Source(source, src)) {
            image->mDrawn = 1;
            iface->BltTransformed(image, &clip, color, drawMode, src, m, smooth, g(), x, y, true);
        }
    }
    void BltFlipped(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode) const
    {
        Rect src = srcRect;
        if (MemoryImage* image = Source(source, src))
            iface->BltMirror(image, float(x), float(y), src, color, drawMode, g(), false);
    }
    // Offsets and scales of both texture sets for sub-image sources.
    void Sets(Image* texture, float* sets) const
    {
        // Writes offset x, offset y, scale x and scale y as fractions of the parent texture. A 64
        // by 32 part at (128, 64) of a 256 by 128 parent gives 0.5, 0.5, 0.25, 0.25. An image
        // without a parent, or null, gets 0, 0, 1, 1, which leaves its coordinates as they are.
        auto one = [](Image* image, float* s) {
            s[0] = s[1] = 0;
            s[2] = s[3] = 1;
            if (image && image->mParentTexture) {
                const float pw = float(image->mParentTexture->mWidth), ph = float(image->mParentTexture->mHeight);
                s[0] = float(image->mSubRect.mX) / pw;
                s[1] = float(image->mSubRect.mY) / ph;
                s[2] = float(image->mSubRect.mWidth) / pw;
                s[3] = float(image->mSubRect.mHeight) / ph;
            }
        };
        // The array must hold eight floats: the first four belong to the main texture, the last
        // four to the second texture of the Graphics.
        one(texture, sets);
        Graphics* gr = g();
        one(gr ? gr->mSecondTexture : nullptr, sets + 4);
        // The swap to the parent must follow the call above, which reads the sub-rectangle from
        // the child. After it the child can no longer be reached through mSecondTexture. The
        // pointer is not owning; the child's mParentTexture holds the parent.
        if (gr && gr->mSecondTexture && gr->mSecondTexture->mParentTexture)
            gr->mSecondTexture = gr->mSecondTexture->mParentTexture.get();
    }
    void Triangles(Image* texture, const TriVertex* v, int n, const Color& color, int drawMode, float tx, float ty,
                   bool smooth) const
    {
        float sets[8];
        // Sets needs the texture as passed in, before Source replaces a sub-image by its parent;
        // the parent alone would not tell where the part lies.
        Sets(texture, sets);
        // Only there to satisfy Source. Triangles carry their own texture coordinates, so the
        // place of a sub-image travels in sets and this rectangle is not read again.
        Rect r;
        if (MemoryImage* image = Source(texture, r)) {
            image->mDrawn = 1;
            iface->DrawTrianglesTex(v, n, color, drawMode, image, g(), tx, ty, smooth, sets);
        }
    }
    void Mesh(Image* texture, const void* v, int n, const Color& color, int drawMode, bool smooth) const
    {
        float sets[8];
        Sets(texture, sets);
        Rect r;
        if (MemoryImage* image = Source(texture, r)) {
            image->mDrawn = 1;
            // The untyped pointer has to point at MeshInputVertex data; nothing checks this at run
            // time.
            iface->DrawMeshTriangles(static_cast<const MeshInputVertex*>(v), n, color, drawMode, image, g(), smooth,
                                     sets);
        }
    }
};

}  // namespace

// ---------------------------------------------------------------- screen

D3dScreenImage::D3dScreenImage(D3DInterface* iface) : MemoryImage(static_cast<AppHost*>(nullptr)), mInterface(iface) {}

D3dScreenImage::~D3dScreenImage()
{
    mSavedTarget.reset();
    mSavedDepth.reset();
    ReleaseRenderTarget();
}

// Builds the helper afresh for each call, so it picks up the current mInterface and leaves no
// state behind.
#define SCREEN_OPS DeviceOps{this, mInterface}

bool D3dScreenImage::FillPolygonOnDevice(const int32_t* points, int count, const Rect& clip, const Color& color,
                                         int drawMode, int offsetX, int offsetY)
{
    mInterface->FillPolygon(points, count, &clip, color, drawMode, offsetX, offsetY, GetGraphics());
    // True reports that the polygon went to the interface. D3DImage returns false instead when it
    // has no interface.
    return true;
}
// Locking the screen leaves the Lock untouched, so it gives no access to pixels, and there is
// nothing to undo in do_unlock.
void D3dScreenImage::do_lock(Lock*, const Rect&, int) {}
void D3dScreenImage::do_unlock(Lock*) {}
Color D3dScreenImage::do_get_pixel(int x, int y) { return Image::do_get_pixel(x, y); }
void D3dScreenImage::FillRect(const Rect& rect, const Color& color, int drawMode)
{
    mInterface->FillRect(rect, color, drawMode, GetGraphics());
}
void D3dScreenImage::ClearRect(const Rect&) {}
void D3dScreenImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    mInterface->DrawLine(x1, y1, x2, y2, color, drawMode, GetGraphics());
}
void D3dScreenImage::DrawSmoothLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    mInterface->DrawLine(x1, y1, x2, y2, color, drawMode, GetGraphics());
}
void D3dScreenImage::FillSpansWithCoverage(const int32_t* spans, int count, const Color& color, int reserved,
                                           const uint8_t* coverage, int originX, int originY, int stride,
                                           int reserved2)
{
    // Has to come first, because the bounds below start from the first span.
    if (count <= 0 || !spans)
        return;
    // Spans are triples of row, first column and length. The bounds are inclusive, hence the - 1:
    // a span {5, 10, 4} covers columns 10 to 13.
    int x0 = spans[1], x1 = spans[1] + spans[2] - 1, y0 = spans[0], y1 = spans[0];
    for (int i = 0; i < count; ++i) {
        y0 = std::min(y0, spans[3 * i]);
        y1 = std::max(y1, spans[3 * i]);
        x0 = std::min(x0, spans[3 * i + 1]);
        x1 = std::max(x1, spans[3 * i + 1] + spans[3 * i + 2] - 1);
    }
    // Spans without length end here: {5, 10, 0} gives x1 = 9, which is less than x0 = 10.
    if (x1 < x0 || y1 < y0)
        return;
    // The caller's spans are const, so a copy is shifted to put the bounding box at (0, 0). {5,
    // 10, 4} and {6, 8, 3} have the box origin (8, 5) and become {0, 2, 4} and {1, 0, 3} in a 6 by
    // 2 image.
    std::vector<int32_t> moved(spans, spans + size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
        moved[3 * i] -= y0;
        moved[3 * i + 1] -= x0;
    }
    MemoryImage temp;
    temp.Create(x1 - x0 + 1, y1 - y0 + 1);
    // Fills the spans in memory. The coverage origin moves by the same x0 and y0 as the spans, so
    // a pixel still meets the coverage value it had in screen coordinates.
    temp.MemoryImage::FillSpansWithCoverage(moved.data(), count, color, reserved, coverage, originX - x0,
                                            originY - y0, stride, reserved2);
    // White is passed because the colour already went into the pixels of temp. The blit also cuts
    // off what lies outside the screen.
    Blt(&temp, x0, y0, Rect(0, 0, temp.mWidth, temp.mHeight), Color::White, 0);
    // Must run while temp still exists: the blit handed its address to the interface, and temp is
    // destroyed when this function returns.
    mInterface->RemoveImageData(&temp);
}
void D3dScreenImage::Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    SCREEN_OPS.Blt(source, x, y, srcRect, color, drawMode);
}
void D3dScreenImage::BltAtFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                                const Color& color, int drawMode)
{
    SCREEN_OPS.BltAtFloat(source, x, y, srcRect, clip, color, drawMode);
}
void D3dScreenImage::BltWithRotation(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                                     const Color& color, int drawMode, double angle, float cx, float cy)
{
    SCREEN_OPS.BltWithRotation(source, x, y, srcRect, clip, color, drawMode, angle, cx, cy);
}
void D3dScreenImage::BltScaled(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                               const Color& color, int drawMode, bool fastStretch)
{
    SCREEN_OPS.BltScaled(source, destRect, srcRect, clip, color, drawMode, fastStretch, false);
}
void D3dScreenImage::BltThroughMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                                      const Color& color, int drawMode, const Rect& srcRect, bool smooth)
{
    SCREEN_OPS.BltThroughMatrix(source, x, y, matrix, clip, color, drawMode, srcRect, smooth);
}
void D3dScreenImage::BltTexturedTriangles(Image* texture, const TriVertex* vertices, int triangleCount, const Rect&,
                                          const Color& color, int drawMode, float offsetX, float offsetY, bool smooth)
{
    SCREEN_OPS.Triangles(texture, vertices, triangleCount, color, drawMode, offsetX, offsetY, smooth);
}
void D3dScreenImage::BltMeshTriangles(Image* texture, const void* meshVertices, int triangleCount, const Rect&,
                                      const Color& color, int drawMode, float, float, bool smooth)
{
    SCREEN_OPS.Mesh(texture, meshVertices, triangleCount, color, drawMode, smooth);
}
void D3dScreenImage::BltFlipped(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    SCREEN_OPS.BltFlipped(source, x, y, srcRect, color, drawMode);
}
void D3dScreenImage::BltScaledFlipped(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                      const Color& color, int drawMode, bool fastStretch)
{
    SCREEN_OPS.BltScaled(source, destRect, srcRect, clip, color, drawMode, fastStretch, true);
}

void D3dScreenImage::Create(int width, int height)
{
    // Only the size and the presentation rectangle are set; no pixel buffer is made here. An
    // existing render target is kept as it is, so it must go through ReleaseRenderTarget before
    // begin_draw can make one of the new size.
    mWidth = width;
    mHeight = height;
    mPresentLeft = 0;
    mPresentTop = 0;
    mPresentRight = mInterface->mWindowWidth;
    mPresentBottom = mInterface->mWindowHeight;
}

void D3dScreenImage::CreateRenderTarget()
{
    // At equal sizes no stretching is needed. mTarget stays null, begin_draw and end_draw return
    // early, and drawing goes to the target already bound on the device.
    if (mWidth == mInterface->mWindowWidth && mHeight == mInterface->mWindowHeight)
        return;
    d3d::Device* d = mInterface->GetDevice();
    if (!d->d3d_device() || mWidth <= 0 || mHeight <= 0)
        return;
    mTarget = d->create_direct3d_texture(uint32_t(mWidth), uint32_t(mHeight), sd::fmt::x8r8g8b8, 1,
                                         sd::usage_render_target, sd::pool_default);
    mViewport = sd::Viewport{0, 0, uint32_t(mWidth), uint32_t(mHeight), 0.0f, 1.0f};
}

void D3dScreenImage::begin_draw()
{
    if (!mTarget)
        CreateRenderTarget();
    if (!mTarget)
        return;
    d3d::Device* d = mInterface->GetDevice();
    // The surface comes with a reference of its own, which end_draw releases.
    mTarget->surface_level(0, &mTargetSurface);
    // The three saves must come before the new target is bound, or end_draw would restore this
    // image's own surface instead of the previous one.
    mSavedViewport = d->viewport();
    mSavedTarget = d->render_target(0);
    mSavedDepth = d->depth_stencil_surface();
    d->set_render_target(mTargetSurface, static_cast<sd::Surface*>(nullptr));
    // Set after the target, since binding a render target in Direct3D 9 resets the viewport to the
    // full surface.
    d->set_viewport(mViewport);
    mInterface->ApplyGraphicsState(GetGraphics());
    mInterface->BeginFrame();
}

void D3dScreenImage::end_draw()
{
    // mTargetSurface is set only between begin_draw and end_draw, so a call without a matching
    // begin_draw changes nothing.
    if (!mTarget || !mTargetSurface)
        return;
    d3d::Device* d = mInterface->GetDevice();
    d->set_render_target(mSavedTarget ? mSavedTarget->surface : nullptr,
                         mSavedDepth ? mSavedDepth->surface : nullptr);
    d->set_viewport(mSavedViewport);
    // Dropped at once so that the image does not keep the previous target and depth surface alive
    // between frames.
    mSavedTarget.reset();
    mSavedDepth.reset();
    mTargetSurface->release();
    mTargetSurface = nullptr;
    mInterface->EndFrame();
}

void D3dScreenImage::CopyToBackBuffer()
{
    if (!mTarget)
        return;
    d3d::Device* d = mInterface->GetDevice();
    sd::Surface* level = nullptr;
    mTarget->surface_level(0, &level);
    // The destination is whatever target is bound now, so this belongs after end_draw has put the
    // back buffer back. Between begin_draw and end_draw it would find the image's own surface
    // here.
    std::shared_ptr<d3d::Surface> back = d->render_target(0);
    if (level && back && back->surface) {
        const sd::Rect dest{mPresentLeft, mPresentTop, mPresentRight, mPresentBottom};
        // The null source rectangle takes the whole virtual screen. The destination rectangle is
        // given by its edges, and Create sets it to the full window.
        CheckDXError(d->d3d_device()->stretch_rect(level, nullptr, back->surface, &dest, 2), "");
    }
    if (level)
        level->release();
}

void D3dScreenImage::ReleaseRenderTarget()
{
    // The level surface goes before the texture it belongs to. Pointers are cleared, so a second
    // call does nothing and the next begin_draw can make a new target.
    if (mTargetSurface) {
        mTargetSurface->release();
        mTargetSurface = nullptr;
    }
    if (mTarget) {
        mTarget->release();
        mTarget = nullptr;
    }
    mSavedTarget.reset();
    mSavedDepth.reset();
}

// ---------------------------------------------------------------- device images

D3DImage::D3DImage(AppHost* app, D3DInterface* iface) : MemoryImage(app), mInterface(iface) {}

#define IMAGE_OPS DeviceOps{this, mInterface}

bool D3DImage::FillPolygonOnDevice(const int32_t* points, int count, const Rect& clip, const Color& color,
                                   int drawMode, int offsetX, int offsetY)
{
    // Without an interface the polygon is reported as not drawn. The other drawing operations of
    // this class do nothing in that case.
    if (!mInterface)
        return false;
    mInterface->FillPolygon(points, count, &clip, color, drawMode, offsetX, offsetY, GetGraphics());
    return true;
}
void D3DImage::FillRect(const Rect& rect, const Color& color, int drawMode)
{
    if (mInterface)
        mInterface->FillRect(rect, color, drawMode, GetGraphics());
}
void D3DImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    if (mInterface)
        mInterface->DrawLine(x1, y1, x2, y2, color, drawMode, GetGraphics());
}
void D3DImage::DrawSmoothLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    DrawLine(x1, y1, x2, y2, color, drawMode);
}
void D3DImage::Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    if (mInterface)
        IMAGE_OPS.Blt(source, x, y, srcRect, color, drawMode);
}
void D3DImage::BltAtFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                          int drawMode)
{
    if (mInterface)
        IMAGE_OPS.BltAtFloat(source, x, y, srcRect, clip, color, drawMode);
}
void D3DImage::BltWithRotation(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                               const Color& color, int drawMode, double angle, float cx, float cy)
{
    if (mInterface)
        IMAGE_OPS.BltWithRotation(source, x, y, srcRect, clip, color, drawMode, angle, cx, cy);
}
void D3DImage::BltScaled(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                         const Color& color, int drawMode, bool fastStretch)
{
    if (mInterface)
        IMAGE_OPS.BltScaled(source, destRect, srcRect, clip, color, drawMode, fastStretch, false);
}
void D3DImage::BltThroughMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                                const Color& color, int drawMode, const Rect& srcRect, bool smooth)
{
    if (mInterface)
        IMAGE_OPS.BltThroughMatrix(source, x, y, matrix, clip, color, drawMode, srcRect, smooth);
}
void D3DImage::BltTexturedTriangles(Image* texture, const TriVertex* vertices, int triangleCount, const Rect&,
                                    const Color& color, int drawMode, float offsetX, float offsetY, bool smooth)
{
    if (mInterface)
        IMAGE_OPS.Triangles(texture, vertices, triangleCount, color, drawMode, offsetX, offsetY, smooth);
}
void D3DImage::BltMeshTriangles(Image* texture, const void* meshVertices, int triangleCount, const Rect&,
                                const Color& color, int drawMode, float, float, bool smooth)
{
    if (mInterface)
        IMAGE_OPS.Mesh(texture, meshVertices, triangleCount, color, drawMode, smooth);
}
void D3DImage::BltFlipped(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    if (mInterface)
        IMAGE_OPS.BltFlipped(source, x, y, srcRect, color, drawMode);
}
void D3DImage::BltScaledFlipped(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                const Color& color, int drawMode, bool fastStretch)
{
    if (mInterface)
        IMAGE_OPS.BltScaled(source, destRect, srcRect, clip, color, drawMode, fastStretch, true);
}

// ---------------------------------------------------------------- render-target images

RTImage::RTImage(D3DInterface* iface) : D3DImage(nullptr, iface) { mPremultipliedAlpha = 1; }

RTImage::~RTImage()
{
    // Inside a destructor the virtual call reaches RTImage's own cleanup, even for a derived
    // object. It frees the device objects first; then the interface forgets the image, whose
    // address is about to become invalid.
    cleanup();
    if (mInterface)
        mInterface->RemoveRTImage(this);
    if (mInterface)
        mInterface->RemoveImageData(this);
}

namespace {
// The tests run from left to right, so a missing interface or wrapper device is caught before it
// is used to reach the real device.
bool Ready(D3DInterface* iface) { return iface && iface->GetDevice() && iface->GetDevice()->d3d_device(); }
}  // namespace

void RTImage::Create(int width, int height)
{
    corva::ProfileScope scope("RTImage:Create");
    // Without a device nothing is stored, not even the size.
    if (!Ready(mInterface))
        return;
    mWidth = width;
    mHeight = height;
    d3d::Device* d = mInterface->GetDevice();
    if (width > 0 && height > 0)
        mTarget = d->create_direct3d_texture(uint32_t(width), uint32_t(height), sd::fmt::a8r8g8b8, 1,
                                             sd::usage_render_target, sd::pool_default);
    // Clamped before the cast, because a negative int would turn into a huge unsigned size.
    // Creating the image sets the viewport back to the full target.
    mViewport = sd::Viewport{0, 0, uint32_t(std::max(width, 0)), uint32_t(std::max(height, 0)), 0.0f, 1.0f};
    MemoryImage::Create(width, height);
    // An image without a texture, as with a width or height of 0, is not registered with the
    // interface.
    if (mTarget)
        mInterface->AddRTImage(this);
    // The qualified call gets the memory buffer without reading the target back, as the override
    // would.
    MemoryImage::GetBits();
}

void RTImage::SetViewport(int x, int y, int width, int height, float minZ, float maxZ)
{
    if (!Ready(mInterface) || !mTarget)
        return;
    // Negative values become 0 and the rest stays: x = -5 with a width of 20 gives x = 0 and a
    // width of 20. The viewport is kept and begin_draw applies it again, until Create resets it.
    mViewport = sd::Viewport{uint32_t(std::max(x, 0)), uint32_t(std::max(y, 0)), uint32_t(std::max(width, 0)),
                             uint32_t(std::max(height, 0)), minZ, maxZ};
    mInterface->GetDevice()->set_viewport(mViewport);
}

void RTImage::begin_draw()
{
    corva::ProfileScope scope("RTImage:begin_draw");
    if (!Ready(mInterface))
        return;
    // After cleanup the size is still known, so the target can be made again here.
    if (!mTarget)
        Create(mWidth, mHeight);
    if (!mTarget)
        return;
    d3d::Device* d = mInterface->GetDevice();
    mTarget->surface_level(0, &mTargetSurface);
    mSavedViewport = d->viewport();
    mSavedTarget = d->render_target(0);
    mSavedDepth = d->depth_stencil_surface();
    d->set_render_target(mTargetSurface, static_cast<sd::Surface*>(nullptr));
    d->set_viewport(mViewport);
    mInterface->ApplyGraphicsState(GetGraphics());
    mInterface->BeginFrame();
    // Drawing starts from pixels that are all 0, so nothing from an earlier pass remains. The
    // clear must follow the binding of the target and viewport, or it would hit the previous
    // surface.
    d->clear(0, nullptr, sd::clear_target, 0, 0, 1.0f);
    // The slots follow the order of ids below and in end_draw; the three places have to be changed
    // together.
    mSavedStates[0] = d->render_states[206];
    mSavedStates[1] = d->render_states[209];
    mSavedStates[2] = d->render_states[171];
    // mBlendOp is read only here, so a new value takes effect at the next begin_draw. States that
    // already match are not sent to the device again.
    const uint32_t wanted[3] = {1, 5, mBlendOp};
    const uint32_t ids[3] = {206, 209, 171};
    for (int i = 0; i < 3; ++i)
        if (d->render_states[ids[i]] != wanted[i])
            d->set_render_state(ids[i], wanted[i]);
}

void RTImage::end_draw()
{
    corva::ProfileScope scope("RTImage:end_draw");
    if (!Ready(mInterface) || !mTargetSurface)
        return;
    d3d::Device* d = mInterface->GetDevice();
    const uint32_t ids[3] = {206, 209, 171};
    // Compares with the current values, so a state that drawing changed in the meantime is
    // restored as well.
    for (int i = 0; i < 3; ++i)
        if (d->render_states[ids[i]] != mSavedStates[i])
            d->set_render_state(ids[i], mSavedStates[i]);
    mInterface->EndFrame();
    d->set_render_target(mSavedTarget ? mSavedTarget->surface : nullptr,
                         mSavedDepth ? mSavedDepth->surface : nullptr);
    d->set_viewport(mSavedViewport);
    mTargetSurface->release();
    mTargetSurface = nullptr;
    mSavedTarget.reset();
    mSavedDepth.reset();
    // Comes last, when the texture holds the finished drawing and the device is back on its former
    // target.
    OnBitsChanged();
}

void RTImage::do_lock(Lock* lock, const Rect& rect, int mode)
{
    corva::ProfileScope scope("RTImage:do_lock");
    if (!Ready(mInterface) || !mTarget) {
        MemoryImage::do_lock(lock, rect, mode);
        return;
    }
    // The pixels are a copy of the render target: a lock that asks to write
    // gets nothing rather than a copy whose writes would be lost.
    if (mode != 1 || mLockSurface)
        return;
    d3d::Device* d = mInterface->GetDevice();
    if (!mReadBack)
        mReadBack = d->create_direct3d_texture(uint32_t(mWidth), uint32_t(mHeight), sd::fmt::a8r8g8b8, 1, 0,
                                               sd::pool_system);
    if (!mReadBack)
        return;
    sd::Surface* from = nullptr;
    mTarget->surface_level(0, &from);
    mReadBack->surface_level(0, &mLockSurface);
    {
        corva::ProfileScope copy("RTImage:do_lock:CopyRects");
        CheckDXError(d->d3d_device()->get_render_target_data(from, mLockSurface), "");
    }
    sd::LockedRect locked;
    // Turns a position and size into edges: (10, 20) with 30 by 40 becomes 10, 20, 40, 60. The
    // returned pointer is the rectangle's first pixel, not the image's.
    const sd::Rect r{rect.mX, rect.mY, rect.mX + rect.mWidth, rect.mY + rect.mHeight};
    {
        corva::ProfileScope lockScope("RTImage:do_lock:LockRect");
        // CheckDXError returns true on failure. The surface is then dropped, so mLockSurface being
        // set means that a lock is open, and do_unlock relies on that.
        if (CheckDXError(mLockSurface->lock_rect(locked, &r, sd::lock_read_only), "")) {
            mLockSurface->release();
            mLockSurface = nullptr;
        } else {
            lock->mFirstPixel = static_cast<uint32_t*>(locked.bits);
            lock->mPitch = locked.pitch;
            lock->mRect = rect;
        }
    }
    if (from)
        from->release();
    // mLockSurface has its own reference, which keeps the texture's memory alive until do_unlock.
    // The copy therefore lives for one lock, and the next lock makes a new one.
    mReadBack->release();
    mReadBack = nullptr;
}

void RTImage::do_unlock(Lock* lock)
{
    // No open surface means do_lock did not lock the copy, as when it fell back to the memory
    // image, so the base class finishes the unlock.
    if (!mLockSurface) {
        MemoryImage::do_unlock(lock);
        return;
    }
    mLockSurface->unlock_rect();
    mLockSurface->release();
    mLockSurface = nullptr;
}

Color RTImage::do_get_pixel(int x, int y) { return Image::do_get_pixel(x, y); }

uint32_t* RTImage::GetBits()
{
    corva::ProfileScope scope("RTImage:GetBits");
    if (!Ready(mInterface) || !mTarget)
        return MemoryImage::GetBits();
    uint32_t* bits = MemoryImage::GetBits();
    // Each call copies the whole target back, which is slow, so keep the pointer rather than
    // calling this per pixel. If the lock yields nothing, the buffer is returned with its earlier
    // contents.
    Lock lock(this, Rect(0, 0, mWidth, mHeight), 1);
    if (lock.mFirstPixel) {
        // Copied row by row because the buffer is packed while the device may pad its rows. At a
        // width of 100 a row has 400 bytes, but the pitch may be larger.
        for (int y = 0; y < mHeight; ++y)
            std::memcpy(bits + size_t(y) * size_t(mWidth),
                        reinterpret_cast<const uint8_t*>(lock.mFirstPixel) + size_t(y) * size_t(lock.mPitch),
                        size_t(mWidth) * 4);
    }
    return bits;
}

void RTImage::cleanup()
{
    corva::ProfileScope scope("RTImage:cleanup");
    // An open lock is closed before its surface is released. mWidth and mHeight are left alone,
    // since begin_draw needs them to make the target again.
    if (mLockSurface) {
        CheckDXError(mLockSurface->unlock_rect(), "");
        mLockSurface->release();
        mLockSurface = nullptr;
    }
    if (mTargetSurface) {
        mTargetSurface->release();
        mTargetSurface = nullptr;
    }
    // These may refer to surfaces of the device itself, so they must be let go along with the
    // image's own objects before the device can be reset.
    mSavedTarget.reset();
    mSavedDepth.reset();
    if (mReadBack) {
        mReadBack->release();
        mReadBack = nullptr;
    }
    if (mTarget) {
        mTarget->release();
        mTarget = nullptr;
    }
}

}  // namespace Pax
