#pragma once
// Motion paths of the effects: a list of integer points, usually taken from a
// picture whose non-transparent pixels are the points and whose colours give
// their order, and the walker that moves along it at a speed.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "corva/fw/properties/GuiTypes.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace fw {

class PositionsPath {
 public:
  typedef math::Point2<int> Point;
  // Strict ordering of two ARGB pixel values.
  typedef bool (*Order)(std::uint32_t a, std::uint32_t b);

  PositionsPath();
  PositionsPath(const PositionsPath& other);
  // The picture's points in ascending order of their ARGB values, ties in
  // reading order; an absent picture gives an empty path.
  explicit PositionsPath(const boost::shared_ptr<Pax::Image>& image);
  PositionsPath(const boost::shared_ptr<Pax::Image>& image, Order order);
  PositionsPath& operator=(const PositionsPath& other);
  ~PositionsPath();

  void assign_image(const boost::shared_ptr<Pax::Image>& image);
  void assign_image(const boost::shared_ptr<Pax::Image>& image, Order order);

  // Stream form: u32 version 0, i32 source width and height, u32 count (the
  // reader also takes it after a -2 marker), then count (i32 x, i32 y).
  void write(io::OStream& out) const;
  // On any failure the stream is failed (raising when its mask says so),
  // false comes back and the path is left as it was.
  bool read(io::IStream& in);

  // Throws std::runtime_error for an index outside the path.
  const Point& position(int index) const;
  int size() const;
  bool empty() const;
  void clear();
  void push_back(const Point& p);
  void push_front(const Point& p);
  void append(const Point* points, int count);

  void translate(const Point& offset);
  // About the centre; coordinates are rounded half up.
  void rotate(float angle, const Point& centre);
  void scale(float sx, float sy, const Point& centre);
  // Within the picture the path came from: x becomes width - x - 1 (or y
  // becomes height - y - 1).
  void mirror_horizontally();
  void mirror_vertically();
  // Every point within [left, left + w] x [top, top + h], far edges included.
  bool inside(const Point& top_left, int w, int h) const;

 private:
  struct Impl;
  // Replaces the points by the picture's non-zero pixels: ordered by value
  // when the values differ, else in reading order. Nothing changes for an
  // absent picture.
  void from_image(const boost::shared_ptr<Pax::Image>& image, Order order);

  std::unique_ptr<Impl> impl_;
};

// Walks a path (not owned; it must outlive the walker) along straight
// segments. A new walker is finished until its first reset.
class PositionsPathController {
 public:
  explicit PositionsPathController(const PositionsPath& path);
  ~PositionsPathController();
  PositionsPathController(const PositionsPathController&) = delete;
  PositionsPathController& operator=(const PositionsPathController&) = delete;

  // Back to the first point (the last when reversing); throws on an empty path.
  void reset(bool reverse);
  void update(float dt);
  void set_speed(float speed);
  // A looping walk goes on from the last point back to the first.
  void set_loop(bool loop);
  float speed() const;
  math::Point2<float> position() const;
  bool is_finished() const;
  bool is_reverse() const;
  // Travelled distance over the total length; exactly 1 once finished.
  float progress() const;
  void finish();
  float total_length() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fw
}  // namespace corva
