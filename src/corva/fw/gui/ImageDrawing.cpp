/*
 * Draws images through a graphics context with fractional positions, scaling, rotation, free
 * quads, tint and opacity, and recolours them by shifting hue, saturation and intensity. The
 * opacity variants turn alpha into a white tint and pass it to the colour variants. Several
 * routines blit straight to the destination image, so they add the context's translation and apply
 * its clip rectangle themselves. The recolouring converts each visible, non-black pixel to hue,
 * saturation and intensity, shifts those and converts back into a new image.
 */
#include "corva/fw/gui/ImageDrawing.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/util/Utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corva {
namespace fw {

namespace {

// Two pi and pi / 3 as the single-precision constants the conversions were tuned with.
const double two_pi = static_cast<double>(6.2831855f);
const double third_pi = static_cast<double>(1.0471976f);

// x + 0.5, truncated toward zero.
int round_half_up_trunc(float x) { return static_cast<int>(x + 0.5f); }

// The destination's blits need the context attached to the destination first.
Pax::Image* attach(Pax::Graphics* g)
{
    Pax::Image* dest = g->GetDestImage();
    dest->SetGraphics(g);
    return dest;
}

Pax::Rect whole(Pax::Image* image) { return Pax::Rect(0, 0, image->GetWidth(), image->GetHeight()); }

// Alpha at or below 0 draws nothing (false); above 1 counts as 1.
bool limit_alpha(float& alpha)
{
    // Written as a negated comparison so that a NaN alpha also draws nothing.
    if (!(alpha > 0.0f))
        return false;
    if (alpha > 1.0f)
        alpha = 1.0f;
    return true;
}

// Packed as the textured vertices want it: alpha 24-31, red 16-23, green 8-15, blue 0-7; each
// channel keeps its low eight bits.
uint32_t pack_vertex_color(const Pax::Color& c)
{
    // Masking comes before the shift so that an oversized channel cannot spill into its neighbour.
    // Alpha 255, red 255, green 128 and blue 0 give 0xFFFF8000.
    return (uint32_t(c.mAlpha) & 0xFFu) << 24 | (uint32_t(c.mRed) & 0xFFu) << 16 |
           (uint32_t(c.mGreen) & 0xFFu) << 8 | (uint32_t(c.mBlue) & 0xFFu);
}

// A channel value truncated and clamped to [0, 255]; NaN gives 0.
int to_channel(double v)
{
    // The range is settled before the cast, since converting a double that does not fit an int is
    // undefined.
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<int>(v);
}

double clamp(double v, double lo, double hi)
{
    if (!(v > lo))  // NaN lands here too
        return lo;
    return v > hi ? hi : v;
}

} // namespace

// White leaves the image's own colours alone, so only the opacity acts. Alpha is expected in 0 to
// 1: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
Pax::Color opacity_color(float alpha)
{
    return Pax::Color(255, 255, 255, static_cast<int>(alpha * 255.0f + 0.5f));
}

void draw_image_stretched(Pax::Image* image, Pax::Graphics* g, int x, int y, int w, int h)
{
    // Only a zero size is refused; negative sizes are passed on to the context.
    if (!image || !g || w == 0 || h == 0)
        return;
    g->DrawImage(image, x, y, w, h);
}

void draw_image_scaled_at_float(Pax::Image* image, Pax::Graphics* g, float x, float y, float sx, float sy,
                                const Pax::Color& color, int draw_mode)
{
    if (!image || !g)
        return;
    // Mode, colour and tinting are saved before being changed and put back after the draw, so the
    // caller's later drawing is unaffected.
    const int old_mode = g->GetDrawMode();
    const Pax::Color old_color = g->GetColor();
    const bool old_tint = g->GetTintImages();
    g->SetDrawMode(draw_mode);
    g->SetColor(color);
    g->SetTintImages(true);

    const float w = float(image->GetWidth()), h = float(image->GetHeight());
    Pax::Transform2D t;
    // The first shift is scaled along with the image and the second is not, so together they move
    // it by half its scaled size. Width 100 at scale 0.5 gives -50, scaled to -25, plus 50, which
    // is 25, before x is added.
    t.Translate(-w * 0.5f, -h * 0.5f);
    t.Scale(sx, sy);
    t.Translate(w * sx, h * sy);
    t.Translate(x, y);
    g->DrawImageWithTransformAtFloat(image, t, 0.0f, 0.0f);

    g->SetDrawMode(old_mode);
    g->SetColor(old_color);
    g->SetTintImages(old_tint);
}

void draw_image_at_float(Pax::Image* image, Pax::Graphics* g, float x, float y, const Pax::Color& color,
                         int draw_mode)
{
    if (!image || !g)
        return;
    // The blit bypasses the context's own drawing calls, so translation and clip rectangle are
    // handed over explicitly. The source is resolved first because the blit uses its result.
    Pax::Rect src = whole(image);
    Pax::Image* source = Pax::ResolveSubImage(image, src);
    attach(g)->BltAtFloat(source, x + g->mTransX, y + g->mTransY, src, g->mClipRect, color, draw_mode);
}

void draw_image_quad(Pax::Image* image, Pax::Graphics* g, const FloatPoint& p0, const FloatPoint& p1,
                     const FloatPoint& p2, const FloatPoint& p3, const Pax::Color& color, int draw_mode)
{
    if (!image || !g)
        return;
    // The tint travels in the vertices, which is why only the draw mode has to be saved and
    // restored on the context.
    const uint32_t packed = pack_vertex_color(color);
    auto vertex = [packed](const FloatPoint& p, float u, float v) {
        return Pax::TriVertex{p.x, p.y, 0.0f, 1.0f, u, v, 0.0f, 0.0f, packed};
    };
    // Two triangles share the diagonal from p0 to p2. The corners must be given in order around
    // the image: p0 takes texture corner (0,0), p1 (1,0), p2 (1,1) and p3 (0,1).
    const Pax::TriVertex vertices[6] = {
        vertex(p0, 0, 0), vertex(p1, 1, 0), vertex(p2, 1, 1),
        vertex(p0, 0, 0), vertex(p3, 0, 1), vertex(p2, 1, 1),
    };
    const int old_mode = g->GetDrawMode();
    g->SetDrawMode(draw_mode);
    g->DrawTrianglesTex(image, vertices, 2);
    g->SetDrawMode(old_mode);
}

void draw_image_quad_alpha(Pax::Image* image, Pax::Graphics* g, const FloatPoint& p0, const FloatPoint& p1,
                           const FloatPoint& p2, const FloatPoint& p3, float alpha, int draw_mode)
{
    draw_image_quad(image, g, p0, p1, p2, p3, opacity_color(alpha), draw_mode);
}

void draw_image_rotated(Pax::Image* image, Pax::Graphics* g, float x, float y, const Pax::Color& color,
                        float angle, float cx, float cy, int draw_mode)
{
    if (!image || !g)
        return;
    Pax::Rect src = whole(image);
    Pax::Image* source = Pax::ResolveSubImage(image, src);
    // The angle is negated, so a positive one here turns the opposite way to a positive one given
    // to the blit. The pivot cx, cy is passed through unchanged.
    attach(g)->BltWithRotation(source, x + g->mTransX, y + g->mTransY, src, g->mClipRect, color, draw_mode,
                               -double(angle), cx, cy);
}

void draw_image_rotated_alpha(Pax::Image* image, Pax::Graphics* g, float x, float y, float alpha, float angle,
                              float cx, float cy, int draw_mode)
{
    // Alpha is a by-value parameter, so clamping it changes only this call's copy.
    if (!limit_alpha(alpha))
        return;
    draw_image_rotated(image, g, x, y, opacity_color(alpha), angle, cx, cy, draw_mode);
}

void draw_image_rotated_centered(Pax::Image* image, Pax::Graphics* g, float x, float y, const Pax::Color& color,
                                 float angle, int draw_mode)
{
    // The image is tested here because its size is read below; a null context is caught by the
    // function called. A 64 by 32 image turns about (32, 16).
    if (!image)
        return;
    draw_image_rotated(image, g, x, y, color, angle, float(image->GetWidth()) * 0.5f,
                       float(image->GetHeight()) * 0.5f, draw_mode);
}

void draw_image_rotated_centered_alpha(Pax::Image* image, Pax::Graphics* g, float x, float y, float alpha,
                                       float angle, int draw_mode)
{
    if (!limit_alpha(alpha))
        return;
    draw_image_rotated_centered(image, g, x, y, opacity_color(alpha), angle, draw_mode);
}

void draw_image_clipped(Pax::Image* image, Pax::Graphics* g, int x, int y, const Pax::Color& color,
                        int draw_mode)
{
    if (!image || !g)
        return;
    Pax::Image* dest = g->GetDestImage();
    // Translation and position are added before rounding, so fractions are not lost separately:
    // 10.6 + 3 gives 14.1 after the half is added, hence 14.
    const int X = round_half_up_trunc(g->mTransX + float(x));
    const int Y = round_half_up_trunc(g->mTransY + float(y));
    int left = X, top = Y, right = X + image->GetWidth(), bottom = Y + image->GetHeight();
    // Intersects the running rectangle with another. When they do not overlap the edge is pulled
    // back, so width and height become zero and never negative, and a second clip can follow.
    auto clip_to = [&](int l, int t, int r, int b) {
        left = std::max(left, l);
        top = std::max(top, t);
        right = std::min(right, r);
        bottom = std::min(bottom, b);
        if (left > right)
            left = right;
        if (top > bottom)
            top = bottom;
    };
    // The destination's bounds come first and the context's clip second, so a clip rectangle
    // larger than the image cannot let the blit run outside it.
    clip_to(0, 0, dest->GetWidth(), dest->GetHeight());
    const Pax::Rect& c = g->mClipRect;
    clip_to(c.mX, c.mY, c.mX + c.mWidth, c.mY + c.mHeight);
    if (right - left <= 0 || bottom - top <= 0)
        return;
    // What was cut from the left and top becomes the offset into the source. An image 100 wide
    // placed at X = -20 keeps left 0 and right 80, so the source starts at 20 and is 80 wide.
    Pax::Rect src(left - X, top - Y, right - left, bottom - top);
    Pax::Image* source = Pax::ResolveSubImage(image, src);
    attach(g)->Blt(source, left, top, src, color, draw_mode);
}

void draw_image_scaled(Pax::Image* image, Pax::Graphics* g, int x, int y, const Pax::Color& color, float factor,
                       int draw_mode)
{
    // The negated test also turns away a NaN factor, along with zero and negative ones.
    if (!image || !g || !(factor > 0.0f))
        return;
    if (factor == 1.0f) {
        draw_image_clipped(image, g, x, y, color, 0);
        return;
    }
    // The factor applies to the size only, so the image grows from its top left corner. A width of
    // 33 at 0.5 gives 16.5, rounded to 17. Clipping is left to the blit, which gets the clip
    // rectangle.
    const Pax::Rect dest(round_half_up_trunc(g->mTransX + float(x)), round_half_up_trunc(g->mTransY + float(y)),
                         round_half_up_trunc(factor * float(image->GetWidth())),
                         round_half_up_trunc(factor * float(image->GetHeight())));
    Pax::Rect src = whole(image);
    Pax::Image* source = Pax::ResolveSubImage(image, src);
    attach(g)->BltScaled(source, dest, src, g->mClipRect, color, draw_mode, false);
}

void draw_image_alpha(Pax::Image* image, Pax::Graphics* g, int x, int y, float alpha, int draw_mode)
{
    if (!limit_alpha(alpha))
        return;
    draw_image_clipped(image, g, x, y, opacity_color(alpha), draw_mode);
}

void draw_image_scaled_alpha(Pax::Image* image, Pax::Graphics* g, int x, int y, float alpha, float factor,
                             int draw_mode)
{
    if (!(factor > 0.0f) || !limit_alpha(alpha))
        return;
    draw_image_scaled(image, g, x, y, opacity_color(alpha), factor, draw_mode);
}

// Full alpha becomes opaque white, so this is the plain, untinted draw, and it still goes through
// the integer clipping path.
void draw_image(Pax::Image* image, Pax::Graphics* g, int x, int y) { draw_image_alpha(image, g, x, y, 1.0f, 0); }

void draw_image(const boost::shared_ptr<Pax::Image>& image, Pax::Graphics* g, int x, int y)
{
    // The pointer is only borrowed for the call; an empty one becomes null and draws nothing.
    draw_image(image.get(), g, x, y);
}

// Intensity stays on the scale of the inputs, saturation is a fraction from 0 to 1, and hue is a
// fraction of a full turn. Pure red (255, 0, 0) gives intensity 85, saturation 1 and hue 0.
void rgb_to_hsi(double r, double g, double b, double& h, double& s, double& i)
{
    i = (r + g + b) / 3.0;
    // Black has no saturation or hue; the ratio below would divide by zero.
    if (!(i > 0.0)) {
        h = 0.0;
        s = 0.0;
        return;
    }
    s = 1.0 - std::min(r, std::min(g, b)) / i;
    const double denominator = std::sqrt((r - g) * (r - g) + (r - b) * (g - b));
    // Greys have no hue. Both tests are needed because rounding can leave a tiny saturation while
    // the denominator, which is divided by next, is still zero.
    if (s == 0.0 || !(denominator > 0.0)) {
        h = 0.0;
        return;
    }
    // Rounding can carry the cosine a hair past +-1, where acos has no value.
    const double cosine = clamp(((r - g) + (r - b)) * 0.5 / denominator, -1.0, 1.0);
    const double theta = std::acos(cosine);
    // The arc cosine covers only half a turn, so the side is chosen by comparing green with blue.
    // Pure green and pure blue both give a third of a turn; blue is mirrored to 2/3.
    h = g >= b ? theta / two_pi : (two_pi - theta) / two_pi;
}

// Expects hue in 0 to 1. Each third of the turn fixes the weakest channel, derives the strongest
// from the hue, and takes the last as the remainder, since the three shares add up to 1.
void hsi_to_rgb(double h, double s, double i, double& r, double& g, double& b)
{
    // Defined for an offset within one third, where the divisor's angle runs from 60 to -60
    // degrees and its cosine never drops below one half. This is why the later thirds subtract
    // their start first.
    auto c = [](double x) { return std::cos(two_pi * x) / std::cos(third_pi - two_pi * x); };
    const double one_third = 1.0 / 3.0, two_thirds = 2.0 / 3.0;
    if (h < one_third) {
        b = (1.0 - s) / 3.0;
        r = (1.0 + s * c(h)) / 3.0;
        g = 1.0 - (r + b);
    } else if (h < two_thirds) {
        const double hh = h - one_third;
        r = (1.0 - s) / 3.0;
        g = (1.0 + s * c(hh)) / 3.0;
        b = 1.0 - (r + g);
    } else {
        const double hh = h - two_thirds;
        g = (1.0 - s) / 3.0;
        b = (1.0 + s * c(hh)) / 3.0;
        r = 1.0 - (g + b);
    }
    // The shares are scaled by the channel sum, three times the intensity. Hue 0 with saturation 1
    // and intensity 85 gives red 1 * 255 and nothing for the others.
    r *= 3.0 * i;
    g *= 3.0 * i;
    b *= 3.0 * i;
}

// The source is only read, and the caller gets a new image of the same size. A null source gives
// an empty pointer.
boost::shared_ptr<Pax::MemoryImage> shift_image_hsi(Pax::Image* source, float hue_shift, float saturation_shift,
                                                    float intensity_shift)
{
    if (!source)
        return boost::shared_ptr<Pax::MemoryImage>();
    const int w = source->GetWidth(), h = source->GetHeight();
    boost::shared_ptr<Pax::MemoryImage> result(new Pax::MemoryImage());
    result->Create(w, h);
    if (w <= 0 || h <= 0)
        return result;
    Pax::Image::Lock in(source, Pax::Rect(0, 0, w, h), 1);
    Pax::Image::Lock out(result.get(), Pax::Rect(0, 0, w, h), 2);
    // If either lock yields no pixels, the created image is returned without being filled.
    if (!in.mFirstPixel || !out.mFirstPixel)
        return result;
    for (int y = 0; y < h; ++y) {
        // The pitch counts bytes, so rows are stepped through a byte pointer and only then read as
        // 32-bit pixels. Widening y first keeps the product from overflowing an int.
        const uint32_t* src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(in.mFirstPixel) +
                                                                ptrdiff_t(y) * in.mPitch);
        uint32_t* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out.mFirstPixel) +
                                                    ptrdiff_t(y) * out.mPitch);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            const uint32_t alpha = p & 0xFF000000u;
            // Fully transparent pixels are copied bit for bit, and black stays black whatever
            // the shifts.
            if (alpha == 0 || (p & 0x00FFFFFFu) == 0) {
                dst[x] = p;
                continue;
            }
            double hue, sat, inten;
            rgb_to_hsi(double((p >> 16) & 0xFF), double((p >> 8) & 0xFF), double(p & 0xFF), hue, sat, inten);
            hue += hue_shift;
            // One turn is added or removed, which is enough for shifts between -1 and 1: 0.9 + 0.3
            // wraps to 0.2, and 0.1 - 0.3 to 0.8.
            if (hue < 0.0)
                hue += 1.0;
            else if (hue > 1.0)
                hue -= 1.0;
            // Saturation is a fraction; intensity is on the channels' scale.
            sat = clamp(sat + saturation_shift, 0.0, 1.0);
            inten = clamp(inten + intensity_shift, 0.0, 255.0);
            double r, g, b;
            hsi_to_rgb(hue, sat, inten, r, g, b);
            // Alpha is carried over untouched. The clamp matters because a valid shifted triple
            // can exceed a channel: hue 0, saturation 1 and intensity 200 ask for red 600, stored
            // as 255.
            dst[x] = alpha | uint32_t(to_channel(r)) << 16 | uint32_t(to_channel(g)) << 8 | uint32_t(to_channel(b));
        }
    }
    return result;
}

} // namespace fw
} // namespace corva
