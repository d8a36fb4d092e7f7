#pragma once
// Motion paths of the effects: a list of integer points, usually taken from a
// picture whose non-transparent pixels are the points and whose colours give
// their order, and the walker that moves along it at a speed.

#include <boost/shared_ptr.hpp>

#include <memory>
#include <vector>

#include "corva/fw/properties/GuiTypes.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace fw {

class PositionsPath {
 public:
  typedef math::Point2<int> Point;

  PositionsPath();
  PositionsPath(const PositionsPath& other);
  // The picture's points in ascending order of their ARGB values, ties in
  // reading order; an absent picture gives an empty path.
  explicit PositionsPath(const boost::shared_ptr<Pax::Image>& image);
  PositionsPath& operator=(const PositionsPath& other);
  ~PositionsPath();

  void assign_image(const boost::shared_ptr<Pax::Image>& image);

  // Throws std::runtime_error for an index outside the path.
  const Point& position(int index) const;
  int size() const;
  bool empty() const;
  void clear();
  void push_back(const Point& p);

  void translate(const Point& offset);
  // About the centre; coordinates are rounded half up.
  void rotate(float angle, const Point& centre);

 private:
  struct Impl;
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
