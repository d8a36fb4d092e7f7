/*
 * Makes and frees the drawing operations that Image runs. Each factory allocates without throwing,
 * stores the parameters if there are any, and returns null when memory runs out, so callers must
 * test the result. The caller owns the operation and gives it back through release.
 */
#include "c/g/ImageContext.h"

#include <new>

#include "corva/Throw.h"
#include "image/Internal.h"

namespace corva::g {

namespace detail {

void not_implemented() { corva::throw_exception("NOT IMPLEMENTED"); }

}  // namespace detail

ImageContext& ImageContext::instance() {
  // Made once, never destroyed: operations may run during static destruction.
  static ImageContext* context = new ImageContext;
  return *context;
}

uint32_t ImageContext::pass(uint32_t value) { return value; }

void ImageContext::nop(uint32_t, uint32_t) {}

UOpFillStd* ImageContext::fill(uint32_t colour) {
  auto* op = new (std::nothrow) UOpFillStd;
  if (op) op->colour = colour;
  return op;
}

namespace {

// A horizontal or vertical line operation holding its parameters.
template <class AxisLine>
AxisLine* make_axis_line(uint32_t colour, const Point& at, int32_t length, uint32_t pattern) {
  // One body serves both directions because the two operation types share their field names.
  auto* op = new (std::nothrow) AxisLine;
  if (op) {
    op->colour = colour;
    op->x = at.x;
    op->y = at.y;
    op->length = length;
    op->pattern = pattern;
  }
  return op;
}

}  // namespace

UOpHLineStd* ImageContext::hline(uint32_t colour, const Point& at, int32_t length, uint32_t pattern) {
  return make_axis_line<UOpHLineStd>(colour, at, length, pattern);
}

UOpVLineStd* ImageContext::vline(uint32_t colour, const Point& at, int32_t length, uint32_t pattern) {
  return make_axis_line<UOpVLineStd>(colour, at, length, pattern);
}

UOpLineStd* ImageContext::line(uint32_t colour, const float& x1, const float& y1, const float& x2,
                               const float& y2, uint32_t pattern) {
  auto* op = new (std::nothrow) UOpLineStd;
  if (op) {
    op->colour = colour;
    op->x1 = x1;
    op->y1 = y1;
    op->x2 = x2;
    op->y2 = y2;
    op->pattern = pattern;
  }
  return op;
}

OpAssignStd* ImageContext::assign() { return new (std::nothrow) OpAssignStd; }

OpDrawStd* ImageContext::draw() { return new (std::nothrow) OpDrawStd; }

BOpAlphaK* ImageContext::alpha_k(uint32_t alpha) {
  auto* op = new (std::nothrow) BOpAlphaK;
  // Stored unclamped; the blend later treats anything above 256 as 256, so 300 gives the whole
  // source.
  if (op) op->alpha = alpha;
  return op;
}

// Deletes through the base type, so Op needs a virtual destructor. Null is accepted.
void ImageContext::release(Op* op) { delete op; }

}  // namespace corva::g
