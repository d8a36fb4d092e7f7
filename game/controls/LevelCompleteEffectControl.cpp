/*
 * Runs the victory show from a set of countdown timers that update steps once per frame. start
 * fires the first salvo, and from then on the centre and side timers arm each other, so rockets
 * keep coming as long as update is called. A separate delay releases the two text halves, which
 * slide until both touch the target point. Each Salute owns its particle manager and is removed
 * from the list once that manager has no systems left.
 */
#include "game/controls/LevelCompleteEffectControl.h"

#include <algorithm>

#include "corva/Rand.h"
#include "corva/fw/gui/ParticleSystem.h"
#include "corva/fw/gui/ParticleSystemInfo.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/graphics/Graphics.h"
#include "game/board/GameSound.h"

namespace corva {
namespace lumbrel {

namespace {

boost::shared_ptr<Pax::Image> skin_image(const char* id) {
  fw::Skin* skin = fw::skin();
  return skin ? skin->image(id) : boost::shared_ptr<Pax::Image>();
}

}  // namespace

// Salute

LevelCompleteEffectControl::Salute::Salute(const math::Point2<int>& start, const math::Point2<int>& end)
    : start_x_(start.x),
      start_y_(start.y),
      vector_x_(float(end.x) - float(start.x)),
      vector_y_(float(end.y) - float(start.y)),
      particles_(new fw::ParticleManager(0)) {
  const fw::ParticleSystemInfo info = fw::read_particle_system_info("data/particles/salute_shoot.psi");
  trail_ = particles_->spawn(skin_image("particles/level_complete_salute/shoot"), info, float(start.x),
                             float(start.y));
}

LevelCompleteEffectControl::Salute::~Salute() = default;

math::Point2<float> LevelCompleteEffectControl::Salute::position() const {
  return math::Point2<float>(float(start_x_) + vector_x_ * progress_,
                             float(start_y_) + vector_y_ * progress_);
}

// Flies the rocket, bursts it on arrival, then keeps stepping the particles until they are spent.
bool LevelCompleteEffectControl::Salute::update(float dt) {
  if (progress_ < 1.0f) {
    progress_ = std::min(1.0f, progress_ + 1.5f * dt);
    // The vector itself grows while progress runs, which bends the path. Over the flight it gains
    // about 133 pixels, so a rocket aimed at y -50 bursts near y 83.
    vector_y_ += 200.0f * dt;
    const math::Point2<float> p = position();
    // The manager drops a spent system: the trail is moved only while it holds it.
    if (trail_ && particles_->contains(trail_)) trail_->move_to(p.x, p.y, false);
    // min clamps progress to exactly 1, so the comparison holds, and the enclosing test lets it
    // happen only once.
    if (progress_ == 1.0f) {
      trail_ = nullptr;
      explode(math::Point2<int>(int(p.x + 0.5f), int(p.y + 0.5f)));
    }
  }
  // Runs after explode, so the new burst already counts when the manager is asked whether anything
  // is left.
  particles_->update(dt);
  return particles_->has_systems();
}

void LevelCompleteEffectControl::Salute::draw(Pax::Graphics* g) { particles_->draw(g); }

void LevelCompleteEffectControl::Salute::explode(const math::Point2<int>& point) {
  const fw::ParticleSystemInfo info = fw::read_particle_system_info("data/particles/salute_explosion.psi");
  particles_->spawn(skin_image("particles/level_complete_salute"), info, float(point.x), float(point.y));
  play_game_sound("/level_complete/salute_explosion");
}

// LevelCompleteEffectControl

LevelCompleteEffectControl::LevelCompleteEffectControl(fw::Control* parent)
    : fw::Control(parent, "", fw::lang_property_manager_id) {
  set_position(math::Point2<int>(0, 0));
  // Must come before the texts are placed: the second one starts at this width, just past the
  // right edge.
  if (parent) set_dimensions(parent->dimensions());
  fw::Skin* skin = fw::skin();
  boost::shared_ptr<Pax::Font> font;
  std::wstring first, second;
  if (skin) {
    target_ = skin->position("root/level_complete_text");
    font = skin->font("root/level_complete_text/font");
    first = skin->text("root/level_complete/@text_1");
    second = skin->text("root/level_complete/@text_2");
  }
  const Pax::Color white(255, 255, 255);
  text_1_.set_color(white);
  text_1_.set_font(font);
  text_1_.set_text(first);
  // The size has to be known first, as the first text is placed its own width left of the edge.
  text_1_.set_dimensions(text_1_.text_dimensions());
  text_1_.set_position(math::Point2<int>(-text_1_.dimensions().width, target_.y));
  text_2_.set_color(white);
  text_2_.set_font(font);
  text_2_.set_text(second);
  text_2_.set_dimensions(text_2_.text_dimensions());
  text_2_.set_position(math::Point2<int>(dimensions().width, target_.y));
  hide();
}

LevelCompleteEffectControl::~LevelCompleteEffectControl() = default;

void LevelCompleteEffectControl::start() {
  running_ = true;
  set_visible(true);
  launch_salvo();
}

void LevelCompleteEffectControl::launch(const math::Point2<int>& start, const math::Point2<int>& end) {
  salutes_.push_back(boost::shared_ptr<Salute>(new Salute(start, end)));
}

void LevelCompleteEffectControl::launch_salvo() {
  // Separate variables fix the order of the draws; as arguments of one call they could be
  // evaluated in any order.
  const int r1 = corva::rand(), r2 = corva::rand(), r3 = corva::rand(), r4 = corva::rand();
  // The rockets cross: the one from the right edge aims at x 150 to 249, the one from the left at
  // 550 to 649, both at y 50 to 149.
  launch(math::Point2<int>(800, 300), math::Point2<int>(150 + r2 % 100, 50 + r1 % 100));
  launch(math::Point2<int>(0, 300), math::Point2<int>(550 + r4 % 100, 50 + r3 % 100));
  centre_timer_ = 1.0f;
  play_game_sound("/level_complete/salute_shoot");
}

void LevelCompleteEffectControl::update(float dt) {
  if (!running_) return;
  // Only feeds is_over; the show goes on after it runs out.
  if (effect_timer_ > 0.0f) effect_timer_ -= dt;
  mark_dirty();
  if (fade_ < 1.0f) fade_ = std::min(1.0f, fade_ + dt);

  if (moving_) {
    // The step grows by 5 each frame and is added to the current position, so the texts speed up:
    // 5, 10, 15 pixels, 30 in all after three frames. It counts frames, not dt.
    offset_ += 5;
    const math::Rect2<int> r1 = text_1_.rect(), r2 = text_2_.rect();
    text_1_.set_position(math::Point2<int>(r1.left + offset_, r1.top));
    text_2_.set_position(math::Point2<int>(r2.left - offset_, r2.top));
    const int width_1 = text_1_.dimensions().width;
    const bool first_arrived = text_1_.rect().left + width_1 >= target_.x;
    // Pulls the right edge back onto the target. A half that arrives early is moved and pulled
    // back every frame until the other one is there too.
    if (first_arrived) text_1_.set_position(math::Point2<int>(target_.x - width_1, text_1_.rect().top));
    if (target_.x >= text_2_.rect().left) {
      text_2_.set_position(target_);
      if (first_arrived) {
        moving_ = false;
        play_game_sound("/level_complete/move_text_fin");
      }
    }
  }

  // Stands below the sliding code, so the texts start to move in the frame after the delay ends.
  if (text_delay_ > 0.0f) {
    text_delay_ -= dt;
    if (text_delay_ <= 0.0f) {
      moving_ = true;
      play_game_sound("/level_complete/move_text_start");
    }
  }

  // One second after a salvo the middle rocket goes up, and a second later the side timer fires
  // the next salvo, about two seconds per round.
  if (centre_timer_ > 0.0f) {
    centre_timer_ -= dt;
    if (centre_timer_ <= 0.0f) {
      side_timer_ = 1.0f;
      launch(math::Point2<int>(400, 600), math::Point2<int>(400, -50));
      play_game_sound("/level_complete/salute_shoot");
    }
  }

  if (side_timer_ > 0.0f) {
    side_timer_ -= dt;
    if (side_timer_ <= 0.0f) {
      launch_salvo();
    }
  }

  for (Salutes::iterator it = salutes_.begin(); it != salutes_.end();) {
    if ((*it)->update(dt))
      ++it;
    else
      it = salutes_.erase(it);
  }
}

void LevelCompleteEffectControl::on_draw(Pax::Graphics* g) {
  const Pax::Color saved = g->GetColor();
  // The darkening grows for one second to alpha 150 of 255, with 75 at the halfway point. It is
  // filled before the texts and rockets, which thus stay bright.
  const int alpha = int(fade_ * 150.0f + 0.5f);
  g->SetColor(Pax::Color(0, 0, 0, alpha));
  g->FillRect(0, 0, dimensions().width, dimensions().height);
  g->SetColor(saved);
  text_1_.draw(g);
  text_2_.draw(g);
  for (const boost::shared_ptr<Salute>& salute : salutes_) salute->draw(g);
}

}  // namespace lumbrel
}  // namespace corva
