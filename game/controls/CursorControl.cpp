/*
 * Turns pointer moves into a trail of short-lived star animations. Move events only append their
 * positions to the trail; update() steps the living stars, drops those whose animation ended, then
 * asks the source for the pointer. Inside the design area it spawns stars along the stored trail,
 * outside it forgets the trail, so a pointer that comes back is not joined by a line of stars to
 * where it left. Both the source and the events must therefore speak of the same design
 * coordinates.
 */
#include "game/controls/CursorControl.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "corva/Rand.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "framework/app/PaxAppBase.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/window/Window.h"

namespace corva {
namespace lumbrel {

namespace {

const char* const star_path = "root/main_menu/cursor_menu_star/t";

// The spot's top-left corner for a centre point: integer halves of the
// animation's size.
void place_centred(fw::AnimationSpot& spot, float x, float y) {
  const math::Dimensions2<int> size = spot.animation_dimensions();
  spot.set_position_f(x - float(size.width / 2), y - float(size.height / 2));
}

}  // namespace

CursorSource::~CursorSource() = default;

// The point (-1, -1) stands for "no pointer here": it fails the range test in update(), which then
// clears the trail.
math::Point2<int> AppCursorSource::cursor() {
  Pax::PaxAppBase* app = Pax::GetApp();
  if (!app) return math::Point2<int>(-1, -1);
  if (app->IsPlaying() || app->IsRecording())
    return math::Point2<int>(app->mDemoMouseX.load(), app->mDemoMouseY.load());
  const platform::WindowId main = app->mMainWindow.load();
  if (!main || !app->mWidgetManager) return math::Point2<int>(-1, -1);
  const platform::Point p = platform::window_system().cursor_in_client(main);
  int x = p.x, y = p.y;
  Pax::MappingRect design, client;
  app->mWidgetManager->GetScreenMapping(design, client);
  // Without a drawn area there is nothing to test or map against, so the client coordinates are
  // passed on unchanged.
  if (client.width <= 0 || client.height <= 0) return math::Point2<int>(x, y);
  // The mapping pulls outside points to the edge: a pointer off the drawn
  // area is outside, not on its border.
  if (x < client.x || y < client.y || x >= client.x + client.width || y >= client.y + client.height)
    return math::Point2<int>(-1, -1);
  app->mWidgetManager->PhysicalToVirtual(x, y);
  return math::Point2<int>(x, y);
}

math::Dimensions2<int> AppCursorSource::area() {
  Pax::PaxAppBase* app = Pax::GetApp();
  if (!app) return math::Dimensions2<int>(0, 0);
  return math::Dimensions2<int>(app->GetWidth(), app->GetHeight());
}

CursorControl::CursorControl() : CursorControl(boost::shared_ptr<CursorSource>(new AppCursorSource)) {}

CursorControl::CursorControl(const boost::shared_ptr<CursorSource>& source) : source_(source) {
  if (!source_) source_.reset(new AppCursorSource);
  // Covers the design area so its stars are drawn everywhere, but the
  // framework's own mouse handling passes through it to what lies below.
  set_position(math::Point2<int>(0, 0));
  set_dimensions(source_->area());
  if (Pax::Widget* w = widget()) w->mMouseVisible = false;
}

CursorControl::~CursorControl() = default;

fw::EventWanted CursorControl::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::PositionEvent*>(&e) != nullptr;
}

fw::EventHandled CursorControl::process_event(const fw::events::Event& e) {
  if (const fw::PositionEvent* move = dynamic_cast<const fw::PositionEvent*>(&e))
    trail_.push_back(move->position());
  return false;
}

void CursorControl::update(float dt) {
  // erase() returns the following star, which keeps the iterator valid. New stars are spawned
  // after this pass, so a star is first stepped in the update after its birth.
  for (Stars::iterator it = stars_.begin(); it != stars_.end();)
    it = update_star(*it, dt) ? std::next(it) : stars_.erase(it);
  const math::Point2<int> p = source_->cursor();
  const math::Dimensions2<int> area = source_->area();
  if (p.x >= 0 && p.x < area.width && p.y >= 0 && p.y < area.height)
    spawn_along_trail();
  else
    trail_.clear();
  mark_dirty();
}

void CursorControl::spawn_along_trail() {
  // A single point means the pointer rests. The point stays in the list, so every update adds
  // another star there, and the next move starts its segment from it.
  if (trail_.size() == 1) {
    const math::Point2<int>& p = trail_.front();
    spawn_star(math::Point2<float>(float(p.x), float(p.y)));
    return;
  }
  while (trail_.size() > 1) {
    const math::Point2<int> prev = trail_.front();
    trail_.pop_front();
    const math::Point2<int>& next = trail_.front();
    const float dx = float(next.x) - float(prev.x), dy = float(next.y) - float(prev.y);
    // The length is rounded to whole pixels and a star is laid every 3 of them, the end point left
    // to the next segment. From (0, 0) to (6, 8) n is 10, k runs 0, 3, 6, 9, and the second star
    // stands at (1.8, 2.4). Two equal points give n = 0, so the loop is skipped and nothing is
    // divided by zero.
    const int n = int(std::sqrt(dx * dx + dy * dy) + 0.5f);
    for (int k = 0; k < n; k += 3) {
      const float f = float(k) / float(n);
      spawn_star(math::Point2<float>(float(prev.x) + dx * f, float(prev.y) + dy * f));
    }
  }
}

void CursorControl::spawn_star(const math::Point2<float>& p) {
  Star star;
  star.spot.reset(new fw::AnimationSpot);
  fw::init_animation_spot(*star.spot, star_path + std::to_string(corva::rand() % 4));
  star.spot->play();
  place_centred(*star.spot, p.x, p.y);
  star.dx = float(corva::rand() % 100 - 50);
  star.dy = float(corva::rand() % 100 - 50);
  star.x0 = p.x;
  star.y0 = p.y;
  stars_.push_back(star);
}

bool CursorControl::update_star(Star& star, float dt) {
  star.spot->calculate(dt);
  // The place is computed from the birth point each time, not added up. As dy grows along with t,
  // a star born with dy 0 is about 12.5 pixels lower after half a second and 50 after a whole one;
  // from then on it stands still.
  if (star.t < 1.0f) {
    star.t = std::min(1.0f, star.t + dt);
    // No sideways drift; 50 pixels per second per second downward.
    star.dy += 50.0f * dt;
    place_centred(*star.spot, star.x0 + star.t * star.dx, star.y0 + star.t * star.dy);
  }
  // The animation alone decides when the star goes, be it before or after its one second of
  // movement.
  return star.spot->is_playing();
}

void CursorControl::on_draw(Pax::Graphics* g) {
  for (const Star& star : stars_) star.spot->draw(g);
}

void CursorControl::clear() {
  trail_.clear();
  stars_.clear();
}

}  // namespace lumbrel
}  // namespace corva
