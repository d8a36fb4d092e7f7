#include "game/screens/PopupLayout.h"

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/GuiValues.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/graphics/Image.h"

namespace corva {
namespace lumbrel {

void bind_popup_dimensions(fw::FwPropertyHolder& holder, fw::ScreenControl& control) {
  using math::Dimensions2;
  Dimensions2<int> size(800, 600);
  // The control reads its background when it is activated; the size is
  // needed now.
  if (!control.background_image()) control.load_background();
  if (const boost::shared_ptr<Pax::Image>& background = control.background_image())
    size = Dimensions2<int>(background->GetWidth(), background->GetHeight());
  // The screen's control has already made "dimensions" on this path with its
  // own placeholder size. While nobody has stored a size there, the popup's
  // size takes the placeholder's place.
  if (properties::Properties* set = holder.properties())
    if (properties::Property* stored = set->property(fw::names::dimensions))
      if (stored->is_default()) {
        stored->set_default(fw::to_string(size));
        stored->set_value(fw::to_string(size));
      }
  fw::ScreenControl* target = &control;
  control.set_dimensions(holder.get_dimensions(
      fw::names::dimensions, size,
      properties::make_property_value_updater<Dimensions2<int>>(
          [target](const Dimensions2<int>& d) { target->set_dimensions(d); })));
}

boost::shared_ptr<fw::StringButton> make_popup_button(fw::Control* parent, const std::string& path,
                                                      const char* label_key) {
  boost::shared_ptr<fw::StringButton> button(new fw::StringButton(
      parent, path, "root/button_styles/normal", boost::shared_ptr<fw::StringButtonFontLoader>()));
  if (fw::Skin* skin = fw::skin()) button->set_text(skin->text(label_key));
  return button;
}

}  // namespace lumbrel
}  // namespace corva
