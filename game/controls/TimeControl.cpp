/*
 * Counts a time down and shows it as minutes and seconds. Setting the time and updating it both
 * end in refresh_text, which rebuilds the text and marks the control dirty only when the shown
 * minute or second changes. The text's look and the background picture come from skin properties
 * bound in the constructor.
 */
#include "game/controls/TimeControl.h"

#include <algorithm>

#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

namespace corva {
namespace lumbrel {

TimeControl::TimeControl(const std::string& skin_path)
    : fw::Control(skin_path, fw::names::lang_property_manager_id) {
  text_.set_color(Pax::Color(0, 0, 0, 255));
  holder_.reset(
      new fw::PropertyControlHolder(this, skin_path, fw::names::lang_property_manager_id));
  using properties::make_property_value_updater;
  fw::StringSpot* text = &text_;
  holder_->get_color("time_text_color", Pax::Color(0, 0, 0, 255),
                     make_property_value_updater<Pax::Color>(
                         [text](const Pax::Color& c) { text->set_color(c); }));
  holder_->property("time_text_font", "",
                    make_property_value_updater<boost::shared_ptr<Pax::Font>>(
                        [text](const boost::shared_ptr<Pax::Font>& f) { text->set_font(f); }));
  holder_->get_position("time_text_position", math::Point2<int>(0, 0),
                        make_property_value_updater<math::Point2<int>>(
                            [text](const math::Point2<int>& p) { text->set_position(p); }));
  holder_->property("back_image", "", properties::make_value_updater(back_image_));
}

// The holder's callbacks write to text_ and back_image_, so it goes first.
TimeControl::~TimeControl() { holder_.reset(); }

// Works on a stopped clock too, as stopped_ is tested in update() alone.
void TimeControl::set_time(float seconds) {
  time_ = seconds;
  refresh_text();
}

void TimeControl::update(float dt) {
  if (stopped_) return;
  time_ -= dt;
  if (time_ < 0.0f) time_ = 0.0f;
  refresh_text();
}

void TimeControl::refresh_text() {
  // The text shows 0 to the longest time whatever the time holds (not a
  // number shows 0), so the whole minutes and seconds fit an int.
  const float shown = time_ > 0.0f ? std::min(time_, max_clock_seconds) : 0.0f;
  // Fractions are cut: 125.7 seconds shows 2:05, and 0.4 shows 0:00 while is_time_up() is still
  // false.
  const int minutes = int(shown / 60.0f);
  const int seconds = int(shown - float(minutes) * 60.0f);
  // The shown values start at -1, which no time gives, so the first call builds a text even for 0.
  if (minutes == shown_minutes_ && seconds == shown_seconds_) return;
  shown_minutes_ = minutes;
  shown_seconds_ = seconds;
  const std::wstring text =
      std::to_wstring(minutes) + L":" + (seconds < 10 ? L"0" : L"") + std::to_wstring(seconds);
  text_.set_text(text);
  // Measured after the new text is set, because the size depends on it.
  text_.set_dimensions(text_.text_dimensions());
  mark_dirty();
}

void TimeControl::on_draw(Pax::Graphics* g) {
  if (back_image_) g->DrawImage(back_image_.get(), 0, 0);
  text_.draw(g);
}

}  // namespace lumbrel
}  // namespace corva
