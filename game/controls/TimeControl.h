#pragma once
// A level's clock: minutes and seconds over an optional background picture,
// counted down each frame and never below zero. Once stopped, updates leave
// the time as it is.

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/StringSpot.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace fw {
class PropertyControlHolder;
}  // namespace fw

namespace lumbrel {

// The longest time a level's clock holds, in seconds (100 hours): far beyond
// any level's time, and its minutes and seconds are whole numbers of an int.
// Times read from files above it are refused.
constexpr float max_clock_seconds = 100.0f * 3600.0f;

class TimeControl : public fw::Control {
 public:
  explicit TimeControl(const std::string& skin_path);
  ~TimeControl() override;

  void set_time(float seconds);
  // Counts down by dt, to 0 at the least; nothing once stopped.
  void update(float dt);
  void stop() { stopped_ = true; }
  bool is_stopped() const { return stopped_; }
  bool is_time_up() const { return time_ <= 0.0f; }
  float time() const { return time_; }

  // "m:ss", as last built.
  const std::wstring& text() const { return text_.text(); }
  const fw::StringSpot& text_spot() const { return text_; }

  void on_draw(Pax::Graphics* g) override;

 private:
  void refresh_text();

  float time_ = 0.0f;
  bool stopped_ = false;
  fw::StringSpot text_;
  int shown_minutes_ = -1;
  int shown_seconds_ = -1;
  boost::shared_ptr<Pax::Image> back_image_;
  std::unique_ptr<fw::PropertyControlHolder> holder_;
};

}  // namespace lumbrel
}  // namespace corva
