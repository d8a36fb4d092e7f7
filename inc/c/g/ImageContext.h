// Image operations and the context that makes them.
//
// An operation is run by Image::run_unary / run_binary, which pick one of its
// dispatch entries by the target's format. The pixel-type entries build an
// implementation for the target's type T and run it again (on the target for
// one-image operations, on the source for two-image operations), which picks
// the loop for T (and the source's type).
#pragma once

#include <cstdint>

#include "c/g/Image.h"

namespace corva::g {

struct Op {
  const Rect* rect = nullptr;  // target rectangle, null for the whole target
  Image* target = nullptr;

  Op() = default;
  Op(const Op&) = default;
  Op& operator=(const Op&) = default;
  virtual ~Op() = default;

  virtual void on_palette() {}
  virtual void on_type12(int32_t) {}
  virtual void on_indexed(int32_t) {}
  virtual void on_type10(int32_t) {}
  virtual void on_type11(int32_t) {}
  virtual void on_rgbx4444(int32_t) {}
  virtual void on_rgba4444(int32_t) {}
  virtual void on_rgbx5551(int32_t) {}
  virtual void on_rgba5551(int32_t) {}
  virtual void on_rgb565(int32_t) {}
  virtual void on_rgb888(int32_t) {}
  virtual void on_rgba8888(int32_t) {}
  virtual void on_rgbx8888(int32_t) {}
};

struct BOp : Op {
  Image* source = nullptr;
  const Rect* source_rect = nullptr;
};

struct UOp : Op {};

#define CORVA_G_OP_ENTRIES                 \
  void on_palette() override;              \
  void on_type12(int32_t) override;        \
  void on_indexed(int32_t) override;       \
  void on_type10(int32_t) override;        \
  void on_type11(int32_t) override;        \
  void on_rgbx4444(int32_t) override;      \
  void on_rgba4444(int32_t) override;      \
  void on_rgbx5551(int32_t) override;      \
  void on_rgba5551(int32_t) override;      \
  void on_rgb565(int32_t) override;        \
  void on_rgb888(int32_t) override;        \
  void on_rgba8888(int32_t) override;      \
  void on_rgbx8888(int32_t) override;

// Converting copy.
struct OpAssignStd : BOp {
  CORVA_G_OP_ENTRIES
};

// Copy that blends sources with alpha by their own alpha.
struct OpDrawStd : BOp {
  CORVA_G_OP_ENTRIES
};

// Blend with one alpha (0-256) for every pixel.
struct BOpAlphaK : BOp {
  uint32_t alpha = 0;
  CORVA_G_OP_ENTRIES
};

struct UOpFillStd : UOp {
  uint32_t colour = 0;
  CORVA_G_OP_ENTRIES
};

struct UOpHLineStd : UOp {
  uint32_t colour = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t length = 0;
  uint32_t pattern = 0xFFFFFFFFu;
  CORVA_G_OP_ENTRIES
};

struct UOpVLineStd : UOp {
  uint32_t colour = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t length = 0;
  uint32_t pattern = 0xFFFFFFFFu;
  CORVA_G_OP_ENTRIES
};

struct UOpLineStd : UOp {
  uint32_t colour = 0;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint32_t pattern = 0xFFFFFFFFu;  // kept, not applied
  CORVA_G_OP_ENTRIES
};

// Implementations for the target's pixel struct T.
template <class T>
struct OpAssignStdImplementation : OpAssignStd {
  CORVA_G_OP_ENTRIES
};
template <class T>
struct OpDrawStdImplementation : OpDrawStd {
  CORVA_G_OP_ENTRIES
};
template <class T>
struct BOpAlphaKImplementation : BOpAlphaK {
  CORVA_G_OP_ENTRIES
};
template <class T>
struct UOpFillStdImplementation : UOpFillStd {
  CORVA_G_OP_ENTRIES
};
template <class T>
struct UOpHLineStdImplementation : UOpHLineStd {
  CORVA_G_OP_ENTRIES
};
template <class T>
struct UOpVLineStdImplementation : UOpVLineStd {
  CORVA_G_OP_ENTRIES
};
template <class T>
struct UOpLineStdImplementation : UOpLineStd {
  CORVA_G_OP_ENTRIES
};

#undef CORVA_G_OP_ENTRIES

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

class ImageContext {
public:
  // The one context of every image.
  static ImageContext& instance();

  virtual uint32_t pass(uint32_t value);
  virtual void nop(uint32_t, uint32_t);
  virtual UOpFillStd* fill(uint32_t colour);
  virtual UOpHLineStd* hline(uint32_t colour, const Point& at, int32_t length, uint32_t pattern);
  virtual UOpVLineStd* vline(uint32_t colour, const Point& at, int32_t length, uint32_t pattern);
  virtual UOpLineStd* line(uint32_t colour, const float& x1, const float& y1, const float& x2,
                           const float& y2, uint32_t pattern);
  virtual OpAssignStd* assign();
  virtual OpDrawStd* draw();
  virtual BOpAlphaK* alpha_k(uint32_t alpha);

  // Deletes an operation; null is ignored.
  void release(Op* op);
};

}  // namespace corva::g
