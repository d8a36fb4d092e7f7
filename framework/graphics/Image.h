#pragma once
// The image interface every drawing path shares: an image may be a rectangle of
// a parent texture, in which case only the parent holds pixels.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Color.h"

namespace Pax {

class Graphics;
class Image;
class Matrix3;
using ImagePtr = std::shared_ptr<Image>;

// How an image's cels are played.
class ImageAnimInfo {
public:
    int32_t mAnimType = 0;  // 0 none, 1 once, 2 pingpong, 3 loop
    int32_t mFrameDelay = 1;
    int32_t mNumCels = 1;
    std::vector<int32_t> mPerFrameDelay;
    std::vector<int32_t> mFrameMap;
    int32_t mTotalAnimTime = 0;

    void Compute(int cels, int beginDelay, int endDelay);
};

// The vertex of the textured triangle blits.
struct TriVertex {
    float x, y, z, rhw, u, v, u2, v2;
    uint32_t color;
};

class Image {
public:
    // A window of locked pixels.
    class Lock {
    public:
        Lock(Image* image, const Rect& rect, int mode);
        virtual ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Image* mImage;
        Rect mRect;
        int32_t mMode;  // 1 read only; 0, 2, 3 the caller may write
        uint32_t* mFirstPixel;
        int32_t mPitch;  // bytes
    };

    Image();
    Image(const Image& other);
    Image& operator=(const Image&) = delete;

    virtual ~Image();
    virtual int GetMemoryUsage();
    virtual bool FillPolygonOnDevice(const int32_t* points, int count, const Rect& clip, const Color& color,
                                     int drawMode, int offsetX, int offsetY);
    virtual void do_lock(Lock* lock, const Rect& rect, int mode);
    virtual void do_unlock(Lock* lock);
    virtual Color do_get_pixel(int x, int y);
    virtual void FillRect(const Rect& rect, const Color& color, int drawMode);
    virtual void DrawRect(const Rect& rect, const Color& color, int drawMode);
    virtual void ClearRect(const Rect& rect);
    virtual void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode);
    virtual void DrawSmoothLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode);
    virtual void FillSpans(const int32_t* spans, int count, const Color& color, int drawMode);
    virtual void FillSpansWithCoverage(const int32_t* spans, int count, const Color& color, int reserved,
                                       const uint8_t* coverage, int originX, int originY, int stride,
                                       int reserved2);
    virtual void Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode);
    virtual void BltAtFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                            const Color& color, int drawMode);
    virtual void BltWithRotation(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                                 const Color& color, int drawMode, double angle, float centerX, float centerY);
    virtual void BltScaled(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                           const Color& color, int drawMode, bool fastStretch);
    virtual void BltThroughMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                                  const Color& color, int drawMode, const Rect& srcRect, bool smooth);
    virtual void BltTexturedTriangles(Image* texture, const TriVertex* vertices, int triangleCount,
                                      const Rect& clip, const Color& color, int drawMode, float offsetX,
                                      float offsetY, bool smooth);
    virtual void BltMeshTriangles(Image* texture, const void* meshVertices, int triangleCount, const Rect& clip,
                                  const Color& color, int drawMode, float offsetX, float offsetY, bool smooth);
    virtual void BltFlipped(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode);
    virtual void BltScaledFlipped(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                  const Color& color, int drawMode, bool fastStretch);
    virtual void Create(int width, int height);
    virtual bool IsSurfaceReady();
    virtual void begin_draw();
    virtual void end_draw();
    virtual void* GetRenderTargetTexture();
    // Whether this is the screen image of the 3D back end (the context sets its
    // 3D destination flag from this; the back end's screen image answers true).
    virtual bool IsD3dScreenImage() const { return false; }

    void SetSubImage(const ImagePtr& parent, const Rect& rect);
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    Graphics* GetGraphics() const { return mGraphics; }
    void SetGraphics(Graphics* g) { mGraphics = g; }
    // The pixel at (x, y) clamped into the image; sub-images read their topmost parent.
    Color GetPixel(int x, int y);
    void LockArea(Lock* lock, const Rect& rect, int mode);
    void UnlockTopParent(Lock* lock);

    ImagePtr mParentTexture;
    Rect mSubRect;
    uint8_t mLinkRegistered = 0;
    std::string mFilePath;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mNumRows = 1;
    int32_t mNumCols = 1;
    std::unique_ptr<ImageAnimInfo> mAnimInfo;
    Graphics* mGraphics = nullptr;
    uint8_t mRenderTarget = 0;
    // Set when the image was drawn (as a source) by software or device drawing.
    uint8_t mDrawn = 0;
};

// Replaces a sub-image by its parent (one level), moving the rect's origin.
Image* ResolveSubImage(Image* image, Rect& rect);

} // namespace Pax
