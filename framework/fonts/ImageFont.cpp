/*
 * Measures and draws text with fonts made of image layers. The layers live in reference-counted
 * data shared by a font and its clones, while point size, scale and tags belong to each font and
 * decide which layers apply and how large their glyph images are. Changing one of these just marks
 * the selection stale, and the next measuring or drawing call renews it through Prepare. Drawing
 * first records a command per character and layer into buckets, then plays the buckets back from
 * lowest to highest order.
 */
#include "framework/fonts/ImageFont.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "framework/fonts/FontData.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/util/StringUtil.h"

namespace Pax {

namespace {

// Sums and products of glyph positions wrap in 32 bits instead of overflowing.
int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

const CharData kNoData;

// Kerning of a followed by b in one layer.
int kerning(const FontLayer& layer, uint32_t a, uint32_t b)
{
    const CharData* d = layer.GetCharData(a);
    if (!d)
        return 0;
    auto it = d->mKerningOffsets.find(uint16_t(b));
    return it == d->mKerningOffsets.end() ? 0 : it->second;
}

// The shared state of string drawing: one lock, a pool of glyph commands and
// 256 order buckets linking them in recording order.
struct GlyphCommand {
    // Not owned: the image belongs to an active layer, which must outlive the playback at the end
    // of DrawCodes.
    Image* image;
    int32_t x, y;
    Rect src;
    int32_t drawMode;
    Color color;
    int32_t next;
};

// Commands are linked by pool index, with -1 ending a chain and marking an empty bucket. DrawCodes
// resets the buckets on each call, and must hold lock while it uses them.
struct DrawState {
    std::mutex lock;
    GlyphCommand pool[ImageFont::kMaxGlyphs];
    int32_t head[256];
    int32_t tail[256];
};

DrawState& draw_state()
{
    static DrawState* state = new DrawState;  // lives until exit; drawing may run during static teardown
    return *state;
}

// The scaled image of a layer: one row of glyphs, side by side. No side may
// exceed the largest image the codecs accept.
bool fits(int64_t width, int64_t height)
{
    return width <= ImageLib::kMaxSide && height <= ImageLib::kMaxSide;
}

} // namespace

// ---------------------------------------------------------------------------
// Layers.

FontLayer::FontLayer(FontData* data) : mFontData(data) {}

// The blocks are held by unique_ptr, so the fields are copied by hand, and one added to the class
// must be added here too. Each block is duplicated, so changing a copy's characters leaves the
// original alone.
FontLayer::FontLayer(const FontLayer& other)
    : mFontData(other.mFontData), mRequiredTags(other.mRequiredTags), mExcludedTags(other.mExcludedTags),
      mImage(other.mImage), mDrawMode(other.mDrawMode), mOffsetX(other.mOffsetX), mOffsetY(other.mOffsetY),
      mSpacing(other.mSpacing), mMinPointSize(other.mMinPointSize), mMaxPointSize(other.mMaxPointSize),
      mPointSize(other.mPointSize), mAscent(other.mAscent), mAscentPadding(other.mAscentPadding),
      mHeight(other.mHeight), mDefaultHeight(other.mDefaultHeight), mLineSpacingOffset(other.mLineSpacingOffset),
      mBaseOrder(other.mBaseOrder)
{
    for (int i = 0; i < 4; ++i) {
        mColorMult[i] = other.mColorMult[i];
        mColorAdd[i] = other.mColorAdd[i];
    }
    for (int k = 0; k < 256; ++k)
        if (other.mBlocks[k])
            mBlocks[k] = std::make_unique<CharBlock>(*other.mBlocks[k]);
}

const CharData* FontLayer::GetCharData(uint32_t c) const
{
    // A character whose block the font lacks has no data: it is never drawn
    // as the character of another block that shares its low byte.
    const CharBlock* block = (c >> 8) < 256 ? mBlocks[c >> 8].get() : nullptr;
    return block ? &(*block)[c & 0xFF] : nullptr;
}

// Makes the whole block of 256 characters on the first use of any one of them: 0x0141 and 0x0142
// both land in block 1, at entries 0x41 and 0x42.
CharData* FontLayer::MakeCharData(uint32_t c)
{
    auto& block = mBlocks[(c >> 8) & 0xFF];
    if (!block)
        block = std::make_unique<CharBlock>(256);
    return &(*block)[c & 0xFF];
}

// The rectangles are duplicated, but mBaseLayer still points at a layer the font data owns, so the
// copy's font must hold a reference on that data.
ActiveFontLayer::ActiveFontLayer(const ActiveFontLayer& other) : mBaseLayer(other.mBaseLayer), mImage(other.mImage)
{
    for (int k = 0; k < 256; ++k)
        if (other.mRects[k])
            mRects[k] = std::make_unique<std::vector<Rect>>(*other.mRects[k]);
}

const Rect* ActiveFontLayer::GetRect(uint32_t c) const
{
    const std::vector<Rect>* table = (c >> 8) < 256 ? mRects[c >> 8].get() : nullptr;
    return table ? &(*table)[c & 0xFF] : nullptr;
}

// ---------------------------------------------------------------------------
// Image fonts.

ImageFont::ImageFont(AppHost* app, const std::string& descriptorPath)
{
    mFontData = new FontData;
    // New data counts 0 references. Without this call the Release in ReleaseData would go from 0
    // to -1, and the data would not be deleted.
    mFontData->AddRef();
    mFontData->Load(app, descriptorPath);
    mPointSize = mFontData->mDefaultPointSize;
    SelectActiveLayers();
    mActiveLayersValid = true;
}

ImageFont::ImageFont(const ImagePtr& image)
{
    mFontData = new FontData;
    mFontData->AddRef();
    mFontData->mInitialized = true;
    auto layer = std::make_unique<FontLayer>(mFontData);
    layer->mImage = image;
    const int h = image ? image->mHeight : 0;
    layer->mDefaultHeight = h;
    layer->mAscent = h;
    mFontData->mFontLayerMap[L""] = layer.get();
    mFontData->mFontLayerList.push_back(std::move(layer));
    mPointSize = 0;
}

// Copies share the font data under a reference of their own. The active layers are copied only
// when they are current; otherwise Prepare selects them in the copy at its first use.
ImageFont::ImageFont(const ImageFont& other)
    : Font(other), mFontData(other.mFontData), mPointSize(other.mPointSize), mTags(other.mTags),
      mActiveLayersValid(other.mActiveLayersValid), mScale(other.mScale)
{
    if (mFontData)
        mFontData->AddRef();
    if (mActiveLayersValid)
        for (const ActiveFontLayer& a : other.mActiveLayers)
            mActiveLayers.emplace_back(a);
}

ImageFont::~ImageFont()
{
    mActiveLayers.clear();
    ReleaseData();
}

// Deletes the data when this font's reference was the last. The active layers point into it, so
// callers must clear them first.
void ImageFont::ReleaseData()
{
    if (mFontData && mFontData->Release())
        delete mFontData;
    mFontData = nullptr;
}

bool ImageFont::IsInitialized() const { return mFontData && mFontData->mInitialized; }

int ImageFont::GetMemoryUsage()
{
    // An estimate: images and character blocks are left out, and shared data is counted in full
    // for each font that uses it.
    int64_t total = sizeof(ImageFont);
    if (mFontData)
        total += int64_t(sizeof(FontData)) + int64_t(mFontData->mSourceFile.size()) + 1;
    for (const ActiveFontLayer& a : mActiveLayers)
        if (a.mBaseLayer)
            total += sizeof(FontLayer);
    return int(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
}

Font* ImageFont::Clone() { return new ImageFont(*this); }

// Rebuilds the active layers and the overall metrics. List order is kept, because within a
// character it decides which of two layers with equal order is drawn first. Callers set the valid
// flag; without initialized data nothing changes here.
void ImageFont::SelectActiveLayers()
{
    if (!IsInitialized())
        return;
    mActiveLayers.clear();
    mAscent = mAscentPadding = mHeight = mLineSpacingOffset = 0;
    bool first = true;
    for (const auto& owned : mFontData->mFontLayerList) {
        FontLayer* layer = owned.get();
        if (mPointSize < layer->mMinPointSize)
            continue;
        // -1 means no upper limit. Both ends are inclusive: with limits 10 and 20, sizes 10 and 20
        // still match.
        if (layer->mMaxPointSize != -1 && mPointSize > layer->mMaxPointSize)
            continue;
        // The font needs all of the required tags and none of the excluded ones. Its own tags are
        // held in upper case and compared exactly, so a layer's tags match only in upper case.
        bool tagsMatch = true;
        for (const std::wstring& t : layer->mRequiredTags)
            if (std::find(mTags.begin(), mTags.end(), t) == mTags.end())
                tagsMatch = false;
        for (const std::wstring& t : mTags)
            if (std::find(layer->mExcludedTags.begin(), layer->mExcludedTags.end(), t) != layer->mExcludedTags.end())
                tagsMatch = false;
        if (!tagsMatch)
            continue;

        mActiveLayers.emplace_back();
        ActiveFontLayer& active = mActiveLayers.back();
        active.mBaseLayer = layer;
        // A layer made for size 20 in a font of size 30 at scale 1 gets num 30 and den 20, so a
        // glyph 7 wide becomes trunc(10.5), 10. A layer with point size 0 has no size of its own
        // and follows mScale alone.
        double num = mScale;
        double den = 1;
        if (mScale != 1.0 || (layer->mPointSize != 0 && layer->mPointSize != mPointSize)) {
            if (layer->mPointSize != 0) {
                den = layer->mPointSize;
                num = mPointSize * mScale;
            }
            // Every glyph of every block in one row, in code order.
            int64_t x = 0, tallest = 0;
            for (int k = 0; k < 256; ++k) {
                if (!layer->mBlocks[k])
                    continue;
                auto table = std::make_unique<std::vector<Rect>>(256);
                for (int c = 0; c < 256; ++c) {
                    const Rect& r = (*layer->mBlocks[k])[c].mImageRect;
                    const int32_t w = std::max(0, trunc_int(r.mWidth * num / den));
                    const int32_t h = std::max(0, trunc_int(r.mHeight * num / den));
                    (*table)[c] = Rect(int32_t(std::min<int64_t>(x, INT32_MAX)), 0, w, h);
                    // Kept in 64 bits so that a huge scale cannot wrap the row width before fits()
                    // tests it.
                    x += w;
                    tallest = std::max<int64_t>(tallest, h);
                }
                active.mRects[k] = std::move(table);
            }
            // A scale that would make an image larger than any image may be
            // leaves the layer without an image: its glyphs draw nothing.
            if (fits(x, tallest)) {
                AppHost* app = mFontData->mApp;
                auto scaled = app ? std::make_shared<MemoryImage>(app) : std::make_shared<MemoryImage>();
                scaled->Create(int(x), int(tallest));
                if (layer->mImage && x > 0 && tallest > 0) {
                    Graphics g(scaled.get());
                    for (int k = 0; k < 256; ++k) {
                        if (!layer->mBlocks[k])
                            continue;
                        for (int c = 0; c < 256; ++c) {
                            const Rect& src = (*layer->mBlocks[k])[c].mImageRect;
                            const Rect& dst = (*active.mRects[k])[c];
                            if (dst.mWidth > 0 && dst.mHeight > 0 && src.mWidth > 0 && src.mHeight > 0)
                                g.DrawImage(layer->mImage.get(), dst, src);
                        }
                    }
                }
                scaled->ConvertToPalette();
                active.mImage = scaled;
            }
        } else {
            active.mImage = layer->mImage;
            for (int k = 0; k < 256; ++k) {
                if (!layer->mBlocks[k])
                    continue;
                auto table = std::make_unique<std::vector<Rect>>(256);
                for (int c = 0; c < 256; ++c)
                    (*table)[c] = (*layer->mBlocks[k])[c].mImageRect;
                active.mRects[k] = std::move(table);
            }
        }

        const int32_t ascent = trunc_int(layer->mAscent * num / den);
        const int32_t height = trunc_int((layer->mHeight ? layer->mHeight : layer->mDefaultHeight) * num / den);
        const int32_t padding = trunc_int(layer->mAscentPadding * num / den);
        const int32_t spacing = trunc_int(layer->mLineSpacingOffset * num / den);
        mAscent = std::max(mAscent, ascent);
        mHeight = std::max(mHeight, height);
        // Padding is the smallest and line spacing the largest over the layers. The first layer
        // must set both outright: measured against the initial 0, a padding of 4 or a spacing of
        // -2 would not be taken.
        if (first || padding < mAscentPadding)
            mAscentPadding = padding;
        if (first || spacing > mLineSpacingOffset)
            mLineSpacingOffset = spacing;
        first = false;
    }
}

void ImageFont::Prepare()
{
    if (!mActiveLayersValid) {
        SelectActiveLayers();
        mActiveLayersValid = true;
    }
}

// Gives the widest advance over the active layers, never below 0. The gap before c is counted
// here; a previous of 0 means that c starts the text and has none. At ratio 1, width 10 with
// kerning -2 and layer spacing 1 gives 9, or 10 at the start.
int ImageFont::Advance(uint32_t c, uint32_t previous)
{
    Prepare();
    int best = 0;
    for (const ActiveFontLayer& active : mActiveLayers) {
        const FontLayer& layer = *active.mBaseLayer;
        const CharData* d = layer.GetCharData(c);
        const double ratio = layer.mPointSize == 0 ? mScale : mPointSize * mScale / layer.mPointSize;
        const int32_t width = trunc_int((d ? d->mWidth : 0) * ratio);
        const int32_t spacing =
            previous == 0 ? 0 : trunc_int((int64_t(kerning(layer, previous, c)) + layer.mSpacing) * ratio);
        best = std::max(best, add(width, spacing));
    }
    return best;
}

int ImageFont::CharAdvance(wchar_t c, wchar_t previous) { return Advance(uint32_t(c), uint32_t(previous)); }

int ImageFont::CharWidth(wchar_t c) { return Advance(uint32_t(c), 0); }

int ImageFont::StringWidth(const std::wstring& text)
{
    int32_t total = 0;
    uint32_t previous = 0;
    for (wchar_t c : text) {
        total = add(total, Advance(uint32_t(c), previous));
        previous = uint32_t(c);
    }
    return total;
}

// Where char is signed, a byte such as 0xE9 would widen to a code far above 0xFFFF; going through
// uint8_t keeps it at 233.
int ImageFont::CharAdvanceNarrow(char c, char previous)
{
    return Advance(uint8_t(c), uint8_t(previous));
}

int ImageFont::CharWidthNarrow(char c) { return Advance(uint8_t(c), 0); }

int ImageFont::StringWidthNarrow(const std::string& text)
{
    int32_t total = 0;
    uint32_t previous = 0;
    for (char c : text) {
        total = add(total, Advance(uint8_t(c), previous));
        previous = uint8_t(c);
    }
    return total;
}

void ImageFont::DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color, const Rect& clip)
{
    DrawLayeredString(g, x, y, text, color, clip, nullptr, nullptr);
}

void ImageFont::DrawStringNarrow(Graphics* g, int x, int y, const std::string& text, const Color& color,
                                 const Rect& clip)
{
    DrawLayeredStringNarrow(g, x, y, text, color, clip, nullptr, nullptr);
}

void ImageFont::DrawLayeredString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                                  const Rect&, std::list<Rect>* rects, int* width)
{
    std::vector<uint32_t> codes(text.begin(), text.end());
    DrawCodes(g, x, y, codes.data(), codes.size(), color, rects, width);
}

void ImageFont::DrawLayeredStringNarrow(Graphics* g, int x, int y, const std::string& text, const Color& color,
                                        const Rect&, std::list<Rect>* rects, int* width)
{
    std::vector<uint32_t> codes;
    codes.reserve(text.size());
    for (char c : text)
        codes.push_back(uint8_t(c));
    DrawCodes(g, x, y, codes.data(), codes.size(), color, rects, width);
}

// rects receives the target rectangle of each command in recording order, and width the pen's
// total movement; either may be null. y is the baseline, with each layer's ascent reaching up from
// it.
void ImageFont::DrawCodes(Graphics* g, int x, int y, const uint32_t* codes, size_t count, const Color& color,
                          std::list<Rect>* rects, int* width)
{
    DrawState& state = draw_state();
    // Held until the drawing is done, as the playback still reads the shared pool. The mutex is
    // not recursive, so nothing called from here may draw a string through an ImageFont.
    std::lock_guard<std::mutex> guard(state.lock);

    // The characters of the define "nocolorcharlist" draw white.
    std::wstring plain = GetDefine("nocolorcharlist");
    if (!plain.empty()) {
        const size_t open = plain.find(L'(');
        if (open != std::wstring::npos)
            plain.erase(open, 1);
        const size_t close = plain.rfind(L')');
        if (close != std::wstring::npos)
            plain.erase(close, 1);
        // Commas separate the characters, but two in a row mean that a comma itself is listed, so
        // one is put back there. The text (a,,,b) becomes ab with kept at 1, then a,b: all three
        // characters draw white.
        size_t kept = std::wstring::npos;
        for (size_t comma; (comma = plain.find(L',')) != std::wstring::npos;) {
            if (comma + 1 < plain.size() && plain[comma + 1] == L',')
                kept = comma;
            plain.erase(comma, 1);
        }
        if (kept != std::wstring::npos)
            plain.insert(kept, 1, L',');
        plain.erase(std::remove(plain.begin(), plain.end(), L' '), plain.end());
    }

    std::fill(std::begin(state.head), std::end(state.head), -1);
    std::fill(std::begin(state.tail), std::end(state.tail), -1);
    int32_t used = 0;
    if (rects)
        rects->clear();
    if (!IsInitialized()) {
        if (width)
            *width = 0;
        return;
    }
    Prepare();
    const bool tinted = g->GetTintImages();
    g->SetTintImages(true);

    int32_t pen = x;
    bool full = false;
    for (size_t i = 0; i < count && !full; ++i) {
        const uint32_t c = codes[i];
        // 0 marks the last character, which gets no spacing after it. Advance counts the same gap
        // on the following character instead.
        const uint32_t next = i + 1 < count ? codes[i + 1] : 0;
        const bool white = plain.find(wchar_t(c)) != std::wstring::npos;
        int32_t right = pen;
        for (const ActiveFontLayer& active : mActiveLayers) {
            const FontLayer& layer = *active.mBaseLayer;
            const double s = layer.mPointSize != 0 ? mScale * (double(mPointSize) / layer.mPointSize) : mScale;
            const CharData* found = layer.GetCharData(c);
            const CharData& d = found ? *found : kNoData;
            int32_t gx, gy, w, spacing;
            // Offsets are summed before scaling so that truncation happens once. With ascent 20,
            // glyph offset 3, layer offset 0 and y 100, the glyph's top is 83 at scale 1, and 100
            // - trunc(25.5), 75, at scale 1.5.
            if (s != 1) {
                gx = add(trunc_int(s * (double(d.mOffsetX) + layer.mOffsetX)), pen);
                gy = sub(y, trunc_int(s * (double(layer.mAscent) - d.mOffsetY - layer.mOffsetY)));
                w = trunc_int(s * d.mWidth);
                spacing = next == 0 ? 0 : trunc_int(s * (double(kerning(layer, c, next)) + layer.mSpacing));
            } else {
                gx = add(add(d.mOffsetX, layer.mOffsetX), pen);
                gy = sub(add(add(d.mOffsetY, layer.mOffsetY), y), layer.mAscent);
                w = d.mWidth;
                spacing = next == 0 ? 0 : add(kerning(layer, c, next), layer.mSpacing);
            }
            Color col;
            // Multiplies by mult/255, then adds, in 64 bits and with a cap at 255: mult 128, value
            // 200 and addend 10 give 100 + 10, 110.
            auto channel = [](int32_t mult, int32_t value, int32_t addend) {
                return int32_t(std::min<int64_t>(255, int64_t(mult) * value / 255 + addend));
            };
            if (white) {
                col = Color(255, 255, 255, channel(layer.mColorMult[3], color.mAlpha, layer.mColorAdd[3]));
            } else {
                col = Color(channel(layer.mColorMult[0], color.mRed, layer.mColorAdd[0]),
                            channel(layer.mColorMult[1], color.mGreen, layer.mColorAdd[1]),
                            channel(layer.mColorMult[2], color.mBlue, layer.mColorAdd[2]),
                            channel(layer.mColorMult[3], color.mAlpha, layer.mColorAdd[3]));
            }
            // An order of 0 lands in bucket 128. Sums below -128 or above 127 share the end
            // buckets, where just the recording order separates them.
            const int64_t order = int64_t(d.mOrder) + layer.mBaseOrder + 128;
            const int bucket = int(std::clamp<int64_t>(order, 0, 255));
            // Each active layer takes a command even for a character it lacks, so two layers halve
            // the length that fits. Once the pool is full the remaining text is neither drawn nor
            // counted in width.
            if (used == kMaxGlyphs) {
                full = true;
                break;
            }
            const Rect* src = active.GetRect(c);
            GlyphCommand& cmd = state.pool[used];
            cmd.image = active.mImage.get();
            cmd.x = gx;
            cmd.y = gy;
            cmd.src = src ? *src : Rect();
            cmd.drawMode = layer.mDrawMode;
            cmd.color = col;
            cmd.next = -1;
            if (state.tail[bucket] < 0)
                state.head[bucket] = used;
            else
                state.pool[state.tail[bucket]].next = used;
            state.tail[bucket] = used;
            ++used;
            if (rects)
                rects->push_back(Rect(gx, gy, cmd.src.mWidth, cmd.src.mHeight));
            // The widest layer sets the next pen position. As right starts at pen, a negative
            // advance cannot move the text backwards.
            right = std::max(right, add(add(pen, w), spacing));
        }
        pen = right;
    }
    if (width)
        *width = sub(pen, x);

    const Color saved = g->GetColor();
    for (int b = 0; b < 256; ++b) {
        for (int32_t k = state.head[b]; k >= 0; k = state.pool[k].next) {
            const GlyphCommand& cmd = state.pool[k];
            const int mode = g->GetDrawMode();
            // -1 keeps the mode the Graphics already has. The mode is put back after each glyph,
            // so that one layer's choice does not carry over to the next.
            if (cmd.drawMode != -1)
                g->SetDrawMode(cmd.drawMode);
            g->SetColor(cmd.color);
            if (cmd.image)
                g->DrawImage(cmd.image, cmd.x, cmd.y, cmd.src);
            g->SetDrawMode(mode);
        }
    }
    g->SetColor(saved);
    g->SetTintImages(tinted);
}

void ImageFont::SetPointSize(int pointSize)
{
    mPointSize = pointSize;
    mActiveLayersValid = false;
}

int ImageFont::GetPointSize() { return mPointSize; }

void ImageFont::SetScale(double scale)
{
    mScale = scale;
    mActiveLayersValid = false;
}

int ImageFont::GetDefaultPointSize() { return mFontData ? mFontData->mDefaultPointSize : 0; }

namespace {
std::wstring tag_of(const std::string& tag) { return WStringToUpper(StringToWString(tag)); }
} // namespace

bool ImageFont::AddTag(const std::string& tag)
{
    if (HasTag(tag))
        return false;
    mTags.push_back(tag_of(tag));
    mActiveLayersValid = false;
    return true;
}

bool ImageFont::RemoveTag(const std::string& tag)
{
    auto it = std::find(mTags.begin(), mTags.end(), tag_of(tag));
    if (it == mTags.end())
        return false;
    mTags.erase(it);
    mActiveLayersValid = false;
    return true;
}

bool ImageFont::HasTag(const std::string& tag)
{
    return std::find(mTags.begin(), mTags.end(), tag_of(tag)) != mTags.end();
}

std::wstring ImageFont::GetDefine(const std::string& name)
{
    if (!mFontData)
        return std::wstring();
    DataElement* value = mFontData->LookUpDefine(StringToWString(name));
    return value ? mFontData->ElementToString(value) : std::wstring();
}

// Loads the descriptor into new data, so clones that share the old data keep it unchanged. The
// point size returns to the descriptor's default, while tags and scale stay. A font without a
// source file is left as it is.
void ImageFont::ReloadDescriptor()
{
    if (!mFontData || mFontData->mSourceFile.empty())
        return;
    AppHost* app = mFontData->mApp;
    // Copied, because ReleaseData may delete the object that holds the string.
    const std::string file = mFontData->mSourceFile;
    // The active layers point into the data being released.
    mActiveLayers.clear();
    // Reset here because SelectActiveLayers returns early after a failed load and would leave the
    // old metrics standing.
    mAscent = mAscentPadding = mHeight = mLineSpacingOffset = 0;
    ReleaseData();
    mFontData = new FontData;
    mFontData->AddRef();
    mFontData->Load(app, file);
    mPointSize = mFontData->mDefaultPointSize;
    SelectActiveLayers();
    mActiveLayersValid = true;
}

} // namespace Pax
