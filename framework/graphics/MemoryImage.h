#pragma once

#include <cstdint>
#include <mutex>

#include "framework/graphics/Image.h"

namespace Pax {

class AppHost;
struct TextureData;

// The fields of a device pixel format that the native buffers use.
struct PixelFormatDesc {
    uint32_t mRedMask = 0xFF0000, mGreenMask = 0xFF00, mBlueMask = 0xFF;
    int mRedBits = 8, mGreenBits = 8, mBlueBits = 8;
    int mRedShift = 16, mGreenShift = 8, mBlueShift = 0;
};

// The device texture data's byte total; null data counts 0 (set by the 3D back end).
using TextureDataSizeFunc = int (*)(const TextureData*);
void SetTextureDataSizeFunc(TextureDataSizeFunc func);

// Draws a triangle strip of (x, y, u, v, colour) vertices in software; set by
// the program from the software rasterizer (a library above this one).
struct RasterVertex {
    float x, y, u, v;
    uint32_t colour;
};
using TriangleRasterFunc = void (*)(const RasterVertex* vertices, int count, class MemoryImage* texture,
                                    const Color& colour, int drawMode, const Rect& clip, void* bits, int pitch,
                                    int format, bool smooth, bool vertexColors);
void SetTriangleRasterizer(TriangleRasterFunc func);

// An image whose 32-bit ARGB pixels (0xAARRGGBB, row after row) live in memory.
class MemoryImage : public Image {
public:
    MemoryImage();
    // An image registered with the application: its device data is made and
    // dropped with the device. The destructor unregisters it.
    explicit MemoryImage(AppHost* app);
    MemoryImage(const MemoryImage& other);
    MemoryImage& operator=(const MemoryImage&) = delete;
    ~MemoryImage() override;

    int GetMemoryUsage() override;
    void do_lock(Lock* lock, const Rect& rect, int mode) override;
    void do_unlock(Lock* lock) override;
    Color do_get_pixel(int x, int y) override;
    void ClearRect(const Rect& rect) override;
    void Create(int width, int height) override;

    // Software drawing.
    void FillRect(const Rect& rect, const Color& color, int drawMode) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void DrawSmoothLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void FillSpansWithCoverage(const int32_t* spans, int count, const Color& color, int reserved,
                               const uint8_t* coverage, int originX, int originY, int stride,
                               int reserved2) override;
    void Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
    void BltFlipped(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
    void BltAtFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                    int drawMode) override;
    void BltWithRotation(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                         const Color& color, int drawMode, double angle, float centerX, float centerY) override;
    void BltScaled(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip, const Color& color,
                   int drawMode, bool fastStretch) override;
    void BltThroughMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                          const Color& color, int drawMode, const Rect& srcRect, bool smooth) override;
    void BltTexturedTriangles(Image* texture, const TriVertex* vertices, int triangleCount, const Rect& clip,
                              const Color& color, int drawMode, float offsetX, float offsetY,
                              bool smooth) override;

    virtual uint32_t* GetNativeAlphaData(const PixelFormatDesc& desc);
    virtual uint8_t* GetRLAlphaData();
    virtual uint8_t* GetRLAdditiveData(const PixelFormatDesc& desc);
    virtual void PurgeBits();
    virtual void FreeDerivedBuffers();
    virtual void FreeDeviceTexture();
    virtual void FreeAllDerivedData();
    virtual void RebuildPalette();
    // The bits changed: derived buffers go, the change counter rises, alpha flags are rescanned.
    virtual void OnBitsChanged();
    // Rescans the alpha flags when a scan is pending and they were not set explicitly.
    virtual void UpdateAlphaFlags();
    virtual void FreeDeviceBuffers();
    virtual void Clear();
    // Copies width * height pixels in; with commit the alpha flags are brought up to date.
    virtual void SetBits(const uint32_t* source, int width, int height, bool commit);
    // The pixels: purged bits are restored; an image without bits gets new zero-filled ones.
    virtual uint32_t* GetBits();
    // Sets both alpha flags explicitly; later changes of the bits do not rescan them.
    virtual void SetAlphaFlags(bool hasTransparency, bool hasAlpha);
    virtual void SetVolatile(bool isVolatile) { mVolatile = isVolatile ? 1 : 0; }
    virtual bool ConvertToPalette();

    std::recursive_mutex mImageLock;
    uint32_t* mBits;        // width * height + 1 entries (the last is a guard word), or null
    uint8_t* mCompressedBits;
    int32_t mChangeCount;
    int32_t mCompressedSize;
    TextureData* mTextureData;  // made and deleted by the 3D interface, or null
    uint32_t mDeviceFlags;
    uint32_t* mColorTable;  // 256 entries when the image is held as a colour table, else null
    uint8_t* mColorIndices;
    uint8_t mForced;        // the alpha flags were set explicitly
    uint8_t mHasTrans;      // some pixel has alpha 0
    uint8_t mHasAlpha;      // some pixel has an alpha in 1..254
    uint8_t mVolatile;
    uint8_t mPurgeBits;
    uint8_t mPalettized;
    uint8_t mPremultipliedAlpha = 0;  // the pixels carry colour already multiplied by alpha
    uint32_t* mNativeAlphaData;
    uint8_t* mRLAlphaData;
    uint8_t* mRLAdditiveData;
    uint8_t mAlphaScanPending;
    AppHost* mApp;              // the application the image is registered with, or null

protected:
    void FreeBits();
    void AllocateBits();
    size_t PixelCount() const;
};

// Builds a colour table of at most 256 colours in order of first appearance.
bool BuildPalette(const uint32_t* pixels, size_t count, uint8_t* indices, uint32_t* table);

} // namespace Pax
