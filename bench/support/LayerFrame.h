#pragma once
// The layers of one drawn frame and two references that put the same layers
// at the same places: pixman compositing them (OVER or ADD, a tint as a
// solid mask, a stretched or turned picture through a transform) and the
// memcpy floor (each layer's bytes copied row by row to its place).
//
// A LayerRecorder is the memory image a frame is drawn into once: every
// drawing call is recorded with a copy of its source pixels and then done as
// usual. A LayerFrame made from the record owns what both references need,
// made before any timing.

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/graphics/Color.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/util/Utils.h"

namespace bench_support {

struct Layer {
  bool solid = false;      // a fill of `colour`, no source pixels
  bool additive = false;   // draw mode 1
  bool stretched = false;  // the source rectangle is scaled onto the box
  bool smooth = false;     // bilinear rather than nearest when stretched
  uint32_t colour = 0xFFFFFFFFu;  // the fill, or the tint of a picture (white: none)
  int x = 0, y = 0, width = 0, height = 0;  // the box on the frame, clipped
  int source_width = 0, source_height = 0;  // of `pixels`
  int clip_x = 0, clip_y = 0, clip_width = -1, clip_height = -1;  // a stretched box's visible part
  std::vector<uint32_t> pixels;             // the source rectangle's pixels
};

inline uint32_t packed(const Pax::Color& c) {
  auto clamp = [](int v) { return uint32_t(std::min(255, std::max(0, v))); };
  return clamp(c.mAlpha) << 24 | clamp(c.mRed) << 16 | clamp(c.mGreen) << 8 | clamp(c.mBlue);
}

class LayerRecorder : public Pax::MemoryImage {
 public:
  LayerRecorder() : Pax::MemoryImage() {}

  std::vector<Layer> layers;
  int unreplayed = 0;  // lines: drawn, but not among the layers

  void FillRect(const Pax::Rect& rect, const Pax::Color& color, int drawMode) override {
    add_solid(rect, color, drawMode);
    MemoryImage::FillRect(rect, color, drawMode);
  }
  void FillSpansWithCoverage(const int32_t* spans, int count, const Pax::Color& color, int reserved,
                             const uint8_t* coverage, int originX, int originY, int stride,
                             int reserved2) override {
    // Spans are (y, x, length) triples; their bounding box is the layer.
    int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
    for (int i = 0; i < count; ++i) {
      top = std::min(top, spans[3 * i]);
      bottom = std::max(bottom, spans[3 * i] + 1);
      left = std::min(left, spans[3 * i + 1]);
      right = std::max(right, spans[3 * i + 1] + spans[3 * i + 2]);
    }
    if (count > 0) add_solid(Pax::Rect(left, top, right - left, bottom - top), color, 0);
    MemoryImage::FillSpansWithCoverage(spans, count, color, reserved, coverage, originX, originY, stride,
                                       reserved2);
  }
  void DrawLine(double x1, double y1, double x2, double y2, const Pax::Color& color, int drawMode) override {
    ++unreplayed;
    MemoryImage::DrawLine(x1, y1, x2, y2, color, drawMode);
  }
  void DrawSmoothLine(double x1, double y1, double x2, double y2, const Pax::Color& color,
                      int drawMode) override {
    ++unreplayed;
    MemoryImage::DrawSmoothLine(x1, y1, x2, y2, color, drawMode);
  }
  void Blt(Pax::Image* source, int x, int y, const Pax::Rect& srcRect, const Pax::Color& color,
           int drawMode) override {
    add_picture(source, srcRect, Pax::Rect(x, y, srcRect.mWidth, srcRect.mHeight), whole(), color, drawMode,
                false, false);
    MemoryImage::Blt(source, x, y, srcRect, color, drawMode);
  }
  void BltFlipped(Pax::Image* source, int x, int y, const Pax::Rect& srcRect, const Pax::Color& color,
                  int drawMode) override {
    add_picture(source, srcRect, Pax::Rect(x, y, srcRect.mWidth, srcRect.mHeight), whole(), color, drawMode,
                false, false);
    MemoryImage::BltFlipped(source, x, y, srcRect, color, drawMode);
  }
  void BltAtFloat(Pax::Image* source, float x, float y, const Pax::Rect& srcRect, const Pax::Rect& clip,
                  const Pax::Color& color, int drawMode) override {
    add_picture(source, srcRect, Pax::Rect(int(std::floor(x)), int(std::floor(y)), srcRect.mWidth, srcRect.mHeight),
                clip, color, drawMode, false, false);
    MemoryImage::BltAtFloat(source, x, y, srcRect, clip, color, drawMode);
  }
  void BltWithRotation(Pax::Image* source, float x, float y, const Pax::Rect& srcRect, const Pax::Rect& clip,
                       const Pax::Color& color, int drawMode, double angle, float centerX,
                       float centerY) override {
    // The turned rectangle's bounding box.
    const double c = std::cos(angle), s = std::sin(angle);
    const double px = x + centerX, py = y + centerY;
    double left = 1e30, top = 1e30, right = -1e30, bottom = -1e30;
    for (int corner = 0; corner < 4; ++corner) {
      const double cx = x + (corner & 1 ? srcRect.mWidth : 0) - px, cy = y + (corner & 2 ? srcRect.mHeight : 0) - py;
      const double tx = px + cx * c + cy * s, ty = py - cx * s + cy * c;
      left = std::min(left, tx), right = std::max(right, tx), top = std::min(top, ty), bottom = std::max(bottom, ty);
    }
    add_picture(source, srcRect, box(left, top, right, bottom), clip, color, drawMode, true, true);
    MemoryImage::BltWithRotation(source, x, y, srcRect, clip, color, drawMode, angle, centerX, centerY);
  }
  void BltScaled(Pax::Image* source, const Pax::Rect& destRect, const Pax::Rect& srcRect, const Pax::Rect& clip,
                 const Pax::Color& color, int drawMode, bool fastStretch) override {
    add_picture(source, srcRect, destRect, clip, color, drawMode, true, !fastStretch);
    MemoryImage::BltScaled(source, destRect, srcRect, clip, color, drawMode, fastStretch);
  }
  void BltThroughMatrix(Pax::Image* source, float x, float y, const Pax::Matrix3& matrix, const Pax::Rect& clip,
                        const Pax::Color& color, int drawMode, const Pax::Rect& srcRect, bool smooth) override {
    // The matrix maps the source rectangle, centred on the origin, to (x, y).
    double left = 1e30, top = 1e30, right = -1e30, bottom = -1e30;
    for (int corner = 0; corner < 4; ++corner) {
      const float p[2] = {(corner & 1 ? 0.5f : -0.5f) * float(srcRect.mWidth),
                          (corner & 2 ? 0.5f : -0.5f) * float(srcRect.mHeight)};
      float q[2];
      matrix.TransformPoint(q, p);
      left = std::min(left, double(x + q[0])), right = std::max(right, double(x + q[0]));
      top = std::min(top, double(y + q[1])), bottom = std::max(bottom, double(y + q[1]));
    }
    add_picture(source, srcRect, box(left, top, right, bottom), clip, color, drawMode, true, smooth);
    MemoryImage::BltThroughMatrix(source, x, y, matrix, clip, color, drawMode, srcRect, smooth);
  }
  void BltTexturedTriangles(Pax::Image* texture, const Pax::TriVertex* vertices, int triangleCount,
                            const Pax::Rect& clip, const Pax::Color& color, int drawMode, float offsetX,
                            float offsetY, bool smooth) override {
    double left = 1e30, top = 1e30, right = -1e30, bottom = -1e30;
    for (int i = 0; i < 3 * triangleCount; ++i) {
      left = std::min(left, double(vertices[i].x + offsetX)), right = std::max(right, double(vertices[i].x + offsetX));
      top = std::min(top, double(vertices[i].y + offsetY)), bottom = std::max(bottom, double(vertices[i].y + offsetY));
    }
    // The vertices' own colour tints the picture; the first stands for all.
    Pax::Color tint = color;
    if (triangleCount > 0 && vertices[0].color != 0xFFFFFFFFu) tint = Pax::Color(vertices[0].color);
    if (texture && triangleCount > 0)
      add_picture(texture, Pax::Rect(0, 0, texture->mWidth, texture->mHeight), box(left, top, right, bottom), clip,
                  tint, drawMode, true, smooth);
    MemoryImage::BltTexturedTriangles(texture, vertices, triangleCount, clip, color, drawMode, offsetX, offsetY,
                                      smooth);
  }

 private:
  Pax::Rect whole() const { return Pax::Rect(0, 0, mWidth, mHeight); }
  static Pax::Rect box(double left, double top, double right, double bottom) {
    const int l = int(std::floor(left)), t = int(std::floor(top));
    return Pax::Rect(l, t, int(std::ceil(right)) - l, int(std::ceil(bottom)) - t);
  }

  void add_solid(const Pax::Rect& rect, const Pax::Color& color, int drawMode) {
    const Pax::Rect r = rect.Intersection(whole());
    if (r.mWidth < 1 || r.mHeight < 1) return;
    Layer layer;
    layer.solid = true;
    layer.additive = drawMode == 1;
    layer.colour = packed(color);
    layer.x = r.mX, layer.y = r.mY, layer.width = r.mWidth, layer.height = r.mHeight;
    layers.push_back(std::move(layer));
  }

  void add_picture(Pax::Image* source, const Pax::Rect& srcRect, const Pax::Rect& dest, const Pax::Rect& clip,
                   const Pax::Color& color, int drawMode, bool stretched, bool smooth) {
    // A part of another image draws from that image's pixels.
    Pax::Rect from = srcRect;
    Pax::MemoryImage* image = source ? dynamic_cast<Pax::MemoryImage*>(Pax::ResolveSubImage(source, from)) : nullptr;
    const Pax::Rect r = dest.Intersection(clip).Intersection(whole());
    if (!image || r.mWidth < 1 || r.mHeight < 1) return;
    from = from.Intersection(Pax::Rect(0, 0, image->mWidth, image->mHeight));
    if (from.mWidth < 1 || from.mHeight < 1) return;
    Layer layer;
    layer.additive = drawMode == 1;
    layer.colour = packed(color);
    layer.smooth = smooth;
    layer.x = r.mX, layer.y = r.mY, layer.width = r.mWidth, layer.height = r.mHeight;
    // Clipping a plain copy clips its source; a stretched one keeps the whole source mapped onto the box.
    Pax::Rect s = from;
    if (!stretched) {
      s = Pax::Rect(from.mX + r.mX - dest.mX, from.mY + r.mY - dest.mY, r.mWidth, r.mHeight)
              .Intersection(Pax::Rect(0, 0, image->mWidth, image->mHeight));
      if (s.mWidth < 1 || s.mHeight < 1) return;
      layer.width = s.mWidth, layer.height = s.mHeight;
    } else {
      layer.stretched = true;
      layer.x = dest.mX, layer.y = dest.mY, layer.width = dest.mWidth, layer.height = dest.mHeight;
    }
    const uint32_t* bits = image->GetBits();
    layer.source_width = s.mWidth, layer.source_height = s.mHeight;
    layer.pixels.resize(size_t(s.mWidth) * s.mHeight);
    for (int row = 0; row < s.mHeight; ++row)
      std::memcpy(&layer.pixels[size_t(row) * s.mWidth], bits + size_t(s.mY + row) * image->mWidth + s.mX,
                  size_t(s.mWidth) * 4);
    // The part of a stretched box outside the frame and the clip is cut when composited.
    if (stretched) {
      layer.width = std::max(1, dest.mWidth), layer.height = std::max(1, dest.mHeight);
      layer.clip_x = r.mX, layer.clip_y = r.mY, layer.clip_width = r.mWidth, layer.clip_height = r.mHeight;
    }
    layers.push_back(std::move(layer));
  }
};

// The recorded layers ready for compositing onto a frame of the size.
class LayerFrame {
 public:
  LayerFrame(const std::vector<Layer>& layers, int width, int height)
      : layers_(layers), width_(width), height_(height), frame_(size_t(width) * height, 0xFF000000u) {
    destination_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, width_, height_, frame_.data(), width_ * 4);
    for (Layer& layer : layers_) {
      Prepared p;
      const uint32_t c = layer.colour;
      const pixman_color_t colour = {uint16_t(((c >> 16) & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257),
                                     uint16_t((c & 0xFF) * 257), uint16_t((c >> 24) * 257)};
      if (layer.solid) {
        p.source = pixman_image_create_solid_fill(&colour);
      } else {
        p.source = pixman_image_create_bits(PIXMAN_a8r8g8b8, layer.source_width, layer.source_height,
                                            layer.pixels.data(), layer.source_width * 4);
        if (c != 0xFFFFFFFFu) {
          p.mask = pixman_image_create_solid_fill(&colour);
          pixman_image_set_component_alpha(p.mask, 1);
        }
        if (layer.stretched) {
          pixman_transform_t t;
          pixman_transform_init_scale(&t, pixman_double_to_fixed(double(layer.source_width) / layer.width),
                                      pixman_double_to_fixed(double(layer.source_height) / layer.height));
          pixman_image_set_transform(p.source, &t);
          pixman_image_set_filter(p.source, layer.smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                                  nullptr, 0);
        }
      }
      // The part of the box on the frame, and where it starts in the box.
      int left = std::max(0, layer.x), top = std::max(0, layer.y);
      int right = std::min(width_, layer.x + layer.width), bottom = std::min(height_, layer.y + layer.height);
      if (layer.clip_width >= 0) {
        left = std::max(left, layer.clip_x), top = std::max(top, layer.clip_y);
        right = std::min(right, layer.clip_x + layer.clip_width);
        bottom = std::min(bottom, layer.clip_y + layer.clip_height);
      }
      p.x = left, p.y = top;
      p.from_x = left - layer.x, p.from_y = top - layer.y;
      p.width = right - left;
      p.height = bottom - top;
      // The memcpy floor copies as many pixels as the layer covers, from a block of its own.
      if (p.width > 0 && p.height > 0) {
        p.copy_from.assign(size_t(p.width) * p.height, c);
        bytes_ += 2 * uint64_t(p.width) * p.height * 4;  // read once, written once
      }
      prepared_.push_back(std::move(p));
    }
  }
  ~LayerFrame() {
    for (Prepared& p : prepared_) {
      if (p.source) pixman_image_unref(p.source);
      if (p.mask) pixman_image_unref(p.mask);
    }
    pixman_image_unref(destination_);
  }
  LayerFrame(const LayerFrame&) = delete;
  LayerFrame& operator=(const LayerFrame&) = delete;

  // Every layer in drawing order through pixman.
  void composite() {
    for (const Prepared& p : prepared_) {
      if (p.width <= 0 || p.height <= 0) continue;
      const Layer& layer = layers_[size_t(&p - prepared_.data())];
      pixman_image_composite32(layer.additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER, p.source, p.mask, destination_,
                               p.from_x, p.from_y, 0, 0, p.x, p.y, p.width, p.height);
    }
  }
  // Every layer's pixels copied row by row to its place.
  void copy() {
    for (const Prepared& p : prepared_) {
      if (p.width <= 0 || p.height <= 0) continue;
      for (int row = 0; row < p.height; ++row)
        std::memcpy(&frame_[size_t(p.y + row) * width_ + p.x], &p.copy_from[size_t(row) * p.width],
                    size_t(p.width) * 4);
    }
  }

  const uint32_t* pixels() const { return frame_.data(); }
  size_t layer_count() const { return layers_.size(); }
  // What the copy reads and writes, in bytes.
  uint64_t bytes() const { return bytes_; }
  // The frame's pixels covered by layers, counted once per layer.
  double covered_frames() const { return double(bytes_) / 8.0 / (double(width_) * height_); }

 private:
  struct Prepared {
    pixman_image_t* source = nullptr;
    pixman_image_t* mask = nullptr;
    int x = 0, y = 0, from_x = 0, from_y = 0, width = 0, height = 0;
    std::vector<uint32_t> copy_from;
  };
  std::vector<Layer> layers_;
  int width_, height_;
  std::vector<uint32_t> frame_;
  pixman_image_t* destination_ = nullptr;
  std::vector<Prepared> prepared_;
  uint64_t bytes_ = 0;
};

}  // namespace bench_support
