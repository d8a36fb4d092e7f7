#pragma once
// The main menu's star trail: wherever the pointer moves, and while it
// rests, small star animations appear around it, drift apart and sink, and
// go when their animation ends.

#include <boost/shared_ptr.hpp>

#include <list>

#include "corva/fw/gui/Control.h"

namespace corva {
namespace fw {
class AnimationSpot;
}  // namespace fw

namespace lumbrel {

// Where the pointer is, in design coordinates, and the size of the design
// area that bounds it.
class CursorSource {
 public:
  virtual ~CursorSource();
  virtual math::Point2<int> cursor() = 0;
  virtual math::Dimensions2<int> area() = 0;
};

// The application's pointer: the window layer's pointer in the main window's
// client area, mapped to design coordinates as mouse messages are. While a
// demo is recorded or played it is the last recorded pointer position, so
// that the stars' random draws replay the same.
class AppCursorSource : public CursorSource {
 public:
  math::Point2<int> cursor() override;
  math::Dimensions2<int> area() override;
};

class CursorControl : public fw::Control {
 public:
  struct Star {
    boost::shared_ptr<fw::AnimationSpot> spot;
    float dx = 0.0f, dy = 0.0f;  // the displacement the star aims at
    float x0 = 0.0f, y0 = 0.0f;  // where it was born
    float t = 0.0f;              // seconds since birth, capped at 1
  };
  typedef std::list<Star> Stars;
  typedef std::list<math::Point2<int>> Trail;

  // Over the application's pointer.
  CursorControl();
  explicit CursorControl(const boost::shared_ptr<CursorSource>& source);
  ~CursorControl() override;

  // Pointer moves only; none is ever reported as handled.
  fw::EventWanted test_event(const fw::events::Event& e) override;
  fw::EventHandled process_event(const fw::events::Event& e) override;

  // Steps the stars, then lays new ones along the trail while the pointer
  // is inside the design area (otherwise the trail is forgotten).
  void update(float dt);
  void on_draw(Pax::Graphics* g) override;

  void clear();
  void spawn_star(const math::Point2<float>& p);

  const Stars& stars() const { return stars_; }
  const Trail& trail() const { return trail_; }

 private:
  void spawn_along_trail();
  bool update_star(Star& star, float dt);

  boost::shared_ptr<CursorSource> source_;
  Stars stars_;
  Trail trail_;
};

}  // namespace lumbrel
}  // namespace corva
