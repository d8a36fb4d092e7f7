#pragma once
// The salute of a won level: the screen darkens, rockets fly up from the
// edges and burst into particles, two pairs from the sides and one from the
// middle in turn, and the two halves of a congratulation text slide in from
// the left and the right until they meet.

#include <boost/shared_ptr.hpp>

#include <list>
#include <memory>

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/StringSpot.h"

namespace corva {
namespace fw {
class ParticleManager;
class ParticleSystem;
}  // namespace fw

namespace lumbrel {

class LevelCompleteEffectControl : public fw::Control {
 public:
  // One rocket: a trail that flies from its start toward its end point in
  // two thirds of a second, bending down as it goes, then bursts.
  class Salute {
   public:
    Salute(const math::Point2<int>& start, const math::Point2<int>& end);
    ~Salute();
    Salute(const Salute&) = delete;
    Salute& operator=(const Salute&) = delete;

    // One frame; false once the trail and the burst are spent.
    bool update(float dt);
    void draw(Pax::Graphics* g);

    math::Point2<int> start() const { return math::Point2<int>(start_x_, start_y_); }
    float vector_x() const { return vector_x_; }
    float vector_y() const { return vector_y_; }
    float progress() const { return progress_; }
    // Where the rocket is: start + vector * progress; after the flight, where it burst.
    math::Point2<float> position() const;
    fw::ParticleManager& particles() { return *particles_; }

   private:
    void explode(const math::Point2<int>& point);

    int start_x_, start_y_;
    float vector_x_, vector_y_;
    float progress_ = 0.0f;
    std::unique_ptr<fw::ParticleManager> particles_;
    fw::ParticleSystem* trail_ = nullptr;  // owned by particles_
  };
  typedef std::list<boost::shared_ptr<Salute>> Salutes;

  // Covers the parent from its top-left corner; hidden until start.
  explicit LevelCompleteEffectControl(fw::Control* parent);
  ~LevelCompleteEffectControl() override;

  // Shows the control and fires the first pair of rockets.
  void start();
  // One frame; nothing before start.
  void update(float dt);
  bool is_running() const { return running_; }
  // The darkening and the first rockets are over (2 s after start).
  bool is_over() const { return effect_timer_ <= 0.0f; }
  // Two rockets from the sides toward random points of the upper screen.
  void launch_salvo();

  float fade() const { return fade_; }
  bool moving() const { return moving_; }
  const math::Point2<int>& target() const { return target_; }
  const fw::StringSpot& text_1() const { return text_1_; }
  const fw::StringSpot& text_2() const { return text_2_; }
  const Salutes& salutes() const { return salutes_; }

  void on_draw(Pax::Graphics* g) override;

 private:
  void launch(const math::Point2<int>& start, const math::Point2<int>& end);

  fw::StringSpot text_1_, text_2_;
  math::Point2<int> target_;
  bool moving_ = false;
  int offset_ = 0;
  float text_delay_ = 2.5f;
  bool running_ = false;
  float effect_timer_ = 2.0f;
  Salutes salutes_;
  float centre_timer_ = 0.0f;
  float side_timer_ = 0.0f;
  float fade_ = 0.0f;
};

}  // namespace lumbrel
}  // namespace corva
