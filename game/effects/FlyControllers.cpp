/*
 * Carries pictures across the screen with three controllers built alike: each keeps a list of
 * flights, and its update either ends a flight that had already arrived or moves it one step,
 * while its draw scales the picture by its progress. Combs and gold follow a path through a walker
 * that speeds up; gathered flowers go straight at a steady speed. Flowers and gold also shed
 * stars, made and stepped by the helpers here, which are kept in a separate list and so can
 * outlast the flight that left them.
 */
#include "game/effects/FlyControllers.h"

#include <cmath>

#include "corva/Rand.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/Skin.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/effects/CellControllers.h"

namespace corva {
namespace lumbrel {

FlyFlowersVisualizer::~FlyFlowersVisualizer() = default;

namespace {

const double pi = 3.14159265358979323846;

boost::shared_ptr<Pax::Image> skin_image(const char* id) {
  fw::Skin* skin = fw::skin();
  // Without a skin the paths are built from a null image.
  return skin ? skin->image(id) : boost::shared_ptr<Pax::Image>();
}

// A star of the kind at the point: its animation plays along a copy of the
// star path whose first point is the point less half the star's size.
EffectStar make_star(const std::string& kind, const fw::PositionsPath& star_path,
                     const math::Point2<int>& at, bool turned, float speed) {
  EffectStar star;
  star.spot.reset(new fw::AnimationSpot);
  // Picks one of four animations by adding a digit from 0 to 3 to the kind, such as
  // "root/gold_star/t2".
  fw::init_animation_spot(*star.spot, kind + std::to_string(corva::rand() % 4));
  // Each star needs its own copy, since it is turned and shifted below while the controller's path
  // serves later stars.
  star.path.reset(new fw::PositionsPath(star_path));
  const math::Point2<int> first = star.path->position(0);
  if (turned) star.path->rotate(float(corva::rand() / 32767.0 * 2.0 * pi), first);
  const math::Dimensions2<int> size = star.spot->animation_dimensions();
  // Read again after the turn, so the shift is measured from where the first point really is now.
  const math::Point2<int> turned_first = star.path->position(0);
  // For a star of 20 by 10 at (100, 100) whose path starts at (5, 5), the shift is (85, 90). The
  // path then starts at (90, 95), which centres the star on the point.
  star.path->translate(math::Point2<int>(at.x - size.width / 2 - turned_first.x,
                                         at.y - size.height / 2 - turned_first.y));
  star.spot->set_position(turned ? star.path->position(0) : at);
  star.spot->play();
  star.walker.reset(new fw::PositionsPathController(*star.path));
  star.walker->set_speed(speed);
  star.walker->reset(false);
  return star;
}

void update_stars(EffectStars& stars, float dt) {
  for (auto it = stars.begin(); it != stars.end();) {
    // Tested before the step, so a star that stops playing during a step stays in the list until
    // the next update.
    if (!it->spot->is_playing()) {
      it = stars.erase(it);
      continue;
    }
    it->spot->calculate(dt);
    it->walker->update(dt);
    const math::Point2<float> p = it->walker->position();
    it->spot->set_position_f(p.x, p.y);
    ++it;
  }
}

void draw_stars(const EffectStars& stars, Pax::Graphics* g) {
  for (const EffectStar& star : stars) star.spot->draw(g);
}

// The picture's centre: its position truncated plus half its size.
namespace fly_controllers_cpp {
// At x = 10.7 a picture 25 wide gives 10 + 12 = 22. The picture must not be null here, although
// draw_flight() accepts that.
math::Point2<int> centre_of(const FlightImage& image, float x, float y) {
  return math::Point2<int>(int(x) + image->GetWidth() / 2, int(y) + image->GetHeight() / 2);
}
}  // namespace fly_controllers_cpp

}  // namespace

void draw_flight(Pax::Graphics* g, Pax::Image* image, float x, float y, int end_width,
                 int end_height, float progress) {
  if (!image) return;
  // A picture 80 wide with an end width of 20 is 0.75 * 60 + 20 = 65 wide at progress 0.25.
  const float w = (1.0f - progress) * float(image->GetWidth() - end_width) + float(end_width);
  const float h = (1.0f - progress) * float(image->GetHeight() - end_height) + float(end_height);
  g->DrawImage(image, int(x + 0.5f), int(y + 0.5f), int(w + 0.5f), int(h + 0.5f));
}

// Comb flights.

FlyCombController::FlyCombController(fw::Control* layer)
    : layer_(layer), path_(skin_image("root/buyers/comb_path")) {}

FlyCombController::~FlyCombController() = default;

void FlyCombController::fly(const FlightImage& image, const math::Point2<int>& start,
                            const math::Point2<int>& end, const math::Dimensions2<int>& end_size,
                            const boost::function<void()>& completion) {
  Flight f;
  f.completion = completion;
  f.image = image;
  f.x = float(start.x);
  f.y = float(start.y);
  f.start_x = start.x;
  f.start_y = start.y;
  f.end_width = end_size.width;
  f.end_height = end_size.height;
  // Copied for each flight because the flight's own end point is appended to it.
  f.path.reset(new fw::PositionsPath(path_));
  const math::Point2<int> first = f.path->position(0);
  // The end is turned into path coordinates. With a path starting at (10, 20), a flight from (100,
  // 300) to (400, 50) gets the last point (310, -230).
  f.path->push_back(math::Point2<int>(first.x + end.x - start.x, first.y + end.y - start.y));
  f.walker.reset(new fw::PositionsPathController(*f.path));
  f.walker->set_speed(0.0f);
  f.walker->reset(false);
  flights_.push_back(f);
}

void FlyCombController::complete_all() {
  // The list is cleared only after the loop, so a flight launched from a completion joins this
  // same loop and is completed too.
  for (Flight& f : flights_)
    if (f.completion) f.completion();
  flights_.clear();
}

void FlyCombController::update(float dt) {
  if (!flights_.empty()) redraw(layer_);
  for (auto it = flights_.begin(); it != flights_.end();) {
    Flight& f = *it;
    if (f.walker->is_finished()) {
      // Copied out because erasing the flight destroys the original. The completion then runs with
      // its flight already off the list and may launch another, but it must not clear the list
      // this loop is walking.
      const boost::function<void()> completion = f.completion;
      it = flights_.erase(it);
      if (completion) completion();
      continue;
    }
    f.walker->update(dt);
    // Raised after the step, so a new flight takes its first step at speed 0. With dt 0.02 the
    // second step runs at 80.
    f.walker->set_speed(f.walker->speed() + dt * 4000.0f);
    const math::Point2<float> p = f.walker->position();
    const math::Point2<int> first = f.path->position(0);
    // The walker's offset from the path's start is added to the flight's start: 30 pixels along x
    // from a start of 100 gives 130.
    f.x = float(f.start_x) + p.x - float(first.x);
    f.y = float(f.start_y) + p.y - float(first.y);
    ++it;
  }
}

void FlyCombController::draw(Pax::Graphics* g) {
  for (const Flight& f : flights_)
    draw_flight(g, f.image.get(), f.x, f.y, f.end_width, f.end_height, f.walker->progress());
}

// Gathered flowers.

GatherEffectController::GatherEffectController(fw::Control* layer)
    : layer_(layer), star_path_(skin_image("root/gathered_flowers_control/star_path")) {}

GatherEffectController::~GatherEffectController() = default;

void GatherEffectController::launch(const FlightImage& image, const math::Point2<int>& start,
                                    const math::Point2<int>& target,
                                    const math::Dimensions2<int>& end_size,
                                    const boost::function<void()>& completion) {
  Flight f;
  f.completion = completion;
  f.image = image;
  f.x = float(start.x);
  f.y = float(start.y);
  f.start_x = start.x;
  f.start_y = start.y;
  f.delta_x = float(target.x - start.x);
  f.delta_y = float(target.y - start.y);
  const float length = std::sqrt(f.delta_x * f.delta_x + f.delta_y * f.delta_y);
  // Rate 0 stands for a flight with no way to go.
  f.rate = length > 0.0f ? 800.0f / length : 0.0f;
  f.end_width = end_size.width;
  f.end_height = end_size.height;
  flights_.push_back(f);
}

void GatherEffectController::stop_all() {
  flights_.clear();
  stars_.clear();
  // Asked for here because update() no longer requests a repaint once both lists are empty.
  redraw(layer_);
}

void GatherEffectController::update(float dt) {
  if (!flights_.empty() || !stars_.empty()) redraw(layer_);
  // Old stars move before the flights add new ones, so a new star is first drawn where it was
  // dropped.
  update_stars(stars_, dt);
  for (auto it = flights_.begin(); it != flights_.end();) {
    Flight& f = *it;
    if (f.progress >= 1.0f) {
      const boost::function<void()> completion = f.completion;
      it = flights_.erase(it);
      // Unlike the comb's, this completion is called without a check and must not be empty.
      completion();
      continue;
    }
    // The cap keeps a long dt from carrying the picture past its target; the completion waits for
    // the next update.
    f.progress = f.rate > 0.0f ? std::min(1.0f, f.progress + f.rate * dt) : 1.0f;
    f.x = float(f.start_x) + f.progress * f.delta_x;
    f.y = float(f.start_y) + f.progress * f.delta_y;
    // One star per flight in each update, so the trail is denser at higher frame rates.
    stars_.push_back(make_star("root/gather_effect/t", star_path_, fly_controllers_cpp::centre_of(f.image, f.x, f.y),
                               false, 200.0f));
    ++it;
  }
}

void GatherEffectController::draw(Pax::Graphics* g) {
  // Stars are drawn first and so lie under the pictures.
  draw_stars(stars_, g);
  for (const Flight& f : flights_)
    draw_flight(g, f.image.get(), f.x, f.y, f.end_width, f.end_height, f.progress);
}

// Gold.

GetGoldEffectController::GetGoldEffectController()
    : gold_path_(skin_image("root/buyers/gold_path")),
      star_path_(skin_image("root/gathered_flowers_control/star_path")) {}

GetGoldEffectController::~GetGoldEffectController() = default;

void GetGoldEffectController::update(float dt) {
  if (!flights_.empty() || !stars_.empty()) redraw(layer_);
  update_stars(stars_, dt);
  for (auto it = flights_.begin(); it != flights_.end();) {
    Flight& f = *it;
    // A waiting flight does not move or shed stars, but draw() still shows it at its start. Time
    // left over when the delay runs out is not carried into the motion.
    if (f.delay > 0.0f) {
      f.delay -= dt;
      ++it;
      continue;
    }
    if (f.walker->is_finished()) {
      const boost::function<void()> completion = f.completion;
      it = flights_.erase(it);
      completion();
      continue;
    }
    f.walker->update(dt);
    f.walker->set_speed(f.walker->speed() + dt * 1500.0f);
    const math::Point2<float> p = f.walker->position();
    // Measured from the shared gold path, not the flight's own, so a flight's path must begin at
    // the same point as that one.
    const math::Point2<int> first = gold_path_.position(0);
    f.x = float(f.start_x) + p.x - float(first.x);
    f.y = float(f.start_y) + p.y - float(first.y);
    // Five stars at one point, each with its path turned by its own random angle, spread out as a
    // burst.
    for (int i = 0; i < 5; ++i)
      stars_.push_back(
          make_star("root/gold_star/t", star_path_, fly_controllers_cpp::centre_of(f.image, f.x, f.y), true, 100.0f));
    ++it;
  }
}

void GetGoldEffectController::draw(Pax::Graphics* g) {
  draw_stars(stars_, g);
  for (const Flight& f : flights_)
    draw_flight(g, f.image.get(), f.x, f.y, f.end_width, f.end_height, f.walker->progress());
}

}  // namespace lumbrel
}  // namespace corva
