/*
 * Sends a whirl across the screen that takes the flowers it passes and throws out stars. Calling
 * start joins the given point, the walk picture's points and (800, 600) into a walk and sets the
 * effect active. Each update reads the whirl's point once, takes the cells near it, adds and moves
 * stars around it, and only then steps the whirl. At the end of the walk the walker is dropped and
 * the effect rests until the next start.
 */
#include "game/effects/WhirlEffect.h"

#include <cmath>
#include <set>

#include "corva/Rand.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/Skin.h"
#include "framework/graphics/Image.h"
#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/board/GameEventsListener.h"
#include "game/levels/Level.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

namespace {

// A path picture of the skin; none without a skin or without the picture,
// which leaves the path empty.
boost::shared_ptr<Pax::Image> path_picture(const char* id) {
  fw::Skin* skin = fw::skin();
  return skin ? skin->lookup_image(id) : boost::shared_ptr<Pax::Image>();
}

}  // namespace

WhirlEffect::WhirlEffect(Level* level)
    : level_(level),
      whirl_path_(path_picture("root/bonuses/whirl_path")),
      walk_path_(path_picture("root/bonuses/whirl_walk_path")) {
  if (!whirl_path_.empty()) {
    // The first point moves to (0, 0), so the path's points are offsets that update adds to the
    // whirl's point.
    const math::Point2<int> first = whirl_path_.position(0);
    whirl_path_.translate(math::Point2<int>(-first.x, -first.y));
  }
  if (!walk_path_.empty()) {
    // The walk picture's first point is put at (400, 300), halfway to the (800, 600) where start
    // ends the walk.
    const math::Point2<int> first = walk_path_.position(0);
    walk_path_.translate(math::Point2<int>(400 - first.x, 300 - first.y));
  }
}

WhirlEffect::~WhirlEffect() = default;

void WhirlEffect::start(const math::Point2<int>& centre) {
  active_ = true;
  // The old walker walks the old walk: both go together.
  walker_.reset();
  // A copy, so that the two points added below do not pile up on the stored path from one start to
  // the next.
  walk_.reset(new fw::PositionsPath(walk_path_));
  walk_->push_front(centre);
  walk_->push_back(math::Point2<int>(800, 600));
  walker_.reset(new fw::PositionsPathController(*walk_));
  // The whirl sets off from rest and gains 100 px per second each second in update.
  walker_->set_speed(0.0f);
  walker_->reset(false);
}

void WhirlEffect::update(float dt) {
  if (!active_) return;
  const math::Point2<float> at = walker_->position();
  take_cells_near(math::Point2<int>(int(at.x + 0.5f), int(at.y + 0.5f)));

  // A trail needs the whirl path for its stars to walk.
  if (!whirl_path_.empty())
    for (int i = 0; i < stars_per_frame; ++i) {
      Star star;
      star.animation.reset(new fw::AnimationSpot);
      fw::init_animation_spot(*star.animation, "root/bonuses/whirl_star");
      star.animation->play();
      // Each star turns its own copy and leaves the shared path as it is.
      star.path.reset(new fw::PositionsPath(whirl_path_));
      // A random value of 0 gives no turn and 32767 a full one. Turning about the first point
      // keeps every star starting at the whirl itself.
      const float angle = float(corva::rand()) / 32767.0f * 3.1415927f * 2.0f;
      star.path->rotate(angle, star.path->position(0));
      star.walker.reset(new fw::PositionsPathController(*star.path));
      star.walker->set_speed(400.0f);
      star.walker->reset(false);
      stars_.push_back(star);
    }

  for (auto it = stars_.begin(); it != stars_.end();) {
    Star& star = *it;
    star.animation->calculate(dt);
    star.walker->update(dt);
    const math::Point2<float> p = star.walker->position();
    const math::Dimensions2<int> size = star.animation->animation_dimensions();
    // The whirl's point is added anew on each update, so stars travel with it. With the whirl at x
    // 300, an offset of 50 and a width of 20, the star stands at 340.
    star.animation->set_position_f(p.x - float(size.width) * 0.5f + at.x,
                                   p.y - float(size.height) * 0.5f + at.y);
    // Whichever ends first, the path or the animation, removes the star.
    if (star.walker->is_finished() || !star.animation->is_playing())
      it = stars_.erase(it);
    else
      ++it;
  }

  walker_->update(dt);
  walker_->set_speed(walker_->speed() + dt * 100.0f);
  if (walker_->is_finished()) {
    walker_.reset();
    walk_.reset();
    active_ = false;
  }
}

// Each flower within reach is announced as a one-cell chain and its removal
// started. Only a cell whose removal can start is announced, so a flower
// still fading out under the whirl is not paid again on a later frame.
void WhirlEffect::take_cells_near(const math::Point2<int>& p) {
  // Without a level the whirl still runs and throws stars but takes no cells.
  if (!level_) return;
  BoardManager* manager = level_->board_manager().get();
  const CellSkin* skin = level_->cell_skin();
  if (!manager || !skin || !manager->board_level()) return;
  const CellOperationRules& rules = manager->board_level()->cell_operation_rules();
  Board& board = manager->board();
  const math::Vector2<int> origin = skin->origin();
  const math::Dimensions2<int> size = skin->cell_size();
  for (int y = 0; y < board.height(); ++y)
    for (int x = 0; x < board.width(); ++x) {
      const CellIndex at(x, y);
      if (board.cell(at).type() >= cell_type_count) continue;
      const math::Vector2<int> position = skin->cell_position(x, y);
      // From the whirl to the middle of the cell: board origin, cell position and half a cell.
      const double dx = double(origin.x + position.x + size.width / 2 - p.x);
      const double dy = double(origin.y + position.y + size.height / 2 - p.y);
      // Offsets of 30 and 40 give 50, which counts only when the reach is greater than 50.
      const int d = int(std::sqrt(dx * dx + dy * dy));
      if (d >= reach || !rules.can_hit(manager->views(), at)) continue;
      // Announced before the removal starts, because listeners may still read the cell's view, as
      // the praise text does for its start point.
      level_->game()->listeners().chain_submitted(*manager, std::set<CellIndex>{at});
      manager->remove_cells(x, y, 0);
    }
}

void WhirlEffect::draw(Pax::Graphics* g) {
  // Stars left over when the walk ends disappear at once, since drawing stops with the flag.
  if (!active_) return;
  for (const Star& star : stars_) star.animation->draw(g);
}

}  // namespace lumbrel
}  // namespace corva
