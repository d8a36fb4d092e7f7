#pragma once
// Bitmap fonts: layers of glyph rectangles in images, selected by point size
// and tags, tinted and blended per layer and drawn through 256 order buckets.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Color.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"

namespace Pax {

class AppHost;
class FontData;
class Graphics;

// One character of one layer.
class CharData {
public:
    CharData() = default;
    virtual ~CharData() = default;

    Rect mImageRect;
    int32_t mOffsetX = 0, mOffsetY = 0;
    // Following character to a signed offset added to the spacing.
    std::map<uint16_t, int8_t> mKerningOffsets;
    int32_t mWidth = 0;
    int32_t mOrder = 0;
};

// 256 records of one character block.
using CharBlock = std::vector<CharData>;

// One glyph set of a descriptor with its selection rules and tinting.
class FontLayer {
public:
    explicit FontLayer(FontData* data);
    FontLayer(const FontLayer& other);
    FontLayer& operator=(const FontLayer&) = delete;
    virtual ~FontLayer() = default;

    // The data of a character in its own block; null when the layer lacks that block.
    const CharData* GetCharData(uint32_t c) const;
    // The record of a character, making its block when missing.
    CharData* MakeCharData(uint32_t c);

    FontData* mFontData;
    std::vector<std::wstring> mRequiredTags;
    std::vector<std::wstring> mExcludedTags;
    std::unique_ptr<CharBlock> mBlocks[256];
    int32_t mColorMult[4] = {255, 255, 255, 255};
    int32_t mColorAdd[4] = {0, 0, 0, 0};
    ImagePtr mImage;
    int32_t mDrawMode = -1;
    int32_t mOffsetX = 0, mOffsetY = 0;
    int32_t mSpacing = 0;
    int32_t mMinPointSize = -1;
    int32_t mMaxPointSize = -1;
    int32_t mPointSize = 0;
    int32_t mAscent = 0;
    int32_t mAscentPadding = 0;
    int32_t mHeight = 0;
    int32_t mDefaultHeight = 0;
    int32_t mLineSpacingOffset = 0;
    int32_t mBaseOrder = 0;
};

// A layer as selected for one font, with its own scaled image when needed.
class ActiveFontLayer {
public:
    ActiveFontLayer() = default;
    ActiveFontLayer(const ActiveFontLayer& other);
    ActiveFontLayer& operator=(const ActiveFontLayer&) = delete;
    virtual ~ActiveFontLayer() = default;

    // The source rectangle of a character by the same block rule as the data; null when none.
    const Rect* GetRect(uint32_t c) const;

    FontLayer* mBaseLayer = nullptr;
    ImagePtr mImage;
    std::unique_ptr<std::vector<Rect>> mRects[256];
};

class ImageFont : public Font {
public:
    // Loads the descriptor; a descriptor that fails leaves a font that
    // measures 0 and draws nothing.
    ImageFont(AppHost* app, const std::string& descriptorPath);
    // One layer named "" showing the image, without character data.
    explicit ImageFont(const ImagePtr& image);
    ImageFont(const ImageFont& other);
    ImageFont& operator=(const ImageFont&) = delete;
    ~ImageFont() override;

    int GetMemoryUsage() override;
    int StringWidth(const std::wstring& text) override;
    int CharWidth(wchar_t c) override;
    int CharAdvance(wchar_t c, wchar_t previous) override;
    void DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                    const Rect& clip) override;
    Font* Clone() override;

    virtual void SelectActiveLayers();
    // x is the left end and y the baseline. Fills rects (when given) with the
    // place of every recorded glyph and width (when given) with the advance.
    virtual void DrawLayeredString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                                   const Rect& clip, std::list<Rect>* rects, int* width);
    virtual void DrawLayeredStringNarrow(Graphics* g, int x, int y, const std::string& text, const Color& color,
                                         const Rect& clip, std::list<Rect>* rects, int* width);
    virtual int CharWidthNarrow(char c);
    virtual int CharAdvanceNarrow(char c, char previous);
    virtual int StringWidthNarrow(const std::string& text);
    virtual void DrawStringNarrow(Graphics* g, int x, int y, const std::string& text, const Color& color,
                                  const Rect& clip);
    virtual void SetPointSize(int pointSize);
    virtual int GetPointSize();
    virtual void SetScale(double scale);
    virtual int GetDefaultPointSize();
    virtual bool AddTag(const std::string& tag);
    virtual bool RemoveTag(const std::string& tag);
    virtual bool HasTag(const std::string& tag);
    virtual std::wstring GetDefine(const std::string& name);
    virtual void Prepare();

    // Loads the descriptor again into new font data (when the font has data).
    void ReloadDescriptor();
    FontData* GetFontData() const { return mFontData; }
    // Whether the font data loaded completely.
    bool IsInitialized() const;

    // Glyph commands one string drawing can record.
    static constexpr int kMaxGlyphs = 4096;

    FontData* mFontData = nullptr;
    int32_t mPointSize = 0;
    std::vector<std::wstring> mTags;
    bool mActiveLayersValid = false;
    std::list<ActiveFontLayer> mActiveLayers;
    double mScale = 1.0;

private:
    int Advance(uint32_t c, uint32_t previous);
    void DrawCodes(Graphics* g, int x, int y, const uint32_t* codes, size_t count, const Color& color,
                   std::list<Rect>* rects, int* width);
    void ReleaseData();
};

} // namespace Pax
