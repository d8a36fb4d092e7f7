/*
 * Covers a balloon's content with a control of the same size and turns press events into calls of
 * the owner's callback. The event is reported as not handled even when the callback ran.
 */
#include "game/tutorials/TutorialClickHandler.h"

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ImageButtons.h"
#include "framework/graphics/Image.h"

namespace corva {
namespace lumbrel {

TutorialClickHandler::TutorialClickHandler(fw::Control* content, const Callback& callback, bool on_self_only)
    : fw::Control(content, "", fw::names::lang_property_manager_id), callback_(callback),
      on_self_only_(on_self_only) {
  set_dimensions(content->dimensions());
  dagger_.reset(new fw::ImagePushButton(this, "root/dagger", fw::names::lang_property_manager_id));
  const boost::shared_ptr<Pax::Image>& normal = dagger_->normal_image();
  // Without a picture the dagger is 0 x 0. With one 18 pixels wide on content 250 wide, it starts
  // at x = 232.
  const math::Dimensions2<int> size =
      normal ? math::Dimensions2<int>(normal->GetWidth(), normal->GetHeight()) : math::Dimensions2<int>(0, 0);
  dagger_->set_dimensions(size);
  dagger_->set_position(math::Point2<int>(dimensions().width - size.width, 0));
}

TutorialClickHandler::~TutorialClickHandler() { dagger_.reset(); }

fw::EventWanted TutorialClickHandler::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::SelectPressEvent*>(&e) != nullptr;
}

fw::EventHandled TutorialClickHandler::process_event(const fw::events::Event& e) {
  const fw::SelectPressEvent* press = dynamic_cast<const fw::SelectPressEvent*>(&e);
  if (!press) return fw::EventHandled();
  const math::Point2<int> p = press->position();
  if (on_self_only_ && !hit_test(p)) return fw::EventHandled();
  // The callback may close the balloon and with it this control.
  const Callback callback = callback_;
  // Running the copy keeps the function object alive even if callback_ is destroyed meanwhile; no
  // member may be touched after this call.
  callback(p);
  return fw::EventHandled();
}

}  // namespace lumbrel
}  // namespace corva
