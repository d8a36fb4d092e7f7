#pragma once
// Free functions that draw an image through a drawing context with an opacity, a scale, a
// rotation or onto a quadrilateral, and make hue, saturation and intensity shifted copies.
// Every function that takes a context does nothing when the image or the context is null.

#include <boost/shared_ptr.hpp>

#include "framework/graphics/Color.h"

namespace Pax {
class Graphics;
class Image;
class MemoryImage;
} // namespace Pax

namespace corva {
namespace fw {

struct FloatPoint {
    float x, y;
};

// The white colour with the opacity alpha * 255 + 0.5, truncated.
Pax::Color opacity_color(float alpha);

// The context's stretched draw of the whole image; nothing when w or h is 0.
void draw_image_stretched(Pax::Image* image, Pax::Graphics* g, int x, int y, int w, int h);
// Top-left corner at (x, y), covering width * sx by height * sy.
void draw_image_scaled_at_float(Pax::Image* image, Pax::Graphics* g, float x, float y, float sx, float sy,
                                const Pax::Color& color, int draw_mode);
void draw_image_at_float(Pax::Image* image, Pax::Graphics* g, float x, float y, const Pax::Color& color,
                         int draw_mode);
// p0..p3 receive the image's top-left, top-right, bottom-right and bottom-left corners.
void draw_image_quad(Pax::Image* image, Pax::Graphics* g, const FloatPoint& p0, const FloatPoint& p1,
                     const FloatPoint& p2, const FloatPoint& p3, const Pax::Color& color, int draw_mode);
// Alpha is neither tested nor clamped: 2.0 packs as 510, of which the vertex keeps 254.
void draw_image_quad_alpha(Pax::Image* image, Pax::Graphics* g, const FloatPoint& p0, const FloatPoint& p1,
                           const FloatPoint& p2, const FloatPoint& p3, float alpha, int draw_mode);
// Rotates by `angle` radians the other way from the destination's own rotated blit, about
// (cx, cy) in image coordinates.
void draw_image_rotated(Pax::Image* image, Pax::Graphics* g, float x, float y, const Pax::Color& color,
                        float angle, float cx, float cy, int draw_mode);
void draw_image_rotated_alpha(Pax::Image* image, Pax::Graphics* g, float x, float y, float alpha, float angle,
                              float cx, float cy, int draw_mode);
void draw_image_rotated_centered(Pax::Image* image, Pax::Graphics* g, float x, float y, const Pax::Color& color,
                                 float angle, int draw_mode);
void draw_image_rotated_centered_alpha(Pax::Image* image, Pax::Graphics* g, float x, float y, float alpha,
                                       float angle, int draw_mode);
// A plain blit, clipped to the destination and the clip rectangle.
void draw_image_clipped(Pax::Image* image, Pax::Graphics* g, int x, int y, const Pax::Color& color,
                        int draw_mode);
void draw_image_scaled(Pax::Image* image, Pax::Graphics* g, int x, int y, const Pax::Color& color, float factor,
                       int draw_mode);
void draw_image_alpha(Pax::Image* image, Pax::Graphics* g, int x, int y, float alpha, int draw_mode);
void draw_image_scaled_alpha(Pax::Image* image, Pax::Graphics* g, int x, int y, float alpha, float factor,
                             int draw_mode);
void draw_image(Pax::Image* image, Pax::Graphics* g, int x, int y);
void draw_image(const boost::shared_ptr<Pax::Image>& image, Pax::Graphics* g, int x, int y);

// A new image with every visible pixel's hue, saturation and intensity shifted; fully
// transparent and black pixels are copied unchanged. Empty for a null source.
boost::shared_ptr<Pax::MemoryImage> shift_image_hsi(Pax::Image* source, float hue_shift, float saturation_shift,
                                                    float intensity_shift);

// Hue as a fraction of a turn in [0, 1), saturation in [0, 1], intensity (r + g + b) / 3.
void rgb_to_hsi(double r, double g, double b, double& h, double& s, double& i);
void hsi_to_rgb(double h, double s, double i, double& r, double& g, double& b);

} // namespace fw
} // namespace corva
