#pragma once
// The images whose drawing goes through the 3D interface (the screen, plain
// device images and render-target images) and the device texture data a
// memory image holds: the image cut into pieces, one texture each.

#include <vector>

#include "c/g/d3d/Device.h"
#include "framework/graphics/MemoryImage.h"

namespace Pax {

class D3DInterface;
class Graphics;

// One texture of a piece grid and its size.
struct TexturePiece {
    platform::softdev::Texture* mTexture = nullptr;  // owned reference
    int mWidth = 0, mHeight = 0;
};

// The device textures of one memory image.
struct TextureData {
    TextureData() = default;
    ~TextureData() { ReleasePieces(); }
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;

    std::vector<TexturePiece> mPieces;  // row after row
    int mWidth = 0, mHeight = 0;
    int mColumns = 0, mRows = 0;
    int mPieceWidth = 64, mPieceHeight = 64;
    int32_t mChangeCount = 0;
    int mByteTotal = 0;  // bytes of every piece texture
    float mUScale = 1, mVScale = 1;
    int mFormatKind = 0;  // 0 none, 1 A8R8G8B8, 2 A4R4G4B4, 4 R5G6B5
    uint32_t mTextureFlags = 0;
    bool mPremultiplied = false;

    // Chooses the format, rebuilds the grid when needed and uploads every piece.
    void CreateTextures(MemoryImage* image, corva::g::d3d::Device* device);
    void BuildPieceGrid(MemoryImage* image);
    void ReleasePieces();
    // The piece holding pixel (x, y); width and height are cut to end inside
    // it; the corners come back as fractions of the piece's texture size.
    // Null, with the corners 0, when there is no such piece.
    platform::softdev::Texture* GetPieceAt(int x, int y, int& width, int& height, float& u0, float& v0, float& u1,
                                           float& v1) const;
};

// The regular piece size for an image side when powers of two are required.
int PieceSizeFor(int side);
// The size rules of one piece: flags 2 give 64 by 64; with powers of two an
// edge piece rounds up, a regular one takes the size table; then the limits
// and the aspect ratio.
void ChoosePieceSize(int& width, int& height, bool edge, bool pow2, uint32_t flags);
// n 32-bit pixels to 16-bit texels, the top bits of each channel: R5G6B5
// (kind 4) or A4R4G4B4 (kind 2); in vector form (AVX2 or SSE2, as the CPU
// allows) when
// vector is set, else the plain loop alone.
void NarrowTexels(const uint32_t* from, uint8_t* to, int n, int kind, bool vector);
// Copies one piece of the image into a texture in the format kind; a piece
// larger than the image part repeats the last column and row once.
void UploadPiece(platform::softdev::Texture* texture, MemoryImage* image, int x, int y, int width, int height,
                 int kind);

// The game's screen. Its size is the virtual screen; when the window has
// another size it draws into a render target that the interface stretches
// onto the back buffer.
class D3dScreenImage : public MemoryImage {
public:
    explicit D3dScreenImage(D3DInterface* iface);
    ~D3dScreenImage() override;
    bool IsD3dScreenImage() const override { return true; }

    bool FillPolygonOnDevice(const int32_t* points, int count, const Rect& clip, const Color& color, int drawMode,
                             int offsetX, int offsetY) override;
    void do_lock(Lock* lock, const Rect& rect, int mode) override;
    void do_unlock(Lock* lock) override;
    Color do_get_pixel(int x, int y) override;
    void FillRect(const Rect& rect, const Color& color, int drawMode) override;
    void ClearRect(const Rect& rect) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void DrawSmoothLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void FillSpansWithCoverage(const int32_t* spans, int count, const Color& color, int reserved,
                               const uint8_t* coverage, int originX, int originY, int stride,
                               int reserved2) override;
    void Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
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
    void BltMeshTriangles(Image* texture, const void* meshVertices, int triangleCount, const Rect& clip,
                          const Color& color, int drawMode, float offsetX, float offsetY, bool smooth) override;
    void BltFlipped(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
    void BltScaledFlipped(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                          const Color& color, int drawMode, bool fastStretch) override;
    void Create(int width, int height) override;
    void begin_draw() override;
    void end_draw() override;

    // The render target onto the back buffer, stretched into the presentation rectangle.
    void CopyToBackBuffer();
    void ReleaseRenderTarget();
    bool HasRenderTarget() const { return mTarget != nullptr; }

    int mPresentLeft = 0, mPresentTop = 0, mPresentRight = 0, mPresentBottom = 0;

private:
    void CreateRenderTarget();

    D3DInterface* mInterface;
    platform::softdev::Texture* mTarget = nullptr;
    platform::softdev::Surface* mTargetSurface = nullptr;
    platform::softdev::Viewport mViewport{};
    platform::softdev::Viewport mSavedViewport{};
    std::shared_ptr<corva::g::d3d::Surface> mSavedTarget, mSavedDepth;
};

// A memory image whose drawing operations draw through the interface onto
// the current render target.
class D3DImage : public MemoryImage {
public:
    D3DImage(AppHost* app, D3DInterface* iface);
    bool FillPolygonOnDevice(const int32_t* points, int count, const Rect& clip, const Color& color, int drawMode,
                             int offsetX, int offsetY) override;
    void FillRect(const Rect& rect, const Color& color, int drawMode) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void DrawSmoothLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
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
    void BltMeshTriangles(Image* texture, const void* meshVertices, int triangleCount, const Rect& clip,
                          const Color& color, int drawMode, float offsetX, float offsetY, bool smooth) override;
    void BltFlipped(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
    void BltScaledFlipped(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                          const Color& color, int drawMode, bool fastStretch) override;

    D3DInterface* mInterface;
};

// A device image that owns a render-target texture: drawing into it renders
// into the texture, drawing it elsewhere uses the texture, and reading its
// pixels copies the texture back.
class RTImage : public D3DImage {
public:
    explicit RTImage(D3DInterface* iface);
    ~RTImage() override;
    void do_lock(Lock* lock, const Rect& rect, int mode) override;
    void do_unlock(Lock* lock) override;
    Color do_get_pixel(int x, int y) override;
    void Create(int width, int height) override;
    void begin_draw() override;
    void end_draw() override;
    void* GetRenderTargetTexture() override { return mTarget; }
    uint32_t* GetBits() override;
    // Releases every device object (device loss); the next begin_draw makes a new, cleared target.
    virtual void cleanup();
    void SetViewport(int x, int y, int width, int height, float minZ, float maxZ);

    uint32_t mBlendOp = 1;

private:
    platform::softdev::Texture* mTarget = nullptr;
    platform::softdev::Texture* mReadBack = nullptr;
    platform::softdev::Surface* mTargetSurface = nullptr;
    platform::softdev::Surface* mLockSurface = nullptr;
    platform::softdev::Viewport mViewport{};
    platform::softdev::Viewport mSavedViewport{};
    std::shared_ptr<corva::g::d3d::Surface> mSavedTarget, mSavedDepth;
    uint32_t mSavedStates[3] = {0, 0, 0};
};

// Lets the graphics library report the byte total of device texture data.
void RegisterTextureDataSize();
// Hands the triangle blits of memory images to the software rasterizer.
void RegisterSoftwareTriangles();

}  // namespace Pax
