/*
 * Wraps a skinned text button as a child control, which carries the label, the tooltip and the
 * pressed handler. The control itself draws only the picture behind it. The skin is needed during
 * construction only; the back picture is kept by shared pointer.
 */
#include "game/controls/MenuButton.h"

#include <stdexcept>

#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

namespace corva {
namespace lumbrel {

MenuButton::MenuButton(fw::Control* parent, const std::string& skin_path)
    : fw::Control(parent, std::string(), fw::names::lang_property_manager_id) {
  fw::Skin* skin = &fw::required_skin("The menu button");
  button_.reset(new fw::StringButton(this, skin_path + "/menu", "root/button_styles/normal",
                                     boost::shared_ptr<fw::StringButtonFontLoader>()));
  holder_.reset(new fw::PropertyControlHolder(this, skin_path));
  back_image_ = skin->image(skin_path + "/menu_back");
  button_->set_text(skin->text("root/buttons/menu/@label"));
  button_->use_own_hand_cursor();
  button_->set_tooltip(fw::make_text_tooltip("root/tooltips/tooltip",
                                             skin->text("root/tooltips/@game_menu_button")));
}

MenuButton::~MenuButton() {
  // The property holder was given this control, so it goes first, and the child button goes while
  // its parent is still whole.
  holder_.reset();
  button_.reset();
}

void MenuButton::set_pressed_handler(const boost::function<void()>& handler) {
  button_->set_pressed_handler(handler);
}

void MenuButton::on_draw(Pax::Graphics* g) {
  // The picture is drawn at its own size from the control's corner; an empty pointer just leaves
  // the button without a back.
  if (back_image_) g->DrawImage(back_image_.get(), 0, 0);
}

}  // namespace lumbrel
}  // namespace corva
