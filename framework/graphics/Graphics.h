#pragma once
// The drawing context over one destination image: translation, scale, clip,
// colour, font, draw mode and the 3D render state, a stack of saved states,
// and the drawing operations, which call the destination image's interface.

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "framework/graphics/Color.h"
#include "framework/graphics/Image.h"

namespace Pax {

class Font;
class MemoryImage;
class Matrix3;
class Transform2D;

class GraphicsState {
public:
    using Matrix = std::array<float, 16>;

    Image* mDestImage = nullptr;
    Image* mSecondTexture = nullptr;
    float mTransX = 0, mTransY = 0;
    float mScaleX = 1, mScaleY = 1;
    float mScaleOrigX = 0, mScaleOrigY = 0;
    float mFogDensity = 0;
    Rect mClipRect;
    Color mColor = Color(0, 0, 0, 255);
    Color mFogColor = Color(0, 0, 0, 255);
    std::shared_ptr<Font> mFont;
    int32_t mDrawMode = 0;  // 0 normal, 1 additive, 2 multiply, 3 replace
    uint8_t mColorizeImages = 0;
    uint8_t mFastStretch = 0;
    uint8_t mWriteColoredString = 1;
    uint8_t mLinearBlend = 1;
    uint8_t mIs3D = 0;
    int32_t mColorOp = 4;
    int32_t mAlphaOp = 4;
    int32_t mSrcBlend = 5;
    int32_t mDestBlend = 6;
    uint8_t mTwoSided = 1;
    uint8_t mFogEnabled = 0;
    uint8_t mWrap[4] = {0, 0, 0, 0};
    int32_t mAlphaRef = 0;
    int32_t mAlphaFunc = 8;
    uint8_t mAlphaTestEnabled = 0;
    float mViewport[4] = {0, 0, 0, 0};
    Matrix mViewMatrix{}, mProjectionMatrix{}, mWorldMatrix{}, mTextureMatrix0{}, mTextureMatrix1{};
};

class Graphics : public GraphicsState {
public:
    explicit Graphics(Image* destination = nullptr);
    Graphics(const Graphics& other);
    Graphics& operator=(const Graphics&) = delete;
    virtual ~Graphics();

    Graphics* Create() const { return new Graphics(*this); }
    void BeginDraw();
    void EndDraw();
    Image* GetDestImage() const { return mDestImage; }

    void PushState();
    void PopState();

    void Translate(int dx, int dy);
    void TranslateFloat(float dx, float dy);
    void ClipRect(int x, int y, int width, int height);
    void ClipRect(const Rect& r) { ClipRect(r.mX, r.mY, r.mWidth, r.mHeight); }
    void ResetClipRect();

    void SetColor(const Color& color) { mColor = color; }
    const Color& GetColor() const { return mColor; }
    void SetFont(const std::shared_ptr<Font>& font) { mFont = font; }
    std::shared_ptr<Font>& GetFont() { return mFont; }
    void SetDrawMode(int mode) { mDrawMode = mode; }
    int GetDrawMode() const { return mDrawMode; }
    void SetTintImages(bool on) { mColorizeImages = on ? 1 : 0; }
    bool GetTintImages() const { return mColorizeImages != 0; }
    void SetFastScaling(bool on) { mFastStretch = on ? 1 : 0; }
    void SetSmoothFiltering(bool on) { mLinearBlend = on ? 1 : 0; }
    void SetColorEscapes(bool on) { mWriteColoredString = on ? 1 : 0; }

    void SetTwoSided(bool on) { mTwoSided = on ? 1 : 0; }
    bool GetTwoSided() const { return mTwoSided != 0; }
    void SetTexture0WrapU(bool on) { mWrap[0] = on; }
    void SetTexture0WrapV(bool on) { mWrap[1] = on; }
    void SetTexture1WrapU(bool on) { mWrap[2] = on; }
    void SetTexture1WrapV(bool on) { mWrap[3] = on; }
    bool GetTexture0WrapU() const { return mWrap[0]; }
    bool GetTexture0WrapV() const { return mWrap[1]; }
    bool GetTexture1WrapU() const { return mWrap[2]; }
    bool GetTexture1WrapV() const { return mWrap[3]; }
    int GetColorOp() const { return mColorOp; }
    int GetAlphaOp() const { return mAlphaOp; }
    int GetSrcBlend() const { return mSrcBlend; }
    void SetFogColor(const Color& c) { mFogColor = c; }
    void SetFogDensity(float d) { mFogDensity = d; }
    float GetFogDensity() const { return mFogDensity; }
    void SetFogEnabled(bool on) { mFogEnabled = on; }
    bool GetFogEnabled() const { return mFogEnabled; }
    void SetViewportRect(float l, float t, float r, float b)
    {
        mViewport[0] = l;
        mViewport[1] = t;
        mViewport[2] = r;
        mViewport[3] = b;
    }
    const float* GetViewportRect() const { return mViewport; }
    bool GetAlphaTestEnabled() const { return mAlphaTestEnabled; }
    int GetAlphaFunc() const { return mAlphaFunc; }
    int GetAlphaRef() const { return mAlphaRef; }
    void SetViewMatrix(const float* m) { std::copy(m, m + 16, mViewMatrix.begin()); }
    void SetProjectionMatrix(const float* m) { std::copy(m, m + 16, mProjectionMatrix.begin()); }
    void SetWorldMatrix(const float* m) { std::copy(m, m + 16, mWorldMatrix.begin()); }
    void SetTextureMatrix0(const float* m) { std::copy(m, m + 16, mTextureMatrix0.begin()); }
    void SetTextureMatrix1(const float* m) { std::copy(m, m + 16, mTextureMatrix1.begin()); }
    const float* GetViewMatrix() const { return mViewMatrix.data(); }
    const float* GetProjectionMatrix() const { return mProjectionMatrix.data(); }
    const float* GetWorldMatrix() const { return mWorldMatrix.data(); }
    const float* GetTextureMatrix0() const { return mTextureMatrix0.data(); }
    const float* GetTextureMatrix1() const { return mTextureMatrix1.data(); }

    // Shapes.
    void FillRect(int x, int y, int width, int height);
    void FillRect(const Rect& r) { FillRect(r.mX, r.mY, r.mWidth, r.mHeight); }
    void DrawRect(int x, int y, int width, int height);
    void DrawRect(const Rect& r) { DrawRect(r.mX, r.mY, r.mWidth, r.mHeight); }
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawString(const std::wstring& text, int x, int y);

    // Images.
    void DrawImage(Image* image, int x, int y);
    void DrawImage(Image* image, int x, int y, const Rect& srcRect);
    void DrawImage(Image* image, int x, int y, int width, int height);
    void DrawImage(Image* image, const Rect& destRect, const Rect& srcRect);
    void DrawImage(const ImagePtr& image, int x, int y) { DrawImage(image.get(), x, y); }
    void DrawImage(const ImagePtr& image, int x, int y, const Rect& srcRect)
    {
        DrawImage(image.get(), x, y, srcRect);
    }
    void DrawImage(const ImagePtr& image, int x, int y, int width, int height)
    {
        DrawImage(image.get(), x, y, width, height);
    }
    void DrawImageFlipped(Image* image, int x, int y, const Rect& srcRect, bool mirror);
    void DrawImageFlipped(Image* image, const Rect& destRect, const Rect& srcRect, bool mirror);
    void DrawImageAtFloat(Image* image, float x, float y);
    void DrawImageAtFloat(Image* image, float x, float y, const Rect& srcRect);
    void DrawImageWithRotation(Image* image, float x, float y, double angle, float centerX, float centerY,
                               const Rect* srcRect = nullptr);
    void DrawImageThroughMatrix(Image* image, const Matrix3& matrix, const Rect& srcRect, float x, float y);
    void DrawTrianglesTex(Image* texture, const TriVertex* vertices, int triangleCount);
    void DrawMeshTriangles(Image* texture, const void* meshVertices, int triangleCount);
    void DrawImageByTransform(Image* image, Transform2D& transform, const Rect& srcRect, float x, float y,
                              bool floatPositions);
    void DrawImageWithTransform(Image* image, Transform2D& transform, float x, float y);
    void DrawImageWithTransformAtFloat(Image* image, Transform2D& transform, float x, float y);
    void DrawImageWithTransformAtFloat(Image* image, Transform2D& transform, const Rect& srcRect, float x, float y);
    void DrawImageNinePatch(const Rect& srcRect, const Rect& destRect, Image* image);
    void DrawImageNinePatch(const Rect& destRect, Image* image);

    // Text.
    int DrawColorCodedString(const std::wstring& text, int x, int y, int width, int justification, bool draw,
                             int first, int count, int64_t restoreColor = -1);
    int DrawWrappedText(const Rect& rect, const std::wstring& text, int lineSpacing, int justification,
                        int* widestOut, int count, int* lastWidth);
    int MeasureWrappedTextHeight(int width, const std::wstring& text, int lineSpacing, int* widestOut);

    // Clips a line to the clip rectangle in place; false when nothing is left.
    bool ClipLine(double& x1, double& y1, double& x2, double& y2) const;

private:
    Color ImageColor() const { return mColorizeImages ? mColor : Color::White; }
    void Attach() { mDestImage->SetGraphics(this); }

    std::list<GraphicsState> mStateStack;
    uint8_t mBegun = 0;
};

} // namespace Pax
