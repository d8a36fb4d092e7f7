#include "framework/graphics/Graphics.h"

#include <algorithm>
#include <cmath>

#include "framework/graphics/Font.h"
#include "framework/util/Utils.h"

namespace Pax {

namespace {
Image* DummyImage()
{
    static Image dummy;
    return &dummy;
}

int Trunc(float v) { return int(v); }

// a + b as an int when it fits; far outside values are pinned.
int AddClamp(int64_t v)
{
    return int(std::max<int64_t>(INT32_MIN / 2, std::min<int64_t>(INT32_MAX / 2, v)));
}
}  // namespace

Graphics::Graphics(Image* destination)
{
    mDestImage = destination ? destination : DummyImage();
    mIs3D = mDestImage->IsD3dScreenImage() ? 1 : 0;
    Attach();
    mClipRect = Rect(0, 0, mDestImage->mWidth, mDestImage->mHeight);
    SetViewportRect(0, 0, float(mDestImage->mWidth), float(mDestImage->mHeight));
    BeginDraw();
}

Graphics::Graphics(const Graphics& other) : GraphicsState(other), mBegun(0) { Attach(); }

Graphics::~Graphics()
{
    EndDraw();
    mStateStack.clear();
    mFont.reset();
}

void Graphics::BeginDraw()
{
    if (mBegun)
        return;
    mBegun = 1;
    Attach();
    mDestImage->begin_draw();
}

void Graphics::EndDraw()
{
    if (!mBegun)
        return;
    mBegun = 0;
    Attach();
    mDestImage->end_draw();
}

void Graphics::PushState() { mStateStack.push_back(static_cast<const GraphicsState&>(*this)); }

void Graphics::PopState()
{
    if (mStateStack.empty())
        return;
    static_cast<GraphicsState&>(*this) = mStateStack.back();
    mStateStack.pop_back();
}

void Graphics::Translate(int dx, int dy)
{
    mTransX += float(dx);
    mTransY += float(dy);
}

void Graphics::TranslateFloat(float dx, float dy)
{
    mTransX += dx;
    mTransY += dy;
}

void Graphics::ClipRect(int x, int y, int width, int height)
{
    mClipRect = Rect(Trunc(mTransX + float(x)), Trunc(mTransY + float(y)), width, height).Intersection(mClipRect);
}

void Graphics::ResetClipRect()
{
    Attach();
    mClipRect = Rect(0, 0, mDestImage->mWidth, mDestImage->mHeight);
}

void Graphics::FillRect(int x, int y, int width, int height)
{
    if (mColor.mAlpha == 0)
        return;
    const Rect r = Rect(Trunc(mTransX + float(x)), Trunc(mTransY + float(y)), width, height).Intersection(mClipRect);
    Attach();
    mDestImage->FillRect(r, mColor, mDrawMode);
}

void Graphics::DrawRect(int x, int y, int width, int height)
{
    if (mColor.mAlpha == 0)
        return;
    const Rect outline(Trunc(mTransX + float(x)), Trunc(mTransY + float(y)), width + 1, height + 1);
    if (outline.Intersection(mClipRect) == outline) {
        Attach();
        mDestImage->DrawRect(Rect(outline.mX, outline.mY, width, height), mColor, mDrawMode);
        return;
    }
    FillRect(x, y, width + 1, 1);
    FillRect(x, y + height, width + 1, 1);
    FillRect(x, y + 1, 1, height - 1);
    FillRect(x + width, y + 1, 1, height - 1);
}

bool Graphics::ClipLine(double& x1, double& y1, double& x2, double& y2) const
{
    const double L = mClipRect.mX, R = double(mClipRect.mX) + mClipRect.mWidth - 1;
    const double T = mClipRect.mY, B = double(mClipRect.mY) + mClipRect.mHeight - 1;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (x1 < L) {
        if (x2 < L)
            return false;
        y1 += (L - x1) * (y2 - y1) / (x2 - x1);
        x1 = L;
    }
    if (x2 >= R + 1) {
        if (x1 >= R + 1)
            return false;
        y2 += (R - x2) * (y2 - y1) / (x2 - x1);
        x2 = R;
    }
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y1 < T) {
        if (y2 < T)
            return false;
        x1 += (T - y1) * (x2 - x1) / (y2 - y1);
        y1 = T;
    }
    if (y2 >= B + 1) {
        if (y1 >= B + 1)
            return false;
        x2 += (B - y2) * (x2 - x1) / (y2 - y1);
        y2 = B;
    }
    return true;
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2)
{
    double a = x1 + double(mTransX), b = y1 + double(mTransY), c = x2 + double(mTransX), d = y2 + double(mTransY);
    if (!ClipLine(a, b, c, d))
        return;
    Attach();
    mDestImage->DrawLine(a, b, c, d, mColor, mDrawMode);
}

void Graphics::DrawString(const std::wstring& text, int x, int y)
{
    if (mFont)
        mFont->DrawString(this, x, y, text, mColor, mClipRect);
}

void Graphics::DrawImage(Image* image, int x, int y)
{
    if (!image)
        return;
    if (mScaleX != 1 || mScaleY != 1) {
        DrawImage(image, x, y, Rect(0, 0, image->mWidth, image->mHeight));
        return;
    }
    const Rect dest(AddClamp(int64_t(x) + Trunc(mTransX)), AddClamp(int64_t(y) + Trunc(mTransY)), image->mWidth,
                    image->mHeight);
    const Rect c = dest.Intersection(mClipRect);
    if (c.mWidth < 1 || c.mHeight < 1)
        return;
    Rect src(c.mX - dest.mX, c.mY - dest.mY, c.mWidth, c.mHeight);
    Image* resolved = ResolveSubImage(image, src);
    Attach();
    mDestImage->Blt(resolved, c.mX, c.mY, src, ImageColor(), mDrawMode);
}

void Graphics::DrawImage(Image* image, int x, int y, const Rect& srcRect)
{
    if (!image || int64_t(srcRect.mX) + srcRect.mWidth > image->mWidth ||
        int64_t(srcRect.mY) + srcRect.mHeight > image->mHeight)
        return;
    Rect src = srcRect;
    Image* resolved = ResolveSubImage(image, src);
    if (mScaleX == 1 && mScaleY == 1) {
        const Rect dest(AddClamp(int64_t(x) + Trunc(mTransX)), AddClamp(int64_t(y) + Trunc(mTransY)), src.mWidth,
                        src.mHeight);
        const Rect c = dest.Intersection(mClipRect);
        if (c.mWidth < 1 || c.mHeight < 1)
            return;
        const Rect s(src.mX + c.mX - dest.mX, src.mY + c.mY - dest.mY, c.mWidth, c.mHeight);
        Attach();
        mDestImage->Blt(resolved, c.mX, c.mY, s, ImageColor(), mDrawMode);
        return;
    }
    const int w = int(std::ceil(float(float(src.mWidth) * mScaleX)));
    const int h = int(std::ceil(float(float(src.mHeight) * mScaleY)));
    const int dx = int(std::floor((float(x + Trunc(mTransX)) - mScaleOrigX) * mScaleX) + mScaleOrigX);
    const int dy = int(std::floor((float(y + Trunc(mTransY)) - mScaleOrigY) * mScaleY) + mScaleOrigY);
    Attach();
    mDestImage->BltScaled(resolved, Rect(dx, dy, w, h), src, mClipRect, ImageColor(), mDrawMode, mFastStretch);
}

void Graphics::DrawImage(Image* image, int x, int y, int width, int height)
{
    if (!image)
        return;
    Rect src(0, 0, image->mWidth, image->mHeight);
    Image* resolved = ResolveSubImage(image, src);
    Attach();
    mDestImage->BltScaled(resolved, Rect(Trunc(mTransX + float(x)), Trunc(mTransY + float(y)), width, height), src,
                          mClipRect, ImageColor(), mDrawMode, mFastStretch);
}

void Graphics::DrawImage(Image* image, const Rect& destRect, const Rect& srcRect)
{
    if (!image)
        return;
    Rect src = srcRect;
    Image* resolved = ResolveSubImage(image, src);
    Attach();
    mDestImage->BltScaled(resolved,
                          Rect(Trunc(mTransX + float(destRect.mX)), Trunc(mTransY + float(destRect.mY)),
                               destRect.mWidth, destRect.mHeight),
                          src, mClipRect, ImageColor(), mDrawMode, mFastStretch);
}

void Graphics::DrawImageFlipped(Image* image, int x, int y, const Rect& srcRect, bool mirror)
{
    if (!image)
        return;
    Rect src = srcRect;
    Image* parent = ResolveSubImage(image, src);
    if (!mirror) {
        DrawImage(parent, x, y, src);
        return;
    }
    if (src.mX < 0 || src.mY < 0 || int64_t(src.mX) + src.mWidth > parent->mWidth ||
        int64_t(src.mY) + src.mHeight > parent->mHeight)
        return;
    const Rect dest(Trunc(mTransX + float(x)), Trunc(mTransY + float(y)), src.mWidth, src.mHeight);
    const Rect c = dest.Intersection(mClipRect);
    if (c.mWidth < 1 || c.mHeight < 1)
        return;
    const Rect s(src.mX + src.mWidth - (c.mX - dest.mX) - c.mWidth, src.mY + (c.mY - dest.mY), c.mWidth, c.mHeight);
    Attach();
    // The mirrored blit reads its rect from the right edge itself: hand it the
    // rect it mirrors, whose right part lands at the clipped left edge.
    mDestImage->BltFlipped(parent, c.mX, c.mY, s, ImageColor(), mDrawMode);
}

void Graphics::DrawImageFlipped(Image* image, const Rect& destRect, const Rect& srcRect, bool mirror)
{
    if (!image)
        return;
    Rect src = srcRect;
    Image* parent = ResolveSubImage(image, src);
    if (!mirror) {
        DrawImage(parent, destRect, src);
        return;
    }
    if (destRect.mWidth == src.mWidth && destRect.mHeight == src.mHeight) {
        DrawImageFlipped(parent, destRect.mX, destRect.mY, src, true);
        return;
    }
    Attach();
    mDestImage->BltScaledFlipped(parent,
                                 Rect(Trunc(mTransX + float(destRect.mX)), Trunc(mTransY + float(destRect.mY)),
                                      destRect.mWidth, destRect.mHeight),
                                 src, mClipRect, ImageColor(), mDrawMode, mFastStretch);
}

void Graphics::DrawImageAtFloat(Image* image, float x, float y)
{
    if (image)
        DrawImageAtFloat(image, x, y, Rect(0, 0, image->mWidth, image->mHeight));
}

void Graphics::DrawImageAtFloat(Image* image, float x, float y, const Rect& srcRect)
{
    if (!image)
        return;
    Rect src = srcRect;
    Image* resolved = ResolveSubImage(image, src);
    Attach();
    mDestImage->BltAtFloat(resolved, mTransX + x, mTransY + y, src, mClipRect, ImageColor(), mDrawMode);
}

void Graphics::DrawImageWithRotation(Image* image, float x, float y, double angle, float centerX, float centerY,
                                     const Rect* srcRect)
{
    if (!image)
        return;
    Rect src = srcRect ? *srcRect : Rect(0, 0, image->mWidth, image->mHeight);
    Image* resolved = ResolveSubImage(image, src);
    Attach();
    mDestImage->BltWithRotation(resolved, mTransX + x, mTransY + y, src, mClipRect, ImageColor(), mDrawMode, angle,
                                centerX, centerY);
}

void Graphics::DrawImageThroughMatrix(Image* image, const Matrix3& matrix, const Rect& srcRect, float x, float y)
{
    if (!image)
        return;
    Attach();
    mDestImage->BltThroughMatrix(image, mTransX + x, mTransY + y, matrix, mClipRect, ImageColor(), mDrawMode, srcRect,
                                 mLinearBlend);
}

void Graphics::DrawTrianglesTex(Image* texture, const TriVertex* vertices, int triangleCount)
{
    Attach();
    mDestImage->BltTexturedTriangles(texture, vertices, triangleCount, mClipRect, ImageColor(), mDrawMode, mTransX,
                                     mTransY, mLinearBlend);
}

void Graphics::DrawMeshTriangles(Image* texture, const void* meshVertices, int triangleCount)
{
    Attach();
    mDestImage->BltMeshTriangles(texture, meshVertices, triangleCount, mClipRect, ImageColor(), mDrawMode, mTransX,
                                 mTransY, mLinearBlend);
}

void Graphics::DrawImageByTransform(Image* image, Transform2D& t, const Rect& src, float x, float y,
                                    bool floatPositions)
{
    if (!image)
        return;
    const float hw = float(src.mWidth) * 0.5f, hh = float(src.mHeight) * 0.5f;
    if (t.IsComplex() || (mIs3D && floatPositions)) {
        DrawImageThroughMatrix(image, t.GetMatrix(), src, x, y);
    } else if (t.HasRotation()) {
        const float cx = hw - t.GetTransX1(), cy = hh - t.GetTransY1();
        const float px = x + t.GetTransX2() - cx + 0.5f, py = y + t.GetTransY2() - cy + 0.5f;
        if (floatPositions)
            DrawImageWithRotation(image, px, py, t.GetRotation(), cx, cy, &src);
        else
            DrawImageWithRotation(image, float(Trunc(px)), float(Trunc(py)), t.GetRotation(), float(Trunc(cx)),
                                  float(Trunc(cy)), &src);
    } else if (t.HasScale()) {
        const float sx = t.GetScaleX(), sy = t.GetScaleY();
        if (sx == -1 && sy == 1) {
            DrawImageFlipped(image, Trunc(x + t.GetTransX1() + t.GetTransX2() - hw + 0.5f),
                             Trunc(y + t.GetTransY1() + t.GetTransY2() - hh + 0.5f), src, true);
            return;
        }
        const float dw = hw * sx, dh = hh * sy;
        DrawImageFlipped(image,
                         Rect(Trunc(x + t.GetTransX2() - dw), Trunc(y + t.GetTransY2() - dh), Trunc(2 * dw),
                              Trunc(2 * dh)),
                         src, sx == -1);
    } else {
        const float px = x + t.GetTransX1() + t.GetTransX2() - hw + 0.5f;
        const float py = y + t.GetTransY1() + t.GetTransY2() - hh + 0.5f;
        if (floatPositions)
            DrawImageAtFloat(image, px, py, src);
        else
            DrawImage(image, Trunc(px), Trunc(py), src);
    }
}

void Graphics::DrawImageWithTransform(Image* image, Transform2D& t, float x, float y)
{
    if (image)
        DrawImageByTransform(image, t, Rect(0, 0, image->mWidth, image->mHeight), x, y, false);
}

void Graphics::DrawImageWithTransformAtFloat(Image* image, Transform2D& t, float x, float y)
{
    if (image)
        DrawImageByTransform(image, t, Rect(0, 0, image->mWidth, image->mHeight), x, y, true);
}

void Graphics::DrawImageWithTransformAtFloat(Image* image, Transform2D& t, const Rect& src, float x, float y)
{
    DrawImageByTransform(image, t, src, x, y, true);
}

void Graphics::DrawImageNinePatch(const Rect& destRect, Image* image)
{
    if (image)
        DrawImageNinePatch(Rect(0, 0, image->mWidth, image->mHeight), destRect, image);
}

void Graphics::DrawImageNinePatch(const Rect& s, const Rect& d, Image* image)
{
    if (!image || s.mWidth <= 0 || s.mHeight <= 0)
        return;
    const int cw = s.mWidth / 3, ch = s.mHeight / 3;
    const int mw = s.mWidth - 2 * cw, mh = s.mHeight - 2 * ch;
    DrawImage(image, d.mX, d.mY, Rect(s.mX, s.mY, cw, ch));
    DrawImage(image, d.mX + d.mWidth - cw, d.mY, Rect(s.mX + cw + mw, s.mY, cw, ch));
    DrawImage(image, d.mX, d.mY + d.mHeight - ch, Rect(s.mX, s.mY + ch + mh, cw, ch));
    DrawImage(image, d.mX + d.mWidth - cw, d.mY + d.mHeight - ch, Rect(s.mX + cw + mw, s.mY + ch + mh, cw, ch));
    auto tiles = [](int length, int tile) { return tile > 0 ? (length + tile - 1) / tile : 0; };
    const int across = d.mWidth - 2 * cw > 0 ? tiles(d.mWidth - 2 * cw, mw) : 0;
    const int down = d.mHeight - 2 * ch > 0 ? tiles(d.mHeight - 2 * ch, mh) : 0;
    {
        Graphics g(*this);
        g.ClipRect(d.mX + cw, d.mY, d.mWidth - 2 * cw, d.mHeight);
        for (int k = 0; k < across; ++k) {
            g.DrawImage(image, d.mX + cw + k * mw, d.mY, Rect(s.mX + cw, s.mY, mw, ch));
            g.DrawImage(image, d.mX + cw + k * mw, d.mY + d.mHeight - ch, Rect(s.mX + cw, s.mY + ch + mh, mw, ch));
        }
    }
    {
        Graphics g(*this);
        g.ClipRect(d.mX, d.mY + ch, d.mWidth, d.mHeight - 2 * ch);
        for (int k = 0; k < down; ++k) {
            g.DrawImage(image, d.mX, d.mY + ch + k * mh, Rect(s.mX, s.mY + ch, cw, mh));
            g.DrawImage(image, d.mX + d.mWidth - cw, d.mY + ch + k * mh, Rect(s.mX + cw + mw, s.mY + ch, cw, mh));
        }
    }
    {
        Graphics g(*this);
        g.ClipRect(d.mX + cw, d.mY + ch, d.mWidth - 2 * cw, d.mHeight - 2 * ch);
        for (int j = 0; j < down; ++j)
            for (int k = 0; k < across; ++k)
                g.DrawImage(image, d.mX + cw + k * mw, d.mY + ch + j * mh, Rect(s.mX + cw, s.mY + ch, mw, mh));
    }
}

namespace {
int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return 0;
}
}  // namespace

int Graphics::DrawColorCodedString(const std::wstring& text, int x, int y, int width, int justification, bool draw,
                                   int first, int count, int64_t restoreColor)
{
    if (restoreColor == -1)
        restoreColor = int64_t(mColor.ToInt());
    if (draw && (justification == 0 || justification == 1)) {
        const Color saved = mColor;
        const int measured = DrawColorCodedString(text, x, y, width, -1, false, first, count, restoreColor);
        mColor = saved;
        x += justification == 0 ? (width - measured) / 2 : width - measured;
    }
    const int length = int(text.size());
    int end = first + count;
    if (count < 0 || end > length || end < first)
        end = length;
    first = std::max(first, 0);
    int widthSoFar = 0;
    std::wstring segment;
    auto segmentWidth = [&]() { return mFont ? mFont->StringWidth(segment) : 0; };
    for (int i = first; i < end;) {
        const wchar_t c = text[size_t(i)];
        if (c == L'^' && mWriteColoredString) {
            if (i + 1 < end && text[size_t(i) + 1] == L'^') {
                segment += L'^';
                i += 2;
                continue;
            }
            if (end - i < 8)
                break;
            uint32_t code;
            if (text[size_t(i) + 1] == L'o') {
                code = text.compare(size_t(i) + 1, 6, L"oldclr") == 0 ? uint32_t(restoreColor) : 0;
            } else {
                code = 0;
                for (int k = 1; k <= 6; ++k)
                    code = (code << 4) | uint32_t(HexDigit(text[size_t(i + k)]));
            }
            if (draw && mFont && !segment.empty())
                mFont->DrawString(this, x + widthSoFar, y, segment, mColor, mClipRect);
            mColor.mRed = int((code >> 16) & 0xFF);
            mColor.mGreen = int((code >> 8) & 0xFF);
            mColor.mBlue = int(code & 0xFF);
            widthSoFar += segmentWidth();
            segment.clear();
            i += 8;
            continue;
        }
        segment += c;
        ++i;
    }
    if (draw && mFont && !segment.empty())
        mFont->DrawString(this, x + widthSoFar, y, segment, mColor, mClipRect);
    return widthSoFar + segmentWidth();
}

int Graphics::DrawWrappedText(const Rect& rect, const std::wstring& text, int lineSpacing, int justification,
                              int* widestOut, int count, int* lastWidth)
{
    if (!mFont)
        return 0;
    const Color saved = mColor;
    uint32_t restore = mColor.ToInt();
    if ((restore >> 24) == 255)
        restore &= 0x00FFFFFF;
    const int length = int(text.size());
    if (count < 0)
        count = length;
    int yOffset = mFont->GetAscent() - mFont->GetAscentPadding();
    if (lineSpacing == -1)
        lineSpacing = mFont->GetLineSpacing();
    int lineStart = 0, curWidth = 0, lastBreak = -1, xOffset = 0, widest = 0;
    wchar_t prev = 0;
    if (lastWidth) {
        xOffset = *lastWidth;
        curWidth = *lastWidth;
    }
    bool stop = false;
    auto drawLine = [&](int from, int to) {
        return DrawColorCodedString(text, rect.mX + xOffset, rect.mY + yOffset, rect.mWidth, justification, true,
                                    from, to - from, restore);
    };
    int i = 0;
    while (i < length && !stop) {
        const wchar_t c = text[size_t(i)];
        if (c == L' ') {
            lastBreak = i;
        } else if (c == L'\n') {
            lastBreak = i;
            curWidth = rect.mWidth + 1;
            ++i;
        } else if (c == L'^' && mWriteColoredString && i + 1 < length) {
            if (text[size_t(i) + 1] != L'^') {
                i += 8;
                continue;
            }
            ++i;
        }
        if (c != L'\n') {
            const wchar_t ch = text[size_t(std::min(i, length - 1))];
            curWidth += mFont->CharAdvance(ch, prev);
            prev = ch;
        }
        if (curWidth > rect.mWidth) {
            int lineWidth;
            if (lastBreak == -1) {
                if (i == lineStart)
                    ++i;
                const int to = std::min(i, count);
                if (to - lineStart <= 0) {
                    stop = true;
                    break;
                }
                lineWidth = drawLine(lineStart, to);
                if (lineWidth < 0) {
                    stop = true;
                    break;
                }
                if (lastWidth)
                    *lastWidth = lineWidth;
            } else {
                const int to = std::min(lastBreak, count);
                const int lineY = Trunc(mTransY + float(rect.mY + yOffset));
                if (to > lineStart && lineY >= mClipRect.mY && lineY < mClipRect.mY + mClipRect.mHeight + lineSpacing)
                    drawLine(lineStart, to);
                lineWidth = xOffset + curWidth;
                if (lineWidth < 0) {
                    stop = true;
                    break;
                }
                const bool newline = c == L'\n';
                i = lastBreak + 1;
                if (!newline)
                    while (i < length && text[size_t(i)] == L' ')
                        ++i;
            }
            widest = std::max(widest, lineWidth);
            yOffset += lineSpacing;
            lastBreak = -1;
            curWidth = 0;
            prev = 0;
            xOffset = 0;
            lineStart = i;
            continue;
        }
        if (c != L'\n')
            ++i;
    }
    if (!stop) {
        const int to = std::min(length, count);
        if (to > lineStart) {
            const int w = drawLine(lineStart, to);
            if (w >= 0) {
                widest = std::max(widest, w);
                if (lastWidth)
                    *lastWidth = w;
                yOffset += lineSpacing;
            }
        } else if (length > 0 && text[size_t(length) - 1] == L'\n') {
            yOffset += lineSpacing;
            if (lastWidth)
                *lastWidth = 0;
        }
    }
    mColor = saved;
    if (widestOut)
        *widestOut = widest;
    return yOffset + mFont->GetDescent() - lineSpacing;
}

int Graphics::MeasureWrappedTextHeight(int width, const std::wstring& text, int lineSpacing, int* widestOut)
{
    Graphics g(nullptr);
    g.mFont = mFont;
    return g.DrawWrappedText(Rect(0, 0, width, 0), text, lineSpacing, -1, widestOut, -1, nullptr);
}

} // namespace Pax
