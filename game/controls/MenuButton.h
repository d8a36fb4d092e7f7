#pragma once
// The game-menu button of the level and map screens: a text button over an
// optional back picture, with the menu's label and tooltip.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

#include "corva/fw/gui/Control.h"

namespace Pax {
class Image;
}  // namespace Pax

namespace corva {
namespace fw {
class PropertyControlHolder;
class StringButton;
}  // namespace fw

namespace lumbrel {

class MenuButton : public fw::Control {
 public:
  // The skin must hold the image "/menu_back" of the path.
  MenuButton(fw::Control* parent, const std::string& skin_path);
  ~MenuButton() override;

  void set_pressed_handler(const boost::function<void()>& handler);

  fw::StringButton& button() { return *button_; }

  void on_draw(Pax::Graphics* g) override;

 private:
  std::unique_ptr<fw::StringButton> button_;
  boost::shared_ptr<Pax::Image> back_image_;
  std::unique_ptr<fw::PropertyControlHolder> holder_;
};

}  // namespace lumbrel
}  // namespace corva
