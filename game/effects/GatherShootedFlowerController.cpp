/*
 * Carries a cell view along a path to its slot, then waits for the particles to die out. The
 * constructor builds the whole path, the end scale and the walker; update steps the walker and
 * derives scale, opacity, position and trail from its progress. Once the walker has finished, the
 * flying flag goes down for good, which starts the burst, hides the flower and lets the controller
 * finish when no particle system is left.
 */
#include "game/effects/GatherShootedFlowerController.h"

#include <cmath>

#include "corva/fw/gui/Skin.h"
#include "framework/fonts/FontData.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/board/CellView.h"
#include "game/effects/CellControllers.h"

namespace corva {
namespace lumbrel {

const char* const GatherShootedFlowerController::trail_path =
    "data/particles/gathered_flowers_shlafe.psi";
const char* const GatherShootedFlowerController::burst_path =
    "data/particles/gathered_flower_arrived.psi";
const char* const GatherShootedFlowerController::trail_image_id =
    "particles/gather_shooted_flower_shlafe";

namespace {

int rounded(float v) { return Pax::trunc_int(v + 0.5f); }

}  // namespace

// The view must not be null. Its scale and alpha are saved here because update overwrites both and
// still needs the starting values.
GatherShootedFlowerController::GatherShootedFlowerController(
    const boost::shared_ptr<CellView>& view, const boost::shared_ptr<Cell>& cell,
    fw::Control* control, const math::Point2<int>& target,
    const math::Dimensions2<int>& target_size)
    : view_(view),
      cell_(cell),
      control_(control),
      target_(target),
      target_size_(target_size),
      start_scale_(view->scale()),
      start_alpha_(view->alpha()),
      particles_(0.0f) {
  // A picture without width keeps the flower at full size on the second half
  // of the way rather than dividing by zero.
  const boost::shared_ptr<Pax::Image> image = view->image();
  const int image_width = image ? image->GetWidth() : 0;
  if (image_width > 0) end_scale_ = float(target_size.width) / float(image_width);

  fw::read_particle_system_info(trail_, trail_path);
  fw::read_particle_system_info(burst_, burst_path);
  if (fw::Skin* skin = fw::skin()) trail_image_ = skin->image(trail_image_id);

  // Down a little (smaller flowers more), bending left, from where it stands.
  const int s = rounded((1.0f - start_scale_) * 100.0f);
  // A start scale of 0.6 gives s = 40 and half = 20, so the offsets are (0, 0), (0, 40), (-20, 60)
  // and (-50, 80). At full scale s is 0 and the flower only moves left.
  const int half = s / 2;
  path_.push_back(math::Point2<int>(0, 0));
  path_.push_back(math::Point2<int>(0, s));
  path_.push_back(math::Point2<int>(-20, s + half));
  path_.push_back(math::Point2<int>(-50, 2 * s));
  path_.translate(math::Point2<int>(view->position_x(), view->position_y()));

  // A long way gets an arc: a quarter of the way 50 px higher, three quarters
  // of the way 50 px lower.
  const math::Point2<int> t(target.x - target_size.width / 2, target.y - target_size.height / 2);
  const math::Point2<int> last = path_.position(path_.size() - 1);
  const float dx = float(t.x - last.x), dy = float(t.y - last.y);
  // Measured from the end of the drop to the slot's top left corner. From (100, 300) to (500, 300)
  // it is 400 px, so (200, 250) and (400, 350) go in between.
  if (std::sqrt(dx * dx + dy * dy) > 200.0f) {
    path_.push_back(math::Point2<int>(rounded(float(last.x) + dx * 0.25f),
                                      rounded(float(last.y) + dy * 0.25f - 50.0f)));
    path_.push_back(math::Point2<int>(rounded(float(last.x) + dx * 0.75f),
                                      rounded(float(last.y) + dy * 0.75f + 50.0f)));
  }
  path_.push_back(t);

  walker_.reset(new fw::PositionsPathController(path_));
  // A flower at scale 0.6 sets off at 350 px per second, one at full scale at 550.
  walker_->set_speed(start_scale_ * 500.0f + 50.0f);
  walker_->reset(false);
}

GatherShootedFlowerController::~GatherShootedFlowerController() = default;

void GatherShootedFlowerController::update(float dt) {
  particles_.update(dt);
  // Tested before the walker's step, so the burst comes one update after the walker arrives. The
  // flag keeps it from being spawned again on later updates.
  if (walker_->is_finished() && flying_) {
    flying_ = false;
    particles_.spawn(view_->image(), burst_, float(target_.x), float(target_.y));
  }
  walker_->update(dt);
  walker_->set_speed(walker_->speed() + dt * 1500.0f);

  const float p = walker_->progress();
  if (p < 0.5f) {
    // Halfway through this half, at p = 0.25, a start scale of 0.6 has grown to 0.8.
    const float b = 2.0f * p;
    view_->set_alpha(start_alpha_ + (1.0f - start_alpha_) * b);
    view_->set_scale(start_scale_ + (1.0f - start_scale_) * b);
  } else {
    // Full size at the midpoint, the slot's size at the end.
    view_->set_alpha(1.0f);
    // With an end scale of 0.5, p = 0.75 gives 0.75 and p = 1 gives 0.5.
    view_->set_scale(1.0f + (end_scale_ - 1.0f) * (p - 0.5f) * 2.0f);
  }

  if (flying_) {
    const math::Point2<float> at = walker_->position();
    view_->set_position_f(at.x, at.y);
    const boost::shared_ptr<Pax::Image> image = view_->image();
    const float cx = at.x + (image ? float(image->GetWidth()) / 2.0f : 0.0f);
    const float cy = at.y + (image ? float(image->GetHeight()) / 2.0f : 0.0f);
    // Scaled on a copy: changing the stored record would multiply the factors up from update to
    // update.
    fw::ParticleSystemInfo trail = trail_;
    const float scale = view_->scale(), alpha = view_->alpha();
    trail.size_start *= scale;
    trail.size_end *= scale;
    trail.speed_min *= scale;
    trail.speed_max *= scale;
    trail.color_start[3] *= alpha;
    trail.color_end[3] *= alpha;
    particles_.spawn(trail_image_, trail, cx, cy);
  } else if (!particles_.has_systems()) {
    finish();
  }
  redraw(control_);
}

void GatherShootedFlowerController::draw(Pax::Graphics* g) {
  // Particles go first so that the flower covers its own trail.
  particles_.draw(g);
  if (flying_) view_->draw(*g);
}

}  // namespace lumbrel
}  // namespace corva
