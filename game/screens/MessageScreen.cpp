/*
 * Two popups that pass an answer to a caller's function. In the first, the buttons, Escape and
 * Enter all end in on_button, which calls the handler and then pops. The second answers continue
 * and return directly, but for a new game it pushes the first popup on top, notes a yes in a flag
 * and acts on that flag when it becomes active again.
 */
#include "game/screens/MessageScreen.h"

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <stdexcept>

#include "corva/Strings.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StaticText.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/gui/TextSpot.h"
#include "game/app/App.h"
#include "game/screens/PopupLayout.h"
#include "game/screens/PushEffects.h"

namespace corva {
namespace lumbrel {

namespace {

// Popups slide in from a side chosen at random.
const int random_side = 4;

// Both popups are constructed with a null system, so the pointer is tested; without a system
// nothing is popped.
void pop(fw::BasicScreen& screen) {
  if (fw::ScreenSystem* screens = screen.system()) screens->pop_current_screen();
}

}  // namespace

// ---------------------------------------------------------------------------
// MessageScreen

struct MessageScreen::Impl {
  boost::function<void(ButtonType)> handler;
  int button_set = 0;
  fw::TextSpot text;
  math::Dimensions2<int> laid_out;
  std::vector<std::wstring> lines;
  boost::shared_ptr<fw::StringButton> ok, yes, no;
  std::unique_ptr<ArriveOutsidePushScreenEffect> effect;
};

MessageScreen::MessageScreen(App& app, int button_set, const std::string& text,
                             const boost::function<void(ButtonType)>& handler)
    : fw::BasicScreen(nullptr, "root/message_screen"), impl_(new Impl) {
  Impl& d = *impl_;
  d.handler = handler;
  d.button_set = button_set;
  const std::string& path = skin_path();
  fw::Control* root = control();
  d.ok = make_popup_button(root, path + "/ok", "root/buttons/ok/@label");
  d.yes = make_popup_button(root, path + "/yes", "root/buttons/yes/@label");
  d.no = make_popup_button(root, path + "/no", "root/buttons/no/@label");
  d.effect.reset(new ArriveOutsidePushScreenEffect(this, app, random_side));
  // The three buttons exist whatever the set is. They start hidden, and the set decides at the end
  // which are shown.
  d.ok->hide();
  d.yes->hide();
  d.no->hide();
  // The last argument is the enumerator of ButtonType, not the button of the same name in Impl.
  d.ok->set_pressed_handler(boost::bind(&MessageScreen::on_button, this, ok));
  d.yes->set_pressed_handler(boost::bind(&MessageScreen::on_button, this, yes));
  d.no->set_pressed_handler(boost::bind(&MessageScreen::on_button, this, no));

  // The text is laid out in its box and centred in it both ways. A text
  // taller than the box starts at the box's top and is cut at its bottom: it
  // never runs over the popup's frame or its buttons.
  if (fw::Skin* skin = fw::skin()) {
    const math::Point2<int> box = skin->position(path + "/text");
    const math::Dimensions2<int> size = skin->dimensions(path + "/text");
    d.text.set_position(box);
    d.text.set_dimensions(size);
    d.text.set_font(skin->font(path + "/font"));
    d.text.set_color(skin->color(path + "/text"));
    d.text.set_text(widen(text));
    d.text.fit_to_text();
    d.laid_out = d.text.dimensions();
    // The lines are copied while the spot still has its full fitted size, before the clamp below
    // can shorten it.
    for (unsigned i = 0; i < d.text.line_count(); ++i) d.lines.push_back(d.text.line_text(i));
    // For a box of 300 by 100 and a text laid out as 200 by 140, fitted becomes 200 by 100: the
    // text moves right by (300 - 200) / 2 = 50 and down by 0. The clamp keeps both offsets from
    // going negative.
    math::Dimensions2<int> fitted = d.laid_out;
    fitted.width = std::min(fitted.width, size.width);
    fitted.height = std::min(fitted.height, size.height);
    d.text.set_dimensions(fitted);
    d.text.set_position(math::Point2<int>(box.x + (size.width - fitted.width) / 2,
                                          box.y + (size.height - fitted.height) / 2));
  }

  if (button_set == 0) {
    d.ok->set_visible(true);
  } else if (button_set == 1) {
    d.yes->set_visible(true);
    d.no->set_visible(true);
  } else {
    // The destructor does not run when a constructor throws; Impl is still freed, because the
    // unique_ptr member is already complete.
    throw std::runtime_error("unknown button set type");
  }
}

MessageScreen::~MessageScreen() = default;

// The handler runs before the pop. The new-game confirmation relies on this: its flag must be set
// before the popup below is activated again.
void MessageScreen::on_button(ButtonType button) {
  if (impl_->handler) impl_->handler(button);
  pop(*this);
}

void MessageScreen::on_escape() {
  if (impl_->button_set != 0 && impl_->button_set != 1) throw std::runtime_error("unknown button set type");
  // For a question Escape means no, so escaping from the new-game confirmation leaves its flag
  // false.
  on_button(impl_->button_set == 0 ? ok : no);
}

void MessageScreen::on_enter() {
  if (impl_->button_set != 0 && impl_->button_set != 1) throw std::runtime_error("unknown button set type");
  on_button(impl_->button_set == 0 ? ok : yes);
}

void MessageScreen::on_draw(Pax::Graphics* g) { impl_->text.draw(g); }

// Impl keeps ownership of the effect; the pointer lasts as long as this screen.
fw::ScreenEffect* MessageScreen::create_push_effect() { return impl_->effect.get(); }

const std::wstring& MessageScreen::text() const { return impl_->text.text(); }

math::Rect2<int> MessageScreen::text_rect() const { return impl_->text.rect(); }

math::Dimensions2<int> MessageScreen::laid_out_size() const { return impl_->laid_out; }

std::vector<std::wstring> MessageScreen::lines() const { return impl_->lines; }

// ---------------------------------------------------------------------------
// NewOrContinueGameScreen

struct NewOrContinueGameScreen::Impl {
  App* app = nullptr;
  boost::function<void(Result)> handler;
  boost::shared_ptr<fw::StringButton> new_game, continue_game, back;
  std::unique_ptr<fw::StaticText> text;
  std::unique_ptr<ArriveOutsidePushScreenEffect> effect;
  // Holds the question from the press on new game until this popup is next activated.
  boost::shared_ptr<MessageScreen> confirmation;
  // Set by a yes and cleared by the on_activate that acts on it, so one yes gives one answer.
  bool confirmed = false;
};

NewOrContinueGameScreen::NewOrContinueGameScreen(App& app, const boost::function<void(Result)>& handler)
    : fw::BasicScreen(nullptr, "root/new_or_continue_game"), impl_(new Impl) {
  Impl& d = *impl_;
  d.app = &app;
  d.handler = handler;
  const std::string& path = skin_path();
  fw::Control* root = control();
  d.new_game = make_popup_button(root, path + "/new_game", "root/buttons/new_game/@label");
  d.continue_game = make_popup_button(root, path + "/continue_game", "root/buttons/continue_game/@label");
  d.back = make_popup_button(root, path + "/return", "root/buttons/return/@label");
  d.text.reset(new fw::StaticText(root, path + "/text"));
  d.effect.reset(new ArriveOutsidePushScreenEffect(this, app, random_side));
  d.new_game->set_pressed_handler(boost::bind(&NewOrContinueGameScreen::on_new_game, this));
  d.continue_game->set_pressed_handler(boost::bind(&NewOrContinueGameScreen::on_continue, this));
  d.back->set_pressed_handler(boost::bind(&NewOrContinueGameScreen::on_escape, this));

  // White, fitted to its text and kept centred across the box it had.
  const math::Point2<int> at = d.text->position();
  // The width of the box has to be read before fit_to_text replaces it. A box 400 wide at x 40
  // with a text 260 wide puts the text at 40 + (400 - 260) / 2 = 110.
  const int width = d.text->dimensions().width;
  d.text->set_color(Pax::Color(255, 255, 255));
  d.text->fit_to_text();
  d.text->set_position(math::Point2<int>(at.x + (width - d.text->dimensions().width) / 2, at.y));
}

NewOrContinueGameScreen::~NewOrContinueGameScreen() = default;

void NewOrContinueGameScreen::on_new_game() {
  fw::Skin* skin = fw::skin();
  // MessageScreen takes 8-bit text and widens it again, hence narrow. Without a skin the question
  // is still asked, with an empty text.
  const std::string text = skin ? narrow(skin->text(skin_path() + "/confirmation")) : std::string();
  impl_->confirmation.reset(new MessageScreen(
      *impl_->app, 1, text, boost::bind(&NewOrContinueGameScreen::on_confirmation, this, boost::placeholders::_1)));
  if (screens::ScreenSystem* screens = impl_->app->screen_system()) screens->push_popup(impl_->confirmation);
}

// Just notes the answer. The question is still the current screen at this point, so a pop here
// would hit it and not this popup.
void NewOrContinueGameScreen::on_confirmation(MessageScreen::ButtonType button) {
  if (button == MessageScreen::yes) impl_->confirmed = true;
}

// Runs on the first activation too, where the flag is false and it returns early. The flag is
// cleared before the pop and the handler, so a later activation cannot answer a second time.
void NewOrContinueGameScreen::on_activate() {
  fw::BasicScreen::on_activate();
  impl_->confirmation.reset();
  if (!impl_->confirmed) return;
  impl_->confirmed = false;
  pop(*this);
  impl_->handler(new_game);
}

// Pops first and answers second, the reverse of MessageScreen::on_button, so that a screen pushed
// by the handler is not the one this pop is aimed at. The handler is called without a test for
// empty.
void NewOrContinueGameScreen::on_continue() {
  pop(*this);
  impl_->handler(continue_game);
}

void NewOrContinueGameScreen::on_escape() {
  pop(*this);
  impl_->handler(return_to_menu);
}

fw::ScreenEffect* NewOrContinueGameScreen::create_push_effect() { return impl_->effect.get(); }

bool NewOrContinueGameScreen::confirmed() const { return impl_->confirmed; }

}  // namespace lumbrel
}  // namespace corva
