// Software drawing on the bits of memory images.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/graphics/AppHost.h"
#include "framework/graphics/BlendRows.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/ScaleRows.h"
#include "framework/util/Utils.h"

namespace Pax {

namespace {

// BltThroughMatrix and BltTexturedTriangles draw nothing while this is null.
TriangleRasterFunc gTriangleRaster = nullptr;

// Nothing is masked here: each argument must already be in 0..255, or it spills into the
// neighbouring channel.
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
inline uint32_t A(uint32_t p) { return p >> 24; }
inline uint32_t R(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint32_t G(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint32_t B(uint32_t p) { return p & 0xFF; }
inline uint32_t Sat(uint32_t v) { return v > 255 ? 255 : v; }

// Blends (r, g, b) with alpha a over d keeping the destination's alpha.
inline uint32_t Over(uint32_t d, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    // Leaving early also protects the division below, whose divisor n would be 0 for a clear
    // source over a clear destination.
    if (a == 0)
        return d;
    const uint32_t da = A(d);
    // Over an opaque destination the result stays opaque and the weight is the source's alpha
    // (the general formulas give the same values without the two divisions).
    const uint32_t n = da == 255 ? 255 : da + (255 - da) * a / 255;
    // w is the source's share of the combined alpha. With da = 128 and a = 128, n is 128 + 127 *
    // 128 / 255 = 191 and w is 128 * 255 / 191 = 170. Weights are out of 256, so even alpha 255
    // leaves a trace of the destination: 255 over 0 gives 254.
    const uint32_t w = da == 255 ? a : a * 255 / n;
    return Pack(n, (R(d) * (256 - w) + r * w) >> 8, (G(d) * (256 - w) + g * w) >> 8, (B(d) * (256 - w) + b * w) >> 8);
}

// Blends onto a destination without alpha; the result is opaque.
inline uint32_t OverOpaque(uint32_t d, uint32_t s, uint32_t a)
{
    // Each product is shifted on its own, so the result can be one lower than that of Over: 101
    // over 101 at alpha 128 gives 50 + 50 = 100, where Over gives 101. The two are therefore not
    // interchangeable if the bytes have to stay the same.
    return Pack(255, ((R(d) * (256 - a)) >> 8) + ((R(s) * a) >> 8), ((G(d) * (256 - a)) >> 8) + ((G(s) * a) >> 8),
                ((B(d) * (256 - a)) >> 8) + ((B(s) * a) >> 8));
}

inline bool IsWhite(const Color& c) { return c == Color::White; }

// Reads a source memory image's pixels, through its colour table when it has one.
struct SourceReader {
    // Either bits is set, or table and indices are; At tells the two apart by testing bits.
    const uint32_t* bits = nullptr;
    const uint32_t* table = nullptr;
    const uint8_t* indices = nullptr;
    int width = 0;
    explicit SourceReader(MemoryImage* img)
    {
        width = img->mWidth;
        // A palettized source is read through its table, so that drawing from it does not allocate
        // plain bits.
        if (!img->mBits && img->mColorTable && img->mColorIndices) {
            table = img->mColorTable;
            indices = img->mColorIndices;
        } else {
            bits = img->GetBits();
        }
    }
    uint32_t At(int x, int y) const
    {
        // There is no range check here. Callers clip or clamp their coordinates to a rectangle
        // they have tested with Inside.
        const size_t i = size_t(y) * size_t(width) + size_t(x);
        return bits ? bits[i] : table[indices[i]];
    }
};

// The memory image a source resolves to, or null; marks it drawn.
MemoryImage* ResolveSource(Image* source, Rect& rect)
{
    Image* parent = ResolveSubImage(source, rect);
    // A source that does not resolve to a memory image gives null, and the blits then return
    // without drawing.
    MemoryImage* img = dynamic_cast<MemoryImage*>(parent);
    if (img)
        img->mDrawn = 1;
    return img;
}

// True when rect lies inside the image.
bool Inside(const Rect& r, const Image* img)
{
    // The sums are made in 64 bits, as a large offset plus a large width could overflow an int and
    // seem to lie inside.
    return r.mX >= 0 && r.mY >= 0 && r.mWidth >= 0 && r.mHeight >= 0 && int64_t(r.mX) + r.mWidth <= img->mWidth &&
           int64_t(r.mY) + r.mHeight <= img->mHeight;
}

const uint8_t* SaturationTable()
{
    // 512 entries are enough for the sum of any two bytes, at most 510. The fallback table is
    // filled once, on first use; a table supplied by the application takes precedence over it.
    static uint8_t table[512];
    static bool made = [] {
        for (int i = 0; i < 512; ++i)
            table[i] = uint8_t(std::min(i, 255));
        return true;
    }();
    (void)made;
    AppHost* app = GetAppHost();
    const uint8_t* t = app ? app->GetSaturationTable() : nullptr;
    return t ? t : table;
}

}  // namespace

void SetTriangleRasterizer(TriangleRasterFunc func) { gTriangleRaster = func; }

void MemoryImage::FillRect(const Rect& rect, const Color& color, int)
{
    const Rect r = rect.Intersection(Rect(0, 0, mWidth, mHeight));
    uint32_t* bits = GetBits();
    // Components are cut to their low byte, not clamped, so 256 would become 0.
    const uint32_t ca = uint32_t(color.mAlpha) & 0xFF;
    const uint32_t cr = uint32_t(color.mRed) & 0xFF, cg = uint32_t(color.mGreen) & 0xFF,
                   cb = uint32_t(color.mBlue) & 0xFF;
    const BlendRows::VectorLevel level = BlendRows::Level();
    // An opaque colour skips the row loops because the plain fill below handles it without any
    // blending. Empty rectangles are kept away from FillOver as well.
    if (ca != 255 && level != BlendRows::VectorLevel::scalar && r.mWidth > 0 && r.mHeight > 0) {
        BlendRows::FillOver(bits + size_t(r.mY) * size_t(mWidth) + size_t(r.mX), size_t(mWidth), r.mWidth, r.mHeight,
                            Pack(ca, cr, cg, cb), level);
        OnBitsChanged();
        return;
    }
    for (int y = r.mY; y < r.mY + r.mHeight; ++y) {
        uint32_t* p = bits + size_t(y) * size_t(mWidth) + size_t(r.mX);
        // Full alpha is stored directly, since Over would mix in 1/256 of the old pixel and turn
        // white over black into 254.
        if (ca == 255) {
            std::fill(p, p + r.mWidth, Pack(255, cr, cg, cb));
        } else {
            for (int x = 0; x < r.mWidth; ++x)
                p[x] = Over(p[x], cr, cg, cb, ca);
        }
    }
    OnBitsChanged();
}

void MemoryImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    if (y1 == y2) {
        // Both ends belong to the line: from x = 2 to x = 5 the rectangle is 4 pixels wide. The
        // order of the end points does not matter.
        const int a = int(std::min(x1, x2)), b = int(std::max(x1, x2));
        FillRect(Rect(a, int(y1), b - a + 1, 1), color, drawMode);
        return;
    }
    if (x1 == x2) {
        const int a = int(std::min(y1, y2)), b = int(std::max(y1, y2));
        FillRect(Rect(int(x1), a, 1, b - a + 1), color, drawMode);
        return;
    }
    uint32_t* bits = GetBits();
    if (drawMode == 0 || drawMode == 1) {
        // The loop advances one pixel at a time along the longer axis, so the line has no gaps at
        // any slope.
        const bool yMajor = std::fabs(x2 - x1) <= std::fabs(y2 - y1);
        // Major/minor coordinates of the two ends, the start having the smaller major one.
        double ma = yMajor ? y1 : x1, na = yMajor ? x1 : y1, mb = yMajor ? y2 : x2, nb = yMajor ? x2 : y2;
        if (ma > mb) {
            std::swap(ma, mb);
            std::swap(na, nb);
        }
        const double major = mb - ma, minor = std::fabs(nb - na);
        const int step = nb > na ? 1 : -1;
        // The range of the shorter axis, which the stepping below must not leave.
        const int minLo = int(std::min(na, nb)), minHi = int(std::max(na, nb));
        const uint32_t a = uint32_t(color.mAlpha) & 0xFF;
        const uint32_t cc[3] = {uint32_t(color.mRed) & 0xFF, uint32_t(color.mGreen) & 0xFF,
                                uint32_t(color.mBlue) & 0xFF};
        // Each pixel is tested against the image, so a line may start, end or pass outside it. The
        // result is written with alpha 255 whatever the destination had.
        auto plot = [&](int mj, int mn) {
            const int x = yMajor ? mn : mj, y = yMajor ? mj : mn;
            if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
                return;
            uint32_t& d = bits[size_t(y) * size_t(mWidth) + size_t(x)];
            const uint32_t dc[3] = {R(d), G(d), B(d)};
            uint32_t out[3];
            for (int i = 0; i < 3; ++i) {
                if (drawMode == 1) {
                    out[i] = Sat(dc[i] + cc[i] * a / 255);
                } else if (a == 255) {
                    // The rounding scale by 255/256 is not neutral: a channel of 255 is stored as
                    // (65025 + 127) >> 8 = 254.
                    out[i] = (cc[i] * 255 + 127) >> 8;
                } else {
                    // The colour is weighted by alpha and then scaled like the opaque case. With
                    // colour 200, alpha 128 and a destination of 100, pre is 100, the
                    // destination's part is 50, and the sum is 150.
                    const uint32_t pre = (((cc[i] * a + 128) >> 8) * 255 + 127) >> 8;
                    out[i] = Sat(((dc[i] * (256 - a) + 128) >> 8) + pre);
                }
            }
            d = Pack(255, out[0], out[1], out[2]);
        };
        int mj = int(ma), mn = int(na);
        // Decision value of an integer-style line walk, doubled to avoid halves and shifted by the
        // start's fraction. From (0,0) to (4,2) it starts at 2 * 2 - 4 = 0, then alternates
        // between 4 and 0, so the minor coordinate moves at every second pixel: 0, 0, 1, 1, 2.
        double dec = (na - std::trunc(na)) * 2 * minor + 2 * minor - major;
        plot(mj, mn);
        for (int end = int(mb); mj < end;) {
            ++mj;
            if (dec <= 0) {
                dec += 2 * minor;
            } else {
                dec += 2 * (minor - major);
                mn += step;
                // Fractional ends can make the last step overshoot; the line stops rather than
                // plot a pixel beyond its end points.
                if (mn < minLo || mn > minHi)
                    break;
            }
            plot(mj, mn);
        }
    }
    OnBitsChanged();
}

void MemoryImage::DrawSmoothLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    // Straight lines need no smoothing, and sending them away here also ensures that mb - ma is
    // not zero in the slope's division.
    if (y1 == y2 || x1 == x2) {
        DrawLine(x1, y1, x2, y2, color, drawMode);
        return;
    }
    uint32_t* bits = GetBits();
    if (drawMode == 0) {
        const bool yMajor = std::fabs(x2 - x1) > std::fabs(y2 - y1) ? false : true;
        double ma = yMajor ? y1 : x1, na = yMajor ? x1 : y1, mb = yMajor ? y2 : x2, nb = yMajor ? x2 : y2;
        if (ma > mb) {
            std::swap(ma, mb);
            std::swap(na, nb);
        }
        const int dir = nb > na ? 1 : -1;
        // Minor-axis movement per major pixel in 16-bit fixed point. A line that moves 1 across
        // for 4 along gives 16384; the steepest case, 45 degrees, gives 65536.
        const uint32_t slope = uint32_t(std::fabs(nb - na) / (mb - ma) * 65536.0);
        const uint32_t ca = uint32_t(color.mAlpha) & 0xFF;
        const uint32_t cr = uint32_t(color.mRed) & 0xFF, cg = uint32_t(color.mGreen) & 0xFF,
                       cb = uint32_t(color.mBlue) & 0xFF;
        auto plot = [&](int mj, int mn, uint32_t cov) {
            const int x = yMajor ? mn : mj, y = yMajor ? mj : mn;
            if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
                return;
            // Scales coverage by the colour's alpha, using alpha + 1 so that the shift by 8 loses
            // little: alpha 127 at full coverage gives 128 * 255 >> 8 = 127.
            const uint32_t eff = ca == 255 ? cov : ((ca + 1) * cov) >> 8;
            uint32_t& d = bits[size_t(y) * size_t(mWidth) + size_t(x)];
            d = Over(d, cr, cg, cb, eff);
        };
        // The error is how far the line lies past the pixel centre, toward dir.
        double frac = na - std::floor(na);
        if (dir < 0)
            frac = 1.0 - frac;
        uint32_t err = uint32_t(frac * 65535.0);
        int mn = dir > 0 ? int(std::floor(na)) : int(std::ceil(na));
        for (int mj = int(ma), end = int(mb); mj <= end; ++mj) {
            // The two pixels on either side of the line share a total coverage of 255. A rising
            // line that starts at 2.25 has err = 16383, so pixel 2 gets 192 and pixel 3 gets 63.
            plot(mj, mn, 255 - (err >> 8));
            plot(mj, mn + dir, err >> 8);
            err += slope;
            // A carry out of the 16 fraction bits means the line has passed into the next pixel.
            // As slope is at most 65536, one step of mn is always enough.
            if (err > 0xFFFF) {
                mn += dir;
                err &= 0xFFFF;
            }
        }
    }
    OnBitsChanged();
}

void MemoryImage::FillSpansWithCoverage(const int32_t* spans, int count, const Color& color, int,
                                        const uint8_t* coverage, int originX, int originY, int stride, int)
{
    uint32_t* bits = GetBits();
    const uint32_t ca = uint32_t(color.mAlpha) & 0xFF;
    const uint32_t cr = uint32_t(color.mRed) & 0xFF, cg = uint32_t(color.mGreen) & 0xFF,
                   cb = uint32_t(color.mBlue) & 0xFF;
    for (int i = 0; i < count; ++i) {
        // Spans are triples of row, first column and width. Parts outside the image are skipped,
        // so the caller need not clip them.
        const int y = spans[3 * i], x0 = spans[3 * i + 1], w = spans[3 * i + 2];
        if (y < 0 || y >= mHeight)
            continue;
        for (int x = x0; x < x0 + w; ++x) {
            if (x < 0 || x >= mWidth)
                continue;
            // The coverage map has its own origin and row stride, and must reach every span pixel
            // that lies inside the image. With origin (3, 10) and stride 64, the pixel (5, 12)
            // reads entry 2 * 64 + 2 = 130.
            const uint32_t cov = coverage[size_t(y - originY) * size_t(stride) + size_t(x - originX)];
            // Adding 1 to the coverage makes 255 pass the alpha on unchanged, while coverage 0
            // gives ca >> 8 = 0 and the pixel is skipped.
            const uint32_t eff = (ca * (cov + 1)) >> 8;
            if (!eff)
                continue;
            uint32_t& d = bits[size_t(y) * size_t(mWidth) + size_t(x)];
            d = Over(d, cr, cg, cb, eff);
        }
    }
    OnBitsChanged();
}

namespace {

// True when the saturation table is the plain min(x, 255).
bool SaturatesPlainly(const uint8_t* sat)
{
    static const struct Plain {
        uint8_t table[512];
        Plain()
        {
            for (int i = 0; i < 512; ++i)
                table[i] = uint8_t(i < 255 ? i : 255);
        }
    } plain;
    // Compared afresh at every additive blit, since the table comes from the application and need
    // not be the one seen last time.
    return std::memcmp(sat, plain.table, sizeof plain.table) == 0;
}

// The blit of a resolved and clipped source through the row loops of
// BlendRows, the same bytes as the plain loops of BltImpl. False when it has
// no form for the case (an unsupported mode, an application saturation table
// other than min(x, 255), or an image drawn onto itself, whose pixels the
// plain loops read and write one at a time); the plain loops then draw it.
bool FastBlt(uint32_t* bits, MemoryImage* dst, MemoryImage* src, const SourceReader& reader, const Rect& d,
             const Rect& s, const Color& color, int drawMode, bool flipped, BlendRows::VectorLevel level)
{
    if (src == dst)
        return false;
    const bool white = IsWhite(color);
    const uint32_t tr = uint32_t(color.mRed) & 0xFF, tg = uint32_t(color.mGreen) & 0xFF,
                   tb = uint32_t(color.mBlue) & 0xFF, ta = uint32_t(color.mAlpha) & 0xFF;
    enum class Rule { over, overOpaque, add } rule;
    BlendRows::AddTint addTint;
    if (drawMode == 0) {
        // Tinted sources and destinations with alpha take the over rule (a
        // grey tint is a tint of three equal channels); the rest, also when
        // mirrored, the opaque rule.
        rule = dst->mHasAlpha || dst->mHasTrans || !white ? Rule::over : Rule::overOpaque;
    } else if (drawMode == 1) {
        if (!SaturatesPlainly(SaturationTable()))
            return false;
        rule = Rule::add;
        // Has to be decided as in the additive branch of BltImpl: source colours are scaled by
        // their alpha only if the source has partly transparent pixels.
        addTint.useAlpha = src->mHasAlpha != 0;
        if (!white) {
            addTint.tinted = true;
            // Colour and alpha of the tint are merged into one factor per channel, matching mr, mg
            // and mb in BltImpl: 200 at alpha 128 becomes 25600 / 255 = 100.
            addTint.red = BlendRows::Div255(tr * ta);
            addTint.green = BlendRows::Div255(tg * ta);
            addTint.blue = BlendRows::Div255(tb * ta);
        }
    } else {
        return false;
    }
    // Channels are packed in the pixels' own ARGB order.
    const uint32_t tint = Pack(ta, tr, tg, tb);
    auto blend = [&](uint32_t* out, size_t outPitch, const uint32_t* in, size_t inPitch, int width, int height) {
        switch (rule) {
        case Rule::over:
            if (white)
                BlendRows::Over(out, outPitch, in, inPitch, width, height, level);
            else
                BlendRows::OverTinted(out, outPitch, in, inPitch, width, height, tint, level);
            break;
        case Rule::overOpaque: BlendRows::OverOpaque(out, outPitch, in, inPitch, width, height, level); break;
        case Rule::add: BlendRows::Add(out, outPitch, in, inPitch, width, height, addTint, level); break;
        }
    };
    const size_t pitch = size_t(dst->mWidth);
    uint32_t* out = bits + size_t(d.mY) * pitch + size_t(d.mX);
    // Reading in place needs plain bits in left-to-right order; the pitches let a single call
    // cover the whole rectangle.
    if (reader.bits && !flipped) {
        // The source is read in place.
        blend(out, pitch, reader.bits + size_t(s.mY) * size_t(reader.width) + size_t(s.mX), size_t(reader.width),
              d.mWidth, d.mHeight);
        return true;
    }
    // Mirrored or colour-table sources: a chunk of a row at a time.
    constexpr int kChunk = 256;
    uint32_t chunk[kChunk];
    for (int row = 0; row < d.mHeight; ++row, out += pitch) {
        const int sy = s.mY + row;
        // A row of 600 pixels is handled as chunks of 256, 256 and 88, so the buffer on the stack
        // has a fixed size at any width.
        for (int col = 0; col < d.mWidth; col += kChunk) {
            const int n = std::min(kChunk, d.mWidth - col);
            // Mirroring is done while the chunk is filled, so the row loops still see pixels from
            // left to right. Column 0 takes the last column of the source rectangle.
            for (int i = 0; i < n; ++i)
                chunk[i] = reader.At(flipped ? s.mX + s.mWidth - 1 - (col + i) : s.mX + col + i, sy);
            // The chunk is a single row, so the pitches are not needed and are passed as 0.
            blend(out + col, 0, chunk, 0, n, 1);
        }
    }
    return true;
}

// The plain and mirrored blit of a resolved source (mode 0 or 1).
void BltImpl(MemoryImage* dst, MemoryImage* src, int x, int y, Rect s, const Color& color, int drawMode,
             bool flipped)
{
    // Both modes stay inside the destination and inside the source.
    Rect d = Rect(x, y, s.mWidth, s.mHeight).Intersection(Rect(0, 0, dst->mWidth, dst->mHeight));
    if (d.mWidth <= 0 || d.mHeight <= 0)
        return;
    // In a mirrored blit, columns cut off at the destination's left come off the source's right. A
    // source of 10 columns drawn at x = -3 keeps 7, and s.mX moves by 10 - 3 - 7 = 0: columns 0 to
    // 6 remain, and destination column 0 shows source column 6.
    if (flipped)
        s = Rect(s.mX + (s.mWidth - (d.mX - x) - d.mWidth), s.mY + (d.mY - y), d.mWidth, d.mHeight);
    else
        s = Rect(s.mX + (d.mX - x), s.mY + (d.mY - y), d.mWidth, d.mHeight);
    // A source rectangle that still reaches outside its image after the clipping draws nothing at
    // all, because the loops below read without checks.
    if (!Inside(s, src))
        return;
    uint32_t* bits = dst->GetBits();
    src->UpdateAlphaFlags();
    SourceReader reader(src);
    const BlendRows::VectorLevel level = BlendRows::Level();
    // Whatever FastBlt declines has not been touched, so the loops below can draw it from the
    // start.
    if (level != BlendRows::VectorLevel::scalar &&
        FastBlt(bits, dst, src, reader, d, s, color, drawMode, flipped, level)) {
        dst->OnBitsChanged();
        return;
    }
    const bool white = IsWhite(color);
    const uint32_t tr = uint32_t(color.mRed) & 0xFF, tg = uint32_t(color.mGreen) & 0xFF,
                   tb = uint32_t(color.mBlue) & 0xFF, ta = uint32_t(color.mAlpha) & 0xFF;
    auto srcAt = [&](int col, int row) {
        const int sx = flipped ? s.mX + s.mWidth - 1 - col : s.mX + col;
        return reader.At(sx, s.mY + row);
    };
    if (drawMode == 0) {
        const bool dstAlpha = dst->mHasAlpha || dst->mHasTrans;
        // The run lengths count to the right and describe untinted pixels, so mirrored and tinted
        // blits go pixel by pixel, as do those onto a destination with alpha.
        if (dstAlpha || !white || flipped) {
            const bool grey = tr == tg && tg == tb;
            for (int row = 0; row < d.mHeight; ++row) {
                uint32_t* out = bits + size_t(d.mY + row) * size_t(dst->mWidth) + size_t(d.mX);
                for (int col = 0; col < d.mWidth; ++col) {
                    const uint32_t p = srcAt(col, row);
                    // White has to bypass the tint, because the multiplication is not neutral: 200
                    // * 255 >> 8 is 199.
                    if (white) {
                        if (dstAlpha)
                            out[col] = Over(out[col], R(p), G(p), B(p), A(p));
                        else if (A(p))
                            out[col] = A(p) == 255 ? p : OverOpaque(out[col], p, A(p));
                    } else if (grey) {
                        out[col] = Over(out[col], (R(p) * tr) >> 8, (G(p) * tr) >> 8, (B(p) * tr) >> 8,
                                        A(p) * ta / 255);
                    } else {
                        out[col] = Over(out[col], (R(p) * tr) >> 8, (G(p) * tg) >> 8, (B(p) * tb) >> 8,
                                        A(p) * ta / 255);
                    }
                }
            }
        } else {
            // Opaque destination, no tint: runs of the source's alpha classes.
            const uint8_t* runs = src->GetRLAlphaData();
            for (int row = 0; row < d.mHeight; ++row) {
                uint32_t* out = bits + size_t(d.mY + row) * size_t(dst->mWidth) + size_t(d.mX);
                const size_t srow = size_t(s.mY + row) * size_t(src->mWidth) + size_t(s.mX);
                int col = 0;
                while (col < d.mWidth) {
                    // A run may reach past the clipped right edge, so it is cut there. Starting in
                    // the middle of one is fine, as each entry holds the length still to go.
                    const int n = std::min<int>(runs[srow + size_t(col)], d.mWidth - col);
                    // All pixels of a run share an alpha class, so the first one decides for the
                    // run.
                    const uint32_t first = reader.At(s.mX + col, s.mY + row);
                    const uint32_t a = A(first);
                    if (a == 255) {
                        if (reader.bits)
                            std::memcpy(out + col, reader.bits + srow + size_t(col), size_t(n) * 4);
                        else
                            for (int i = 0; i < n; ++i)
                                out[col + i] = reader.At(s.mX + col + i, s.mY + row);
                    } else if (a != 0) {
                        // The class says only that alpha lies in 1..254; each pixel brings its own
                        // value.
                        for (int i = 0; i < n; ++i) {
                            const uint32_t p = reader.At(s.mX + col + i, s.mY + row);
                            out[col + i] = OverOpaque(out[col + i], p, A(p));
                        }
                    }
                    // Advances by at least one column, so an entry of 0 could not stall the loop.
                    col += std::max(n, 1);
                }
            }
        }
    } else if (drawMode == 1) {
        const uint8_t* sat = SaturationTable();
        const bool useAlpha = src->mHasAlpha != 0;
        uint32_t mr = 256, mg = 256, mb = 256;
        // With a white colour no factor is applied, so the tint's alpha has no part in that case.
        if (!white) {
            mr = tr * ta / 255;
            mg = tg * ta / 255;
            mb = tb * ta / 255;
        }
        for (int row = 0; row < d.mHeight; ++row) {
            uint32_t* out = bits + size_t(d.mY + row) * size_t(dst->mWidth) + size_t(d.mX);
            for (int col = 0; col < d.mWidth; ++col) {
                const uint32_t p = srcAt(col, row);
                uint32_t r = R(p), g = G(p), b = B(p);
                // Without partly transparent pixels the source's alpha byte is not consulted, and
                // its colours are added as they stand.
                if (useAlpha) {
                    r = (r * A(p)) >> 8;
                    g = (g * A(p)) >> 8;
                    b = (b * A(p)) >> 8;
                }
                if (!white) {
                    r = (r * mr) >> 8;
                    g = (g * mg) >> 8;
                    b = (b * mb) >> 8;
                }
                const uint32_t q = out[col];
                // Addition keeps the destination's alpha. Two channels sum to at most 510, inside
                // the 512 entries; with the plain table, 200 + 100 reads entry 300 and gives 255.
                out[col] = Pack(A(q), sat[R(q) + r], sat[G(q) + g], sat[B(q) + b]);
            }
        }
    } else {
        // An unsupported mode leaves the destination unmarked, as none of its pixels were written.
        return;
    }
    dst->OnBitsChanged();
}

}  // namespace

void MemoryImage::Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    Rect s = srcRect;
    MemoryImage* src = ResolveSource(source, s);
    if (src)
        BltImpl(this, src, x, y, s, color, drawMode, false);
}

void MemoryImage::BltFlipped(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    Rect s = srcRect;
    MemoryImage* src = ResolveSource(source, s);
    if (src)
        BltImpl(this, src, x, y, s, color, drawMode, true);
}

void MemoryImage::BltAtFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                             const Color& color, int drawMode)
{
    // A rotation by 0 gives bilinear sampling at fractional positions and takes the straight row
    // path of RotatedRows. It also brings that method's demand for a source of at least 2 by 2
    // pixels.
    BltWithRotation(source, x, y, srcRect, clip, color, drawMode, 0.0, 0.0f, 0.0f);
}

namespace {

// Narrows [first, last) to the columns col at which start + col * step lies
// in [0, limit); limit is positive.
void KeepInside(int64_t start, int64_t step, int64_t limit, int& first, int& last)
{
    int64_t lo = 0, hi = 0; // the columns kept, lo to hi - 1
    // With no movement along the row the start decides for all columns: either the range stays as
    // it is or it becomes empty.
    if (step == 0) {
        if (start < 0 || start >= limit)
            last = first;
        return;
    }
    if (step > 0) {
        // lo rounds the quotient up and hi rounds it down. With start -5, step 2 and limit 10, lo
        // is (5 + 1) / 2 = 3 and hi is 14 / 2 + 1 = 8: column 3 lies at 1, column 7 at 9, and
        // their outer neighbours at -1 and 11 are left out.
        lo = start >= 0 ? 0 : (-start + step - 1) / step;
        hi = start > limit - 1 ? 0 : (limit - 1 - start) / step + 1;
    } else {
        // The same with the direction reversed. With start 12, step -3 and limit 10, lo is (3 + 2)
        // / 3 = 1 and hi is 12 / 3 + 1 = 5, so columns 1 to 4 remain, at 9, 6, 3 and 0.
        const int64_t back = -step;
        lo = start <= limit - 1 ? 0 : (start - (limit - 1) + back - 1) / back;
        hi = start < 0 ? 0 : start / back + 1;
    }
    // Limited in 64 bits before the cast, since a tiny step can put lo far beyond the int range.
    // An empty result ends with first equal to last.
    if (lo > first)
        first = int(std::min<int64_t>(lo, last));
    if (hi < last)
        last = int(std::max<int64_t>(hi, first));
}

// Texels straight from the source's bits, or through its colour table.
struct DirectTexels {
    const uint32_t* bits;
    // The row length of the whole source image in pixels, not the width of the source rectangle.
    size_t width;
    uint32_t At(int x, int y) const { return bits[size_t(y) * width + size_t(x)]; }
};
struct TableTexels {
    const uint32_t* table;
    const uint8_t* indices;
    size_t width;
    uint32_t At(int x, int y) const { return table[indices[size_t(y) * width + size_t(x)]]; }
};

// The tint of a rotated blit; white leaves the bilinear sums as they are.
struct RotationTint {
    bool white;
    uint32_t c[3];
    uint32_t a;
};

// One destination pixel of the rotated blit from the bilinear sample of the
// texels t with the 8-bit fractions fx, fy (see BltWithRotation).
template <bool Normal>
inline void RotatedPixel(uint32_t& d, const uint32_t t[4], uint32_t fx, uint32_t fy, const RotationTint& tint,
                         const uint8_t* sat)
{
    // A sample of four clear texels leaves the pixel alone.
    if (((t[0] | t[1] | t[2] | t[3]) >> 24) == 0)
        return;
    // Bilinear weights that sum to 65536, so a shift by 16 undoes them. For fx = 64 and fy = 128
    // they are 24576, 8192, 24576 and 8192.
    const uint32_t w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    uint64_t cov = 0, wc[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        // Colours are weighted by alpha as well, which keeps the colour stored in clear texels
        // from bleeding into the edges.
        const uint64_t wa = uint64_t(w[k]) * A(t[k]);
        cov += wa;
        wc[0] += wa * R(t[k]);
        wc[1] += wa * G(t[k]);
        wc[2] += wa * B(t[k]);
    }
    uint32_t coverage = uint32_t(cov >> 16);
    // These are colour times alpha, up to 255 * 255 = 65025, whereas coverage is a plain alpha in
    // 0..255. The final shift by 8 or division by K brings them back to a byte.
    uint32_t col3[3] = {uint32_t(wc[0] >> 16), uint32_t(wc[1] >> 16), uint32_t(wc[2] >> 16)};
    if (!tint.white) {
        // Both factors are raised by 1, so that a component of 255 multiplies by 256 and has no
        // effect. The tint's alpha scales colour and coverage alike, because the colours are
        // already premultiplied.
        for (int k = 0; k < 3; ++k)
            col3[k] = (((col3[k] * ((tint.c[k] + 1))) >> 8) * (tint.a + 1)) >> 8;
        coverage = (coverage * (tint.a + 1)) >> 8;
    }
    // The tint may have reduced a faint sample to nothing. Past this point coverage is at least 1,
    // which the division by K relies on.
    if (coverage == 0)
        return;
    if (Normal) {
        // Nearly full coverage is stored as an opaque pixel without reading the destination.
        if (coverage >= 251) {
            d = Pack(255, std::min<uint32_t>(col3[0] >> 8, 255), std::min<uint32_t>(col3[1] >> 8, 255),
                     std::min<uint32_t>(col3[2] >> 8, 255));
            return;
        }
        const uint32_t da = A(d);
        const uint32_t dc[3] = {R(d), G(d), B(d)};
        uint32_t o[3];
        if (da == 255) {
            // Over an opaque pixel K is 256: the divisions are shifts.
            for (int k = 0; k < 3; ++k)
                o[k] = std::min<uint32_t>((col3[k] + (256 - coverage) * ((255 * dc[k]) >> 8)) >> 8, 255);
            d = Pack(255, o[0], o[1], o[2]);
            return;
        }
        // K is the combined alpha plus 1 and turns the premultiplied sum back into a plain colour.
        // Colour 200 at coverage 128 over a clear pixel has col3 = 25600 and K = 256 - 128 = 128,
        // giving 200 with alpha 127. As coverage is at least 1, K cannot be 0.
        const uint32_t K = 256 - (((256 - coverage) * (256 - da)) >> 8);
        for (int k = 0; k < 3; ++k)
            o[k] = std::min<uint32_t>((col3[k] + (256 - coverage) * ((da * dc[k]) >> 8)) / K, 255);
        d = Pack(K - 1, o[0], o[1], o[2]);
    } else {
        // Additive drawing keeps the destination's alpha, and capping each source part at 255
        // keeps the table index at 510 or less.
        d = Pack(A(d), sat[R(d) + std::min<uint32_t>(col3[0] >> 8, 255)],
                 sat[G(d) + std::min<uint32_t>(col3[1] >> 8, 255)], sat[B(d) + std::min<uint32_t>(col3[2] >> 8, 255)]);
    }
}

// The rows of a rotated blit. Each row's first position (u, v) in 16.16
// fixed point steps by (du, dv) a column; only the columns whose 2 by 2
// sample lies inside the source rectangle and whose pixel lies inside the
// destination are visited.
template <bool Normal, class Texels>
void RotatedRows(uint32_t* bits, int width, int height, const Texels& texels, const Rect& s, const DoubleRect& box,
                 float x, float y, float cx, float cy, double c, double sn, const RotationTint& tint)
{
    const uint8_t* sat = SaturationTable();
    const int x0 = int(box.mX), y0 = int(box.mY);
    // Rounds a fractional width down but gives at least one column: 10.0 and 10.5 give 10, and 0.5
    // gives 1.
    const int cols = int(box.mWidth - 1) + 1;
    // One less than the rectangle's size, because each sample also reads the next column and row.
    // In a source 8 wide the integer part of u is at most 6, so tx + 1 is at most 7.
    const int64_t limU = int64_t(s.mWidth - 1) << 16, limV = int64_t(s.mHeight - 1) << 16;
    const int64_t du = int64_t(c * 65536), dv = int64_t(sn * 65536);
    // Along an unrotated row the fractions stay the same and the texels are neighbours.
    const bool straight = du == 0x10000 && dv == 0;
    // Restricts the columns to the destination once for all rows; each row then narrows its own
    // copy further.
    int colFirst = std::max(0, -x0), colLast = std::min(cols, width - x0);
    if (colLast <= colFirst)
        return;
    for (int row = 0; double(row) < box.mHeight; ++row) {
        const int dy = y0 + row;
        if (dy < 0 || dy >= height)
            continue;
        // Maps the destination pixel back into the source with the inverse of the rotation that
        // BltWithRotation applies to the corners. At angle 0 with x = 2.25 and x0 = 2, u0 is
        // -0.25, or -16384 in fixed point.
        const double X = double(x0) - x - cx, Y = double(dy) - y - cy;
        const int64_t u0 = int64_t((cx + c * X - sn * Y) * 65536.0);
        const int64_t v0 = int64_t((cy + sn * X + c * Y) * 65536.0);
        int first = colFirst, last = colLast;
        // After both calls each remaining column has its whole sample inside the source, so the
        // loops below need no tests. For u0 = -16384 and a step of 65536, column 0 is dropped and
        // column 1 starts at 49152, a fraction of 192 out of 256.
        KeepInside(u0, du, limU, first, last);
        KeepInside(v0, dv, limV, first, last);
        if (last <= first)
            continue;
        uint32_t* out = bits + size_t(dy) * size_t(width) + size_t(x0);
        // Jumps to the first kept column, as u0 and v0 belong to column 0 of the box.
        int64_t u = u0 + first * du, v = v0 + first * dv;
        if (straight) {
            // With du exactly 1 and dv exactly 0 the fractions and the source row hold for the
            // whole row, and only tx moves.
            const uint32_t fx = uint32_t(u & 0xFFFF) >> 8, fy = uint32_t(v & 0xFFFF) >> 8;
            const int ty = s.mY + int(v >> 16);
            int tx = s.mX + int(u >> 16);
            for (int col = first; col < last; ++col, ++tx) {
                const uint32_t t[4] = {texels.At(tx, ty), texels.At(tx + 1, ty), texels.At(tx, ty + 1),
                                       texels.At(tx + 1, ty + 1)};
                RotatedPixel<Normal>(out[col], t, fx, fy, tint, sat);
            }
            continue;
        }
        for (int col = first; col < last; ++col, u += du, v += dv) {
            // Shifting right by 16 takes the whole texel position; the upper 8 of the 16 fraction
            // bits become the blend weights.
            const int tx = s.mX + int(u >> 16), ty = s.mY + int(v >> 16);
            const uint32_t t[4] = {texels.At(tx, ty), texels.At(tx + 1, ty), texels.At(tx, ty + 1),
                                   texels.At(tx + 1, ty + 1)};
            RotatedPixel<Normal>(out[col], t, uint32_t(u & 0xFFFF) >> 8, uint32_t(v & 0xFFFF) >> 8, tint, sat);
        }
    }
}

} // namespace

void MemoryImage::BltWithRotation(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                                  const Color& color, int drawMode, double angle, float cx, float cy)
{
    Rect s = srcRect;
    MemoryImage* src = ResolveSource(source, s);
    // Each sample needs two columns and two rows, and KeepInside needs a positive limit, so
    // thinner sources are not drawn.
    if (!src || !Inside(s, src) || s.mWidth < 2 || s.mHeight < 2)
        return;
    const double c = std::cos(angle), sn = std::sin(angle);
    // Start values beyond any expected coordinate, so the first corner replaces them all.
    double minX = 10000000, minY = 10000000, maxX = -10000000, maxY = -10000000;
    const double px[4] = {0, double(s.mWidth), 0, double(s.mWidth)};
    const double py[4] = {0, 0, double(s.mHeight), double(s.mHeight)};
    for (int i = 0; i < 4; ++i) {
        // Turns each corner about the centre (cx, cy), which is relative to the rectangle's top
        // left. A positive angle carries the x axis toward smaller y.
        const double X = x + cx + c * (px[i] - cx) + sn * (py[i] - cy);
        const double Y = y + cy - sn * (px[i] - cx) + c * (py[i] - cy);
        minX = std::min(minX, X);
        maxX = std::max(maxX, X);
        minY = std::min(minY, Y);
        maxY = std::max(maxY, Y);
    }
    // The clip is cut to the image first, so the box cannot reach pixels outside the bits even
    // with an oversized clip.
    const Rect safeClip = clip.Intersection(Rect(0, 0, mWidth, mHeight));
    DoubleRect box = DoubleRect(minX, minY, maxX - minX, maxY - minY)
                         .Intersection(DoubleRect(safeClip.mX, safeClip.mY, safeClip.mWidth, safeClip.mHeight));
    if (box.mWidth <= 0 || box.mHeight <= 0)
        return;
    uint32_t* bits = GetBits();
    const RotationTint tint = {IsWhite(color),
                               {uint32_t(color.mRed) & 0xFF, uint32_t(color.mGreen) & 0xFF,
                                uint32_t(color.mBlue) & 0xFF},
                               uint32_t(color.mAlpha) & 0xFF};
    const SourceReader reader(src);
    if (reader.bits) {
        const DirectTexels texels = {reader.bits, size_t(reader.width)};
        // Mode 0 blends; any other mode is drawn additively. Mode and texel kind are template
        // choices, so the pixel loops do not test them again.
        if (drawMode == 0)
            RotatedRows<true>(bits, mWidth, mHeight, texels, s, box, x, y, cx, cy, c, sn, tint);
        else
            RotatedRows<false>(bits, mWidth, mHeight, texels, s, box, x, y, cx, cy, c, sn, tint);
    } else {
        const TableTexels texels = {reader.table, reader.indices, size_t(reader.width)};
        if (drawMode == 0)
            RotatedRows<true>(bits, mWidth, mHeight, texels, s, box, x, y, cx, cy, c, sn, tint);
        else
            RotatedRows<false>(bits, mWidth, mHeight, texels, s, box, x, y, cx, cy, c, sn, tint);
    }
    OnBitsChanged();
}

namespace {

// One axis of the separable resampling: weights of source samples for each
// destination sample, as (source index, weight) lists.
std::vector<std::vector<std::pair<int, double>>> AxisWeights(double start, double length, int outCount, int lo,
                                                             int hi)
{
    std::vector<std::vector<std::pair<int, double>>> weights(static_cast<size_t>(outCount));
    // Shrinking averages all source samples under each destination sample, weighted by overlap.
    // For 5 samples onto 2 the step is 2.5, and the first takes samples 0, 1 and 2 with weights
    // 0.4, 0.4 and 0.2.
    if (length >= outCount) {
        const double step = length / outCount;
        for (int k = 0; k < outCount; ++k) {
            const double a = start + k * step, b = a + step;
            double total = 0;
            for (int i = int(std::floor(a)); double(i) < b; ++i) {
                const double overlap = std::min(b, double(i + 1)) - std::max(a, double(i));
                if (overlap <= 0)
                    continue;
                // Indices are clamped to the source rectangle, so a position slightly past the
                // edge through rounding repeats the edge sample.
                weights[size_t(k)].push_back({std::max(lo, std::min(hi, i)), overlap});
                total += overlap;
            }
            // Dividing by the sum makes the weights add up to 1, so a flat area keeps its
            // brightness.
            for (auto& w : weights[size_t(k)])
                w.second /= total;
        }
    } else {
        for (int k = 0; k < outCount; ++k) {
            // Enlarging interpolates with the ends aligned: the first output falls on the first
            // sample and the last on the last. For 3 samples onto 5 the positions are 0, 0.5, 1,
            // 1.5 and 2. A single output would divide by zero, so it takes the start.
            const double pos = outCount > 1 ? start + (length - 1) / (outCount - 1) * k : start;
            const int i = int(std::floor(pos));
            const double f = pos - i;
            weights[size_t(k)].push_back({std::max(lo, std::min(hi, i)), 1 - f});
            // At a whole position the second sample would have weight 0 and is left out.
            if (f > 0)
                weights[size_t(k)].push_back({std::max(lo, std::min(hi, i + 1)), f});
        }
    }
    return weights;
}

}  // namespace

void MemoryImage::BltScaled(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                            const Color& color, int drawMode, bool fastStretch)
{
    Rect s = srcRect;
    MemoryImage* src = ResolveSource(source, s);
    if (!src || !Inside(s, src) || destRect.mWidth <= 0 || destRect.mHeight <= 0)
        return;
    const Rect cd = destRect.Intersection(clip).Intersection(Rect(0, 0, mWidth, mHeight));
    if (cd.mWidth <= 0 || cd.mHeight <= 0)
        return;
    const double rx = double(s.mWidth) / destRect.mWidth, ry = double(s.mHeight) / destRect.mHeight;
    // Carries the clipping over to the source without rounding, so a clipped draw keeps the scale
    // of the full one. A source of 100 columns drawn 50 wide at x = -10 has rx = 2; 40 columns
    // remain, with sx = 20 and sw = 100 - 20 = 80.
    const double sx = s.mX + rx * (cd.mX - destRect.mX), sw = s.mWidth + rx * (cd.mWidth - destRect.mWidth);
    const double sy = s.mY + ry * (cd.mY - destRect.mY), sh = s.mHeight + ry * (cd.mHeight - destRect.mHeight);
    if (sw <= 0 || sh <= 0)
        return;
    if (fastStretch && !IsWhite(color))
        return;
    uint32_t* bits = GetBits();
    SourceReader reader(src);
    // Inclusive sampling limits. They are taken from the source rectangle, not the image, so
    // neighbouring pictures in a shared image do not bleed in.
    const int xlo = s.mX, xhi = s.mX + s.mWidth - 1, ylo = s.mY, yhi = s.mY + s.mHeight - 1;
    // The row loops where the vector level allows them; the same bytes as the loops below.
    const ScaleRows::Source rows{reader.bits, reader.table, reader.indices, reader.width};
    if (fastStretch ? ScaleRows::FastStretch(rows, bits, mWidth, cd, sx, sw, sy, sh, xlo, xhi, ylo, yhi)
                    : ScaleRows::Smooth(rows, bits, mWidth, cd, sx, sw, sy, sh, xlo, xhi, ylo, yhi, drawMode == 3)) {
        OnBitsChanged();
        return;
    }
    if (fastStretch) {
        // The source column of each destination column is the same on every row.
        std::vector<int> cols(size_t(cd.mWidth));
        // Picks one source column without filtering: with sx = 20, sw = 80 and 40 columns, column
        // 3 reads 20 + 3 * 80 / 40 = 26. The clamp catches rounding at the edges.
        for (int j = 0; j < cd.mWidth; ++j)
            cols[size_t(j)] = std::max(xlo, std::min(xhi, int(sx + j * sw / cd.mWidth)));
        for (int i = 0; i < cd.mHeight; ++i) {
            const int row = std::max(ylo, std::min(yhi, int(sy + i * sh / cd.mHeight)));
            uint32_t* out = bits + size_t(cd.mY + i) * size_t(mWidth) + size_t(cd.mX);
            if (reader.bits) {
                const uint32_t* in = reader.bits + size_t(row) * size_t(reader.width);
                for (int j = 0; j < cd.mWidth; ++j) {
                    const uint32_t p = in[cols[size_t(j)]];
                    out[j] = Over(out[j], R(p), G(p), B(p), A(p));
                }
            } else {
                for (int j = 0; j < cd.mWidth; ++j) {
                    const uint32_t p = reader.At(cols[size_t(j)], row);
                    out[j] = Over(out[j], R(p), G(p), B(p), A(p));
                }
            }
        }
        OnBitsChanged();
        return;
    }
    const auto wx = AxisWeights(sx, sw, cd.mWidth, xlo, xhi);
    const auto wy = AxisWeights(sy, sh, cd.mHeight, ylo, yhi);
    // Mode 3 writes the resampled pixels as they are, alpha included, instead of blending them.
    const bool replace = drawMode == 3;
    // Horizontal pass over the source rows the vertical weights use.
    std::vector<double> mid(size_t(yhi - ylo + 1) * size_t(cd.mWidth) * 4, 0.0);
    for (int row = ylo; row <= yhi; ++row) {
        // Four doubles a pixel in the order alpha, red, green, blue. The values stay unrounded
        // between the two passes, so rounding happens once, at the end.
        double* m = &mid[size_t(row - ylo) * size_t(cd.mWidth) * 4];
        for (int j = 0; j < cd.mWidth; ++j) {
            for (const auto& w : wx[size_t(j)]) {
                const uint32_t p = reader.At(w.first, row);
                m[4 * j] += A(p) * w.second;
                m[4 * j + 1] += R(p) * w.second;
                m[4 * j + 2] += G(p) * w.second;
                m[4 * j + 3] += B(p) * w.second;
            }
        }
    }
    for (int i = 0; i < cd.mHeight; ++i) {
        uint32_t* out = bits + size_t(cd.mY + i) * size_t(mWidth) + size_t(cd.mX);
        for (int j = 0; j < cd.mWidth; ++j) {
            double ch[4] = {0, 0, 0, 0};
            // The vertical weights hold absolute source rows, while mid starts at row ylo, hence
            // the subtraction.
            for (const auto& w : wy[size_t(i)])
                for (int k = 0; k < 4; ++k)
                    ch[k] += mid[(size_t(w.first - ylo) * size_t(cd.mWidth) + size_t(j)) * 4 + size_t(k)] * w.second;
            uint32_t v[4];
            // Rounds to the nearest value, so 127.5 becomes 128, and clamps against small excesses
            // in the sums.
            for (int k = 0; k < 4; ++k)
                v[k] = uint32_t(std::max(0.0, std::min(255.0, std::floor(ch[k] + 0.5))));
            if (replace) {
                out[j] = Pack(v[0], v[1], v[2], v[3]);
                continue;
            }
            const uint32_t a = v[0];
            if (!a)
                continue;
            const uint32_t d = out[j];
            // Colours are weighted by the source's alpha alone, while the destination's alpha
            // grows toward 255: 128 under a source alpha of 128 becomes 128 + 63 = 191.
            out[j] = Pack(A(d) + (255 - A(d)) * a / 255, ((R(d) * (256 - a)) >> 8) + ((v[1] * a) >> 8),
                          ((G(d) * (256 - a)) >> 8) + ((v[2] * a) >> 8), ((B(d) * (256 - a)) >> 8) + ((v[3] * a) >> 8));
        }
    }
    OnBitsChanged();
}

void MemoryImage::BltThroughMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                                   const Color& color, int drawMode, const Rect& srcRect, bool smooth)
{
    Rect s = srcRect;
    MemoryImage* src = ResolveSource(source, s);
    if (!src || !gTriangleRaster || src->mWidth <= 0 || src->mHeight <= 0)
        return;
    // The corners are placed around the rectangle's centre, so the matrix turns and scales about
    // it, and (x, y) is where the centre lands for a matrix without translation.
    const float hw = s.mWidth / 2.0f, hh = s.mHeight / 2.0f;
    // Ordered as a triangle strip: the first three corners make one triangle and the last three
    // the other. The entries of tex must keep the same order.
    const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
    const float tex[4][2] = {{float(s.mX), float(s.mY)},
                             {float(s.mX + s.mWidth), float(s.mY)},
                             {float(s.mX), float(s.mY + s.mHeight)},
                             {float(s.mX + s.mWidth), float(s.mY + s.mHeight)}};
    RasterVertex v[4];
    for (int i = 0; i < 4; ++i) {
        float out[2];
        matrix.TransformPoint(out, corners[i]);
        // Positions move by half a pixel, and texture coordinates become fractions of the whole
        // source image: column 32 of an image 128 wide is 0.25.
        v[i] = {out[0] + x - 0.5f, out[1] + y - 0.5f, tex[i][0] / src->mWidth, tex[i][1] / src->mHeight, 0xFFFFFFFFu};
    }
    // The first format is chosen only when both flags were cleared through SetAlphaFlags; flags
    // found by a scan do not count, as later drawing may change them.
    const int format = (mForced && !mHasAlpha && !mHasTrans) ? 0x888 : 0x8888;
    const Rect c = clip.Intersection(Rect(0, 0, mWidth, mHeight));
    gTriangleRaster(v, 4, src, color, drawMode, c, GetBits(), mWidth * 4, format, smooth, false);
    OnBitsChanged();
}

void MemoryImage::BltTexturedTriangles(Image* texture, const TriVertex* vertices, int triangleCount,
                                       const Rect& clip, const Color& color, int drawMode, float offsetX,
                                       float offsetY, bool smooth)
{
    if (!gTriangleRaster || !vertices || triangleCount <= 0)
        return;
    MemoryImage* tex = nullptr;
    float u0 = 0, v0 = 0, us = 1, vs = 1;
    // A null texture is allowed: the rasterizer then receives a null image and the vertices' own
    // coordinates unchanged.
    if (texture) {
        Image* parent = texture->mParentTexture ? texture->mParentTexture.get() : texture;
        // Vertex coordinates run over the sub-image, so they are mapped to its part of the parent.
        // A part 32 wide at column 64 of a 256-wide parent has u0 = 0.25 and us = 0.125, so u =
        // 0.5 becomes 0.3125.
        if (texture->mParentTexture && parent->mWidth > 0 && parent->mHeight > 0) {
            u0 = float(texture->mSubRect.mX) / parent->mWidth;
            v0 = float(texture->mSubRect.mY) / parent->mHeight;
            us = float(texture->mSubRect.mWidth) / parent->mWidth;
            vs = float(texture->mSubRect.mHeight) / parent->mHeight;
        }
        tex = dynamic_cast<MemoryImage*>(parent);
        if (!tex)
            return;
        tex->mDrawn = 1;
    }
    const int format = (mForced && !mHasAlpha && !mHasTrans) ? 0x888 : 0x8888;
    const Rect c = clip.Intersection(Rect(0, 0, mWidth, mHeight));
    uint32_t* bits = GetBits();
    for (int t = 0; t < triangleCount; ++t) {
        RasterVertex v[3];
        bool perVertex = false;
        for (int k = 0; k < 3; ++k) {
            const TriVertex& s = vertices[3 * t + k];
            v[k] = {s.x + offsetX, s.y + offsetY, u0 + us * s.u, v0 + vs * s.v, s.color};
            // One non-zero vertex colour marks the triangle as coloured per vertex; three zeros
            // mean that it carries no colours of its own.
            perVertex = perVertex || s.color != 0;
        }
        // Each triangle goes out as a strip of three, so neighbours in the list need not share
        // vertices and each has its own perVertex setting.
        gTriangleRaster(v, 3, tex, color, drawMode, c, bits, mWidth * 4, format, smooth, perVertex);
    }
    // Called once after the last triangle, as one notice covers the whole batch.
    OnBitsChanged();
}

} // namespace Pax
