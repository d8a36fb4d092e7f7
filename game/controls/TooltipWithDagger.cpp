/*
 * Builds a balloon around a given content control and works out where it goes on the screen. The
 * constructor widens the content for the dagger, hangs an input handler under it, and only then
 * gives it to the tooltip. The handler hit-tests a press against the content and runs the action.
 * Content, dagger and handler are linked by raw pointers, so their owners have to keep them alive
 * together.
 */
#include "game/controls/TooltipWithDagger.h"

#include <stdexcept>

#include "corva/File.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ImageButtons.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Image.h"
#include "game/controls/ImageWithTextControl.h"

namespace corva {
namespace lumbrel {

using math::Dimensions2;
using math::Point2;

TooltipWithDagger::ContentInputHandler::ContentInputHandler(const Action& action, fw::Control* content)
    : action_(action), content_(content) {}

fw::EventWanted TooltipWithDagger::ContentInputHandler::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::SelectPressEvent*>(&e) != nullptr;
}

fw::EventHandled TooltipWithDagger::ContentInputHandler::process_event(const fw::events::Event& e) {
  // An event that already has a receiver is left unhandled, so the action does not run for it.
  if (e.receiver()) return fw::EventHandled();
  const fw::SelectPressEvent* press = dynamic_cast<const fw::SelectPressEvent*>(&e);
  if (!press || !content_->hit_test(press->position())) return fw::EventHandled();
  action_();
  return fw::EventHandled(true);
}

TooltipWithDagger::TooltipWithDagger(const std::string& tooltip_path,
                                     const boost::shared_ptr<fw::Control>& content,
                                     const std::string& dagger_path, const Action& dagger_action,
                                     const Action& content_action)
    : tooltip_(new fw::Tooltip(tooltip_path, fw::names::common_property_manager_id)) {
  if (!dagger_path.empty() && dagger_action) {
    dagger_.reset(
        new fw::ImagePushButton(content.get(), dagger_path, fw::names::lang_property_manager_id));
    const boost::shared_ptr<Pax::Image>& normal = dagger_->normal_image();
    // A dagger without a picture gets size 0 by 0, and the content then grows by the 5 pixel gap
    // alone.
    const Dimensions2<int> size = normal ? Dimensions2<int>(normal->GetWidth(), normal->GetHeight())
                                         : Dimensions2<int>(0, 0);
    dagger_->set_dimensions(size);
    const Dimensions2<int> d = content->dimensions();
    // The new width has to be set before the dagger is placed, as its position is read back from
    // it: content 200 wide with a dagger 20 wide becomes 225, and the dagger sits at 205.
    content->set_dimensions(Dimensions2<int>(d.width + size.width + 5, d.height));
    dagger_->set_position(Point2<int>(content->dimensions().width - size.width, 0));
    dagger_->set_pressed_handler(dagger_action);
  }
  if (content_action) {
    content_handler_.reset(new ContentInputHandler(content_action, content.get()));
    content->add_control(content_handler_.get());
  }
  tooltip_->set_content(content);
}

// An empty action yields a balloon with neither dagger nor input handler, since the constructor
// tests both actions.
boost::shared_ptr<TooltipWithDagger> make_dagger_tooltip(const std::string& text,
                                                         const TooltipWithDagger::Action& action) {
  fw::Skin* skin = &fw::required_skin("The dagger tooltip");
  boost::shared_ptr<fw::TextSpot> spot(new fw::TextSpot);
  spot->set_dimensions(Dimensions2<int>(200, 0));
  spot->set_font(skin->font("root/tooltips/tooltip/font"));
  spot->set_text(to_wide(text));
  boost::shared_ptr<fw::Control> content(
      new ImageWithTextControl(skin->image("root/tutorial/exclamation_mark"), 1.0f, spot, 5));
  return boost::shared_ptr<TooltipWithDagger>(
      new TooltipWithDagger("root/tooltips/baloon", content, "root/dagger", action, action));
}

void place_tooltip_at(fw::Tooltip& tooltip, int x, int y, int offset) {
  // The design size stands in for the screen when there is no application object.
  int screen_w = fw::Skin::design_size().first, screen_h = fw::Skin::design_size().second;
  if (Pax::PaxAppBase* app = Pax::GetApp()) {
    screen_w = app->GetWidth();
    screen_h = app->GetHeight();
  }
  const Dimensions2<int> d = tooltip.dimensions();
  const int w = d.width, h = d.height;
  // Edges are tested only for a tooltip not flipped yet; one already flipped goes straight to the
  // placement at the end.
  if (!tooltip.is_flipped_horizontal() && !tooltip.is_flipped_vertical()) {
    Point2<int> p(x + offset - w, y - h);
    bool corrected = false;
    if (screen_w < p.x + w) {
      p.x = screen_w - w;
      corrected = true;
    }
    if (screen_h < p.y + h) {
      p.y = screen_h - h;
      corrected = true;
    }
    bool flipped = false;
    // Flips are tried only when nothing was pushed in. With size 200 by 100, offset 20 and the
    // point (50, 50), p is (-130, -50), both flips happen and the tooltip lands at (30, 50).
    if (!corrected) {
      if (p.x < 0) {
        tooltip.flip_horizontal();
        flipped = true;
      }
      if (p.y < 0) {
        tooltip.flip_vertical();
        flipped = true;
      }
    }
    if (!flipped) {
      tooltip.set_position(p);
      return;
    }
  }
  const bool right = tooltip.is_flipped_horizontal(), below = tooltip.is_flipped_vertical();
  tooltip.set_position(Point2<int>(right ? x - offset : x + offset - w, below ? y : y - h));
}

}  // namespace lumbrel
}  // namespace corva
