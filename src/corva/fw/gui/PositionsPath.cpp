/*
 * Keeps an ordered list of points and moves a walker along it. The points come from an image,
 * whose non-zero pixels are sorted by value, from a stream, or from direct insertion, and the
 * transforms edit them in place. The controller holds a pointer to its path, not a copy, so the
 * path must outlive it. It starts out finished, and reset() has to be called before update() moves
 * it. Time left over at the end of one segment is carried into the next, so one update can pass
 * several points.
 */
#include "corva/fw/gui/PositionsPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "corva/Throw.h"
#include "corva/io/Stream.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

namespace corva {
namespace fw {

// The source size stays 0 until an image or a stream supplies it, and clear() leaves it alone. The
// mirror methods depend on it, not on the extent of the points.
struct PositionsPath::Impl {
  std::vector<Point> points;
  int source_width = 0;
  int source_height = 0;
};

PositionsPath::PositionsPath() : impl_(new Impl) {}
PositionsPath::PositionsPath(const PositionsPath& other) : impl_(new Impl(*other.impl_)) {}
PositionsPath::PositionsPath(const boost::shared_ptr<Pax::Image>& image) : impl_(new Impl) {
  from_image(image, nullptr);
}
PositionsPath::PositionsPath(const boost::shared_ptr<Pax::Image>& image, Order order)
    : impl_(new Impl) {
  from_image(image, order);
}
PositionsPath& PositionsPath::operator=(const PositionsPath& other) {
  *impl_ = *other.impl_;
  return *this;
}
PositionsPath::~PositionsPath() = default;

namespace {
bool ascending(std::uint32_t a, std::uint32_t b) { return a < b; }
}  // namespace

void PositionsPath::assign_image(const boost::shared_ptr<Pax::Image>& image) {
  from_image(image, &ascending);
}

void PositionsPath::assign_image(const boost::shared_ptr<Pax::Image>& image, Order order) {
  from_image(image, order);
}

void PositionsPath::from_image(const boost::shared_ptr<Pax::Image>& image, Order order) {
  // A null image leaves the path as it was; a null order means ascending.
  if (!image) return;
  if (!order) order = &ascending;
  const int w = image->GetWidth(), h = image->GetHeight();
  // A memory picture is read as it is; any other kind is drawn into a
  // memory copy first to get 32-bit ARGB pixels. (Drawing blends, and
  // blending rounds channels down, which would merge neighbouring
  // gradient values of a memory picture.)
  Pax::MemoryImage copy(nullptr);
  const uint32_t* bits = nullptr;
  if (Pax::MemoryImage* memory = dynamic_cast<Pax::MemoryImage*>(image.get()))
    bits = memory->GetBits();
  if (!bits) {
    copy.Create(w, h);
    copy.Clear();
    {
      Pax::Graphics g(&copy);
      g.DrawImage(image.get(), 0, 0);
    }
    bits = copy.GetBits();
  }
  struct Entry {
    uint32_t value;
    Point p;
  };
  std::vector<Entry> entries;
  // Set when two neighbouring entries differ, which is enough to know that the values are not all
  // equal. A picture of one value skips the sort.
  bool differ = false;
  for (int y = 0; bits && y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = bits[size_t(y) * size_t(w) + size_t(x)];
      // Only a pixel whose four channels are all zero is left out; one with zero alpha but some
      // colour still counts. A row of values 0, 3, 1, 2 gives the x positions 2, 3, 1 in ascending
      // order. The sorts are stable, so equal values stay in row-by-row order.
      if (!v) continue;
      if (!entries.empty() && entries.back().value != v) differ = true;
      entries.push_back(Entry{v, Point(x, y)});
    }
  // The default order is compared inline: called through the pointer, it
  // costs about a fifth more time on a large picture.
  if (differ && order == &ascending)
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.value < b.value; });
  else if (differ)
    std::stable_sort(entries.begin(), entries.end(),
                     [order](const Entry& a, const Entry& b) { return order(a.value, b.value); });
  impl_->source_width = w;
  impl_->source_height = h;
  impl_->points.clear();
  impl_->points.reserve(entries.size());
  for (const Entry& e : entries) impl_->points.push_back(e.p);
}

// The layout is a version of 0, width, height and point count, then x and y per point, four bytes
// each; read() expects the same order.
void PositionsPath::write(io::OStream& out) const {
  out.write_4(std::uint32_t(0));
  out.write_4(std::int32_t(impl_->source_width));
  out.write_4(std::int32_t(impl_->source_height));
  out.write_4(std::uint32_t(impl_->points.size()));
  for (const Point& p : impl_->points) {
    out.write_4(std::int32_t(p.x));
    out.write_4(std::int32_t(p.y));
  }
}

bool PositionsPath::read(io::IStream& in) {
  std::uint32_t version = 0, count = 0;
  std::int32_t width = 0, height = 0;
  if (!in.read_4(version) || !in.read_4(width) || !in.read_4(height) || !in.read_4(count))
    return false;
  if (version != 0) {
    in.setstate(io::Stream::fail);
    return false;
  }
  // This value announces that the real count follows in the next four bytes. The size check after
  // it multiplies in 64 bits, since a count of 0x20000000 times 8 would wrap to 0 in 32.
  if (count == 0xFFFFFFFEu && !in.read_4(count)) return false;
  // The count is bounded by the bytes still there before anything is made.
  if (!in.check_remaining(std::uint64_t(count) * 8u)) return false;
  // The points are gathered aside and swapped in at the end, so a failed read leaves the path
  // unchanged.
  std::vector<Point> points;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int32_t x = 0, y = 0;
    if (!in.read_4(x) || !in.read_4(y)) return false;
    points.push_back(Point(x, y));
  }
  impl_->points.swap(points);
  impl_->source_width = width;
  impl_->source_height = height;
  return true;
}

// Throws outside 0..size() - 1, so on an empty path every index fails, and the controller's
// reset() throws with it.
const PositionsPath::Point& PositionsPath::position(int index) const {
  if (index < 0 || index >= size())
    throw_runtime_error(CORVA_LOCATION("corva::fw::PositionsPath::position"),
                        "Attempt to take non-existent positions-path's position");
  return impl_->points[size_t(index)];
}
int PositionsPath::size() const { return int(impl_->points.size()); }
bool PositionsPath::empty() const { return impl_->points.empty(); }
void PositionsPath::clear() { impl_->points.clear(); }
void PositionsPath::push_back(const Point& p) { impl_->points.push_back(p); }
void PositionsPath::push_front(const Point& p) { impl_->points.insert(impl_->points.begin(), p); }
void PositionsPath::append(const Point* points, int count) {
  if (points && count > 0) impl_->points.insert(impl_->points.end(), points, points + count);
}

void PositionsPath::translate(const Point& offset) {
  for (Point& p : impl_->points) {
    p.x += offset.x;
    p.y += offset.y;
  }
}

// The 0.5 before the cast rounds non-negative results to the nearest integer. The rounded points
// are stored, so many small turns gather errors that a single large one would not.
void PositionsPath::rotate(float angle, const Point& centre) {
  const float c = std::cos(angle), s = std::sin(angle);
  for (Point& p : impl_->points) {
    const float dx = float(p.x - centre.x), dy = float(p.y - centre.y);
    p.x = int(float(centre.x) + c * dx - s * dy + 0.5f);
    p.y = int(float(centre.y) + c * dy + s * dx + 0.5f);
  }
}

// Rounds as rotate() does: x = 13 about centre 10 with factor 1.5 gives 14.5 and is stored as 15.
// Shrinking can drop several points onto the same place.
void PositionsPath::scale(float sx, float sy, const Point& centre) {
  for (Point& p : impl_->points) {
    const float dx = float(p.x - centre.x), dy = float(p.y - centre.y);
    p.x = int(float(centre.x) + sx * dx + 0.5f);
    p.y = int(float(centre.y) + sy * dy + 0.5f);
  }
}

// In a source 10 wide, 0 becomes 9 and 9 becomes 0, so mirroring twice restores the path.
void PositionsPath::mirror_horizontally() {
  for (Point& p : impl_->points) p.x = impl_->source_width - p.x - 1;
}

void PositionsPath::mirror_vertically() {
  for (Point& p : impl_->points) p.y = impl_->source_height - p.y - 1;
}

// Both borders count as inside: a width of 10 from 0 accepts x from 0 to 10. An empty path is
// inside any area.
bool PositionsPath::inside(const Point& top_left, int w, int h) const {
  for (const Point& p : impl_->points)
    if (p.x < top_left.x || p.x > top_left.x + w || p.y < top_left.y || p.y > top_left.y + h)
      return false;
  return true;
}

// The walker's state: index is the point where the current segment starts, and time is the time
// spent in that segment, not since reset(). While ready is false, no segment has been loaded.
struct PositionsPathController::Impl {
  const PositionsPath* path;
  float speed = 1.0f;
  float time = 0.0f;
  int index = 0;
  float start_x = 0, start_y = 0, delta_x = 0, delta_y = 0, length = 0;
  float x = 0, y = 0;
  bool ready = false, finished = true, reverse = false, loop = false;
  float distance = 0, total = 0;

  // Loads the segment from index to its neighbour in walking direction. At the end of the path it
  // returns false, or with loop set joins the last point to the first: going forward over 5
  // points, index 4 leads to 0.
  bool begin_segment() {
    const PositionsPath::Point& s = path->position(index);
    int next = reverse ? index - 1 : index + 1;
    if (next < 0 || next >= path->size()) {
      if (!loop) return false;
      next = reverse ? path->size() - 1 : 0;
    }
    const PositionsPath::Point& e = path->position(next);
    start_x = float(s.x);
    start_y = float(s.y);
    delta_x = float(e.x - s.x);
    delta_y = float(e.y - s.y);
    length = std::sqrt(delta_x * delta_x + delta_y * delta_y);
    ready = true;
    return true;
  }
  // The time left over past the segment's end, 0 when the walker is inside it.
  float sample() {
    const float d = time * speed;
    // A segment without length takes no time, so all of it is handed on; this also avoids dividing
    // by 0.
    if (length <= 0.0f) {
      x = start_x;
      y = start_y;
      return time;
    }
    float f = d / length, left = 0.0f;
    // With speed 2, time 3 and length 4 the distance is 6, so the walker stands at the end with 1
    // s left. Landing exactly on the end leaves 0, and the next segment waits for a later update.
    // The division relies on update() refusing speeds of 0 or less.
    if (f > 1.0f) {
      f = 1.0f;
      left = (d - length) / speed;
    }
    x = start_x + f * delta_x;
    y = start_y + f * delta_y;
    return left;
  }
  void end() {
    // Makes progress() read 1 even when the walk is cut short.
    distance = total;
    finished = true;
  }
};

PositionsPathController::PositionsPathController(const PositionsPath& path) : impl_(new Impl) {
  impl_->path = &path;
}
PositionsPathController::~PositionsPathController() = default;

void PositionsPathController::reset(bool reverse) {
  Impl& m = *impl_;
  m.reverse = reverse;
  m.index = reverse ? m.path->size() - 1 : 0;
  const PositionsPath::Point& p = m.path->position(m.index);
  m.x = float(p.x);
  m.y = float(p.y);
  // Measured once here, so progress() doesn't notice points changed during the walk.
  m.total = total_length();
  m.distance = 0;
  m.delta_x = m.delta_y = 0;
  m.time = 0;
  m.ready = false;
  m.finished = false;
}

void PositionsPathController::update(float dt) {
  Impl& m = *impl_;
  if (m.finished || m.speed <= 0.0f) return;
  // The first segment is loaded on the first update after reset(). A single point without loop has
  // no segment and finishes here.
  if (!m.ready && !m.begin_segment()) {
    m.end();
    return;
  }
  m.time += dt;
  // Zero-length segments in a row; a loop made only of them would hand its
  // time round for ever, so it ends at its point instead.
  int empty_run = 0;
  for (;;) {
    const float left = m.sample();
    if (left <= 0.0f) {
      // The whole dt counts as distance in one go, however many segments this call passed through.
      m.distance += dt * m.speed;
      return;
    }
    empty_run = m.length <= 0.0f ? empty_run + 1 : 0;
    // A loop has as many segments as points, so a longer run of empty ones means that all are
    // empty: three equal points end the walk at the fourth.
    if (empty_run > m.path->size()) {
      m.end();
      return;
    }
    m.index += m.reverse ? -1 : 1;
    // The index must wrap before begin_segment() uses it, as position() throws outside the path.
    // Without loop it stops at the last point, where begin_segment() returns false.
    if (m.loop) {
      if (m.index < 0) m.index = m.path->size() - 1;
      if (m.index >= m.path->size()) m.index = 0;
    }
    if (!m.begin_segment()) {
      m.end();
      return;
    }
    // Only the remainder enters the new segment: with segments 4 and 10 long, speed 2 and dt 3,
    // the walker ends 2 units into the second.
    m.time = left;
  }
}

// A speed of 0 or less pauses the walker: update() then returns without taking any time.
void PositionsPathController::set_speed(float speed) { impl_->speed = speed; }
void PositionsPathController::set_loop(bool loop) { impl_->loop = loop; }
float PositionsPathController::speed() const { return impl_->speed; }
math::Point2<float> PositionsPathController::position() const {
  return math::Point2<float>(impl_->x, impl_->y);
}
bool PositionsPathController::is_finished() const { return impl_->finished; }
bool PositionsPathController::is_reverse() const { return impl_->reverse; }
// A path without length would divide 0 by 0, so it reports 0 until finished and then 1.
float PositionsPathController::progress() const {
  return impl_->total > 0.0f ? impl_->distance / impl_->total : (impl_->finished ? 1.0f : 0.0f);
}
// The position stays where the walker stands; it does not jump to the last point.
void PositionsPathController::finish() { impl_->end(); }
// Counts the segments between successive points, without the closing one that a loop walks from
// last to first.
float PositionsPathController::total_length() const {
  const PositionsPath& path = *impl_->path;
  float total = 0.0f;
  for (int i = 1; i < path.size(); ++i) {
    const float dx = float(path.position(i).x - path.position(i - 1).x);
    const float dy = float(path.position(i).y - path.position(i - 1).y);
    total += std::sqrt(dx * dx + dy * dy);
  }
  return total;
}

}  // namespace fw
}  // namespace corva
