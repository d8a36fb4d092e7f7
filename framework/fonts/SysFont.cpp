/*
 * Measures and draws text with a system face. Construction opens the face and sets up a table of
 * advances, which fills as strings are measured. Drawing takes another path: the first DrawString
 * renders a fixed set of glyphs into one image, wraps it in an image font, and hands this and
 * later strings to that font. When the face does not open, strings measure 0 and no glyphs are
 * rendered.
 */
#include "framework/fonts/SysFont.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/fonts/FontData.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/fonts/Fonts.h"

namespace Pax {

namespace {

// Marks a slot not yet asked for; 0 would not do, since a character can have a zero advance.
const int32_t kUnknownAdvance = INT32_MIN;

}  // namespace

SysFont::SysFont(const std::string& faceName, int pointSize, bool bold, bool italic, bool underline)
    : mApp(GetAppHost()), mFaceName(faceName), mPointSize(pointSize), mBold(bold), mItalic(italic),
      mUnderline(underline)
{
    Init();
}

SysFont::SysFont(AppHost* app, const std::string& faceName, int pointSize, int, bool bold, bool italic,
                 bool underline)
    : mApp(app), mFaceName(faceName), mPointSize(pointSize), mBold(bold), mItalic(italic), mUnderline(underline)
{
    Init();
}

void SysFont::Init()
{
    const int pixels = platform::fonts::points_to_pixels(mPointSize);
    mFace = platform::fonts::Face::open(mFaceName, pixels, mBold, mItalic, mUnderline);
    if (mFace) {
        mAscent = mFace->ascent();
        mHeight = mFace->height();
        // The table exists only with an open face, so Advance must not be reached without one.
        mAdvances.reset(new std::atomic<int32_t>[kKeptAdvances]);
        for (uint32_t c = 0; c < kKeptAdvances; ++c)
            mAdvances[c].store(kUnknownAdvance, std::memory_order_relaxed);
    }
}

int SysFont::Advance(uint32_t c)
{
    // The table ends at 0x4FF, the last Cyrillic character rendered (0x400 + 255); higher codes
    // ask the face each time.
    if (c >= kKeptAdvances)
        return mFace->advance(c);
    int32_t kept = mAdvances[c].load(std::memory_order_relaxed);
    if (kept == kUnknownAdvance) {
        kept = mFace->advance(c);
        mAdvances[c].store(kept, std::memory_order_relaxed);
    }
    return kept;
}

SysFont::~SysFont() { delete mDrawFont; }

int SysFont::StringWidth(const std::wstring& text)
{
    if (text.empty() || !mFace)
        return 0;
    ++mMeasureCount;
    int64_t width = 0;
    for (wchar_t c : text)
        width += Advance(uint32_t(c));
    // The sum is kept in 64 bits, so a very long string is clamped to INT32_MAX rather than
    // wrapping.
    return int(std::min<int64_t>(width, INT32_MAX));
}

void SysFont::DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color, const Rect& clip)
{
    if (!mDrawFont)
        mDrawFont = RenderToImageFont();
    mDrawFont->DrawString(g, x, y, text, color, clip);
}

Font* SysFont::Clone()
{
    return new SysFont(mApp, mFaceName, mPointSize, 0, mBold, mItalic, mUnderline);
}

ImageFont* SysFont::RenderToImageFont()
{
    // A cell is twice the width of W, which leaves room for glyphs that reach past their advance:
    // with W 12 wide, k is 24 and the glyph starts 6 pixels in.
    const int k = 2 * CharWidth(L'W');
    const int leftMargin = k / 4;
    const int topMargin = mHeight / 2;
    const int64_t width = int64_t(kCells) * k;
    const int64_t height = int64_t(2) * mHeight;

    auto image = mApp ? std::make_shared<MemoryImage>(mApp) : std::make_shared<MemoryImage>();
    if (mFace && width > 0 && height > 0 && width * height <= kMaxImagePixels) {
        std::vector<uint32_t> cells(size_t(width * height), 0);
        auto draw = [&](uint32_t code, int cell) {
            mFace->draw(code, leftMargin + cell * k, topMargin, cells.data(), int(width), int(height));
        };
        for (uint32_t c = 31; c <= 255; ++c)
            draw(c, int(c - 31));
        // Cells 0 to 224 hold 31 to 255, so 0x400 goes to cell 225 and 0x4FF to cell 480.
        for (uint32_t j = 0; j < 256; ++j)
            draw(0x400 + j, int(225 + j));
        image->Create(int(width), int(height));
        uint32_t* bits = image->GetBits();
        // White, with the coverage (the blue byte) as alpha.
        for (size_t i = 0; i < cells.size(); ++i)
            bits[i] = (cells[i] << 24) | 0xFFFFFF;
        image->OnBitsChanged();
    }

    auto* font = new ImageFont(image);
    FontLayer* layer = font->GetFontData()->mFontLayerList.front().get();
    layer->mAscent = mAscent;
    layer->mHeight = mHeight;
    const int h = image->mHeight;
    for (uint32_t c = 31; c <= 255; ++c) {
        CharData* d = layer->MakeCharData(c);
        d->mImageRect = Rect(int(c - 31) * k, 0, k, h);
        // Takes the cell's margin back, so that the glyph lands at the pen position although its
        // rectangle starts further left.
        d->mOffsetX = -leftMargin;
        d->mOffsetY = -topMargin;
        d->mWidth = CharWidth(wchar_t(c));
    }
    for (uint32_t j = 0; j < 256; ++j) {
        CharData* d = layer->MakeCharData(0x400 + j);
        d->mImageRect = Rect(int(225 + j) * k, 0, k, h);
        d->mOffsetX = -leftMargin;
        d->mOffsetY = -topMargin;
        d->mWidth = CharWidth(wchar_t(0x400 + j));
    }
    // Without a glyph image the rectangles would lie outside it.
    if (h == 0)
        for (auto& block : layer->mBlocks)
            if (block)
                for (CharData& d : *block)
                    d.mImageRect = Rect();
    font->SelectActiveLayers();
    font->mActiveLayersValid = true;
    return font;
}

}  // namespace Pax
