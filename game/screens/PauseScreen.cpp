/*
 * Shows one skin text as a popup and closes it on a click or a free key press. The constructor
 * builds the input control and the text, then registers properties whose updaters push font and
 * colour edits back into the text. Closing goes from the input control straight to the screen
 * system, while drawing only paints the text.
 */
#include "game/screens/PauseScreen.h"

#include <stdexcept>

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenStack.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/GuiValues.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "game/screens/PopupLayout.h"

namespace corva {
namespace lumbrel {

namespace {

const char* const pause_path = "root/pause_screen";
const math::Dimensions2<int> layout_size(800, 600);

}  // namespace

PauseScreen::InputHandler::InputHandler(fw::Control* parent, screens::ScreenSystem& system)
    : fw::Control(parent, std::string(), fw::names::lang_property_manager_id), system_(system) {}

// Key presses are wanted here whether or not they have a receiver; process_event sorts those out.
fw::EventWanted PauseScreen::InputHandler::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::SelectPressEvent*>(&e) != nullptr ||
         dynamic_cast<const fw::KeyPressEvent*>(&e) != nullptr;
}

fw::EventHandled PauseScreen::InputHandler::process_event(const fw::events::Event& e) {
  const bool click = dynamic_cast<const fw::SelectPressEvent*>(&e) != nullptr;
  // A key press with a receiver belongs to another control, so it is reported as not handled and
  // the pause stays open.
  const bool free_key = dynamic_cast<const fw::KeyPressEvent*>(&e) != nullptr && !e.receiver();
  if (!click && !free_key) return false;
  system_.pop_current_screen();
  return true;
}

PauseScreen::PauseScreen(screens::ScreenSystem& system) : fw::BasicScreen(nullptr, pause_path) {
  fw::Skin* skin = &fw::required_skin("The pause screen");
  input_handler_.reset(new InputHandler(control(), system));
  text_.set_dimensions(layout_size);
  text_.set_text(skin->text(std::string(pause_path) + "/@text"));
  text_.set_alignment(1);
  holder_.reset(new fw::FwPropertyHolder(pause_path, false));
  text_holder_.reset(new fw::PropertySpotHolder(&text_, control(), std::string(pause_path) + "/text",
                                                math::Point2<int>(0, 0), layout_size,
                                                fw::names::lang_property_manager_id));
  bind_popup_dimensions(*holder_, *control());
  // set_text_font writes to text_holder_, so the holder must be assigned before this updater is
  // registered.
  text_holder_->property("text_font", "",
                         properties::make_property_value_updater<std::string>(
                             [this](const std::string& name) { set_text_font(name); }));
  fw::TextSpot* text = &text_;
  text_holder_->get_color("text_color", Pax::Color(255, 255, 255),
                          properties::make_property_value_updater<Pax::Color>(
                              [text](const Pax::Color& c) { text->set_color(c); }));
}

PauseScreen::~PauseScreen() {
  // The updaters point at text_ and at this screen, so the holders go while both still exist.
  text_holder_.reset();
  holder_.reset();
  input_handler_.reset();
}

void PauseScreen::set_text_font(const std::string& name) {
  fw::Skin* skin = fw::skin();
  if (!skin) return;
  const fw::Skin::FontPtr font = skin->find_font(name);
  if (!font) return;
  // The last fit may have shrunk the box; the full 800 by 600 is restored so that the new font is
  // not laid out in the old text's size.
  text_.set_dimensions(layout_size);
  text_.set_font(font);
  text_.fit_to_text();
  text_holder_->set_dimensions(text_.dimensions());
}

void PauseScreen::on_draw(Pax::Graphics* g) { text_.draw(g); }

}  // namespace lumbrel
}  // namespace corva
