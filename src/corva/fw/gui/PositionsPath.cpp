#include "corva/fw/gui/PositionsPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "corva/Throw.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

namespace corva {
namespace fw {

struct PositionsPath::Impl {
  std::vector<Point> points;
  int source_width = 0;
  int source_height = 0;
};

PositionsPath::PositionsPath() : impl_(new Impl) {}
PositionsPath::PositionsPath(const PositionsPath& other) : impl_(new Impl(*other.impl_)) {}
PositionsPath::PositionsPath(const boost::shared_ptr<Pax::Image>& image) : impl_(new Impl) {
  assign_image(image);
}
PositionsPath& PositionsPath::operator=(const PositionsPath& other) {
  *impl_ = *other.impl_;
  return *this;
}
PositionsPath::~PositionsPath() = default;

void PositionsPath::assign_image(const boost::shared_ptr<Pax::Image>& image) {
  if (!image) return;
  const int w = image->GetWidth(), h = image->GetHeight();
  Pax::MemoryImage copy(nullptr);
  copy.Create(w, h);
  copy.Clear();
  {
    Pax::Graphics g(&copy);
    g.DrawImage(image.get(), 0, 0);
  }
  struct Entry {
    uint32_t value;
    Point p;
  };
  std::vector<Entry> entries;
  bool differ = false;
  const uint32_t* bits = copy.GetBits();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = bits[size_t(y) * size_t(w) + size_t(x)];
      if (!v) continue;
      if (!entries.empty() && entries.back().value != v) differ = true;
      entries.push_back(Entry{v, Point(x, y)});
    }
  if (differ)
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.value < b.value; });
  impl_->source_width = w;
  impl_->source_height = h;
  impl_->points.clear();
  impl_->points.reserve(entries.size());
  for (const Entry& e : entries) impl_->points.push_back(e.p);
}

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

void PositionsPath::translate(const Point& offset) {
  for (Point& p : impl_->points) {
    p.x += offset.x;
    p.y += offset.y;
  }
}

void PositionsPath::rotate(float angle, const Point& centre) {
  const float c = std::cos(angle), s = std::sin(angle);
  for (Point& p : impl_->points) {
    const float dx = float(p.x - centre.x), dy = float(p.y - centre.y);
    p.x = int(float(centre.x) + c * dx - s * dy + 0.5f);
    p.y = int(float(centre.y) + c * dy + s * dx + 0.5f);
  }
}

struct PositionsPathController::Impl {
  const PositionsPath* path;
  float speed = 1.0f;
  float time = 0.0f;
  int index = 0;
  float start_x = 0, start_y = 0, delta_x = 0, delta_y = 0, length = 0;
  float x = 0, y = 0;
  bool ready = false, finished = true, reverse = false;
  float distance = 0, total = 0;

  bool begin_segment() {
    const PositionsPath::Point& s = path->position(index);
    const int next = reverse ? index - 1 : index + 1;
    if (next < 0 || next >= path->size()) return false;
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
    if (length <= 0.0f) {
      x = start_x;
      y = start_y;
      return time;
    }
    float f = d / length, left = 0.0f;
    if (f > 1.0f) {
      f = 1.0f;
      left = (d - length) / speed;
    }
    x = start_x + f * delta_x;
    y = start_y + f * delta_y;
    return left;
  }
  void end() {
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
  if (!m.ready && !m.begin_segment()) {
    m.end();
    return;
  }
  m.time += dt;
  for (;;) {
    const float left = m.sample();
    if (left <= 0.0f) {
      m.distance += dt * m.speed;
      return;
    }
    m.index += m.reverse ? -1 : 1;
    if (!m.begin_segment()) {
      m.end();
      return;
    }
    m.time = left;
  }
}

void PositionsPathController::set_speed(float speed) { impl_->speed = speed; }
float PositionsPathController::speed() const { return impl_->speed; }
math::Point2<float> PositionsPathController::position() const {
  return math::Point2<float>(impl_->x, impl_->y);
}
bool PositionsPathController::is_finished() const { return impl_->finished; }
bool PositionsPathController::is_reverse() const { return impl_->reverse; }
float PositionsPathController::progress() const {
  return impl_->total > 0.0f ? impl_->distance / impl_->total : (impl_->finished ? 1.0f : 0.0f);
}
void PositionsPathController::finish() { impl_->end(); }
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
