#pragma once
// A speech balloon that stays until the player dismisses it: a tooltip whose
// content can be clicked, optionally with a small close button (the dagger)
// in the content's top right corner. The owner adds the tooltip to its parent
// control and keeps this object as long as the balloon shows.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

#include "corva/fw/gui/Control.h"

namespace corva {
namespace fw {
class ImagePushButton;
class Tooltip;
}  // namespace fw

namespace lumbrel {

class TooltipWithDagger {
 public:
  typedef boost::function<void()> Action;

  // Turns a press on the content into a call of the action.
  class ContentInputHandler : public fw::Control {
   public:
    ContentInputHandler(const Action& action, fw::Control* content);
    fw::EventWanted test_event(const fw::events::Event& e) override;
    fw::EventHandled process_event(const fw::events::Event& e) override;

   private:
    Action action_;
    fw::Control* content_;
  };

  // Without a dagger path or dagger action there is no dagger and the content
  // keeps its width; without a content action the content is not clickable.
  TooltipWithDagger(const std::string& tooltip_path, const boost::shared_ptr<fw::Control>& content,
                    const std::string& dagger_path, const Action& dagger_action,
                    const Action& content_action);

  const boost::shared_ptr<fw::Tooltip>& tooltip() const { return tooltip_; }
  const boost::shared_ptr<fw::ImagePushButton>& dagger() const { return dagger_; }
  const boost::shared_ptr<ContentInputHandler>& content_handler() const { return content_handler_; }

 private:
  boost::shared_ptr<fw::Tooltip> tooltip_;
  boost::shared_ptr<fw::ImagePushButton> dagger_;
  boost::shared_ptr<ContentInputHandler> content_handler_;
};

// The tutorial balloon: the exclamation mark beside the text, 200 pixels
// wide; the dagger and a click on the content both call the action.
boost::shared_ptr<TooltipWithDagger> make_dagger_tooltip(const std::string& text,
                                                         const TooltipWithDagger::Action& action);

// Places a balloon's tooltip near the point: above and to the left of it,
// pushed back inside at the right and bottom screen edges, turned to the
// other side of the point at the left and top edges.
void place_tooltip_at(fw::Tooltip& tooltip, int x, int y, int offset);

}  // namespace lumbrel
}  // namespace corva
