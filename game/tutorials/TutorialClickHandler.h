#pragma once
// The clickable layer over a tutorial balloon's content: as large as the
// content, with the dagger in its top right corner. It tells its owner of
// left presses without taking them, so the controls below still get them.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "corva/fw/gui/Control.h"

namespace corva {
namespace fw {
class ImagePushButton;
}  // namespace fw

namespace lumbrel {

class TutorialClickHandler : public fw::Control {
 public:
  typedef boost::function<void(const math::Point2<int>&)> Callback;

  // Every left press, wherever it lies, calls the callback with its position;
  // with `on_self_only` only a press that hits this control does.
  TutorialClickHandler(fw::Control* content, const Callback& callback, bool on_self_only);
  ~TutorialClickHandler() override;

  const boost::shared_ptr<fw::ImagePushButton>& dagger() const { return dagger_; }

  fw::EventWanted test_event(const fw::events::Event& e) override;
  fw::EventHandled process_event(const fw::events::Event& e) override;

 private:
  Callback callback_;
  bool on_self_only_;
  boost::shared_ptr<fw::ImagePushButton> dagger_;
};

}  // namespace lumbrel
}  // namespace corva
